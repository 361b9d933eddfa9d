/*
 * Cuts fed bytes at each newline, carrying an unfinished line in partial_ from call to call and
 * switching to discarding once it would pass the limit.
 */
#include "remote/LineFramer.h"

namespace kelvara::remote {

void LineFramer::Feed(std::string_view bytes, std::vector<FramedLine>& out) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // One byte of room past the limit for the "\r" of a "\r\n" ending.
        if (!discarding_ && partial_.size() + piece.size() > max_ + 1) {
            discarding_ = true;
            partial_.clear();
        }
        if (!discarding_) partial_.append(piece);
        if (end == std::string_view::npos) return;
        if (!discarding_ && !partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        // With max 4, "abcde\n" fits the check above at 5 bytes but is still reported here as an
        // overrun, since no "\r" used the spare byte.
        if (discarding_ || partial_.size() > max_) {
            out.push_back(FramedLine{{}, true});
        } else {
            out.push_back(FramedLine{std::move(partial_), false});
        }
        partial_.clear();
        discarding_ = false;
        // Skips past the newline; the loop goes on with any bytes after it.
        bytes.remove_prefix(end + 1);
    }
}

}  // namespace kelvara::remote
