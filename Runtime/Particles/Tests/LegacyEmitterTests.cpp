// The legacy ellipsoid emitter: timed and one-shot emission, the capacity it reserves (bad
// products included), the cap, the shell, reading particles back and repeatable generators.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/XorShiftRandom.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRegistration.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
class LegacyEmitterTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        ParticleEmitter::InitializeClass();
        RegisterParticleServices();
    }
    void TearDown() override
    {
        UnregisterParticleServices();
        ParticleEmitter::CleanupClass();
        ParticleTest::TearDown();
    }
    EllipsoidParticleEmitter& AddEmitter()
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Sparkles", {"Transform", "EllipsoidParticleEmitter"});
        m_GameObjects.push_back(gameObject);
        return *static_cast<EllipsoidParticleEmitter*>(gameObject->GetComponentExactClassID(EllipsoidParticleEmitter::kClassID));
    }
};

TEST(XorShiftRandomTest, SeedingAndTheFirstDraws)
{
    XorShiftRandom r(5);
    EXPECT_EQ(r.y, 5u * 1812433253u + 1u);
    const uint32_t x = r.x, w = r.w;
    const uint32_t t = x ^ (x << 11);
    EXPECT_EQ(r.Next(), w ^ (w >> 19) ^ t ^ (t >> 8));
    for (int i = 0; i < 1000; ++i)
    {
        const float f = r.GetFloat01();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
}

TEST_F(LegacyEmitterTest, TimedEmissionCarriesFractionsAndOneShotsFireOnce)
{
    EllipsoidParticleEmitter& emitter = AddEmitter();
    // Rate 10 at 0.016 s a frame: nothing for six frames, the first particle in the seventh.
    emitter.SetMinEmission(10.0f);
    emitter.SetMaxEmission(10.0f);
    int firstFrame = 0;
    for (int frame = 1; frame <= 10 && firstFrame == 0; ++frame)
    {
        emitter.TimedEmit(0.016f);
        if (emitter.GetParticleCount() > 0)
            firstFrame = frame;
    }
    EXPECT_EQ(firstFrame, 7);
    EXPECT_EQ(emitter.GetParticleCapacity(), 30); // 10 per second x 3 s of energy, rounded up

    // One shot of 20: all at once, nothing more while any lives.
    EllipsoidParticleEmitter& shot = AddEmitter();
    shot.SetOneShot(true);
    shot.SetMinEmission(20.0f);
    shot.SetMaxEmission(20.0f);
    shot.TimedEmit(0.1f);
    EXPECT_EQ(shot.GetParticleCount(), 20);
    shot.TimedEmit(0.1f);
    EXPECT_EQ(shot.GetParticleCount(), 20);

    // The script's Emit is capped at 16250.
    EllipsoidParticleEmitter& big = AddEmitter();
    big.Emit(20000);
    EXPECT_EQ(big.GetParticleCount(), ParticleEmitter::kMaxParticles);
}

TEST_F(LegacyEmitterTest, ANegativeOrNaNSteadyStateReservesNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float maxEmission, maxEnergy;
    };
    for (const Case& c : {Case{-50.0f, 3.0f}, Case{50.0f, nan}, Case{nan, 3.0f}, Case{1e9f, 1e9f}})
    {
        EllipsoidParticleEmitter& emitter = AddEmitter();
        emitter.SetMinEmission(c.maxEmission);
        emitter.SetMaxEmission(c.maxEmission);
        emitter.SetEnergyRange(c.maxEnergy, c.maxEnergy);
        emitter.TimedEmit(0.1f);
        EXPECT_LE(emitter.GetParticleCapacity(), ParticleEmitter::kMaxParticles) << c.maxEmission;
        EXPECT_LE(emitter.GetParticleCount(), emitter.GetParticleCapacity());
        if (c.maxEmission > 1e8f)
            EXPECT_EQ(emitter.GetParticleCapacity(), ParticleEmitter::kMaxParticles); // a huge product reserves the cap
        if (!(c.maxEmission * c.maxEnergy >= 0.0f))
            EXPECT_EQ(emitter.GetParticleCount(), 0) << c.maxEmission << " " << c.maxEnergy;
    }
}

TEST_F(LegacyEmitterTest, TheEmissionCountIsClampedToTheCapacityAndABadRateLeavesNoCarry)
{
    // A rate of 1e30 a second counts as the 16250 the capacity allows: 1625 in a frame of 0.1 s,
    // and the carry stays a fraction (not 1e29).
    EllipsoidParticleEmitter& huge = AddEmitter();
    huge.SetMinEmission(1e30f);
    huge.SetMaxEmission(1e30f);
    huge.SetEnergyRange(1.0f, 1.0f);
    huge.TimedEmit(0.1f);
    EXPECT_EQ(huge.GetParticleCount(), 1625);
    huge.TimedEmit(0.1f);
    EXPECT_EQ(huge.GetParticleCount(), 3250);

    // A NaN rate for a while emits nothing and leaves no NaN behind: a good rate then emits as
    // from a fresh start (the first particle at rate 10 in the seventh frame of 0.016 s).
    EllipsoidParticleEmitter& emitter = AddEmitter();
    emitter.SetMinEmission(std::numeric_limits<float>::quiet_NaN());
    emitter.SetMaxEmission(10.0f);
    for (int i = 0; i < 3; ++i)
        emitter.TimedEmit(0.016f);
    EXPECT_EQ(emitter.GetParticleCount(), 0);
    emitter.SetMinEmission(10.0f);
    int firstFrame = 0;
    for (int frame = 1; frame <= 10 && firstFrame == 0; ++frame)
    {
        emitter.TimedEmit(0.016f);
        if (emitter.GetParticleCount() > 0)
            firstFrame = frame;
    }
    EXPECT_EQ(firstFrame, 7);
}

TEST_F(LegacyEmitterTest, TheShellTheEnergyAndRepeatableDraws)
{
    EllipsoidParticleEmitter& emitter = AddEmitter();
    emitter.SetEllipsoid(Vector3f(2.0f, 1.0f, 0.5f));
    emitter.SetMinEmitterRange(1.0f); // on the surface only
    emitter.SetEnergyRange(2.0f, 2.0f);
    emitter.Emit(50);
    for (const LegacyParticle& p : emitter.GetParticles())
    {
        const float q = (p.position.x / 2.0f) * (p.position.x / 2.0f) + p.position.y * p.position.y + (p.position.z / 0.5f) * (p.position.z / 0.5f);
        EXPECT_NEAR(q, 1.0f, 1e-3f);
        EXPECT_FLOAT_EQ(p.startEnergy, 2.0f);
        EXPECT_FLOAT_EQ(p.energy, 2.0f + GetTimeManager()->GetDeltaTime() + 0.001f); // the frame and a margin
        EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
    }
    // Reseeding (a level load) replays the same particles.
    std::vector<LegacyParticle> first = emitter.GetParticles();
    ParticleEmitter::ResetRandomGenerators();
    emitter.ClearParticles();
    emitter.Emit(50);
    ParticleEmitter::ResetRandomGenerators();
    EllipsoidParticleEmitter& again = AddEmitter();
    again.SetEllipsoid(Vector3f(2.0f, 1.0f, 0.5f));
    again.SetMinEmitterRange(1.0f);
    again.SetEnergyRange(2.0f, 2.0f);
    again.Emit(50);
    ASSERT_EQ(again.GetParticleCount(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(again.GetParticles()[static_cast<size_t>(i)].position, emitter.GetParticles()[static_cast<size_t>(i)].position);

    CapturedReports reports;
    ManagedLegacyParticle out[2];
    EXPECT_FALSE(emitter.ReadParticles(out, -1, 1));
    EXPECT_FALSE(emitter.ReadParticles(out, 49, 2));
    EXPECT_TRUE(reports.Contains("Reading out of bounds particles"));
}

TEST_F(LegacyEmitterTest, TheLoopStepsActiveEmittersOnly)
{
    EllipsoidParticleEmitter& emitter = AddEmitter();
    EXPECT_TRUE(emitter.IsInEmitterList());
    emitter.SetMinEmission(100.0f);
    emitter.SetMaxEmission(100.0f);
    ParticleEmitter::UpdateAllParticleEmitters();
    const int expected = static_cast<int>(100.0f * GetTimeManager()->GetDeltaTime());
    EXPECT_EQ(emitter.GetParticleCount(), expected);
    emitter.SetEnabled(false);
    ParticleEmitter::UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), expected);
}
} // namespace
