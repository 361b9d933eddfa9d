// The *.ztxt header and rows, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Advanced/Device/TelemetryData.h"
#include "measure/TelemetryLogRow.h"

namespace rec = kelvara::measure;
using kelvara::TelemetrySnapshot;

namespace {

// A well-formed row or header has one tab fewer than there are columns, so this count checks
// alignment without parsing fields.
int CountTabs(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\t')); }

// Every logged field gets a distinct non-zero value, so each column's decimals and position show
// in the expected row; for example, EfficiencyLoad 103.355 is expected as "103.4" with one
// decimal, and DeviceStatus 0x1A2 as "01A2", padded to four hex digits.
TelemetrySnapshot BenchAtWork() {
    TelemetrySnapshot s;
    s.Time = 123456;
    s.THot = 21.5f;
    s.TCold = -3.25f;
    s.QHot = 10.5f;
    s.QCold = -3.25f;
    s.UGen = 1.5f;
    s.ULoad = 1.25f;
    s.IGen = 0.5f;
    s.ILoad = 0.4f;
    s.UInput = 12.0f;
    s.PidStatusHot = 0x05;
    s.PidStatusCold = 0x01;
    s.TSetPointHot = 150.0f;
    s.TSetPointCold = 20.0f;
    s.TelemetryMask = 0x87FF;
    s.DeviceStatus = 0x1A2;
    s.EfficiencyGen = 5.0f;
    s.EfficiencyLoad = 103.355f;
    s.Uout = 0.967536f;
    s.Uext = 0.437674f;
    s.PowerGen = 0.0123f;
    s.PowerLoad = 0.1f;
    return s;
}

// Only THot is set; the comma-locale case expects every other column as zero in that column's own
// width, such as "0,00", "0,0000", "00" and "0000".
TelemetrySnapshot OnlyTHot(float tHot) {
    TelemetrySnapshot s;
    s.THot = tHot;
    return s;
}

// Holds the largest 32-bit Time, an all-ones mask and status byte, and non-finite floats, which
// the expected row writes as upper-case INF, NAN and -INF.
TelemetrySnapshot Extremes() {
    TelemetrySnapshot s;
    s.Time = 4294967295u;
    s.PidStatusHot = 0xFF;
    s.TelemetryMask = 0xFFFF;
    s.DeviceStatus = 0x000A;
    s.EfficiencyGen = std::numeric_limits<float>::infinity();
    s.EfficiencyLoad = std::numeric_limits<float>::quiet_NaN();
    s.Uout = -std::numeric_limits<float>::infinity();
    s.PowerGen = -0.00004f;   // rounds to zero: no "-0.0000"
    // Rounding at four decimals gives "0.0001" here, the positive counterpart of the tiny negative
    // power above.
    s.PowerLoad = 0.00006f;
    return s;
}

// The time is hours, minutes, seconds and milliseconds, as {14, 5, 9, 123} giving "14:05:09.123"
// shows; the separators are the decimal mark first, then the mark between the time fields.
struct RowCase {
    const char* name;
    TelemetrySnapshot values;
    rec::WallClockTime time;
    rec::LogSeparators separators;
    std::string expected;
};

}  // namespace

TEST(TelemetryLogFormat, HeaderNamesTheTwentyThreeColumnsInOrder) {
    const std::string header = rec::TelemetryLogHeader();
    EXPECT_EQ(header,
              "SysTime\tTime\tTHot\tTCold\tQHot\tQCold\tUGen\tULoad\tIGen\tILoad\tUInput\tPidStatusHot\t"
              "PidStatusCold\tTSetPointHot\tTSetPointCold\tTelemetryMask\tDeviceStatus\tEfficiencyGen\t"
              "EfficiencyLoad\tUout\tUext\tPowerGen\tPowerLoad");
    // Ties the header to the row width, so a column added to one and not the other fails here.
    EXPECT_EQ(CountTabs(header), rec::kTelemetryLogColumns - 1);
}

TEST(TelemetryLogFormat, RowsByteForByte) {
    const std::vector<RowCase> cases = {
        {"bench at work, point locale",
         BenchAtWork(),
         {14, 5, 9, 123},
         {'.', ':'},
         "14:05:09.123\t123456\t21.50\t-3.25\t10.5000\t-3.2500\t1.5000\t1.2500\t0.5000\t0.4000\t12.0000\t05\t01\t"
         "150.00\t20.00\t87FF\t01A2\t5.0\t103.4\t0.9675\t0.4377\t0.0123\t0.1000"},
        {"comma locale with a dot between the time fields",
         OnlyTHot(21.5f),
         {0, 0, 0, 7},
         {',', '.'},
         "00.00.00.007\t0\t21,50\t0,00\t0,0000\t0,0000\t0,0000\t0,0000\t0,0000\t0,0000\t0,0000\t00\t00\t0,00\t0,00\t"
         "0000\t0000\t0,0\t0,0\t0,0000\t0,0000\t0,0000\t0,0000"},
        {"comma locale, the same bench",
         BenchAtWork(),
         {9, 59, 0, 50},
         {',', ':'},
         "09:59:00.050\t123456\t21,50\t-3,25\t10,5000\t-3,2500\t1,5000\t1,2500\t0,5000\t0,4000\t12,0000\t05\t01\t"
         "150,00\t20,00\t87FF\t01A2\t5,0\t103,4\t0,9675\t0,4377\t0,0123\t0,1000"},
        {"extremes: full counter, INF, NAN, tiny powers",
         Extremes(),
         {23, 59, 59, 999},
         {'.', ':'},
         "23:59:59.999\t4294967295\t0.00\t0.00\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\tFF\t00\t"
         "0.00\t0.00\tFFFF\t000A\tINF\tNAN\t-INF\t0.0000\t0.0000\t0.0001"},
    };
    // Each row is checked for its exact text, a tab count equal to the header's, and the absence
    // of any line break, since the log keeps one row per line.
    for (const RowCase& c : cases) {
        const std::string row = rec::TelemetryLogRow(c.values, c.time, c.separators);
        EXPECT_EQ(row, c.expected) << c.name;
        EXPECT_EQ(CountTabs(row), rec::kTelemetryLogColumns - 1) << c.name;
        EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos) << c.name;
    }
}

TEST(TelemetryLogFormat, SnapshotReadsEveryLoggedField) {
    // Each field gets a different value, 1 to 17 for the floats, so a field that Snapshot drops or
    // copies into another column changes the expected row.
    TTelemetryData values;
    values.Time = 77;
    values.THot = 1.0f;
    values.TCold = 2.0f;
    values.QHot = 3.0f;
    values.QCold = 4.0f;
    values.UGen = 5.0f;
    values.ULoad = 6.0f;
    values.IGen = 7.0f;
    values.ILoad = 8.0f;
    values.UInput = 9.0f;
    values.PidStatusHot = 0x11;
    values.PidStatusCold = 0x22;
    values.TSetPointHot = 10.0f;
    values.TSetPointCold = 11.0f;
    values.TelemetryMask = 0x87FF;
    values.DeviceStatus = 0x1234;
    values.EfficiencyGen = 12.0f;
    values.EfficiencyLoad = 13.0f;
    values.Uout = 14.0f;
    values.Uext = 15.0f;
    values.PowerGen = 16.0f;
    values.PowerLoad = 17.0f;
    EXPECT_EQ(rec::TelemetryLogRow(values.Snapshot(), {1, 2, 3, 4}, {'.', ':'}),
              "01:02:03.004\t77\t1.00\t2.00\t3.0000\t4.0000\t5.0000\t6.0000\t7.0000\t8.0000\t9.0000\t11\t22\t"
              "10.00\t11.00\t87FF\t1234\t12.0\t13.0\t14.0000\t15.0000\t16.0000\t17.0000");
}
