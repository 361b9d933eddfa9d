#pragma once
// Everything the Read routine does with one chunk of received bytes, without the driver: the
// echo watch for the Write routine, the framing, the handling of completed frames, and the
// prompt watch once the chunk is through.
//
// Only a byte outside the board's own lines can be an echo: an answer runs from "<" to its CR and a
// telemetry line from "{" to its ";" (or a CR), and the board never puts an echo inside either. A
// Write routine woken late would otherwise take the "0" of "<ERROR-02" for the echo it awaited and
// type on into an entry the board has already closed.
#include <cstddef>

#include "Advanced/Device/LineHandler.h"
#include "Advanced/Device/ResponseFramer.h"
#include "Advanced/Device/TesselModel.h"

namespace kelvara {

class ChunkReceiver {
public:
    // Reads the frame markers from the model once (last character of StartLine, first of
    // EndLine); later changes of them do not affect this receiver.
    explicit ChunkReceiver(TesselModel& model);

    void Receive(const char* data, std::size_t size, bool logEnabled);

    const ResponseFramer& Framer() const { return framer_; }

private:
    // True when `byte` opens, belongs to or closes one of the board's lines.
    bool OfBoardLine(char byte);

    TesselModel& model_;
    char answerStart_;
    char end_;
    bool inBoardLine_ = false;
    ResponseFramer framer_;
    LineHandler handler_;
};

}  // namespace kelvara
