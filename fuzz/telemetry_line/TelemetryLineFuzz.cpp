// One received line, as the Read routine hands it over, through the whole decoding path: the
// grammar with the board's mask and with a zero mask, the value table, and the number patterns
// the readouts print the table with.
#include "Advanced/Device/TelemetryData.h"
#include "FuzzCheck.h"
#include "parser/Spiritparser.h"
#include "platform/NumberFormat.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const std::string kStart = "{ ";
const std::string kEnd = " };";

bool IsUnsigned32(double v) { return v >= 0 && v <= 4294967295.0 && v == std::floor(v); }

void PrintAll(TTelemetryData& t) {
    for (float v : {t.THot.load(), t.TCold.load(), t.QHot.load(), t.QCold.load(), t.UGen.load(), t.ULoad.load(),
                    t.IGen.load(), t.ILoad.load(), t.UInput.load(), t.TSetPointHot.load(), t.TSetPointCold.load(),
                    t.PowerGen.load(), t.PowerLoad.load(), t.EfficiencyGen.load(), t.EfficiencyLoad.load(),
                    t.Uout.load(), t.Uext.load(), t.DeltaTGen.load()}) {
        for (int decimals = 0; decimals <= 4; ++decimals) {
            const std::string text = kelvara::FormatFixed(v, decimals, '.');
            KELVARA_FUZZ_CHECK(!text.empty());
            if (std::isfinite(v) && decimals > 0) KELVARA_FUZZ_CHECK(text.find('.') == text.size() - 1 - decimals);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader's lines are NUL-terminated: a NUL byte ends the line early, as it would there.
    const std::string line(reinterpret_cast<const char*>(data), size);
    const TValueList previous{-1.0};

    for (const std::uint16_t mask : {kFullTelemetryMask, std::uint16_t{0}}) {
        TValueList values = previous;
        const bool ok = ParseTelemetryLine(line.c_str(), values, kStart, kEnd, '\t', mask);
        if (!ok) {
            KELVARA_FUZZ_CHECK(values == previous);
            continue;
        }
        KELVARA_FUZZ_CHECK(values.size() == (mask != 0 ? 16u : 3u));
        KELVARA_FUZZ_CHECK(IsUnsigned32(values.front()));
        KELVARA_FUZZ_CHECK(IsUnsigned32(values[values.size() - 2]) && IsUnsigned32(values.back()));
        if (mask == 0) continue;
        KELVARA_FUZZ_CHECK(IsUnsigned32(values[10]) && IsUnsigned32(values[11]));

        TTelemetryData table;
        table.ApplyTelemetry(values, mask);
        KELVARA_FUZZ_CHECK(table.Time.load() == static_cast<std::uint32_t>(values[0]));
        PrintAll(table);
    }
    return 0;
}
