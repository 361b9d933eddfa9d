#pragma once
// results.csv and points.csv in one folder, each line written and flushed as soon as it exists,
// so that a crash or a kill keeps every point measured before it. A write that fails is reported
// (false, with the reason in Error()) and nothing written before it is lost.
#include <cstdio>
#include <memory>
#include <string>

#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

class ResultFiles {
public:
    ResultFiles();
    ~ResultFiles();
    ResultFiles(const ResultFiles&) = delete;
    ResultFiles& operator=(const ResultFiles&) = delete;

    // Creates the folder (and missing parents) and both files with their header lines; existing
    // files of those names are replaced.
    bool Open(const std::string& folder);
    bool AddPoint(int step, const SweepRun& run, std::size_t pointIndex);
    bool AddResults(int step, const SweepRun& run, const RunResults& results);
    void Close();

    const std::string& Error() const { return error_; }

private:
    struct Files;
    std::unique_ptr<Files> files_;
    std::string error_;
};

}  // namespace kelvara::measure
