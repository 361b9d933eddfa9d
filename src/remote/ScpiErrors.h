#pragma once
// The SCPI error numbers this instrument reports, with their standard texts, and the error queue
// every connection keeps for itself.
#include <cstddef>
#include <deque>
#include <string>

namespace kelvara::remote {

enum ScpiError : int {
    kNoError = 0,
    kSyntaxError = -102,
    kDataTypeError = -104,
    kParameterNotAllowed = -108,
    kMissingParameter = -109,
    kUndefinedHeader = -113,
    kExecutionError = -200,
    kCommandProtected = -203,
    kSettingsConflict = -221,
    kDataOutOfRange = -222,
    kIllegalParameterValue = -224,
    kHardwareError = -240,
    kHardwareMissing = -241,
    kQueueOverflow = -350,
    kInputBufferOverrun = -363,
};

// "Undefined header" and the like; "Error" for a number not in the list.
const char* ScpiErrorText(int code);

// Oldest first. When full, the newest entry becomes -350 "Queue overflow" and later errors are
// lost until the queue is read, as SCPI instruments do.
class ScpiErrorQueue {
public:
    static constexpr std::size_t kCapacity = 20;

    // `detail`, when given, follows the standard text after a semicolon.
    void Push(int code, const std::string& detail = {});
    // `0,"No error"` when empty; otherwise the oldest, removed: `-222,"Data out of range"`.
    std::string Next();
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }

private:
    std::deque<std::string> entries_;
};

}  // namespace kelvara::remote
