/*
 * Splits received bytes into response and telemetry frames, one byte per Feed call. A frame
 * completed by one call stays readable until the next call, which clears it before looking at its
 * own byte.
 */
#include "Advanced/Device/ResponseFramer.h"

namespace kelvara {

ResponseFramer::ResponseFramer(char responseStart, char endChar)
    : responseStart_(responseStart), end_(endChar) {}

void ResponseFramer::Clear() {
    inFrame_ = false;
    length_ = 0;
    line_[0] = '\0';
}

bool ResponseFramer::Feed(char byte, bool chunkHasError) {
    if (completed_) {
        // The previous call handed out a completed frame; it is closed now.
        completed_ = false;
        Clear();
    }
    if (!inFrame_) {
        // Outside a frame, any byte other than the two opening characters is discarded.
        if (byte != responseStart_ && byte != kTelemetryStart) return false;
        inFrame_ = true;
        telemetry_ = byte == kTelemetryStart;
        error_ = chunkHasError;
    }
    // The closing byte is stored as well, so line_ needs room for kMaxLine characters, the end
    // byte and the NUL.
    if (byte == end_ || (telemetry_ && byte == kTelemetryEnd)) {
        line_[length_++] = byte;
        line_[length_] = '\0';
        inFrame_ = false;
        completed_ = true;
        return true;
    }
    if (length_ < kMaxLine) {
        line_[length_++] = byte;
        line_[length_] = '\0';
        return false;
    }
    Clear();   // too long: the frame and this byte are dropped
    return false;
}

bool ChunkHasError(std::string_view chunk) { return chunk.find("<ERROR-") != std::string_view::npos; }
bool ChunkHasPrompt(std::string_view chunk) { return chunk.find('>') != std::string_view::npos; }

}  // namespace kelvara
