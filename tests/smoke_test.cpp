/*
 * Two generators given the same seed must agree on their first 64-bit draw.
 */
#include <gtest/gtest.h>
#include "platform/random.h"
TEST(Smoke, RandomIsRepeatable) {
    platform::Random a(7), b(7);
    EXPECT_EQ(a.NextU64(), b.NextU64());
}
