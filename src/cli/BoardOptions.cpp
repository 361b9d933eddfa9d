#include "cli/BoardOptions.h"

namespace kelvara::cli {

bool TakeBoardOption(ArgReader& reader, BoardOptions& options) {
    if (auto v = reader.TakeValue("--description")) {
        if (v->empty()) reader.Fail("--description must not be empty");
        options.description = *v;
        return true;
    }
    if (auto v = reader.TakeValue("--serial")) {
        if (v->empty()) reader.Fail("--serial must not be empty");
        options.serial = *v;
        return true;
    }
    if (auto v = reader.TakeValue("--location")) {
        options.location = ParseLocation(*v);
        if (!options.location) reader.Fail("bad --location '" + *v + "': a decimal or 0x-hexadecimal number");
        return true;
    }
    if (auto v = reader.TakeValue("--timeout")) {
        const auto seconds = ParseDecimal(*v, 0.1, 3600);
        if (!seconds) reader.Fail("bad --timeout '" + *v + "': seconds, 0.1 to 3600");
        else options.timeoutSeconds = *seconds;
        return true;
    }
    return reader.Failed();
}

std::string BoardOptionsUsage() {
    return "Board selection:\n"
           "  --description TEXT  the board's USB description (default \"KM7240 A\")\n"
           "  --serial TEXT       choose the board by its serial number instead\n"
           "  --location N        choose it by USB location (decimal or 0x-hex) instead\n"
           "  --timeout S         seconds to wait for the board and its first telemetry (default 10)\n";
}

}  // namespace kelvara::cli
