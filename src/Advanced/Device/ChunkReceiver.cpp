#include "Advanced/Device/ChunkReceiver.h"

#include <string>
#include <string_view>

namespace kelvara {
namespace {

char LastOr(const std::string& text, char fallback) { return text.empty() ? fallback : text.back(); }
char FirstOr(const std::string& text, char fallback) { return text.empty() ? fallback : text.front(); }

}  // namespace

ChunkReceiver::ChunkReceiver(TesselModel& model)
    : model_(model),
      framer_(LastOr(model.StartLine(), '<'), FirstOr(model.EndLine(), '\r')),
      handler_(model) {}

void ChunkReceiver::Receive(const char* data, std::size_t size, bool logEnabled) {
    const std::string_view chunk(data, size);
    const bool chunkHasError = ChunkHasError(chunk);
    for (char b : chunk) {
        if (model_.EchoAwaited.IsSet() && b == model_.LastCmdChar(model_.EchoIndex())) {
            model_.EchoAwaited.Reset();
            model_.NoteEchoMatched();
            model_.EchoReceived.Set();
        }
        if (framer_.Feed(b, chunkHasError))
            handler_.Handle(framer_.Line(), framer_.LineErrorFlag(), logEnabled);
    }
    if (model_.PromptAwaited.IsSet() && ChunkHasPrompt(chunk)) {
        model_.PromptReceived.Set();
        model_.PromptAwaited.Reset();
    }
}

}  // namespace kelvara
