// The particle modules: colour and size over lifetime and by speed (on the drawn copies only),
// rotation over lifetime and by speed (on the step's angular velocity).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/ParticleSystemGeometry.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
class ParticleDrawModulesTest : public ParticleTest
{
protected:
    // Particles with a start lifetime of 1 at the given ages (1 - lifetime), at rest unless a speed
    // along X is given, white, size 1, seeds 1, 2, 3, ...
    void Fill(std::initializer_list<float> ages, std::initializer_list<float> speeds = {})
    {
        m_Particles.SetCount(ages.size());
        size_t i = 0;
        for (float age : ages)
        {
            m_Particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            m_Particles.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            m_Particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            m_Particles.size[i] = 1.0f;
            m_Particles.color[i] = ColorRGBA32(255, 255, 255, 255);
            m_Particles.randomSeed[i] = static_cast<uint32_t>(i + 1);
            m_Particles.startLifetime[i] = 1.0f;
            m_Particles.lifetime[i] = 1.0f - age;
            ++i;
        }
        i = 0;
        for (float speed : speeds)
        {
            // Split between the two velocities: the modules read their sum.
            m_Particles.velocity[i] = Vector3f(speed * 0.5f, 0.0f, 0.0f);
            m_Particles.animatedVelocity[i++] = Vector3f(speed * 0.5f, 0.0f, 0.0f);
        }
    }

    // The drawing pass of the system over every particle.
    void Draw(const ParticleSystem& system)
    {
        const size_t n = m_Particles.GetCount();
        m_Colors.assign(n, ColorRGBA32());
        m_Sizes.assign(n, 0.0f);
        ParticleRenderData rd {m_Colors.data(), m_Sizes.data(), nullptr, n};
        system.UpdateModulesNonIncremental(m_Particles, rd, 0, n);
    }

    static Gradient TwoKeys(ColorRGBAf from, ColorRGBAf to)
    {
        Gradient gradient;
        const GradientColorKey colors[2] = {{from, 0.0f}, {to, 1.0f}};
        const GradientAlphaKey alphas[2] = {{from.a, 0.0f}, {to.a, 1.0f}};
        gradient.SetKeys(colors, 2, alphas, 2);
        return gradient;
    }

    static AnimationCurve Line(float from, float to)
    {
        AnimationCurve curve;
        const Keyframe keys[2] = {Keyframe(0.0f, from, to - from, to - from), Keyframe(1.0f, to, to - from, to - from)};
        curve.Assign(keys, keys + 2);
        return curve;
    }

    ParticleBuffer m_Particles;
    std::vector<ColorRGBA32> m_Colors;
    std::vector<float> m_Sizes;
};
} // namespace

TEST(ParticleColorMultiplyTest, WhiteKeepsTheColourAndZeroClearsIt)
{
    EXPECT_EQ(MultiplyColor(ColorRGBA32(255, 255, 255, 255), ColorRGBA32(10, 20, 30, 40)), ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(MultiplyColor(ColorRGBA32(0, 0, 0, 0), ColorRGBA32(10, 20, 30, 40)), ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(MultiplyColor(ColorRGBA32(127, 127, 127, 255), ColorRGBA32(255, 255, 255, 255)), ColorRGBA32(127, 127, 127, 255));
}

TEST_F(ParticleDrawModulesTest, ColourOverLifetimeTintsTheDrawnCopyByAgeOnly)
{
    ParticleSystem& system = AddSystem();
    ColorModule& color = system.GetColorModule();
    color.enabled = true;
    color.gradient.minMaxState = kMMGGradient;
    color.gradient.maxGradient = TwoKeys(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1));
    Fill({0.0f, 0.5f, 1.0f, 0.0f});
    // A start lifetime of 0 (age not a number) is coloured as at age 0.
    m_Particles.startLifetime[3] = 0.0f;
    m_Particles.lifetime[3] = 0.0f;
    Draw(system);
    EXPECT_EQ(m_Colors[0], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(m_Colors[1], ColorRGBA32(127, 127, 127, 255));
    EXPECT_EQ(m_Colors[2], ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(m_Colors[3], ColorRGBA32(255, 255, 255, 255));
    // The stored colours stay as they were, so a second drawing gives the same result.
    EXPECT_EQ(m_Particles.color[1], ColorRGBA32(255, 255, 255, 255));
    Draw(system);
    EXPECT_EQ(m_Colors[1], ColorRGBA32(127, 127, 127, 255));
}

TEST_F(ParticleDrawModulesTest, RandomColoursArePickedPerParticleAndStayFixed)
{
    ParticleSystem& system = AddSystem();
    ColorModule& color = system.GetColorModule();
    color.enabled = true;
    color.gradient.minMaxState = kMMGRandomBetweenTwoColors;
    color.gradient.minColor = ColorRGBA32(0, 0, 0, 255);
    color.gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    Fill({0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    Draw(system);
    const std::vector<ColorRGBA32> first = m_Colors;
    int distinct = 0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ(first[i].r, first[i].g);
        EXPECT_LE(first[i].r, 254); // the byte never quite reaches the second colour
        // The seed's byte b weights black to white: (255 x b) >> 8.
        EXPECT_EQ(first[i].r, (255u * RandomByteFromSeed(m_Particles.randomSeed[i], kColorRandomOffset)) >> 8);
        distinct += i > 0 && first[i] != first[i - 1] ? 1 : 0;
    }
    EXPECT_GT(distinct, 4);
    // The age changes nothing in this mode; the seed decides.
    for (size_t i = 0; i < first.size(); ++i)
        m_Particles.lifetime[i] = 0.05f;
    Draw(system);
    EXPECT_EQ(m_Colors, first);
}

TEST_F(ParticleDrawModulesTest, ColourBySpeedMapsTheRangeAndMultipliesAfterLifetime)
{
    ParticleSystem& system = AddSystem();
    ColorBySpeedModule& bySpeed = system.GetColorBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.gradient.minMaxState = kMMGGradient;
    bySpeed.gradient.maxGradient = TwoKeys(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    bySpeed.range = Vector2f(0.0f, 10.0f);
    Fill({0.5f, 0.5f, 0.5f}, {0.0f, 20.0f, 5.0f});
    Draw(system);
    EXPECT_EQ(m_Colors[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(m_Colors[1], ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(m_Colors[2], ColorRGBA32(127, 0, 127, 255));

    // With colour over lifetime too, both factors apply: grey at half life times the speed colour.
    ColorModule& color = system.GetColorModule();
    color.enabled = true;
    color.gradient.minMaxState = kMMGGradient;
    color.gradient.maxGradient = TwoKeys(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1));
    Draw(system);
    EXPECT_EQ(m_Colors[0], ColorRGBA32(127, 0, 0, 255));
}

TEST_F(ParticleDrawModulesTest, SizeModulesScaleTheDrawnSizes)
{
    ParticleSystem& system = AddSystem();
    SizeModule& size = system.GetSizeModule();
    size.enabled = true;
    Fill({0.0f, 0.75f}, {0.0f, 20.0f});
    m_Particles.size[1] = 2.0f;

    struct Case
    {
        float scalar;
        float expected0, expected1;
    };
    for (const Case& c : {Case {2.0f, 2.0f, 4.0f}, Case {-1.0f, 0.0f, 0.0f}, Case {0.5f, 0.5f, 1.0f}})
    {
        size.curve.minMaxState = kMMCScalar;
        size.curve.scalar = c.scalar;
        Draw(system);
        EXPECT_EQ(m_Sizes[0], c.expected0) << c.scalar;
        EXPECT_EQ(m_Sizes[1], c.expected1) << c.scalar;
    }

    // A curve from 1 to 0: a quarter at age 0.75, the stored size unchanged.
    size.curve.minMaxState = kMMCCurve;
    size.curve.scalar = 1.0f;
    size.curve.maxCurve = Line(1.0f, 0.0f);
    size.curve.BuildPolynomial();
    Draw(system);
    EXPECT_FLOAT_EQ(m_Sizes[0], 1.0f);
    EXPECT_NEAR(m_Sizes[1], 0.5f, 1e-5f);
    EXPECT_EQ(m_Particles.size[1], 2.0f);

    // Size by speed (range 0 .. 10, curve 1 -> 3) multiplies on top: at rest x1, at 20 x3.
    SizeBySpeedModule& bySpeed = system.GetSizeBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.range = Vector2f(0.0f, 10.0f);
    bySpeed.curve.minMaxState = kMMCCurve;
    bySpeed.curve.maxCurve = Line(1.0f, 3.0f);
    bySpeed.curve.BuildPolynomial();
    Draw(system);
    EXPECT_FLOAT_EQ(m_Sizes[0], 1.0f);
    EXPECT_NEAR(m_Sizes[1], 1.5f, 1e-4f);

    // A damaged key (not a number) draws the particles at size 0 rather than spreading NaN.
    size.curve.maxCurve = Line(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    size.curve.BuildPolynomial();
    Draw(system);
    EXPECT_EQ(m_Sizes[0], 0.0f);
    EXPECT_EQ(m_Sizes[1], 0.0f);
}

TEST_F(ParticleDrawModulesTest, StoredSpeedRangesLoadOpenAndTheModulesRoundTrip)
{
    struct Case
    {
        Vector2f stored;
        float x;
    };
    for (const Case& c : {Case {Vector2f(5.0f, 5.0f), 4.999f}, Case {Vector2f(6.0f, 5.0f), 4.999f}, Case {Vector2f(1.0f, 5.0f), 1.0f}})
    {
        ParticleSystem& system = AddSystem();
        system.GetColorBySpeedModule().range = c.stored;
        system.GetSizeBySpeedModule().range = c.stored;
        system.GetSizeModule().enabled = true;
        system.GetSizeModule().curve.scalar = 3.0f;
        system.GetColorModule().gradient.maxColor = ColorRGBA32(1, 2, 3, 4);
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(system);
        auto* read = static_cast<ParticleSystem*>(Object::Produce(ParticleSystem::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(read);
        ASSERT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
        EXPECT_FLOAT_EQ(read->GetColorBySpeedModule().range.x, c.x);
        EXPECT_FLOAT_EQ(read->GetSizeBySpeedModule().range.x, c.x);
        EXPECT_EQ(read->GetSizeBySpeedModule().range.y, 5.0f);
        EXPECT_TRUE(read->GetSizeModule().enabled);
        EXPECT_EQ(read->GetSizeModule().curve.scalar, 3.0f);
        EXPECT_EQ(read->GetColorModule().gradient.maxColor, ColorRGBA32(1, 2, 3, 4));
    }
}

TEST_F(ParticleDrawModulesTest, RotationModulesAddAngularVelocityForTheStepOnly)
{
    ParticleSystem& system = AddSystem();
    RotationModule& rotation = system.GetRotationModule();
    rotation.enabled = true;
    rotation.curve.SetScalar(3.14f);
    Fill({0.0f, 0.5f});
    // Speeds in the velocity itself: the Initial module clears the animated velocity every step.
    m_Particles.velocity[0] = Vector3f(0.0f, 5.0f, 0.0f);
    m_Particles.velocity[1] = Vector3f(0.0f, 0.0f, -20.0f);
    // Without the angular-velocity array nothing happens (and nothing is read out of bounds).
    system.UpdateModulesPreSimulation(m_Particles, 0, 2, 0.02f);
    m_Particles.AddAngularVelocity();
    m_Particles.rotation[0] = m_Particles.rotation[1] = 0.0f;
    for (int step = 0; step < 3; ++step)
    {
        system.UpdateModulesPreSimulation(m_Particles, 0, 2, 0.02f);
        system.MoveAndAge(m_Particles, 0, 0.02f);
    }
    // 0.0628 radians a step: the step's value never accumulates into the next one.
    EXPECT_NEAR(m_Particles.rotation[0], 3 * 0.0628f, 1e-5f);
    EXPECT_NEAR(m_Particles.angularVelocity[0], 3.14f, 1e-6f);

    // Both modules add up; by speed over range 0 .. 10 with a curve 0 -> 5: 2.5 at speed 5, 5 at 20.
    RotationBySpeedModule& bySpeed = system.GetRotationBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.range = Vector2f(0.0f, 10.0f);
    bySpeed.curve.minMaxState = kMMCCurve;
    bySpeed.curve.maxCurve = Line(0.0f, 5.0f);
    bySpeed.curve.BuildPolynomial();
    system.UpdateModulesPreSimulation(m_Particles, 0, 2, 0.02f);
    EXPECT_NEAR(m_Particles.angularVelocity[0], 3.14f + 2.5f, 1e-4f);
    EXPECT_NEAR(m_Particles.angularVelocity[1], 3.14f + 5.0f, 1e-4f);

    // Disabled, the Initial module's reset leaves the rotation where it is.
    rotation.enabled = bySpeed.enabled = false;
    system.UpdateModulesPreSimulation(m_Particles, 0, 2, 0.02f);
    const float before = m_Particles.rotation[0];
    system.MoveAndAge(m_Particles, 0, 0.02f);
    EXPECT_EQ(m_Particles.rotation[0], before);
}

TEST_F(ParticleDrawModulesTest, ProceduralRotationMatchesTheStepsOverTheAge)
{
    ParticleSystem& system = AddSystem();
    RotationModule& rotation = system.GetRotationModule();
    struct Case
    {
        const char* name;
        int16_t mode;
        bool polynomial; // false: a four-key curve, beyond the polynomial form
    };
    for (const Case& c : {Case {"scalar", kMMCScalar, true}, Case {"curve", kMMCCurve, true}, Case {"two curves", kMMCTwoCurves, true},
                          Case {"two constants", kMMCTwoConstants, true}, Case {"keyed", kMMCCurve, false}})
    {
        rotation.curve.minMaxState = c.mode;
        rotation.curve.scalar = 2.0f;
        rotation.curve.maxCurve = Line(1.0f, 3.0f);
        rotation.curve.minCurve = Line(-1.0f, 0.0f);
        if (!c.polynomial)
        {
            const Keyframe keys[4] = {Keyframe(0.0f, 0.0f, 0.0f, 0.0f), Keyframe(0.3f, 2.0f, 0.0f, 0.0f),
                                      Keyframe(0.6f, -1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)};
            rotation.curve.maxCurve.Assign(keys, keys + 4);
        }
        rotation.curve.BuildPolynomial();
        // Two seconds of life, 1.5 s lived, in 1500 steps of 1 ms (the incremental reference).
        Fill({0.0f});
        m_Particles.AddAngularVelocity();
        m_Particles.startLifetime[0] = 2.0f;
        m_Particles.lifetime[0] = 2.0f;
        m_Particles.rotation[0] = 0.0f;
        const float dt = 0.001f;
        float stepped = 0.0f;
        for (int step = 0; step < 1500; ++step)
        {
            m_Particles.angularVelocity[0] = 0.0f;
            rotation.Update(system.GetSettings(), ParticleSystemState(), m_Particles, 0, 1);
            // Midpoint of the step, so the sum is the integral to the step size's accuracy.
            m_Particles.lifetime[0] -= dt * 0.5f;
            m_Particles.angularVelocity[0] = 0.0f;
            rotation.Update(system.GetSettings(), ParticleSystemState(), m_Particles, 0, 1);
            stepped += m_Particles.angularVelocity[0] * dt;
            m_Particles.lifetime[0] -= dt * 0.5f;
        }
        m_Particles.rotation[0] = 0.0f;
        rotation.UpdateProcedural(ParticleSystemState(), m_Particles);
        EXPECT_NEAR(m_Particles.rotation[0], stepped, 2e-3f) << c.name;
        EXPECT_NE(m_Particles.rotation[0], 0.0f) << c.name;
    }
}

TEST_F(ParticleDrawModulesTest, StoredRotationRangesRaiseTheirEnd)
{
    struct Case
    {
        Vector2f stored, expected;
    };
    for (const Case& c : {Case {Vector2f(3.0f, 3.0f), Vector2f(3.0f, 3.001f)}, Case {Vector2f(4.0f, 2.0f), Vector2f(4.0f, 4.001f)},
                          Case {Vector2f(1.0f, 2.0f), Vector2f(1.0f, 2.0f)}})
    {
        ParticleSystem& system = AddSystem();
        system.GetRotationBySpeedModule().range = c.stored;
        system.GetRotationModule().curve.scalar = 7.0f;
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(system);
        auto* read = static_cast<ParticleSystem*>(Object::Produce(ParticleSystem::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(read);
        ASSERT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
        EXPECT_EQ(read->GetRotationBySpeedModule().range.x, c.expected.x);
        EXPECT_FLOAT_EQ(read->GetRotationBySpeedModule().range.y, c.expected.y);
        EXPECT_EQ(read->GetRotationModule().curve.scalar, 7.0f);
    }
}
