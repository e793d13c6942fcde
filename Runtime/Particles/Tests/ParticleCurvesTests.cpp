// The per-particle random values and the min-max curves and gradients.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/ParticleCurves.h"

namespace
{
// Keys are listed in time order; each Keyframe is time, value, incoming slope and outgoing slope.
AnimationCurve CurveOf(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.Assign(keys.begin(), keys.end());
    return curve;
}
} // namespace

TEST(ParticleRandomTest, TheGeneratorsSeedAndDrawBitExactly)
{
    // With the default seed x is 0, and each following word is the one before times 1812433253
    // plus 1: y = 1, then z = 0x6C078965 + 1.
    const Rand fresh;
    EXPECT_EQ(fresh.x, 0u);
    EXPECT_EQ(fresh.y, 1u);
    EXPECT_EQ(fresh.z, 0x6C078966u);
    EXPECT_EQ(fresh.w, 0x714ACB3Fu);
    // The per-particle value is the first draw of a generator seeded with seed + offset.
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu})
    {
        // The sum wraps in 32 bits: seed 0xFFFFFFFF gives 2527743458. The low 23 bits of the draw,
        // divided by 2^23 - 1, give a value from 0 to 1 with both ends possible.
        Rand r(seed + 2527743459u);
        EXPECT_EQ(RandomFromSeed(seed, 2527743459u), static_cast<float>(r.Get() & 0x7FFFFFu) * (1.0f / 8388607.0f)) << seed;
        // Asking twice gives the same value because no generator state outlives the call.
        EXPECT_EQ(RandomFromSeed(seed, 7u), RandomFromSeed(seed, 7u));
    }
    // The counter is shared by the whole process, so it is reset before its values are compared.
    ResetSeedCounter();
    EXPECT_EQ(NextSeedCounter(), 4920u);
    EXPECT_EQ(NextSeedCounter(), 4921u);
}

TEST(MinMaxCurveTest, EveryModeEvaluatesItsOwnFormula)
{
    MinMaxCurve curve;
    curve.scalar = 2.0f;
    curve.maxCurve = CurveOf({Keyframe(0.0f, 1.0f, 0.0f, 2.0f), Keyframe(1.0f, 3.0f, 2.0f, 0.0f)});
    curve.minCurve = CurveOf({Keyframe(0.0f, -1.0f, 0.0f, 0.0f), Keyframe(1.0f, -1.0f, 0.0f, 0.0f)});
    struct Case
    {
        int16_t mode;
        float t, r, expected;
    } cases[] = {
        {kMMCScalar, 0.3f, 0.9f, 2.0f},        // ignores t and r
        {kMMCCurve, 0.5f, 0.9f, 4.0f},         // 2 x (1 + 2 x 0.5), the linear ramp
        {kMMCTwoCurves, 0.5f, 0.0f, -2.0f},    // r = 0: the min curve
        {kMMCTwoCurves, 0.5f, 1.0f, 4.0f},     // r = 1: the max curve
        {kMMCTwoCurves, 0.5f, 0.25f, -0.5f},   // 0.75 x -2 + 0.25 x 4
        {kMMCTwoConstants, 0.9f, 0.5f, 0.0f},  // the first keys only: (-2 + 2) / 2
    };
    for (const Case& c : cases)
    {
        curve.minMaxState = c.mode;
        for (bool optimized : {true, false})
        {
            // Built again on each pass, after the mode is set, because the second pass clears
            // isOptimized to force evaluation from the keys. Both routes must give the same value.
            curve.BuildPolynomial();
            if (!optimized)
                curve.isOptimized = false;
            EXPECT_NEAR(curve.Evaluate(c.t, c.r), c.expected, 1e-5f) << "mode " << c.mode << " optimized " << optimized;
        }
    }
}

TEST(MinMaxCurveTest, OnlyCurvesOfUpToThreeKeysSpanningTheUnitAreOptimized)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    // Three keys make two segments, which meet at the middle key's time; that is the split of 0.5.
    curve.maxCurve = CurveOf({Keyframe(0.0f, 0.0f, 0.0f, 0.0f), Keyframe(0.5f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 0.0f, 0.0f, 0.0f)});
    ASSERT_TRUE(curve.BuildPolynomial());
    EXPECT_FLOAT_EQ(curve.maxPoly.split, 0.5f);
    // The polynomial form agrees with the keys everywhere.
    for (float t : {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.99f})
        EXPECT_NEAR(curve.Evaluate(t, 1.0f), curve.maxCurve.Evaluate(t), 1e-5f) << t;
    EXPECT_NEAR(curve.FindMinMax().second, 1.0f, 1e-5f);

    // The first key at 0.1 leaves the start of the unit range uncovered, so no polynomial is built
    // and Evaluate goes back to the keys. The result equals the bare curve because the scalar is
    // left at its default.
    curve.maxCurve = CurveOf({Keyframe(0.1f, 0.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)});
    EXPECT_FALSE(curve.BuildPolynomial());
    EXPECT_NEAR(curve.Evaluate(0.55f, 1.0f), curve.maxCurve.Evaluate(0.55f), 1e-6f);

    std::vector<Keyframe> keys;
    for (int i = 0; i < 10; ++i)
        keys.push_back(Keyframe(i / 9.0f, float(i % 2), 0.0f, 0.0f));
    // Four keys, at times 0 to 3/9, fail to build yet still count as supported; all ten do not.
    // IsPolynomialSupported is thus a wider test than a successful BuildPolynomial.
    curve.maxCurve.Assign(keys.data(), keys.data() + 4);
    EXPECT_FALSE(curve.BuildPolynomial());
    EXPECT_TRUE(curve.IsPolynomialSupported());
    curve.maxCurve.Assign(keys.data(), keys.data() + keys.size());
    EXPECT_FALSE(curve.IsPolynomialSupported());
}

TEST(MinMaxCurveTest, RangesOfValuesAndIntegrals)
{
    MinMaxCurve constant;
    constant.scalar = 5.0f;
    EXPECT_EQ(constant.FindMinMax(), std::make_pair(5.0f, 5.0f));
    // The integral of a constant 5 over the unit range runs from 0 to 5, so the minimum is at the
    // start and not 5.
    const auto integrated = constant.FindMinMaxIntegrated();
    EXPECT_NEAR(integrated.first, 0.0f, 1e-6f);
    EXPECT_NEAR(integrated.second, 5.0f, 1e-5f);

    // A ramp 0 -> 2: its integral t^2 ends at 1, its double integral t^3 / 3 at 1/3.
    MinMaxCurve ramp;
    ramp.minMaxState = kMMCCurve;
    ramp.maxCurve = CurveOf({Keyframe(0.0f, 0.0f, 2.0f, 2.0f), Keyframe(1.0f, 2.0f, 2.0f, 2.0f)});
    ramp.BuildPolynomial();
    EXPECT_NEAR(ramp.FindMinMaxIntegrated().second, 1.0f, 1e-4f);
    EXPECT_NEAR(ramp.FindMinMaxDoubleIntegrated().second, 1.0f / 3.0f, 1e-3f);
    // DoubleIntegrate changes the polynomial in place, so it is applied to a copy and the ramp
    // keeps its own.
    PolynomialCurve2 poly = ramp.maxPoly;
    poly.DoubleIntegrate();
    EXPECT_NEAR(poly.EvaluateDoubleIntegrated(1.0f), 1.0f / 3.0f, 1e-5f);
}

TEST(MinMaxGradientTest, RandomColoursInterpolateEachByteByTheWeight)
{
    MinMaxGradient gradient;
    gradient.minColor = ColorRGBA32(0, 100, 255, 10);
    gradient.maxColor = ColorRGBA32(255, 0, 255, 20);
    gradient.minMaxState = kMMGRandomBetweenTwoColors;
    // a + floor((b - a) w / 256): the downward channel floors towards minus infinity.
    EXPECT_EQ(gradient.Evaluate(0.0f, 128), ColorRGBA32(127, 50, 255, 15));
    // Weight 1 barely moves a rising channel but already lowers a falling one: red is floor(255 /
    // 256) = 0, green is 100 + floor(-100 / 256) = 99.
    EXPECT_EQ(gradient.Evaluate(0.0f, 1), ColorRGBA32(0, 99, 255, 10));
    gradient.minMaxState = kMMGColor;
    // The single-colour mode takes maxColor whatever the time and weight.
    EXPECT_EQ(gradient.Evaluate(0.7f, 3), gradient.maxColor);
    // The merged table gives the gradient's own colours.
    gradient.minMaxState = kMMGGradient;
    const GradientColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    gradient.maxGradient.SetColorKeys(keys, 2);
    OptimizedGradient tables[2];
    gradient.InitializeOptimized(tables);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        // The gradient runs from red to blue, so only these two channels vary. One step of
        // difference is allowed for the rounding in the table form.
        const ColorRGBA32 a = gradient.Evaluate(t, 0), b = gradient.EvaluateOptimized(tables, t, 0);
        EXPECT_NEAR(a.r, b.r, 1) << t;
        EXPECT_NEAR(a.b, b.b, 1) << t;
    }
}

TEST(MinMaxCurveTest, TheStoredFormRoundTripsAndRebuildsThePolynomial)
{
    MinMaxCurve curve;
    curve.scalar = 3.0f;
    curve.minMaxState = kMMCCurve;
    curve.maxCurve = CurveOf({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
    // The polynomial of this curve was not built before writing, so isOptimized on the copy comes
    // from the read itself.
    dynamic_array<uint8_t> bytes = WriteRecordBytes(curve);
    MinMaxCurve read;
    ReadRecordBytes(read, bytes);
    EXPECT_TRUE(read.isOptimized);
    // The ramp gives 0.5 at t = 0.5, times the stored scalar of 3.
    EXPECT_NEAR(read.Evaluate(0.5f, 0.0f), 1.5f, 1e-5f);
    EXPECT_EQ(WriteRecordBytes(read).size(), bytes.size());
    EXPECT_EQ(bytes.size() % 4, 0u);
}
