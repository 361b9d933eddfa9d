#pragma once
// The KM7240's side of the command handshake, as a pure function of the bytes it receives: a CR
// when idle is answered with the ">" prompt, each command character with its echo, and the closing
// CR with the command's answer. Shared by the in-process board and the pseudo-terminal board.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kelvara::test {

struct BoardScript {
    bool prompt = true;
    bool echo = true;
    // Command text -> bytes sent once its closing CR arrives (nothing for an unknown command).
    std::map<std::string, std::string> answers;
};

// What a board answers to the console's start-up commands.
inline std::map<std::string, std::string> Km7240Answers() {
    return {
        {"16", "<16 0\r\n"},
        {"16 0", "<16 0\r\n"},
        {"16 1", "<16 1\r\n"},
        {"08 0", "<08 0-5.0 300.0 60;\r\n"},
        {"08 1", "<08 1-2.5 80.0 30;\r\n"},
        {"19", "<19 00\r\n"},
        {"19 0", "<19 00\r\n"},
        {"19 1", "<19 01\r\n"},
        {"41", "<41 0.25 0.5;\r\n"},
        {"40", "<40 1.5 2.5;\r\n"},
        {"02 10 87ff", ""},
    };
}

// A telemetry line with the full mask, as the board sends it.
inline std::string TelemetryLine(unsigned time, double tHot, double tCold) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "\r\n{ %u\t%.2f\t%.2f\t10.5\t-3.25\t1.5\t1.25\t0.5\t0.4\t12.0\t1\t0\t150.0\t20.0\t87FF\t0 };", time,
                  tHot, tCold);
    return text;
}

class BoardProtocol {
public:
    explicit BoardProtocol(BoardScript script = {}) : script_(std::move(script)) {}

    void SetScript(const BoardScript& script) {
        std::lock_guard lock(mutex_);
        script_ = script;
    }
    void SetEcho(bool echo) {
        std::lock_guard lock(mutex_);
        script_.echo = echo;
    }
    void SetPrompt(bool prompt) {
        std::lock_guard lock(mutex_);
        script_.prompt = prompt;
    }
    // The echo of the n-th command character from now (1 = the next one) is not sent; the
    // character itself joins the entry as always.
    void DropEchoOf(int n) {
        std::lock_guard lock(mutex_);
        dropEchoIn_ = n;
    }
    // The board gives up the open entry (its entry time-out); false when none is open.
    bool AbandonEntry() {
        std::lock_guard lock(mutex_);
        if (!collecting_) return false;
        collecting_ = false;
        current_.clear();
        return true;
    }
    bool EntryOpen() const {
        std::lock_guard lock(mutex_);
        return collecting_;
    }

    // The bytes the board sends back for one byte from the console.
    std::string OnByte(char c) {
        std::lock_guard lock(mutex_);
        if (!collecting_) {
            if (c != '\r') return {};
            collecting_ = true;
            current_.clear();
            return script_.prompt ? ">" : "";
        }
        if (c != '\r') {
            current_.push_back(c);
            if (dropEchoIn_ > 0 && --dropEchoIn_ == 0) return {};
            return script_.echo ? std::string(1, c) : std::string();
        }
        collecting_ = false;
        commands_.push_back(current_);
        auto it = script_.answers.find(current_);
        return it == script_.answers.end() ? std::string() : it->second;
    }

    // Every command completed by its closing CR, in order.
    std::vector<std::string> Commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    mutable std::mutex mutex_;
    BoardScript script_;
    bool collecting_ = false;
    int dropEchoIn_ = 0;
    std::string current_;
    std::vector<std::string> commands_;
};

}  // namespace kelvara::test
