// Which lines become rows: every line, every N-th, one per interval (also across a gap).
#include "measure/RowSampler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara::measure {
namespace {

using namespace std::chrono_literals;

// Each arrival time, in milliseconds from a common start, is fed in order and must produce the
// matching character of expected.
struct SamplerCase {
    const char* name;
    RowSelection selection;
    std::vector<int> arrivalsMs;
    std::string expected;  // one character per line: x taken, . skipped
};

// In the interval cases a line is taken once it reaches the next 100 ms grid mark. With jitter,
// 105 and 203 are taken but 198 and 299 are not. After the gap from 0 to 500, the line at 500 is
// taken and the grid restarts there, so 600 is taken while 510 and 650 are skipped.
TEST(RowSampler, TakesTheLinesItsSelectionAsksFor) {
    const std::vector<SamplerCase> cases = {
        {"every line", RowSelection::All(), {0, 10, 20, 30}, "xxxx"},
        {"every third, starting with the first", RowSelection::Nth(3), {0, 10, 20, 30, 40, 50, 60}, "x..x..x"},
        {"N of zero is every line", RowSelection::Nth(0), {0, 10, 20}, "xxx"},
        {"one per 100 ms at 10 ms lines", RowSelection::Interval(100ms),
         {0, 10, 50, 99, 100, 110, 199, 200, 250}, "x...x..x."},
        {"jittered lines keep the grid", RowSelection::Interval(100ms), {0, 105, 198, 203, 299, 301}, "xx.x.x"},
        {"after a gap one row, then a new grid", RowSelection::Interval(100ms), {0, 500, 510, 600, 650}, "xx.x."},
    };
    for (const SamplerCase& c : cases) {
        RowSampler sampler(c.selection);
        // Each case gets a fresh sampler and a zero start, so only the offsets matter and no state
        // carries between cases.
        const RowSampler::Clock::time_point t0{};
        std::string taken;
        for (int ms : c.arrivalsMs) taken += sampler.Take(t0 + std::chrono::milliseconds(ms)) ? 'x' : '.';
        EXPECT_EQ(taken, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kelvara::measure
