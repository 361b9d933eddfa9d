/*
 * Runs a simulated KM7240 board on its own thread behind a pseudo-terminal that is registered as a
 * virtual port. Run loops on poll over a wake pipe and the pty master. It feeds console bytes
 * through the command entry, answers commands, and sends telemetry on the board's cadence. Other
 * threads act through setters guarded by separate mutexes for port, faults, board state and tasks,
 * then write to the wake pipe so the loop reacts at once. While the thread runs, plugging in and
 * out go through RunOnBoardThread, so only the board thread touches the pty.
 */
#include "Simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "TelemetryLine.h"
#include "platform/VirtualPorts.h"

namespace km7240sim {
namespace {

using namespace std::chrono_literals;

// Error codes the board raises itself: a line too long, and an open command that timed out.
constexpr int kErrorOverflow = 0x01;
constexpr int kErrorEntryTimeout = 0x02;
constexpr auto kHangupRecheck = 50ms;      // nobody holds the slave: look again this often
// Upper bound on one poll, so the loop rechecks its state at least once a second.
constexpr int kMaxPollMs = 1000;
constexpr int kWriteBudgetMs = 200;        // a console that does not read loses what we send
// Stop waits this long for the thread to report that it has finished before joining it.
constexpr auto kThreadStopLimit = 10s;
// How long RunOnBoardThread waits for a free task slot, and then again for its task to run.
constexpr auto kTaskLimit = 30s;

// The process id and a per-process counter keep names apart, e.g. "km7240-sim-1234-1" and then
// "km7240-sim-1234-2" for two simulators in one process.
std::string DefaultPortName() {
    static std::atomic<int> instances{0};
    return "km7240-sim-" + std::to_string(::getpid()) + "-" + std::to_string(++instances);
}

// Rounds up, so 0.3 ms left gives 1 rather than 0 and poll does not return just short of the
// deadline and spin; a deadline already passed gives 0.
int MillisecondsUntil(std::chrono::steady_clock::time_point now,
                      std::chrono::steady_clock::time_point when) {
    if (when <= now) return 0;
    return static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

}  // namespace

Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)),
      portName_(options_.portName.empty() ? DefaultPortName() : options_.portName),
      powerOn_(Clock::now()),
      board_{options_.settings, BenchModel(options_.bench)},
      benchTime_(powerOn_),
      faults_(options_.faults),
      noise_(options_.seed, options_.noise),
      garbageEngine_(static_cast<std::mt19937::result_type>(options_.seed ^ 0x5A5A5A5Au)) {
    // Both regulators are switched on before any command arrives.
    if (options_.runRegulators) {
        board_.bench.SetRegulator(kHot, true);
        board_.bench.SetRegulator(kCold, true);
    }
    int fds[2];
    // Both ends of the wake pipe are non-blocking. If the pipe cannot be created, Start refuses to
    // run.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

Simulator::~Simulator() {
    Stop();
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

// Plugs in before starting the thread, so the port exists once Start returns true; a call while
// running does nothing.
bool Simulator::Start(std::string* error) {
    if (running_) return true;
    if (wakeRead_ < 0) {
        if (error) *error = "cannot create the wake pipe";
        return false;
    }
    if (!PlugIn(error)) return false;
    stop_ = false;
    {
        std::lock_guard lock(finishedMutex_);
        finished_ = false;
    }
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// stop_ is set under stopMutex_ and stopCv_ is notified so a Pause in progress ends, and Wake
// breaks a poll. The port is pulled out even if no thread ever ran.
void Simulator::Stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(stopMutex_);
            stop_ = true;
        }
        stopCv_.notify_all();
        Wake();
        {
            std::unique_lock lock(finishedMutex_);
            finishedCv_.wait_for(lock, kThreadStopLimit, [this] { return finished_; });
        }
        thread_.join();
        running_ = false;
    }
    PullOut();
}

bool Simulator::Unplug() {
    // The pty is closed on the board thread, not while that thread reads or writes it. Returns
    // false if the task did not run within kTaskLimit.
    return RunOnBoardThread([this] { PullOut(); });
}

bool Simulator::Replug(std::string* error) {
    // The result sits in shared storage that the task also holds, so a task that runs after
    // RunOnBoardThread gave up still writes to valid memory.
    auto result = std::make_shared<std::pair<bool, std::string>>(false, std::string());
    RunOnBoardThread([this, result] { result->first = PlugIn(&result->second); });
    if (!result->first && error) *error = result->second;
    return result->first;
}

bool Simulator::Plugged() const {
    // The board thread changes the port fields, so readers take portMutex_.
    std::lock_guard lock(portMutex_);
    return pty_.IsOpen();
}

std::string Simulator::SlavePath() const {
    std::lock_guard lock(portMutex_);
    return slavePath_;
}

std::string Simulator::PortFile() const {
    std::lock_guard lock(portMutex_);
    return portFile_;
}

void Simulator::SetFaults(const FaultModes& faults) {
    {
        std::lock_guard lock(faultMutex_);
        faults_ = faults;
    }
    // Waking lets a change such as noTelemetry take effect without waiting out the current poll.
    Wake();
}

FaultModes Simulator::Faults() const {
    std::lock_guard lock(faultMutex_);
    return faults_;
}

void Simulator::Inject(std::string bytes) {
    {
        std::lock_guard lock(faultMutex_);
        // Bytes build up until the board thread sends them, which it does only when no command is
        // open.
        injected_ += bytes;
    }
    Wake();
}

void Simulator::Stall(double seconds) {
    {
        std::lock_guard lock(faultMutex_);
        // A new stall replaces the old end time; Stall(0) ends a running stall at once.
        stallUntil_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    Wake();
}

bool Simulator::Stalled() const { return StallEnd(Clock::now()).has_value(); }

std::optional<Simulator::Clock::time_point> Simulator::StallEnd(Clock::time_point now) const {
    std::lock_guard lock(faultMutex_);
    if (now < stallUntil_) return stallUntil_;
    return std::nullopt;
}

BoardState Simulator::Board() {
    std::lock_guard lock(stateMutex_);
    // The bench is advanced to now first, so the copy shows current temperatures.
    AdvanceBench(Clock::now());
    return board_;
}

void Simulator::ModifyBoard(const std::function<void(BoardState&)>& change) {
    {
        std::lock_guard lock(stateMutex_);
        // Advancing first applies the time already passed under the old settings before the
        // change.
        AdvanceBench(Clock::now());
        change(board_);
    }
    Wake();  // a new telemetry period takes effect at once
}

// ---- port ---------------------------------------------------------------------------------

bool Simulator::PlugIn(std::string* error) {
    // Any earlier port is removed first. The new pty stays in a local until registration succeeds;
    // on failure it closes with the local and the board stays unplugged.
    PullOut();
    PseudoTerminal pty;
    if (!pty.Open(error)) return false;
    // Open and close the slave once: from then on the master reports a hang-up until somebody
    // holds the slave, so nothing is written into a pty nobody reads.
    const int probe = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (probe >= 0) ::close(probe);

    kelvara::VirtualPortEntry entry;
    entry.description = options_.description;
    entry.serial = options_.serial;
    entry.location = options_.location;
    entry.path = pty.SlavePath();
    const std::string file = kelvara::RegisterVirtualPort(entry, portName_, options_.portsDirectory);
    if (file.empty()) {
        if (error)
            *error = "cannot register the virtual port in " +
                     kelvara::VirtualPortsDirectory(options_.portsDirectory);
        return false;
    }
    std::lock_guard lock(portMutex_);
    pty_ = std::move(pty);
    slavePath_ = pty_.SlavePath();
    portFile_ = file;
    // A half-typed command does not survive a replug. The slave counts as closed until the loop
    // sees it opened, and the first hang-up check is due at once.
    entry_.Abandon();
    slaveClosed_ = true;
    nextHangupCheck_ = Clock::now();
    return true;
}

void Simulator::PullOut() {
    std::lock_guard lock(portMutex_);
    // Only a port that was registered is unregistered.
    if (!portFile_.empty()) kelvara::UnregisterVirtualPort(portName_, options_.portsDirectory);
    portFile_.clear();
    pty_.Close();
    slavePath_.clear();
    entry_.Abandon();
}

// ---- tasks --------------------------------------------------------------------------------

void Simulator::Wake() {
    if (wakeWrite_ < 0) return;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &byte, 1);  // a full pipe wakes anyway
}

bool Simulator::RunOnBoardThread(const std::function<void()>& task) {
    // Runs the task inline when no thread is running, or when the caller is the board thread,
    // which would otherwise wait on itself.
    if (!running_ || std::this_thread::get_id() == thread_.get_id()) {
        task();
        return true;
    }
    std::unique_lock lock(taskMutex_);
    // There is one slot: wait until an earlier task has been taken, then post this one with a
    // ticket. If tasksDone_ is 3 and this is the fourth post, the final wait ends once tasksDone_
    // reaches 4.
    if (!taskDone_.wait_for(lock, kTaskLimit, [this] { return !task_; })) return false;
    task_ = task;
    const std::uint64_t mine = ++tasksPosted_;
    // The lock is released while waking so the board thread can take the task.
    lock.unlock();
    Wake();
    lock.lock();
    return taskDone_.wait_for(lock, kTaskLimit, [&] { return tasksDone_ >= mine; });
}

void Simulator::RunPendingTasks() {
    std::function<void()> task;
    {
        std::lock_guard lock(taskMutex_);
        // The task is moved out under the lock but run without it, so it may take other locks and
        // another caller may fill the slot meanwhile.
        task = std::move(task_);
        task_ = nullptr;
    }
    if (!task) return;
    task();
    {
        std::lock_guard lock(taskMutex_);
        ++tasksDone_;
    }
    // Wakes both the caller waiting on its ticket and any callers waiting for the slot.
    taskDone_.notify_all();
}

// ---- the board's thread -------------------------------------------------------------------

void Simulator::Run() {
    // The first telemetry line is due at once.
    nextTelemetry_ = Clock::now();
    while (!stop_) {
        RunPendingTasks();
        const Clock::time_point now = Clock::now();
        // While stalled, the master is neither read nor written and the entry time-out is not
        // checked. Only the wake pipe is polled, until the stall ends or a second passes.
        if (const auto stallEnd = StallEnd(now)) {
            // Frozen: only a task, a stop or the stall's end wakes the board.
            pollfd wake{wakeRead_, POLLIN, 0};
            if (::poll(&wake, 1, std::min(kMaxPollMs, MillisecondsUntil(now, *stallEnd))) > 0) {
                char drain[64];
                while (::read(wakeRead_, drain, sizeof drain) > 0) {
                }
            }
            continue;
        }
        const int master = pty_.Master();
        // With the slave closed, the master reports a hang-up at every poll. It is polled only at
        // hang-up check times so the loop does not spin.
        const bool watchMaster = master >= 0 && (!slaveClosed_ || now >= nextHangupCheck_);

        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {master, POLLIN, 0}};
        const int count = ::poll(fds, watchMaster ? 2 : 1, PollTimeoutMs(now));
        // Wake bytes carry no data; all are drained so the next poll blocks again.
        if (count > 0 && (fds[0].revents & POLLIN)) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        if (stop_) break;
        if (watchMaster) {
            if (fds[1].revents & POLLIN) {
                ReadFromConsole();
            } else if (fds[1].revents & (POLLHUP | POLLERR)) {
                if (!slaveClosed_) entry_.Abandon();  // the console went away mid-command
                slaveClosed_ = true;
                nextHangupCheck_ = Clock::now() + kHangupRecheck;
            } else if (count >= 0 && slaveClosed_) {
                slaveClosed_ = false;  // somebody opened the slave
            }
        }
        // Checked on every pass, so the time-out fires even when no byte arrives.
        HandleEntryTimeout(Clock::now());
        // Injected bytes and telemetry wait while a command is open, so they do not mix with its
        // echo.
        if (!entry_.Open()) {
            SendInjected();
            SendTelemetryWhenDue(Clock::now());
        }
    }
    // A task posted during shutdown still runs, so its caller does not wait out kTaskLimit.
    RunPendingTasks();
    {
        std::lock_guard lock(finishedMutex_);
        finished_ = true;
    }
    finishedCv_.notify_all();
}

// Takes the nearest deadline among the one-second cap, the next hang-up check, and either the
// entry time-out or the next telemetry line. A telemetry mask of 0 adds no telemetry deadline, and
// a negative result becomes 0.
int Simulator::PollTimeoutMs(Clock::time_point now) const {
    int timeout = kMaxPollMs;
    if (slaveClosed_) timeout = std::min(timeout, MillisecondsUntil(now, nextHangupCheck_));
    if (entry_.Open()) {
        // Telemetry waits for the command; only the entry's time-out can end the wait.
        if (options_.entryTimeoutMs > 0)
            timeout = std::min(timeout, MillisecondsUntil(now, lastEntryByte_ + std::chrono::milliseconds(
                                                                                   options_.entryTimeoutMs)));
    } else {
        std::lock_guard lock(stateMutex_);
        if (board_.settings.telemetryMask != 0)
            timeout = std::min(timeout, MillisecondsUntil(now, nextTelemetry_));
    }
    return std::max(timeout, 0);
}

void Simulator::ReadFromConsole() {
    char chunk[256];
    const ssize_t n = ::read(pty_.Master(), chunk, sizeof chunk);
    if (n <= 0) {
        // A read error other than EAGAIN or EINTR is treated like a hang-up; a read of 0 bytes
        // changes nothing.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            slaveClosed_ = true;
            nextHangupCheck_ = Clock::now() + kHangupRecheck;
        }
        return;
    }
    slaveClosed_ = false;
    // Bytes are handled one at a time; a stop ends the chunk early.
    for (ssize_t i = 0; i < n && !stop_; ++i) HandleByte(chunk[i]);
}

void Simulator::HandleByte(char byte) {
    // The faults are copied once, so each byte is handled under one consistent set.
    const FaultModes faults = Faults();
    const CommandEntry::Event event = entry_.Feed(byte);
    // The time stamp moves only while a command is open, including on the byte that opened it.
    if (entry_.Open()) lastEntryByte_ = Clock::now();
    switch (event) {
        case CommandEntry::Event::Ignored:
            return;
        case CommandEntry::Event::Opened:
            if (!faults.noPrompt) Send(">");
            return;
        case CommandEntry::Event::Taken:
            if (faults.noEcho) return;
            // The delay blocks the board thread, so telemetry waits as well; Stop cuts it short.
            if (faults.echoDelayMs > 0) Pause(faults.echoDelayMs);
            Send(std::string(1, byte));
            return;
        case CommandEntry::Event::Overflow:
            Send(ErrorAnswer(kErrorOverflow));
            return;
        case CommandEntry::Event::Executed: {
            const std::string command = entry_.Text();
            commands_.Add(command);
            // The closing CR is echoed like every other character of the line. On the console's
            // side it also ends the frame that the LF of the previous answer opened, so that
            // each answer starts a frame of its own.
            if (!faults.noEcho) Send("\r");
            std::string answer;
            // Error mode answers only non-empty commands; an empty one is still run normally.
            if (faults.errorCode != 0 && !command.empty()) {
                answer = ErrorAnswer(faults.errorCode);
            } else {
                std::lock_guard lock(stateMutex_);
                AdvanceBench(Clock::now());
                const unsigned oldPeriod = board_.settings.telemetryPeriod;
                const std::uint16_t oldMask = board_.settings.telemetryMask;
                answer = ExecuteCommand(command, board_);
                // A changed period or mask restarts the cadence: the next line comes one whole new
                // period after the command, e.g. 10 × kTelemetryPeriodUnitMs for period 10.
                if (board_.settings.telemetryPeriod != oldPeriod ||
                    board_.settings.telemetryMask != oldMask)
                    nextTelemetry_ = Clock::now() + std::chrono::milliseconds(
                        board_.settings.telemetryPeriod * kTelemetryPeriodUnitMs);
            }
            // No answer means no answer delay either.
            if (answer.empty()) return;
            if (options_.answerDelayMs > 0) Pause(options_.answerDelayMs);
            Send(answer);
            return;
        }
    }
}

// With a 10000 ms time-out and the last byte at t, the command is dropped at t+10 s or on the
// first pass after; a value of 0 or less disables the time-out.
void Simulator::HandleEntryTimeout(Clock::time_point now) {
    if (!entry_.Open() || options_.entryTimeoutMs <= 0) return;
    if (now < lastEntryByte_ + std::chrono::milliseconds(options_.entryTimeoutMs)) return;
    entry_.Abandon();
    Send(ErrorAnswer(kErrorEntryTimeout));
}

void Simulator::AdvanceBench(Clock::time_point now) {
    // The bench never runs backwards: a now not past benchTime_ leaves it as it is. Callers hold
    // stateMutex_.
    if (now <= benchTime_) return;
    board_.bench.Advance(std::chrono::duration<double>(now - benchTime_).count());
    benchTime_ = now;
}

void Simulator::SendTelemetryWhenDue(Clock::time_point now) {
    TelemetrySample sample;
    std::uint16_t mask;
    {
        std::lock_guard lock(stateMutex_);
        mask = board_.settings.telemetryMask;
        if (mask == 0 || now < nextTelemetry_) return;
        // A period of 0 counts as one unit, so nextTelemetry_ always moves forward.
        const auto period = std::chrono::milliseconds(
            std::max(1u, board_.settings.telemetryPeriod) * kTelemetryPeriodUnitMs);
        // Keep the cadence, but never send a burst to catch up after a pause: after a late line the
        // next one is a whole period away (not due at once, which sent two lines in one millisecond).
        nextTelemetry_ += period;
        // For a 100 ms period with a line due at 1000: sent at 1003, the next is due at 1100; sent
        // at 1250 after a pause, 1100 has passed, so the next is due at 1350.
        if (nextTelemetry_ <= now) nextTelemetry_ = now + period;
        // A late line leaves the next one due within the same millisecond; a board never sends
        // two lines with one time stamp, so the next one waits at least a whole millisecond.
        nextTelemetry_ = std::max(nextTelemetry_, now + std::chrono::milliseconds(1));
        AdvanceBench(now);
        // Milliseconds since power-on, truncated to 32 bits.
        sample.time = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - powerOn_).count());
        sample.reading = board_.bench.Read();
        for (Side side : {kHot, kCold}) {
            sample.pidStatus[side] = board_.bench.PidStatus(side);
            sample.setPoint[side] = board_.bench.SetPoint(side);
        }
        sample.deviceStatus = DeviceStatus(board_);
    }
    // Noise is drawn even when the line is dropped below, so the noise sequence does not depend on
    // whether a console is listening.
    sample.reading = noise_.Apply(sample.reading);
    if (slaveClosed_ || !pty_.IsOpen()) return;  // no cable, nobody listening: lost
    const FaultModes faults = Faults();
    if (faults.noTelemetry) return;  // the board keeps its cadence but sends nothing
    Send(Disturbance(faults) + FormatTelemetryLine(sample, mask));
    // Counts only lines handed to Send.
    telemetryLines_.fetch_add(1, std::memory_order_relaxed);
    // The callback runs on the board thread and gets the line's time stamp.
    if (telemetrySent_) telemetrySent_(sample.time);
}

std::string Simulator::Disturbance(const FaultModes& faults) {
    std::string bytes;
    if (faults.garbageBytes > 0) {
        std::uniform_int_distribution<int> high(0x80, 0xFF);
        for (int i = 0; i < faults.garbageBytes; ++i)
            bytes += static_cast<char>(high(garbageEngine_));
    }
    // With overlong 12 the bytes are LF followed by "012345678901".
    if (faults.overlongFrame > 0) {
        // An LF opens a frame; neither CR nor ';' ever closes it.
        bytes += '\n';
        for (int i = 0; i < faults.overlongFrame; ++i) bytes += static_cast<char>('0' + i % 10);
    }
    return bytes;
}

void Simulator::SendInjected() {
    std::string bytes;
    {
        std::lock_guard lock(faultMutex_);
        // The swap takes every pending byte at once; bytes taken while unplugged are dropped.
        bytes.swap(injected_);
    }
    if (!bytes.empty() && pty_.IsOpen()) Send(bytes);
}

void Simulator::Send(const std::string& bytes) {
    const int master = pty_.Master();
    if (master < 0) return;
    std::size_t done = 0;
    // All writes in one call share a 200 ms budget, and EAGAIN waits for POLLOUT within what is
    // left.
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(kWriteBudgetMs);
    while (done < bytes.size() && !stop_) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return;  // the slave went away
        const Clock::time_point now = Clock::now();
        if (now >= giveUp) return;  // the console does not read: the rest is lost
        pollfd out{master, POLLOUT, 0};
        ::poll(&out, 1, MillisecondsUntil(now, giveUp));
    }
}

void Simulator::Pause(int ms) {
    std::unique_lock lock(stopMutex_);
    // The predicate lets Stop end the pause early.
    stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

}  // namespace km7240sim
