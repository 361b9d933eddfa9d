/*
 * Reads, checks and writes campaign plans as JSON. ReadPlanFile reads at most 1 MiB from a regular
 * file, ParseJson builds the document through PlanSax, which refuses duplicate keys, deep nesting
 * and out-of-range numbers, and ParsePlan then checks the version before anything else, refuses
 * unknown fields and reads each optional field with its range onto CampaignPlan's defaults,
 * stopping at the first error. CheckPlanAgainstLimits and CheckPlanWithoutBoard list every problem
 * of a plan at once instead. PlanToJson writes the same fields in a fixed order with numbers that
 * read back exactly, and WritePlanFile stores that text. Keys and values echoed in messages are
 * escaped and cut to 40 characters.
 */
#include "measure/CampaignPlan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "files/AtomicFile.h"

namespace kelvara::measure {
namespace {

using Json = nlohmann::json;

// Any top-level key not listed here refuses the plan, so a new plan field needs its name here as
// well as a reader in ParsePlan.
const char* const kTopFields[] = {"version",    "points",          "source",
                                  "settle_s",   "steady",          "max_wait_s",
                                  "tolerance_K", "reach_timeout_s", "leave_at_last_step",
                                  "steps",      "average_s",       "max_rate_K_per_min",
                                  "window_s",   "module",          "mounting",
                                  "uncertainty"};
const char* const kStepFields[] = {"hot_C", "cold_C"};
const char* const kModuleFields[] = {"id", "couples", "notes"};
const char* const kMountingFields[] = {"pressure_MPa", "interface"};
const char* const kUncertaintyFields[] = {"temperature_K", "heat_pct", "voltage_pct", "current_pct", "shunt_pct"};

// Shortest text that reads back to the same double; whole numbers without a fraction.
std::string NumberText(double value) {
    // to_chars without a format gives the shortest round-trip text: 60.0 becomes "60" and 0.1
    // becomes "0.1".
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string Shortened(std::string text) {
    // For example, a 50-character text keeps its first 37 characters plus "...", 40 in all.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// Depth is bounded by the reader, so printing cannot run deep; control characters (and anything
// beyond ASCII, which includes the C1 controls a terminal may obey) come out escaped.
std::string ValueText(const Json& value) { return Shortened(value.dump(-1, ' ', true)); }

// A key as the plan spells it, quoted and escaped alike: a message must not let a file move the
// terminal's cursor or change its colours.
std::string Echo(const std::string& key) { return Shortened(Json(key).dump(-1, ' ', true)); }

// The same without the quotes, for a key path.
std::string Bare(const std::string& key) {
    // dump with ensure_ascii escapes quotes, control characters and anything beyond ASCII; the
    // substr then drops the two surrounding quote marks.
    const std::string quoted = Json(key).dump(-1, ' ', true);
    return Shortened(quoted.substr(1, quoted.size() - 2));
}

template <std::size_t N>
std::optional<std::string> UnknownField(const Json& object, const char* const (&known)[N]) {
    // Returns the first unknown key in the object's iteration order, which for nlohmann::json's
    // default std::map is sorted key order.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        for (const char* name : known) found = found || it.key() == name;
        if (!found) return Echo(it.key());
    }
    return std::nullopt;
}

// A whole number within [low, high]; the message names the field (and the step, via `where`).
bool ReadWhole(const Json& value, const std::string& where, long long low, long long high, int& out,
               std::string& error) {
    // Strings, booleans and null are refused here before any conversion.
    if (!value.is_number()) {
        error = where + ": must be a whole number, not " + ValueText(value);
        return false;
    }
    const double v = value.get<double>();
    // Checked on the double, so 2.5 is refused while 1e3 counts as the whole number 1000.
    if (std::floor(v) != v) {
        error = where + ": must be a whole number, not " + ValueText(value);
        return false;
    }
    // The range is checked before the cast to int, so the cast only sees values within [low,
    // high]; `out` is left untouched on any refusal.
    if (v < static_cast<double>(low) || v > static_cast<double>(high)) {
        error = where + ": " + ValueText(value) + " is outside " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

bool ReadNumber(const Json& value, const std::string& where, double& out, std::string& error) {
    if (!value.is_number()) {
        error = where + ": must be a number, not " + ValueText(value);
        return false;
    }
    // Integers and fractions are both accepted; JSON text cannot hold NaN or infinity.
    out = value.get<double>();
    return true;
}

bool ReadBool(const Json& value, const std::string& where, bool& out, std::string& error) {
    if (!value.is_boolean()) {
        error = where + ": must be true or false, not " + ValueText(value);
        return false;
    }
    out = value.get<bool>();
    return true;
}

bool ReadStep(const Json& value, std::size_t index, CampaignStep& step, std::string& error) {
    // Steps are named from 1 in messages, while `index` counts from 0.
    const std::string where = "step " + std::to_string(index + 1);
    // The checks run in a fixed order (object, unknown field, missing field, values), so the first
    // failing check is the one reported.
    if (!value.is_object()) {
        error = where + ": must be an object with hot_C and cold_C, not " + ValueText(value);
        return false;
    }
    if (auto unknown = UnknownField(value, kStepFields)) {
        error = where + ": unknown field " + *unknown + " (a step has hot_C and cold_C)";
        return false;
    }
    for (const char* name : kStepFields) {
        if (!value.contains(name)) {
            error = where + ": " + name + " is missing";
            return false;
        }
    }
    // The && stops at hot_C's error, so cold_C is not read and cannot overwrite the message.
    return ReadNumber(value["hot_C"], where + ": hot_C", step.hotC, error) &&
           ReadNumber(value["cold_C"], where + ": cold_C", step.coldC, error);
}

bool ReadText(const Json& value, const std::string& where, std::string& out, std::string& error) {
    if (!value.is_string()) {
        error = where + ": must be a text, not " + ValueText(value);
        return false;
    }
    out = value.get<std::string>();
    return true;
}

// An optional object of the plan: refused when it is no object or holds a field not in `known`.
template <std::size_t N>
bool CheckObject(const Json& value, const char* name, const char* const (&known)[N], std::string& error) {
    if (!value.is_object()) {
        error = std::string(name) + ": must be an object, not " + ValueText(value);
        return false;
    }
    if (auto unknown = UnknownField(value, known)) {
        std::string list;
        // The message lists every known field, for example "(it has id, couples, notes)".
        for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
        error = std::string(name) + ": unknown field " + *unknown + " (it has " + list + ")";
        return false;
    }
    return true;
}

bool ReadModule(const Json& value, ModuleInfo& module, std::string& error) {
    if (!CheckObject(value, "module", kModuleFields, error)) return false;
    // Each field is optional; an absent one leaves the module's default as it was.
    if (value.contains("id") && !ReadText(value["id"], "module.id", module.id, error)) return false;
    // 0 is outside 1 to 100000, which agrees with PlanToJson leaving couples out when it is not
    // positive.
    if (value.contains("couples") && !ReadWhole(value["couples"], "module.couples", 1, 100000, module.couples, error))
        return false;
    return !value.contains("notes") || ReadText(value["notes"], "module.notes", module.notes, error);
}

bool ReadMounting(const Json& value, MountingInfo& mounting, std::string& error) {
    if (!CheckObject(value, "mounting", kMountingFields, error)) return false;
    if (value.contains("pressure_MPa")) {
        double pressure = 0;
        if (!ReadNumber(value["pressure_MPa"], "mounting.pressure_MPa", pressure, error)) return false;
        // Both ends are inclusive, so 0 and 1000 MPa pass.
        if (!(pressure >= 0 && pressure <= 1000)) {
            error = "mounting.pressure_MPa: " + ValueText(value["pressure_MPa"]) + " is outside 0 to 1000 MPa";
            return false;
        }
        mounting.pressureMPa = pressure;
    }
    return !value.contains("interface") || ReadText(value["interface"], "mounting.interface", mounting.interface, error);
}

bool ReadUncertainty(const Json& value, InstrumentUncertainty& u, std::string& error) {
    if (!CheckObject(value, "uncertainty", kUncertaintyFields, error)) return false;
    // Pairs each name with the member it fills, so one loop reads and range-checks all five.
    const std::pair<const char*, double*> fields[] = {{"temperature_K", &u.temperatureK}, {"heat_pct", &u.heatPct},
                                                      {"voltage_pct", &u.voltagePct},     {"current_pct", &u.currentPct},
                                                      {"shunt_pct", &u.shuntPct}};
    for (const auto& [name, target] : fields) {
        if (!value.contains(name)) continue;
        const std::string where = std::string("uncertainty.") + name;
        // A value that fails the range check below has already been written into `u`; ParsePlan
        // copies `u` into the plan only when this returns true.
        if (!ReadNumber(value[name], where, *target, error)) return false;
        // Both ends are inclusive: 0 and 100 pass, 100.5 is refused.
        if (!(*target >= 0 && *target <= 100)) {
            error = where + ": " + ValueText(value[name]) + " is outside 0 to 100";
            return false;
        }
    }
    return true;
}

// A refusal carries no plan, only the reason.
PlanReading Refused(std::string error) { return PlanReading{std::nullopt, std::move(error)}; }

// Regular files up to this size only: a plan is a few hundred bytes, and a device or a pipe given
// by mistake must neither hang the reader nor fill the memory.
constexpr std::size_t kMaxPlanBytes = 1 << 20;

std::string ReadBounded(const std::string& path, std::string& text) {
    // Non-blocking, so that opening a pipe nobody writes to returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // The returned text is empty on success; each failure comes back as a reason without the path,
    // which ReadPlanFile adds.
    if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
    struct stat st{};
    std::string error;
    // The type and size are checked from the open descriptor before any read, so a device, pipe or
    // socket is refused without being read.
    if (::fstat(fd, &st) != 0) error = std::string("cannot be read: ") + std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) error = "is a folder, not a plan file";
    else if (!S_ISREG(st.st_mode)) error = "is not a regular file (a device, pipe or socket), not a plan file";
    else if (static_cast<std::uint64_t>(st.st_size) > kMaxPlanBytes) error = "is larger than 1 MiB, too large for a plan";
    char buffer[16384];
    // Reads 16 KiB at a time until read returns 0 at the end of the file or fails; a signal
    // interruption (EINTR) is retried rather than taken as an error.
    while (error.empty()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = std::string("cannot be read: ") + std::strerror(errno);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The size is checked again as bytes arrive, since the file may have grown after fstat.
        if (text.size() > kMaxPlanBytes) error = "is larger than 1 MiB, too large for a plan";  // it grew while read
    }
    ::close(fd);
    return error;
}

// "line 3, column 14" of a byte offset into the text.
std::string PlaceOf(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// A plan is three levels deep (the plan, its steps, a step); this leaves room for what a later
// version may nest and stops a file of endless brackets long before it costs anything.
constexpr std::size_t kMaxPlanDepth = 16;

// Builds the document as nlohmann's own parser would, but refuses a key given twice in one object
// (a second "hot_C" would silently win), nesting beyond kMaxPlanDepth, and a number too large for a
// double, each with its place in the text or in the document.
class PlanSax {
public:
    // Keeps a reference to the text for PlaceOf, so the text must outlive the parser; each open
    // container has a frame pointing into root_. Only the top frame's container grows, so the
    // pointers held by lower frames stay valid.
    explicit PlanSax(const std::string& text) : text_(text) {}

    // Scalars all go through Place, which never returns null, so these events never stop the
    // parse.
    bool null() { return Place(Json(nullptr)) != nullptr; }
    bool boolean(bool v) { return Place(Json(v)) != nullptr; }
    bool number_integer(Json::number_integer_t v) { return Place(Json(v)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t v) { return Place(Json(v)) != nullptr; }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return Place(Json(v)) != nullptr; }
    bool string(Json::string_t& v) { return Place(Json(std::move(v))) != nullptr; }
    // JSON text has no binary values; the event is refused anyway.
    bool binary(Json::binary_t&) { return Fail(Path() + ": binary values are not JSON"); }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(Json::string_t& k) {
        Frame& f = stack_.back();
        // Each open object keeps the set of its keys, so the same key in two different objects is
        // allowed.
        if (!f.keys.insert(k).second) {
            // Names the object rather than the repeated key: a second hot_C in the first step
            // gives "steps[0]: the field \"hot_C\" is given twice".
            const std::string where = Path(false);
            return Fail((where.empty() ? "" : where + ": ") + "the field " + Echo(k) + " is given twice");
        }
        f.key = k;
        return true;
    }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        // Keeps an error that Fail has already recorded instead of replacing it with the
        // library's.
        if (!error_.empty()) return false;
        const std::string where = Path();
        if (e.id == 406) {  // a number beyond a double's range
            // The position is just past the number; the message points at its first character.
            const std::size_t start = position >= token.size() ? position - token.size() : 0;
            error_ = (where.empty() ? "" : where + ", ") + PlaceOf(text_, start) + ": the number " + Shortened(token) +
                     " is too large (beyond +-1.8e308)";
            return false;
        }
        // The library's text names the line and column; drop its "[json.exception...]" prefix.
        std::string what = e.what();
        // Everything up to and including the first "] " is dropped, so the message starts at the
        // library's own description.
        if (auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
        error_ = "not a JSON document: " + what;
        return false;
    }

    Json& Root() { return root_; }
    const std::string& Error() const { return error_; }

private:
    struct Frame {
        Json* value;
        std::size_t count = 0;  // elements of an array so far
        std::string key;        // the key of the value an object is reading
        std::set<std::string> keys;
    };

    // Where the next value goes, as a key path (steps[1].hot_C); without the key being read when
    // `ownKey` is false: the object itself.
    std::string Path(bool ownKey = true) const {
        std::string path;
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            const Frame& f = stack_[i];
            // An array adds its current element's index and an object its current key, giving
            // paths such as steps[1].hot_C.
            if (f.value->is_array()) path += "[" + std::to_string(f.count) + "]";
            else if (!f.key.empty() && (ownKey || i + 1 < stack_.size())) path += (path.empty() ? "" : ".") + Bare(f.key);
        }
        return path;
    }

    Json* Place(Json value) {
        // With no open container the value is the whole document.
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& f = stack_.back();
        if (f.value->is_array()) {
            // Only the top frame's array grows, and the frames below it point at its ancestors,
            // which this does not move.
            f.value->push_back(std::move(value));
            ++f.count;
            return &f.value->back();
        }
        // operator[] creates the slot under the key just read; duplicates have already been
        // refused in key().
        Json& slot = (*f.value)[f.key];
        slot = std::move(value);
        return &slot;
    }

    bool Open(Json container) {
        // stack_ holds one frame per open container, so with a limit of 16 the seventeenth nested
        // container is refused.
        if (stack_.size() >= kMaxPlanDepth)
            return Fail((Path().empty() ? std::string("the document") : Path()) + ": nested deeper than " +
                        std::to_string(kMaxPlanDepth) + " levels");
        Json* placed = Place(std::move(container));
        // An array counts the element when it is placed: its own path must still name it.
        if (!stack_.empty() && stack_.back().value->is_array()) --stack_.back().count;
        stack_.push_back(Frame{placed, 0, {}, {}});
        return true;
    }

    bool Close() {
        // Once the closed container's frame is popped, its parent array moves on to the next
        // index.
        stack_.pop_back();
        if (!stack_.empty() && stack_.back().value->is_array()) ++stack_.back().count;
        return true;
    }

    bool Fail(std::string error) {
        // Only the first failure is kept; later ones do not overwrite it.
        if (error_.empty()) error_ = std::move(error);
        return false;
    }

    const std::string& text_;
    Json root_;
    std::vector<Frame> stack_;
    std::string error_;
};

// Empty, with the document in `root`, or the reason naming its place.
std::string ParseJson(const std::string& text, Json& root) {
    PlanSax sax(text);
    // strict is true, so anything after the document is refused, and comments are not ignored, so
    // a comment is a parse error.
    const bool ok = Json::sax_parse(text, &sax, Json::input_format_t::json, true, false);
    // The generic message is only used when neither the handler nor the library recorded a reason.
    if (!ok) return sax.Error().empty() ? std::string("not a JSON document") : sax.Error();
    root = std::move(sax.Root());
    return {};
}

}  // namespace

PlanReading ParsePlan(const std::string& json) {
    Json root;
    // Refusal happens at the first error, in the order the fields are read below.
    if (std::string error = ParseJson(json, root); !error.empty()) return Refused(error);
    if (!root.is_object()) return Refused("a plan must be a JSON object, not " + ValueText(root));

    // The version first: a plan from a newer program may well carry fields this one does not know.
    if (!root.contains("version")) return Refused("version: missing (this program reads version 1)");
    const Json& version = root["version"];
    // Must be a JSON integer equal to kPlanVersion: 1.0 is a float to the parser and is refused,
    // as are "1" and 2.
    if (!version.is_number_integer() || version.get<long long>() != kPlanVersion)
        return Refused("version: " + ValueText(version) + " is not known (this program reads version 1)");
    // Checked only after the version, so a plan from a newer program gets the version message, not
    // an unknown-field one.
    if (auto unknown = UnknownField(root, kTopFields)) return Refused("unknown field " + *unknown);

    CampaignPlan plan;
    std::string error;
    // contains is checked before operator[], so looking a field up never adds it to root.
    auto field = [&](const char* name) -> const Json* { return root.contains(name) ? &root[name] : nullptr; };

    if (auto v = field("points")) {
        if (!ReadWhole(*v, "points", kPlanMinPoints, kPlanMaxPoints, plan.points, error)) {
            // A whole number below the minimum gets the message about the fit; 2.5 or a value
            // above the maximum keeps ReadWhole's message.
            if (v->is_number() && v->get<double>() < kPlanMinPoints && v->get<double>() == std::floor(v->get<double>()))
                error = "points: " + ValueText(*v) + " is fewer than " + std::to_string(kPlanMinPoints) + " (a fit needs three points to show its scatter)";
            return Refused(error);
        }
    }
    if (auto v = field("source")) {
        // A value that is not a string counts the same as an unknown source name.
        const auto source = v->is_string() ? SourceFromName(v->get<std::string>()) : std::nullopt;
        if (!source) return Refused("source: must be \"GEN\" or \"LOAD\", not " + ValueText(*v));
        plan.source = *source;
    }
    // Each optional field is read only when present; otherwise CampaignPlan's default stays.
    if (auto v = field("settle_s"); v && !ReadWhole(*v, "settle_s", kSettleSecondsRange.min, kSettleSecondsRange.max, plan.settleSeconds, error))
        return Refused(error);
    if (auto v = field("steady"); v && !ReadBool(*v, "steady", plan.steady, error)) return Refused(error);
    if (auto v = field("max_wait_s"); v && !ReadWhole(*v, "max_wait_s", kMaxWaitSecondsRange.min, kMaxWaitSecondsRange.max, plan.maxWaitSeconds, error))
        return Refused(error);
    if (auto v = field("average_s")) {
        if (!ReadNumber(*v, "average_s", plan.averageSeconds, error)) return Refused(error);
        // Both ends are inclusive, so 0 is allowed.
        if (!(plan.averageSeconds >= 0 && plan.averageSeconds <= kPlanMaxAverageSeconds))
            return Refused("average_s: " + ValueText(*v) + " is outside [0, 600] s");
    }
    if (auto v = field("max_rate_K_per_min")) {
        if (!ReadNumber(*v, "max_rate_K_per_min", plan.maxRateKPerMin, error)) return Refused(error);
        // Zero is refused and the upper limit is allowed: the range is (0, kPlanMaxRateKPerMin].
        if (!(plan.maxRateKPerMin > 0 && plan.maxRateKPerMin <= kPlanMaxRateKPerMin))
            return Refused("max_rate_K_per_min: " + ValueText(*v) + " is outside (0, 100] K/min");
    }
    if (auto v = field("window_s")) {
        if (!ReadNumber(*v, "window_s", plan.windowSeconds, error)) return Refused(error);
        // 0 is allowed on its own, and otherwise the range starts at 2: 1 or 0.5 is refused.
        if (!(plan.windowSeconds == 0 || (plan.windowSeconds >= 2 && plan.windowSeconds <= kPlanMaxWindowSeconds)))
            return Refused("window_s: " + ValueText(*v) + " is neither 0 (three thermal time constants) nor in [2, 3600] s");
    }
    if (auto v = field("tolerance_K")) {
        if (!ReadNumber(*v, "tolerance_K", plan.toleranceK, error)) return Refused(error);
        // Zero is refused; 50 K is the largest tolerance allowed.
        if (!(plan.toleranceK > 0 && plan.toleranceK <= 50))
            return Refused("tolerance_K: " + ValueText(*v) + " is outside (0, 50] K");
    }
    if (auto v = field("reach_timeout_s");
        v && !ReadWhole(*v, "reach_timeout_s", kReachTimeoutSecondsRange.min, kReachTimeoutSecondsRange.max,
                              plan.reachTimeoutSeconds, error))
        return Refused(error);
    if (auto v = field("leave_at_last_step"); v && !ReadBool(*v, "leave_at_last_step", plan.leaveAtLastStep, error))
        return Refused(error);

    if (auto v = field("module"); v && !ReadModule(*v, plan.module, error)) return Refused(error);
    if (auto v = field("mounting"); v && !ReadMounting(*v, plan.mounting, error)) return Refused(error);
    if (auto v = field("uncertainty")) {
        // Read into a local so that plan.uncertainty stays empty unless the whole object passes; a
        // field missing from a valid object keeps InstrumentUncertainty's default.
        InstrumentUncertainty u;
        if (!ReadUncertainty(*v, u, error)) return Refused(error);
        plan.uncertainty = u;
    }

    const Json* steps = field("steps");
    // steps is the only field required besides version.
    if (!steps) return Refused("steps: missing (a list of {\"hot_C\": ..., \"cold_C\": ...})");
    if (!steps->is_array()) return Refused("steps: must be a list, not " + ValueText(*steps));
    if (steps->empty()) return Refused("steps: the list is empty");
    for (std::size_t i = 0; i < steps->size(); ++i) {
        CampaignStep step;
        // The first bad step ends the reading, and its number appears in the message.
        if (!ReadStep((*steps)[i], i, step, error)) return Refused(error);
        plan.steps.push_back(step);
    }
    return PlanReading{std::move(plan), {}};
}

std::optional<InstrumentUncertainty> ParseUncertaintySettings(const std::string& json, std::string* error) {
    // The library's own parser is used here; the object must then pass the same checks as a plan's
    // uncertainty.
    const Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded()) {
        *error = "not a JSON document";
        return std::nullopt;
    }
    InstrumentUncertainty u;
    std::string why;
    if (!ReadUncertainty(root, u, why)) {
        *error = why;
        return std::nullopt;
    }
    return u;
}

PlanReading ReadPlanFile(const std::string& path) {
    std::string text;
    // Both a read failure and a parse error are prefixed with the path.
    if (std::string error = ReadBounded(path, text); !error.empty()) return Refused(path + ": " + error);
    PlanReading reading = ParsePlan(text);
    if (!reading.plan) reading.error = path + ": " + reading.error;
    return reading;
}

namespace {

// The board's limits are checked when they are known; everything else always.
std::vector<std::string> CheckPlan(const CampaignPlan& plan, const SetpointLimits* limits) {
    // Collects every problem instead of stopping at the first; an empty list means the plan
    // passes.
    std::vector<std::string> problems;
    // ParsePlan already refuses these, but a plan built in code can still carry too few points or
    // no steps.
    if (plan.points < kPlanMinPoints)
        problems.push_back("points: " + std::to_string(plan.points) + " is fewer than " + std::to_string(kPlanMinPoints) + " (a fit needs three points to show its scatter)");
    if (plan.steps.empty()) problems.push_back("steps: the list is empty");
    // Limits are inclusive: with a HOT limit of 150, hot_C 150 passes and 200 gives "step 1: hot_C
    // 200 is above the board's HOT limit 150".
    auto within = [&](std::size_t i, const char* field, double value, double low, double high, const char* side) {
        const std::string where = "step " + std::to_string(i + 1) + ": " + field + " " + NumberText(value);
        if (value < low)
            problems.push_back(where + " is below the board's " + side + " limit " + NumberText(low));
        else if (value > high)
            problems.push_back(where + " is above the board's " + side + " limit " + NumberText(high));
    };
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const CampaignStep& s = plan.steps[i];
        // Without limits only the plan's own consistency is checked.
        if (limits) {
            within(i, "hot_C", s.hotC, limits->hotMin, limits->hotMax, "HOT");
            within(i, "cold_C", s.coldC, limits->coldMin, limits->coldMax, "COLD");
        }
        // Equal hot and cold setpoints are allowed; only hot below cold is reported.
        if (s.hotC < s.coldC)
            problems.push_back("step " + std::to_string(i + 1) + ": hot_C " + NumberText(s.hotC) +
                               " is below cold_C " + NumberText(s.coldC));
    }
    return problems;
}

}  // namespace

std::vector<std::string> CheckPlanAgainstLimits(const CampaignPlan& plan, const SetpointLimits& limits) {
    // The limits are passed by address and used only during the call.
    return CheckPlan(plan, &limits);
}

// A null limits pointer skips the board checks.
std::vector<std::string> CheckPlanWithoutBoard(const CampaignPlan& plan) { return CheckPlan(plan, nullptr); }

std::string PlanToJson(const CampaignPlan& plan) {
    // Each line ends in a comma, which is harmless because steps is always written last and takes
    // no trailing comma.
    std::string text = "{\n";
    auto line = [&](const char* name, const std::string& value) {
        text += "  \"" + std::string(name) + "\": " + value + ",\n";
    };
    line("version", std::to_string(kPlanVersion));
    line("points", std::to_string(plan.points));
    line("source", std::string("\"") + SourceName(plan.source) + "\"");
    line("settle_s", std::to_string(plan.settleSeconds));
    line("steady", plan.steady ? "true" : "false");
    line("max_wait_s", std::to_string(plan.maxWaitSeconds));
    // NumberText writes the fractional fields so they read back as the same doubles.
    line("average_s", NumberText(plan.averageSeconds));
    line("max_rate_K_per_min", NumberText(plan.maxRateKPerMin));
    line("window_s", NumberText(plan.windowSeconds));
    line("tolerance_K", NumberText(plan.toleranceK));
    line("reach_timeout_s", std::to_string(plan.reachTimeoutSeconds));
    line("leave_at_last_step", plan.leaveAtLastStep ? "true" : "false");
    {
        // ordered_json keeps fields in the order they are inserted, so module comes out as id,
        // couples, notes.
        nlohmann::ordered_json module = nlohmann::ordered_json::object();
        if (!plan.module.id.empty()) module["id"] = plan.module.id;
        // Written only when positive, matching ParsePlan's range of 1 to 100000.
        if (plan.module.couples > 0) module["couples"] = plan.module.couples;
        if (!plan.module.notes.empty()) module["notes"] = plan.module.notes;
        // An empty module or mounting object is left out entirely rather than written as {}.
        if (!module.empty()) line("module", module.dump());
        nlohmann::ordered_json mounting = nlohmann::ordered_json::object();
        if (plan.mounting.pressureMPa) mounting["pressure_MPa"] = *plan.mounting.pressureMPa;
        if (!plan.mounting.interface.empty()) mounting["interface"] = plan.mounting.interface;
        if (!mounting.empty()) line("mounting", mounting.dump());
        // The uncertainty is written with all five fields whenever the plan has one.
        if (plan.uncertainty) {
            const InstrumentUncertainty& u = *plan.uncertainty;
            line("uncertainty", "{\"temperature_K\": " + NumberText(u.temperatureK) + ", \"heat_pct\": " +
                                    NumberText(u.heatPct) + ", \"voltage_pct\": " + NumberText(u.voltagePct) +
                                    ", \"current_pct\": " + NumberText(u.currentPct) + ", \"shunt_pct\": " +
                                    NumberText(u.shuntPct) + "}");
        }
    }
    text += "  \"steps\": [";
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        // The first step opens a new line and each later one adds a comma first.
        text += i == 0 ? "\n" : ",\n";
        text += "    {\"hot_C\": " + NumberText(plan.steps[i].hotC) + ", \"cold_C\": " +
                NumberText(plan.steps[i].coldC) + "}";
    }
    // With no steps the list closes as [] on the same line.
    text += plan.steps.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

bool WritePlanFile(const std::string& path, const CampaignPlan& plan, std::string* error) {
    const AtomicWriteResult written = WriteFileAtomically(path, PlanToJson(plan));
    // A null error pointer is allowed; on success the error text is left as it was.
    if (!written.ok && error) *error = path + ": cannot be written: " + written.error;
    return written.ok;
}

CampaignPlan ExamplePlan() {
    CampaignPlan plan;
    plan.points = 10;
    plan.source = Source::Gen;
    plan.settleSeconds = 2;
    plan.steady = true;
    plan.maxWaitSeconds = 60;
    plan.toleranceK = 0.5;
    plan.reachTimeoutSeconds = 1800;
    plan.leaveAtLastStep = false;
    // Three steps at a cold side of 20 C with the hot side at 60, 90 and 120 C.
    plan.steps = {{60, 20}, {90, 20}, {120, 20}};
    plan.module = {"module-001", 127, "as received"};
    plan.mounting = {1.0, "graphite foil"};
    // In field order: temperature 0.1 K, heat 2 %, voltage 0.1 %, current 0.2 %, shunt 0.1 %.
    plan.uncertainty = InstrumentUncertainty{0.1, 2, 0.1, 0.2, 0.1};
    return plan;
}

}  // namespace kelvara::measure
