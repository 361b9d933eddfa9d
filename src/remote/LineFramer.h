#pragma once
// A client's byte stream cut into "\n"-terminated lines (a "\r" before the "\n" dropped). A line
// longer than the limit is discarded whole, up to and including its "\n", and reported once, so
// that no cut-off tail is ever taken for a command. Pure; memory stays within the limit whatever
// the client sends.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::remote {

struct FramedLine {
    std::string text;
    bool overrun = false;  // a line over the limit stood here (text empty)
};

class LineFramer {
public:
    static constexpr std::size_t kMaxLineBytes = 1024;

    explicit LineFramer(std::size_t maxLineBytes = kMaxLineBytes) : max_(maxLineBytes) {}

    // Appends to `out` every line the bytes complete, in order.
    void Feed(std::string_view bytes, std::vector<FramedLine>& out);

private:
    std::size_t max_;
    std::string partial_;
    bool discarding_ = false;  // inside an overlong line, until its "\n"
};

}  // namespace kelvara::remote
