#include "Runtime/Meshes/Noise/PerlinNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

// Values worked out from the algorithm in double precision, away from lattice points; the float
// evaluation agrees to well within the tolerance.
TEST(PerlinNoise, ValuesAtSamplePoints)
{
    struct Case
    {
        float x, y, expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, -0.25f},
        {0.25f, 0.75f, -0.07763671875f},
        {1.3f, 2.7f, 0.15553656f},
        {10.1f, 3.9f, 0.01527611f},
        {100.5f, 200.25f, -0.362060546875f},
        {255.5f, 0.5f, -0.25f},
        {0.75f, 0.0f, -0.146484375f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PerlinNoise2D(c.x, c.y), c.expected, 1e-5f) << c.x << ", " << c.y;
}

TEST(PerlinNoise, ZeroAtEveryLatticePoint)
{
    for (int x = 0; x < 300; x += 7)
        for (int y = 0; y < 300; y += 11)
            EXPECT_EQ(PerlinNoise2D(float(x), float(y)), 0.0f) << x << ", " << y;
    EXPECT_EQ(PerlinNoise2D(3.0f, 7.0f), 0.0f);
    EXPECT_EQ(PerlinNoise2D(-3.0f, -7.0f), 0.0f);
}

TEST(PerlinNoise, MirroredAboutBothAxes)
{
    const float points[][2] = {{0.3f, 0.6f}, {12.75f, 3.125f}, {200.9f, 17.2f}};
    for (const auto& p : points)
    {
        const float value = PerlinNoise2D(p[0], p[1]);
        EXPECT_EQ(PerlinNoise2D(-p[0], p[1]), value);
        EXPECT_EQ(PerlinNoise2D(p[0], -p[1]), value);
        EXPECT_EQ(PerlinNoise2D(-p[0], -p[1]), value);
    }
}

// Exact fractions (multiples of 1/8) keep x + 256 exact in single precision, so the periodic
// values are bit for bit the same.
TEST(PerlinNoise, RepeatsWithPeriod256)
{
    for (float x = 0.125f; x < 20.0f; x += 1.375f)
        for (float y = 0.25f; y < 20.0f; y += 2.625f)
        {
            const float value = PerlinNoise2D(x, y);
            EXPECT_EQ(PerlinNoise2D(x + 256.0f, y), value);
            EXPECT_EQ(PerlinNoise2D(x, y + 256.0f), value);
            EXPECT_EQ(PerlinNoise2D(x + 512.0f, y + 256.0f), value);
        }
}

TEST(PerlinNoise, TableIsAPermutationRepeatedOnce)
{
    std::set<int> seen;
    for (int i = 0; i < 256; ++i)
    {
        seen.insert(kPerlinPermutation[i]);
        EXPECT_EQ(kPerlinPermutation[i + 256], kPerlinPermutation[i]);
    }
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 255);
    EXPECT_EQ(kPerlinPermutation[0], 151);
    EXPECT_EQ(kPerlinPermutation[5], 15);
}

// Gradient noise stays within its bounds and varies between lattice points.
TEST(PerlinNoise, BoundedAndNotFlat)
{
    float low = 1.0f, high = -1.0f;
    for (int i = 0; i < 4000; ++i)
    {
        const float v = PerlinNoise2D(i * 0.173f, i * 0.311f);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, -1.0f);
    EXPECT_LE(high, 1.0f);
    EXPECT_LT(low, -0.3f);
    EXPECT_GT(high, 0.3f);
}

// Coordinates beyond the int range stay defined: there every float is a whole number, so they lie
// on the lattice; infinities and NaN give the lattice value too.
TEST(PerlinNoise, HugeAndNonFiniteCoordinates)
{
    EXPECT_EQ(PerlinNoise2D(6.87195e10f, 0.5f), PerlinNoise2D(0.0f, 0.5f));
    EXPECT_EQ(PerlinNoise2D(3.0e38f, -3.0e38f), 0.0f);
    EXPECT_EQ(PerlinNoise2D(std::numeric_limits<float>::infinity(), 0.5f), 0.0f);
    EXPECT_EQ(PerlinNoise2D(0.5f, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Below 2^24 the fraction survives, and the value is the one of the same point 256 cells down.
    EXPECT_EQ(PerlinNoise2D(65536.0f + 10.5f, 3.25f), PerlinNoise2D(10.5f, 3.25f));
}
