#pragma once
// Shared by the matrix and vertex kernel tests: seeded random floats that reach the corners of
// single precision, and a bit-for-bit comparison that names the first differing float.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "Runtime/Core/Matrix4x4f.h"

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Floats for comparing two implementations: mostly ordinary values, and a good share of values
// where an implementation that flushed, fused, reordered or widened would give different bits:
// subnormals, signed zeros, infinities, the largest and smallest normals and magnitudes whose
// products overflow or underflow. Never NaN (NaNs arise from the arithmetic, e.g. inf · 0).
class KernelRandom
{
public:
    explicit KernelRandom(uint32_t seed) : m_Engine(seed) {}

    float Moderate(float range = 4.0f) { return std::uniform_real_distribution<float>(-range, range)(m_Engine); }

    int Index(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_Engine); }

    uint32_t Word() { return static_cast<uint32_t>(m_Engine()); }

    float Any()
    {
        const int kind = Index(20);
        if (kind < 8)
            return Moderate();
        if (kind < 11)
        {
            // Any non-NaN bit pattern: every exponent equally likely.
            uint32_t bits;
            do
                bits = Word();
            while ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0);
            return FloatFromBits(bits);
        }
        if (kind < 13)
            return FloatFromBits((Word() & 0x807FFFFFu) | 1u); // a subnormal of either sign
        if (kind < 15)
        {
            const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(), FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN,
                                      std::numeric_limits<float>::denorm_min(), 1.0f, -1.0f};
            return specials[Index(static_cast<int>(sizeof(specials) / sizeof(specials[0])))];
        }
        // Ordinary mantissas near the ends of the exponent range.
        return std::ldexp(Moderate(), Index(2) ? Index(40) - 150 : Index(40) + 90);
    }

    void Fill(float* values, size_t count, bool extremes)
    {
        for (size_t i = 0; i < count; ++i)
            values[i] = extremes ? Any() : Moderate();
    }

    Matrix4x4f Matrix(bool extremes)
    {
        Matrix4x4f m;
        Fill(m.m_Data, 16, extremes);
        return m;
    }

private:
    std::mt19937 m_Engine;
};

// Compares byte ranges float by float (all kernel outputs are runs of 4-byte words).
inline ::testing::AssertionResult SameBits(const void* expected, const void* actual, size_t bytes)
{
    const unsigned char* a = static_cast<const unsigned char*>(expected);
    const unsigned char* b = static_cast<const unsigned char*>(actual);
    for (size_t offset = 0; offset < bytes; offset += 4)
    {
        uint32_t wordA = 0, wordB = 0;
        const size_t size = bytes - offset < 4 ? bytes - offset : 4;
        std::memcpy(&wordA, a + offset, size);
        std::memcpy(&wordB, b + offset, size);
        if (wordA != wordB)
        {
            char text[160];
            std::snprintf(text, sizeof(text), "word %zu (byte %zu) differs: 0x%08x (%g) expected, 0x%08x (%g) found",
                          offset / 4, offset, wordA, FloatFromBits(wordA), wordB, FloatFromBits(wordB));
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

inline Matrix4x4f IdentityMatrix()
{
    Matrix4x4f m;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

inline Matrix4x4f TranslationMatrix(float x, float y, float z)
{
    Matrix4x4f m = IdentityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

inline Matrix4x4f ScaleMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
    return m;
}
