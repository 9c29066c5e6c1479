// The seedable random source: repeatable sequences and the bounds of its ranges.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/core/random.h"

namespace platform_test {
namespace {

using platform::Random;

// Draws from sources with fixed seeds, so every run sees the same numbers and a failure can be
// repeated. The tests go from the raw 64-bit sequence to the ranges built on it. Integer ranges
// leave out their upper bound, while float ranges may land on it.
TEST(RandomTest, SameSeedGivesTheSameSequenceAndReseedingRestartsIt) {
    Random a(7), b(7), other(8);
    std::vector<uint64_t> first;
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        first.push_back(a.NextU64());
        EXPECT_EQ(first.back(), b.NextU64());
        differs |= first.back() != other.NextU64();
    }
    EXPECT_TRUE(differs);
    a.Seed(7);
    for (uint64_t v : first) EXPECT_EQ(a.NextU64(), v);
}

TEST(RandomTest, IntRangeExcludesTheUpperBoundAndCoversEveryValue) {
    struct Case {
        int lo, hi;
    };
    Random r(3);
    for (const Case c : {Case{0, 2}, Case{0, 5}, Case{-3, 2}, Case{10, 11}}) {
        SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << ")");
        // One counter for each value: [-3, 2) has five, and -3 counts at index 0. The two ASSERTs
        // keep the index inside the vector.
        std::vector<int> seen(c.hi - c.lo, 0);
        for (int i = 0; i < 2000; ++i) {
            int v = r.Range(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi);
            ++seen[v - c.lo];
        }
        for (int n : seen) EXPECT_GT(n, 0);
    }
    // The widest span still stays inside.
    for (int i = 0; i < 1000; ++i) EXPECT_LT(r.Range(INT_MIN, INT_MAX), INT_MAX);
}

// When the upper bound is not above the lower one, no value fits, and the lower bound comes back.
TEST(RandomTest, EmptyIntRangeReturnsTheLowerBound) {
    Random r(3);
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 3), 5);
    EXPECT_EQ(r.Range(-2, -7), -2);
}

TEST(RandomTest, FloatRangeStaysWithinBothBounds) {
    struct Case {
        float lo, hi;
    };
    Random r(11);
    for (const Case c : {Case{-0.5f, 0.5f}, Case{0, 1}, Case{0.1f, 0.3f}, Case{2, 2}, Case{-1000, 1e-3f}}) {
        SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "]");
        // Starting from the opposite ends lets the first draw replace both.
        float lowest = c.hi, highest = c.lo;
        for (int i = 0; i < 5000; ++i) {
            float v = r.Range(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LE(v, c.hi);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        // Spread over the range, not stuck near one end.
        EXPECT_LE(lowest, c.lo + (c.hi - c.lo) * 0.01f);
        // For -0.5 to 0.5 the 5000 draws must reach at least 0.49 above and -0.49 below. For 2 to
        // 2 both limits are 2.
        EXPECT_GE(highest, c.hi - (c.hi - c.lo) * 0.01f);
    }
}

TEST(RandomTest, TopmostDrawLandsExactlyOnTheUpperBound) {
    // The first draw of this seed is the largest the source makes: Value() == 1.
    constexpr uint64_t kTopDrawSeed = 8280086;
    ASSERT_EQ(Random(kTopDrawSeed).Value(), 1.0f);
    struct Case {
        float lo, hi;
    };
    // Rounding in lo + (hi - lo) can miss hi slightly, hence the exact comparison on uneven
    // bounds. Each case needs a new source, as only the first draw is the top one.
    for (const Case c : {Case{-0.5f, 0.5f}, Case{0.7f, 1.9f}, Case{-3.3f, 12.1f}}) {
        Random r(kTopDrawSeed);
        EXPECT_EQ(r.Range(c.lo, c.hi), c.hi) << "[" << c.lo << ", " << c.hi << "]";
    }
}

}  // namespace
}  // namespace platform_test
