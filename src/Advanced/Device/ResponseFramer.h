#pragma once
// Cuts the board's byte stream into frames. A response frame opens at the response start
// character ("<") and ends at the end character (CR); a telemetry frame opens at LF and ends at
// ";" or CR. The opening byte is the frame's first character and the closing byte its last.
// A frame that grows past kMaxLine characters before its end is dropped.
#include <array>
#include <cstddef>
#include <string_view>

namespace kelvara {

class ResponseFramer {
public:
    static constexpr std::size_t kMaxLine = 1024;
    static constexpr char kTelemetryStart = '\n';
    static constexpr char kTelemetryEnd = ';';

    ResponseFramer(char responseStart, char endChar);

    // One received byte. chunkHasError: the chunk the byte arrived in contains "<ERROR-" (it
    // becomes the error flag of a frame that opens at this byte). True when the byte completed a
    // frame; Line() and LineErrorFlag() then describe it until the next Feed.
    bool Feed(char byte, bool chunkHasError);

    bool InFrame() const { return inFrame_; }
    bool TelemetryFrame() const { return telemetry_; }
    // The frame being collected, or the one just completed; NUL-terminated.
    const char* Line() const { return line_.data(); }
    std::size_t LineLength() const { return length_; }
    bool LineErrorFlag() const { return error_; }

private:
    void Clear();

    char responseStart_;
    char end_;
    bool inFrame_ = false;
    bool telemetry_ = false;
    bool error_ = false;
    bool completed_ = false;
    std::size_t length_ = 0;
    std::array<char, kMaxLine + 2> line_{};   // kMaxLine characters, the end character, NUL
};

// Whether a chunk contains the error response marker "<ERROR-" or the prompt ">".
bool ChunkHasError(std::string_view chunk);
bool ChunkHasPrompt(std::string_view chunk);

}  // namespace kelvara
