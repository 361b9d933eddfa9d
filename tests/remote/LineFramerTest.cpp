// Cutting a client's bytes into lines: however the bytes arrive, the same lines come out, and a
// line over the limit is thrown away whole, never run in pieces.
#include <gtest/gtest.h>

#include "remote/LineFramer.h"

namespace kelvara::remote {
namespace {

// The lines of `bytes` fed in pieces of `chunk` bytes; an overrun shows as "<overrun>".
std::vector<std::string> Frame(const std::string& bytes, std::size_t chunk, std::size_t limit = 8) {
    LineFramer framer(limit);
    std::vector<FramedLine> lines;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) framer.Feed(std::string_view(bytes).substr(i, chunk), lines);
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.overrun ? "<overrun>" : l.text);
    return out;
}

TEST(LineFramer, GivesTheSameLinesWhateverTheChunking) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"*IDN?\n", {"*IDN?"}},
        {"a\r\nb\n", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"partial", {}},                              // no line end yet: nothing
        {"12345678\n", {"12345678"}},                 // exactly the limit
        {"12345678\r\n", {"12345678"}},               // the "\r" does not count against it
        {"123456789\n", {"<overrun>"}},
        {"123456789012345678901234\nok\n", {"<overrun>", "ok"}},  // the tail is never a command
        {"x\n123456789\ny\n", {"x", "<overrun>", "y"}},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(3), c.bytes.size() + 1}) {
            EXPECT_EQ(Frame(c.bytes, chunk), c.lines) << "bytes '" << c.bytes << "' in chunks of " << chunk;
        }
    }
}

TEST(LineFramer, TheDefaultLimitIsOneKibibyte) {
    LineFramer framer;
    std::vector<FramedLine> lines;
    framer.Feed(std::string(1024, 'a') + "\n" + std::string(1025, 'b') + "\n", lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.size(), 1024u);
    EXPECT_TRUE(lines[1].overrun);
}

}  // namespace
}  // namespace kelvara::remote
