#pragma once
// results.csv and points.csv in one folder, each line on the disk as soon as it exists, so that a
// crash, a kill or a power cut keeps every point measured before it. A write that fails is
// reported (false, with the reason in Error()) and nothing written before it is lost.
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

    // Creates the folder (and missing parents) and both files with their header lines. Files (or
    // symbolic links) of those names are kept as numbered backups (results.bak, results.1.bak, ...),
    // never emptied or followed: no earlier result is lost to a new run in the same folder.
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
