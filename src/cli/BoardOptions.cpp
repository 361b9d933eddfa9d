/*
 * Recognises the board-selection options one at a time at the reader's cursor and stores each in
 * BoardOptions. As with the analysis options, an option with a bad value still counts as taken and
 * its error stays on the reader. Options that are not given keep the struct's defaults.
 */
#include "cli/BoardOptions.h"

namespace kelvara::cli {

bool TakeBoardOption(ArgReader& reader, BoardOptions& options) {
    if (auto v = reader.TakeValue("--description")) {
        // An empty description is reported, though the empty text is still stored.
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
        // Assigned even when parsing fails, so a bad location leaves the field empty rather than
        // keeping an earlier value.
        options.location = ParseLocation(*v);
        if (!options.location) reader.Fail("bad --location '" + *v + "': a decimal or 0x-hexadecimal number");
        return true;
    }
    if (auto v = reader.TakeValue("--timeout")) {
        // The timeout's floor is 0.1 s, while the reconnect wait below may be 0.
        const auto seconds = ParseDecimal(*v, 0.1, 3600);
        if (!seconds) reader.Fail("bad --timeout '" + *v + "': seconds, 0.1 to 3600");
        else options.timeoutSeconds = *seconds;
        return true;
    }
    if (auto v = reader.TakeValue("--reconnect-wait")) {
        const auto seconds = ParseDecimal(*v, 0, 3600);
        if (!seconds) reader.Fail("bad --reconnect-wait '" + *v + "': seconds, 0 to 3600");
        else options.reconnectWaitSeconds = *seconds;
        return true;
    }
    // A flag without a value; giving it twice only sets the same field again.
    if (reader.TakeFlag("--leave-pc-mode")) {
        options.leaveControlMode = true;
        return true;
    }
    // Returns true when an error is pending, so the caller's loop goes round once more and stops
    // on Failed.
    return reader.Failed();
}

std::string BoardOptionsUsage() {
    return "Board selection:\n"
           "  --description TEXT  the board's USB description (default \"KM7240 A\")\n"
           "  --serial TEXT       choose the board by its serial number instead\n"
           "  --location N        choose it by USB location (decimal or 0x-hex) instead\n"
           "  --timeout S         seconds to wait for the board and its first telemetry (default 10)\n"
           "  --reconnect-wait S  at the end, seconds to wait for a board that went away, to switch the\n"
           "                      load off and put the bench back (default 30)\n"
           "  --leave-pc-mode     leave a board that was under local control in PC control at the end\n";
}

}  // namespace kelvara::cli
