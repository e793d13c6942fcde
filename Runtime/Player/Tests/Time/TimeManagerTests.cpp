#include <cmath>
#include <limits>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/Tests/Time/TimeTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
using TimeManagerTest = TimeTest;

// The stored form as a file would hold it, so tests can state values the manager would refuse.
struct StoredTime
{
    float fixedTimestep = 0.02F;
    float maximumTimestep = 1.0F / 3.0F;
    float timeScale = 1.0F;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fixedTimestep, "Fixed Timestep");
        transfer.Transfer(maximumTimestep, "Maximum Allowed Timestep");
        transfer.Transfer(timeScale, "m_TimeScale");
    }
};

TEST_F(TimeManagerTest, StallWithDefaultsAdvancesByTheCapAndRunsTheCappedNumberOfFixedSteps)
{
    // After a reset the first frame holds time at 0 and runs one fixed step at 0.
    Frame(0.5);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetFrameCount(), 1);
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_TRUE(m_Time->IsInFixedTimeStep());
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsInFixedTimeStep());

    // The second advances by one nominal step, whatever the clock did.
    Frame(0.5);
    EXPECT_EQ(m_Time->GetCurTime(), static_cast<double>(0.02F));
    EXPECT_EQ(FixedSteps(), 1);

    // A stall of 2 seconds: the cap (1/3 as a float), and no more fixed steps than it covers.
    const double before = m_Time->GetCurTime();
    Frame(2.0);
    EXPECT_EQ(m_Time->GetCurTime() - before, static_cast<double>(1.0F / 3.0F));
    // Real time is unscaled and uncapped; the held and the nominal frame do not read the clock,
    // so it counts from the reset.
    EXPECT_DOUBLE_EQ(m_Time->GetRealDeltaTime(), 3.0);
    EXPECT_DOUBLE_EQ(m_Time->GetRealtime(), 3.0);
    const int steps = FixedSteps();
    EXPECT_GE(steps, 16);
    EXPECT_LE(steps, 17);
    // The fixed time ends less than one step behind the game time, and the active time is back to
    // the frame's time.
    EXPECT_LE(m_Time->GetFixedTime().curFrameTime, m_Time->GetDynamicTime().curFrameTime);
    EXPECT_GT(m_Time->GetFixedTime().curFrameTime + 0.02F, m_Time->GetDynamicTime().curFrameTime);
    EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetDynamicTime().curFrameTime);

    // The stalled time is dropped: the next ordinary frame follows the clock from there.
    const double afterStall = m_Time->GetCurTime();
    Frame(0.05);
    EXPECT_NEAR(m_Time->GetCurTime() - afterStall, 0.05, 1e-9);
}

TEST_F(TimeManagerTest, ACaptureFramerateStepsTheGameTimeWhateverTheClockDoes)
{
    Frame(0.5);
    Frame(0.5);
    m_Time->SetCaptureFramerate(50);
    const struct
    {
        const char* what;
        double clockStep;
        float timeScale;
        double gameStep;
    } cases[] = {
        {"a slow frame", 1.5, 1.0F, static_cast<double>(1.0F / 50.0F)},
        {"a fast frame", 0.001, 1.0F, static_cast<double>(1.0F / 50.0F)},
        {"at half speed", 0.3, 0.5F, static_cast<double>(1.0F / 50.0F * 0.5F)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Time->SetTimeScale(c.timeScale);
        const double before = m_Time->GetCurTime();
        Frame(c.clockStep);
        EXPECT_DOUBLE_EQ(m_Time->GetCurTime() - before, c.gameStep);
    }
    // Back on the clock: the next frame follows it from where the captured frames left the time.
    m_Time->SetTimeScale(1.0F);
    m_Time->SetCaptureFramerate(-3);
    EXPECT_EQ(m_Time->GetCaptureFramerate(), 0);
    const double before = m_Time->GetCurTime();
    Frame(0.05);
    EXPECT_NEAR(m_Time->GetCurTime() - before, 0.05, 1e-9);
}

TEST_F(TimeManagerTest, OneFrameAdvancesByTheScaledClockInSinglePrecisionProducts)
{
    struct Case
    {
        float scale;
        double frame;
        double advance;
    };
    const Case cases[] = {
        {1.0F, 0.05, 0.05},                                          // unscaled: the clock itself
        {2.0F, 0.1, static_cast<double>(0.1F * 2.0F)},               // scaled in float
        {0.5F, 0.25, static_cast<double>(0.25F * 0.5F)},
        {0.0F, 0.1, 0.0},                                            // stopped
        {1.0F, 0.000001, static_cast<double>(0.00001F)},             // a frame shorter than 1e-5
        {3.0F, 0.000001, static_cast<double>(0.00001F * 3.0F)},
        {1.0F, 2.0, static_cast<double>(1.0F / 3.0F)},               // the cap
        {2.0F, 2.0, static_cast<double>((1.0F / 3.0F) * 2.0F)},      // the cap, scaled
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " frame " << c.frame);
        m_Time->ResetTime();
        m_Time->SetTimeScale(c.scale);
        PassStartFrames();
        const double before = m_Time->GetCurTime();
        Frame(c.frame);
        EXPECT_NEAR(m_Time->GetCurTime() - before, c.advance, 1e-12);
        EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), static_cast<float>(c.advance));
        if (c.advance > 0.001)
        {
            EXPECT_FLOAT_EQ(m_Time->GetInvDeltaTime(), 1.0F / static_cast<float>(c.advance));
        }
        else if (c.advance == 0.0)
        {
            EXPECT_EQ(m_Time->GetInvDeltaTime(), 1.0F);
        }
    }
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsTimeAndFixedStepsAfterTheFirst)
{
    m_Time->SetTimeScale(0.0F);
    Frame(0.1);
    EXPECT_EQ(FixedSteps(), 1);
    int laterSteps = 0;
    for (int i = 0; i < 10; ++i)
    {
        Frame(0.1);
        laterSteps += FixedSteps();
    }
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(laterSteps, 0);
    EXPECT_EQ(m_Time->GetFrameCount(), 11);
    EXPECT_EQ(m_Time->GetRenderFrameCount(), 11);
    // Real time goes on regardless.
    EXPECT_NEAR(m_Time->GetRealtime(), 1.1, 1e-9);
}

TEST_F(TimeManagerTest, SetTimeScaleAcceptsZeroToHundredAndRefusesTheRestWithTheMessage)
{
    struct Case
    {
        float value;
        bool accepted;
    };
    const Case cases[] = {{100.0F, true},
                          {0.0F, true},
                          {0.25F, true},
                          {100.5F, false},
                          {-0.1F, false},
                          {std::numeric_limits<float>::quiet_NaN(), false},
                          {std::numeric_limits<float>::infinity(), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.value);
        m_Time->SetTimeScale(1.5F);
        const CapturedReports reports;
        m_Time->SetTimeScale(c.value);
        if (c.accepted)
        {
            EXPECT_EQ(m_Time->GetTimeScale(), c.value);
            EXPECT_TRUE(reports.Empty());
        }
        else
        {
            EXPECT_EQ(m_Time->GetTimeScale(), 1.5F);
            EXPECT_TRUE(reports.Contains("Time.timeScale is out of range. Needs to be between 0 and 100."));
        }
    }
}

TEST_F(TimeManagerTest, PauseAndLevelLoadTakeOneNominalStep)
{
    m_Time->SetTimeScale(2.0F);
    PassStartFrames();
    Frame(0.1);
    const double beforePause = m_Time->GetCurTime();

    // A pause of ten seconds counts as one step of 0.02 x scale, with the smoothing restarted.
    m_Time->SetFirstFrameAfterPause();
    Frame(10.0);
    EXPECT_EQ(m_Time->GetCurTime(), beforePause + static_cast<double>(0.02F * 2.0F));
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.04F);
    EXPECT_EQ(m_Time->GetDynamicTime().smoothingWeight, 0.0F);
    EXPECT_EQ(m_Time->GetActiveTime().smoothingWeight, 0.0F);

    // A level load: the level origin is now, the next frame holds, the one after steps nominally.
    const double atLoad = m_Time->GetCurTime();
    m_Time->OnLevelLoaded();
    EXPECT_DOUBLE_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    Frame(5.0);
    EXPECT_EQ(m_Time->GetCurTime(), atLoad);
    Frame(5.0);
    EXPECT_EQ(m_Time->GetCurTime(), atLoad + static_cast<double>(0.02F * 2.0F));
    EXPECT_NEAR(m_Time->GetTimeSinceLevelLoad(), static_cast<double>(0.02F * 2.0F), 1e-12);
    // Then the clock again.
    Frame(0.1);
    EXPECT_NEAR(m_Time->GetCurTime() - atLoad, static_cast<double>(0.02F * 2.0F) + static_cast<double>(0.1F * 2.0F), 1e-12);
}

TEST_F(TimeManagerTest, SmoothedDeltaFollowsTheFramesWithWeightOneFifth)
{
    PassStartFrames();
    // After the nominal frame the weight restarts at 0, so the first clock frame counts fully.
    Frame(0.1);
    EXPECT_FLOAT_EQ(m_Time->GetSmoothDeltaTime(), 0.1F);
    Frame(0.2);
    // weight 0.36 -> w = 0.2 / 0.36.
    const float w = 0.2F / (0.2F * 0.8F + 0.2F);
    EXPECT_NEAR(m_Time->GetSmoothDeltaTime(), w * 0.2F + (1.0F - w) * 0.1F, 1e-6);
}

TEST_F(TimeManagerTest, SetTimeContinuesGameTimeFromTheValueGiven)
{
    PassStartFrames();
    m_Time->SetTime(50.0);
    EXPECT_EQ(m_Time->GetCurTime(), 50.0);
    Frame(0.25);
    EXPECT_NEAR(m_Time->GetCurTime(), 50.25, 1e-9);
    EXPECT_NEAR(m_Time->GetDeltaTime(), 0.25F, 1e-6);
}

TEST_F(TimeManagerTest, StoredFormHasItsThreeFloatsAndLoadedValuesAreKeptInBounds)
{
    TypeTree tree;
    TypeTreeBuildTransfer build(tree, 0);
    m_Time->RunTransfer(build);
    EXPECT_STREQ(tree.m_TypeName.c_str(), "TimeManager");
    ASSERT_EQ(tree.m_Children.size(), 3U);
    const char* names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
    int i = 0;
    for (const TypeTree& field : tree.m_Children)
    {
        EXPECT_STREQ(field.m_FieldName.c_str(), names[i++]);
        EXPECT_STREQ(field.m_TypeName.c_str(), "float");
        EXPECT_EQ(field.m_ByteSize, 4);
        EXPECT_EQ(field.m_MetaFlags & 0x800U, 0x800U);
    }

    struct Case
    {
        StoredTime stored;
        float fixedStep;
        float maximumStep;
        float timeScale;
        bool reported;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{0.05F, 0.5F, 1.5F}, 0.05F, 0.5F, 1.5F, false},
        {{0.0F, 1.0F / 3.0F, 1.0F}, 0.0001F, 1.0F / 3.0F, 1.0F, false},   // fixed step raised
        {{50.0F, 1.0F / 3.0F, 1.0F}, 10.0F, 10.0F, 1.0F, false},          // lowered; max follows
        {{0.1F, 0.05F, 1.0F}, 0.1F, 0.1F, 1.0F, false},                   // max raised to the step
        {{nan, nan, 1.0F}, 0.02F, 1.0F / 3.0F, 1.0F, false},              // damaged file
        {{0.02F, 1.0F / 3.0F, nan}, 0.02F, 1.0F / 3.0F, 1.0F, true},
        {{0.02F, 1.0F / 3.0F, 500.0F}, 0.02F, 1.0F / 3.0F, 1.0F, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored.fixedTimestep << " " << c.stored.maximumTimestep << " "
                                        << c.stored.timeScale);
        StoredTime stored = c.stored;
        const CapturedReports reports;
        EXPECT_EQ(ReadObjectBytes(*m_Time, WriteRecordBytes(stored)), 12U);
        m_Time->AwakeAfterLoad(kAwakeReadOnMainThread);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.fixedStep);
        EXPECT_EQ(m_Time->GetMaximumDeltaTime(), c.maximumStep);
        EXPECT_EQ(m_Time->GetTimeScale(), c.timeScale);
        EXPECT_EQ(m_Time->GetFixedTime().invDeltaTime, 1.0F / c.fixedStep);
        EXPECT_EQ(m_Time->GetFixedTime().smoothDeltaTime, c.fixedStep);
        EXPECT_EQ(!reports.Empty(), c.reported);
    }

    // What the manager writes reads back unchanged.
    m_Time->SetFixedDeltaTime(0.01F);
    m_Time->SetMaximumDeltaTime(0.2F);
    m_Time->SetTimeScale(0.5F);
    StoredTime back;
    ReadRecordBytes(back, WriteObjectBytes(*m_Time));
    EXPECT_EQ(back.fixedTimestep, 0.01F);
    EXPECT_EQ(back.maximumTimestep, 0.2F);
    EXPECT_EQ(back.timeScale, 0.5F);
}

TEST_F(TimeManagerTest, FixedStepsFollowAShorterFixedTimestep)
{
    m_Time->SetFixedDeltaTime(0.01F);
    Frame(0.0);
    EXPECT_EQ(FixedSteps(), 1);
    Frame(0.0);
    // The nominal frame of 0.02 covers two steps of 0.01.
    EXPECT_EQ(FixedSteps(), 2);
    EXPECT_FLOAT_EQ(m_Time->GetFixedTime().invDeltaTime, 100.0F);
    EXPECT_EQ(m_Time->GetFixedTime().curFrameTime, 2.0 * static_cast<double>(0.01F));
}

TEST(CalcInvDeltaTime, IsOneForDeltasAtOrBelowTheThreshold)
{
    EXPECT_EQ(CalcInvDeltaTime(0.0F), 1.0F);
    EXPECT_EQ(CalcInvDeltaTime(0.00001F), 1.0F);
    EXPECT_EQ(CalcInvDeltaTime(-1.0F), 1.0F);
    EXPECT_FLOAT_EQ(CalcInvDeltaTime(0.02F), 50.0F);
}

TEST(TimeSinceStartup, MonotonicClockNeverGoesBackAndCanBeReplaced)
{
    const TimeSinceStartupFunction previous = SetTimeSinceStartupFunction(nullptr);
    const double a = GetTimeSinceStartup();
    const double b = GetTimeSinceStartup();
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, a);
    SetTimeSinceStartupFunction(+[] { return 42.0; });
    EXPECT_EQ(GetTimeSinceStartup(), 42.0);
    SetTimeSinceStartupFunction(previous);
}
} // namespace
