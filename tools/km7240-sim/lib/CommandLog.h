#pragma once
// Every command the board executed, in order, with when it arrived, so that a test can assert
// what the console sent. Optionally mirrored to a text file, one line per command:
// "<UTC time, ISO 8601 with milliseconds> TAB <seconds since the log started> TAB <command>".
// Safe to use from any thread.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace km7240sim {

struct CommandRecord {
    std::chrono::system_clock::time_point wallTime;
    std::chrono::steady_clock::time_point time;
    std::string text;
};

class CommandLog {
public:
    CommandLog();
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // Starts mirroring to `path` (truncated). False with a reason when it cannot be opened.
    bool OpenFile(const std::string& path, std::string* error);

    void Add(const std::string& text);
    std::vector<CommandRecord> Records() const;
    std::vector<std::string> Texts() const;
    std::size_t Size() const;

    // Blocks up to timeoutMs until at least `count` commands were logged.
    bool WaitForCount(std::size_t count, int timeoutMs) const;
    // Blocks up to timeoutMs until a command equal to `text` was logged at index >= `from`.
    bool WaitFor(const std::string& text, int timeoutMs, std::size_t from = 0) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<CommandRecord> records_;
    std::chrono::steady_clock::time_point start_;
    std::FILE* file_ = nullptr;
};

std::string FormatUtc(std::chrono::system_clock::time_point time);

}  // namespace km7240sim
