/*
 * Shows the progress of a long command. ProgressBar builds the text, and Progress decides on each
 * call whether to redraw it in place on a terminal or to write a plain line. barShown_ records
 * whether a bar holds the current line, so that Note can erase it first and Finish or the
 * destructor can end that line.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <algorithm>

namespace kelvara::cli {

// With done 5, total 10 and width 10: filled = 5*10/10 = 5, giving "[#####.....] ", and the count
// is padded to 2*2+1 = 5 characters, " 5/10". A negative total counts as 0, and then the bar is
// all dots.
std::string ProgressBar(int done, int total, int width) {
    const int shownTotal = std::max(total, 0);
    const int shownDone = std::clamp(done, 0, shownTotal);
    const int filled = shownTotal > 0 ? shownDone * width / shownTotal : 0;
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(width - filled), '.') + "] ";
    const std::string count = std::to_string(shownDone) + "/" + std::to_string(shownTotal);
    const std::size_t totalDigits = std::to_string(shownTotal).size();
    // Room for "total/total", so the count keeps one width as done grows and the line does not
    // shift.
    const std::size_t countWidth = 2 * totalDigits + 1;
    if (count.size() < countWidth) bar += std::string(countWidth - count.size(), ' ');
    return bar + count;
}

Progress::Progress(std::FILE* out) : Progress(out, ::isatty(::fileno(out)) == 1) {}

Progress::Progress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

Progress::~Progress() { Finish(); }

void Progress::Show(int done, int total, const std::string& status) {
    if (terminal_) {
        // \r and "erase to the end of the line": a shorter status leaves nothing of the longer one.
        std::fprintf(out_, "\r%s  %s\x1b[K", ProgressBar(done, total, 30).c_str(), status.c_str());
        barShown_ = true;
    } else if (done != lastDone_) {
        std::fprintf(out_, "%d/%d %s\n", done, total, status.c_str());
    }
    lastDone_ = done;
    std::fflush(out_);
}

void Progress::Note(const std::string& line) {
    ClearBar();
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void Progress::Finish() {
    if (!barShown_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    barShown_ = false;
}

void Progress::ClearBar() {
    if (!barShown_) return;
    std::fputs("\r\x1b[K", out_);
    barShown_ = false;
}

}  // namespace kelvara::cli
