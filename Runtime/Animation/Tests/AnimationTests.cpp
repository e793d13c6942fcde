// The legacy Animation component on real game objects: building states from the clip list, play,
// cross-fades, the play queue, stopping, clip edits (also from inside event handlers), synced
// layers, culling by renderer visibility, the update lists, the bindings it rebuilds, the stored
// form, the network state provider and the module's start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/IAnimationStateNetworkProvider.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/ObjectTypeTree.h"

namespace
{
// What an event handler does when a legacy state fires an event (null: nothing).
std::function<void(AnimationState&, Component&)> s_LegacyHandler;

void LegacyTestDispatch(AnimationEvent&, AnimationState& state, Component& component)
{
    // The event itself is not passed on, so a handler works with the state and its component
    // alone. With no handler set, firing has no effect.
    if (s_LegacyHandler)
        s_LegacyHandler(state, component);
}

class LegacyAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device in use before the test is kept, or null if there was none, so that TearDown
        // can put it back.
        m_PreviousDevice = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
            Mesh::RegisterClassID();
            MeshFilter::RegisterClassID();
            Renderer::RegisterClassID();
            MeshRenderer::RegisterClassID();
            Texture2D::RegisterClassID();
            Shader::RegisterClassID();
            Material::RegisterClassID();
            AnimationClip::RegisterClassID();
            Animation::RegisterClassID();
            TimeManager::RegisterClassID();
        }, &RegisterAnimationServices});
        // The manager can be produced only once StartTestWorld has registered its class. It is
        // placed in the manager context because AnimationManager::Update takes no time argument
        // and has to read the clock there.
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->SetTime(0.0);
        s_LegacyHandler = nullptr;
        AnimationState::SetEventDispatch(&LegacyTestDispatch);
    }

    void TearDown() override
    {
        // The teardown runs against the order of SetUp. The dispatch and handler go first, since
        // handlers capture locals of a test that has ended; then the components, then the clips
        // they play. The context slot is emptied before the time manager is destroyed, so that it
        // never points at a dead object, and the device is put back last.
        AnimationState::SetEventDispatch(nullptr);
        s_LegacyHandler = nullptr;
        for (int id : m_GameObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        // Tests in which AddClip makes a copy add the copy's id to this list too. An id that is
        // listed but no longer alive is skipped.
        for (int id : m_ClipIDs)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
        StopTestWorld();
        UnregisterAnimationServices();
        SetGfxDevice(m_PreviousDevice);
    }

    // A clip over [0, stop] moving the local x of the object at path from 0 to stop (so x shows the
    // sampled time), with an event at each of the given times.
    AnimationClip& NewClip(const char* name, float stop, int wrapMode = 0, const char* path = "",
                           std::vector<float> events = {})
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_ClipIDs.push_back(clip->GetInstanceID());
        clip->SetName(name);
        clip->SetWrapMode(wrapMode);
        AnimationClip::Vector3Curve record;
        record.path = path;
        // Both tangents have slope 1, the same as the line between the keys, so the curve is the
        // straight line x = t: at 0.3 the object stands at x = 0.3. With stop 0 the second key
        // falls on the time of the first.
        record.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
        record.curve.AddKey(KeyframeTpl<Vector3f>(stop, Vector3f(stop, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
        clip->GetPositionCurves().push_back(record);
        for (float time : events)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = "OnStep";
            clip->AddEvent(event);
        }
        // The position curve was pushed directly into the clip's list, so the clip must be told
        // before a state reads its range.
        clip->ClipWasModified(false);
        return *clip;
    }

    GameObject& NewGameObject(const char* name, std::initializer_list<const char*> components, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent);
        return *gameObject;
    }

    // Gives a component that has clips but no states yet; the first call that needs the states
    // builds them. A null entry is allowed in the list and is stored like the others.
    Animation& NewAnimation(std::initializer_list<AnimationClip*> clips, const char* name = "Dancer")
    {
        GameObject& owner = NewGameObject(name, {"Transform", "Animation"});
        auto& animation = *static_cast<Animation*>(owner.GetComponentExactClassID(Animation::kClassID));
        Animation::Clips list;
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        animation.SetClips(list);
        return animation;
    }

    static Transform& RootOf(Animation& animation) { return *animation.GetGameObjectPtr()->GetTransformPtr(); }

    void Advance(Animation& animation, double time)
    {
        // The clock and the update get the same time. Calls made afterwards, such as Play, start
        // from the clock, so a clock left behind would give the new state a wrong first step.
        m_Time->SetTime(time);
        animation.UpdateAnimation(time);
    }

    // Lists the states in their stored order and builds none, so an empty result can mean that
    // nothing has asked for them yet.
    static std::vector<std::string> Names(Animation& animation)
    {
        std::vector<std::string> names;
        for (AnimationState* state : animation.GetStates())
            names.push_back(state->GetName());
        return names;
    }

    // Held by value in the fixture, so it is still alive when TearDown switches back to the
    // previous device.
    GfxNullDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    TimeManager* m_Time = nullptr;
    std::vector<int> m_GameObjectIDs;
    std::vector<int> m_ClipIDs;
};

// The tests compare this as the beginning of a console line, so text after it does not matter.
const std::string kNotFoundMessage =
    "The animation state Jump could not be played because it couldn't be found!\nPlease attach an animation clip with "
    "the name 'Jump' or call this function only for existing animations.";
} // namespace

TEST_F(LegacyAnimationTest, StatesAreBuiltLazilyFromLegacyClipsOnly)
{
    AnimationClip& walk = NewClip("Walk", 1.0f, kAnimationWrapLoop);
    AnimationClip& humanoid = NewClip("Dance", 1.0f);
    humanoid.SetAnimationType(AnimationClip::kHumanoid);
    Animation& animation = NewAnimation({&walk, nullptr, &humanoid});
    animation.SetWrapMode(kAnimationWrapPingPong);
    EXPECT_TRUE(animation.GetStates().empty()) << "nothing is built before it is needed";
    animation.RewindByName("Walk");
    EXPECT_TRUE(animation.GetStates().empty()) << "rewinding by name builds nothing";

    CapturedReports reports;
    // Asking for the count is what builds the states. Of the three entries only Walk gives one:
    // the null is passed over, and the humanoid clip is reported and left out.
    ASSERT_EQ(animation.GetStateCount(), 1);
    EXPECT_TRUE(reports.Contains("The AnimationClip 'Dance' used by the Animation component 'Dancer' must be marked as Legacy."));
    AnimationState* state = animation.GetState("Walk");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetWrapMode(), kAnimationWrapLoop) << "the clip's own wrap mode wins over the component's";
    EXPECT_FALSE(state->GetEnabled());
    // Being built is enough to enter the manager's list; no state is enabled at this point.
    EXPECT_TRUE(animation.IsInManagerList());
    EXPECT_NE(animation.GetDirtyFlags() & Animation::kRebuildBindings, 0u);

    animation.AddClip(&humanoid, "Dance");
    // The three are the entries set at the start, the null and the humanoid clip among them.
    // SetClips stores what it is given, while AddClip turns the clip down.
    EXPECT_EQ(animation.GetClipCount(), 3) << "a clip that is not legacy is not added";
    EXPECT_EQ(animation.GetStateCount(), 1);
}

TEST_F(LegacyAnimationTest, PlayMessagesAndResults)
{
    AnimationClip& walk = NewClip("Walk", 1.0f);
    AnimationClip& spare = NewClip("Spare", 1.0f);
    Animation& animation = NewAnimation({&walk});
    {
        CapturedReports reports;
        // Play answers true even for a name it cannot find, so a caller cannot tell from the
        // result; the error in the console is the sign. The queued cross-fade gives null instead.
        // Four calls, four messages.
        EXPECT_TRUE(animation.Play("Jump", Animation::kStopSameLayer));
        EXPECT_TRUE(animation.Play("Jump", Animation::kPlayQueued));
        EXPECT_EQ(animation.CrossFadeQueued("Jump", 0.2f, 0, 0), nullptr);
        animation.Blend("Jump", 1.0f, 0.3f);
        const std::vector<CapturedReports::ConsoleLine> lines = reports.Console();
        ASSERT_EQ(lines.size(), 4u);
        for (const auto& line : lines)
            EXPECT_EQ(line.text.substr(0, kNotFoundMessage.size()), kNotFoundMessage);
        EXPECT_FALSE(animation.IsPlaying());
    }
    {
        CapturedReports reports;
        // With no default clip, PlayDefault fails silently. With one that is not in the list, as
        // Spare below, it fails with a message.
        EXPECT_FALSE(animation.PlayDefault(Animation::kStopAll)) << "no default clip";
        EXPECT_TRUE(reports.Empty());
        animation.SetClip(&spare);
        EXPECT_FALSE(animation.PlayDefault(Animation::kStopAll));
        EXPECT_TRUE(reports.Contains("Default clip could not be found in attached animations list."));
    }
    {
        // A state of another component.
        Animation& other = NewAnimation({&spare}, "Other");
        CapturedReports reports;
        // Spare is in the list of the other component, not of this one. The state is checked by
        // its owner, so passing a valid state pointer is not enough.
        animation.CrossFadeState(other.GetState("Spare"), 0.0f, 0, true);
        EXPECT_TRUE(reports.Contains("The animation state Spare could not be played because it is not attached to the animation component!"));
    }
    animation.SetClip(&walk);
    EXPECT_TRUE(animation.PlayDefault(Animation::kStopAll));
    EXPECT_TRUE(animation.IsPlayingByName("Walk"));
}

TEST_F(LegacyAnimationTest, CrossFadeStopsTheLayerOrEverything)
{
    AnimationClip& a = NewClip("A", 1.0f);
    AnimationClip& b = NewClip("B", 1.0f);
    AnimationClip& c = NewClip("C", 1.0f);
    struct Case
    {
        int mode;
        float fade;
        bool otherLayerStops;
    };
    // The first two cases compare the modes at a fade that counts as none; the third shows what a
    // real fade changes on the same layer. Each case makes a fresh component from the same three
    // clips, so no state is carried over.
    for (const Case& test : {Case{Animation::kStopSameLayer, 0.001f, false}, Case{Animation::kStopAll, 0.001f, true},
                             Case{Animation::kStopSameLayer, 0.5f, false}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << " fade " << test.fade);
        Animation& animation = NewAnimation({&a, &b, &c});
        // With C on layer 1, playing it after B in the same-layer mode leaves B running. Both are
        // therefore playing when the cross-fade to A comes.
        animation.GetState("C")->SetLayer(1);
        for (const char* name : {"B", "C"})
            animation.Play(name, Animation::kStopSameLayer);
        animation.CrossFade("A", test.fade, test.mode);
        AnimationState& played = *animation.GetState("A");
        AnimationState& sameLayer = *animation.GetState("B");
        AnimationState& otherLayer = *animation.GetState("C");
        EXPECT_TRUE(played.GetEnabled());
        // The fade length is also kept as the fade-out before A's own end, even when it is too
        // short to count as a fade-in.
        EXPECT_FLOAT_EQ(played.GetAutoFadeOutLength(), test.fade);
        if (test.fade <= 0.001f)
        {
            // A fade of 0.001 counts as none.
            EXPECT_FLOAT_EQ(played.GetWeight(), 1.0f);
            EXPECT_FALSE(played.IsFading());
            EXPECT_FALSE(sameLayer.GetEnabled());
            EXPECT_FLOAT_EQ(sameLayer.GetWeight(), 0.0f);
        }
        else
        {
            EXPECT_TRUE(played.IsFading());
            EXPECT_FLOAT_EQ(played.GetFadeTarget(), 1.0f);
            EXPECT_TRUE(sameLayer.GetEnabled()) << "fades out, then stops";
            EXPECT_TRUE(sameLayer.IsFading());
            EXPECT_FLOAT_EQ(sameLayer.GetFadeTarget(), 0.0f);
        }
        // A request for the same layer leaves C alone whatever the fade length; kStopAll is what
        // reaches layer 1.
        EXPECT_EQ(otherLayer.GetEnabled(), !test.otherLayerStops);
    }
}

TEST_F(LegacyAnimationTest, StatesSortByLayerThenNameDescending)
{
    AnimationClip& a = NewClip("Alpha", 1.0f);
    AnimationClip& b = NewClip("beta", 1.0f);
    AnimationClip& c = NewClip("Beta", 1.0f);
    AnimationClip& d = NewClip("Delta", 1.0f);
    Animation& animation = NewAnimation({&a, &b, &c, &d});
    animation.GetState("Alpha")->SetLayer(2);
    animation.SortStates();
    // Alpha comes first through its layer 2, although its name would put it last. The others share
    // a layer and compare by byte: 'b' is above 'D', and 'D' above 'B'.
    EXPECT_EQ(Names(animation), (std::vector<std::string>{"Alpha", "beta", "Delta", "Beta"}))
        << "byte order: lower case sorts above upper case";
}

TEST_F(LegacyAnimationTest, QueuedRequestsWaitForTheStatesTheyWouldStop)
{
    AnimationClip& loop = NewClip("Loop", 1.0f, kAnimationWrapLoop);
    AnimationClip& once = NewClip("Once", 1.0f, kAnimationWrapOnce);
    AnimationClip& next = NewClip("Next", 1.0f);
    AnimationClip& side = NewClip("Side", 1.0f, kAnimationWrapLoop);
    Animation& animation = NewAnimation({&loop, &once, &next, &side});
    animation.GetState("Side")->SetLayer(1);

    // Nothing on the layer: the request starts at the next update.
    AnimationState* clone = animation.PlayQueued("Next", Animation::kCompleteOthers, Animation::kStopSameLayer);
    // The request plays a copy of the state, not Next itself. The copy is in place from the start
    // but stays disabled until its turn comes.
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "Next - Queued Clone");
    EXPECT_EQ(clone->GetSourceName(), "Next");
    EXPECT_FALSE(clone->GetEnabled());
    EXPECT_TRUE(animation.IsInManagerList());
    Advance(animation, 0.1);
    EXPECT_TRUE(clone->GetEnabled());
    EXPECT_TRUE(animation.IsPlayingByName("Next")) << "a playing clone answers to its source name";
    animation.Stop();

    // A looping state holds the request back until it is stopped.
    animation.Play("Loop", Animation::kStopSameLayer);
    clone = animation.PlayQueued("Next", Animation::kCompleteOthers, Animation::kStopSameLayer);
    // The times go through several turns of the one-second loop. A turn that ends is not the end
    // of the state, so the request keeps waiting.
    for (double t : {0.5, 1.5, 7.0})
        Advance(animation, t);
    EXPECT_FALSE(clone->GetEnabled());
    EXPECT_EQ(animation.GetQueue().size(), 1u);
    animation.StopByName("Loop");
    Advance(animation, 7.1);
    EXPECT_TRUE(clone->GetEnabled());
    animation.Stop();
    // An update after Stop lets the component drop the finished clone, so that the next part
    // starts without it.
    Advance(animation, 7.2);

    // Cross-fade queued behind a clip that ends: starts once the remaining time is the fade length.
    m_Time->SetTime(10.0);
    animation.Play("Once", Animation::kStopSameLayer);
    clone = animation.CrossFadeQueued("Next", 0.3f, Animation::kCompleteOthers, Animation::kStopSameLayer);
    Advance(animation, 10.5);
    EXPECT_FALSE(clone->GetEnabled());
    Advance(animation, 10.75);
    EXPECT_TRUE(clone->GetEnabled());
    EXPECT_TRUE(animation.GetState("Once")->IsFading()) << "the ending state fades out";
    animation.Stop();
    Advance(animation, 10.8);

    // Mode 4 waits for every layer, the looping one above included.
    animation.Play("Side", Animation::kStopSameLayer);
    // Side loops on layer 1, which a request for the same layer would ignore. With kStopAll it
    // would be stopped too, so the request has to wait for it.
    clone = animation.PlayQueued("Next", Animation::kCompleteOthers, Animation::kStopAll);
    Advance(animation, 11.0);
    EXPECT_FALSE(clone->GetEnabled());

    // Stop empties the queue; the clone leaves the state list at the next update.
    const int withClone = static_cast<int>(animation.GetStates().size());
    animation.Stop();
    EXPECT_TRUE(animation.GetQueue().empty());
    Advance(animation, 11.1);
    EXPECT_EQ(static_cast<int>(animation.GetStates().size()), withClone - 1);
    for (AnimationState* state : animation.GetStates())
        EXPECT_EQ(state->GetName().find("Queued Clone"), std::string::npos);
}

TEST_F(LegacyAnimationTest, StopRewindAndQueueByName)
{
    AnimationClip& a = NewClip("A", 2.0f, kAnimationWrapLoop);
    AnimationClip& b = NewClip("B", 2.0f, kAnimationWrapLoop);
    Animation& animation = NewAnimation({&a, &b});
    animation.GetState("B")->SetLayer(1);
    animation.Play("A", 0);
    animation.Play("B", 0);
    Advance(animation, 0.5);
    // Both requests wait, since the looping states on their layers do not end. That leaves two
    // entries in the queue for StopByName to choose from.
    animation.PlayQueued("A", Animation::kCompleteOthers, 0);
    animation.PlayQueued("B", Animation::kCompleteOthers, 0);
    animation.RewindByName("A");
    EXPECT_DOUBLE_EQ(animation.GetState("A")->GetTime(), 0.0);
    EXPECT_DOUBLE_EQ(animation.GetState("B")->GetTime(), 0.5);
    animation.StopByName("B");
    EXPECT_FALSE(animation.GetState("B")->GetEnabled());
    EXPECT_TRUE(animation.GetState("A")->GetEnabled());
    // A queued clone is matched by the name of its source, so stopping B takes B's request with it
    // and leaves A's in place.
    ASSERT_EQ(animation.GetQueue().size(), 1u) << "only B's request is dropped";
    EXPECT_EQ(animation.GetQueue()[0].state->GetSourceName(), "A");
    animation.Rewind();
    EXPECT_DOUBLE_EQ(animation.GetState("A")->GetTime(), 0.0);
}

TEST_F(LegacyAnimationTest, AddAndRemoveClips)
{
    AnimationClip& walk = NewClip("Walk", 2.0f);
    AnimationClip& run = NewClip("Run", 1.0f);
    // The rate turns frame numbers into seconds in the AddClip call with a frame range below.
    run.SetSampleRate(10.0f);
    Animation& animation = NewAnimation({&walk});
    ASSERT_EQ(animation.GetStateCount(), 1);

    // Same name: both the list entry and the state are replaced.
    animation.AddClip(&run, "Walk");
    ASSERT_EQ(animation.GetClipCount(), 1);
    AnimationClip* renamed = animation.GetClips()[0].Get();
    ASSERT_NE(renamed, nullptr);
    // The copy is a new object that this fixture did not make, so its id is listed here for
    // TearDown.
    m_ClipIDs.push_back(renamed->GetInstanceID());
    EXPECT_NE(renamed, &run) << "another name makes a copy";
    EXPECT_LT(renamed->GetInstanceID(), 0) << "with a run-time id";
    EXPECT_STREQ(renamed->GetName(), "Walk");
    ASSERT_EQ(animation.GetStateCount(), 1);
    EXPECT_EQ(animation.GetState("Walk")->GetClip(), renamed);

    // A frame range makes a cut copy: frames 2..6 at 10 per second are 0.2..0.6 s.
    animation.AddClip(&run, "Cut", 2, 6, false);
    AnimationClip* cut = animation.GetState("Cut")->GetClip();
    m_ClipIDs.push_back(cut->GetInstanceID());
    // The cut moves its keys back by 0.2 s, so the piece from 0.2 to 0.6 covers 0 to 0.4.
    EXPECT_NEAR(cut->GetRange().first, 0.0f, 1e-5f) << "the cut starts at 0";
    EXPECT_NEAR(cut->GetRange().second, 0.4f, 1e-5f);

    animation.AddClip(&run, "Run");
    EXPECT_EQ(animation.GetClipCount(), 3);
    EXPECT_EQ(animation.GetState("Run")->GetClip(), &run) << "the whole clip under its own name is used as it is";

    animation.RemoveClipByName("Cut");
    EXPECT_EQ(animation.GetState("Cut"), nullptr);
    animation.RemoveClip(&run);
    // The entry left is the copy named Walk. It was made from run but is an object of its own, so
    // removing run does not touch it.
    EXPECT_EQ(animation.GetClipCount(), 1);
    EXPECT_EQ(Names(animation), std::vector<std::string>{"Walk"});
}

TEST_F(LegacyAnimationTest, ClipEditsFromAnEventHandlerWaitForTheNextUpdate)
{
    AnimationClip& step = NewClip("Step", 1.0f, kAnimationWrapLoop, "", {0.25f});
    AnimationClip& other = NewClip("Other", 1.0f, kAnimationWrapLoop);
    Animation& animation = NewAnimation({&step, &other});
    animation.Play("Step", 0);
    // Kept to compare addresses inside the handler. The state is freed when the update ends, so
    // the pointer must not be followed after that.
    AnimationState* firing = animation.GetState("Step");
    int calls = 0;
    // The event at 0.25 fires in the middle of the step to 0.5, while the component walks its
    // states. Freeing one there would pull it from under the walk, so both the removed and the
    // replaced state are only marked. Lookups by name pass over marked states, which is why Step
    // is already null.
    s_LegacyHandler = [&](AnimationState& state, Component& component) {
        ++calls;
        EXPECT_EQ(&state, firing);
        auto& owner = static_cast<Animation&>(component);
        EXPECT_TRUE(owner.IsUpdating());
        // Remove the state that is firing, and replace another by name.
        owner.RemoveClip(&step);
        // Adding Step's clip under the name Other makes a copy with that name and replaces the old
        // clip and state of the same name.
        owner.AddClip(&step, "Other");
        EXPECT_NE(state.GetFlags() & AnimationState::kDestroyAtNextUpdate, 0) << "marked, not freed";
        EXPECT_EQ(owner.GetState("Step"), nullptr);
    };
    Advance(animation, 0.5);
    EXPECT_EQ(calls, 1);
    // The marks are settled within the same Advance, so no state in the list may still carry one.
    for (AnimationState* state : animation.GetStates())
        EXPECT_EQ(state->GetFlags() & AnimationState::kDestroyAtNextUpdate, 0) << state->GetName();
    std::vector<std::string> names = Names(animation);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>{"Other"}) << "the marked states are gone after the update";
    // The clip behind Other is now the copy made in the handler, so it is listed for TearDown.
    m_ClipIDs.push_back(animation.GetState("Other")->GetClip()->GetInstanceID());
}

TEST_F(LegacyAnimationTest, AnEventHandlerCannotDestroyItsGameObjectUnderTheUpdate)
{
    AnimationClip& step = NewClip("Step", 1.0f, kAnimationWrapLoop, "", {0.25f});
    Animation& animation = NewAnimation({&step});
    // The id is kept because a lookup by id is valid even if the object had been destroyed.
    const int ownerID = animation.GetGameObjectPtr()->GetInstanceID();
    animation.Play("Step", 0);
    s_LegacyHandler = [&](AnimationState&, Component& component) {
        DestroyObjectChecked(component.GetGameObjectPtr());
    };
    CapturedReports reports;
    Advance(animation, 0.5);
    EXPECT_FALSE(reports.Empty()) << "the immediate destruction is refused with an error";
    ASSERT_NE(Object::IDToPointer(ownerID), nullptr);
    // The update went on to its end after the refused call: the time is the full 0.5, not the 0.25
    // of the event.
    EXPECT_DOUBLE_EQ(animation.GetState("Step")->GetTime(), 0.5);
    // The ban covers the update alone. If it stayed on, later calls to destroy an object at once
    // would be refused as well.
    EXPECT_FALSE(Object::GetDisableImmediateDestroy()) << "restored after the update";
    s_LegacyHandler = nullptr;
}

TEST_F(LegacyAnimationTest, SyncedLayersShareOneNormalisedTimeAndSkipClipsOfNoLength)
{
    AnimationClip& shortClip = NewClip("Short", 1.0f, kAnimationWrapLoop);
    AnimationClip& longClip = NewClip("Long", 2.0f, kAnimationWrapLoop);
    AnimationClip& point = NewClip("Point", 0.0f, kAnimationWrapLoop);
    ASSERT_EQ(point.GetRange().second, 0.0f) << "every key at time 0";
    Animation& animation = NewAnimation({&shortClip, &longClip, &point});
    animation.SyncLayer(0);
    // Syncing a layer twice keeps one entry.
    animation.SyncLayer(0);
    EXPECT_EQ(animation.GetSyncedLayers().size(), 1u);
    for (const char* name : {"Short", "Long", "Point"})
        animation.Blend(name, 1.0f, 0.0f);
    Advance(animation, 0.01); // the blends reach their weights (layer weights 0 sync nothing yet)
    AnimationState& a = *animation.GetState("Short");
    AnimationState& b = *animation.GetState("Long");
    AnimationState& p = *animation.GetState("Point");
    ASSERT_FLOAT_EQ(a.GetWeight(), 1.0f);
    ASSERT_FLOAT_EQ(b.GetWeight(), 1.0f);
    Advance(animation, 0.5);
    // Synced speed = stop x mean(speed / stop) = stop x 0.75.
    EXPECT_FLOAT_EQ(a.GetSyncedSpeed(), 0.75f);
    EXPECT_FLOAT_EQ(b.GetSyncedSpeed(), 1.5f);
    // The synced speed is held apart from the speed set by the caller, which the next mean is
    // taken from.
    EXPECT_FLOAT_EQ(a.GetSpeed(), 1.0f) << "the script speed stays";
    Advance(animation, 1.0);
    EXPECT_NEAR(a.GetTime() / 1.0, b.GetTime() / 2.0, 1e-6) << "one normalised time";
    EXPECT_TRUE(std::isfinite(p.GetTime()));
    EXPECT_TRUE(std::isfinite(p.GetWrappedTime()));
    EXPECT_FLOAT_EQ(p.GetSyncedSpeed(), 1.0f) << "a clip of no length is left out";
}

TEST_F(LegacyAnimationTest, CullingTypeAndVisibility)
{
    AnimationClip& loop = NewClip("Loop", 10.0f, kAnimationWrapLoop);
    Animation& animation = NewAnimation({&loop});
    GameObject& body = NewGameObject("Body", {"Transform", "MeshFilter", "MeshRenderer"}, &RootOf(animation));
    auto& renderer = *static_cast<Renderer*>(body.GetComponentDerivedFrom(kRendererClassID));

    animation.SetCullingType(3);
    EXPECT_EQ(animation.GetCullingType(), 1) << "2 and 3 are stored as 1";
    EXPECT_TRUE(animation.GetCachedRenderers().empty()) << "no states yet";
    // Playing builds the states, and with them the cache of renderers below the component. The
    // renderer has not been reported visible, so the component leaves the manager's list at once.
    animation.Play("Loop", 0);
    ASSERT_EQ(animation.GetCachedRenderers().size(), 1u);
    EXPECT_FALSE(animation.IsVisible());
    EXPECT_FALSE(animation.IsInManagerList()) << "invisible: out of the list";

    m_Time->SetTime(1.0);
    AnimationManager::Update();
    EXPECT_DOUBLE_EQ(animation.GetState("Loop")->GetTime(), 0.0) << "not updated while invisible";

    m_Time->SetTime(3.0);
    // The state started at 0 and the clock stands at 3.0. Becoming visible runs the missing update
    // on the spot, without waiting for the manager's next walk.
    renderer.RendererBecameVisible();
    EXPECT_TRUE(animation.IsVisible());
    EXPECT_TRUE(animation.IsInManagerList());
    EXPECT_DOUBLE_EQ(animation.GetState("Loop")->GetTime(), 3.0) << "caught up at once with the time spent invisible";

    renderer.RendererBecameInvisible();
    EXPECT_FALSE(animation.IsInManagerList());

    // Switching the option off is the same as culling type 0: the renderer cache is no longer
    // needed and is emptied, and the component returns to the list although its renderer is
    // invisible.
    animation.SetAnimateOnlyIfVisible(false);
    EXPECT_EQ(animation.GetCullingType(), 0);
    EXPECT_TRUE(animation.GetCachedRenderers().empty());
    EXPECT_TRUE(animation.IsInManagerList());

    // A cached renderer that is destroyed leaves the cache.
    animation.SetCullingType(1);
    ASSERT_EQ(animation.GetCachedRenderers().size(), 1u);
    // The cache must drop the renderer as it goes, or it would hold an entry for a destroyed
    // object.
    DestroyObjectChecked(&body);
    EXPECT_TRUE(animation.GetCachedRenderers().empty());
}

TEST_F(LegacyAnimationTest, TheManagerWalksTheListOfTheStep)
{
    AnimationClip& loop = NewClip("Loop", 10.0f, kAnimationWrapLoop, "", {0.5f});
    Animation& frame = NewAnimation({&loop}, "Frame");
    Animation& physics = NewAnimation({&loop}, "Physics");
    Animation& late = NewAnimation({&loop}, "Late");
    physics.SetAnimatePhysics(true);
    for (Animation* animation : {&frame, &physics})
        animation->Play("Loop", 0);
    AnimationManager* manager = GetAnimationManager();
    ASSERT_NE(manager, nullptr);
    // Late is in neither list, because it has not been asked to play and has no states yet.
    EXPECT_EQ(manager->GetList(AnimationManager::kNormalList).Count(), 1);
    EXPECT_EQ(manager->GetList(AnimationManager::kPhysicsList).Count(), 1);

    // A component that joins the list during the walk waits for the next walk.
    s_LegacyHandler = [&](AnimationState&, Component& component) {
        if (&component == &frame)
            late.Play("Loop", 0);
    };
    m_Time->SetTime(1.0);
    AnimationManager::Update();
    EXPECT_DOUBLE_EQ(frame.GetState("Loop")->GetTime(), 1.0);
    EXPECT_DOUBLE_EQ(physics.GetState("Loop")->GetTime(), 0.0) << "only fixed steps walk the physics list";
    EXPECT_DOUBLE_EQ(late.GetState("Loop")->GetTime(), 0.0);
    EXPECT_TRUE(late.IsInManagerList());
    s_LegacyHandler = nullptr;

    m_Time->SetFixedDeltaTime(0.25f);
    m_Time->SetTime(2.0);
    int steps = 0;
    double lastFixedTime = 0.0;
    // Within this loop the clock gives the time of the fixed step, and Update then walks the
    // physics list instead of the normal one. That is why Frame stays at 1.0 although the clock
    // moves towards 2.0.
    while (m_Time->StepFixedTime())
    {
        ++steps;
        lastFixedTime = m_Time->GetCurTime();
        AnimationManager::Update();
    }
    // Without this, a loop that never ran would pass the next check by comparing 0 with 0.
    ASSERT_GT(steps, 0);
    EXPECT_DOUBLE_EQ(physics.GetState("Loop")->GetTime(), lastFixedTime) << "advanced with the fixed-step time";
    EXPECT_DOUBLE_EQ(frame.GetState("Loop")->GetTime(), 1.0);

    physics.SetAnimatePhysics(false);
    // Changing the option takes the component out of the physics list at once, not at the next
    // walk.
    EXPECT_EQ(manager->GetList(AnimationManager::kPhysicsList).Count(), 0);
    frame.SetEnabled(false);
    EXPECT_FALSE(frame.IsInManagerList());
}

TEST_F(LegacyAnimationTest, BindingsAreRebuiltFromEveryStatesClip)
{
    AnimationClip& arm = NewClip("Arm", 1.0f, 0, "Arm");
    AnimationClip& armToo = NewClip("ArmToo", 1.0f, 0, "Arm");
    // No object stands at Arm/Hand, so this clip has a curve with nothing to drive. Such a path is
    // left out and does not stop the others from being bound.
    AnimationClip& missing = NewClip("Missing", 1.0f, 0, "Arm/Hand");
    AnimationClip::QuaternionCurve rotation;
    rotation.path = "Arm";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, 1)));
    armToo.GetRotationCurves().push_back(rotation);
    armToo.ClipWasModified(false);
    Animation& animation = NewAnimation({&arm, &armToo, &missing});
    GameObject& armObject = NewGameObject("Arm", {"Transform"}, &RootOf(animation));
    NewGameObject("Leg", {"Transform"}, &RootOf(animation));
    // The paths are resolved when the curves are rebuilt, so the child objects have to exist by
    // now; they did not when the component was made.
    animation.BuildAnimationStates();
    animation.RebuildBoundCurves();

    ASSERT_EQ(animation.GetBoundCurves().size(), 2u) << "one shared position target and the rotation; Hand is unbound";
    EXPECT_EQ(animation.GetBoundCurves()[0].kind, kBindTransformPosition);
    EXPECT_EQ(animation.GetBoundCurves()[1].kind, kBindTransformRotation);
    EXPECT_EQ(animation.GetTransformChangeMask(), 3u);
    // Position and rotation are two targets on one transform, which is listed once. Leg is named
    // by no curve and does not appear.
    ASSERT_EQ(animation.GetAnimatedTransforms().size(), 1u);
    EXPECT_EQ(animation.GetAnimatedTransforms()[0], armObject.GetTransformPtr());
    EXPECT_EQ(animation.GetDirtyFlags() & Animation::kRebuildBindings, 0u);
    const AnimationState& first = *animation.GetState("Arm");
    const AnimationState& second = *animation.GetState("ArmToo");
    // The curve table of each state has the same index as the list of bound targets: 0 is the
    // position, 1 the rotation. A state whose clip has no curve for a target holds null there. The
    // entries point into the clip's own curves, so they hold only as long as those curves stay
    // where they are.
    EXPECT_EQ(first.GetCurves()[0], &arm.GetPositionCurves()[0].curve);
    EXPECT_EQ(first.GetCurves()[1], nullptr);
    EXPECT_EQ(second.GetCurves()[0], &armToo.GetPositionCurves()[0].curve);
    EXPECT_EQ(second.GetCurves()[1], &armToo.GetRotationCurves()[0].curve);

    animation.ValidateBoundCurves();
    EXPECT_EQ(animation.GetBoundCurves().size(), 2u);
    DestroyObjectChecked(&armObject);
    // The first check above left the list alone because its targets were alive. Now the target is
    // gone: the whole list is dropped and the rebuild flag set, so the paths are looked up again
    // later.
    animation.ValidateBoundCurves();
    EXPECT_TRUE(animation.GetBoundCurves().empty()) << "a destroyed target drops every binding";
    EXPECT_NE(animation.GetDirtyFlags() & Animation::kRebuildBindings, 0u);
}

TEST_F(LegacyAnimationTest, DeactivationStopsAndDropsTheBindings)
{
    AnimationClip& arm = NewClip("Arm", 1.0f);
    Animation& animation = NewAnimation({&arm});
    animation.Play("Arm", 0);
    // No update has run yet, so the bindings are built by hand to give the deactivation something
    // to drop. The clip's empty path binds the component's own transform.
    animation.RebuildBoundCurves();
    ASSERT_FALSE(animation.GetBoundCurves().empty());
    animation.Deactivate(1);
    EXPECT_TRUE(animation.IsPlaying()) << "mode 1 does nothing";
    animation.Deactivate(0);
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_TRUE(animation.GetBoundCurves().empty());
    EXPECT_NE(animation.GetDirtyFlags() & Animation::kRebuildBindings, 0u);
}

TEST_F(LegacyAnimationTest, StoredFormRoundTripsAndMapsOldCullingTypes)
{
    AnimationClip& walk = NewClip("Walk", 1.0f);
    AnimationClip& run = NewClip("Run", 1.0f);
    Animation& stored = NewAnimation({&walk, &run});
    stored.SetClip(&run);
    stored.SetWrapMode(kAnimationWrapLoop);
    stored.SetPlayAutomatically(false);
    stored.SetAnimatePhysics(true);
    stored.SetCullingType(1);

    TypeTree tree;
    BuildTypeTree(stored, tree, 0);
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(child.m_FieldName.c_str());
    // The version and the order of the fields are the stored form. A change here also moves the
    // byte positions that the damaged records below rely on.
    EXPECT_EQ(tree.m_Version, 3);
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Animation", "m_Animations", "m_WrapMode",
                                                "m_PlayAutomatically", "m_AnimatePhysics", "m_CullingType"}));

    dynamic_array<uint8_t> bytes;
    WriteObjectToBuffer(stored, bytes, 0);
    Animation& read = NewAnimation({}, "Read");
    // Reading replaces the link to the game object with the stored one, which is the owner of the
    // other component. The true owner is kept and put back after each read.
    GameObject* readOwner = read.GetGameObjectPtr();
    ReadObjectFromBuffer(read, bytes, 0);
    read.SetGameObjectInternal(readOwner);
    EXPECT_EQ(read.GetClip(), &run);
    ASSERT_EQ(read.GetClipCount(), 2);
    EXPECT_EQ(read.GetClips()[0].Get(), &walk);
    EXPECT_EQ(read.GetWrapMode(), kAnimationWrapLoop);
    EXPECT_FALSE(read.GetPlayAutomatically());
    EXPECT_TRUE(read.GetAnimatePhysics());
    EXPECT_EQ(read.GetCullingType(), 1);

    // A file written with culling type 3 reads as 1; the last int of the record is the type.
    dynamic_array<uint8_t> old = bytes;
    const int32_t three = 3;
    // m_CullingType is the last field and takes 4 bytes, so writing over the final 4 bytes changes
    // nothing else.
    std::memcpy(old.data() + old.size() - 4, &three, 4);
    ReadObjectFromBuffer(read, old, 0);
    read.SetGameObjectInternal(readOwner);
    EXPECT_EQ(read.GetCullingType(), 1);

    // A clip count beyond the record: the read reports running past the end, and the component
    // builds the states it can from what was read.
    dynamic_array<uint8_t> damaged = bytes;
    // This gives byte 20. The check that the value there is 2 proves the position before it is
    // overwritten.
    const size_t countAt = 8 + 4 + 8; // the game object link, m_Enabled (aligned), m_Animation
    int32_t count = 0;
    std::memcpy(&count, damaged.data() + countAt, 4);
    ASSERT_EQ(count, 2);
    const int32_t more = 5;
    // Five links of 8 bytes take 40, but the record holds two. The read goes on through the fields
    // after the list and then beyond the end.
    std::memcpy(damaged.data() + countAt, &more, 4);
    {
        CapturedReports reports;
        ReadObjectFromBuffer(read, damaged, 0);
        EXPECT_TRUE(reports.Contains("Error while reading serialized data."));
    }
    read.SetGameObjectInternal(readOwner);
    EXPECT_LE(read.GetClipCount(), 5);
    // What the extra entries hold is not fixed, so the checks give upper bounds. The two real
    // clips are the most that can become states.
    EXPECT_LE(read.GetStateCount(), 2);
}

TEST_F(LegacyAnimationTest, NetworkProviderClampsThePeersCount)
{
    AnimationClip& a = NewClip("A", 4.0f);
    AnimationClip& b = NewClip("B", 4.0f);
    Animation& animation = NewAnimation({&a, &b});
    IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetNetworkAnimationStateCount(animation), 2) << "builds the states";
    animation.Play("B", 0);
    animation.GetState("B")->SetTime(1.5);

    AnimationStateNetworkRecord records[8];
    EXPECT_EQ(provider->GetNetworkAnimationState(animation, records, 8), 2) << "a peer's count beyond the states is clamped";
    // The records follow the order of the states: 0 is A, 1 is B. The array has room for 8, of
    // which the first two are filled.
    EXPECT_EQ(records[1].enabled, 1);
    EXPECT_FLOAT_EQ(records[1].weight, 1.0f);
    EXPECT_FLOAT_EQ(records[1].time, 1.5f);
    EXPECT_EQ(records[0].enabled, 0);

    AnimationStateNetworkRecord incoming[8] = {};
    incoming[0].enabled = 1;
    incoming[0].weight = 0.25f;
    incoming[0].time = 2.0f;
    // The count claims 1000 records where the array has 8. Cutting it to the two states keeps the
    // read inside the array, and a negative count applies none.
    EXPECT_EQ(provider->SetNetworkAnimationState(animation, incoming, 1000), 2);
    EXPECT_EQ(provider->SetNetworkAnimationState(animation, incoming, -3), 0);
    AnimationState& first = *animation.GetState("A");
    EXPECT_TRUE(first.GetEnabled());
    EXPECT_FLOAT_EQ(first.GetWeight(), 0.25f);
    EXPECT_DOUBLE_EQ(first.GetTime(), 2.0);
    // B was playing, but the second record was left at zero, so its enabled value of 0 switches B
    // off.
    EXPECT_FALSE(animation.GetState("B")->GetEnabled());
}

TEST_F(LegacyAnimationTest, TheModuleInstallsAndRemovesItsServices)
{
    EXPECT_EQ(AnimationClip::GetDidModifyClipCallback(), &AnimationState::OnClipChanged);
    EXPECT_EQ(GetModuleCallbackTable().legacyAnimationStep, &AnimationManager::Update);
    EXPECT_EQ(GetModuleCallbackTable().legacyAnimationUnusedStep, &AnimationManager::Update);
    EXPECT_NE(GetAnimationManager(), nullptr);
    EXPECT_NE(GetAnimationStateNetworkProvider(), nullptr);
    // The class cleanup takes away the clip callback and the manager but not the entries in the
    // callback table; UnregisterAnimationServices is what clears those.
    Animation::CleanupClass();
    EXPECT_EQ(AnimationClip::GetDidModifyClipCallback(), nullptr);
    EXPECT_EQ(GetAnimationManager(), nullptr);
    EXPECT_EQ(GetModuleCallbackTable().legacyAnimationStep, &AnimationManager::Update)
        << "the registration's step stays, doing nothing without the manager";
    // Called directly to show that the step copes with a missing manager.
    GetModuleCallbackTable().legacyAnimationStep();
    UnregisterAnimationServices();
    EXPECT_EQ(GetModuleCallbackTable().legacyAnimationStep, nullptr);
    EXPECT_EQ(GetModuleCallbackTable().legacyAnimationUnusedStep, nullptr);
    EXPECT_EQ(GetAnimationStateNetworkProvider(), nullptr);
    // Services and class are set up again so that TearDown, which takes them down once more, finds
    // the state that SetUp left.
    RegisterAnimationServices();
    Animation::InitializeClass();
}

TEST_F(LegacyAnimationTest, WakingPlaysTheDefaultClipWhenAskedTo)
{
    AnimationClip& idle = NewClip("Idle", 1.0f, kAnimationWrapLoop);
    AnimationClip& wave = NewClip("Wave", 1.0f, kAnimationWrapLoop);
    struct Case
    {
        AwakeFromLoadMode mode;
        bool playAutomatically;
        bool plays;
    };
    // Reading from storage and activation both start the default clip; creation from code does
    // not, and neither does a component with the option off.
    for (const Case& test : {Case{kAwakeReadOnMainThread, true, true}, Case{kAwakeActivated, true, true},
                             Case{kAwakeMadeFromCode, true, false}, Case{kAwakeReadOnMainThread, false, false}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << " automatically " << test.playAutomatically);
        // Idle comes second in the list, so the checks also show that the default clip is played
        // and not simply the first one.
        Animation& animation = NewAnimation({&wave, &idle});
        animation.SetClip(&idle);
        animation.SetPlayAutomatically(test.playAutomatically);
        animation.AwakeAfterLoad(test.mode);
        EXPECT_EQ(animation.IsPlayingByName("Idle"), test.plays);
        EXPECT_FALSE(animation.IsPlayingByName("Wave"));
    }
}

TEST_F(LegacyAnimationTest, TheUpdateWritesThePoseOfEachStatesTime)
{
    AnimationClip& loop = NewClip("Loop", 2.0f, kAnimationWrapLoop, "Prop");
    AnimationClip& once = NewClip("Once", 1.0f, kAnimationWrapOnce, "Prop");
    AnimationClip& point = NewClip("Point", 0.0f, kAnimationWrapPingPong, "Prop");
    Animation& animation = NewAnimation({&loop, &once, &point});
    Transform& prop = *NewGameObject("Prop", {"Transform"}, &RootOf(animation)).GetTransformPtr();
    struct Case
    {
        const char* state;
        double time;
        float x;
    };
    // A loop of [0, 2) at 5 stands at 1; a clip that ends in the update writes its last pose, not
    // the rewound one; a clip of no length (its one key) writes nothing, and no NaN.
    for (const Case& test : {Case{"Loop", 5.0, 1.0f}, Case{"Once", 3.0, 1.0f}, Case{"Point", 2.5, -7.0f}})
    {
        SCOPED_TRACE(test.state);
        // The value -7 lies outside every clip, so finding it afterwards proves that nothing was
        // written. Point relies on this.
        prop.SetLocalPosition(Vector3f(-7, -7, -7));
        // The clock goes back to 0 before Play, so each case's time counts from its own start.
        // Stop clears what the case before left running, such as the loop.
        m_Time->SetTime(0.0);
        animation.Stop();
        animation.Play(test.state, Animation::kStopAll);
        // Once passes its end at 1 in this single step and is rewound to 0 in the same update. The
        // pose must come from the time of the stop, which gives x = 1; the rewound time would give
        // 0.
        Advance(animation, test.time);
        EXPECT_FLOAT_EQ(prop.GetLocalPosition().x, test.x);
        EXPECT_TRUE(std::isfinite(prop.GetLocalPosition().y));
    }
    EXPECT_FALSE(animation.GetState("Once")->GetEnabled()) << "the clip that ended stopped";
    EXPECT_DOUBLE_EQ(animation.GetState("Once")->GetTime(), 0.0);
}
