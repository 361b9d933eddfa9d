/*
 * Each chunk is walked byte by byte: OfBoardLine decides whether the byte may be an echo, and the
 * framer collects it, with completed frames going straight to the handler. inBoardLine_ and the
 * framer keep their state between chunks, so a line split across reads is still followed.
 */
#include "Advanced/Device/ChunkReceiver.h"

#include <string>
#include <string_view>

namespace kelvara {
namespace {

char LastOr(const std::string& text, char fallback) { return text.empty() ? fallback : text.back(); }
char FirstOr(const std::string& text, char fallback) { return text.empty() ? fallback : text.front(); }

constexpr char kTelemetryOpen = '{';
constexpr char kPrompt = '>';

}  // namespace

// framer_ is declared after answerStart_ and end_, so both are set before the framer is built from
// them.
ChunkReceiver::ChunkReceiver(TesselModel& model)
    : model_(model),
      answerStart_(LastOr(model.StartLine(), '<')),
      end_(FirstOr(model.EndLine(), '\r')),
      framer_(answerStart_, end_),
      handler_(model) {}

bool ChunkReceiver::OfBoardLine(char byte) {
    if (!inBoardLine_) {
        inBoardLine_ = byte == answerStart_ || byte == kTelemetryOpen;
        return inBoardLine_;
    }
    // A line whose end was lost is over by the next prompt at the latest: the board sends that
    // only between lines, and the echoes of a command follow it.
    if (byte == end_ || byte == '\r' || byte == '\n' || byte == ResponseFramer::kTelemetryEnd || byte == kPrompt)
        inBoardLine_ = false;
    return true;
}

void ChunkReceiver::Receive(const char* data, std::size_t size, bool logEnabled) {
    const std::string_view chunk(data, size);
    // Computed once per chunk, so every frame completed in this chunk carries the same error flag.
    const bool chunkHasError = ChunkHasError(chunk);
    for (char b : chunk) {
        const bool ofBoardLine = OfBoardLine(b);
        if (!ofBoardLine && model_.EchoAwaited.IsSet() && b == model_.LastCmdChar(model_.EchoIndex())) {
            model_.EchoAwaited.Reset();
            model_.NoteEchoMatched();
            model_.EchoReceived.Set();
        }
        if (framer_.Feed(b, chunkHasError))
            handler_.Handle(framer_.Line(), framer_.LineErrorFlag(), logEnabled);
    }
    // Checked after all frames, so a prompt anywhere in the chunk counts.
    if (model_.PromptAwaited.IsSet() && ChunkHasPrompt(chunk)) {
        model_.PromptReceived.Set();
        model_.PromptAwaited.Reset();
    }
}

}  // namespace kelvara
