#include "ui/DebugLineRing.h"

#include <algorithm>

namespace kelvara::ui {

DebugLineRing::DebugLineRing(std::size_t capacity) : lines_(std::max<std::size_t>(capacity, 1)) {}

void DebugLineRing::Push(const QString& line) {
    // Copied into the slot's own buffer, which keeps its capacity: once every slot has held a
    // line, a new line takes no memory from the heap at all.
    QString& slot = lines_[next_];
    slot.resize(0);
    slot.append(line);
    next_ = (next_ + 1) % lines_.size();
    size_ = std::min(size_ + 1, lines_.size());
}

QString DebugLineRing::TakeJoined(QChar separator) {
    const std::size_t capacity = lines_.size();
    const std::size_t first = (next_ + capacity - size_) % capacity;
    qsizetype length = size_ > 0 ? static_cast<qsizetype>(size_) - 1 : 0;
    for (std::size_t i = 0; i < size_; ++i) length += lines_[(first + i) % capacity].size();
    QString joined;
    joined.reserve(length);
    for (std::size_t i = 0; i < size_; ++i) {
        if (i > 0) joined += separator;
        QString& line = lines_[(first + i) % capacity];
        joined += line;
        line.resize(0);
    }
    next_ = 0;
    size_ = 0;
    return joined;
}

}  // namespace kelvara::ui
