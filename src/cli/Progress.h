#pragma once
// Progress on stderr: a bar redrawn in place when stderr is a terminal, plain lines otherwise
// (a log file or a pipe gets one line per step, no control characters).
#include <cstdio>
#include <string>

namespace kelvara::cli {

// "[#####.....]  5/10" for done of total, the bar `width` characters wide.
std::string ProgressBar(int done, int total, int width);

class Progress {
public:
    explicit Progress(std::FILE* out = stderr);
    Progress(std::FILE* out, bool terminal);
    ~Progress();

    // Where the work stands. A terminal sees the bar and the status redrawn; otherwise a line is
    // written when `done` changes (the first call too).
    void Show(int done, int total, const std::string& status);
    // A line of its own, kept above the bar.
    void Note(const std::string& line);
    // Leaves the bar's line (a terminal's cursor goes to a fresh line).
    void Finish();

    bool Terminal() const { return terminal_; }

private:
    void ClearBar();

    std::FILE* out_;
    bool terminal_;
    bool barShown_ = false;
    int lastDone_ = -1;
};

}  // namespace kelvara::cli
