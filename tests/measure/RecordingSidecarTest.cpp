// The recording's sidecar: the local start text carries the date and the offset of the rows'
// clock in any time zone, and what the board has not said is null, never a default.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <nlohmann/json.hpp>

#include "measure/RecordingSidecar.h"

namespace kelvara::measure {
namespace {

// Sets TZ for its lifetime and puts the earlier value back when destroyed, so the local-time
// conversion sees each zone and later tests see the old one.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The pointer from getenv may not survive the setenv below, so the value is copied into
        // old_ first.
        if (const char* old = ::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // tzset is called again after restoring, so the C library drops the zone that the constructor
    // made it load.
    ~TimeZone() {
        if (old_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", old_.c_str(), 1);
        ::tzset();
    }

private:
    // Empty when TZ was not set, which makes the destructor unset TZ.
    std::string old_;
};

TEST(RecordingSidecar, TheLocalStartNamesTheDayAndTheOffsetInEveryZone) {
    // 2026-12-17 23:40:05.250 UTC
    const auto when = std::chrono::system_clock::from_time_t(1797550805) + std::chrono::milliseconds(250);
    const struct {
        const char* zone;
        const char* text;
    } cases[] = {
        {"UTC", "2026-12-17T23:40:05.250+00:00"},
        {"Asia/Kolkata", "2026-12-18T05:10:05.250+05:30"},
        {"America/New_York", "2026-12-17T18:40:05.250-05:00"},
        {"America/St_Johns", "2026-12-17T20:10:05.250-03:30"},
    };
    // The +05:30 and −03:30 offsets check half-hour zones, and the Kolkata offset carries the date
    // into the next day.
    for (const auto& c : cases) {
        // Declared inside the loop, so each zone is restored before the next one is set.
        const TimeZone zone(c.zone);
        EXPECT_EQ(LocalIsoText(when), c.text) << c.zone;
    }
}

TEST(RecordingSidecar, WhatTheBoardHasNotSaidIsNull) {
    RecordingSidecar unknown;
    unknown.file = "a.ztxt";
    // Emptied explicitly, so the null in the output comes from the sidecar writer and not from
    // whatever the struct starts with.
    unknown.telemetryPeriodMs = std::nullopt;
    const auto json = nlohmann::json::parse(RecordingSidecarJson(unknown));
    // These are JSON pointers into the output. at() throws on a missing key, so each field must be
    // present as null, not left out.
    for (const char* pointer : {"/module/id", "/board/serial", "/telemetry_period_ms", "/settings/control",
                                "/settings/current_range", "/settings/load_level", "/settings/couples"})
        EXPECT_TRUE(json.at(nlohmann::json::json_pointer(pointer)).is_null()) << pointer;

    // Copies the unknown sidecar, so only the fields set below differ.
    RecordingSidecar known = unknown;
    known.moduleId = "TM-7";
    known.telemetryPeriodMs = 100;
    // Nth(3) must appear as every_nth_line = 3 under rows.
    known.selection = RowSelection::Nth(3);
    // pcMode false is written as control "local", and lowCurrentRange true as current_range "low".
    known.bench.pcMode = false;
    known.bench.lowCurrentRange = true;
    known.bench.loadLevel = 0;
    known.bench.couples = 127;
    const auto filled = nlohmann::json::parse(RecordingSidecarJson(known));
    EXPECT_EQ(filled["module"]["id"], "TM-7");
    EXPECT_EQ(filled["telemetry_period_ms"], 100);
    EXPECT_EQ(filled["rows"]["every_nth_line"], 3);
    EXPECT_EQ(filled["settings"]["control"], "local");
    EXPECT_EQ(filled["settings"]["current_range"], "low");
    EXPECT_EQ(filled["settings"]["load_level"], 0) << "load 0 is a position, not an unknown";
    EXPECT_EQ(filled["settings"]["couples"], 127);
}

}  // namespace
}  // namespace kelvara::measure
