/*
 * Holds the board state that the window, the Read routine and the Write routine share. The frame
 * markers sit under one mutex, while the single values and the command characters are atomics. It
 * also holds the received-line queue, the completed-command counter with its condition variable,
 * and the echo watch. The six window-polled signals are wired at construction to NotifyChange,
 * which calls the installed notifier at once, or holds the call while a NotificationBatch lives
 * and makes it once when the last batch ends.
 */
#include "Advanced/Device/TesselModel.h"

#include <cstring>

namespace kelvara {

TesselModel::TesselModel() {
    startLine_ = "<";
    endLine_ = "\r\n";
    for (int i = 0; i < 16; ++i) lastCmd_[i].store('X', std::memory_order_relaxed);
    // Each listener captures this, so the destructor removes the same six listeners.
    for (Signal* s : {&LineQueued, &ErrorSeen, &ValuesUpdated, &LoadReported, &PCModeSignal,
                      &CurrentLevelSignal})
        WatchForChange(*s);
}

TesselModel::~TesselModel() {
    for (Signal* s : {&LineQueued, &ErrorSeen, &ValuesUpdated, &LoadReported, &PCModeSignal,
                      &CurrentLevelSignal})
        s->SetListener(nullptr);
}

std::string TesselModel::StartLine() const {
    std::lock_guard lock(textMutex_);
    return startLine_;
}

void TesselModel::SetStartLine(const std::string& value) {
    std::lock_guard lock(textMutex_);
    startLine_ = value;
}

std::string TesselModel::EndLine() const {
    std::lock_guard lock(textMutex_);
    return endLine_;
}

void TesselModel::SetEndLine(const std::string& value) {
    std::lock_guard lock(textMutex_);
    endLine_ = value;
}

void TesselModel::SetPCMode(int value) {
    pcMode_.store(value, std::memory_order_relaxed);
    PCModeSignal.Set();
}

void TesselModel::SetCurrentLevel(int value) {
    currentLevel_.store(value, std::memory_order_relaxed);
    CurrentLevelSignal.Set();
}

char TesselModel::LastCmdChar(int index) const {
    // An out-of-range index gives NUL, which LastCmd also treats as the end of the text.
    if (index < 0 || index >= kLastCmdCapacity) return '\0';
    return lastCmd_[index].load(std::memory_order_relaxed);
}


std::string TesselModel::LastCmd() const {
    std::string text;
    for (int i = 0; i < kLastCmdCapacity; ++i) {
        const char c = lastCmd_[i].load(std::memory_order_relaxed);
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

bool TesselModel::StoreLastCmd(const char* text) {
    if (text == nullptr) return false;
    const std::size_t n = std::strlen(text);
    // The length is checked before the lock is taken, so a refused text leaves LastCmd untouched.
    if (n > static_cast<std::size_t>(kMaxCommandLength)) return false;
    std::lock_guard lock(commandMutex_);
    // Clearing every slot first leaves a NUL after the new text, so a shorter command does not
    // keep the tail of the previous one.
    for (int i = 0; i < kLastCmdCapacity; ++i) lastCmd_[i].store('\0', std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i) lastCmd_[i].store(text[i], std::memory_order_relaxed);
    return true;
}

std::uint64_t TesselModel::CommandsDone() const {
    std::lock_guard lock(doneMutex_);
    return commandsDone_;
}

void TesselModel::NoteCommandDone() {
    {
        std::lock_guard lock(doneMutex_);
        ++commandsDone_;
    }
    // Waiters compare the count rather than a flag, so a waiter that wakes late still sees this
    // completion.
    doneCv_.notify_all();
}

bool TesselModel::WaitForCommandDone(std::uint64_t since, int timeoutMs) {
    std::unique_lock lock(doneMutex_);
    return doneCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return commandsDone_ > since; });
}

namespace {

std::uint64_t EchoToken(std::uint32_t run, int index) {
    // The run fills the high 32 bits and the index the low 32. For example, run 3 with index 5
    // gives 0x0000000300000005.
    return (std::uint64_t{run} << 32) | static_cast<std::uint32_t>(index);
}

}  // namespace

void TesselModel::ArmEcho(std::uint32_t run, int index) {
    echoRun_.store(run, std::memory_order_release);
    echoIndex_.store(index, std::memory_order_release);
}

void TesselModel::NoteEchoMatched() {
    // Records the armed run and position together. A match recorded during an earlier run fails
    // EchoMatches for any later run.
    echoMatched_.store(EchoToken(echoRun_.load(std::memory_order_acquire), EchoIndex()),
                       std::memory_order_release);
}

bool TesselModel::EchoMatches(std::uint32_t run, int index) const {
    return echoMatched_.load(std::memory_order_acquire) == EchoToken(run, index);
}

void TesselModel::QueueLine(std::string line) {
    {
        std::lock_guard lock(lineMutex_);
        // With no reader registered, the line is only counted and is not stored.
        if (keepLines_ == 0) {
            ++linesNotKept_;
        } else {
            // At the limit the oldest line makes room and is counted as not kept. For example,
            // with limit 2 and lines a and b queued, c arriving leaves b and c.
            if (lineQueue_.size() >= keepLines_) {
                lineQueue_.pop_front();
                ++linesNotKept_;
            }
            lineQueue_.push_back(std::move(line));
        }
    }
    // The signal is set outside lineMutex_, so a notifier it triggers on this thread can call
    // TakeLines without deadlocking.
    LineQueued.Set();
}

void TesselModel::KeepLines(std::size_t max) {
    std::lock_guard lock(lineMutex_);
    keepLines_ = max;
    // Lowering the limit drops the oldest surplus lines at once, and each one is counted.
    while (lineQueue_.size() > keepLines_) {
        lineQueue_.pop_front();
        ++linesNotKept_;
    }
}

std::uint64_t TesselModel::LinesNotKept() const {
    std::lock_guard lock(lineMutex_);
    return linesNotKept_;
}

std::vector<std::string> TesselModel::TakeLines() {
    std::lock_guard lock(lineMutex_);
    std::vector<std::string> lines(std::make_move_iterator(lineQueue_.begin()),
                                   std::make_move_iterator(lineQueue_.end()));
    lineQueue_.clear();
    return lines;
}

void TesselModel::SetChangeNotifier(std::function<void()> notifier) {
    // The notifier is shared so that CallNotifier can run its own copy outside notifierMutex_
    // while another thread replaces it.
    auto shared = notifier ? std::make_shared<const std::function<void()>>(std::move(notifier)) : nullptr;
    std::lock_guard lock(notifierMutex_);
    notifier_ = std::move(shared);
}

void TesselModel::WatchForChange(Signal& signal) {
    signal.SetListener([this] { NotifyChange(); });
}

// A signal set on another thread while a batch ends: it marks the held call and then looks at the
// batches again, the batch's end counts down and then takes the mark. In either order one of the
// two sees the other (both sequentially consistent), so the call is made at least once.
void TesselModel::NotifyChange() {
    if (batches_.load() > 0) {
        notifyHeld_.store(true);
        if (batches_.load() > 0 || !notifyHeld_.exchange(false)) return;
    }
    // With no batch alive, the notifier runs at once, on the thread that set the signal.
    CallNotifier();
}

TesselModel::NotificationBatch::NotificationBatch(TesselModel& model) : model_(model) { model_.batches_.fetch_add(1); }

TesselModel::NotificationBatch::~NotificationBatch() {
    // Only the batch whose decrement reaches zero can take the held mark, so overlapping or nested
    // batches lead to one call.
    if (model_.batches_.fetch_sub(1) == 1 && model_.notifyHeld_.exchange(false)) model_.CallNotifier();
}

void TesselModel::CallNotifier() {
    std::shared_ptr<const std::function<void()>> notifier;
    {
        std::lock_guard lock(notifierMutex_);
        notifier = notifier_;
    }
    // The call runs outside notifierMutex_, so the notifier may itself call SetChangeNotifier.
    if (notifier) (*notifier)();
}

}  // namespace kelvara
