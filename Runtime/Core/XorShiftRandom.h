#pragma once
// XorShiftRandom: the 128-bit xorshift generator of the legacy particles. Seeding spreads one
// 32-bit seed over the four words (each the last times 1812433253 plus 1); every step shifts the
// words along and returns the new last word. GetFloat01 takes its low 23 bits into [0, 1).
//
// Not locked: each user owns its generator.

#include <cstdint>

struct XorShiftRandom
{
    uint32_t x = 0, y = 0, z = 0, w = 0;

    explicit XorShiftRandom(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    float GetFloat01() { return static_cast<float>(Next() & 0x7FFFFFu) * (1.0f / 8388607.0f); }
};

// A value between a and b from one draw r in [0, 1): a r + b (1 - r), in that operand order.
inline float RangedRandom(XorShiftRandom& random, float a, float b)
{
    const float r = random.GetFloat01();
    return a * r + b * (1.0f - r);
}
