// One received response line through the value-list parser with each prefix the line handling
// uses, then through the number patterns the windows print the values with.
#include "FuzzCheck.h"
#include "parser/Spiritparser.h"
#include "platform/NumberFormat.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    for (const char* start : {"<08 0-", "<08 1-", "<41 ", "<40 "}) {
        TValueList values{-1.0};  // the caller's earlier contents stay in front
        const bool ok = ParseValueList(line.c_str(), values, start, ";", ' ');
        KELVARA_FUZZ_CHECK(!values.empty() && values.front() == -1.0);
        if (ok) KELVARA_FUZZ_CHECK(values.size() >= 2);
        KELVARA_FUZZ_CHECK(values.size() <= line.size() + 1);  // every number takes a character at least
        for (std::size_t i = 1; i < values.size(); ++i) {
            const std::string text = kelvara::FormatFixed(values[i], 3, ',');
            if (std::isfinite(values[i])) KELVARA_FUZZ_CHECK(text.size() >= 5 && text[text.size() - 4] == ',');
        }
    }
    return 0;
}
