// Playback records of the legacy animation: time wrapping, event firing across loop and
// ping-pong turns (observed through the event dispatch), fades and clip changes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// The times of the events fired, in firing order, and what a handler does at an event.
std::vector<float> s_StateFired;
std::function<void(AnimationEvent&, AnimationState&)> s_StateHandler;

void RecordStateEvent(AnimationEvent& event, AnimationState& state, Component&)
{
    // The time is stored before the handler runs, so an event at which the handler reverses,
    // pauses or moves the state still counts as fired.
    s_StateFired.push_back(event.time);
    if (s_StateHandler)
        s_StateHandler(event, state);
}

class AnimationStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes must be registered before the owner is built from them. The handler is
        // cleared before the dispatch is installed, so nothing left by an earlier test can run.
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
            AnimationClip::RegisterClassID();
        }});
        s_StateFired.clear();
        s_StateHandler = nullptr;
        AnimationState::SetEventDispatch(&RecordStateEvent);
        // With this callback installed, an edit to a clip reaches the states that play it; the
        // test of clip changes at the end depends on it.
        AnimationClip::SetDidModifyClipCallback(&AnimationState::OnClipChanged);
        GameObject* owner = CreateGameObjectWithComponents("Dancer", {"Transform"});
        m_OwnerID = owner->GetInstanceID();
        m_Component = owner->GetTransformPtr();
    }
    void TearDown() override
    {
        AnimationState::SetEventDispatch(nullptr);
        s_StateHandler = nullptr;
        // Objects are looked up by id because a test may already have destroyed them. The lookup
        // then gives null and the object is skipped, not destroyed twice.
        if (Object* owner = Object::IDToPointer(m_OwnerID))
            DestroyObjectChecked(owner);
        for (int id : m_ClipIDs)
            if (Object* clip = Object::IDToPointer(id))
                Object::DestroySingleObject(clip);
        AnimationClip::SetDidModifyClipCallback(nullptr);
        StopTestWorld();
    }

    // A clip over [start, stop] (one float curve) with events at the given times.
    AnimationClip& NewClip(float start, float stop, const std::vector<float>& events)
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_ClipIDs.push_back(clip->GetInstanceID());
        // Equal bounds add no curve, so such a clip carries nothing but its events: NewClip(0, 0,
        // {0}) has length 0.
        if (start != stop)
        {
            AnimationClip::FloatCurve record;
            record.curve.AddKey(Keyframe(start, 0.0f));
            record.curve.AddKey(Keyframe(stop, 1.0f));
            record.attribute = "m_Value";
            clip->GetFloatCurves().push_back(record);
            // The curve was pushed straight into the clip's own list, so the clip has to be told
            // of the change. Events go through AddEvent, which needs no such call here.
            clip->ClipWasModified(false);
        }
        for (float time : events)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = "OnStep";
            clip->AddEvent(event);
        }
        return *clip;
    }

    // Plays the state from global time 0 in steps of dt up to (and including) the last step.
    void Play(AnimationState& state, AnimationClip& clip, int wrapMode)
    {
        // Starts the state with its clock at global time 0 and at full weight. The steps
        // themselves come from the caller's Advance calls.
        state.Init("Move", &clip, 0.0, wrapMode, false);
        state.SetEnabled(true);
        state.SetWeightImmediate(1.0f, false);
    }
    // Takes an absolute global time, not a step length: Advance(0.9) then Advance(1.3) moves a
    // state of speed 1 by 0.4. The result is true for the update in which the state stops.
    bool Advance(AnimationState& state, double globalTime) { return state.UpdateAnimation(globalTime, *m_Component); }

    int m_OwnerID = 0;
    Component* m_Component = nullptr;
    std::vector<int> m_ClipIDs;
};
} // namespace

TEST(WrapTime, TablePerWrapMode)
{
    // The length is 2. Loop at 4.5 is 3.5 past the start, one turn plus 1.5, so 2.5. Ping-pong
    // repeats after 4: 5.5 is 4.5 past the start, so 0.5 into a new forward run, or 1.5. The end
    // itself differs by mode: at 3.0 loop is back at 1.0 while ping-pong still stands at 3.0. The
    // default mode and the unknown mode 7 leave the time as it is.
    struct Case
    {
        int mode;
        float t, expected;
    };
    // Range [1, 3].
    const Case cases[] = {
        {kAnimationWrapDefault, 4.0f, 4.0f},    {kAnimationWrapDefault, 0.5f, 0.5f}, {kAnimationWrapOnce, 4.0f, 3.0f},
        {kAnimationWrapOnce, 0.5f, 1.0f},       {kAnimationWrapOnce, 2.0f, 2.0f},    {kAnimationWrapClampForever, 3.0f, 3.0f},
        {kAnimationWrapLoop, 3.0f, 1.0f},       {kAnimationWrapLoop, 4.5f, 2.5f},    {kAnimationWrapLoop, 0.5f, 2.5f},
        {kAnimationWrapLoop, -1.0f, 1.0f},      {kAnimationWrapPingPong, 3.5f, 2.5f}, {kAnimationWrapPingPong, 5.5f, 1.5f},
        {kAnimationWrapPingPong, 0.5f, 1.5f},   {kAnimationWrapPingPong, 3.0f, 3.0f}, {7, 9.0f, 9.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WrapTime(c.t, 1.0f, 3.0f, c.mode), c.expected) << "mode " << c.mode << " t " << c.t;

    // A range of no length (every key at one time): the wrapping modes stand at the start.
    for (int mode : {kAnimationWrapLoop, kAnimationWrapPingPong, kAnimationWrapOnce})
    {
        // Taking 5.0 modulo a length of 0 would give NaN, so the wrapping has to handle an empty
        // range before it divides.
        const float wrapped = WrapTime(5.0f, 2.0f, 2.0f, mode);
        EXPECT_FALSE(std::isnan(wrapped)) << mode;
        EXPECT_EQ(wrapped, 2.0f) << mode;
    }
}

TEST_F(AnimationStateTest, LoopFiresOnlyTheEventsOfTheTurnItCrosses)
{
    AnimationClip& clip = NewClip(0.0f, 1.0f, {0.25f, 0.75f});
    for (double to : {1.3, 2.3})
    {
        s_StateFired.clear();
        AnimationState state;
        Play(state, clip, kAnimationWrapLoop);
        Advance(state, 0.9);
        // The way to 0.9 fires 0.25 and 0.75; clearing here leaves just what the second step
        // fires. A step to 1.3 passes 0.25 of the next turn. A step to 2.3 passes 1.25, 1.75 and
        // 2.25, yet one 0.25 is expected: events of the turns jumped over are not replayed.
        s_StateFired.clear();
        Advance(state, to);
        EXPECT_EQ(s_StateFired, (std::vector<float>{0.25f})) << "to " << to;
        EXPECT_NEAR(state.GetWrappedTime(), 0.3f, 1e-5f);
    }

    // Backwards across the start: the end of the old turn, then the start of the new one.
    AnimationState backward;
    Play(backward, clip, kAnimationWrapLoop);
    backward.SetSpeed(-1.0f);
    backward.SetTime(0.3);
    s_StateFired.clear();
    // The time goes from 0.3 down to -0.4, which wraps to 0.6. On the way it passes 0.25 before
    // the start, then 0.75 coming down from the end.
    Advance(backward, 0.7);
    EXPECT_EQ(s_StateFired, (std::vector<float>{0.25f, 0.75f}));
    EXPECT_NEAR(backward.GetWrappedTime(), 0.6f, 1e-5f);
}

TEST_F(AnimationStateTest, PingPongFiresEachEventOncePerCrossingAndBoundaryEventsOncePerTurn)
{
    AnimationClip& clip = NewClip(0.0f, 1.0f, {0.0f, 0.5f, 1.0f});
    AnimationState state;
    Play(state, clip, kAnimationWrapPingPong);
    // Twelve steps of 0.35 reach 4.2, two full there-and-back runs of 2 plus 0.2. The turning
    // points at 0, 1, 2, 3 and 4 each give one boundary event, and the four passes between them
    // one 0.5 each. Step 10 ends at 3.5, right at the middle event, which still may fire just
    // once.
    for (int step = 1; step <= 12; ++step)
        Advance(state, step * 0.35);
    EXPECT_EQ(s_StateFired, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f}));
    EXPECT_NEAR(state.GetWrappedTime(), 0.2f, 1e-4f);
    EXPECT_TRUE(state.GetEnabled()) << "ping-pong never stops by itself";
}

TEST_F(AnimationStateTest, HandlersThatReverseSetTimeOrPauseSteerTheCursor)
{
    AnimationClip& clip = NewClip(0.0f, 1.0f, {0.25f, 0.5f, 0.75f});

    // Reversing at 0.5 places the state exactly there; 0.5 does not fire again on the way back.
    {
        AnimationState state;
        Play(state, clip, kAnimationWrapDefault);
        // The test on speed makes the handler reverse once; without it, it would depend on the
        // cursor alone whether 0.5 is met again. The 0.1 left of the step to 0.6 is dropped, so
        // the next two steps go back from 0.5 to 0.3 and then to 0.1, passing 0.25.
        s_StateHandler = [](AnimationEvent& event, AnimationState& s) {
            if (event.time == 0.5f && s.GetSpeed() > 0.0f)
                s.SetSpeed(-1.0f);
        };
        Advance(state, 0.6);
        EXPECT_EQ(state.GetWrappedTime(), 0.5f);
        EXPECT_DOUBLE_EQ(state.GetTime(), 0.5);
        Advance(state, 0.8);
        Advance(state, 1.0);
        EXPECT_EQ(s_StateFired, (std::vector<float>{0.25f, 0.5f, 0.25f}));
    }

    // Setting the time skips the rest of that update's events.
    {
        s_StateFired.clear();
        AnimationState state;
        Play(state, clip, kAnimationWrapDefault);
        // The step would have ended at 0.8, passing 0.5 and 0.75. The time set by the handler wins
        // over both the step's end and its remaining events.
        s_StateHandler = [](AnimationEvent& event, AnimationState& s) {
            if (event.time == 0.25f)
                s.SetTime(0.9);
        };
        Advance(state, 0.8);
        EXPECT_EQ(s_StateFired, (std::vector<float>{0.25f}));
        EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.9f);
    }

    // Speed 0 at an event pauses on it; a new speed resumes after it.
    {
        s_StateFired.clear();
        AnimationState state;
        Play(state, clip, kAnimationWrapDefault);
        s_StateHandler = [](AnimationEvent& event, AnimationState& s) {
            if (event.time == 0.5f && s.GetSpeed() != 0.0f)
                s.SetSpeed(0.0f);
        };
        Advance(state, 0.6);
        EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorPaused);
        Advance(state, 1.0);
        EXPECT_EQ(state.GetWrappedTime(), 0.5f) << "speed 0 does not advance";
        state.SetSpeed(1.0f);
        // Resuming from 0.5, the step carries the state past 0.75. The event it paused on is not
        // fired a second time.
        Advance(state, 1.3);
        EXPECT_EQ(s_StateFired, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    }
}

TEST_F(AnimationStateTest, OnceAndDefaultStopAtTheEndAndAutoFadeOutFadesBeforeIt)
{
    AnimationClip& clip = NewClip(0.0f, 1.0f, {});
    AnimationState once;
    Play(once, clip, kAnimationWrapOnce);
    EXPECT_FALSE(Advance(once, 0.5));
    EXPECT_TRUE(Advance(once, 1.2));
    // The stop rewinds the state to time 0, disables it and clears its weight, so the stop's
    // wrapped time is what still tells where the clip ended.
    EXPECT_EQ(once.GetStopWrappedTime(), 1.0f);
    EXPECT_EQ(once.GetTime(), 0.0);
    EXPECT_FALSE(once.GetEnabled());
    EXPECT_EQ(once.GetWeight(), 0.0f);

    AnimationState plain;
    Play(plain, clip, kAnimationWrapDefault);
    EXPECT_TRUE(Advance(plain, 1.2));
    EXPECT_NEAR(plain.GetStopWrappedTime(), 1.2f, 1e-5f) << "the default mode plays past the end";

    AnimationState faded;
    Play(faded, clip, kAnimationWrapOnce);
    faded.SetAutoFadeOutLength(0.5f);
    int stops = 0;
    // A fade of 0.5 s takes 0.2 off the weight per step of 0.1. The 0.6 expected at step 6 means
    // two such steps, so the step that arrives at 0.5 already fades. The steps run on to 1.2, past
    // the clip's end, to show that the fade and the end together give one stop, not two.
    for (int step = 1; step <= 12; ++step)
    {
        stops += Advance(faded, step * 0.1) ? 1 : 0;
        if (step == 6)
            EXPECT_NEAR(faded.GetWeight(), 0.6f, 1e-4f) << "the fade-out starts 0.5 s before the stop";
    }
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(faded.GetEnabled());

    AnimationState loop;
    Play(loop, clip, kAnimationWrapLoop);
    EXPECT_FALSE(Advance(loop, 5.5));
    EXPECT_TRUE(loop.GetEnabled());
}

TEST_F(AnimationStateTest, FadesRunOnGlobalTimeAndTheFasterOfTwoWins)
{
    AnimationClip& clip = NewClip(0.0f, 1.0f, {0.1f});
    AnimationState state;
    Play(state, clip, kAnimationWrapLoop);
    state.SetWeightImmediate(0.0f, false);
    state.SetSpeed(0.0f);
    // From weight 0 to 1 in 0.5 s of global time, so 0.25 s gives half. Speed 0 holds the state's
    // own time but not the fade.
    state.Fade(1.0f, 0.5f, false);
    Advance(state, 0.25);
    EXPECT_NEAR(state.GetWeight(), 0.5f, 1e-5f);
    EXPECT_EQ(state.GetTime(), 0.0) << "speed 0 keeps the time";
    EXPECT_TRUE(s_StateFired.empty());
    Advance(state, 0.75);
    EXPECT_EQ(state.GetWeight(), 1.0f);
    EXPECT_FALSE(state.IsFading());

    // From weight 1, the first fade runs at -10 per second and the second would run at -1, so the
    // second request does not slow the first.
    state.Fade(0.0f, 0.1f, false);
    state.Fade(0.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), -10.0f) << "the running faster fade is kept";
    state.Fade(0.5f, 0.0005f, true);
    EXPECT_TRUE(Advance(state, 0.76)) << "a fade of 0.001 s or less ends at the next step and stops";
    EXPECT_EQ(state.GetWeight(), 0.5f);
}

TEST_F(AnimationStateTest, AClipOfNoLengthNeverWritesNaN)
{
    // Every key at one time: the range is (0, 0).
    AnimationClip& clip = NewClip(0.0f, 0.0f, {0.0f});
    for (int mode : {kAnimationWrapLoop, kAnimationWrapPingPong})
    {
        s_StateFired.clear();
        AnimationState state;
        Play(state, clip, mode);
        EXPECT_EQ(state.GetLength(), 0.0f);
        // The event at 0 fires in the first step and pauses the state; the second step runs while
        // it is paused. The handler is then removed, so the later steps are free to run on, and
        // still the event count must stay at 1.
        s_StateHandler = [](AnimationEvent&, AnimationState& s) { s.SetSpeed(0.0f); };
        Advance(state, 0.4);
        Advance(state, 0.9);
        s_StateHandler = nullptr;
        state.SetSpeed(2.0f); // resumes the paused cursor through the cycle index
        Advance(state, 1.5);
        Advance(state, 2.5);
        EXPECT_FALSE(std::isnan(state.GetWrappedTime())) << mode;
        EXPECT_EQ(state.GetWrappedTime(), 0.0f) << mode;
        EXPECT_EQ(s_StateFired.size(), 1u) << mode;
        // Setting a time wraps it too, so this path must also cope with a length of 0.
        state.SetTime(7.0);
        EXPECT_EQ(state.GetWrappedTime(), 0.0f) << mode;
    }
}

TEST_F(AnimationStateTest, ClipChangesReachTheStatesAndAnUnknownModeIsReported)
{
    AnimationClip& clip = NewClip(0.0f, 1.0f, {});
    AnimationState a;
    AnimationState b;
    Play(a, clip, kAnimationWrapLoop);
    Play(b, clip, kAnimationWrapLoop);
    // Starting the state may leave dirty bits of its own. Clearing them shows that the bit found
    // below comes from the clip change.
    a.ClearDirtyMask();
    AnimationEvent late;
    late.time = 2.0f;
    late.functionName = "OnLate";
    // An event beyond the last key stretches the clip's range from 1 to 2, and both states must
    // take up the new end without being started again.
    clip.AddEvent(late);
    EXPECT_EQ(a.GetRangeStop(), 2.0f);
    EXPECT_EQ(b.GetRangeStop(), 2.0f);
    EXPECT_NE(a.GetFlags() & AnimationState::kHasEvents, 0);
    EXPECT_EQ(a.GetDirtyMask(), AnimationState::kRebuildBindings);

    // A state does not keep its clip alive. It has to let go of the pointer and of its event flag,
    // or the update below would look for events in a destroyed clip.
    Object::DestroySingleObject(&clip);
    EXPECT_EQ(a.GetClip(), nullptr);
    EXPECT_EQ(b.GetClip(), nullptr);
    EXPECT_EQ(a.GetFlags() & AnimationState::kHasEvents, 0);
    Advance(a, 0.5); // nothing to fire into

    CapturedReports reports;
    a.SetWrapMode(3);
    Advance(a, 1.0);
    // The assertion on the count comes first because the next line indexes the list.
    ASSERT_EQ(reports.Console().size(), 1u);
    EXPECT_NE(reports.Console()[0].text.find("Unknown wrapMode"), std::string::npos);
    EXPECT_NEAR(a.GetWrappedTime(), 1.0f, 1e-5f) << "advances as the default mode";
}
