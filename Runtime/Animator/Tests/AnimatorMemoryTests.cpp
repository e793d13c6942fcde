/*
 * Tests how the animator's memory, workspace, input and output records are created, sized, filled
 * with defaults, destroyed and stored. The fixture builds the constants that describe avatars and
 * controllers in its own chain, while the records under test come from a counting allocator, so
 * only their blocks enter the balance. A test creates records, compares them with the constants
 * they were made from, destroys them and then expects as many frees as allocations and no live
 * block. Two tests go further: one makes allocation fail at successive points, the other writes
 * records to bytes, reads them back and also reads a damaged copy.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/Tests/ConstantRecordTestSupport.h"

namespace animator_memory_test
{
using namespace tarvok;
using namespace tarvok::animation;

// Counts allocations and frees, checks every free against a live block and every block's alignment,
// and can be told to fail from a given allocation on.
class CountingAllocator : public memory::Allocator
{
public:
    // Releases whatever a test left behind, for instance after a failed ASSERT returned early. It
    // reports nothing itself, so a leak shows up only if the test checks Live() before the
    // allocator goes out of scope.
    ~CountingAllocator()
    {
        for (auto& [pointer, size] : m_Live)
            std::free(pointer);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // A refused request returns before the counter moves, so once the limit is reached each
        // later request is refused too. With FailFrom(2), requests 0 and 1 succeed and everything
        // after them gets null.
        if (m_FailFrom >= 0 && m_Allocations >= m_FailFrom)
            return nullptr;
        ++m_Allocations;
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up: 20 bytes at alignment 16 become (20 + 15) / 16 * 16 = 32.
        void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_Live[p] = alignment;
        return p;
    }
    void Deallocate(void* pointer) override
    {
        // A null free is accepted but not counted; counting it would upset the comparison of
        // Allocations() with Frees().
        if (pointer == nullptr)
            return;
        ++m_Frees;
        // Erasing by key gives 1 only for a block that is currently live, so a second free or a
        // foreign pointer gives 0 and fails the test.
        EXPECT_EQ(m_Live.erase(pointer), 1u) << "freed twice or never allocated";
        std::free(pointer);
    }
    int Allocations() const { return m_Allocations; }
    int Frees() const { return m_Frees; }
    size_t Live() const { return m_Live.size(); }
    // Gives the alignment that was requested for the block, not one worked out from the address.
    // The pointer has to be the start of a live block; anything else gives 0, so expecting 16 also
    // proves that the record has a block of its own.
    size_t AlignmentOf(const void* p) const
    {
        auto found = m_Live.find(const_cast<void*>(p));
        return found != m_Live.end() ? found->second : 0;
    }
    // Takes the zero-based number of the first allocation to refuse; 0 refuses them all, and a
    // negative number turns refusal off.
    void FailFrom(int allocation) { m_FailFrom = allocation; }

private:
    // Live blocks by address, each with the alignment it was requested with. An entry exists
    // exactly between a block's allocation and its free.
    std::map<void*, size_t> m_Live;
    // Successful allocations so far. It never goes down when a block is freed, so differences
    // between two readings tell how many blocks a creation took.
    int m_Allocations = 0;
    int m_Frees = 0;
    int m_FailFrom = -1;
};

// Compares exactly, without tolerance, which suits values that were just initialised and not
// computed. The fourth components count as well: 0 in the translation and 1 in the scale.
bool IsIdentity(const math::xform& x)
{
    return x.t == math::float4(0, 0, 0, 0) && x.q == math::float4(0, 0, 0, 1) && x.s == math::float4(1, 1, 1, 1);
}

enum class AvatarKind
{
    kGeneric,
    kGenericRootMotion,
    kHuman,
};

// Text for the trace messages only. A kind that is neither generic nor human falls through to the
// root motion name, so a new enumerator needs its own branch here.
const char* AvatarKindName(AvatarKind kind)
{
    return kind == AvatarKind::kGeneric ? "generic" : kind == AvatarKind::kHuman ? "human" : "generic with root motion";
}

// Avatars, a controller and an animated-values constant kept in one chain, freed at the end.
class AnimatorMemoryFixture : public ::testing::Test
{
protected:
    AnimatorMemoryFixture() : m_Constants(64 * 1024) {}
    // The constants are not destroyed one by one: resetting the chain releases them together. A
    // test must therefore never hand one of them to its counting allocator, which would report it
    // as never allocated.
    ~AnimatorMemoryFixture() override { m_Constants.Reset(); }

    // Builds a new avatar constant in the chain on each call. The generic kinds share a three-bone
    // skeleton in which Spine and Tail are both children of Hips; the human kind comes from the
    // demo hierarchy instead.
    AvatarConstant* MakeAvatar(AvatarKind kind)
    {
        if (kind == AvatarKind::kHuman)
            return BuildHumanoidAvatarConstant(DemoHumanoidHierarchy(), "Root", m_Constants);
        std::vector<BoneDescription> bones(3);
        bones[0].name = "Hips";
        bones[1].name = "Spine";
        bones[1].parent = 0;
        bones[2].name = "Tail";
        bones[2].parent = 0;
        AvatarConstant* avatar = BuildGenericAvatarConstant(bones, "Root", m_Constants);
        if (avatar != nullptr && kind == AvatarKind::kGenericRootMotion)
        {
            // Turns the generic avatar into one with root motion after it was built: bone 1
            // becomes the root motion bone and the avatar's own skeleton serves as the root motion
            // skeleton. Both names then refer to one skeleton in the chain, so neither may be
            // freed separately.
            avatar->m_RootMotionBoneIndex = 1;
            avatar->m_RootMotionSkeleton = avatar->m_AvatarSkeleton.Get();
        }
        return avatar;
    }

    // Two machines (the second with two motion sets, its default state 1), three layers with
    // distinctive default weights, the parameters of the layered description.
    ControllerConstant* MakeController()
    {
        builder::ControllerDesc desc = builder::MakeLayeredControllerDesc(2, 2, 3);
        desc.stateMachines[1].motionSetCount = 2;
        desc.stateMachines[1].defaultState = 1;
        // Machine 1 now has two motion sets, so each of its states needs a second motion. The
        // first one is repeated, since the tests look at counts and weights and not at which
        // motion plays.
        for (auto& state : desc.stateMachines[1].states)
            state.motions.push_back(state.motions[0]);
        // The third layer runs no machine of its own: it refers to machine 1 again and picks that
        // machine's second motion set. This is why the tests see three layers but only two state
        // machines.
        builder::LayerDesc synced;
        synced.stateMachineIndex = 1;
        synced.motionSetIndex = 1;
        desc.layers.push_back(synced);
        // The weights differ from one another, so a mix-up between layers would be noticed, and
        // like 2.5 below they are exact in binary, so the tests can compare them with EXPECT_EQ.
        desc.layers[0].defaultWeight = 0.25f;
        desc.layers[1].defaultWeight = 0.5f;
        desc.layers[2].defaultWeight = 0.75f;
        desc.parameters[0].defaultFloat = 2.5f;
        return builder::BuildController(desc, m_Constants);
    }

    // Two floats, one integer, one position, two rotations, one scale.
    ValueArrayConstant* MakeAnimatedValues()
    {
        // The types are deliberately mixed in order and some occur twice, so the per-type counts
        // differ from the positions in the list. Later tests compare with these counts, such as
        // two floats and two quaternions, and have to change along with this list.
        const uint32_t types[] = {kFloatType, 6, 7, kFloatType, 3, 7, 8};
        return CreateValueArrayConstant(types, 7, m_Constants);
    }

    // Owns the constants for the whole test. It outlives the counting allocators, which are locals
    // of the test bodies, so records may refer to constants until they are destroyed.
    memory::ChainedAllocator m_Constants;
};

TEST_F(AnimatorMemoryFixture, NewAvatarMemoryAndInputHoldTheirDefaults)
{
    CountingAllocator allocator;
    AvatarMemory* memory = CreateAvatarMemory(MakeAvatar(AvatarKind::kGeneric), allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(allocator.AlignmentOf(memory), 16u);
    EXPECT_FLOAT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);
    EXPECT_EQ(memory->m_ControllerMemory.Get(), nullptr);
    EXPECT_TRUE(IsIdentity(memory->m_AvatarX) && IsIdentity(memory->m_LeftFootX) && IsIdentity(memory->m_RightFootX));
    EXPECT_EQ(memory->m_Pivot, math::float4(0, 0, 0, 0));
    FreeIfNotNull(memory, allocator);
    FreeIfNotNull(nullptr, allocator);

    AvatarInput* input = CreateAvatarInput(nullptr, allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->m_GotoStateInfos, nullptr);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    ASSERT_TRUE(CreateGotoStateRecords(*input, 3, allocator));
    // Asking again replaces the three records with two. If the first array were not released, the
    // balance at the end of the test would be one free short.
    ASSERT_TRUE(CreateGotoStateRecords(*input, 2, allocator)); // the earlier records go back
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(input->m_GotoStateInfos[i].m_StateID, 0u);
    DestroyAvatarInput(input, allocator);
    DestroyAvatarInput(nullptr, allocator);
    EXPECT_EQ(allocator.Allocations(), allocator.Frees());
    EXPECT_EQ(allocator.Live(), 0u);
}

// What each kind of avatar gets, with and without a transform hierarchy. A generic avatar without a
// root motion bone has no motion anywhere: not in its output, its layers' blending states, its
// layer result nor its clip slots.
TEST_F(AnimatorMemoryFixture, WhatExistsFollowsTheAvatar)
{
    // One row per avatar kind and hierarchy setting, with the parts that must exist. In these rows
    // the output skeleton pose depends only on the hierarchy being absent, while the other columns
    // depend only on the kind.
    struct Case
    {
        AvatarKind kind;
        bool hierarchy;
        bool workspaceHumanPoses, workspaceRootPoses, outputSkeleton, motion, humanPoses;
    };
    const Case cases[] = {
        {AvatarKind::kGeneric, true, false, false, false, false, false},
        {AvatarKind::kGeneric, false, false, false, true, false, false},
        {AvatarKind::kGenericRootMotion, true, false, true, false, true, false},
        {AvatarKind::kHuman, true, true, false, true, true, true},
        {AvatarKind::kHuman, false, true, false, true, true, true},
    };
    // The controller and the values are built once and shared by the cases, so a difference
    // between two rows can only come from the avatar or the hierarchy flag.
    ControllerConstant* controller = MakeController();
    ValueArrayConstant* values = MakeAnimatedValues();
    ASSERT_NE(controller, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(AvatarKindName(c.kind)) + (c.hierarchy ? ", hierarchy" : ", no hierarchy"));
        // A new allocator for each case keeps the balance separate, so a leak is reported under
        // the trace of the case that caused it.
        CountingAllocator allocator;
        AvatarConstant* avatar = MakeAvatar(c.kind);
        ASSERT_NE(avatar, nullptr);

        AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, allocator);
        ASSERT_NE(workspace, nullptr);
        EXPECT_EQ(allocator.AlignmentOf(workspace), 16u);
        EXPECT_EQ(workspace->m_BodySkeletonPoseWsB != nullptr, c.workspaceHumanPoses);
        EXPECT_EQ(workspace->m_HumanPoseWs != nullptr, c.workspaceHumanPoses);
        EXPECT_EQ(workspace->m_RootMotionSkeletonPoseWsB != nullptr, c.workspaceRootPoses);
        EXPECT_TRUE(IsIdentity(workspace->m_BodyX));
        if (c.workspaceHumanPoses)
        {
            // The workspace's body pose has one entry per bone of the human skeleton, whereas the
            // output pose further down is sized by the avatar skeleton. The two counts must not be
            // swapped.
            EXPECT_EQ(workspace->m_BodySkeletonPoseWs->m_Count, avatar->m_Human->m_Skeleton->m_Count);
            EXPECT_EQ(allocator.AlignmentOf(workspace->m_HumanPoseWs), 16u);
        }

        AvatarOutput* output = CreateAvatarOutput(avatar, c.hierarchy, allocator);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->m_Values, nullptr);
        EXPECT_EQ(output->m_SkeletonPoseOutput != nullptr, c.outputSkeleton);
        if (c.outputSkeleton)
        {
            EXPECT_EQ(output->m_SkeletonPoseOutput->m_Count, avatar->m_AvatarSkeleton->m_Count);
            EXPECT_TRUE(IsIdentity(output->m_SkeletonPoseOutput->m_X[0]));
        }
        EXPECT_EQ(output->m_MotionOutput != nullptr, c.motion);
        EXPECT_EQ(output->m_HumanPoseOutput != nullptr, c.humanPoses);
        EXPECT_EQ(output->m_HumanPoseBaseOutput != nullptr, c.humanPoses);
        if (c.motion)
        {
            EXPECT_EQ(allocator.AlignmentOf(output->m_MotionOutput), 16u);
            EXPECT_TRUE(IsIdentity(output->m_MotionOutput->m_TargetX));
            EXPECT_EQ(output->m_MotionOutput->m_GravityWeight, 0.0f);
        }

        ControllerMemory* memory = CreateControllerMemory(controller, avatar, nullptr, values, allocator);
        ASSERT_NE(memory, nullptr);
        ASSERT_EQ(memory->m_LayerCount, 3u);
        for (uint32_t l = 0; l < 3; ++l)
        {
            // Each layer has its own blending state, so the optional parts are checked layer by
            // layer and not only on the first.
            const BlendingState& state = memory->m_InteruptedTransitionsBlendingStateArray[l];
            EXPECT_EQ(state.m_MotionBlending.Get() != nullptr, c.motion);
            EXPECT_EQ(state.m_HumanPoseBlending.Get() != nullptr, c.humanPoses);
        }

        ControllerWorkspace* controllerWorkspace = CreateControllerWorkspace(controller, avatar, 6, values, allocator);
        ASSERT_NE(controllerWorkspace, nullptr);
        EXPECT_EQ(controllerWorkspace->m_LayerMotion.Get() != nullptr, c.motion);
        EXPECT_EQ(controllerWorkspace->m_LayerHumanPose.Get() != nullptr, c.humanPoses);
        const ClipSlotArray& slots = *controllerWorkspace->m_ClipSlots;
        ASSERT_EQ(slots.m_Count, 6u);
        EXPECT_EQ(slots.m_Motions != nullptr, c.motion);
        EXPECT_EQ(slots.m_HumanPoses != nullptr, c.humanPoses);
        // Values and weights exist for each slot whatever the avatar. Motions and human poses are
        // arrays of pointers that are either missing altogether or filled in each slot, so code
        // may test the array once instead of testing the entries.
        for (uint32_t s = 0; s < slots.m_Count; ++s)
        {
            ASSERT_NE(slots.m_Values[s], nullptr);
            EXPECT_EQ(slots.m_Values[s]->m_QuaternionCount, 2u);
            EXPECT_EQ(slots.m_Weights[s], 0.0f);
            if (slots.m_Motions != nullptr)
            {
                EXPECT_NE(slots.m_Motions[s], nullptr);
            }
            if (slots.m_HumanPoses != nullptr)
            {
                EXPECT_NE(slots.m_HumanPoses[s], nullptr);
            }
        }

        DestroyControllerWorkspace(controllerWorkspace, allocator);
        DestroyControllerMemory(memory, allocator);
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        EXPECT_EQ(allocator.Allocations(), allocator.Frees());
        EXPECT_EQ(allocator.Live(), 0u);
    }
}

TEST_F(AnimatorMemoryFixture, ControllerMemoryStartsFromTheConstant)
{
    CountingAllocator allocator;
    ControllerConstant* controller = MakeController();
    ValueArrayConstant* values = MakeAnimatedValues();
    ASSERT_NE(controller, nullptr);
    ControllerMemory* memory =
        CreateControllerMemory(controller, MakeAvatar(AvatarKind::kGeneric), nullptr, values, allocator);
    ASSERT_NE(memory, nullptr);

    ASSERT_EQ(memory->m_StateMachineCount, 2u);
    const StateMachineMemory& first = *memory->m_StateMachineMemory[0];
    const StateMachineMemory& second = *memory->m_StateMachineMemory[1];
    EXPECT_EQ(first.m_CurrentStateIndex, 0u);
    EXPECT_EQ(first.m_MotionSetCount, 1u);
    // Machine 1 starts in state 1 because the description made that its default, while machine 0
    // starts in state 0. A memory that was merely zeroed would fail here.
    EXPECT_EQ(second.m_CurrentStateIndex, 1u);
    ASSERT_EQ(second.m_MotionSetCount, 2u);
    EXPECT_EQ(second.m_MotionSetAutoWeightArray[1], 0.0f);
    EXPECT_EQ(second.m_NextStateIndex, 0u);
    EXPECT_FALSE(second.m_InTransition || second.m_InInterruptedTransition || second.m_ActiveGotoState);

    ASSERT_EQ(memory->m_LayerCount, 3u);
    EXPECT_EQ(memory->m_LayerWeights[0], 0.25f);
    EXPECT_EQ(memory->m_LayerWeights[1], 0.5f);
    EXPECT_EQ(memory->m_LayerWeights[2], 0.75f);
    for (uint32_t l = 0; l < 3; ++l)
    {
        const BlendingState& state = memory->m_InteruptedTransitionsBlendingStateArray[l];
        EXPECT_EQ(state.m_BlendFactor, 0.0f);
        EXPECT_EQ(state.m_DynamicValuesBlending->m_FloatCount, 2u);
        // Scales start at one, not zero, so a blend that has received nothing yet does not
        // collapse the scale.
        EXPECT_EQ(state.m_DynamicValuesBlending->m_ScaleValues[0], math::float4(1, 1, 1, 1));
        EXPECT_EQ(state.m_DynamicValuesBlendingMask->m_QuaternionCount, 2u);
    }

    // The parameters start from the constant's default values.
    const ValueArray& parameters = *memory->m_Values;
    // The lookup takes two steps: the name gives an entry in the list of all parameters, and that
    // entry's m_Index gives the position among the floats. Using the first index directly on
    // m_FloatValues would be wrong as soon as parameters of other types come earlier.
    const int32_t speed = FindValueIndex(controller->m_Values.Get(), builder::NameID("Speed"));
    ASSERT_GE(speed, 0);
    const ValueConstant& speedEntry = controller->m_Values->m_ValueArray[speed];
    ASSERT_LT(speedEntry.m_Index, parameters.m_FloatCount);
    EXPECT_EQ(parameters.m_FloatValues[speedEntry.m_Index], 2.5f);
    // The memory must hold its own values rather than point at the constant's defaults, or setting
    // a parameter would change the defaults of the shared constant.
    EXPECT_NE(memory->m_Values.Get(), controller->m_DefaultValues.Get());

    DestroyControllerMemory(memory, allocator);
    DestroyControllerMemory(nullptr, allocator);
    EXPECT_EQ(allocator.Allocations(), allocator.Frees());
    EXPECT_EQ(allocator.Live(), 0u);
}

TEST_F(AnimatorMemoryFixture, ControllerWorkspaceIsSizedByTheControllerAndTheBlendStates)
{
    CountingAllocator allocator;
    ControllerConstant* controller = MakeController();
    ValueArrayConstant* values = MakeAnimatedValues();
    ControllerWorkspace* workspace =
        CreateControllerWorkspace(controller, MakeAvatar(AvatarKind::kHuman), 4, values, allocator);
    ASSERT_NE(workspace, nullptr);

    ASSERT_EQ(workspace->m_StateMachineCount, 2u);
    const StateMachineOutput& output = *workspace->m_StateMachineOutput[1];
    ASSERT_EQ(output.m_MotionSetCount, 2u);
    // The blend-state count of 4 given at creation becomes the leaf capacity of each motion set;
    // the leaf count still starts at zero because nothing has been evaluated.
    EXPECT_EQ(output.m_CurrentLeaves[1].m_Capacity, 4u);
    EXPECT_EQ(output.m_NextLeaves[1].m_LeafCount, 0u);
    EXPECT_EQ(output.m_BlendFactor, 0.0f);
    ASSERT_NE(workspace->m_StateMachineWorkspace[1], nullptr);
    EXPECT_EQ(workspace->m_StateMachineWorkspace[1]->m_MotionSetCount, 2u);
    EXPECT_EQ(workspace->m_StateMachineWorkspace[1]->m_Outputs[0]->m_LeafCapacity, 4u);

    ASSERT_NE(workspace->m_MotionSetWeights, nullptr);
    EXPECT_EQ(workspace->m_MotionSetWeights[1], 0.0f);

    // The capacity is the product of the layer count and the blend-state count, 3 * 4 = 12, so
    // each layer can record a full set of clips.
    ASSERT_EQ(workspace->m_EvaluatedClipCapacity, 12u); // three layers, four blend states
    EXPECT_EQ(workspace->m_EvaluatedClipCount, 0u);
    for (uint32_t i = 0; i < 12; ++i)
    {
        const EvaluatedClipRecord& record = workspace->m_EvaluatedClips[i];
        // Both indices start at -1 because 0 is a valid clip and a valid layer; a zeroed record
        // would look like a real one.
        EXPECT_EQ(record.m_ClipIndex, -1);
        EXPECT_EQ(record.m_LayerIndex, -1);
        EXPECT_EQ(record.m_Weight, 0.0f);
        EXPECT_EQ(record.m_Reverse, 0);
    }
    EXPECT_EQ(workspace->m_LayerValues->m_FloatCount, 2u);
    EXPECT_EQ(workspace->m_StartValues->m_PositionCount, 1u);
    EXPECT_EQ(workspace->m_PendingMask->m_IntCount, 1u);
    EXPECT_FALSE(workspace->m_IKPending || workspace->m_FinalPosePending);
    // Joining the three with OR gives 0 only if each of them is 0.
    EXPECT_EQ(workspace->m_Reserved0 | workspace->m_Reserved1 | workspace->m_Reserved2, 0u);

    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerWorkspace(nullptr, allocator);

    // Sized by an animation set: its largest blend-state count.
    AnimationSet* set = CreateAnimationSet(controller, 0, m_Constants);
    ASSERT_NE(set, nullptr);
    // Overwrites the set's own figure with 5, a number not used above, so the sizes below can only
    // come from this field: 5 slots, 5 leaves and 3 * 5 = 15 clip records. The set lives in the
    // chain and does not enter the allocator's balance.
    set->m_MaxBlendState = 5;
    workspace = CreateControllerWorkspace(controller, MakeAvatar(AvatarKind::kGeneric), set, values, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_ClipSlots->m_Count, 5u);
    EXPECT_EQ(workspace->m_EvaluatedClipCapacity, 15u);
    EXPECT_EQ(workspace->m_StateMachineOutput[0]->m_CurrentLeaves[0].m_Capacity, 5u);
    DestroyControllerWorkspace(workspace, allocator);
    EXPECT_EQ(allocator.Allocations(), allocator.Frees());
    EXPECT_EQ(allocator.Live(), 0u);
}

TEST_F(AnimatorMemoryFixture, EmptyControllersSlotsAndRecordLists)
{
    CountingAllocator allocator;
    // A controller with no machines and no layers is valid. Its memory and workspace are still
    // created, but their arrays stay null, so users must go by the counts before touching them.
    ControllerConstant* empty = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, m_Constants);
    ASSERT_NE(empty, nullptr);
    ControllerMemory* memory = CreateControllerMemory(empty, nullptr, nullptr, nullptr, allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_StateMachineCount, 0u);
    EXPECT_EQ(memory->m_StateMachineMemory.Get(), nullptr);
    EXPECT_EQ(memory->m_LayerCount, 0u);
    EXPECT_EQ(memory->m_LayerWeights.Get(), nullptr);
    ControllerWorkspace* workspace = CreateControllerWorkspace(empty, nullptr, 2, nullptr, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_MotionSetWeights, nullptr);
    EXPECT_EQ(workspace->m_StateMachineOutput, nullptr);
    EXPECT_EQ(workspace->m_EvaluatedClips, nullptr);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);

    // With a count of zero the two flags make no difference: the record exists and its four arrays
    // are null.
    ClipSlotArray* none = CreateClipSlotArray(0, true, true, allocator);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->m_Values == nullptr && none->m_Motions == nullptr && none->m_HumanPoses == nullptr &&
                none->m_Weights == nullptr);
    DestroyClipSlotArray(none, allocator);
    ClipSlotArray* plain = CreateClipSlotArray(3, false, false, allocator);
    EXPECT_TRUE(plain->m_Values != nullptr && plain->m_Motions == nullptr && plain->m_HumanPoses == nullptr);
    DestroyClipSlotArray(plain, allocator);
    // Only human poses are asked for, yet motions come with them: a slot with a human pose always
    // has a motion too.
    ClipSlotArray* human = CreateClipSlotArray(3, false, true, allocator);
    EXPECT_TRUE(human->m_Motions != nullptr && human->m_HumanPoses != nullptr && human->m_Weights[2] == 0.0f);
    DestroyClipSlotArray(human, allocator);

    // Zero records give null rather than an empty block, so here null does not by itself mean that
    // memory ran out.
    EXPECT_EQ(NewEvaluatedClipRecords(0, 4, allocator), nullptr);
    EvaluatedClipRecord* records = NewEvaluatedClipRecords(3, 16, allocator);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(allocator.AlignmentOf(records), 16u);
    EXPECT_EQ(records[2].m_ClipIndex, -1);
    FreeIfNotNull(records, allocator);

    // Without a state machine the output record is still made, but it has no leaves, even though a
    // capacity of 4 was given.
    StateMachineOutput* noMachine = CreateStateMachineOutput(nullptr, 4, allocator);
    ASSERT_NE(noMachine, nullptr);
    EXPECT_EQ(noMachine->m_CurrentLeaves, nullptr);
    DestroyStateMachineOutput(noMachine, allocator);
    DestroyStateMachineOutput(nullptr, allocator);
    DestroyStateMachineMemory(nullptr, allocator);
    EXPECT_EQ(allocator.Allocations(), allocator.Frees());
    EXPECT_EQ(allocator.Live(), 0u);
}

// An allocator that runs dry at any point of a creation gets back everything it had handed out: the
// creation answers null, or (when only the element arrays of a value array could not be had, which
// the value array takes as empty) a record whose destroy gives every block back.
TEST_F(AnimatorMemoryFixture, ACreationThatRunsOutOfMemoryGivesEverythingBack)
{
    ControllerConstant* controller = MakeController();
    ValueArrayConstant* values = MakeAnimatedValues();
    AvatarConstant* avatar = MakeAvatar(AvatarKind::kHuman);
    // Allocations needed for a complete creation, indexed in the same order as the cases of the
    // switch below. A dry run with an unlimited allocator measures them, so the test adapts when a
    // record gains or loses a block.
    int complete[4] = {};
    {
        CountingAllocator counter;
        DestroyControllerWorkspace(CreateControllerWorkspace(controller, avatar, 4, values, counter), counter);
        complete[0] = counter.Allocations();
        const int before = counter.Allocations();
        DestroyControllerMemory(CreateControllerMemory(controller, avatar, nullptr, values, counter), counter);
        complete[1] = counter.Allocations() - before;
        const int beforeOutput = counter.Allocations();
        // No hierarchy is passed, so the output includes its skeleton pose as well. Together with
        // the human avatar this puts the optional output parts among the allocations that are made
        // to fail.
        DestroyAvatarOutput(CreateAvatarOutput(avatar, false, counter), counter);
        complete[2] = counter.Allocations() - beforeOutput;
        const int beforeWorkspace = counter.Allocations();
        DestroyAvatarWorkspace(CreateAvatarWorkspace(avatar, counter), counter);
        complete[3] = counter.Allocations() - beforeWorkspace;
    }
    for (int which = 0; which < 4; ++which)
    {
        int nullAnswers = 0;
        // Tries each possible point of failure. If a complete creation takes 10 blocks, failAt
        // runs from 0, where nothing can be had, to 9, where only the last block is missing.
        for (int failAt = 0; failAt < complete[which]; ++failAt)
        {
            SCOPED_TRACE("record " + std::to_string(which) + ", failing allocation " + std::to_string(failAt));
            CountingAllocator allocator;
            allocator.FailFrom(failAt);
            void* made = nullptr;
            switch (which)
            {
            case 0: made = CreateControllerWorkspace(controller, avatar, 4, values, allocator); break;
            case 1: made = CreateControllerMemory(controller, avatar, nullptr, values, allocator); break;
            case 2: made = CreateAvatarOutput(avatar, false, allocator); break;
            default: made = CreateAvatarWorkspace(avatar, allocator); break;
            }
            if (made != nullptr)
            {
                // The pointer was kept as void*, so it has to be cast back to the type that the
                // same value of which created; the two switches must stay in step.
                switch (which)
                {
                case 0: DestroyControllerWorkspace(static_cast<ControllerWorkspace*>(made), allocator); break;
                case 1: DestroyControllerMemory(static_cast<ControllerMemory*>(made), allocator); break;
                case 2: DestroyAvatarOutput(static_cast<AvatarOutput*>(made), allocator); break;
                default: DestroyAvatarWorkspace(static_cast<AvatarWorkspace*>(made), allocator); break;
                }
            }
            else
            {
                ++nullAnswers;
            }
            // Holds for both outcomes: a null answer must already have released its blocks, and a
            // partial record must have lost them in its destroy call.
            EXPECT_EQ(allocator.Live(), 0u);
        }
        // Keeps the test from passing on partial records alone: more than half of the failure
        // points must answer null. With 7 allocations, 7 / 2 is 3, so at least 4 are needed.
        EXPECT_GT(nullAnswers, complete[which] / 2) << "record " << which;
    }
}

// The memories' stored form: written, read back through the pass's allocator and written again
// gives the same bytes; a damaged layer-weight count keeps the smaller layer count without leaking.
TEST_F(AnimatorMemoryFixture, MemoriesRoundTripThroughTheirStoredForm)
{
    CountingAllocator allocator;
    ControllerConstant* controller = MakeController();
    ValueArrayConstant* values = MakeAnimatedValues();
    AvatarConstant* avatar = MakeAvatar(AvatarKind::kHuman);
    AvatarMemory* memory = CreateAvatarMemory(avatar, allocator);
    memory->m_ControllerMemory = CreateControllerMemory(controller, avatar, nullptr, values, allocator);
    // The changed values differ from what a new memory holds, such as 0.3 against a default pivot
    // weight of 0.5. A field that was skipped while writing or reading would come back with its
    // default and be noticed.
    memory->m_PivotWeight = 0.3f;
    memory->m_AvatarX.t = math::float4(1, 2, 3, 0);
    ControllerMemory& controllerMemory = *memory->m_ControllerMemory;
    controllerMemory.m_StateMachineMemory[1]->m_TransitionId = 20001;
    controllerMemory.m_StateMachineMemory[1]->m_MotionSetAutoWeightArray[1] = 0.625f;
    controllerMemory.m_InteruptedTransitionsBlendingStateArray[2].m_BlendFactor = 0.375f;
    controllerMemory.m_InteruptedTransitionsBlendingStateArray[2].m_MotionBlending->m_GravityWeight = 0.875f;

    const dynamic_array<uint8_t> bytes = constant_test::WriteConstantBytes(*memory);
    AvatarMemory* read = NewAvatarMemory(allocator);
    // The byte count returned must equal the whole input, which shows that the reader stopped
    // exactly at the end. The nested records come from the counting allocator, so they can be
    // destroyed through it below.
    EXPECT_EQ(constant_test::ReadConstantBytes(*read, bytes, &allocator), bytes.size());
    ASSERT_NE(read->m_ControllerMemory.Get(), nullptr);
    EXPECT_EQ(read->m_PivotWeight, 0.3f);
    EXPECT_EQ(read->m_AvatarX.t, math::float4(1, 2, 3, 0));
    const ControllerMemory& readController = *read->m_ControllerMemory;
    ASSERT_EQ(readController.m_StateMachineCount, 2u);
    EXPECT_EQ(readController.m_StateMachineMemory[1]->m_TransitionId, 20001u);
    EXPECT_EQ(readController.m_StateMachineMemory[1]->m_CurrentStateIndex, 1u);
    EXPECT_EQ(readController.m_StateMachineMemory[1]->m_MotionSetAutoWeightArray[1], 0.625f);
    ASSERT_EQ(readController.m_LayerCount, 3u);
    EXPECT_EQ(readController.m_LayerWeights[2], 0.75f);
    EXPECT_EQ(readController.m_InteruptedTransitionsBlendingStateArray[2].m_BlendFactor, 0.375f);
    EXPECT_EQ(readController.m_InteruptedTransitionsBlendingStateArray[2].m_MotionBlending->m_GravityWeight, 0.875f);
    EXPECT_EQ(readController.m_Values->m_FloatCount, controllerMemory.m_Values->m_FloatCount);
    const dynamic_array<uint8_t> again = constant_test::WriteConstantBytes(*read);
    ASSERT_EQ(again.size(), bytes.size());
    // Comparing the second writing with the first covers the fields that have no check of their
    // own above.
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
    // The controller memory goes first, because its pointer is stored inside the avatar memory and
    // FreeIfNotNull releases only that outer block. In the other order the pointer would be read
    // from freed memory.
    DestroyControllerMemory(read->m_ControllerMemory.Get(), allocator);
    FreeIfNotNull(read, allocator);

    // The layer weights (0.25, 0.5, 0.75) stored as two: one weight fewer and its count 2.
    uint32_t quarter;
    // Copies the bits of 0.25f into an integer so the weight can be searched for as a stored word.
    // None of the values changed above is 0.25, which would otherwise be a possible earlier match.
    const float quarterValue = 0.25f;
    std::memcpy(&quarter, &quarterValue, 4);
    const size_t firstWeight = constant_test::FindConstantWord(bytes, quarter);
    // The word before the first weight must be the count 3. This confirms that the search found
    // the weight array before anything is altered.
    ASSERT_EQ(constant_test::ConstantWord(bytes, firstWeight - 4), 3);
    // The weights lie at offsets 0, 4 and 8 from firstWeight, so the word taken out at 8 is 0.75.
    // The count sits in front of the cut, and its offset is still valid afterwards.
    dynamic_array<uint8_t> damaged = constant_test::SpliceConstantWords(bytes, firstWeight + 8, -1, 0);
    constant_test::SetConstantWord(damaged, firstWeight - 4, 2);
    AvatarMemory* shortened = NewAvatarMemory(allocator);
    EXPECT_EQ(constant_test::ReadConstantBytes(*shortened, damaged, &allocator), damaged.size());
    ASSERT_NE(shortened->m_ControllerMemory.Get(), nullptr);
    // The layer count drops from 3 to 2 to match the weights, so no loop over layers runs past the
    // shorter array. What had been read for the third layer must still be released, which the
    // final balance checks.
    EXPECT_EQ(shortened->m_ControllerMemory->m_LayerCount, 2u);
    EXPECT_EQ(shortened->m_ControllerMemory->m_LayerWeights[1], 0.5f);
    EXPECT_EQ(shortened->m_ControllerMemory->m_Values->m_FloatCount, controllerMemory.m_Values->m_FloatCount);
    DestroyControllerMemory(shortened->m_ControllerMemory.Get(), allocator);
    FreeIfNotNull(shortened, allocator);

    // The original is destroyed last because controllerMemory refers into it and serves as the
    // comparison for both copies.
    DestroyControllerMemory(memory->m_ControllerMemory.Get(), allocator);
    FreeIfNotNull(memory, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
    EXPECT_EQ(allocator.Allocations(), allocator.Frees());
}
} // namespace animator_memory_test
