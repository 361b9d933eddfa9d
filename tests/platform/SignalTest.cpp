/*
 * Exercises Signal as a manual-reset event. Set leaves it set until Reset, so waits return true at
 * once while it stays set. WaitAny gives the index of a set signal, or -1 on timeout. The timed
 * tests set the signal from a second thread after 20 ms while the main thread waits with a 5000 ms
 * limit, so only a missed wake-up fails them.
 */
#include "platform/Signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using kelvara::Signal;
using namespace std::chrono;

TEST(Signal, StaysSetUntilReset) {
    Signal s;
    EXPECT_FALSE(s.IsSet());
    EXPECT_FALSE(s.WaitFor(0));
    s.Set();
    EXPECT_TRUE(s.IsSet());
    EXPECT_TRUE(s.WaitFor(0));
    EXPECT_TRUE(s.WaitFor(10));  // manual reset: waiting does not consume it
    s.Reset();
    EXPECT_FALSE(s.IsSet());
}

TEST(Signal, WaitForTimesOutAndWakesOnSet) {
    Signal s;
    auto t0 = steady_clock::now();
    EXPECT_FALSE(s.WaitFor(30));
    // 25 ms leaves 5 ms of slack below the 30 ms timeout.
    EXPECT_GE(steady_clock::now() - t0, milliseconds(25));

    std::thread setter([&] {
        std::this_thread::sleep_for(milliseconds(20));
        s.Set();
    });
    EXPECT_TRUE(s.WaitFor(5000));
    setter.join();
}

TEST(Signal, WaitAnyReturnsIndexOfSetSignal) {
    Signal a, b, c;
    EXPECT_EQ(Signal::WaitAny({&a, &b, &c}, 0), -1);
    EXPECT_EQ(Signal::WaitAny({&a, &b, &c}, 20), -1);
    c.Set();
    EXPECT_EQ(Signal::WaitAny({&a, &b, &c}, 0), 2);
    b.Set();
    // With b and c both set, 1 comes back: the lowest set index wins.
    EXPECT_EQ(Signal::WaitAny({&a, &b, &c}, 0), 1);

    Signal x, y;
    std::thread setter([&] {
        std::this_thread::sleep_for(milliseconds(20));
        y.Set();
    });
    EXPECT_EQ(Signal::WaitAny({&x, &y}, 5000), 1);
    setter.join();
}

TEST(Signal, WaitAnyNeverMissesASetRacingWithTheWait) {
    for (int i = 0; i < 300; ++i) {
        Signal a, b;
        // The setter may run before, during or after WaitAny starts; odd rounds set a and even
        // rounds set b.
        std::thread setter([&] { (i % 2 ? a : b).Set(); });
        EXPECT_EQ(Signal::WaitAny({&a, &b}, 5000), i % 2 ? 0 : 1);
        setter.join();
    }
}

TEST(Signal, ListenerRunsOnEverySet) {
    Signal s;
    int calls = 0;
    s.SetListener([&] { ++calls; });
    s.Set();
    s.Set();
    EXPECT_EQ(calls, 2);
}
