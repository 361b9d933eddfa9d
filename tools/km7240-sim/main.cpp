// km7240-sim: a KM7240 board on a pseudo-terminal for the console's tests and the demo.
// The main thread waits in poll() on the signals, stdin and the control socket; the board itself
// runs on the simulator's own thread.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ControlCommands.h"
#include "ProgramOptions.h"
#include "Simulator.h"
#include "platform/DiagLog.h"
#include "platform/DiagLogProgram.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace km7240sim;

// A descriptor the loop reads control lines from, the descriptor that gets the replies, and any
// bytes read after the last newline. Stdin answers on stdout; a socket client answers on itself.
struct LineSource {
    int fd = -1;
    int replyFd = -1;
    std::string pending;
};

// Returns a listening, nonblocking Unix stream socket, or -1 with error set. The length check
// leaves room for the terminating NUL, which the memcpy copies as path.size() + 1 bytes.
int OpenControlSocket(const std::string& path, std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        *error = "control socket path too long: " + path;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A socket left by an earlier run is ours to replace; anything else at that path is not.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = path + " exists and is not a socket";
            return -1;
        }
        ::unlink(path.c_str());
    }
    // Nonblocking, so the accept4 in the main loop returns at once if no client is actually
    // waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        *error = path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// Writes the line plus a newline, looping over partial writes and retrying on EINTR. SIGPIPE is
// ignored in main, so a closed peer makes write fail here instead of ending the process.
void WriteLine(int fd, const std::string& text) {
    const std::string line = text + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a client that went away gets no answer
        done += static_cast<std::size_t>(n);
    }
}

// Reads what is there; runs every complete line. False when the source is finished.
bool ServeLines(LineSource& source, Simulator& simulator, bool& quit) {
    char buffer[512];
    const ssize_t n = ::read(source.fd, buffer, sizeof buffer);
    // EAGAIN or EINTR means there is nothing to read yet, and the source stays open. End of file
    // or any other error returns false, and the caller drops the source.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) return false;
    source.pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = source.pending.find('\n')) != std::string::npos) {
        const std::string line = source.pending.substr(0, eol);
        source.pending.erase(0, eol + 1);
        // Lines are applied and answered in the order they arrived. Quit only ever turns on, so a
        // later line cannot cancel an earlier quit.
        const ControlReply reply = ApplyControlLine(simulator, line);
        WriteLine(source.replyFd, reply.text);
        quit = quit || reply.quit;
    }
    // A partial line over 4096 bytes is thrown away to bound memory. The bytes that follow it up
    // to the next newline are then run as a line of their own.
    if (source.pending.size() > 4096) source.pending.clear();  // no line end in sight
    return true;
}

// Gives the poll timeout for one deadline: 1000 ms when none is set, 0 when it is due, and
// otherwise the time left rounded up and capped at 1000. For example, 2.3 ms left gives 3, so poll
// does not wake just before the deadline and spin.
int MillisecondsUntil(Clock::time_point now, std::optional<Clock::time_point> when) {
    if (!when) return 1000;
    if (*when <= now) return 0;
    return static_cast<int>(
        std::min<long long>(1000, std::chrono::ceil<std::chrono::milliseconds>(*when - now).count()));
}

// Turns an optional delay in seconds into a deadline counted from now. No delay means no deadline.
std::optional<Clock::time_point> After(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(*seconds));
}

}  // namespace

int main(int argc, char** argv) {
    kelvara::SetDiagLogProgramName("km7240-sim");
    std::string error;
    const ProgramOptions options =
        ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!error.empty()) {
        std::fprintf(stderr, "km7240-sim: %s (try --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(ProgramUsage().c_str(), stdout);
        return 0;
    }
    auto say = [&](const std::string& text) {
        if (!options.quiet) {
            std::printf("km7240-sim: %s\n", text.c_str());
            std::fflush(stdout);
        }
    };

    // Signals arrive through a descriptor; blocked before any thread starts, so in all of them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // The blocked stop signals can now be read as records from this descriptor, which poll watches
    // like any other.
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::fprintf(stderr, "km7240-sim: signalfd: %s\n", std::strerror(errno));
        return 1;
    }

    // The command log and control socket are opened before Start, so a failure there leaves no
    // port registered.
    Simulator simulator(options.simulator);
    if (!options.commandLogPath.empty() &&
        !simulator.Commands().OpenFile(options.commandLogPath, &error)) {
        std::fprintf(stderr, "km7240-sim: command log: %s\n", error.c_str());
        return 1;
    }
    int listener = -1;
    if (!options.controlSocketPath.empty()) {
        listener = OpenControlSocket(options.controlSocketPath, &error);
        if (listener < 0) {
            std::fprintf(stderr, "km7240-sim: control socket: %s\n", error.c_str());
            return 1;
        }
    }
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "km7240-sim: %s\n", error.c_str());
        // Start failed after the socket was bound, so its file is removed here.
        if (listener >= 0) ::unlink(options.controlSocketPath.c_str());
        return 1;
    }
    say(options.simulator.description + " on " + simulator.SlavePath() + ", registered as " +
        simulator.PortFile());

    std::vector<LineSource> sources;
    sources.push_back({STDIN_FILENO, STDOUT_FILENO, {}});
    std::optional<Clock::time_point> unplugAt = After(options.unplugAfterSeconds);
    std::optional<Clock::time_point> replugAt;
    std::optional<Clock::time_point> telemetryOffAt = After(options.telemetryOffAfterSeconds);
    std::optional<Clock::time_point> stallAt = After(options.stallAfterSeconds);
    bool wasPlugged = true;
    bool quit = false;

    while (!quit) {
        // The poll set is rebuilt on every pass with fixed slots: 0 is the signals, 1 is the
        // listener, and source i is at 2 + i. When there is no listener its fd is -1, and poll
        // ignores that entry.
        std::vector<pollfd> fds = {{signalFd, POLLIN, 0}, {listener, POLLIN, 0}};
        for (const LineSource& s : sources) fds.push_back({s.fd, POLLIN, 0});
        const Clock::time_point now = Clock::now();
        // Poll sleeps until the nearest scheduled unplug, replug, telemetry stop or stall, and
        // never longer than one second.
        const int timeout = std::min({MillisecondsUntil(now, unplugAt), MillisecondsUntil(now, replugAt),
                                      MillisecondsUntil(now, telemetryOffAt), MillisecondsUntil(now, stallAt)});
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

        // Any stop signal ends the loop, even if reading the record fails.
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) > 0)
                say(std::string("stopping on ") + strsignal(static_cast<int>(info.ssi_signo)));
            break;
        }
        if (listener >= 0 && (fds[1].revents & POLLIN)) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) sources.push_back({client, client, {}});
        }
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // A hang-up or error is served as well, so its read returns 0 or -1 and the source is
            // dropped.
            if (!(fds[2 + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (!ServeLines(sources[i], simulator, quit)) {
                if (sources[i].fd != STDIN_FILENO) ::close(sources[i].fd);
                sources[i].fd = -1;  // stdin at its end: the board keeps running
            }
        }
        // Closed sources are removed only after the pass, so sources[i] stays matched to fds[2 +
        // i] during the loop.
        sources.erase(std::remove_if(sources.begin(), sources.end(),
                                     [](const LineSource& s) { return s.fd < 0; }),
                      sources.end());

        // The deadlines are checked against the time after poll, because the time taken before it
        // may already be out of date.
        const Clock::time_point later = Clock::now();
        if (unplugAt && later >= *unplugAt) {
            unplugAt.reset();
            simulator.Unplug();
        }
        if (telemetryOffAt && later >= *telemetryOffAt) {
            telemetryOffAt.reset();
            FaultModes faults = simulator.Faults();
            faults.noTelemetry = true;
            simulator.SetFaults(faults);
            say("telemetry stopped");
        }
        if (stallAt && later >= *stallAt) {
            stallAt.reset();
            simulator.Stall(options.stallSeconds);
            say("stalled for " + std::to_string(options.stallSeconds) + " s");
        }
        if (replugAt && later >= *replugAt) {
            replugAt.reset();
            if (simulator.Replug(&error)) say("plugged in again on " + simulator.SlavePath());
            else std::fprintf(stderr, "km7240-sim: replug: %s\n", error.c_str());
        }
        // A replug is scheduled on every change from plugged to unplugged, whether the timer or a
        // control command caused it. An unplug made earlier in this same pass counts too.
        const bool plugged = simulator.Plugged();
        if (wasPlugged && !plugged) {
            say("unplugged");
            replugAt = After(options.replugAfterSeconds);
        }
        wasPlugged = plugged;
    }

    // On the way out, client sockets are closed and the socket file is removed. Stdin is left
    // open. Stop then unplugs the board and ends its thread.
    for (const LineSource& s : sources)
        if (s.fd != STDIN_FILENO) ::close(s.fd);
    if (listener >= 0) {
        ::close(listener);
        ::unlink(options.controlSocketPath.c_str());
    }
    simulator.Stop();
    say("stopped");
    return 0;
}
