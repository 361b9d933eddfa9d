#pragma once
// A KM7240 on a real pseudo-terminal, registered as a virtual port: the console reaches it
// through the system driver exactly as it reaches the simulator. It answers prompt, echo and the
// start-up commands (BoardProtocol), sends telemetry once "02 ..." switches it on, and can be
// unplugged (entry removed, master closed: the console sees a hang-up) and plugged in again.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "BoardProtocol.h"
#include "platform/VirtualPorts.h"

namespace kelvara::test {

class PtyBoard {
public:
    // portsDirectory: where the virtual-port entry goes (a test's own folder).
    // telemetryInterval: time between telemetry lines once switched on (0: never).
    PtyBoard(std::string portsDirectory, std::chrono::microseconds telemetryInterval,
             BoardScript script = {.prompt = true, .echo = true, .answers = Km7240Answers()})
        : directory_(std::move(portsDirectory)), interval_(telemetryInterval), protocol_(std::move(script)) {
        Plug();
    }
    ~PtyBoard() { Unplug(); }
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    // Opens a new pseudo-terminal, registers it and starts answering. False when no pty opens.
    bool Plug() {
        if (thread_.joinable()) return true;
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
        char name[128] = {};
        if (::ptsname_r(master_, name, sizeof name) != 0) return false;
        // The slave starts raw, so nothing the console has not configured yet is translated.
        if (int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC); slave >= 0) {
            termios t{};
            ::tcgetattr(slave, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(slave, TCSANOW, &t);
            ::close(slave);
        }
        slavePath_ = name;
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
        VirtualPortEntry entry{.description = "KM7240 A", .serial = "PTY00001", .location = 0x4113,
                               .path = slavePath_, .file = {}};
        return !RegisterVirtualPort(entry, "pty-board", directory_).empty();
    }

    // Removes the entry and closes the master, as the cable being pulled.
    void Unplug() {
        UnregisterVirtualPort("pty-board", directory_);
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) ::close(master_);
        master_ = -1;
        telemetryOn_ = false;
    }

    BoardProtocol& Protocol() { return protocol_; }
    int TelemetryLinesSent() const { return telemetrySent_.load(); }
    void StopTelemetry() { telemetryOn_ = false; }

private:
    void Run() {
        auto nextTelemetry = std::chrono::steady_clock::now();
        unsigned time = 0;
        char buffer[256];
        while (!stop_) {
            int waitMs = 50;
            if (telemetryOn_) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= nextTelemetry) {
                    ++time;
                    Send(TelemetryLine(time, 100.0 + time % 50, 20.0));
                    ++telemetrySent_;
                    nextTelemetry += interval_;
                    if (nextTelemetry < now) nextTelemetry = now + interval_;
                }
                waitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              nextTelemetry - std::chrono::steady_clock::now())
                                              .count());
                waitMs = std::max(0, std::min(waitMs, 50));
            }
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                // The console has not opened the slave yet (or let it go): nothing to read.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                const std::string reply = protocol_.OnByte(buffer[i]);
                if (!reply.empty()) Send(reply);
                const auto commands = protocol_.Commands();
                if (buffer[i] == '\r' && !commands.empty() && commands.size() != seenCommands_) {
                    seenCommands_ = commands.size();
                    if (commands.back().rfind("02 ", 0) == 0 && interval_.count() > 0) {
                        telemetryOn_ = true;
                        nextTelemetry = std::chrono::steady_clock::now();
                    }
                }
            }
        }
    }

    void Send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    std::string directory_;
    std::chrono::microseconds interval_;
    BoardProtocol protocol_;
    int master_ = -1;
    std::string slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> telemetryOn_{false};
    std::atomic<int> telemetrySent_{0};
    std::size_t seenCommands_ = 0;
};

}  // namespace kelvara::test
