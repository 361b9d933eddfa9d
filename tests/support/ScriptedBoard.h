#pragma once
// A KM7240 inside the test process: a FakeUsbSerialDriver whose device answers the console like
// the board (prompt, echo, answers), optionally with a delay before each reply. Hand Driver() to
// the device under test.
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BoardProtocol.h"
#include "FakeUsbSerialDriver.h"

namespace kelvara::test {

class ScriptedBoard {
public:
    explicit ScriptedBoard(BoardScript script = {.prompt = true, .echo = true, .answers = Km7240Answers()})
        : driver_(std::make_shared<FakeUsbSerialDriver>()), protocol_(std::move(script)) {
        driver_->SetWriteHook([this](char c) { OnConsoleByte(c); });
        sender_ = std::thread([this] { SendLoop(); });
    }
    ~ScriptedBoard() {
        driver_->SetWriteHook(nullptr);
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        sender_.join();
    }
    ScriptedBoard(const ScriptedBoard&) = delete;
    ScriptedBoard& operator=(const ScriptedBoard&) = delete;

    std::shared_ptr<FakeUsbSerialDriver> Driver() const { return driver_; }
    BoardProtocol& Protocol() { return protocol_; }

    // Each reply (prompt, echo, answer) goes out this long after the byte that caused it.
    void SetReplyDelay(std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delay_ = delay;
    }
    // An entry left with no byte for this long is given up with "<ERROR-02" (0: never), as the
    // board's entry time-out does.
    void SetEntryTimeout(std::chrono::milliseconds timeout) {
        std::lock_guard lock(mutex_);
        entryTimeout_ = timeout;
        lastEntryByte_ = std::chrono::steady_clock::now();
        cv_.notify_all();
    }
    // Sends bytes of the board's own (telemetry, unsolicited responses) at once.
    void Send(const std::string& bytes) { Emit(bytes); }

    // "console:<c>" for every byte the console wrote and "board:<bytes>" for every reply, in the
    // order they happened.
    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void OnConsoleByte(char c) {
        std::string reply = protocol_.OnByte(c);
        std::unique_lock lock(mutex_);
        events_.push_back(std::string("console:") + c);
        lastEntryByte_ = std::chrono::steady_clock::now();
        cv_.notify_all();
        if (reply.empty()) return;
        if (delay_.count() == 0) {
            lock.unlock();
            Emit(reply);
            return;
        }
        pending_.push_back({std::chrono::steady_clock::now() + delay_, std::move(reply)});
        cv_.notify_all();
    }

    void Emit(const std::string& bytes) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back("board:" + bytes);
        }
        driver_->Deliver(bytes);
    }

    void SendLoop() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (entryTimeout_.count() > 0 && std::chrono::steady_clock::now() >= lastEntryByte_ + entryTimeout_) {
                lastEntryByte_ = std::chrono::steady_clock::now();
                if (protocol_.AbandonEntry()) {
                    lock.unlock();
                    Emit("<ERROR-02\r\n");
                    lock.lock();
                }
                continue;
            }
            auto wake = std::chrono::steady_clock::time_point::max();
            if (!pending_.empty()) wake = pending_.front().due;
            if (entryTimeout_.count() > 0) wake = std::min(wake, lastEntryByte_ + entryTimeout_);
            if (wake == std::chrono::steady_clock::time_point::max()) {
                cv_.wait(lock);
                continue;
            }
            if (cv_.wait_until(lock, wake) != std::cv_status::timeout) continue;
            if (pending_.empty() || std::chrono::steady_clock::now() < pending_.front().due) continue;
            std::string bytes = std::move(pending_.front().bytes);
            pending_.pop_front();
            lock.unlock();
            Emit(bytes);
            lock.lock();
        }
    }

    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };

    std::shared_ptr<FakeUsbSerialDriver> driver_;
    BoardProtocol protocol_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::chrono::milliseconds delay_{0};
    std::chrono::milliseconds entryTimeout_{0};
    std::chrono::steady_clock::time_point lastEntryByte_{};
    std::deque<Pending> pending_;
    std::vector<std::string> events_;
    bool stopping_ = false;
    std::thread sender_;
};

}  // namespace kelvara::test
