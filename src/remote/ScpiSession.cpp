/*
 * Carries out one parsed SCPI line for one client: Execute checks the parse, then authentication,
 * then sends settings through Control and everything else through Query. Control validates the
 * value, takes the shared control lock and submits bench commands. Each submission raises
 * pending_, and its completion, posted back through the hooks, lowers it and answers a waiting
 * *OPC? once it reaches zero. Errors never travel as answers; they go into this client's queue,
 * read with SYSTem:ERRor?.
 */
#include "remote/ScpiSession.h"

#include <algorithm>
#include <cmath>

#include "measure/CampaignBenchState.h"
#include "measure/CsvFiles.h"
#include "measure/LoadCommand.h"
#include "platform/DiagLog.h"
#include "remote/ReadingText.h"
#include "remote/RemoteToken.h"

namespace kelvara::remote {
namespace {

using V = ScpiVerb;

// The window's mode switch sends the same: PC control with the load off and the current range
// asked for, or local control in the high range.
const std::vector<std::string> kPcModeCommands = {measure::kPcModeCommand, "06 0 2 20 0", "19"};
const std::vector<std::string> kLocalModeCommands = {"16 1", "19 1"};

}  // namespace

// authenticated_ is declared after client_, so it is set from the already moved-in token; a client
// with no token starts authenticated.
ScpiSession::ScpiSession(BenchAccess& bench, ControlLock& lock, ScpiClient client, std::string version, ScpiHooks hooks)
    : bench_(bench),
      lock_(lock),
      client_(std::move(client)),
      version_(std::move(version)),
      hooks_(std::move(hooks)),
      authenticated_(client_.token.empty()) {}

ScpiSession::~ScpiSession() { lock_.Release(client_.id); }

// Parse errors are queued before authentication is checked, and a blank line is no error at all;
// in both cases the connection goes straight on to the next line.
ScpiSession::Step ScpiSession::Execute(std::string_view line) {
    const ScpiParse parsed = ParseScpiLine(line);
    if (parsed.empty) return {};
    if (parsed.error != kNoError) {
        errors_.Push(parsed.error);
        return {};
    }
    const ScpiRequest& r = parsed.request;
    if (r.verb == V::Authenticate) {
        // With no token required there is nothing to check, and the command is accepted silently.
        if (authenticated_ && client_.token.empty()) return {};
        if (TokenMatches(r.text, client_.token)) {
            authenticated_ = true;
            authFailures_ = 0;
            DiagLog::Send("remote: " + client_.peer + " authenticated");
            return {};
        }
        // Failures count since the last success, so the third pauses the client for 3000 ms and
        // any from the tenth on for the 10000 ms cap.
        ++authFailures_;
        errors_.Push(kCommandProtected, "wrong token");
        DiagLog::Send("remote: wrong token from " + client_.peer + " (failure " + std::to_string(authFailures_) + ")");
        return {Flow::Pause, std::min(kAuthPause * authFailures_, kMaxAuthPause)};
    }
    // Before authentication only *IDN? is answered; every other valid command queues
    // kCommandProtected and does nothing.
    if (!authenticated_ && r.verb != V::Identify) {
        errors_.Push(kCommandProtected, "send SYSTem:AUTH with the token first");
        return {};
    }
    if (IsControlVerb(r.verb)) {
        Control(r);
        return {};
    }
    return Query(r);
}

ScpiSession::Step ScpiSession::Query(const ScpiRequest& r) {
    auto answer = [this](std::string text) { hooks_.answer(std::move(text)); };
    // A measured value from no board would be a number that was never measured.
    auto reading = [this, &answer](auto pick) {
        const BenchReading now = bench_.Reading();
        if (!now.connected) errors_.Push(kHardwareMissing, "no board connected");
        answer(ScpiReading(now.connected ? pick(now.values) : NAN));
    };
    const int c = r.channel;
    switch (r.verb) {
        case V::Identify: {
            const std::string serial = bench_.Serial();
            // The serial is replaced by "-" when the bench has none, so the reply keeps its four
            // comma-separated fields.
            answer("Kelvara,KM7240," + (serial.empty() ? std::string("-") : serial) + "," + version_);
            break;
        }
        case V::OperationComplete:
            // With settings still in flight the answer is deferred: the connection stops feeding
            // lines until Completed answers "1" and calls resume.
            if (pending_ > 0) {
                waitingOpc_ = true;
                return {Flow::WaitForCompletion, {}};
            }
            answer("1");
            break;
        case V::ClearStatus: errors_.Clear(); break;
        case V::NextError: answer(errors_.Next()); break;
        case V::MeasureTemperature: reading([c](const TelemetrySnapshot& v) { return c == 0 ? v.THot : v.TCold; }); break;
        case V::MeasureHeat: reading([c](const TelemetrySnapshot& v) { return c == 0 ? v.QHot : v.QCold; }); break;
        case V::MeasureVoltage: reading([c](const TelemetrySnapshot& v) { return c == 0 ? v.UGen : v.ULoad; }); break;
        case V::MeasureCurrent: reading([c](const TelemetrySnapshot& v) { return c == 0 ? v.IGen : v.ILoad; }); break;
        case V::MeasurePower: reading([c](const TelemetrySnapshot& v) { return c == 0 ? v.PowerGen : v.PowerLoad; }); break;
        case V::MeasureAll: {
            const BenchReading now = bench_.Reading();
            if (!now.connected) errors_.Push(kHardwareMissing, "no board connected");
            // The row is answered from the reading whether connected or not, after the error has
            // been queued.
            answer(MeasureAllRow(now));
            break;
        }
        case V::MeasureAllHeader: answer(MeasureAllHeader()); break;
        case V::GetTemperature: reading([c](const TelemetrySnapshot& v) { return c == 0 ? v.TSetPointHot : v.TSetPointCold; }); break;
        case V::GetRegulator: {
            const TelemetrySnapshot v = bench_.Reading().values;
            // Only bit 0 of the regulator's status word is reported.
            answer(((c == 0 ? v.PidStatusHot : v.PidStatusCold) & 1) ? "1" : "0");
            break;
        }
        case V::GetLoadLevel: answer(std::to_string(bench_.Reading().values.LoadLevel)); break;
        case V::GetMode: answer(bench_.PcMode() ? "PC" : "LOCAL"); break;
        case V::SweepState: answer(RunProgressText(bench_.SweepState())); break;
        case V::SweepResult: {
            const auto row = bench_.SweepResultRow();
            // With no completed sweep an empty line is answered besides the queued error, keeping
            // one answer per query.
            if (!row) errors_.Push(kSettingsConflict, "no sweep has completed");
            answer(row.value_or(""));
            break;
        }
        case V::SweepResultHeader: answer(measure::ResultsCsvHeader()); break;
        case V::CampaignState: answer(RunProgressText(bench_.CampaignState())); break;
        // Quoted as SCPI strings are: a folder's name may hold a comma.
        case V::SweepFolder: answer(ScpiString(bench_.SweepState().folder)); break;
        case V::CampaignFolder: answer(ScpiString(bench_.CampaignState().folder)); break;
        // Taking the lock is a query so the client learns whether it now holds control.
        case V::LockRequest: answer(lock_.TryTake(client_.id) ? "1" : "0"); break;
        case V::LockRelease: lock_.Release(client_.id); break;
        default: break;
    }
    return {};
}

// Checks that depend on the board; false means the error is already queued, and plan is filled
// only for a campaign that passed every check.
bool ScpiSession::CheckValue(const ScpiRequest& r, measure::CampaignPlan* plan) {
    if (r.verb == V::SetTemperature) {
        const auto limits = bench_.Limits();
        if (!limits) {
            errors_.Push(kHardwareMissing, "the board has not reported its setpoint limits");
            return false;
        }
        const TelemetrySnapshot v = bench_.Reading().values;
        // As in the window: the HOT setpoint never below the COLD one, nor the COLD above the HOT.
        const double low = r.channel == 0 ? std::max(limits->hotMin, double(v.TSetPointCold)) : limits->coldMin;
        const double high = r.channel == 0 ? limits->hotMax : std::min(limits->coldMax, double(v.TSetPointHot));
        if (r.number < low || r.number > high) {
            errors_.Push(kDataOutOfRange, "setpoint " + measure::CsvFigure(r.number) + " outside " +
                                              measure::CsvFigure(low) + " .. " + measure::CsvFigure(high));
            return false;
        }
    }
    if (r.verb == V::CampaignStart) {
        // Text whose first character after spaces and tabs is an opening brace is read as a JSON
        // plan; anything else, an all-blank text included, is read as a path to a plan file.
        const std::size_t first = r.text.find_first_not_of(" \t");
        const bool json = first != std::string::npos && r.text[first] == '{';
        measure::PlanReading reading = json ? measure::ParsePlan(r.text) : measure::ReadPlanFile(r.text);
        if (!reading.plan) {
            errors_.Push(kIllegalParameterValue, "plan refused: " + reading.error);
            return false;
        }
        const auto limits = bench_.Limits();
        if (!limits) {
            errors_.Push(kHardwareMissing, "the board has not reported its setpoint limits");
            return false;
        }
        if (const auto problems = measure::CheckPlanAgainstLimits(*reading.plan, *limits); !problems.empty()) {
            errors_.Push(kDataOutOfRange, "plan refused: " + problems.front());
            return false;
        }
        *plan = *reading.plan;
    }
    return true;
}

void ScpiSession::Control(const ScpiRequest& r) {
    measure::CampaignPlan plan;
    // Values are checked before the lock is taken, so a refused value never takes control; a
    // setting refused for a missing board has already taken it.
    if (!CheckValue(r, &plan)) return;
    if (!lock_.TryTake(client_.id)) {
        errors_.Push(kCommandProtected, "another client or the window holds control");
        return;
    }
    const bool connected = bench_.Reading().connected;
    // Sweeps and campaigns skip this check; StartSweep and StartCampaign report their own refusal
    // through why.
    const bool sendsCommands = r.verb == V::SetTemperature || r.verb == V::SetRegulator ||
                               r.verb == V::SetLoadLevel || r.verb == V::LoadOff || r.verb == V::SetMode;
    if (sendsCommands && !connected) {
        errors_.Push(kHardwareMissing, "no board connected");
        return;
    }
    std::string why;
    switch (r.verb) {
        case V::SetTemperature: Submit({measure::SetpointCommand(r.channel, r.number)}); break;
        case V::SetRegulator: Submit({measure::RegulatorCommand(r.channel, r.on)}); break;
        case V::SetLoadLevel: Submit({measure::LoadCommandText(static_cast<int>(r.number))}); break;
        case V::LoadOff: Submit({measure::kLoadOffCommand}); break;
        case V::SetMode: Submit(r.on ? kPcModeCommands : kLocalModeCommands); break;
        case V::SweepStart:
            if (!bench_.StartSweep(SweepRequest{r.points, r.settleSeconds, r.steady}, &why)) errors_.Push(kSettingsConflict, why);
            break;
        case V::SweepAbort: bench_.AbortSweep(); break;
        case V::CampaignStart:
            if (!bench_.StartCampaign(plan, &why)) errors_.Push(kSettingsConflict, why);
            break;
        case V::CampaignAbort: bench_.AbortCampaign(); break;
        default: break;
    }
}

void ScpiSession::Submit(std::vector<std::string> commands) {
    // Counted before the bench gets the commands, so a *OPC? that follows already waits for this
    // setting.
    ++pending_;
    // The completion holds only a weak reference, so a session destroyed while the board works is
    // skipped; post moves the call onto the session's thread.
    std::weak_ptr<ScpiSession> self = weak_from_this();
    auto post = hooks_.post;
    bench_.Submit(std::move(commands), [self, post](bool confirmed) {
        post([self, confirmed] {
            if (auto session = self.lock()) session->Completed(confirmed);
        });
    });
}

void ScpiSession::Completed(bool confirmed) {
    --pending_;
    // An unconfirmed setting queues its own error but still counts as completed for *OPC?.
    if (!confirmed) errors_.Push(kHardwareError, "the board did not confirm the command");
    if (pending_ == 0 && waitingOpc_) {
        waitingOpc_ = false;
        hooks_.answer("1");
        hooks_.resume();
    }
}

}  // namespace kelvara::remote
