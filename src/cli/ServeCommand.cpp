// kelvara-cli serve: the bench without a window, served to other programs through the remote
// fronts until a signal ends it; the bench is then put back as it was found.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "cli/CliCommand.h"
#include "cli/ServeArguments.h"
#include "measure/BenchSession.h"
#include "measure/CampaignBenchState.h"
#include "remote/BenchFronts.h"
#include "remote/MqttQueueRoot.h"
#include "remote/RemoteToken.h"
#include "measure/SessionFiles.h"
#include "cli/RunFolder.h"

#ifndef KELVARA_VERSION
#define KELVARA_VERSION "0"
#endif

namespace kelvara::cli {
namespace {

using namespace std::chrono_literals;

// A stopped campaign puts the bench back itself; this is how long that may take.
constexpr auto kEnginesStopBound = 30s;

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "kelvara-cli serve: %s\n", message.c_str());
    return code;
}

// The setpoints and regulators as the first line after the board connected showed them: what the
// bench goes back to at the end.
class FoundSettings {
public:
    void Offer(const TelemetrySnapshot& values) {
        std::lock_guard lock(mutex_);
        if (!found_) found_ = measure::SettingsOf(values);
    }
    std::optional<measure::BenchSettings> Get() const {
        std::lock_guard lock(mutex_);
        return found_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<measure::BenchSettings> found_;
};

// Load off, then (unless --leave-bench) the setpoints and regulators found at the start.
bool PutBenchBack(measure::BenchSession& session, const FoundSettings& found, bool leaveBench, std::string* failure) {
    if (!session.Connected()) {
        if (found.Get()) *failure = "the board is gone; it could not be put back";
        return !found.Get();
    }
    const measure::BenchSettings now = measure::SettingsOf(session.Current().values);
    const measure::BenchSettings before = found.Get().value_or(now);
    bool ok = true;
    for (const std::string& command : measure::RestoreCommands(before, now, {}, leaveBench)) {
        if (!session.SendNow(command)) {
            ok = false;
            *failure += (failure->empty() ? "the board did not take " : ", ") + ("\"" + command + "\"");
        }
    }
    return ok;
}

int RunServe(const std::vector<std::string>& args) {
    std::string error;
    const auto a = ParseServeArguments(args, &error);
    if (!a) return Fail(error + "; see 'kelvara-cli serve --help'.", kExitUsage);

    std::string token;
    if (a->allowRemote) {
        const std::string path = remote::RemoteTokenPath(remote::ConfigHome());
        const auto loaded = remote::LoadOrCreateRemoteToken(path, &error);
        if (!loaded) return Fail(error, kExitFailure);
        token = *loaded;
        std::fprintf(stderr, "kelvara-cli serve: clients from other machines need the token in %s\n", path.c_str());
    }

    // What the publisher needs from files is checked before anything starts.
    std::optional<remote::BrokerCredentials> credentials;
    std::filesystem::path queueRoot;
    if (a->mqtt) {
        if (a->mqttCredentials) {
            credentials = remote::ReadCredentialsFile(*a->mqttCredentials, &error);
            if (!credentials) return Fail("--mqtt-credentials: " + error, kExitFailure);
        }
        const auto root = remote::MqttQueueRoot(&error);
        if (!root) return Fail(error, kExitFailure);
        queueRoot = *root;
    }

    // The signals are taken by sigwait below: blocked before any thread starts, so that every
    // thread inherits the mask and none of them is interrupted by one.
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    measure::BoardChoice choice;
    choice.description = a->board.description;
    choice.serial = a->board.serial;
    choice.location = a->board.location;
    measure::BenchSession session(choice);
    FoundSettings found;
    // After each connection the board is brought into the console's state, as the window does.
    std::atomic<bool> wasConnected{false};
    auto onChange = [&session, &wasConnected] {
        const bool connected = session.Connected();
        if (connected && !wasConnected.exchange(true)) session.SubmitStartupCommands();
        if (!connected) wasConnected = false;
    };
    session.SetChangeListener(onChange);
    onChange();  // the board may have come before the listener
    auto lines = session.ObserveLines([&found](const measure::BenchSnapshot& line) { found.Offer(line.values); });

    // Each run started remotely gets a session folder, as the window's runs do.
    const std::optional<std::string> name = a->name;
    remote::BenchFronts fronts(session, {{measure::SessionsRoot(), SoftwareText()}, KELVARA_VERSION,
                                         [name] { return name.value_or(std::string()); }, {}});
    remote::FrontsChoice chosen;
    chosen.scpi = a->scpi;
    chosen.http = a->http;
    chosen.token = token;
    if (a->mqtt) {
        remote::MqttFrontOptions m;
        m.broker = *a->mqtt;
        m.caFile = a->mqttCa;
        m.intervalSeconds = a->mqttInterval;
        m.credentials = credentials;
        m.queueRoot = queueRoot;
        chosen.mqtt = std::move(m);
    }
    for (const remote::FrontStart& started : fronts.Start(chosen)) {
        if (!started.error.empty()) {
            fronts.Stop();
            session.SetChangeListener(nullptr);
            return Fail(started.name + ": " + started.error, kExitFailure);
        }
        std::fprintf(stderr, "kelvara-cli serve: %s on %s\n", started.name.c_str(), started.where.c_str());
    }
    std::fflush(stderr);

    int signal = 0;
    sigwait(&ending, &signal);
    std::fprintf(stderr, "kelvara-cli serve: stopping (%s)\n", strsignal(signal));
    // A second signal while the bench is put back ends the program at once.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);

    fronts.Stop();
    session.SetChangeListener(nullptr);
    lines.Reset();
    session.StopEngines();
    const std::atomic<bool> never{false};
    if (!session.WaitUntil([&session] { return session.EnginesIdle(); }, kEnginesStopBound, never))
        return Fail("the running sweep or campaign did not end; the bench was not put back", kExitFailure);
    std::string failure;
    if (!PutBenchBack(session, found, a->leaveBench, &failure)) return Fail(failure, kExitFailure);
    std::fprintf(stderr, "kelvara-cli serve: the bench is put back%s\n", a->leaveBench ? " (load off only)" : "");
    return kExitOk;
}

const CommandRegistrar registrar({"serve", "the bench without a window, for scripts and other programs (SCPI)",
                                  ServeUsage(), RunServe});

}  // namespace
}  // namespace kelvara::cli
