// The bench as JSON: the snapshot keyed by the *.ztxt columns, the status, the trend and the
// results rows.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "measure/TelemetryLogRow.h"
#include "remote/IsoTime.h"
#include "remote/ResultsJson.h"
#include "remote/SnapshotJson.h"
#include "remote/StatusJson.h"
#include "remote/TrendJson.h"

using namespace kelvara;
using namespace kelvara::remote;
using nlohmann::json;

namespace {

// One snapshot holds a value for each edge case the tests check: a float that needs rounding, a
// negative value that rounds to zero, integer status fields, a NaN and a capture time with 123 ms.
SnapshotView SampleSnapshot() {
    SnapshotView s;
    s.values.Time = 123456;
    s.values.THot = 85.299999f;  // a float that prints as 85.29999542236328 unrounded
    s.values.TCold = 20.004f;
    s.values.QHot = 12.34567f;
    s.values.UGen = -0.00001f;   // rounds to zero: no "-0" in the JSON
    s.values.PidStatusHot = 0xAB;
    s.values.DeviceStatus = 0x8001;
    s.values.TelemetryMask = 0x87FF;
    // A NaN must come out as null, as checked below, since JSON has no NaN.
    s.values.EfficiencyGen = std::numeric_limits<float>::quiet_NaN();
    // The capture time, in milliseconds since the epoch, becomes SysTime. Its last three digits,
    // 123, are the ".123" of the text.
    s.captured = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797520368123LL));
    s.connected = true;
    return s;
}

}  // namespace

// The keys and the expected names are compared as whole sorted lists, so a missing, extra or
// duplicated column fails.
TEST(SnapshotJson, KeysAreTheLogColumnsPlusBoardTimeAndConnected) {
    const json j = SnapshotJson(SampleSnapshot());
    std::vector<std::string> expected;
    for (const auto& c : measure::TelemetryLogColumns()) expected.emplace_back(c.name);
    expected.push_back("board_time");
    expected.push_back("connected");
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);  // nlohmann's object keeps keys sorted
}

// The expected dumps show the rounding: 85.299999f becomes 85.3 and 20.004f becomes 20.0 at one
// decimal, 12.34567f becomes 12.3457 at four, and -0.00001f becomes 0.0.
TEST(SnapshotJson, ValuesAreTypedAndRoundedAsTheLog) {
    const json j = SnapshotJson(SampleSnapshot());
    EXPECT_EQ(j["SysTime"], "2026-12-17T15:12:48.123Z");
    EXPECT_EQ(j["Time"], 123456);
    EXPECT_EQ(j["board_time"], 123456);
    EXPECT_EQ(j["THot"].dump(), "85.3");
    EXPECT_EQ(j["TCold"].dump(), "20.0");
    EXPECT_EQ(j["QHot"].dump(), "12.3457");
    EXPECT_EQ(j["UGen"].dump(), "0.0");
    // Status fields must stay integers, not turn into floating-point numbers.
    EXPECT_TRUE(j["PidStatusHot"].is_number_integer());
    EXPECT_EQ(j["PidStatusHot"], 0xAB);
    EXPECT_EQ(j["DeviceStatus"], 0x8001);
    EXPECT_EQ(j["TelemetryMask"], 0x87FF);
    EXPECT_TRUE(j["EfficiencyGen"].is_null());
    EXPECT_EQ(j["connected"], true);
    // What goes on the wire must parse back (a NaN written as such would not).
    EXPECT_EQ(json::parse(j.dump()), j);
}

TEST(IsoTime, UtcWithMilliseconds) {
    using std::chrono::milliseconds;
    using TP = std::chrono::system_clock::time_point;
    // The cases are the epoch, a leap day ending in .999, and -1 ms. The last one falls in the
    // previous second with 999 ms, which is flooring rather than truncating toward zero.
    const std::pair<long long, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1797520368123LL, "2026-12-17T15:12:48.123Z"},
        {951782400999LL, "2000-02-29T00:00:00.999Z"},
        {-1, "1969-12-31T23:59:59.999Z"},  // before the epoch the milliseconds still count up
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(IsoUtc(TP(milliseconds(ms))), text) << ms;
}

TEST(StatusJson, CarriesEveryFieldTheApiNames) {
    BenchStatus s;
    s.name = "SIM00001";
    s.serial = "SIM00001";
    s.connected = true;
    s.mode = "PC";
    // The sweep's empty text, and the campaign's zero counts and empty text, do not appear in the
    // objects expected below.
    s.sweep = {kRunRunning, 3, 10, ""};
    s.campaign = {kRunFailed, 0, 0, "", "link lost for over 60 s"};
    s.recording = {true, "/data/run.ztxt", 42};
    s.clients = 2;
    const json j = StatusJson(s);
    for (const char* key : {"name", "serial", "connected", "mode", "sweep", "campaign", "recording", "clients", "online"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["sweep"], json({{"state", "RUNNING"}, {"point", 3}, {"of", 10}}));
    EXPECT_EQ(j["campaign"], json({{"state", "FAILED"}, {"reason", "link lost for over 60 s"}}));
    EXPECT_EQ(j["recording"], json({{"active", true}, {"file", "/data/run.ztxt"}, {"rows", 42}}));
    EXPECT_EQ(j["online"], true);

    // With nothing set, serial and mode come out as null rather than as empty strings. The offline
    // form carries only connected and online, both false.
    const json none = StatusJson(BenchStatus{});
    EXPECT_TRUE(none["serial"].is_null());
    EXPECT_TRUE(none["mode"].is_null());
    EXPECT_EQ(OfflineStatusJson(), json({{"connected", false}, {"online", false}}));
}

TEST(TrendJson, LastSecondsRelativeToNowWithGapsAsNull) {
    measure::TrendHistory history;
    measure::TrendSample sample{};
    // 101 samples at times 0 to 100. Only THot has values, 20+i; every other channel stays NaN.
    for (int i = 0; i <= 100; ++i) {
        sample.fill(std::numeric_limits<float>::quiet_NaN());
        sample[static_cast<std::size_t>(measure::TrendChannel::THot)] = 20.0f + i;
        history.Add(i, sample);
    }
    // Relative to time 100, every time falls within [-10, 0]. The last THot high is 20+100 = 120,
    // and TCold, all NaN, gives null.
    const json j = TrendJson(history, 100, 10, 100);
    ASSERT_FALSE(j["time"].empty());
    EXPECT_GE(j["time"].front().get<double>(), -10.0);
    EXPECT_LE(j["time"].back().get<double>(), 0.0);
    const json& hot = j["channels"]["THot"];
    ASSERT_EQ(hot["high"].size(), j["time"].size());
    EXPECT_DOUBLE_EQ(hot["high"].back().get<double>(), 120.0);
    EXPECT_TRUE(j["channels"]["TCold"]["low"].front().is_null());
    EXPECT_EQ(j["channels"].size(), measure::kTrendChannels);

    // An empty history gives an empty time array.
    const json empty = TrendJson(measure::TrendHistory{}, 0, 600);
    EXPECT_TRUE(empty["time"].empty());
}

TEST(CsvRowJson, NumbersTextsAndEmptyFigures) {
    // Each value is typed from its text: "2" becomes an integer, "GEN" a string, "1.2345" and
    // "3e-05" doubles, and the empty field null.
    const nlohmann::ordered_json j = CsvRowJson("step,source,Uoc_V,R2,Pmax_W", "2,GEN,1.2345,,3e-05");
    EXPECT_EQ(j["step"], 2);
    EXPECT_TRUE(j["step"].is_number_integer());
    EXPECT_EQ(j["source"], "GEN");
    EXPECT_DOUBLE_EQ(j["Uoc_V"].get<double>(), 1.2345);
    EXPECT_TRUE(j["R2"].is_null());
    EXPECT_DOUBLE_EQ(j["Pmax_W"].get<double>(), 3e-05);
    // A row with fewer values than header columns throws std::invalid_argument.
    EXPECT_THROW(CsvRowJson("a,b,c", "1,2"), std::invalid_argument);
    // The keys stand in the file's column order, for the page's table and the MQTT results.
    EXPECT_EQ(j.dump(), R"({"step":2,"source":"GEN","Uoc_V":1.2345,"R2":null,"Pmax_W":3e-05})");
}
