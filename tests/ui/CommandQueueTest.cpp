// The command queue on its own: order, one command at a time, outcomes, and a stop that neither
// hangs on a command that never ends nor reports after it has returned.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "measure/CommandQueue.h"

namespace {

using namespace std::chrono_literals;
using kelvara::measure::CommandOrigin;
using kelvara::measure::CommandOutcome;
using kelvara::measure::CommandQueue;

// A board the test holds: each command waits until released; "?"-prefixed ones are not confirmed.
struct HeldBoard {
    // Guards every field below: Send runs on the queue's own thread while the test reads the
    // vectors and counters, so each access on either side takes this lock.
    std::mutex mutex;
    // Notified on each start, outcome and release, so that both WaitFor in the test and a Send
    // blocked on its release check their conditions again.
    std::condition_variable moved;
    std::vector<std::string> started;
    std::vector<CommandOutcome> outcomes;
    // Released is a total, not an increment: the n-th Send (started.size() is n after its push)
    // returns only once released >= n, so Release(3) lets the first three through in turn and no
    // more.
    int released = 0;
    int running = 0;
    // The highest value running ever reached; a queue that never overlaps two sends leaves it at
    // 1.
    int mostAtOnce = 0;

    // Returns false only for text starting with '?': rfind('?', 0) can match only at position 0,
    // so "?30 0 1" gives false and "16" or "hangs" gives true.
    bool Send(const std::string& text) {
        std::unique_lock lock(mutex);
        started.push_back(text);
        mostAtOnce = std::max(mostAtOnce, ++running);
        moved.notify_all();
        moved.wait(lock, [&] { return released >= static_cast<int>(started.size()); });
        --running;
        return text.rfind('?', 0) != 0;
    }
    void Heard(const CommandOutcome& outcome) {
        std::lock_guard lock(mutex);
        outcomes.push_back(outcome);
        moved.notify_all();
    }
    template <typename Condition>
    bool WaitFor(Condition condition) {
        std::unique_lock lock(mutex);
        // Bounded at ten seconds so that a queue that never moves fails the assertion instead of
        // hanging the test.
        return moved.wait_for(lock, 10s, condition);
    }
    void Release(int count) {
        std::lock_guard lock(mutex);
        released = count;
        moved.notify_all();
    }
};

TEST(CommandQueue, SendsInOrderOneAtATimeAndReportsEach) {
    HeldBoard board;
    // Both callbacks capture the board by reference; the queue is declared after it and so is
    // destroyed first.
    CommandQueue queue([&](const std::string& t) { return board.Send(t); },
                       [&](const CommandOutcome& o) { board.Heard(o); });
    queue.Post("16", CommandOrigin::Console);
    queue.Post("?30 0 1", CommandOrigin::Operator);
    queue.Post("02 10 0", CommandOrigin::Service);
    ASSERT_TRUE(board.WaitFor([&] { return board.started.size() == 1; }));
    // Three: the one blocked in Send counts as unfinished along with the two still waiting behind
    // it.
    EXPECT_EQ(queue.Unfinished(), 3u);
    board.Release(3);
    ASSERT_TRUE(board.WaitFor([&] { return board.outcomes.size() == 3; }));
    std::lock_guard lock(board.mutex);
    EXPECT_EQ(board.started, (std::vector<std::string>{"16", "?30 0 1", "02 10 0"}));
    // Only reaches 1 if the queue waited for each Send to return before starting the next.
    EXPECT_EQ(board.mostAtOnce, 1);
    ASSERT_EQ(board.outcomes.size(), 3u);
    EXPECT_TRUE(board.outcomes[0].confirmed);
    EXPECT_EQ(board.outcomes[0].origin, CommandOrigin::Console);
    EXPECT_FALSE(board.outcomes[1].confirmed);
    EXPECT_EQ(board.outcomes[1].text, "?30 0 1");
    EXPECT_EQ(board.outcomes[1].origin, CommandOrigin::Operator);
    EXPECT_EQ(board.outcomes[2].origin, CommandOrigin::Service);
}

TEST(CommandQueue, StopDropsWhatWaitsAndLeavesACommandThatNeverEnds) {
    // Shared and captured by value: the queue is destroyed while its thread is still blocked in
    // Send, and that thread must keep the board alive until it returns.
    auto board = std::make_shared<HeldBoard>();
    auto queue = std::make_unique<CommandQueue>([board](const std::string& t) { return board->Send(t); },
                                                [board](const CommandOutcome& o) { board->Heard(o); });
    queue->Post("hangs", CommandOrigin::Console);
    queue->Post("never sent", CommandOrigin::Console);
    ASSERT_TRUE(board->WaitFor([&] { return board->started.size() == 1; }));

    const auto before = std::chrono::steady_clock::now();
    // False because "hangs" is still blocked in Send; the elapsed time shows the 50 ms limit was
    // kept rather than waiting for the command.
    EXPECT_FALSE(queue->Stop(50ms)) << "the command in progress is still running";
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "a bounded wait";
    // Posted after the stop; the final check shows it is never started.
    queue->Post("after the stop", CommandOrigin::Console);
    // Destroying the queue here must not wait for the blocked command either, or the test would
    // never reach the release below.
    queue.reset();

    // Once the command ends, its thread finishes on its own and reports nothing more.
    board->Release(10);
    // Running drops back to 0 only when the blocked Send has returned, so the outcome check below
    // comes after the point where one could have been reported.
    ASSERT_TRUE(board->WaitFor([&] { return board->running == 0; }));
    std::lock_guard lock(board->mutex);
    EXPECT_EQ(board->started, std::vector<std::string>{"hangs"});
    EXPECT_TRUE(board->outcomes.empty());
}

TEST(CommandQueue, StopJoinsAnIdleQueueAtOnce) {
    HeldBoard board;
    // Released before anything is posted, so every Send returns at once.
    board.Release(100);
    CommandQueue queue([&](const std::string& t) { return board.Send(t); },
                       [&](const CommandOutcome& o) { board.Heard(o); });
    queue.Post("19", CommandOrigin::Operator);
    ASSERT_TRUE(board.WaitFor([&] { return board.outcomes.size() == 1; }));
    // With nothing in progress the stop joins and reports true without a timeout argument.
    EXPECT_TRUE(queue.Stop());
    EXPECT_EQ(queue.Unfinished(), 0u);
}

}  // namespace
