// When the Read routine lets a busy link's bytes gather: only on a link that delivers faster than
// the hold-off, never while a command waits for its echoes, and never past the hold-off counted
// from the pass before.
#include "Advanced/Device/ReadPacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

struct Pass {
    Ms waitBegan;        // when the routine began to wait for this pass's bytes
    Ms found;            // when it found them
    Ms handled;          // when it asks how long to hold off
    bool command;        // a command under way
    Ms expected;
};

struct Case {
    const char* what;
    std::vector<Pass> passes;
};

TEST(ReadPacing, HoldsOffOnlyABusyLinkWithoutACommand) {
    const Case cases[] = {
        {"the first pass knows no pace", {{0ms, 5ms, 6ms, false, 0ms}}},
        {"a line every 100 ms is read as it comes",
         {{0ms, 100ms, 101ms, false, 0ms}, {101ms, 200ms, 201ms, false, 0ms}, {201ms, 300ms, 301ms, false, 0ms}}},
        {"a line every 10 ms: held to 25 ms after the pass that found it, and kept busy while bytes wait",
         {{0ms, 100ms, 101ms, false, 0ms},
          {101ms, 110ms, 111ms, false, 24ms},
          {135ms, 135ms, 136ms, false, 24ms},
          {160ms, 160ms, 161ms, false, 24ms}}},
        {"a command reads at once, and the pace comes back after it",
         {{0ms, 100ms, 101ms, false, 0ms},
          {101ms, 110ms, 111ms, true, 0ms},
          {111ms, 112ms, 113ms, true, 0ms},
          {113ms, 120ms, 121ms, false, 24ms}}},
        {"after a hold-off a link that had nothing waiting is quiet again",
         {{0ms, 100ms, 101ms, false, 0ms}, {101ms, 110ms, 111ms, false, 24ms}, {135ms, 170ms, 171ms, false, 0ms}}},
        {"a pass that took longer than the hold-off reads on at once",
         {{0ms, 100ms, 101ms, false, 0ms}, {101ms, 110ms, 140ms, false, 0ms}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadPacing pacing(25ms);
        const ReadPacing::Clock::time_point t0{};
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            const Pass& p = c.passes[i];
            pacing.PassBegins(t0 + p.waitBegan, t0 + p.found);
            EXPECT_EQ(pacing.HoldOff(t0 + p.handled, p.command).count(), p.expected.count()) << "pass " << i;
        }
    }
}

}  // namespace
}  // namespace kelvara
