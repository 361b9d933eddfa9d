#include "CommandEntry.h"

namespace km7240sim {

CommandEntry::Event CommandEntry::Feed(char byte) {
    constexpr char kCR = '\r';
    switch (state_) {
        case State::Idle:
            if (byte != kCR) return Event::Ignored;
            text_.clear();
            state_ = State::Entering;
            return Event::Opened;
        case State::Entering:
            if (byte == kCR) {
                state_ = State::Idle;
                return Event::Executed;
            }
            if (byte == '\n') return Event::Ignored;
            if (text_.size() >= kCapacity) {
                state_ = State::Discarding;
                return Event::Overflow;
            }
            text_ += byte;
            return Event::Taken;
        case State::Discarding:
            if (byte == kCR) {
                state_ = State::Idle;
                text_.clear();
            }
            return Event::Ignored;
    }
    return Event::Ignored;
}

void CommandEntry::Abandon() {
    state_ = State::Idle;
    text_.clear();
}

}  // namespace km7240sim
