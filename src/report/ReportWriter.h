#pragma once
// The report of a result folder as a PDF file: read the folder, build the model, cut it into
// pages, paint them into memory and write the file whole (an existing file of that name is kept
// as a numbered backup). Runs without a display: the painting needs a QGuiApplication, which a
// program without one (the CLI) gets from EnsureGuiApplication on the "offscreen" platform.
#include <filesystem>
#include <string>

namespace kelvara::report {

struct ReportWriting {
    enum class Result { Written, NotARunFolder, WriteFailed };
    Result result = Result::WriteFailed;
    std::string error;                 // what is missing, or why the file could not be written
    std::filesystem::path path;        // the PDF written
    std::filesystem::path backup;      // where an earlier file of that name went; empty when none
    int pages = 0;
};

// DIR/report.pdf
std::filesystem::path DefaultReportPath(const std::string& folder);

// `out` empty: DefaultReportPath(folder).
ReportWriting WriteRunReport(const std::string& folder, const std::string& out = {});

// Makes a QGuiApplication on the offscreen platform when the process has none; a window program's
// own application is used as it is.
void EnsureGuiApplication();

}  // namespace kelvara::report
