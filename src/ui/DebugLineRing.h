#pragma once
// The debug page's lines kept aside while nobody can see it: the newest `capacity` lines in a ring
// of fixed size whose slots keep their buffers. A line is copied over the oldest in place, so once
// the ring has gone round a hundred lines a second take nothing more from the heap; the list it
// replaces held up to twice the page's lines (2.3 MB more at a hundred lines a second) and freed
// ten thousand strings at once at every trim.
#include <QString>
#include <cstddef>
#include <vector>

namespace kelvara::ui {

class DebugLineRing {
public:
    explicit DebugLineRing(std::size_t capacity);

    void Push(const QString& line);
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
