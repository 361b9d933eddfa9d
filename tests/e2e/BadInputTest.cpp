// Bad input on the real link: the simulated board's garbage and endless-frame modes, and malformed
// frames sent between its lines (stray markers, NUL bytes, broken and huge numbers, wrong field
// counts, error answers), at a line every 10 ms. The console keeps running, every line the board
// sent still arrives and is applied, and the value table only ever holds what a line that parsed
// gave it, in the order the lines came.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../fuzz/read_framing/TelemetrySnapshot.h"
#include "SimulatedBench.h"
#include "support/Eventually.h"

namespace {

using namespace std::chrono_literals;
using kelvara::evidence::ParsedTelemetry;
using kelvara::evidence::TelemetrySnapshot;

// Times the board's clock does not reach for days: our well-formed line, and the malformed ones
// (some of which still parse, such as a real beyond single precision).
constexpr std::uint32_t kInjectedTime = 4294967295u;
constexpr std::uint32_t kMalformedTime = 4294967294u;
// A line of our own sent after the board's last one: once it is queued, every line before it is.
constexpr std::uint32_t kLastTime = 4294967293u;

std::string Line(const std::vector<std::string>& fields, const std::string& separator = "\t") {
    std::string text = "\r\n{ ";
    for (std::size_t i = 0; i < fields.size(); ++i) text += (i ? separator : "") + fields[i];
    return text + " };";
}

std::vector<std::string> Fields(const std::string& time) {
    return {time, "-40.5", "25.0", "3.5", "-1.25", "2.148", "1.9", "6.1", "6.0",
            "24.0", "1", "0", "140.0", "20.0", "87FF", "1"};
}

std::vector<std::string> With(std::vector<std::string> fields, std::size_t at, const std::string& value) {
    fields[at] = value;
    return fields;
}

const std::string kT = std::to_string(kMalformedTime);

template <std::size_t N>
std::string Bytes(const char (&text)[N]) { return std::string(text, N - 1); }

struct Injection {
    const char* what;
    std::string bytes;
};

const std::vector<Injection> kInjections = {
    {"stray markers", "<<;;\r\r\n\n;;<>"},
    {"NUL bytes outside and inside frames", Bytes("\x00\x00<16 \x00" "1\r\n\x00")},
    {"huge exponents", Line(With(With(Fields(kT), 1, "1e999999"), 2, "-1e-999999"))},
    {"beyond single precision", Line(With(Fields(kT), 3, "1e39"))},
    {"two decimal points", Line(With(Fields(kT), 4, "12.3.4"))},
    {"letters for a number", Line(With(Fields(kT), 5, "x"))},
    {"0x on a hexadecimal field", Line(With(Fields(kT), 10, "0x1"))},
    {"time beyond 32 bits", Line(With(Fields(kT), 0, "4294967296"))},
    {"fifteen fields", Line([] { auto f = Fields(kT); f.pop_back(); return f; }())},
    {"seventeen fields", Line([] { auto f = Fields(kT); f.push_back("1"); return f; }())},
    {"blank beside a TAB", Line(Fields(kT), " \t")},
    {"error answer", "<ERROR-08\r\n"},
    {"frame that never ends", "\n" + std::string(3000, '7')},
    {"high bytes with CR and LF", "\x80\r\xff\n\xfe\r\xc3\n"},
    {"a well-formed line of our own", Line(Fields(std::to_string(kInjectedTime)))},
};

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bench_.Open(7, [this](TTesselDevice& d) {
            // Called on the Read thread after each applied line, before the next can be applied.
            d.ValuesUpdated.SetListener([this, &d] {
                std::lock_guard lock(mutex_);
                applied_.push_back(TelemetrySnapshot::Of(d.Values));
            });
        }, &error)) << error;
        device_ = bench_.device.get();
        device_->KeepLines(100000);   // the test reads every received line
        simulator_ = bench_.simulator.get();
    }

    void TearDown() override { bench_.Close(); }

    void Drain() {
        for (std::string& line : device_->TakeLines()) queued_.push_back(std::move(line));
    }

    void SetTelemetry(unsigned period, std::uint16_t mask) {
        // Straight on the board, so that the console sends nothing while the test counts the
        // board's lines.
        simulator_->ModifyBoard([&](km7240sim::BoardState& b) {
            b.settings.telemetryPeriod = period;
            b.settings.telemetryMask = mask;
        });
    }

    void RunFor(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            Drain();
        }
    }

    kelvara::evidence::SimulatedBench bench_;
    TTesselDevice* device_ = nullptr;
    km7240sim::Simulator* simulator_ = nullptr;
    std::mutex mutex_;
    std::vector<TelemetrySnapshot> applied_;
    std::vector<std::string> queued_;
};

TEST_F(BadInput, GarbageAndMalformedFramesNeverReachTheValueTableAndLoseNoLine) {
    ASSERT_TRUE(device_->AfterConnect.WaitFor(15000)) << "the console never connected";
    for (const char* command : {"16", "08 0", "08 1", "19", "41", "40"})
        EXPECT_TRUE(device_->SendCommand(command)) << command;
    RunFor(300ms);
    const std::uint64_t sentBefore = simulator_->TelemetryLinesSent();
    const std::size_t queuedBefore = queued_.size();

    const struct {
        const char* what;
        km7240sim::FaultModes faults;
    } phases[] = {
        {"garbage", {.garbageBytes = 64}},
        {"endless frame dropped at 1025", {.overlongFrame = 1500}},
        {"long frame closed by the next CR", {.overlongFrame = 700}},
        {"both, frame of exactly 1024", {.garbageBytes = 300, .overlongFrame = 1023}},
    };
    SetTelemetry(1, 0x87FF);
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.what);
        simulator_->SetFaults(phase.faults);
        for (const Injection& injection : kInjections) {
            simulator_->Inject(injection.bytes);
            RunFor(25ms);
        }
        RunFor(300ms);
    }
    SetTelemetry(1, 0);
    simulator_->SetFaults({});
    // The board's thread sends the injected bytes after any line it was writing when the mask
    // went to 0, and counts that line before: once ours is queued and applied, the count is final
    // and every board line has come through the link.
    simulator_->Inject(Line(Fields(std::to_string(kLastTime))));
    const auto lastArrived = [&] {
        Drain();
        bool queued = false;
        for (std::size_t i = queued_.size(); i-- > queuedBefore && !queued;) {
            const std::optional<TelemetrySnapshot> s = ParsedTelemetry(queued_[i]);
            queued = s && s->time == kLastTime;
        }
        std::lock_guard lock(mutex_);
        return queued && !applied_.empty() && applied_.back().time == kLastTime;
    };
    ASSERT_TRUE(kelvara::test::Eventually(lastArrived, 10s)) << "our last line never arrived";
    const std::uint64_t sent = simulator_->TelemetryLinesSent() - sentBefore;
    ASSERT_GT(sent, 100u);

    // Every line that parsed, in order; the board's own apart from ours.
    std::vector<TelemetrySnapshot> parsed;
    std::size_t boardLines = 0, ourLines = 0;
    for (std::size_t i = 0; i < queued_.size(); ++i) {
        const std::optional<TelemetrySnapshot> s = ParsedTelemetry(queued_[i]);
        if (!s) continue;
        parsed.push_back(*s);
        if (i < queuedBefore) continue;
        if (s->time == kInjectedTime) ++ourLines;
        else if (s->time != kMalformedTime && s->time != kLastTime) ++boardLines;
    }
    EXPECT_EQ(boardLines, sent) << "board lines lost or invented";
    EXPECT_EQ(ourLines, std::size(phases)) << "each phase's well-formed line of our own counts once";

    // The table took exactly the lines that parsed, each once, in order, and nothing else.
    std::vector<TelemetrySnapshot> applied;
    {
        std::lock_guard lock(mutex_);
        applied = applied_;
    }
    ASSERT_EQ(applied.size(), parsed.size());
    for (std::size_t i = 0; i < applied.size(); ++i)
        ASSERT_TRUE(applied[i] == parsed[i]) << "line " << i << " time " << applied[i].time << " vs " << parsed[i].time;
    EXPECT_TRUE(TelemetrySnapshot::Of(device_->Values) == parsed.back());
    EXPECT_TRUE(device_->ErrorSeen.IsSet());

    std::printf("bad input: %llu board lines sent and applied, %zu frames queued, %zu lines applied in all\n",
                static_cast<unsigned long long>(sent), queued_.size(), applied.size());

    // And the console still answers.
    EXPECT_TRUE(device_->SendCommand("19"));
}

}  // namespace
