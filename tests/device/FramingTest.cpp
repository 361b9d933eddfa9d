// How the Read routine cuts the byte stream into frames, per chunk: frame boundaries, the length
// limit, the error flag, and the echo and prompt watches that run over the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Advanced/Device/ChunkReceiver.h"
#include "Advanced/Device/ResponseFramer.h"
#include "Advanced/Device/TesselModel.h"
#include "support/BoardProtocol.h"
#include "support/DiagCapture.h"

using kelvara::ChunkReceiver;
using kelvara::ResponseFramer;
using kelvara::TesselModel;

namespace {

// Every frame the framer completes, fed byte by byte as one chunk.
std::vector<std::string> Frames(const std::string& bytes) {
    ResponseFramer framer('<', '\r');
    std::vector<std::string> frames;
    for (char b : bytes)
        if (framer.Feed(b, false)) frames.emplace_back(framer.Line(), framer.LineLength());
    return frames;
}

void Receive(ChunkReceiver& receiver, const std::string& chunk) {
    receiver.Receive(chunk.data(), chunk.size(), false);
}

}  // namespace

TEST(Framing, FramesOpenAtTheirMarkerAndCloseAtTheirEnd) {
    struct Case {
        std::string bytes;
        std::vector<std::string> frames;
    };
    const std::vector<Case> cases = {
        // A response ends only at CR; its ";" stays in the line.
        {"<41 1 2;\r", {"<41 1 2;\r"}},
        // A telemetry frame ends at its first ";" (or CR).
        {"\n{ 1\t2 };", {"\n{ 1\t2 };"}},
        {"\nabc\r", {"\nabc\r"}},
        // The LF after a response's CR opens a short frame that the next CR or ";" closes.
        {"<16 0\r\n>16\r", {"<16 0\r", "\n>16\r"}},
        // Bytes outside a frame are dropped.
        {">xyz<19 01\r", {"<19 01\r"}},
        // A "<" inside a frame is an ordinary character.
        {"<a<b\r", {"<a<b\r"}},
        // No end: nothing completes.
        {"<16 0", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Frames(c.bytes), c.frames) << c.bytes;
}

TEST(Framing, LengthLimitIs1024CharactersBeforeTheEnd) {
    const std::string body1024 = "<" + std::string(1023, 'a');
    EXPECT_EQ(Frames(body1024 + "\r"), std::vector<std::string>{body1024 + "\r"});

    // The 1025th character drops the frame and every byte up to the next opening byte.
    EXPECT_EQ(Frames(body1024 + "b" + "cc\r<16 1\r"), std::vector<std::string>{"<16 1\r"});
}

TEST(Framing, ReceiverGivesTheSameResultWhereverAChunkEnds) {
    kelvara::test::DiagCapture diag;
    const std::string telemetry = kelvara::test::TelemetryLine(7, 123.5, 20.25);
    // The response's LF-opened frame also ends at its ";" and still carries the prefix.
    const std::string stream = telemetry + "\r\n<41 0.5 0.75;\r\n";
    std::string expectedTelemetry;
    for (char c : telemetry.substr(1))
        if (c != ';') expectedTelemetry.push_back(c);
    const std::vector<std::string> expected = {expectedTelemetry, "\n<41 0.5 0.75"};

    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        TesselModel model;
        model.KeepLines(100);   // these lines are read below
        ChunkReceiver receiver(model);
        Receive(receiver, stream.substr(0, cut));
        Receive(receiver, stream.substr(cut));
        EXPECT_EQ(model.TakeLines(), expected) << "cut at " << cut;
        EXPECT_TRUE(model.ValuesUpdated.IsSet());
        EXPECT_FLOAT_EQ(model.Values.THot.load(), 123.5f);
        EXPECT_FLOAT_EQ(model.Values.RLoad.load(), 0.75f);
        EXPECT_TRUE(receiver.Framer().InFrame()) << "the last LF opens a frame that is still open";
    }
}

TEST(Framing, ErrorFlagBelongsToTheChunkWhereTheFrameBegan) {
    kelvara::test::DiagCapture diag;
    struct Case {
        std::vector<std::string> chunks;
        bool errorSeen;
    };
    const std::vector<Case> cases = {
        {{"<ERROR-08\r"}, true},
        // Another frame of the same chunk carries the error text: this one is flagged too.
        {{"<41 1 2;\r<ERROR-0"}, true},
        // The frame began in a clean chunk and ends in one with the error text: not flagged.
        {{"<41 1", " 2;\r<ERROR-0"}, false},
        {{"<41 1 2", ";\r"}, false},
        // The marker split over two chunks is in neither.
        {{"<ERROR", "-08\r"}, false},
        // A chunk with the marker but whose frames never end flags nothing yet.
        {{"<ERROR-08"}, false},
    };
    for (const Case& c : cases) {
        TesselModel model;
        ChunkReceiver receiver(model);
        for (const std::string& chunk : c.chunks) Receive(receiver, chunk);
        EXPECT_EQ(model.ErrorSeen.IsSet(), c.errorSeen) << c.chunks.front();
    }
}

TEST(Framing, EchoWatchTakesTheAwaitedCharacterOnlyOutsideTheBoardsLines) {
    // The echo of the "0" of "08 1" is awaited.
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        bool echoed;
    };
    const std::vector<Case> cases = {
        {"the echo", {"0"}, true},
        {"another character", {"8"}, false},
        {"the board closing the entry", {"<ERROR-02\r\n"}, false},
        {"an answer split over chunks", {"<ERROR-", "02\r\n"}, false},
        {"an answer ending in ';'", {"<08 0-5.0 300.0 60;\r\n"}, false},
        {"a telemetry line", {kelvara::test::TelemetryLine(1000, 20.5, 20.0)}, false},
        {"the echo after an answer", {"<19 00\r\n", "0"}, true},
        {"the echo after a telemetry line", {kelvara::test::TelemetryLine(1000, 20.5, 20.0) + "0"}, true},
        {"the echo after the prompt that ends a line cut short", {"<16 1", ">0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TesselModel model;
        ChunkReceiver receiver(model);
        ASSERT_TRUE(model.StoreLastCmd("08 1"));
        model.SetEchoIndex(0);
        model.EchoAwaited.Set();
        for (const std::string& chunk : c.chunks) Receive(receiver, chunk);
        EXPECT_EQ(model.EchoReceived.IsSet(), c.echoed);
        EXPECT_EQ(model.EchoAwaited.IsSet(), !c.echoed);
    }

    // Without echo-awaited nothing is confirmed.
    TesselModel model;
    ChunkReceiver receiver(model);
    ASSERT_TRUE(model.StoreLastCmd("16"));
    model.SetEchoIndex(1);
    Receive(receiver, "6");
    EXPECT_FALSE(model.EchoReceived.IsSet());
}

TEST(Framing, PromptCountsOnlyWhileAwaitedAndIsNeverQueued) {
    TesselModel model;
    model.KeepLines(100);   // a queued prompt would show below
    ChunkReceiver receiver(model);
    Receive(receiver, ">");
    EXPECT_FALSE(model.PromptReceived.IsSet());

    model.PromptAwaited.Set();
    Receive(receiver, "ab>cd");
    EXPECT_TRUE(model.PromptReceived.IsSet());
    EXPECT_FALSE(model.PromptAwaited.IsSet());
    EXPECT_TRUE(model.TakeLines().empty());
}

TEST(Framing, MarkersAreReadOnceWhenTheReceiverStarts) {
    TesselModel model;
    model.KeepLines(100);   // these lines are read below
    model.SetStartLine("[[");
    model.SetEndLine("!\r");
    ChunkReceiver receiver(model);
    model.SetStartLine("<");  // too late for this receiver
    Receive(receiver, "<no!x[16 0!");
    EXPECT_EQ(model.TakeLines(), std::vector<std::string>{"[16 0!"});
}
