/*
 * Tests TelemetryFeed: each Publish calls every live subscriber and advances Sequence by one,
 * Reset on a Subscription stops delivery (even from inside the listener), WaitForNewer blocks
 * until the sequence passes a seen value or the timeout ends, and a Reset from another thread
 * waits for a call already running.
 */
#include "Advanced/Device/TelemetryFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kelvara {
namespace {

using namespace std::chrono_literals;

// Only THot is set, so each listener's recorded values show which publishes reached it and in what
// order.
TelemetrySnapshot WithHot(float t) {
    TelemetrySnapshot s;
    s.THot = t;
    return s;
}

TEST(TelemetryFeedTest, EveryLineReachesEverySubscriberInOrderUntilItUnsubscribes) {
    TelemetryFeed feed;
    std::vector<float> first, second;
    auto a = feed.Subscribe([&](const TelemetrySnapshot& s, std::uint64_t) { first.push_back(s.THot); });
    auto b = feed.Subscribe([&](const TelemetrySnapshot& s, std::uint64_t) { second.push_back(s.THot); });
    feed.Publish(WithHot(1));
    feed.Publish(WithHot(2));
    b.Reset();
    feed.Publish(WithHot(3));
    EXPECT_EQ(first, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(second, (std::vector<float>{1, 2}));
    EXPECT_EQ(feed.Sequence(), 3u);
}

TEST(TelemetryFeedTest, AListenerMayUnsubscribeItself) {
    TelemetryFeed feed;
    int calls = 0;
    TelemetryFeed::Subscription self;
    self = feed.Subscribe([&](const TelemetrySnapshot&, std::uint64_t) {
        ++calls;
        // Runs during the first Publish, so the second finds no listener and calls stays 1.
        self.Reset();
    });
    feed.Publish(WithHot(1));
    feed.Publish(WithHot(2));
    EXPECT_EQ(calls, 1);
}

TEST(TelemetryFeedTest, WaitForNewerWakesOnPublishAndTimesOutWithoutOne) {
    TelemetryFeed feed;
    const auto seen = feed.Sequence();
    // Nothing was published since `seen`, so the wait ends at the timeout with false.
    EXPECT_FALSE(feed.WaitForNewer(seen, 20ms));
    std::thread publisher([&] { feed.Publish(WithHot(5)); });
    EXPECT_TRUE(feed.WaitForNewer(seen, 10s));
    publisher.join();
}

TEST(TelemetryFeedTest, UnsubscribingFromAnotherThreadWaitsForARunningCall) {
    TelemetryFeed feed;
    std::atomic<bool> inside{false}, release{false}, ranAfterReset{false};
    std::atomic<bool> resetDone{false};
    auto sub = feed.Subscribe([&](const TelemetrySnapshot&, std::uint64_t) {
        inside = true;
        inside.notify_all();
        release.wait(false);
        // resetDone can only be true here if Reset returned while this call was still blocked,
        // which the test expects never happens.
        if (resetDone) ranAfterReset = true;
    });
    std::thread publisher([&] { feed.Publish(WithHot(1)); });
    inside.wait(false);
    std::thread resetter([&] {
        sub.Reset();
        resetDone = true;
    });
    release = true;
    release.notify_all();
    resetter.join();
    publisher.join();
    EXPECT_FALSE(ranAfterReset);
    feed.Publish(WithHot(2));  // nobody listens any more
}

}  // namespace
}  // namespace kelvara
