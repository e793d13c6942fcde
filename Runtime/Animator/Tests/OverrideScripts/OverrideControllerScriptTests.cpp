// The override controller from scripts (the test module "OrvelOverrideControllerTests.dll",
// Managed/OverrideScripts.cs): a script makes one over a native controller, replaces clips through
// the indexer and the pair list, reads the controller back and points it elsewhere; the native
// object sees every change.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animation/Tests/Scripts/AnimationScriptWorld.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AnimatorOverrideController.h"
#include "Runtime/Animator/AnimatorOverrideControllerBindings.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"

namespace
{
constexpr const char* kOverrideTestsModule = "OrvelOverrideControllerTests.dll";

MonoManager* EnsureOverrideScriptWorld()
{
    return StartAnimationScriptWorld(kOverrideTestsModule,
                                     {GetAnimationClipInternalCalls(), GetAnimatorOverrideControllerInternalCalls()}, [] {
                                         RuntimeAnimatorController::RegisterClassID();
                                         AnimatorController::RegisterClassID();
                                         AnimatorOverrideController::RegisterClassID();
                                     });
}

class OverrideControllerScriptTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(EnsureOverrideScriptWorld(), nullptr) << "the test module did not load"; }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                Object::DestroySingleObject(object);
    }
    // Calls OverrideScript.<method> with the arguments (managed objects); the result, null when it
    // threw (which fails the test).
    MonoObject* Call(const char* method, std::initializer_list<MonoObject*> arguments)
    {
        return CallStaticMethod(EnsureOverrideScriptWorld()->GetMonoClass("OverrideScript", "OverrideControllerTests", kOverrideTestsModule),
                                method, std::vector<void*>(arguments.begin(), arguments.end()));
    }
    MonoObject* Wrapper(Object* object) { return ToMonoObject(GetOrCreateManagedWrapperDirect(object)); }
    int IDOf(MonoObject* wrapper)
    {
        Object* object = WrapperToObject(wrapper);
        return object != nullptr ? object->GetInstanceID() : 0;
    }
    AnimationClip* Clip(const char* name)
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        clip->SetName(name);
        m_Objects.push_back(clip->GetInstanceID());
        return clip;
    }
    AnimatorController* Controller(const RuntimeAnimatorController::AnimationClipVector& clips)
    {
        auto* controller = static_cast<AnimatorController*>(
            Object::Produce(AnimatorController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(controller->GetInstanceID());
        controller->SetAsset(tarvok::builder::BuildController(tarvok::builder::MakeLayeredControllerDesc(1, 1, uint32_t(clips.size())),
                                                              controller->GetAllocator()),
                             clips);
        controller->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
        return controller;
    }
    std::vector<int> IDsOfArray(MonoObject* array)
    {
        std::vector<int> ids;
        if (array == nullptr)
            return ids;
        auto* managed = reinterpret_cast<MonoArray*>(array);
        for (int i = 0; i < ScriptingArrayLength(managed); ++i)
            ids.push_back(IDOf(ToMonoObject(ScriptingArrayGetElement(managed, i))));
        return ids;
    }

    std::vector<int> m_Objects;
};
} // namespace

TEST_F(OverrideControllerScriptTest, TheNativeBodiesMatchTheManagedDeclarations)
{
    ExpectEngineInternalCalls(GetAnimatorOverrideControllerInternalCalls());
}

TEST_F(OverrideControllerScriptTest, AScriptMakesAnOverrideAndReplacesClips)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* run = Clip("Run");
    AnimationClip* sneak = Clip("Sneak");
    AnimatorController* base = Controller({walk, run});
    CapturedReports reports;

    MonoObject* made = Call("Make", {Wrapper(base)});
    auto* override = dynamic_cast<AnimatorOverrideController*>(WrapperToObject(made));
    ASSERT_NE(override, nullptr);
    m_Objects.push_back(override->GetInstanceID());
    // Made from a script: awake and linked to the controller it was given.
    EXPECT_EQ(override->GetController().GetInstanceID(), base->GetInstanceID());
    EXPECT_EQ(override->GetControllerLink().GetList(), &base->GetUsers());
    EXPECT_EQ(IDOf(Call("ControllerOf", {made})), base->GetInstanceID());

    // The indexer: set, read back (the effective clip), and an original without pair reads null.
    Call("Replace", {made, Wrapper(walk), Wrapper(sneak)});
    ASSERT_EQ(override->GetOverrides().size(), 1u);
    EXPECT_EQ(override->GetClip(walk, false).GetInstanceID(), sneak->GetInstanceID());
    EXPECT_EQ(IDOf(Call("Effective", {made, Wrapper(walk)})), sneak->GetInstanceID());
    EXPECT_EQ(Call("Effective", {made, Wrapper(run)}), nullptr);
    EXPECT_EQ(IDsOfArray(Call("Pairs", {made})),
              (std::vector<int>{walk->GetInstanceID(), sneak->GetInstanceID(), run->GetInstanceID(), 0}));

    // Clearing through the pair list keeps the pairs; the effective clip is then the original.
    Call("ClearThroughPairs", {made});
    ASSERT_EQ(override->GetOverrides().size(), 2u);
    EXPECT_EQ(override->GetOverrides()[0].m_OverrideClip.GetInstanceID(), 0);
    EXPECT_EQ(IDOf(Call("Effective", {made, Wrapper(walk)})), walk->GetInstanceID());

    // A null controller, or an object that is no controller, leaves an override of nothing.
    Call("SetController", {made, nullptr});
    EXPECT_EQ(override->GetController().GetInstanceID(), 0);
    EXPECT_FALSE(override->GetControllerLink().IsLinked());
    EXPECT_EQ(Call("ControllerOf", {made}), nullptr);
    EXPECT_TRUE(IDsOfArray(Call("Pairs", {made})).empty());
    Call("SetController", {made, Wrapper(base)});
    Call("SetController", {made, Wrapper(walk)});
    EXPECT_EQ(override->GetController().GetInstanceID(), 0);
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
}

// A pair list with a null pair raises before any pair is applied, so the controller is left as it
// was; a controller without an underlying one gives an empty pair list, not null.
TEST_F(OverrideControllerScriptTest, ANullPairRaisesWithNothingApplied)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* sneak = Clip("Sneak");
    AnimatorController* base = Controller({walk});
    MonoObject* made = Call("Make", {Wrapper(base)});
    auto* override = dynamic_cast<AnimatorOverrideController*>(WrapperToObject(made));
    ASSERT_NE(override, nullptr);
    m_Objects.push_back(override->GetInstanceID());

    EXPECT_EQ(ScriptingStringToStdString(
                  reinterpret_cast<MonoString*>(Call("SetPairsWithANullOne", {made, Wrapper(walk), Wrapper(sneak)}))),
              "NullReferenceException");
    EXPECT_TRUE(override->GetOverrides().empty());
    EXPECT_EQ(Call("Effective", {made, Wrapper(walk)}), nullptr);

    Call("SetController", {made, nullptr});
    EXPECT_EQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(Call("PairCount", {made}))), "0");
}

TEST_F(OverrideControllerScriptTest, ACallOnADestroyedOverrideRaises)
{
    AnimatorController* base = Controller({Clip("Walk")});
    MonoObject* made = Call("Make", {Wrapper(base)});
    Object* override = WrapperToObject(made);
    ASSERT_NE(override, nullptr);
    Object::DestroySingleObject(override);
    EXPECT_EQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(Call("CallOnDestroyed", {made}))),
              "NullReferenceException");
}
