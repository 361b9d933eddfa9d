/*
 * Keeps an in-memory list of every command and can mirror each one as a line to a file. A single
 * mutex guards the list and the file. Each Add wakes the threads blocked in the Wait methods
 * through the condition variable, and they recheck their predicate against the records.
 */
#include "CommandLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "NumberText.h"

namespace km7240sim {

std::string FormatUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // The time is split into whole seconds for gmtime_r and a millisecond remainder printed after
    // the seconds.
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return buffer;
}

CommandLog::CommandLog() : start_(std::chrono::steady_clock::now()) {}

CommandLog::~CommandLog() {
    if (file_) std::fclose(file_);
}

bool CommandLog::OpenFile(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    // The file is opened before the lock is taken, so the lock is held only while an earlier file
    // is closed and replaced.
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = file;
    return true;
}

void CommandLog::Add(const std::string& text) {
    CommandRecord record{std::chrono::system_clock::now(), std::chrono::steady_clock::now(), text};
    {
        std::lock_guard lock(mutex_);
        if (file_) {
            const double since =
                std::chrono::duration<double>(record.time - start_).count();
            const std::string line =
                FormatUtc(record.wallTime) + "\t" + FixedText(since, 3) + "\t" + text + "\n";
            std::fputs(line.c_str(), file_);
            // The file is flushed after every line, so it stays current while the simulator runs.
            std::fflush(file_);
        }
        records_.push_back(std::move(record));
    }
    // Waiters are notified after the lock is released, so a woken waiter can take the mutex at
    // once.
    changed_.notify_all();
}

std::vector<CommandRecord> CommandLog::Records() const {
    std::lock_guard lock(mutex_);
    // A copy is returned, so the caller can read it without holding the lock.
    return records_;
}

std::vector<std::string> CommandLog::Texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& r : records_) texts.push_back(r.text);
    return texts;
}

std::size_t CommandLog::Size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

bool CommandLog::WaitForCount(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before the first wait, so a count already reached returns true at
    // once. The result is false when the time-out passes first.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return records_.size() >= count; });
}

bool CommandLog::WaitFor(const std::string& text, int timeoutMs, std::size_t from) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // Passing the Size() taken before an action makes the wait look only at commands logged
        // after that action.
        for (std::size_t i = from; i < records_.size(); ++i)
            if (records_[i].text == text) return true;
        return false;
    });
}

}  // namespace km7240sim
