// The particle system component: emission, the update cycle, the life cycle, the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Services/IPhysics.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// Adds nothing to ParticleTest. TEST_F takes the suite name from the fixture class, so the empty
// class gives these tests a suite of their own.
class ParticleSystemTest : public ParticleTest
{
};

// A physics module with the usual gravity.
class GravityPhysics : public IPhysics
{
public:
    void SetColliderFloat(Component&, float) override {}
    Vector3f GetGravity() override { return Vector3f(0.0f, -9.81f, 0.0f); }
};

// Collects what is printed while RecordMessage is installed. It keeps its contents from one test
// to the next, so a test clears it before installing the callback.
std::vector<std::string> g_Messages;
int RecordMessage(int, const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    g_Messages.push_back(text);
    return 1;
}

// Counts the messages that contain the text, so a message that repeats it still counts once.
int CountMessagesContaining(const char* text)
{
    int count = 0;
    for (const std::string& message : g_Messages)
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}
} // namespace

TEST(NormalizedParticleAgeTest, AStartLifetimeOfZeroGivesAgeZero)
{
    // The age is 1 - lifetime / start lifetime, here 1 - 0.5 / 2 = 0.75. A start lifetime of zero
    // or below skips the division; the last case would otherwise give 1 - 2 = -1.
    EXPECT_EQ(NormalizedParticleAge(2.0f, 0.5f), 0.75f);
    EXPECT_EQ(NormalizedParticleAge(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(NormalizedParticleAge(-1.0f, -2.0f), 0.0f);
}

TEST(EmissionModuleTest, TheDueParticlesFollowRateCarryAndBursts)
{
    EmissionModule module;
    module.rate.SetScalar(10.0f);
    // Keeps the fraction of a particle left over from one call to the next, so the calls below
    // depend on their order.
    EmissionState state;
    // Steps of 0.025 s: 0.25 due a step, a particle every fourth step.
    std::vector<int> emitted;
    float t = 0.0f;
    for (int k = 0; k < 8; ++k, t += 0.025f)
        emitted.push_back(module.ComputeEmission(state, Vector3f(), t, t + 0.025f, 0.025f, 5.0f, 1000).total);
    // The carry grows 0.25, 0.5, 0.75 and reaches 1 on the fourth step, which emits one particle
    // and starts the count again.
    EXPECT_EQ(emitted, (std::vector<int> {0, 0, 0, 1, 0, 0, 0, 1}));
    // Spacing is the distance between particles measured in steps: 1 / 0.25 = 4.
    EXPECT_NEAR(state.spacing, 4.0f, 1e-3f);

    // A burst at time 0 and one at the cycle's end fire on the steps that hold or wrap over them;
    // bursts beyond the count in use never fire.
    module.rate.SetScalar(0.0f);
    module.m_BurstCount = 2;
    module.burstTime[0] = 0.0f;
    module.burstCount[0] = 30;
    module.burstTime[1] = 5.0f;
    module.burstCount[1] = 7;
    module.burstTime[2] = 1.0f;
    EXPECT_EQ(module.ComputeEmission(state, Vector3f(), 0.0f, 0.02f, 0.02f, 5.0f, 1000).total, 30);
    // This step passes over time 1, where the third burst slot is set, but only two slots are in
    // use.
    EXPECT_EQ(module.ComputeEmission(state, Vector3f(), 0.9f, 1.1f, 0.2f, 5.0f, 1000).total, 0);
    // The step runs from 4.99 over the end at 5 to 0.01 of the next cycle, so it catches both
    // bursts: 7 + 30 = 37.
    EXPECT_EQ(module.ComputeEmission(state, Vector3f(), 4.99f, 0.01f, 0.02f, 5.0f, 1000).total, 37);
    EXPECT_EQ(state.spacing, 1.0f);

    // Over distance: 2 units a second x 5 a unit x 0.5 s.
    EmissionModule distance;
    distance.m_Type = EmissionModule::kEmitOverDistance;
    distance.rate.SetScalar(5.0f);
    EmissionState fresh;
    EXPECT_EQ(distance.ComputeEmission(fresh, Vector3f(2, 0, 0), 0.0f, 0.5f, 0.5f, 5.0f, 1000).total, 5);
    // A system standing still covers no distance and emits nothing, whatever its rate.
    EXPECT_EQ(distance.ComputeEmission(fresh, Vector3f(), 0.5f, 1.0f, 0.5f, 5.0f, 1000).total, 0);

    // A rate too large for an integer is cut to what the system can hold, carry kept below 1.
    distance.m_Type = EmissionModule::kEmitOverTime;
    distance.rate.SetScalar(1e30f);
    const EmissionCounts huge = distance.ComputeEmission(fresh, Vector3f(), 0.0f, 1.0f, 1.0f, 5.0f, 1000);
    EXPECT_EQ(huge.total, 1000);
    // The part of the rate that was cut off must not stay in the carry, or the following steps
    // would go on emitting it.
    EXPECT_LT(fresh.carry, 1.0f);
}

// Rate times lifetime gives the steady count, 10 x 1 = 10. The tolerance of one covers the
// particle born or dying at the edge of a frame.
TEST_F(ParticleSystemTest, ARateOfTenWithLifetimeOneKeepsAboutTenAliveAfterOneSecond)
{
    ParticleSystem& system = AddSystem();
    // A point emitter: without the shape every particle flies along the forward axis.
    system.GetShapeModule().enabled = false;
    system.GetEmissionModule().rate.SetScalar(10.0f);
    system.GetInitialModule().startLifetime.SetScalar(1.0f);
    system.Play();
    EXPECT_TRUE(system.IsRegistered());
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_NEAR(static_cast<double>(system.GetParticleCount()), 10.0, 1.0);
    // A frame here lasts 0.1 s. The second group of ten checks that deaths now balance births and
    // the count no longer grows.
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_NEAR(static_cast<double>(system.GetParticleCount()), 10.0, 1.0);
    // One system updated in 20 frames counts 20, so the figure adds up over frames.
    EXPECT_EQ(ParticleSystem::GetStats().updatedFrames, 20);
    EXPECT_GE(ParticleSystem::GetStats().peakLiveParticles, 9);
    // Particles move along the system's forward axis at the start speed.
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
        EXPECT_NEAR(system.GetParticles().velocity[i].z, 1.0f, 1e-5f);
    system.Stop();
    // 12 frames are 1.2 s, longer than the lifetime of 1 s, so the last particle is gone. Only
    // then does the stopped system leave the update list.
    for (int frame = 0; frame < 12; ++frame)
        Frame();
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsRegistered());
}

TEST_F(ParticleSystemTest, TheFrameIsSteppedInEqualStepsOfAtMostThirtyMilliseconds)
{
    ParticleSystem& system = AddSystem();
    // 0.1 s does not fit in three steps of 0.03, so it is divided into four of 0.025. A frame of
    // 0.02 is below the limit and stays whole.
    EXPECT_FLOAT_EQ(system.GetStepDeltaTime(0.1f, false), 0.025f);
    EXPECT_FLOAT_EQ(system.GetStepDeltaTime(0.02f, false), 0.02f);
    system.Play();
    system.Update(system.GetParticles(), 0.1f, false, false, 0);
    EXPECT_NEAR(system.GetTime(), 0.1f, 1e-6f);
    // The equal steps use up the frame completely, so no time is carried into the next one.
    EXPECT_NEAR(system.GetState().accumulatedDt, 0.0f, 1e-6f);
    // Speed 0 stops the system's time.
    system.GetSettings().speed = 0.0f;
    system.Update(system.GetParticles(), 0.1f, false, false, 0);
    EXPECT_NEAR(system.GetTime(), 0.1f, 1e-6f);
    // A frame below 0.1 ms runs no update at all.
    system.GetSettings().speed = 1.0f;
    // 100000 frames a second make a frame of 0.01 ms. The count stays at 0 because the direct
    // Update calls above are not included in the statistics.
    m_Time->SetCaptureFramerate(100000);
    Frame();
    EXPECT_EQ(ParticleSystem::GetStats().updatedFrames, 0);
    EXPECT_NEAR(system.GetTime(), 0.1f, 1e-6f);
    system.Stop();
    system.Clear();
}

TEST_F(ParticleSystemTest, ANonLoopingSystemStopsEmittingAtItsEndAndLeavesWhenEmpty)
{
    ParticleSystem& system = AddSystem();
    system.GetSettings().looping = false;
    system.GetSettings().lengthInSec = 0.5f;
    system.GetEmissionModule().rate.SetScalar(20.0f);
    system.GetInitialModule().startLifetime.SetScalar(0.3f);
    system.Play();
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_TRUE(system.GetState().stopEmitting);
    // Five frames of 0.1 s reach the length of 0.5 s, where the time of a non-looping system is
    // held instead of wrapping to 0.
    EXPECT_FLOAT_EQ(system.GetTime(), 0.5f);
    const size_t left = system.GetParticleCount();
    EXPECT_GT(left, 0u);
    // The last particles are born by 0.5 s and live for 0.3 s, so four more frames, up to 0.9 s,
    // outlast them.
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsRegistered());
    EXPECT_FALSE(system.IsPlaying());
}

TEST_F(ParticleSystemTest, AStartDelayHoldsTheFirstFrames)
{
    ParticleSystem& system = AddSystem();
    system.GetSettings().startDelay = 1.0f;
    system.GetEmissionModule().rate.SetScalar(100.0f);
    system.Play();
    // At 4 frames a second a frame is 0.25 s, so four frames use up the delay of 1 s exactly and
    // the fifth is the first to advance the system.
    m_Time->SetCaptureFramerate(4);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetTime(), 0.0f);
    Frame();
    EXPECT_NEAR(system.GetTime(), 0.25f, 1e-5f);
    // The first running frame has 100 x 0.25 = 25 particles due; the bound of 20 leaves room for
    // rounding.
    EXPECT_GT(system.GetParticleCount(), 20u);
    system.Stop();
    system.Clear();
}

TEST_F(ParticleSystemTest, EmitAddsParticlesUpToTheMaximumAndCutsAboveIt)
{
    ParticleSystem& system = AddSystem();
    system.GetInitialModule().maxNumParticles = 5;
    // A count of zero or below is ignored and does not even put the system on the update list.
    system.Emit(0);
    system.Emit(-3);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsRegistered());
    system.Emit(3);
    EXPECT_TRUE(system.IsRegistered());
    system.Emit(10);
    // 3 + 10 would be 13, so the second emission is cut after two more particles.
    EXPECT_EQ(system.GetParticleCount(), 5u);
    // A maximum below the count: the next emission cuts the buffer and starts none.
    system.GetInitialModule().maxNumParticles = 2;
    system.Emit(1);
    EXPECT_EQ(system.GetParticleCount(), 2u);
    // Emitted particles die out and the system leaves (it was never playing on its own).
    for (int frame = 0; frame < 15; ++frame)
        Frame();
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsRegistered());
}

TEST_F(ParticleSystemTest, PlayRestartsStopKeepsParticlesAndPauseHoldsTheClock)
{
    ParticleSystem& system = AddSystem();
    system.GetEmissionModule().rate.SetScalar(50.0f);
    system.Play();
    Frame();
    Frame();
    const size_t alive = system.GetParticleCount();
    ASSERT_GT(alive, 5u);
    // Play on a running system sets its time back to 0 but keeps the living particles.
    system.Play();
    EXPECT_EQ(system.GetTime(), 0.0f);
    EXPECT_EQ(system.GetParticleCount(), alive);
    system.Pause();
    Frame();
    EXPECT_EQ(system.GetTime(), 0.0f);
    EXPECT_EQ(system.GetParticleCount(), alive);
    // Play ends the pause so that Stop acts on a running system. The frame after it shows that
    // Stop ends emission without removing particles.
    system.Play();
    system.Stop();
    Frame();
    EXPECT_GT(system.GetParticleCount(), 0u);
    system.Clear();
    Frame();
    EXPECT_FALSE(system.IsRegistered());
}

TEST_F(ParticleSystemTest, GravityComesFromThePhysicsModuleIntoLocalSpace)
{
    ParticleSystem& system = AddSystem();
    system.GetInitialModule().gravityModifier = 1.0f;
    // Without physics: no gravity.
    EXPECT_EQ(system.GetInitialModule().GetGravity(system.GetSettings(), system.GetState()), Vector3f(0, 0, 0));
    GravityPhysics physics;
    // The module is a local object, so the pointer is set back to null before the test returns.
    SetPhysicsModule(&physics);
    system.Emit(1);
    ParticleBuffer& ps = system.GetParticles();
    // The start velocity is removed so that one step leaves gravity alone: -9.81 x 0.02 = -0.1962.
    ps.velocity[0] = Vector3f(0, 0, 0);
    system.GetInitialModule().Update(system.GetSettings(), system.GetState(), ps, 0, 1, 0.02f);
    EXPECT_NEAR(ps.velocity[0].y, -0.1962f, 1e-5f);
    // Turned +90 degrees about Z, world down is local -X.
    system.GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.785398f), std::cos(0.785398f)));
    // GetGravity works from the matrices in the system's state, so they have to be refreshed after
    // the transform turns.
    system.UpdateMatrices();
    const Vector3f local = system.GetInitialModule().GetGravity(system.GetSettings(), system.GetState());
    EXPECT_NEAR(local.x, -9.81f, 1e-4f);
    EXPECT_NEAR(local.y, 0.0f, 1e-4f);
    SetPhysicsModule(nullptr);
    system.Clear();
}

TEST_F(ParticleSystemTest, TheSameSeedStartsTheSameParticles)
{
    ParticleSystem& a = AddSystem("A");
    ParticleSystem& b = AddSystem("B");
    for (ParticleSystem* system : {&a, &b})
    {
        system->GetSettings().randomSeed = 77;
        // With two constants the start size depends on the random numbers, so equal sizes show
        // that both systems drew the same ones.
        system->GetInitialModule().startSize.minMaxState = kMMCTwoConstants;
        // Rebuilds the curve's evaluation data, which has to follow the change of its mode.
        system->GetInitialModule().startSize.BuildPolynomial();
        // The seed takes effect through this call, so it comes after the settings and before the
        // first emission.
        system->AwakeAfterLoad(kAwakeMadeFromCode);
        system->Emit(4);
    }
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(a.GetParticles().randomSeed[i], b.GetParticles().randomSeed[i]);
        EXPECT_EQ(a.GetParticles().size[i], b.GetParticles().size[i]);
    }
    // This system gets no seed in its settings and must therefore not start with the same particle
    // seeds as A.
    ParticleSystem& unseeded = AddSystem("C");
    unseeded.AwakeAfterLoad(kAwakeMadeFromCode);
    unseeded.Emit(4);
    EXPECT_NE(unseeded.GetParticles().randomSeed[0], a.GetParticles().randomSeed[0]);
    for (ParticleSystem* system : {&a, &b, &unseeded})
        system->Clear();
    Frame();
}

TEST_F(ParticleSystemTest, JobsOnWorkersGiveTheSameParticlesAsTheMainThread)
{
    // Runs the same six seeded systems with or without a job scheduler and returns, for each, its
    // particle count and the depth of particle 3, so the two runs can be compared directly.
    auto run = [this](bool workers) {
        if (workers)
            CreateJobScheduler();
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 6; ++i)
        {
            ParticleSystem& system = AddSystem("Job");
            // The systems have different seeds within a run but the same ones in both runs, so any
            // difference in the result comes from the threading.
            system.GetSettings().randomSeed = 10 + i;
            system.AwakeAfterLoad(kAwakeMadeFromCode);
            system.GetEmissionModule().rate.SetScalar(200.0f);
            system.Play();
            systems.push_back(&system);
        }
        for (int frame = 0; frame < 5; ++frame)
            Frame();
        std::vector<float> result;
        for (ParticleSystem* system : systems)
        {
            result.push_back(static_cast<float>(system->GetParticleCount()));
            result.push_back(system->GetParticles().position[3].z);
            system->Stop();
            system->Clear();
        }
        // The emptied systems leave the update list in this frame, while the scheduler of the
        // worker run still exists.
        Frame();
        if (workers)
            DestroyJobScheduler();
        return result;
    };
    const bool hadScheduler = HasJobScheduler();
    // The run with workers creates and destroys the scheduler itself, which would take away one
    // that the program already uses.
    if (hadScheduler)
        GTEST_SKIP() << "the program runs with a scheduler of its own";
    const std::vector<float> inline_ = run(false);
    const std::vector<float> jobs = run(true);
    // The floats are compared exactly, so the jobs have to do the same arithmetic in the same
    // order as the main thread.
    EXPECT_EQ(inline_, jobs);
}

TEST_F(ParticleSystemTest, AStoredSystemRoundTripsByteForByte)
{
    ParticleSystem& system = AddSystem();
    system.GetSettings().lengthInSec = 3.0f;
    system.GetSettings().randomSeed = 1234;
    system.GetSettings().prewarm = true;
    system.GetInitialModule().startColor.minMaxState = kMMGRandomBetweenTwoColors;
    system.GetInitialModule().startColor.minColor = ColorRGBA32(1, 2, 3, 4);
    system.GetInitialModule().maxNumParticles = 77;
    system.GetEmissionModule().m_BurstCount = 1;
    system.GetEmissionModule().burstTime[0] = 0.5f;
    // Reached by its index, so this covers the enabled flag of a module that the test does not
    // otherwise set up.
    system.GetModule(9).enabled = true;
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(system);
    auto* read = static_cast<ParticleSystem*>(Object::Produce(ParticleSystem::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(read);
    // Reading must use up the whole record; a smaller count would mean that reader and writer
    // disagree about the layout.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetSettings().randomSeed, 1234u);
    EXPECT_EQ(read->GetInitialModule().maxNumParticles, 77);
    EXPECT_EQ(read->GetInitialModule().startColor.minColor, ColorRGBA32(1, 2, 3, 4));
    EXPECT_TRUE(read->GetModule(9).enabled);
    const dynamic_array<uint8_t> again = WriteObjectBytes(*read);
    // The sizes are checked first because memcmp reads bytes.size() bytes from both buffers.
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
}

TEST_F(ParticleSystemTest, DamagedStoredValuesLoadClampedAndATruncatedRecordIsReported)
{
    ParticleSystem& system = AddSystem();
    // The values 3.25, 1.5, 2.5 and 77 are chosen to be distinct, because the test finds their
    // places in the record by searching for their bytes.
    system.GetSettings().lengthInSec = 3.25f;
    system.GetSettings().speed = 1.5f;
    system.GetInitialModule().startLifetime.scalar = 2.5f;
    system.GetInitialModule().maxNumParticles = 77;
    system.GetEmissionModule().m_BurstCount = 3;
    const dynamic_array<uint8_t> good = WriteObjectBytes(system);
    // Returns the first match in the undamaged record. The copies have the same layout, so the
    // offset holds for them too, and values patched earlier cannot disturb a later search.
    auto find = [&good](const void* value, size_t size) {
        for (size_t at = 0; at + size <= good.size(); ++at)
            if (std::memcmp(good.data() + at, value, size) == 0)
                return at;
        return size_t(-1);
    };
    auto patchFloat = [&](dynamic_array<uint8_t>& bytes, float was, float now) {
        const size_t at = find(&was, 4);
        // A failing ASSERT returns from this lambda only, so the test is marked as failed but the
        // case goes on.
        ASSERT_NE(at, size_t(-1));
        std::memcpy(bytes.data() + at, &now, 4);
    };
    struct Case
    {
        float length, speed, lifetime;
        int maxParticles;
        uint8_t burstCount;
        // The first case goes below the limits and the second above them: length is kept in 0.1 to
        // 100000, start lifetime in 0.05 to 100000, and speed and maximum particles at 0 or more.
        float expectLength, expectSpeed, expectLifetime;
        int expectMax;
    } cases[] = {
        {0.0f, -1.0f, 0.0f, -5, 200, 0.1f, 0.0f, 0.05f, 0},
        {200000.0f, 2.0f, 1e6f, 5, 2, 100000.0f, 2.0f, 100000.0f, 5},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = good;
        patchFloat(bytes, 3.25f, c.length);
        patchFloat(bytes, 1.5f, c.speed);
        patchFloat(bytes, 2.5f, c.lifetime);
        int32_t was = 77;
        const size_t maxAt = find(&was, 4);
        ASSERT_NE(maxAt, size_t(-1));
        std::memcpy(bytes.data() + maxAt, &c.maxParticles, 4);
        // The burst count is the byte before the last alignment of the emission record: find it
        // through the value 3 just after the four burst times (0, 0, 0, 0).
        const uint8_t pattern[17] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
        size_t burstAt = size_t(-1);
        // The loop runs on after a hit, so the last match counts. Adding 16 steps over the zero
        // bytes to the burst count itself.
        for (size_t at = 0; at + 17 <= good.size(); ++at)
            if (std::memcmp(good.data() + at, pattern, 17) == 0)
                burstAt = at + 16;
        ASSERT_NE(burstAt, size_t(-1));
        bytes[burstAt] = c.burstCount;
        auto* read = static_cast<ParticleSystem*>(Object::Produce(ParticleSystem::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(read);
        // The whole record is still consumed with a stored burst count of 200, so that count does
        // not decide how many bytes are read.
        EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
        EXPECT_FLOAT_EQ(read->GetSettings().lengthInSec, c.expectLength);
        EXPECT_FLOAT_EQ(read->GetSettings().speed, c.expectSpeed);
        EXPECT_FLOAT_EQ(read->GetInitialModule().startLifetime.scalar, c.expectLifetime);
        EXPECT_EQ(read->GetInitialModule().maxNumParticles, c.expectMax);
        EXPECT_LE(read->GetEmissionModule().m_BurstCount, 4);
    }
    // Maximum particles -5 loads as 0: nothing can be emitted.
    {
        ParticleSystem& none = AddSystem("None");
        none.GetInitialModule().maxNumParticles = -5;
        none.GetInitialModule().CheckConsistency();
        none.Emit(10);
        EXPECT_EQ(none.GetParticleCount(), 0u);
        none.Clear();
        Frame();
    }
    // A record cut short is reported as a corrupted file and leaves the read object usable.
    g_Messages.clear();
    SetConsolePrintCallback(&RecordMessage);
    dynamic_array<uint8_t> cut = good;
    // Half the record is missing, so the read runs out of data partway through.
    cut.resize_uninitialized(good.size() / 2);
    auto* read = static_cast<ParticleSystem*>(Object::Produce(ParticleSystem::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(read);
    ReadObjectBytes(*read, cut);
    SetConsolePrintCallback(nullptr);
    EXPECT_GE(g_Messages.size(), 1u);
    // The length still respects its minimum of 0.1 after the failed read.
    EXPECT_GE(read->GetSettings().lengthInSec, 0.1f);
}

TEST_F(ParticleSystemTest, APrewarmOfATooLargeDurationWarnsAndStaysStopped)
{
    // Neighbouring floats near 100000 are about 0.0078 apart, so a time of that size can no longer
    // be advanced by a step of 0.001.
    m_Time->SetFixedDeltaTime(0.001f);
    ParticleSystem& system = AddSystem();
    system.GetSettings().lengthInSec = 100000.0f;
    system.GetSettings().prewarm = true;
    system.GetInitialModule().startLifetime.SetScalar(100000.0f);
    g_Messages.clear();
    SetConsolePrintCallback(&RecordMessage);
    system.Play();
    SetConsolePrintCallback(nullptr);
    // Exactly one warning is expected, not one for every step or module.
    EXPECT_EQ(CountMessagesContaining("Precision issue while prewarming particle system"), 1);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    system.Stop();
    system.Clear();
    Frame();
}

TEST_F(ParticleSystemTest, APrewarmedLoopingSystemStartsFull)
{
    ParticleSystem& system = AddSystem();
    system.GetSettings().prewarm = true;
    system.GetEmissionModule().rate.SetScalar(10.0f);
    system.GetInitialModule().startLifetime.SetScalar(3.0f);
    system.Play();
    // Checked right after Play with no frame in between: 10 a second x 3 s of lifetime gives the
    // 30 particles of a system that has long been running.
    EXPECT_NEAR(static_cast<double>(system.GetParticleCount()), 30.0, 2.0);
    EXPECT_TRUE(system.IsPlaying());
    system.Stop();
    system.Clear();
    Frame();
}

TEST_F(ParticleSystemTest, ThePlayerLoopEntriesAreTheSystemsUpdate)
{
    const PlayerLoopServices& loop = GetPlayerLoopServices();
    EXPECT_EQ(loop.beginParticleSystemUpdate, &ParticleSystem::BeginUpdateAll);
    EXPECT_EQ(loop.endParticleSystemUpdate, &ParticleSystem::EndUpdateAll);
    // The renderers' pending updates wait for the jobs first (the systems' bounds come from them).
    ParticleSystem& system = AddSystem();
    system.Play();
    // The clock and the two halves of the update are called by hand instead of through Frame, so
    // the test can look at the jobs between begin and end.
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    EXPECT_TRUE(ParticleSystem::AreJobsInFlight());
    UpdatePendingRenderers();
    EXPECT_FALSE(ParticleSystem::AreJobsInFlight());
    // The jobs are already finished at this point, but the update that was begun still has to be
    // ended before the system is stopped and cleared.
    ParticleSystem::EndUpdateAll();
    system.Stop();
    system.Clear();
    Frame();
}
