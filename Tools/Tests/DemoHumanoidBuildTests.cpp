// The humanoid dancer's data: its two dances bind only the animator's built-in root and muscle
// slots, as humanoid clips; its controller hands each dance over to the other at exit time with
// the IK pass on, and a step of its state machine takes that hand-over when the exit time passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/StateMachineEvaluation.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Tools/DemoHumanoidBuild.h"
#include "Tools/Tests/DataBuildTestSupport.h"

namespace
{
// Either class may already have been entered by another test in the same process, so each is
// checked on its own. With the clip class present and the controller class absent, only the
// controller is registered before the initialization runs.
void EnsureHumanoidBuildClasses()
{
    EnsureDataBuildClassesRegistered();
    if (Object::ClassIDToClassRecord(AnimatorController::kClassID) != nullptr &&
        Object::ClassIDToClassRecord(AnimationClip::kClassID) != nullptr)
        return;
    if (Object::ClassIDToClassRecord(AnimationClip::kClassID) == nullptr)
        AnimationClip::RegisterClassID();
    if (Object::ClassIDToClassRecord(AnimatorController::kClassID) == nullptr)
        RegisterClassCallbacks(AnimatorController::kClassID, &AnimatorController::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}
} // namespace

TEST(DemoHumanoidBuildTest, DancesBindMuscleSlotsAndTheControllerHandsOverAtExitTime)
{
    EnsureHumanoidBuildClasses();
    // Runs before the dances are made and before the loop below looks up slots by attribute hash.
    tarvok::animation::BuildCurveSlotNames();
    std::vector<AnimationClip*> dances = MakeHumanoidDances();
    ASSERT_EQ(dances.size(), 2u);
    for (AnimationClip* clip : dances)
    {
        EXPECT_EQ(clip->GetAnimationType(), AnimationClip::kHumanoid) << clip->GetName();
        const tarvok::animation::ClipMuscleConstant* muscle = clip->GetMuscleClip();
        ASSERT_NE(muscle, nullptr) << clip->GetName();
        EXPECT_TRUE(muscle->m_LoopTime);
        EXPECT_EQ(muscle->m_StopTime, 2.0f);
        const auto& bindings = clip->GetClipBindingConstant().genericBindings;
        int muscles = 0;
        for (size_t b = 0; b < bindings.size(); ++b)
        {
            EXPECT_EQ(bindings[b].classID, kAnimatorClassID);
            EXPECT_EQ(bindings[b].customType, tarvok::animation::kMuscleCurveCustomType);
            const int slot = tarvok::animation::FindCurveSlotByHash(bindings[b].attribute);
            // The accepted range runs from the first root slot up to, but not including, the first
            // left-hand slot. Both checks are fatal because the slot then serves as an index into
            // m_IndexArray.
            ASSERT_GE(slot, tarvok::animation::kRootSlotBegin) << clip->GetName() << " binding " << b;
            ASSERT_LT(slot, tarvok::animation::kLeftHandSlotBegin) << clip->GetName() << " binding " << b;
            // The table must lead back to the binding it came from: the binding at b = 2 needs a 2
            // in its slot's entry. As an entry holds one number, two bindings on the same slot
            // would fail here.
            EXPECT_EQ(muscle->m_IndexArray[slot], static_cast<int32_t>(b)) << "slot " << slot << " plays its own curve";
            // Root slots lie below kMuscleSlotBegin and add nothing, so the count checked after
            // the loop covers muscle curves alone.
            muscles += slot >= tarvok::animation::kMuscleSlotBegin ? 1 : 0;
        }
        EXPECT_GT(muscles, 10) << clip->GetName();
    }

    AnimatorController* controller = MakeHumanoidController(dances);
    ASSERT_NE(controller, nullptr);
    const tarvok::ControllerConstant* constant = controller->GetAsset();
    ASSERT_NE(constant, nullptr);
    // With the layer count fixed at one, index 0 is the only layer to examine; the state and
    // transition counts are asserted for the same reason before they are indexed.
    ASSERT_EQ(constant->m_LayerCount, 1u);
    EXPECT_TRUE(constant->GetLayer(0)->m_IKPass);
    const tarvok::StateMachineConstant* machine = constant->GetStateMachine(0);
    ASSERT_NE(machine, nullptr);
    ASSERT_EQ(machine->m_StateConstantCount, 2u);
    for (uint32_t s = 0; s < 2; ++s)
    {
        const tarvok::StateConstant* state = machine->GetState(s);
        EXPECT_EQ(controller->StringFromID(state->m_NameID), s == 0 ? "Groove" : "Reach");
        ASSERT_EQ(state->m_TransitionConstantCount, 1u);
        const tarvok::TransitionConstant* handOver = state->m_TransitionConstantArray[0].Get();
        // With two states, 1 - s is the other one: state 0 leads to 1 and state 1 back to 0. The
        // unsigned subtraction cannot wrap, since s never exceeds 1.
        EXPECT_EQ(handOver->m_DestinationState, 1 - s);
        EXPECT_EQ(handOver->m_TransitionDuration, 0.25f);
        EXPECT_EQ(controller->StringFromID(handOver->m_ID), s == 0 ? "Groove -> Reach" : "Reach -> Groove");
        // Exit time 0.9: it holds on the step from 0.85 to 0.95 of the dance, with overshoot 0.05.
        tarvok::TransitionConditionResult result;
        // The two times are the start and the end of one step. The overshoot is how far the step
        // ran past the exit time: 0.95 - 0.9 = 0.05.
        tarvok::EvaluateTransitionConditions(*handOver, constant->m_Values.Get(), nullptr, 0.85f, 0.95f, result);
        EXPECT_TRUE(result.m_Holds);
        EXPECT_NEAR(result.m_ExitTimeOvershoot, 0.05f, 1e-5f);
        // This step ends at 0.85, short of 0.9, so the hand-over must not fire. The result object
        // still holds true from the call before, so the evaluation has to overwrite it.
        tarvok::EvaluateTransitionConditions(*handOver, constant->m_Values.Get(), nullptr, 0.75f, 0.85f, result);
        EXPECT_FALSE(result.m_Holds);
    }
    // The controller was built from the clips and goes first, while they still exist.
    Object::DestroySingleObject(controller);
    for (AnimationClip* clip : dances)
        Object::DestroySingleObject(clip);
}
