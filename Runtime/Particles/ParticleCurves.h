#pragma once
// The values particle modules evaluate per particle: MinMaxCurve (a number) and MinMaxGradient (a
// colour), each a constant, a curve over a normalised time, or a random pick between two
// constants or two curves; the pick comes from the particle's seed (RandomFromSeed), so a
// particle keeps its values for life and jobs share no generator. Rand is the small xorshift
// generator of the modules that draw a stream of numbers.
//
// A curve of at most three keys spanning 0..1 is turned into two cubic segments after every read
// and scalar change (BuildPolynomial), so that a per-particle evaluation is one comparison and one
// cubic; other curves are evaluated by keys.
//
// Stored forms: MinMaxCurve "scalar" (float), "maxCurve", "minCurve" (AnimationCurve),
// "minMaxState" (SInt16), aligned; MinMaxGradient "maxGradient", "minGradient" (GradientNEW),
// "minColor", "maxColor" (ColorRGBA), "minMaxState" (SInt16), aligned.
//
// Evaluation is safe on any thread once built; building and transfer are the owner's.

#include <cstdint>
#include <utility>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Gradient.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"

// --- Random values ----------------------------------------------------------------------------

// Seeding constant of the xorshift generators.
inline constexpr uint32_t kRandSeedMultiplier = 1812433253u;

// The modules' xorshift-128 generator; a new one is in the state of seed 0.
class Rand
{
public:
    Rand() { SetSeed(0); }
    explicit Rand(uint32_t seed) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * kRandSeedMultiplier + 1u;
        z = y * kRandSeedMultiplier + 1u;
        w = z * kRandSeedMultiplier + 1u;
    }
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // In [0, 1].
    float GetFloat() { return static_cast<float>(Get() & 0x7FFFFFu) * (1.0f / 8388607.0f); }

    uint32_t x = 0, y = 0, z = 0, w = 0;
};

// min x u + max x (1 - u) with one draw u.
inline float RangedRandom(Rand& r, float min, float max)
{
    const float u = r.GetFloat();
    return min * u + max * (1.0f - u);
}
// An integer in [min, max) (min when the range is empty).
inline int RangedRandom(Rand& r, int min, int max)
{
    return max > min ? min + static_cast<int>(r.Get() % static_cast<uint32_t>(max - min)) : min;
}

// The per-particle random value of a property: the low 23 bits of the first output of a generator
// seeded with seed + offset, scaled to [0, 1].
inline uint32_t RandomBitsFromSeed(uint32_t seed, uint32_t offset)
{
    const uint32_t x = seed + offset;
    const uint32_t w = x * 1790253981u + 1900727103u;
    const uint32_t t = x ^ (x << 11);
    return (w ^ (w >> 19) ^ t ^ (t >> 8)) & 0x7FFFFFu;
}
inline float RandomFromSeed(uint32_t seed, uint32_t offset)
{
    return static_cast<float>(RandomBitsFromSeed(seed, offset)) * (1.0f / 8388607.0f);
}
// The top 8 of the same 23 bits: the weight (0 .. 255) that picks a colour between two.
inline uint32_t RandomByteFromSeed(uint32_t seed, uint32_t offset) { return RandomBitsFromSeed(seed, offset) >> 15; }

// A process-wide counter (starting after 4919): the seed of systems without a seed of their own.
uint32_t NextSeedCounter();
// Puts the counter back to its start (tests).
void ResetSeedCounter();

// Maps a speed range to 0 .. 1 for the by-speed modules: t = |velocity| x scale + offset, cut to
// 0 .. 1 (not a number counts as 0), scale and offset taken once from the range.
struct SpeedRangeMap
{
    explicit SpeedRangeMap(const Vector2f& range);
    float operator()(const Vector3f& velocity) const;
    float scale;
    float offset;
};

// --- Polynomial forms -------------------------------------------------------------------------

// Two cubic segments: segment 0 for t <= split (u = t), segment 1 after it (u = t - split).
struct PolynomialCurve2
{
    float segments[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}}; // a, b, c, d: ((a u + b) u + c) u + d
    float split = 1.0f;
    float integralSegment0 = 0.0f; // the integral of segment 0 over [0, split], before integration

    // False when the curve has more than 3 keys or (with 2 or 3) does not span 0..1.
    bool BuildOptimized(const AnimationCurve& curve, float scale);
    float Evaluate(float t) const
    {
        const int s = t <= split ? 0 : 1;
        const float u = s == 0 ? t : t - split;
        const float* c = segments[s];
        return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
    }
    // In place: the coefficients become those of the first (second) integral of each segment.
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    // The range of values over [0, 1] (the segments' ends and the roots of the derivative).
    std::pair<float, float> FindMinMax() const;
    // The same for a form that was integrated once: quartic segments u (((a u + b) u + c) u + d).
    std::pair<float, float> FindMinMaxIntegrated() const;
};

// --- MinMaxCurve --------------------------------------------------------------------------------

enum MinMaxCurveState : int16_t
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3,
};

class MinMaxCurve
{
public:
    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // t the normalised time, r the per-particle random value in [0, 1].
    float Evaluate(float t, float r) const
    {
        if (minMaxState == kMMCTwoConstants)
            return EvaluateTwoConstants(r);
        if (minMaxState == kMMCScalar)
            return scalar;
        // One curve: its two forms are the same, and r has nothing to pick.
        if (isOptimized && minMaxState == kMMCCurve)
            return maxPoly.Evaluate(t);
        if (isOptimized)
            return (1.0f - r) * minPoly.Evaluate(t) + r * maxPoly.Evaluate(t);
        return EvaluateSlow(t, r);
    }
    // Whether the value depends on the particle's random r (two curves or two constants).
    bool UsesRandom() const { return minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants; }
    // Rebuilds both polynomial forms with the current scalar; the result is stored in isOptimized.
    bool BuildPolynomial();
    // The range over t in [0, 1] for any r.
    std::pair<float, float> FindMinMax() const;
    // The ranges of the first and second integral over [0, 1].
    std::pair<float, float> FindMinMaxIntegrated() const;
    std::pair<float, float> FindMinMaxDoubleIntegrated() const;
    // At most 8 polynomial segments in every curve the mode uses.
    bool IsPolynomialSupported() const;

    void SetScalar(float value)
    {
        scalar = value;
        BuildPolynomial();
    }

    PolynomialCurve2 maxPoly;
    PolynomialCurve2 minPoly;
    float scalar = 1.0f;
    int16_t minMaxState = kMMCScalar;
    bool isOptimized = false;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

private:
    float EvaluateTwoConstants(float r) const;
    float EvaluateSlow(float t, float r) const;
};

// --- MinMaxGradient -----------------------------------------------------------------------------

enum MinMaxGradientState : int16_t
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGRandomBetweenTwoColors = 2,
    kMMGRandomBetweenTwoGradients = 3,
};

// Every channel separately: a + floor((b - a) x w / 256).
inline ColorRGBA32 Lerp8(ColorRGBA32 a, ColorRGBA32 b, uint32_t w)
{
    auto channel = [w](uint8_t x, uint8_t y) {
        const int d = (static_cast<int>(y) - static_cast<int>(x)) * static_cast<int>(w);
        // Floor division by 256 (an arithmetic shift rounds towards minus infinity).
        return static_cast<uint8_t>(static_cast<int>(x) + (d >> 8));
    };
    return ColorRGBA32(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
}

// A gradient's merged key table, for loops that evaluate it for many particles.
struct OptimizedGradient
{
    GradientMergedTable table;
    ColorRGBA32 Evaluate(float t) const;
};

class MinMaxGradient
{
public:
    MinMaxGradient();

    static const char* GetTypeString() { return "MinMaxGradient"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // w is the random weight 0..255.
    ColorRGBA32 Evaluate(float t, uint32_t w) const;
    // Builds the merged tables of maxGradient (out[0]) and, in mode 3, of minGradient (out[1]).
    void InitializeOptimized(OptimizedGradient out[2]) const;
    // Evaluate with the tables of InitializeOptimized.
    ColorRGBA32 EvaluateOptimized(const OptimizedGradient tables[2], float t, uint32_t w) const;

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor {255, 255, 255, 255};
    ColorRGBA32 maxColor {255, 255, 255, 255};
    int16_t minMaxState = kMMGColor;
};

// The first (or, with twice, the second) integral of a curve over the normalized age [0, age] at
// a particle's random r, for the closed-form (procedural) steps of the modules. The polynomial
// forms are integrated once, when the integral is set up; curves without one are integrated by
// Simpson's rule over 64 intervals of the general evaluation. The curve must outlive it.
class MinMaxCurveIntegral
{
public:
    explicit MinMaxCurveIntegral(const MinMaxCurve& curve, bool twice = false);
    float operator()(float age, float r) const;

private:
    const MinMaxCurve& m_Curve;
    PolynomialCurve2 m_Max;
    PolynomialCurve2 m_Min;
    bool m_Twice;
};
