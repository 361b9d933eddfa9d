/*
 * Turns one SCPI line into a ScpiRequest in three passes. ParseScpiLine cuts the header at the
 * first blank and finds the first table entry whose query flag and nodes match. It then splits the
 * rest at commas outside quotes, and ReadParameters checks the count before it reads each value by
 * the entry's Params kind. Each failure stops at the first error number and may leave the request
 * partly filled, so callers must read the error first.
 */
#include "remote/ScpiParser.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "measure/CampaignPlan.h"
#include "remote/ScpiErrors.h"

namespace kelvara::remote {
namespace {

// How many parameters a command takes and how each is read; ReadParameters switches on it twice,
// once for the count and once for the values.
enum class Params { None, Side, Circuit, SideNumber, SideOnOff, Level, Mode, Sweep, Text };

struct Command {
    std::string_view path;  // mnemonics in SCPI notation: the capitals are the short form
    bool query;
    ScpiVerb verb;
    Params params;
};

using V = ScpiVerb;
using P = Params;

// Searched in order, and the first entry with the same query flag and matching nodes wins, so a
// setting and its query can share a path, as SOURce:TEMPerature does. The 35 must equal the entry
// count; a surplus entry fails to compile.
constexpr std::array<Command, 35> kCommands{{
    {"*IDN", true, V::Identify, P::None},
    {"*OPC", true, V::OperationComplete, P::None},
    {"*CLS", false, V::ClearStatus, P::None},
    {"SYSTem:ERRor", true, V::NextError, P::None},
    {"SYSTem:ERRor:NEXT", true, V::NextError, P::None},
    {"MEASure:TEMPerature", true, V::MeasureTemperature, P::Side},
    {"MEASure:HEAT", true, V::MeasureHeat, P::Side},
    {"MEASure:VOLTage", true, V::MeasureVoltage, P::Circuit},
    {"MEASure:CURRent", true, V::MeasureCurrent, P::Circuit},
    {"MEASure:POWer", true, V::MeasurePower, P::Circuit},
    {"MEASure:ALL", true, V::MeasureAll, P::None},
    {"MEASure:ALL:HEADer", true, V::MeasureAllHeader, P::None},
    {"SOURce:TEMPerature", false, V::SetTemperature, P::SideNumber},
    {"SOURce:TEMPerature", true, V::GetTemperature, P::Side},
    {"OUTPut:REGulator", false, V::SetRegulator, P::SideOnOff},
    {"OUTPut:REGulator", true, V::GetRegulator, P::Side},
    {"LOAD:LEVel", false, V::SetLoadLevel, P::Level},
    {"LOAD:LEVel", true, V::GetLoadLevel, P::None},
    {"LOAD:OFF", false, V::LoadOff, P::None},
    {"SYSTem:MODE", false, V::SetMode, P::Mode},
    {"SYSTem:MODE", true, V::GetMode, P::None},
    {"SWEep:STARt", false, V::SweepStart, P::Sweep},
    {"SWEep:STATe", true, V::SweepState, P::None},
    {"SWEep:ABORt", false, V::SweepAbort, P::None},
    {"SWEep:RESult", true, V::SweepResult, P::None},
    {"SWEep:RESult:HEADer", true, V::SweepResultHeader, P::None},
    {"SWEep:FOLDer", true, V::SweepFolder, P::None},
    {"CAMPaign:STARt", false, V::CampaignStart, P::Text},
    {"CAMPaign:STATe", true, V::CampaignState, P::None},
    {"CAMPaign:ABORt", false, V::CampaignAbort, P::None},
    {"CAMPaign:FOLDer", true, V::CampaignFolder, P::None},
    {"SYSTem:LOCK:REQuest", true, V::LockRequest, P::None},
    {"SYSTem:LOCK:RELease", false, V::LockRelease, P::None},
    {"SYSTem:AUTH", false, V::Authenticate, P::Text},
    {"SYSTem:AUTHenticate", false, V::Authenticate, P::Text},
}};

std::string Upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Strips whitespace at both ends only; an all-blank text gives an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// One mnemonic of the table ("TEMPerature") against one node of the line, already upper case.
bool MnemonicMatches(std::string_view mnemonic, const std::string& node) {
    // The short form is every character that is not lower case, so "TEMPerature" gives "TEMP" and
    // "*IDN" stays "*IDN"; a node matches only that or the whole upper-cased word, so "TEMPER"
    // fails.
    std::string shortForm;
    for (char c : mnemonic)
        if (!std::islower(static_cast<unsigned char>(c))) shortForm += c;
    return node == shortForm || node == Upper(mnemonic);
}

bool HeaderMatches(std::string_view path, const std::string& header) {
    std::size_t pathStart = 0, headerStart = 0;
    for (;;) {
        // find gives npos on the last node, clamped to the size so substr takes the rest.
        const std::size_t pathEnd = std::min(path.find(':', pathStart), path.size());
        const std::size_t headerEnd = std::min(header.find(':', headerStart), header.size());
        if (!MnemonicMatches(path.substr(pathStart, pathEnd - pathStart), header.substr(headerStart, headerEnd - headerStart)))
            return false;
        const bool pathDone = pathEnd == path.size(), headerDone = headerEnd == header.size();
        // Both sides must run out of nodes together: "MEAS:ALL" stops one node short of
        // MEASure:ALL:HEADer and so matches only MEASure:ALL.
        if (pathDone || headerDone) return pathDone && headerDone;
        pathStart = pathEnd + 1;
        headerStart = headerEnd + 1;
    }
}

// HOT|COLD or GEN|LOAD; -224 for any other word.
int ReadChoice(const std::string& text, const char* first, const char* second, int* channel) {
    const std::string word = Upper(text);
    // The word is upper-cased first, so "hot", "Hot" and "HOT" all give channel 0.
    if (word == first) *channel = 0;
    else if (word == second) *channel = 1;
    else return kIllegalParameterValue;
    return kNoError;
}

// A whole number within [min, max]: -104 when no number, -222 when not whole or outside.
int ReadWhole(const std::string& text, int min, int max, int* value) {
    const ScpiNumber n = ParseScpiNumber(text);
    if (n.error != kNoError) return n.error;
    // A fraction or a value outside the range is refused before the cast, so the cast never
    // truncates; for the level range 0..255, "12.5" and "256" give kDataOutOfRange while "1e2"
    // gives 100.
    if (n.value != std::floor(n.value) || n.value < min || n.value > max) return kDataOutOfRange;
    *value = static_cast<int>(n.value);
    return kNoError;
}

// A quoted string parameter with its doubled quotes undone; -104 when it is not quoted.
int ReadText(const std::string& text, std::string* out) {
    // The text must open and close with the same quote character, single or double; a lone quote
    // fails the size test.
    if (text.size() < 2 || (text.front() != '"' && text.front() != '\'') || text.back() != text.front())
        return kDataTypeError;
    const char quote = text.front();
    out->clear();
    // Walks the characters between the outer quotes; on a quote it keeps one and skips its twin,
    // so "a""b" in double quotes becomes a"b.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        out->push_back(text[i]);
        if (text[i] == quote) ++i;  // the split has already checked that quotes come in pairs
    }
    return kNoError;
}

int ReadParameters(Params kind, const std::vector<std::string>& p, ScpiRequest* r) {
    // The count is checked before any value, so "MEAS:TEMP? HOT,COLD" is refused for its extra
    // parameter without either word being read.
    std::size_t least = 0, most = 0;
    switch (kind) {
        case P::None: break;
        case P::Side: case P::Circuit: case P::Level: case P::Mode: case P::Text: least = most = 1; break;
        case P::SideNumber: case P::SideOnOff: least = most = 2; break;
        case P::Sweep: least = 2; most = 3; break;
    }
    // An empty parameter still counts: "SOUR:TEMP HOT," gives two parameters, and the empty second
    // one then fails in ParseScpiNumber with kDataTypeError.
    if (p.size() < least) return kMissingParameter;
    if (p.size() > most) return kParameterNotAllowed;
    switch (kind) {
        case P::None: return kNoError;
        case P::Side: return ReadChoice(p[0], "HOT", "COLD", &r->channel);
        case P::Circuit: return ReadChoice(p[0], "GEN", "LOAD", &r->channel);
        case P::SideNumber: {
            if (const int e = ReadChoice(p[0], "HOT", "COLD", &r->channel)) return e;
            const ScpiNumber n = ParseScpiNumber(p[1]);
            // The number is stored even when it failed to parse; the returned error is what tells
            // the caller to ignore it.
            r->number = n.value;
            return n.error;
        }
        case P::SideOnOff: {
            if (const int e = ReadChoice(p[0], "HOT", "COLD", &r->channel)) return e;
            const std::string state = Upper(p[1]);
            // Only ON, OFF, 1 and 0 are accepted; other numbers such as 2 are refused.
            if (state == "ON" || state == "1") r->on = true;
            else if (state == "OFF" || state == "0") r->on = false;
            else return kIllegalParameterValue;
            return kNoError;
        }
        case P::Level: {
            int level = 0;
            if (const int e = ReadWhole(p[0], 0, 255, &level)) return e;
            r->number = level;
            return kNoError;
        }
        case P::Mode: {
            const std::string mode = Upper(p[0]);
            if (mode == "PC") r->on = true;
            else if (mode == "LOCAL" || mode == "LOC") r->on = false;
            else return kIllegalParameterValue;
            return kNoError;
        }
        case P::Sweep: {
            // Points and settle seconds must be whole and within the plan limits; a third word
            // must be STEADY, and without it steady stays false.
            if (const int e = ReadWhole(p[0], measure::kPlanMinPoints, measure::kPlanMaxPoints, &r->points)) return e;
            if (const int e = ReadWhole(p[1], measure::kSettleSecondsRange.min, measure::kSettleSecondsRange.max, &r->settleSeconds)) return e;
            if (p.size() == 3) {
                if (Upper(p[2]) != "STEADY") return kIllegalParameterValue;
                r->steady = true;
            }
            return kNoError;
        }
        case P::Text: return ReadText(p[0], &r->text);
    }
    return kNoError;
}

}  // namespace

ScpiNumber ParseScpiNumber(std::string_view text) {
    // Accepts digits with an optional point and fraction, a bare fraction like ".5", and an
    // exponent; "nan", "inf" and trailing text fail the full match, so strtod never sees them.
    static const std::regex decimal(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    const std::string t(Trim(text));
    if (!std::regex_match(t, decimal)) return {kDataTypeError, 0};
    const double v = std::strtod(t.c_str(), nullptr);
    // Text that fits the pattern can still overflow, as "1e999" does to infinity, and is then
    // refused as out of range rather than as a type error.
    if (!std::isfinite(v)) return {kDataOutOfRange, 0};
    return {kNoError, v};
}

bool SplitScpiParameters(std::string_view text, std::vector<std::string>* parameters) {
    parameters->clear();
    // A parameter text of only blanks gives no parameters, so a command that takes none is not
    // charged with an empty one.
    if (Trim(text).empty()) return true;
    std::string current;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            current += c;
            if (c == quote) {
                // Inside a quote a doubled quote is kept whole and the string stays open; only a
                // single one closes it, so ReadText later sees both characters of each pair.
                if (i + 1 < text.size() && text[i + 1] == quote) current += text[++i];
                else quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            current += c;
        } else if (c == ',') {
            // Commas outside quotes end a parameter, so "1,,2" gives three parameters with an
            // empty middle one, and a trailing comma gives an empty last one.
            parameters->emplace_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // An open quote at the end refuses the whole line; the parameters gathered so far stay in the
    // vector but must not be used.
    if (quote != 0) return false;
    parameters->emplace_back(Trim(current));
    return true;
}

ScpiParse ParseScpiLine(std::string_view line) {
    ScpiParse result;
    const std::string_view text = Trim(line);
    if (text.empty()) {
        result.empty = true;
        return result;
    }
    std::size_t headerEnd = 0;
    while (headerEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[headerEnd]))) ++headerEnd;
    std::string header = Upper(text.substr(0, headerEnd));
    // One leading colon is dropped; the trailing question mark decides which half of the table
    // applies.
    if (!header.empty() && header.front() == ':') header.erase(0, 1);
    const bool query = !header.empty() && header.back() == '?';
    if (query) header.pop_back();

    const Command* command = nullptr;
    for (const Command& c : kCommands) {
        if (c.query == query && HeaderMatches(c.path, header)) {
            command = &c;
            break;
        }
    }
    // No entry with that header and query flag: an unknown header, but also a known setting sent
    // with a question mark, such as "LOAD:OFF?", or a query sent without one.
    if (command == nullptr) {
        result.error = kUndefinedHeader;
        return result;
    }
    std::vector<std::string> parameters;
    if (!SplitScpiParameters(text.substr(headerEnd), &parameters)) {
        result.error = kSyntaxError;
        return result;
    }
    result.request.verb = command->verb;
    result.error = ReadParameters(command->params, parameters, &result.request);
    return result;
}

// Settings that change the bench; the lock and authentication verbs are not among them and are
// executed as queries.
bool IsControlVerb(ScpiVerb verb) {
    switch (verb) {
        case V::SetTemperature: case V::SetRegulator: case V::SetLoadLevel: case V::LoadOff: case V::SetMode:
        case V::SweepStart: case V::SweepAbort: case V::CampaignStart: case V::CampaignAbort:
            return true;
        default:
            return false;
    }
}

}  // namespace kelvara::remote
