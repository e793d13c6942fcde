// Playing a state's leaves on a generic avatar: samples into values with defaults and clip masks,
// object references through the clip's table (clamped), loop-pose and additive corrections, slot
// weights, evaluated-clip records and leaves whose clip has no muscle data.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animator/StateLeaves.h"
#include "Runtime/Animator/Tests/ClipMotionTestSupport.h"

namespace state_leaves_tests
{
using namespace tarvok;
using namespace tarvok::animation;
using namespace tarvok::animation::motiontest;

namespace
{
// Values: two floats and one integer (an object reference). Clip entry 0 animates float 0 with
// curve 0 (t²) and the integer with curve 1 (4t); entry 1 has no muscle data.
struct LeafFixture
{
    memory::ChainedAllocator allocator{1 << 20};
    MotionTestClip clip{{{100, [](float t) { return t * t; }}, {101, [](float t) { return 4.0f * t; }}}};
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* output = nullptr;
    ValueArray* slotValues = nullptr;
    AnimationSetClip entries[2];
    // Each entry belongs to a value and names the curve that drives it. Float 1 has -1, so it
    // takes its default.
    int16_t floatRemap[2] = {0, -1};
    // The only integer value reads curve 1. The sample is not stored as it is; it picks an entry
    // of `references`.
    int16_t intRemap[1] = {1};
    int32_t references[3] = {501, 502, 503};
    AnimationSet set;
    ClipReadState* readStates[2] = {};
    AnimationSetMemory setMemory;
    ControllerWorkspace workspace;
    AvatarWorkspace avatarWorkspace;
    AvatarInput avatarInput;
    StateMachineLeaf leaves[2];
    StateMachineLeafList list;
    StateLeavesContext context;
    EvaluatedClipRecord records[4];

    // The set, the leaf list and the workspace are given pointers to this object's own members. A
    // copied or moved fixture would still point into the old one, so each test builds its own in
    // place.
    LeafFixture()
    {
        const uint32_t types[] = {kFloatType, kFloatType, kIntType};
        constant = CreateValueArrayConstant(types, 3, allocator);
        defaults = CreateValueArray(constant, allocator);
        // The defaults 7 and 99 are values that neither the curves nor the reference table give,
        // so a result that fell back to its default can be told from an animated one.
        defaults->m_FloatValues[1] = 7.0f;
        defaults->m_IntValues[0] = 99;
        output = CreateValueArray(constant, allocator);
        slotValues = CreateValueArray(constant, allocator);

        ClipMuscleConstant& muscle = *clip.constant;
        // One delta for each curve, in curve order, with the values at the two ends of the clip:
        // t² runs from 0 to 1 and 4t from 0 to 4. Loop-pose and additive playing take these
        // numbers instead of sampling the ends, so they must be kept in step with the curves
        // above.
        AllocateValueArrayDelta(muscle, 2, allocator);
        muscle.m_ValueArrayDelta[0] = ValueDelta{};
        muscle.m_ValueArrayDelta[0].m_Start = 0.0f;
        muscle.m_ValueArrayDelta[0].m_Stop = 1.0f;
        muscle.m_ValueArrayDelta[1].m_Start = 0.0f;
        muscle.m_ValueArrayDelta[1].m_Stop = 4.0f;

        entries[0].m_Clip = clip.constant;
        entries[0].m_ClipIndex = 0;
        entries[0].m_RemapTables[kRemapFloat] = floatRemap;
        entries[0].m_RemapTables[kRemapInteger] = intRemap;
        entries[0].m_ObjectReferenceTable = references;
        entries[0].m_ObjectReferenceCount = 3;
        // No clip constant is assigned to this entry and its read state stays null; a leaf that
        // plays it has to be passed over before either is used.
        entries[1].m_ClipIndex = 1;
        set.m_ClipCount = 2;
        set.m_ClipArray = entries;
        set.m_IntegerRemapStride = 4;
        readStates[0] = clip.state;
        setMemory.m_ClipCount = 2;
        setMemory.m_ClipMemory = readStates;
        setMemory.m_ClipOutput = clip.buffer;

        // There is room for two played leaves, and both slots share one value array, so a later
        // slot's values replace an earlier one's. A test that plays more leaves has to set its
        // slot count back to 0.
        workspace.m_ClipSlots = CreateClipSlotArray(2, false, false, allocator);
        workspace.m_ClipSlots->m_Values[0] = slotValues;
        workspace.m_ClipSlots->m_Values[1] = slotValues;
        workspace.m_StartValues = CreateValueArray(constant, allocator);
        workspace.m_StopValues = CreateValueArray(constant, allocator);
        workspace.m_ClipMask = CreateValueArrayMask(constant, allocator);
        workspace.m_LayerMask = CreateValueArrayMask(constant, allocator);
        workspace.m_EvaluatedClips = records;
        workspace.m_EvaluatedClipCapacity = 4;

        leaves[0].m_ClipIndex = 0;
        leaves[0].m_Weight = 0.5f;
        leaves[1].m_ClipIndex = 1;
        leaves[1].m_Weight = 0.5f;
        // One leaf is played unless a test raises the count to 2, which brings in the leaf without
        // muscle data.
        list.m_LeafCount = 1;
        list.m_Capacity = 2;
        list.m_Leaves = leaves;
        context.m_AnimationSet = &set;
        context.m_AnimationSetMemory = &setMemory;
        context.m_DefaultValues = defaults;
    }

    // `slots` is read and written: the leaf that finds it at 0 fills `destination`, later ones
    // fill their slot's own array, and it goes up by one for each leaf that played. The previous
    // time lies a quarter of a cycle back, and the factor 2 turns a leaf weight of 0.5 into a slot
    // weight of 1.
    void Play(float normalizedTime, bool additive, uint32_t& slots, ValueArray* destination)
    {
        StateLeavesInput input;
        input.m_Leaves = &list;
        input.m_NormalizedTime = normalizedTime;
        input.m_PreviousNormalizedTime = normalizedTime - 0.25f;
        EvaluateStateLeaves(context, avatarInput, 0, additive, input, slots, avatarWorkspace, workspace, destination, 2.0f);
    }
};
} // namespace

TEST(StateLeaves, SamplesFillValuesWithDefaultsMasksAndRecords)
{
    LeafFixture f;
    uint32_t slots = 0;
    f.list.m_LeafCount = 2; // the second leaf has no muscle data and takes no slot
    f.Play(0.5f, false, slots, f.output);
    EXPECT_EQ(slots, 1u);
    // Curve 0 at half the clip is 0.5² = 0.25.
    EXPECT_NEAR(f.output->m_FloatValues[0], 0.25f, 1e-5f);
    EXPECT_EQ(f.output->m_FloatValues[1], 7.0f); // no curve: the default
    EXPECT_EQ(f.output->m_IntValues[0], 503);    // 4 · 0.5 = 2 selects entry 2
    // The mask marks what the clip really wrote: float 0 has a curve, float 1 got only its
    // default. The layer mask takes up the same marks.
    EXPECT_EQ(f.workspace.m_ClipMask->m_FloatValues[0], 1);
    EXPECT_EQ(f.workspace.m_ClipMask->m_FloatValues[1], 0);
    EXPECT_EQ(f.workspace.m_LayerMask->m_FloatValues[0], 1);
    EXPECT_EQ(f.workspace.m_LayerMask->m_FloatValues[1], 0);
    EXPECT_EQ(f.workspace.m_ClipSlots->m_Weights[0], 1.0f); // leaf weight 0.5 × factor 2
    // Two leaves were in the list but one record was made: a leaf without muscle data leaves
    // neither a slot nor a record behind.
    ASSERT_EQ(f.workspace.m_EvaluatedClipCount, 1u);
    EXPECT_EQ(f.records[0].m_ClipIndex, 0);
    EXPECT_NEAR(f.records[0].m_Time, 0.5f, 1e-6f);
    EXPECT_NEAR(f.records[0].m_PreviousTime, 0.25f, 1e-6f);

    // Later slots write their own values, not the output.
    f.Play(0.25f, false, slots, f.output);
    EXPECT_EQ(slots, 2u);
    EXPECT_NEAR(f.slotValues->m_FloatValues[0], 0.0625f, 1e-5f);
    EXPECT_NEAR(f.output->m_FloatValues[0], 0.25f, 1e-5f);

    // No state machine (no leaf list): nothing happens.
    StateLeavesInput none;
    // The slot count passed in is already 2, so the check also shows that the count is not set
    // back to 0.
    EvaluateStateLeaves(f.context, f.avatarInput, 0, false, none, slots, f.avatarWorkspace, f.workspace, f.output, 1.0f);
    EXPECT_EQ(slots, 2u);
}

TEST(StateLeaves, ObjectReferenceSamplesAreClampedToTheTable)
{
    LeafFixture f;
    // `flag` is the expected mask entry: 1 when the table supplied the value, 0 when the default
    // had to stand in.
    struct Case
    {
        float sample;
        uint32_t tableCount;
        bool table;
        int32_t expected;
        uint8_t flag;
    };
    // With three entries the index is kept within 0 to 2: -1.5 gives the first reference, 7 and
    // 1e9 give the last. With a count of 0 or no table there is nothing to clamp to, and the
    // default 99 comes through.
    const Case cases[] = {
        {2.7f, 3, true, 503, 1}, {-1.5f, 3, true, 501, 1}, {0.0f, 3, true, 501, 1}, {1e9f, 3, true, 503, 1},
        {7.0f, 3, true, 503, 1}, {1.0f, 0, true, 99, 0},   {1.0f, 3, false, 99, 0},
    };
    for (const Case& c : cases)
    {
        // The copy keeps the remap tables of the fixture's entry, and changing its table and count
        // leaves that entry as it was for the next case.
        AnimationSetClip entry = f.entries[0];
        entry.m_ObjectReferenceCount = c.tableCount;
        entry.m_ObjectReferenceTable = c.table ? f.references : nullptr;
        // The integer's remap entry is 1, so the sample under test must be the second one; the
        // first feeds float 0.
        float samples[2] = {0.0f, c.sample};
        ClipValueBuffer buffer;
        buffer.values = samples;
        buffer.count = 2;
        // Output and mask are reused from case to case. The default and the flag 0 must therefore
        // be written each time, or the 503 and the 1 of an earlier case would remain.
        ValuesFromClipSamples(f.defaults, entry, buffer, 4, *f.output, *f.workspace.m_ClipMask);
        EXPECT_EQ(f.output->m_IntValues[0], c.expected) << c.sample << " " << c.tableCount;
        EXPECT_EQ(f.workspace.m_ClipMask->m_IntValues[0], c.flag);
    }
}

TEST(StateLeaves, LoopPoseJoinsTheCycleAndAdditiveStartsAtZero)
{
    {
        LeafFixture f;
        f.clip.constant->m_LoopTime = true;
        f.clip.constant->m_LoopBlend = true;
        uint32_t slots = 0;
        f.Play(0.5f, false, slots, f.output);
        // t² plus n × (start − stop) = 0.25 + 0.5 × (0 − 1)
        EXPECT_NEAR(f.output->m_FloatValues[0], -0.25f, 1e-5f);
        // The correction is taken from these two arrays, which were filled from the clip's deltas
        // during the call.
        EXPECT_EQ(f.workspace.m_StartValues->m_FloatValues[0], 0.0f);
        EXPECT_EQ(f.workspace.m_StopValues->m_FloatValues[0], 1.0f);
        // Back to 0, so that this leaf writes the output again and not the slot array. At time 0
        // the correction is 0 × (0 − 1), so the start of the cycle is left where it was.
        slots = 0;
        f.Play(0.0f, false, slots, f.output);
        EXPECT_NEAR(f.output->m_FloatValues[0], 0.0f, 1e-6f);
    }
    {
        // A new fixture, because the loop flags set above stay on the clip and would mix the loop
        // correction into the additive result.
        LeafFixture f;
        uint32_t slots = 0;
        f.Play(0.0f, true, slots, f.output);
        EXPECT_NEAR(f.output->m_FloatValues[0], 0.0f, 1e-6f);
        // The call before took slot 0, so this result is read from `slotValues`.
        f.Play(0.5f, true, slots, f.output);
        EXPECT_NEAR(f.slotValues->m_FloatValues[0], 0.25f, 1e-5f); // relative to the start value 0
    }
}

TEST(StateLeaves, DeltasReadOnlyMaskedValues)
{
    LeafFixture f;
    // With the mask cleared no value counts as animated. The 5 stored next is not in the clip, so
    // it shows whether an unmasked start value was overwritten.
    SetValueArrayMask(f.workspace.m_ClipMask, 0);
    f.workspace.m_StartValues->m_FloatValues[0] = 5.0f;
    ValueDeltasFromClip(*f.clip.constant, f.entries[0], *f.workspace.m_ClipMask, *f.workspace.m_StartValues,
                        *f.workspace.m_StopValues);
    EXPECT_EQ(f.workspace.m_StartValues->m_FloatValues[0], 5.0f);
    f.workspace.m_ClipMask->m_FloatValues[0] = 1;
    ValueDeltasFromClip(*f.clip.constant, f.entries[0], *f.workspace.m_ClipMask, *f.workspace.m_StartValues,
                        *f.workspace.m_StopValues);
    EXPECT_EQ(f.workspace.m_StartValues->m_FloatValues[0], 0.0f);
    EXPECT_EQ(f.workspace.m_StopValues->m_FloatValues[0], 1.0f);
}
} // namespace state_leaves_tests

namespace state_leaves_tests
{
// A two-node root-motion chain (root, bone): the motion moves into the root and the bone keeps its
// place in the world, so its written local position is its old one less the motion.
TEST(StateLeaves, RootMotionBoneKeepsItsPlaceWhileTheRootTakesTheMotion)
{
    memory::ChainedAllocator allocator{1 << 16};
    AvatarConstant avatar;
    skeleton::Skeleton* chain = skeleton::CreateSkeleton(2, 0, allocator);
    chain->m_Node[0].m_ParentId = -1;
    chain->m_Node[1].m_ParentId = 0;
    avatar.m_RootMotionSkeleton = chain;
    // Both nodes map to the avatar node of the same index, so the scale set on node 1 of the
    // avatar pose reaches the bone.
    int32_t toAvatar[2] = {0, 1};
    avatar.m_RootMotionSkeletonIndexArray = toAvatar;
    avatar.m_RootMotionSkeletonIndexCount = 2;
    avatar.m_RootMotionBoneIndex = 1;
    skeleton::SkeletonPose* avatarPose = skeleton::CreateSkeletonPose(2, allocator);
    avatarPose->m_X[1].s = math::float4(2.0f, 2.0f, 2.0f, 1.0f); // the unanimated scale comes from here
    avatar.m_AvatarSkeletonPose = avatarPose;

    AvatarWorkspace workspace;
    workspace.m_RootMotionSkeletonPoseWsA = skeleton::CreateSkeletonPose(2, allocator);
    workspace.m_RootMotionSkeletonPoseWsB = skeleton::CreateSkeletonPose(2, allocator);
    // One entry for each node: the root has no animated position and the bone reads position value
    // 0. The other two channels are -1 for both nodes, so those parts come from the avatar's own
    // pose.
    const int32_t positions[2] = {-1, 0};
    const int32_t none[2] = {-1, -1};
    StateLeavesContext context;
    context.m_Avatar = &avatar;
    context.m_NodeValues = {2, positions, none, none};

    const uint32_t types[] = {kPositionType};
    ValueArrayConstant* constant = CreateValueArrayConstant(types, 1, allocator);
    ValueArray* values = CreateValueArray(constant, allocator);
    values->m_PositionValues[0] = math::float4(1.0f, 0.0f, 2.0f, 0.0f);
    math::xform motion;
    motion.t = math::float4(1.0f, 0.0f, 0.5f, 0.0f);
    // The bone's position is read from `values` and written back to the same place, so the array
    // must hold the sampled pose before the call.
    ExtractRootMotionBone(context, workspace, motion, *values);
    // x is 1 − 1 = 0 and z is 2 − 0.5 = 1.5. The bone's own scale of 2 plays no part, since a
    // node's scale does not act on its own position.
    EXPECT_NEAR(values->m_PositionValues[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(values->m_PositionValues[0].z, 1.5f, 1e-5f);
    // After the call the root of this working pose is identity; the motion does not stay behind in
    // it.
    EXPECT_TRUE(SameX(workspace.m_RootMotionSkeletonPoseWsA->m_X[0], math::xformIdentity()));
}
} // namespace state_leaves_tests
