#pragma once
// One line of SCPI text into a request: the header matched case-insensitively in its short or long
// form ("MEAS:TEMP?", "measure:temperature?"), the parameters read and checked against what the
// command takes. Pure; whatever does not fit gives an error number and no request, so a bad line
// never changes anything. Limits that depend on the board (setpoints) are checked by the caller.
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::remote {

enum class ScpiVerb {
    Identify, OperationComplete, ClearStatus, NextError,
    MeasureTemperature, MeasureHeat, MeasureVoltage, MeasureCurrent, MeasurePower, MeasureAll, MeasureAllHeader,
    SetTemperature, GetTemperature, SetRegulator, GetRegulator, SetLoadLevel, GetLoadLevel, LoadOff,
    SetMode, GetMode,
    SweepStart, SweepState, SweepAbort, SweepResult, SweepResultHeader, SweepFolder,
    CampaignStart, CampaignState, CampaignAbort, CampaignFolder,
    LockRequest, LockRelease, Authenticate,
};

struct ScpiRequest {
    ScpiVerb verb = ScpiVerb::Identify;
    int channel = 0;        // HOT 0 / COLD 1, or GEN 0 / LOAD 1
    double number = 0;      // a setpoint (Celsius) or a load level
    bool on = false;        // a regulator's state; the PC mode
    int points = 0, settleSeconds = 0;
    bool steady = false;
    std::string text;       // a campaign plan (JSON or path) or a token, unquoted
};

struct ScpiParse {
    int error = 0;          // 0, or the SCPI error number (the request is then meaningless)
    ScpiRequest request;
    bool empty = false;     // a blank line: nothing to do, no error
};

ScpiParse ParseScpiLine(std::string_view line);

// A settings command that needs the control lock (queries and *-commands do not).
bool IsControlVerb(ScpiVerb verb);

// Finite decimal number in SCPI's decimal form ("12", "-0.5", "1e3"); -104 for text that is not
// one ("nan", "12junk"), -222 for one beyond a double ("1e999").
struct ScpiNumber {
    int error = 0;
    double value = 0;
};
ScpiNumber ParseScpiNumber(std::string_view text);

// The parameters of a line, split at commas outside quotes and trimmed; false on an unclosed
// quote.
bool SplitScpiParameters(std::string_view text, std::vector<std::string>* parameters);

}  // namespace kelvara::remote
