// The telemetry line checked field by field against the grammar the console parses with: "{ "
// and " };" around the fields, exactly one TAB between neighbours, decimal time, plain reals, hex
// without prefix.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "TelemetryLine.h"

namespace km7240sim {
namespace {

// Checks that the line starts with "\r\n{ " and ends with " };", then splits what lies between on
// each TAB. Two TABs in a row give an empty field, which then fails Matches.
std::vector<std::string> Fields(const std::string& line) {
    const std::string head = "\r\n{ ", tail = " };";
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    const std::string body = line.substr(head.size(), line.size() - head.size() - tail.size());
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = body.find('\t', start);
        // On the last field, tab is npos, so tab - start wraps to a huge count and substr takes
        // the rest of the body. The field is pushed before the loop stops.
        fields.push_back(body.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

enum Kind { Decimal, Real, Hex };

bool Matches(const std::string& field, Kind kind) {
    // Built once. real allows one leading minus and an optional fraction, so "150.00" and "-5.25"
    // pass but "+1" or "1e3" fail. hex accepts either case and no "0x".
    static const std::regex decimal("[0-9]+"), real("-?[0-9]+(\\.[0-9]+)?"), hex("[0-9A-Fa-f]+");
    return std::regex_match(field, kind == Decimal ? decimal : kind == Real ? real : hex);
}

TelemetrySample Sample() {
    TelemetrySample s;
    // The largest 32-bit unsigned value, so the time must print as "4294967295" with no sign and
    // no wrap.
    s.time = 4294967295u;
    s.reading = {151.257, -3.5, 40.1234, 38.9, 2.34567, 1.9, 0.61234, 0.6123, 24.02};
    s.pidStatus[kHot] = 0x03;
    s.pidStatus[kCold] = 0x00;
    s.setPoint[kHot] = 150;
    s.setPoint[kCold] = -5.25;
    s.deviceStatus = 0x0005;
    return s;
}

TEST(TelemetryLine, FullMaskGivesSixteenFieldsInOrder) {
    const std::string line = FormatTelemetryLine(Sample(), kFullTelemetryMask);
    EXPECT_EQ(line,
              "\r\n{ 4294967295\t151.26\t-3.50\t40.123\t38.900\t2.3457\t1.9000\t0.6123\t0.6123\t"
              "24.02\t3\t0\t150.00\t-5.25\t87FF\t5 };");
    const std::vector<std::string> fields = Fields(line);
    ASSERT_EQ(fields.size(), 16u);
    const Kind kinds[16] = {Decimal, Real, Real, Real, Real, Real, Real, Real,
                            Real,    Real, Hex,  Hex,  Real, Real, Hex,  Hex};
    // On failure the index and the field text are printed beside it.
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(Matches(fields[i], kinds[i])) << i << ": " << fields[i];
    EXPECT_EQ(TelemetryFieldCount(kFullTelemetryMask), 16);
}

// Each case starts with the time and ends with the mask in hex and then the device status. For
// example, 0x0210 gives "2.3457", "3", "0", then "210" and "5".
TEST(TelemetryLine, MaskSelectsFields) {
    const struct {
        std::uint16_t mask;
        std::vector<std::string> fields;
    } cases[] = {
        {0x0001, {"4294967295", "151.26", "1", "5"}},
        {0x0210, {"4294967295", "2.3457", "3", "0", "210", "5"}},
        {0x0400, {"4294967295", "150.00", "-5.25", "400", "5"}},
        {0x8100, {"4294967295", "24.02", "8100", "5"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> fields = Fields(FormatTelemetryLine(Sample(), c.mask));
        // std::hex prints the failing mask as it is written in the cases.
        EXPECT_EQ(fields, c.fields) << std::hex << c.mask;
        // The field count must agree with the formatter. For example, 0x0400 gives 5 fields.
        EXPECT_EQ(TelemetryFieldCount(c.mask), static_cast<int>(c.fields.size()));
    }
}

}  // namespace
}  // namespace km7240sim
