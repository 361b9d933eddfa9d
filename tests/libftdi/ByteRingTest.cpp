#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "link/libftdi/ByteRing.h"

namespace kelvara {
namespace {

using std::chrono::milliseconds;

TEST(ByteRing, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
    ByteRing ring(5);
    const std::uint8_t first[] = {1, 2, 3, 4};
    EXPECT_EQ(ring.Push(first, 4), 4u);
    std::uint8_t out[8] = {};
    EXPECT_EQ(ring.Pop(out, 3), 3u);
    const std::uint8_t second[] = {5, 6, 7, 8, 9};
    EXPECT_EQ(ring.Push(second, 5), 4u);   // room for four only
    EXPECT_EQ(ring.Room(), 0u);
    EXPECT_EQ(ring.Pop(out, 8), 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 5), (std::vector<std::uint8_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(ring.Size(), 0u);
}

// A small ring between a fast producer and a consumer of odd-sized reads: every byte arrives
// once, in order, through many wraps and many full-ring waits.
TEST(ByteRing, ConcurrentFillAndReadLoseNothing) {
    constexpr std::size_t kTotal = 200000;
    ByteRing ring(37);
    std::thread producer([&] {
        std::uint8_t chunk[23];
        std::size_t sent = 0;
        while (sent < kTotal) {
            if (ring.WaitForRoom(milliseconds(1000)) == 0) continue;
            std::size_t n = std::min(sizeof chunk, kTotal - sent);
            for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<std::uint8_t>((sent + i) % 251);
            // Push takes what fits; the rest is offered again on the next round.
            sent += ring.Push(chunk, n);
        }
    });
    std::size_t received = 0;
    std::size_t mismatches = 0;
    std::uint8_t out[17];
    while (received < kTotal) {
        ring.WaitForBytes(1 + received % 17, milliseconds(1000));
        std::size_t n = ring.Pop(out, 1 + received % 17);
        for (std::size_t i = 0; i < n; ++i) {
            if (out[i] != static_cast<std::uint8_t>((received + i) % 251)) ++mismatches;
        }
        received += n;
    }
    producer.join();
    EXPECT_EQ(received, kTotal);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(ring.Size(), 0u);
}

TEST(ByteRing, EndWakesAWaitingReaderAndKeepsWhatIsIn) {
    ByteRing ring(16);
    const std::uint8_t byte = 42;
    ring.Push(&byte, 1);
    std::size_t seen = 0;
    std::thread reader([&] { seen = ring.WaitForBytes(8, milliseconds(60000)); });
    ring.End();
    reader.join();   // would take a minute without the wake-up
    EXPECT_EQ(seen, 1u);
    EXPECT_TRUE(ring.Ended());
    std::uint8_t out = 0;
    EXPECT_EQ(ring.Pop(&out, 1), 1u);
    EXPECT_EQ(out, 42);
}

}  // namespace
}  // namespace kelvara
