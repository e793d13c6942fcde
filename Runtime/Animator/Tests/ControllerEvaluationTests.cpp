// Controller evaluation on a generic avatar: state machines stepped from the controller, a single
// full-weight clip written straight into the output (defaults for what it does not animate), the
// first layer playing fully whatever its stored weight, an interrupted transition whose frozen
// result fades out at 1 − blend factor; the feet pivot weight; the names of the goal and finger
// curve slots the human clips read.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/ControllerEvaluation.h"
#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/Tests/ClipMotionTestSupport.h"

namespace controller_evaluation_tests
{
using namespace tarvok;
using namespace tarvok::animation;
using namespace tarvok::builder;
using namespace tarvok::animation::motiontest;

namespace
{
SlotFunction Constant(float value)
{
    return [value](float) { return value; };
}

// States A, B, C play clips of constant float 0 (1, 3, 5); float 1 is never animated (default 7).
// A → B on "Go" and any state → C on "Stop", both non-atomic with duration 0.5.
struct ControllerFixture
{
    memory::ChainedAllocator allocator{1 << 22};
    MotionTestClip clips[3] = {MotionTestClip{{{100, Constant(1.0f)}}}, MotionTestClip{{{100, Constant(3.0f)}}},
                               MotionTestClip{{{100, Constant(5.0f)}}}};
    int16_t floatRemap[2] = {0, -1};
    AnimationSetClip entries[3];
    ClipReadState* readStates[3] = {};
    AnimationSet set;
    AnimationSetMemory setMemory;
    ControllerConstant* controller = nullptr;
    ValueArrayConstant* animated = nullptr;
    ValueArray* defaults = nullptr;
    AvatarInput input;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace workspace;
    AvatarOutput output;
    ControllerEvaluationContext context;

    ControllerFixture()
    {
        ControllerDesc desc;
        desc.parameters = {{"Go", kBoolType}, {"Stop", kBoolType}};
        StateMachineDesc machine;
        for (uint32_t s = 0; s < 3; ++s)
        {
            StateDesc state;
            state.name = std::string(1, static_cast<char>('A' + s));
            state.motions = {MotionDesc::Clip(10 + s)};
            machine.states.push_back(state);
        }
        TransitionDesc go;
        go.destination = 1;
        go.duration = 0.5f;
        go.atomic = false;
        go.conditions = {{kConditionModeIf, "Go", 0.0f, 0.0f}};
        machine.states[0].transitions = {go};
        TransitionDesc stop = go;
        stop.destination = 2;
        stop.conditions = {{kConditionModeIf, "Stop", 0.0f, 0.0f}};
        machine.anyStateTransitions = {stop};
        desc.stateMachines = {machine};
        desc.layers = {LayerDesc{}};
        controller = BuildController(desc, allocator);

        const uint32_t types[] = {kFloatType, kFloatType};
        animated = CreateValueArrayConstant(types, 2, allocator);
        defaults = CreateValueArray(animated, allocator);
        defaults->m_FloatValues[1] = 7.0f;

        for (uint32_t c = 0; c < 3; ++c)
        {
            entries[c].m_Clip = clips[c].constant;
            entries[c].m_ClipIndex = static_cast<int32_t>(c);
            entries[c].m_RemapTables[kRemapFloat] = floatRemap;
            readStates[c] = clips[c].state;
        }
        set.m_MaxBlendState = 4;
        set.m_LayerCount = 1;
        set.m_ClipCount = 3;
        set.m_ClipArray = entries;
        setMemory.m_ClipCount = 3;
        setMemory.m_ClipMemory = readStates;
        setMemory.m_ClipOutput = clips[0].buffer;

        CreateGotoStateRecords(input, 1, allocator);
        input.m_DeltaTime = 0.1f;
        memory = NewAvatarMemory(allocator);
        memory->m_ControllerMemory = CreateControllerMemory(controller, nullptr, &set, animated, allocator);
        workspace.m_ControllerWorkspace = CreateControllerWorkspace(controller, nullptr, 4u, animated, allocator);
        output.m_Values = CreateValueArray(animated, allocator);

        context.m_Leaves.m_AnimationSet = &set;
        context.m_Leaves.m_AnimationSetMemory = &setMemory;
        context.m_Leaves.m_DefaultValues = defaults;
        context.m_Controller = controller;
    }

    bool& Parameter(const char* name)
    {
        const ValueArrayConstant* constant = controller->m_Values.Get();
        const int32_t i = FindValueIndex(constant, NameID(name));
        return memory->m_ControllerMemory->m_Values->m_BoolValues[constant->m_ValueArray[static_cast<uint32_t>(i)].m_Index];
    }
    void Frame()
    {
        EvaluateStateMachines(context, input, *memory, workspace);
        EvaluateController(context, input, output, *memory, workspace);
    }
    StateMachineMemory& Machine() { return *memory->m_ControllerMemory->m_StateMachineMemory[0]; }
    StateMachineOutput& MachineOutput() { return *workspace.m_ControllerWorkspace->m_StateMachineOutput[0]; }
};
} // namespace

TEST(ControllerEvaluation, OneClipWritesStraightIntoTheOutputWhateverTheFirstLayersWeight)
{
    for (float storedWeight : {1.0f, 0.0f})
    {
        ControllerFixture f;
        f.memory->m_ControllerMemory->m_LayerWeights[0] = storedWeight;
        f.output.m_Values->m_FloatValues[1] = -1.0f; // stale: the default must replace it
        f.Frame();
        EXPECT_FLOAT_EQ(f.output.m_Values->m_FloatValues[0], 1.0f) << storedWeight;
        EXPECT_FLOAT_EQ(f.output.m_Values->m_FloatValues[1], 7.0f);
        // The clip went straight into the output: the layer values were not written.
        EXPECT_EQ(f.workspace.m_ControllerWorkspace->m_LayerValues->m_FloatValues[0], 0.0f);
        EXPECT_EQ(f.workspace.m_ControllerWorkspace->m_EvaluatedClipCount, 1u);
        EXPECT_EQ(f.workspace.m_ControllerWorkspace->m_PendingMask->m_FloatValues[0], 0);
        EXPECT_EQ(f.workspace.m_ControllerWorkspace->m_PendingMask->m_FloatValues[1], 1);
    }
}

TEST(ControllerEvaluation, TransitionBlendsAndAnInterruptedOneFadesOutItsFrozenResult)
{
    ControllerFixture f;
    f.Frame();
    f.Parameter("Go") = true;
    f.Frame();
    ASSERT_TRUE(f.Machine().m_InTransition);
    const float b1 = f.MachineOutput().m_BlendFactor;
    ASSERT_GT(b1, 0.0f);
    ASSERT_LT(b1, 1.0f);
    EXPECT_NEAR(f.output.m_Values->m_FloatValues[0], 1.0f * (1.0f - b1) + 3.0f * b1, 1e-5f);
    BlendingState& blending = f.memory->m_ControllerMemory->m_InteruptedTransitionsBlendingStateArray[0];
    const float frozen = blending.m_DynamicValuesBlending->m_FloatValues[0];
    EXPECT_NEAR(frozen, 1.0f * (1.0f - b1) + 3.0f * b1, 1e-5f);

    f.Parameter("Stop") = true;
    f.Frame();
    ASSERT_TRUE(f.Machine().m_InInterruptedTransition);
    EXPECT_EQ(f.Machine().m_NextStateIndex, 2u);
    const float b2 = f.MachineOutput().m_BlendFactor;
    EXPECT_NEAR(f.workspace.m_ControllerWorkspace->m_ClipSlots->m_Weights[0], 1.0f - b2, 1e-6f);
    // The old current state is not sampled: one record, for state C.
    ASSERT_EQ(f.workspace.m_ControllerWorkspace->m_EvaluatedClipCount, 1u);
    EXPECT_EQ(f.workspace.m_ControllerWorkspace->m_EvaluatedClips[0].m_ClipIndex, 2);
    EXPECT_NEAR(f.output.m_Values->m_FloatValues[0], frozen * (1.0f - b2) + 5.0f * b2, 1e-5f);
    EXPECT_FLOAT_EQ(f.output.m_Values->m_FloatValues[1], 7.0f);
}

TEST(ControllerEvaluation, FeetPivotMovesTowardsTheSlowerFoot)
{
    EXPECT_FLOAT_EQ(FeetPivotWeight(0.0f, 0.0f), 0.5f);
    EXPECT_NEAR(FeetPivotWeight(1.0f, 0.0f), 1.25f / 1.5f, 1e-6f);
    EXPECT_NEAR(FeetPivotWeight(0.0f, 1.0f), 0.25f / 1.5f, 1e-6f);
    EXPECT_FLOAT_EQ(FeetPivotWeight(2.0f, 2.0f), 0.5f);
}

TEST(ControllerEvaluation, GoalAndFingerSlotNames)
{
    BuildCurveSlotNames();
    EXPECT_STREQ(GetCurveSlotName(14), "LeftFootT.x");
    EXPECT_STREQ(GetCurveSlotName(94), "LeftHand.Thumb.1 Stretched");
}
} // namespace controller_evaluation_tests

namespace controller_evaluation_tests
{
// A humanoid whose layer plays nothing: the poses are reset, the feet are still (pivot weight
// 0.5), the first evaluation applies no pivot correction and a later one moves the body by the
// horizontal part of the pivot's drift, scaled by the human's scale.
TEST(ControllerEvaluation, BodyStepPivotOnAHumanoid)
{
    ControllerFixture f;
    AvatarConstant* avatar = BuildHumanoidAvatarConstant(DemoHumanoidHierarchy(), "Root", f.allocator);
    ASSERT_NE(avatar, nullptr);
    ASSERT_TRUE(AvatarHasHuman(*avatar));
    f.set.m_ClipCount = 0; // no leaf finds a clip
    f.context.m_Leaves.m_Avatar = avatar;
    f.memory->m_ControllerMemory = CreateControllerMemory(f.controller, avatar, &f.set, f.animated, f.allocator);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, f.allocator);
    ASSERT_NE(workspace, nullptr);
    workspace->m_ControllerWorkspace = CreateControllerWorkspace(f.controller, avatar, 4u, f.animated, f.allocator);
    AvatarOutput* output = CreateAvatarOutput(avatar, true, f.allocator);
    ASSERT_NE(output, nullptr);
    output->m_Values = f.output.m_Values;
    f.memory->m_AvatarX.t = math::float4(10.0f, 0.0f, 0.0f, 0.0f);

    f.memory->m_FirstEval = true;
    f.memory->m_Pivot = math::float4(1.0f, 5.0f, 2.0f, 0.0f);
    EvaluateStateMachines(f.context, f.input, *f.memory, *workspace);
    EvaluateController(f.context, f.input, *output, *f.memory, *workspace);
    EXPECT_FLOAT_EQ(f.memory->m_PivotWeight, 0.5f);
    EXPECT_NEAR(workspace->m_BodyX.t.x, 10.0f, 1e-6f); // no correction on the first evaluation
    EXPECT_NEAR(f.memory->m_Pivot.x, 0.0f, 1e-6f);     // the goals of the reset pose

    f.memory->m_FirstEval = false;
    f.memory->m_Pivot = math::float4(1.0f, 5.0f, 2.0f, 0.0f);
    EvaluateController(f.context, f.input, *output, *f.memory, *workspace);
    const float scale = avatar->m_Human->m_Scale;
    EXPECT_NEAR(output->m_MotionOutput->m_DX.t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(output->m_MotionOutput->m_DX.t.y, 0.0f, 1e-6f);
    EXPECT_NEAR(output->m_MotionOutput->m_DX.t.z, 2.0f, 1e-6f);
    EXPECT_NEAR(workspace->m_BodyX.t.x, 10.0f + scale * 1.0f, 1e-5f);
    EXPECT_NEAR(workspace->m_BodyX.t.z, scale * 2.0f, 1e-5f);
}
} // namespace controller_evaluation_tests
