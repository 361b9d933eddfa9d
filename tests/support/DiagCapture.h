/*
 * Sends the diagnostic log into a folder under the system temp directory. For as long as the
 * object lives, an observer appends every message to a mutex-guarded list, which tests query by
 * text or by kind. The observer captures this, so the destructor clears it. Copying is deleted so
 * that no second object shares the registration.
 */
#pragma once
// Collects every diagnostic message while it lives (and keeps the log file out of the user's
// state folder).
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DiagLog.h"

namespace kelvara::test {

class DiagCapture {
public:
    DiagCapture() {
        DiagLog::SetDirectory((std::filesystem::temp_directory_path() / "kelvara-device-tests").string());
        // Appending under the lock keeps Messages, Count and CountKind consistent while logging
        // goes on.
        DiagLog::SetObserver([this](const DiagMessage& m) {
            std::lock_guard lock(mutex_);
            messages_.push_back(m);
        });
    }
    // Must run before the members are destroyed, or the observer would write into a dead object.
    ~DiagCapture() { DiagLog::SetObserver(nullptr); }
    DiagCapture(const DiagCapture&) = delete;
    DiagCapture& operator=(const DiagCapture&) = delete;

    std::vector<DiagMessage> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    int Count(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(messages_.begin(), messages_.end(),
                                              [&](const DiagMessage& m) { return m.text == text; }));
    }
    int CountKind(int kind) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(messages_.begin(), messages_.end(),
                                              [&](const DiagMessage& m) { return m.kind == kind; }));
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<DiagMessage> messages_;
};

}  // namespace kelvara::test
