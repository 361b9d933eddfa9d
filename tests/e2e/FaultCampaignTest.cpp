// Fault campaign: the console's device stack against the simulated board at its fastest telemetry
// (a line every 10 ms, close to what the 115200 bit/s wire carries) while an operator thread sends
// commands without pause, and the cable is pulled at random moments: in the middle of a frame, of
// a command, of an echo. After every replug the stack must be back within a second, the start-up
// sequence must reach the board again, and at the end no thread or descriptor may be left over.
//
// The short form runs in CI. The long form runs by hand:
//   KELVARA_FAULT_CYCLES=200 build/tests/e2e/test_e2e --gtest_filter='FaultCampaign*'
// KELVARA_FAULT_SEED picks another sequence of moments; a failure prints the seed it ran with.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Advanced/Device/Tessel_device.h"
#include "FaultCampaignSupport.h"
#include "SimulatedBench.h"
#include "Simulator.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kelvara::evidence::CountOpenResources;
using kelvara::evidence::EnvNumber;
using kelvara::evidence::MillisecondsSince;
using kelvara::evidence::OpenResources;
using kelvara::evidence::kUnderThreadSanitizer;

const std::vector<std::string> kStartUp = {"16", "08 0", "08 1", "19", "41", "40", "02 10 87ff"};
// What the operator keeps sending between reconnections: queries and settings that answer.
const std::vector<std::string> kOperatorCommands = {"19", "41", "06 0 2 00 40", "30 0 , 100", "16", "40",
                                                    "08 1", "06 0 2 20 00"};
// A line every 10 ms, the board's shortest period.
constexpr const char* kFullRate = "02 1 87FF";

constexpr int kReconnectLimitMs = 1000;
constexpr int kSendCommandLimitMs = 2000;
// What a busy machine (a sanitizer build stalls a thread for hundreds of milliseconds) may add to a
// bounded wait before the waiter runs again. SendCommand's bound with it is still far below the
// 10.5 s it would take if it waited out a spoiled entry, or a hang.
constexpr int kSchedulingMarginMs = 1500;
// The link monitor tries every 500 ms: within a second means at the first or second try that
// starts after the replug, however late the machine runs them.
constexpr int kReconnectTries = 2;

enum class Moment { MidFrame, MidCommand, MidEcho, Anywhere };

const char* Describe(Moment m) {
    switch (m) {
        case Moment::MidFrame: return "mid-frame";
        case Moment::MidCommand: return "mid-command";
        case Moment::MidEcho: return "mid-echo";
        case Moment::Anywhere: return "anywhere";
    }
    return "?";
}

// Plays the window's part: the start-up sequence on every AfterConnect (then the full telemetry
// rate), otherwise one operator command after another with a pause of up to 300 ms, about what a
// hurried operator and a sweep manage. (Without pauses the board would hold its telemetry back
// for the whole time, since it sends none while a command is being typed.) Every SendCommand is
// timed.
class Operator {
public:
    Operator(TTesselDevice& device, std::uint64_t seed)
        : device_(device), random_(seed), thread_([this] { Run(); }) {}
    ~Operator() { Stop(); }

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    bool InCommand() const { return inCommand_; }
    int StartUpsSent() const { return startUps_; }
    long long LongestSendMs() const { return longestMs_; }
    long long SendsOverLimit() const { return overLimit_; }
    long long Sends() const { return sends_; }
    // The last start-up: what SendCommand returned for each command.
    std::string StartUpReport() const {
        std::lock_guard lock(reportMutex_);
        return startUpReport_;
    }

private:
    void Run() {
        std::size_t next = 0;
        while (!stop_) {
            if (device_.AfterConnect.WaitFor(0)) {
                device_.AfterConnect.Reset();
                std::string report = device_.PromptReceived.IsSet() ? "prompt-received already set;" : "";
                for (const std::string& c : kStartUp) report += " " + c + (Send(c) ? ":true" : ":false");
                Send(kFullRate);
                {
                    std::lock_guard lock(reportMutex_);
                    startUpReport_ = report;
                }
                ++startUps_;
                continue;
            }
            if (!device_.Connected()) {
                device_.AfterConnect.WaitFor(50);
                continue;
            }
            Send(kOperatorCommands[next++ % kOperatorCommands.size()]);
            device_.AfterConnect.WaitFor(std::uniform_int_distribution<int>(20, 300)(random_));
        }
    }

    bool Send(const std::string& command) {
        inCommand_ = true;
        const auto start = Clock::now();
        const bool sent = device_.SendCommand(command.c_str());
        const long long ms = MillisecondsSince(start);
        inCommand_ = false;
        ++sends_;
        longestMs_ = std::max<long long>(longestMs_, ms);
        if (ms > kSendCommandLimitMs + kSchedulingMarginMs) ++overLimit_;
        return sent;
    }

    TTesselDevice& device_;
    std::mt19937_64 random_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> inCommand_{false};
    std::atomic<int> startUps_{0};
    std::atomic<long long> longestMs_{0}, overLimit_{0}, sends_{0};
    mutable std::mutex reportMutex_;
    std::string startUpReport_;
    std::thread thread_;
};

class FaultCampaign : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bench_.Open(seed_, [this](TTesselDevice& d) {
            // Listeners run on the setting thread right after the signal is set: the moment of a
            // reconnection is taken without polling (link monitor), and each applied telemetry
            // line is checked on the Read thread before the next one can overwrite the table.
            d.AfterConnect.SetListener([this] {
                long long expected = 0;
                lastConnectNs_.compare_exchange_strong(expected, Now());  // first sighting only
            });
            // Every connection attempt of the link monitor, and those since the last replug.
            d.BeforeConnect.SetListener([this] {
                if (lastConnectNs_ == 0 && replugNs_ != 0 && Now() >= replugNs_) ++triesSinceReplug_;
            });
            d.ValuesUpdated.SetListener([this] { OnValuesApplied(); });
        }, &error)) << error;
        simulator_ = bench_.simulator.get();
        device_ = bench_.device.get();
    }

    void TearDown() override { bench_.Close(); }

    void OnValuesApplied() {
        const TTelemetryData& v = device_->Values;
        const std::uint32_t time = v.Time;
        ++linesApplied_;
        // The board sends its supply voltage exactly, the full mask, and its clock only moves on.
        if (std::fabs(v.UInput - 24.0f) > 0.01f || v.TelemetryMask != 0x87FF || time < lastTime_) {
            std::lock_guard lock(violationMutex_);
            if (violations_.size() < 5)
                violations_.push_back("Time " + std::to_string(time) + " after " + std::to_string(lastTime_) +
                                      ", UInput " + std::to_string(v.UInput.load()) + ", mask " +
                                      std::to_string(v.TelemetryMask.load()));
        }
        lastTime_ = time;
    }

    static long long Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

    bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // True when every command of the start-up sequence reached the board in order at or after
    // index `from` of its command log (other commands may stand between them).
    bool StartUpArrivedSince(std::size_t from) const {
        const std::vector<std::string> texts = simulator_->Commands().Texts();
        std::size_t want = 0;
        for (std::size_t i = from; i < texts.size() && want < kStartUp.size(); ++i)
            if (texts[i] == kStartUp[want]) ++want;
        return want == kStartUp.size();
    }

    std::string CommandsSince(std::size_t from) const {
        const std::vector<std::string> texts = simulator_->Commands().Texts();
        std::string out;
        for (std::size_t i = from; i < texts.size(); ++i) out += "[" + texts[i] + "]";
        return out;
    }

    std::uint64_t seed_ = static_cast<std::uint64_t>(EnvNumber("KELVARA_FAULT_SEED", 20261217));
    kelvara::evidence::SimulatedBench bench_;
    km7240sim::Simulator* simulator_ = nullptr;
    TTesselDevice* device_ = nullptr;

    std::atomic<long long> lastConnectNs_{0};
    std::atomic<long long> replugNs_{0};
    std::atomic<int> triesSinceReplug_{0};
    std::atomic<long long> linesApplied_{0};
    std::uint32_t lastTime_ = 0;  // Read thread only
    std::mutex violationMutex_;
    std::vector<std::string> violations_;
};

TEST_F(FaultCampaign, UnplugAtRandomMomentsUnderFullTelemetryAndCommands) {
    const int cycles = static_cast<int>(EnvNumber("KELVARA_FAULT_CYCLES", kUnderThreadSanitizer ? 3 : 8));
    SCOPED_TRACE("KELVARA_FAULT_SEED=" + std::to_string(seed_) + " KELVARA_FAULT_CYCLES=" + std::to_string(cycles));
    std::mt19937_64 random(seed_);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

    Operator op(*device_, seed_ + 1);
    ASSERT_TRUE(WaitFor([&] { return op.StartUpsSent() >= 1; }, 30000)) << "the first connection never came";
    ASSERT_TRUE(simulator_->Commands().WaitFor(kFullRate, 10000)) << CommandsSince(0);
    ASSERT_TRUE(WaitFor([&] { return linesApplied_ > 50; }, 10000)) << "telemetry does not flow";
    // Taken once everything that stays open for the whole run (the diagnostic log) is open.
    const OpenResources before = CountOpenResources();

    std::vector<long long> reconnectMs;
    int mostTries = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const Moment moment = static_cast<Moment>(between(0, 3));
        SCOPED_TRACE("cycle " + std::to_string(cycle) + ", " + Describe(moment));

        // Telemetry flows at the start of every cycle: the previous reconnection really works.
        const long long linesBefore = linesApplied_;
        ASSERT_TRUE(WaitFor([&] { return linesApplied_ > linesBefore + 10; }, 10000)) << "no telemetry";

        switch (moment) {
            case Moment::MidFrame:
                // Half a line goes out, then the cable: the frame goes on with the new link's bytes.
                simulator_->Inject("\r\n{ 4000000\t24.5\t");
                std::this_thread::sleep_for(std::chrono::milliseconds(between(1, 20)));
                break;
            case Moment::MidCommand:
                WaitFor([&] { return op.InCommand(); }, 3000);
                std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 30)));
                break;
            case Moment::MidEcho: {
                km7240sim::FaultModes slow;
                slow.echoDelayMs = 40;  // a command of four characters now takes 160 ms
                simulator_->SetFaults(slow);
                WaitFor([&] { return op.InCommand(); }, 3000);
                std::this_thread::sleep_for(std::chrono::milliseconds(between(20, 150)));
                break;
            }
            case Moment::Anywhere:
                std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 700)));
                break;
        }
        ASSERT_TRUE(simulator_->Unplug());
        simulator_->SetFaults({});
        ASSERT_TRUE(WaitFor([&] { return !device_->Connected(); }, 5000)) << "the loss was never noticed";
        std::this_thread::sleep_for(std::chrono::milliseconds(between(50, 800)));

        lastConnectNs_ = 0;
        triesSinceReplug_ = 0;
        const int startUpsBefore = op.StartUpsSent();
        const std::size_t commandsBefore = simulator_->Commands().Size();
        const long long replugNs = Now();
        replugNs_ = replugNs;
        std::string error;
        ASSERT_TRUE(simulator_->Replug(&error)) << error;
        ASSERT_TRUE(WaitFor([&] { return lastConnectNs_ != 0; }, 10000)) << "no reconnection";
        replugNs_ = 0;
        reconnectMs.push_back((lastConnectNs_ - replugNs) / 1000000);
        mostTries = std::max(mostTries, triesSinceReplug_.load());
        EXPECT_LE(triesSinceReplug_, kReconnectTries);
        EXPECT_LE(reconnectMs.back(), kReconnectLimitMs + kSchedulingMarginMs);

        // Seven commands of at most 2 s each, then the rate.
        EXPECT_TRUE(WaitFor([&] { return op.StartUpsSent() > startUpsBefore; }, 25000));
        EXPECT_TRUE(StartUpArrivedSince(commandsBefore))
            << "the board got: " << CommandsSince(commandsBefore) << "\nSendCommand:" << op.StartUpReport();
    }
    ASSERT_TRUE(WaitFor([&] { return linesApplied_ > 0 && device_->Connected(); }, 5000));
    op.Stop();

    // Threads and descriptors: the same as before the first unplug, once transient ones are gone.
    OpenResources after = CountOpenResources();
    WaitFor([&] {
        after = CountOpenResources();
        return after.descriptors <= before.descriptors && after.threads <= before.threads;
    }, 3000);
    EXPECT_LE(after.descriptors, before.descriptors) << "descriptors before " << before.descriptors;
    EXPECT_LE(after.threads, before.threads) << "threads before " << before.threads;

    EXPECT_EQ(op.SendsOverLimit(), 0) << "longest SendCommand " << op.LongestSendMs() << " ms";
    {
        std::lock_guard lock(violationMutex_);
        EXPECT_TRUE(violations_.empty()) << violations_.front();
    }
    const auto longest = std::max_element(reconnectMs.begin(), reconnectMs.end());
    std::printf("fault campaign: %d cycles, seed %llu, reconnect ms max %lld (tries at most %d), SendCommand calls %lld "
                "(longest %lld ms), telemetry lines sent %llu and applied %lld, fds %d, threads %d\n",
                cycles, static_cast<unsigned long long>(seed_), longest == reconnectMs.end() ? -1 : *longest, mostTries,
                op.Sends(), op.LongestSendMs(), static_cast<unsigned long long>(simulator_->TelemetryLinesSent()),
                linesApplied_.load(), after.descriptors, after.threads);
}

}  // namespace
