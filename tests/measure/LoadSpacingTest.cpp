// Load positions even in current, placed from two readings of the bench as the CLI takes them.
#include "measure/LoadSpacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "BenchSweep.h"

namespace kelvara::measure {
namespace {

TEST(LoadSpacing, CurrentsStepEvenlyFromOpenCircuitToFullScale) {
    for (double resistance : {0.3, 1.5, 6.0}) {
        SCOPED_TRACE(resistance);
        bench::Bench b;
        b.resistance = resistance;
        std::mt19937 random(1);
        const SweepPoint open = bench::PointAt(b, 0, 0, random);
        const SweepPoint full = bench::PointAt(b, 255, 0, random);
        // The board's own load voltage, ULoad behind the LOAD shunt.
        const double uext = full.values.ULoad - full.values.ILoad * static_cast<double>(full.values.RLoad);
        const auto ratio = SourceToLoadRatio(open.values.UGen, uext);
        ASSERT_TRUE(ratio);
        const int count = 12;
        const auto positions = CurrentSpacedPositions(count, *ratio);
        ASSERT_EQ(positions.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(positions.front(), 0);
        EXPECT_EQ(positions.back(), 255);
        auto ampsAt = [&](int position) {
            return bench::PointAt(b, static_cast<std::uint8_t>(std::clamp(position, 0, 255)), 0, random).values.IGen /
                   static_cast<double>(full.values.IGen);
        };
        for (int k = 0; k < count; ++k) {
            // One load position is the finest step there is: the target lies within one step of
            // the current reached.
            const int p = positions[static_cast<std::size_t>(k)];
            const double step = std::max(ampsAt(p + 1) - ampsAt(p), ampsAt(p) - ampsAt(p - 1));
            EXPECT_NEAR(ampsAt(p), static_cast<double>(k) / (count - 1), step + 1e-9) << "point " << k;
        }
    }
}

TEST(LoadSpacing, PositionsStayDistinctAndReadingsThatCannotPlaceThemAreRefused) {
    const auto crowded = CurrentSpacedPositions(40, 50);  // a stiff source: the low currents crowd
    for (std::size_t i = 1; i < crowded.size(); ++i) EXPECT_GT(crowded[i], crowded[i - 1]) << i;
    EXPECT_EQ(crowded.back(), 255);
    EXPECT_FALSE(SourceToLoadRatio(2.0, 0.0));    // no voltage across the load
    EXPECT_FALSE(SourceToLoadRatio(2.0, 2.5));    // more than open circuit
    EXPECT_FALSE(SourceToLoadRatio(NAN, 1.0));
    EXPECT_NEAR(*SourceToLoadRatio(3.0, 1.0), 2.0, 1e-12);
}

}  // namespace
}  // namespace kelvara::measure
