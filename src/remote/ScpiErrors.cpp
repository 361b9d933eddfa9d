/*
 * Formats SCPI error-queue entries as the code, the quoted standard text and an optional detail.
 * Each queue keeps up to kCapacity entries and replaces its newest with a queue-overflow entry
 * once full.
 */
#include "remote/ScpiErrors.h"

namespace kelvara::remote {
namespace {

std::string Entry(int code, const std::string& detail) {
    // Code -222 with detail "at 5" gives -222,"Data out of range;at 5".
    std::string text = std::to_string(code) + ",\"" + ScpiErrorText(code);
    if (!detail.empty()) {
        text += ';';
        // A quote inside the detail would end the string early for the client.
        for (char c : detail) text += c == '"' ? '\'' : c;
    }
    return text + "\"";
}

}  // namespace

const char* ScpiErrorText(int code) {
    switch (code) {
        case kNoError: return "No error";
        case kSyntaxError: return "Syntax error";
        case kDataTypeError: return "Data type error";
        case kParameterNotAllowed: return "Parameter not allowed";
        case kMissingParameter: return "Missing parameter";
        case kUndefinedHeader: return "Undefined header";
        case kExecutionError: return "Execution error";
        case kCommandProtected: return "Command protected";
        case kSettingsConflict: return "Settings conflict";
        case kDataOutOfRange: return "Data out of range";
        case kIllegalParameterValue: return "Illegal parameter value";
        case kHardwareError: return "Hardware error";
        case kHardwareMissing: return "Hardware missing";
        case kQueueOverflow: return "Queue overflow";
        case kInputBufferOverrun: return "Input buffer overrun";
        default: return "Error";
    }
}

void ScpiErrorQueue::Push(int code, const std::string& detail) {
    if (entries_.size() >= kCapacity) {
        // The queue stays at kCapacity, and further pushes keep overwriting the last slot with the
        // same overflow entry, so earlier errors are kept and later ones lost.
        entries_.back() = Entry(kQueueOverflow, {});
        return;
    }
    entries_.push_back(Entry(code, detail));
}

std::string ScpiErrorQueue::Next() {
    // An empty queue returns the no-error entry and changes nothing.
    if (entries_.empty()) return Entry(kNoError, {});
    std::string oldest = std::move(entries_.front());
    entries_.pop_front();
    return oldest;
}

}  // namespace kelvara::remote
