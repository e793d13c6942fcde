#include <gtest/gtest.h>

#include "Runtime/Core/dynamic_bitset.h"

TEST(DynamicBitset, GrowingKeepsTheBitsAndFillsOnlyTheNewOnes)
{
    dynamic_bitset bits(20);
    bits.set(3);
    bits.set(19);
    // Growing with ones inside the old last word and across into new words.
    bits.resize(70, true);
    for (size_t i = 0; i < 70; ++i)
    {
        const bool expected = i == 3 || i >= 19;
        EXPECT_EQ(bits.test(i), expected) << i;
    }
    ASSERT_EQ(bits.num_blocks(), 3u);
    // The last word holds 6 used bits; the 26 beyond the size stay 0.
    EXPECT_EQ(bits.blocks()[2], 0x3Fu);
}

TEST(DynamicBitset, ShrinkingClearsTheBitsBeyondTheSize)
{
    dynamic_bitset bits(64, true);
    bits.resize(33);
    EXPECT_EQ(bits.blocks()[1], 1u);
    // Growing again with zeros does not bring the old bits back.
    bits.resize(64, false);
    EXPECT_FALSE(bits.test(40));
    EXPECT_TRUE(bits.test(32));
}

TEST(DynamicBitset, PositionsOutsideTheSizeReadZeroAndIgnoreWrites)
{
    dynamic_bitset bits(10);
    bits.set(10);
    bits.set(1000);
    EXPECT_FALSE(bits.test(10));
    EXPECT_FALSE(bits.any());
    bits.set(9);
    EXPECT_TRUE(bits.any());
    bits.reset();
    EXPECT_FALSE(bits.any());
    EXPECT_EQ(bits.size(), 10u);
}
