// The legacy Animation component and its states driven by script code through the real runtime
// (Managed/LegacyAnimationScripts.cs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Tests/Scripts/AnimationScriptWorld.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// Calls a static method of the probe with one object argument; returns its string result.
std::string CallLegacyProbe(const char* method, std::vector<ScriptingObjectPtr> arguments)
{
    // The objects are passed on as raw pointers in the order given, so callers must list them in
    // the order of the managed method's parameters; the list may hold one object or several.
    return CallStaticText(TestClass("LegacyAnimationProbe"), method, std::vector<void*>(arguments.begin(), arguments.end()));
}

// Keeps instance ids, not pointers, for what a test creates. TearDown looks each id up again, so
// an object that is already gone by then is skipped instead of being destroyed twice.
class LegacyAnimationScriptTest : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp makes gtest skip the test body, so no test calls into a module
    // that did not load. TearDown still runs, with an owner id of 0 and no clips.
    void SetUp() override { ASSERT_NE(EnsureAnimationScriptWorld(), nullptr) << "the test module did not load"; }
    void TearDown() override
    {
        if (Object* owner = Object::IDToPointer(m_OwnerID))
            DestroyObjectChecked(owner);
        // Clips go after the game object, so the Animation component that may still refer to them
        // is gone first.
        for (int id : m_ClipIDs)
            if (Object* clip = Object::IDToPointer(id))
                Object::DestroySingleObject(clip);
    }

    GameObject& NewDancer()
    {
        GameObject* owner = CreateGameObjectWithComponents("Dancer", {"Transform", "Animation"});
        // Just one owner id is kept: a second call in the same test would overwrite it and leave
        // the first object alive after TearDown.
        m_OwnerID = owner->GetInstanceID();
        return *owner;
    }

    // A clip of range [0, 4] named "Spin".
    AnimationClip& NewSpin()
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_ClipIDs.push_back(clip->GetInstanceID());
        clip->SetName("Spin");
        AnimationClip::Vector3Curve record;
        record.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
        record.curve.AddKey(KeyframeTpl<Vector3f>(4.0f, Vector3f(1, 0, 0)));
        clip->GetPositionCurves().push_back(record);
        // The keys went in straight through the curve list's reference, so the clip has to be told
        // that its curves changed.
        clip->ClipWasModified(false);
        return *clip;
    }

    int m_OwnerID = 0;
    std::vector<int> m_ClipIDs;
};
} // namespace

TEST_F(LegacyAnimationScriptTest, TheCallTableNamesManagedInternalCalls)
{
    ExpectEngineInternalCalls(GetAnimationInternalCalls());
}

TEST_F(LegacyAnimationScriptTest, ScriptsPlayQueueAndStop)
{
    GameObject& dancer = NewDancer();
    AnimationClip& spin = NewSpin();
    CapturedReports reports;
    // The test does not add the clip to the component itself; the native lookup of Spin below
    // works because the script call has done so.
    EXPECT_EQ(CallLegacyProbe("PlayAndQuery", {GetOrCreateManagedWrapperDirect(&dancer), GetOrCreateManagedWrapperDirect(&spin)}),
              "True True True Spin 2 1 2 4 True 1 1 True True");
    auto& animation = *static_cast<Animation*>(dancer.GetComponentExactClassID(Animation::kClassID));
    AnimationState& state = *animation.GetState("Spin");
    EXPECT_FLOAT_EQ(state.GetSpeed(), 2.0f);
    EXPECT_NE(state.GetDirtyMask() & AnimationState::kSortStates, 0) << "a new layer asks for a sort";
    EXPECT_EQ(animation.GetCullingType(), 1);

    // Continues with the dancer as PlayAndQuery left it, so the two calls cannot be swapped.
    EXPECT_EQ(CallLegacyProbe("QueueAndStop", {GetOrCreateManagedWrapperDirect(&dancer)}), "Spin - Queued Clone True False");
    EXPECT_TRUE(reports.Contains("The animation state Jump could not be played because it couldn't be found!"));
    EXPECT_TRUE(animation.GetQueue().empty());
}

TEST_F(LegacyAnimationScriptTest, AWrapperOfARemovedStateRaises)
{
    GameObject& dancer = NewDancer();
    AnimationClip& spin = NewSpin();
    auto& animation = *static_cast<Animation*>(dancer.GetComponentExactClassID(Animation::kClassID));
    // Here the clip is added and the states are built natively, so the script starts with an
    // existing Spin state.
    animation.AddClip(&spin, "Spin");
    animation.BuildAnimationStates();
    EXPECT_EQ(CallLegacyProbe("StateAfterRemoval", {GetOrCreateManagedWrapperDirect(&dancer)}), "raised 0");
}

TEST_F(LegacyAnimationScriptTest, StatesByIndexCullingBoundsLayersAndNullArguments)
{
    GameObject& dancer = NewDancer();
    AnimationClip& spin = NewSpin();
    EXPECT_EQ(CallLegacyProbe("StatesAndChecks", {GetOrCreateManagedWrapperDirect(&dancer), GetOrCreateManagedWrapperDirect(&spin)}),
              "OrvelException:Animation State out of bounds! Spin OrvelException:Animation State out of bounds! True 1 True 00 | "
              "NullReferenceException: NullReferenceException: NullReferenceException:(null) NullReferenceException:(null)");
    auto& animation = *static_cast<Animation*>(dancer.GetComponentExactClassID(Animation::kClassID));
    ASSERT_EQ(animation.GetSyncedLayers().size(), 1u) << "a layer synced twice is kept once";
    EXPECT_EQ(animation.GetSyncedLayers()[0], 3);
    EXPECT_EQ(animation.GetClipCount(), 1);
}

// GetClip finds a state's clip and gives null without one; the walk re-reads the count and starts
// over after Reset; an animator clip record gives its clip, or null for none and for an instance
// that is no clip.
TEST_F(LegacyAnimationScriptTest, ClipsByNameTheStateWalkAndTheClipRecord)
{
    GameObject& dancer = NewDancer();
    AnimationClip& spin = NewSpin();
    // Only Spin is created here, so B and C in the expected walk come from the probe. The walk
    // appears twice with the same names, once for each pass.
    EXPECT_EQ(CallLegacyProbe("ClipsWalkAndInfo", {GetOrCreateManagedWrapperDirect(&dancer), GetOrCreateManagedWrapperDirect(&spin)}),
              "True True | Spin B C False | Spin B C False | True 0.25 True True");
}
