#pragma once
// The debug page's lines kept aside while nobody can see it: the newest `capacity` lines in a ring
// of fixed size. A line replaces the oldest in place, so a hundred lines a second free and take
// one string each; a list trimmed in bulk freed thousands at once and left the heap a little
// larger after every trim, hour after hour.
#include <QString>
#include <cstddef>
#include <vector>

namespace kelvara::ui {

class DebugLineRing {
public:
    explicit DebugLineRing(std::size_t capacity);

    void Push(QString line);
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    // The lines kept, oldest first, joined by `separator`; the ring is empty afterwards.
    QString TakeJoined(QChar separator);

private:
    std::vector<QString> lines_;
    std::size_t next_ = 0;   // where the next line goes
    std::size_t size_ = 0;
};

}  // namespace kelvara::ui
