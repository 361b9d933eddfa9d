// The Read routine's work on arbitrary received bytes, cut into chunks of random sizes: the echo
// and prompt watches, the framing and the handling of every completed frame, as ChunkReceiver
// does them for the routine. A small framer written here from the wire rules (LF or "<" opens,
// CR or, in telemetry, ";" closes, 1024 characters at most) says which frames must come out; the
// checks are that exactly those frames are queued, that the value table only ever holds the
// values of the last frame that parsed as telemetry, and that the signals follow.
//
// Input: byte 0 selects the watches (bit 0: a command's echo is awaited, bit 1: its prompt),
// byte 1 seeds the chunk sizes, the rest is the byte stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Advanced/Device/ChunkReceiver.h"
#include "Advanced/Device/TesselModel.h"
#include "FuzzCheck.h"
#include "TelemetrySnapshot.h"
#include "platform/DiagLog.h"

namespace {

using kelvara::evidence::TelemetrySnapshot;

struct ExpectedFrame {
    std::string collected;   // as the routine hands it on: NUL-terminated, so cut at a NUL
    bool error = false;
};

class WireRuleFramer {
public:
    std::optional<ExpectedFrame> Feed(char b, bool chunkHasError) {
        if (!inFrame_) {
            if (b != '<' && b != '\n') return std::nullopt;
            inFrame_ = true;
            telemetry_ = b == '\n';
            error_ = chunkHasError;
        }
        if (b == '\r' || (telemetry_ && b == ';')) {
            line_ += b;
            ExpectedFrame done{std::string(line_.c_str()), error_};
            line_.clear();
            inFrame_ = false;
            return done;
        }
        if (line_.size() < 1024) {
            line_ += b;
        } else {
            line_.clear();
            inFrame_ = false;
        }
        return std::nullopt;
    }

private:
    bool inFrame_ = false, telemetry_ = false, error_ = false;
    std::string line_;
};

std::string WithoutSemicolons(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ';') out += c;
    return out;
}

void KeepDiagnosticsAway() {
    static const bool done = [] {
        const auto dir = std::filesystem::temp_directory_path() / "kelvara-read-framing-fuzz";
        kelvara::DiagLog::SetDirectory(dir.string());
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    KeepDiagnosticsAway();
    const bool watchEcho = data[0] & 1, watchPrompt = data[0] & 2;
    std::uint32_t rng = 0x9E3779B9u ^ (std::uint32_t{data[1]} * 0x01000193u);
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

    kelvara::TesselModel model;
    model.KeepLines(1 << 20);   // every framed line is compared below
    kelvara::ChunkReceiver receiver(model);
    WireRuleFramer reference;
    std::optional<TelemetrySnapshot> lastParsed;
    const TelemetrySnapshot initial = TelemetrySnapshot::Of(model.Values);
    const std::string command = "16 0";
    model.StoreLastCmd(command.c_str());

    // Only a byte outside the board's own lines is an echo: an answer runs from '<' and a telemetry
    // line from '{' to a line end, a ';' or the next prompt.
    bool inBoardLine = false;
    std::size_t at = 0;
    while (at < stream.size()) {
        rng ^= rng << 13, rng ^= rng >> 17, rng ^= rng << 5;
        // Mostly small chunks, which split frames and markers, sometimes a full driver read.
        const std::size_t want = (rng & 7) == 0 ? 1024 : 1 + (rng >> 8) % 64;
        const std::string_view chunk = stream.substr(at, want);
        at += chunk.size();

        if (watchEcho) {
            model.SetEchoIndex(0);
            model.EchoAwaited.Set();
            model.EchoReceived.Reset();
        }
        if (watchPrompt) {
            model.PromptAwaited.Set();
            model.PromptReceived.Reset();
        }
        model.ErrorSeen.Reset();
        model.ValuesUpdated.Reset();

        receiver.Receive(chunk.data(), chunk.size(), false);

        const bool chunkHasError = chunk.find("<ERROR-") != std::string_view::npos;
        std::vector<std::string> expectedQueue;
        bool anyError = false, anyParsed = false;
        for (char b : chunk) {
            std::optional<ExpectedFrame> frame = reference.Feed(b, chunkHasError);
            if (!frame) continue;
            expectedQueue.push_back(WithoutSemicolons(frame->collected));
            anyError = anyError || frame->error;
            TValueList values;
            if (ParseTelemetryLine(frame->collected.c_str(), values, "{ ", " };", '\t', kFullTelemetryMask)) {
                lastParsed = TelemetrySnapshot::OfValues(values);
                anyParsed = true;
            }
        }

        KELVARA_FUZZ_CHECK(model.TakeLines() == expectedQueue);
        KELVARA_FUZZ_CHECK(model.ErrorSeen.IsSet() == anyError);
        KELVARA_FUZZ_CHECK(model.ValuesUpdated.IsSet() == anyParsed);
        KELVARA_FUZZ_CHECK(TelemetrySnapshot::Of(model.Values) == (lastParsed ? *lastParsed : initial));
        bool echoed = false;
        for (char b : chunk) {
            if (!inBoardLine) {
                inBoardLine = b == '<' || b == '{';
                echoed = echoed || (!inBoardLine && b == command[0]);
            } else if (b == '\r' || b == '\n' || b == ';' || b == '>') {
                inBoardLine = false;
            }
        }
        if (watchEcho) {
            KELVARA_FUZZ_CHECK(model.EchoReceived.IsSet() == echoed);
            KELVARA_FUZZ_CHECK(model.EchoAwaited.IsSet() == !echoed);
        }
        if (watchPrompt) {
            const bool prompted = chunk.find('>') != std::string_view::npos;
            KELVARA_FUZZ_CHECK(model.PromptReceived.IsSet() == prompted);
            KELVARA_FUZZ_CHECK(model.PromptAwaited.IsSet() == !prompted);
        }
    }
    return 0;
}
