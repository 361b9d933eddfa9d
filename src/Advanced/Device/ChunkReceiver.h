#pragma once
// Everything the Read routine does with one chunk of received bytes, without the driver: the
// echo watch for the Write routine, the framing, the handling of completed frames, and the
// prompt watch once the chunk is through.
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
    TesselModel& model_;
    ResponseFramer framer_;
    LineHandler handler_;
};

}  // namespace kelvara
