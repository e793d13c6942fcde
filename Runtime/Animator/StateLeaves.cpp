/*
 * Plays the weighted clips of one state and leaves each clip's values, motion, pose and weight in
 * a slot of the controller workspace. EvaluateStateLeaves drives the rest: for each leaf it works
 * out the motion, samples the clip, spreads the samples into a value array, fetches start and stop
 * values, takes the root motion out of the values, then applies the additive and loop corrections.
 * The sample buffer, the clip mask and the start and stop arrays are shared by the leaves and
 * overwritten by each in turn, so a leaf must be done with them before the next begins. The order
 * inside a leaf matters too, because the later steps read the mask and the deltas written by the
 * earlier ones.
 */
#include "Runtime/Animator/StateLeaves.h"

#include <cstring>

#include "Runtime/Animator/ClipCurveSlots.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/HumanPoseAlgebra.h"
#include "Runtime/Animator/ValueBlending.h"

namespace tarvok::animation
{
namespace
{
// The curve that feeds a value, or −1 when the clip has no table of that kind, so the callers fall
// back to defaults for the whole kind. The table's length is not checked here: value must be an
// index the table covers.
int32_t LeafRemapEntry(const AnimationSetClip& clip, AnimationSetRemapKind kind, uint32_t value)
{
    const int16_t* table = clip.m_RemapTables[kind];
    return table != nullptr ? table[value] : -1;
}

// The member pointers let one template serve every kind of value, each with its own array and
// count. Callers pass the destination's present value as the fallback, which is how a value with
// neither a curve nor a default stays unchanged.
template <class T>
T LeafDefault(const ValueArray* defaults, OffsetPtr<T> ValueArray::*array, uint32_t ValueArray::*count, uint32_t i,
              const T& fallback)
{
    if (defaults == nullptr || i >= defaults->*count)
        return fallback;
    return (defaults->*array)[i];
}

// The object reference an integer curve's sample selects.
bool LeafObjectReference(const AnimationSetClip& clip, int32_t stride, float sample, int32_t& reference)
{
    if (clip.m_ObjectReferenceTable == nullptr || clip.m_ObjectReferenceCount == 0 || stride <= 0)
        return false;
    // A sample below 0 (or not a number) selects the first entry, one past the table the last.
    uint32_t index = 0;
    if (sample >= 1.0f)
    {
        // The sample is compared with the last index before the cast, since converting a float
        // outside the range of uint32_t is undefined. With 4 entries, 0.9 gives entry 0, 2.7 gives
        // entry 2, and both 3.0 and 9.0 give entry 3.
        const float last = static_cast<float>(clip.m_ObjectReferenceCount - 1);
        index = sample >= last ? clip.m_ObjectReferenceCount - 1 : static_cast<uint32_t>(sample);
    }
    // Entries lie stride bytes apart and the reference is the first four bytes of one. Copying
    // bytes works for a stride of any size and needs no alignment from the table.
    const auto* bytes = reinterpret_cast<const uint8_t*>(clip.m_ObjectReferenceTable);
    std::memcpy(&reference, bytes + static_cast<size_t>(index) * static_cast<size_t>(stride), sizeof(reference));
    return true;
}

// Gathers up to four consecutive curves, starting at curve, into one vector of start or stop
// values. A lane beyond the requested ones, or beyond the clip's delta array, stays 0. The curve
// must not be negative, as it is cast to unsigned; callers test that first.
math::float4 LeafDeltaVector(const ClipMuscleConstant& clip, int32_t curve, uint32_t lanes, bool stop)
{
    const ValueDelta* deltas = clip.m_ValueArrayDelta.Get();
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t l = 0; l < lanes; ++l)
    {
        const uint32_t c = static_cast<uint32_t>(curve) + l;
        if (deltas != nullptr && c < clip.m_ValueArrayDeltaCount)
            lane[l] = stop ? deltas[c].m_Stop : deltas[c].m_Start;
    }
    return math::float4(lane[0], lane[1], lane[2], lane[3]);
}

// One lane of a multi-curve value: a rotation mapped to curve 8 reads samples 8 to 11. A lane past
// the end of the buffer reads as 0 instead of running over it.
float LeafSample(const ClipValueBuffer& samples, int32_t curve, uint32_t lane)
{
    const uint32_t c = static_cast<uint32_t>(curve) + lane;
    return c < samples.count ? samples.values[c] : 0.0f;
}

const skeleton::xform kLeafIdentity = math::xformIdentity();

// The index of the value animating node's part in one table of the map, −1 when none.
int32_t NodeValueIndex(const int32_t* table, const NodeValueMap& map, int32_t node)
{
    // The node must already be known to lie in 0 to m_NodeCount − 1. In an interleaved map of
    // stride 3, node 2 reads entry 6 of each table, and since the rotation table starts one
    // element later, that is element 7 of the shared array.
    return table != nullptr ? table[static_cast<size_t>(node) * map.m_Stride] : -1;
}
} // namespace

// Walks the destination's values rather than the clip's curves, so every value of the five kinds
// is settled on each call: from its curve, from its default, or by keeping what it had.
void ValuesFromClipSamples(const ValueArray* defaults, const AnimationSetClip& clip, const ClipValueBuffer& samples,
                           int32_t integerRemapStride, ValueArray& values, ValueArrayMask& clipMask)
{
    for (uint32_t i = 0; i < values.m_PositionCount; ++i)
    {
        const int32_t c = LeafRemapEntry(clip, kRemapPosition, i);
        const bool on = c >= 0;
        values.m_PositionValues[i] =
            on ? math::float4(LeafSample(samples, c, 0), LeafSample(samples, c, 1), LeafSample(samples, c, 2), 0.0f)
               : LeafDefault(defaults, &ValueArray::m_PositionValues, &ValueArray::m_PositionCount, i,
                             values.m_PositionValues[i]);
        // The flag is written for off as well as on, because the same mask serves one leaf after
        // another and would otherwise keep the previous clip's flags. The mask may be shorter than
        // the value array, hence its own bound.
        if (i < clipMask.m_PositionCount)
            clipMask.m_PositionValues[i] = on ? 1 : 0;
    }
    for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
    {
        const int32_t c = LeafRemapEntry(clip, kRemapRotation, i);
        const bool on = c >= 0;
        values.m_QuaternionValues[i] = on ? math::float4(LeafSample(samples, c, 0), LeafSample(samples, c, 1),
                                                         LeafSample(samples, c, 2), LeafSample(samples, c, 3))
                                          : LeafDefault(defaults, &ValueArray::m_QuaternionValues,
                                                        &ValueArray::m_QuaternionCount, i, values.m_QuaternionValues[i]);
        if (i < clipMask.m_QuaternionCount)
            clipMask.m_QuaternionValues[i] = on ? 1 : 0;
    }
    for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
    {
        const int32_t c = LeafRemapEntry(clip, kRemapScale, i);
        const bool on = c >= 0;
        // Scales carry 1 in the fourth lane where positions carry 0.
        values.m_ScaleValues[i] =
            on ? math::float4(LeafSample(samples, c, 0), LeafSample(samples, c, 1), LeafSample(samples, c, 2), 1.0f)
               : LeafDefault(defaults, &ValueArray::m_ScaleValues, &ValueArray::m_ScaleCount, i, values.m_ScaleValues[i]);
        if (i < clipMask.m_ScaleCount)
            clipMask.m_ScaleValues[i] = on ? 1 : 0;
    }
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
    {
        const int32_t c = LeafRemapEntry(clip, kRemapFloat, i);
        const bool on = c >= 0;
        values.m_FloatValues[i] = on ? LeafSample(samples, c, 0)
                                     : LeafDefault(defaults, &ValueArray::m_FloatValues, &ValueArray::m_FloatCount, i,
                                                   values.m_FloatValues[i]);
        if (i < clipMask.m_FloatCount)
            clipMask.m_FloatValues[i] = on ? 1 : 0;
    }
    for (uint32_t i = 0; i < values.m_IntCount; ++i)
    {
        const int32_t c = LeafRemapEntry(clip, kRemapInteger, i);
        int32_t reference = 0;
        // Unlike the other kinds, a curve alone does not switch an integer on: the reference
        // lookup must succeed as well. The number in the curve is an entry's position, not the
        // value itself.
        const bool on = c >= 0 && LeafObjectReference(clip, integerRemapStride, LeafSample(samples, c, 0), reference);
        values.m_IntValues[i] =
            on ? reference
               : LeafDefault(defaults, &ValueArray::m_IntValues, &ValueArray::m_IntCount, i, values.m_IntValues[i]);
        if (i < clipMask.m_IntCount)
            clipMask.m_IntValues[i] = on ? 1 : 0;
    }
}

// Must run after ValuesFromClipSamples for the same clip, since it trusts that call's mask.
// Entries whose flag is off are left as they were and may hold another clip's numbers, so whoever
// reads start and stop must go through the same mask.
void ValueDeltasFromClip(const ClipMuscleConstant& clip, const AnimationSetClip& remap, const ValueArrayMask& clipMask,
                         ValueArray& start, ValueArray& stop)
{
    auto vector3 = [](math::float4 v) { return math::float4(v.x, v.y, v.z, 0.0f); };
    for (uint32_t i = 0; i < clipMask.m_PositionCount && i < start.m_PositionCount && i < stop.m_PositionCount; ++i)
    {
        const int32_t c = LeafRemapEntry(remap, kRemapPosition, i);
        if (clipMask.m_PositionValues[i] == 0 || c < 0)
            continue;
        start.m_PositionValues[i] = vector3(LeafDeltaVector(clip, c, 3, false));
        stop.m_PositionValues[i] = vector3(LeafDeltaVector(clip, c, 3, true));
    }
    for (uint32_t i = 0; i < clipMask.m_QuaternionCount && i < start.m_QuaternionCount && i < stop.m_QuaternionCount; ++i)
    {
        const int32_t c = LeafRemapEntry(remap, kRemapRotation, i);
        if (clipMask.m_QuaternionValues[i] == 0 || c < 0)
            continue;
        start.m_QuaternionValues[i] = LeafDeltaVector(clip, c, 4, false);
        stop.m_QuaternionValues[i] = LeafDeltaVector(clip, c, 4, true);
    }
    for (uint32_t i = 0; i < clipMask.m_ScaleCount && i < start.m_ScaleCount && i < stop.m_ScaleCount; ++i)
    {
        const int32_t c = LeafRemapEntry(remap, kRemapScale, i);
        if (clipMask.m_ScaleValues[i] == 0 || c < 0)
            continue;
        start.m_ScaleValues[i] = vector3(LeafDeltaVector(clip, c, 3, false));
        stop.m_ScaleValues[i] = vector3(LeafDeltaVector(clip, c, 3, true));
    }
    for (uint32_t i = 0; i < clipMask.m_FloatCount && i < start.m_FloatCount && i < stop.m_FloatCount; ++i)
    {
        const int32_t c = LeafRemapEntry(remap, kRemapFloat, i);
        if (clipMask.m_FloatValues[i] == 0 || c < 0)
            continue;
        start.m_FloatValues[i] = LeafDeltaVector(clip, c, 1, false).x;
        stop.m_FloatValues[i] = LeafDeltaVector(clip, c, 1, true).x;
    }
}

// Works by transforms relative to the root. The chain is first composed with the root at identity,
// which gives the bone's place; the root is then replaced by motion and the bone's local transform
// is solved again from that unchanged place. If the bone sits at x = 5, its parents are at
// identity and motion moves the root to x = 2, the bone's new local x is 3, and 2 + 3 is still 5.
// The last node of the chain is the one treated as the bone.
void ExtractRootMotionBone(const StateLeavesContext& context, AvatarWorkspace& workspace, const math::xform& motion,
                           ValueArray& values)
{
    const AvatarConstant* avatar = context.m_Avatar;
    if (avatar == nullptr || workspace.m_RootMotionSkeletonPoseWsA == nullptr ||
        workspace.m_RootMotionSkeletonPoseWsB == nullptr)
        return;
    const skeleton::Skeleton* chain = avatar->m_RootMotionSkeleton.Get();
    const skeleton::SkeletonPose* avatarPose = avatar->m_AvatarSkeletonPose.Get();
    const int32_t* toAvatar = avatar->m_RootMotionSkeletonIndexArray.Get();
    skeleton::SkeletonPose& local = *workspace.m_RootMotionSkeletonPoseWsA;
    skeleton::SkeletonPose& global = *workspace.m_RootMotionSkeletonPoseWsB;
    // The chain needs a root and at least one node below it. This also keeps last at 1 or more, so
    // the unsigned countdown below ends at 1 and cannot wrap.
    if (chain == nullptr || chain->m_Count < 2 || toAvatar == nullptr || local.m_Count < chain->m_Count ||
        global.m_Count < chain->m_Count || avatar->m_RootMotionSkeletonIndexCount < chain->m_Count)
        return;
    const NodeValueMap& map = context.m_NodeValues;
    const uint32_t last = chain->m_Count - 1;

    // Read the chain below node 0 from the values, the avatar's pose where a part is not animated.
    for (uint32_t n = last; n >= 1; --n)
    {
        skeleton::xform& x = local.m_X[n];
        const int32_t node = toAvatar[n];
        // The avatar's pose goes in first and the values then override it part by part, so a node
        // with only its rotation mapped keeps the pose's translation and scale. A node without an
        // avatar counterpart adds nothing to the chain.
        x = avatarPose != nullptr && node >= 0 && static_cast<uint32_t>(node) < avatarPose->m_Count
                ? avatarPose->m_X[static_cast<uint32_t>(node)]
                : kLeafIdentity;
        if (node < 0 || static_cast<uint32_t>(node) >= map.m_NodeCount)
            continue;
        const int32_t p = NodeValueIndex(map.m_PositionIndex, map, node);
        const int32_t q = NodeValueIndex(map.m_RotationIndex, map, node);
        const int32_t s = NodeValueIndex(map.m_ScaleIndex, map, node);
        if (p >= 0 && static_cast<uint32_t>(p) < values.m_PositionCount)
            x.t = values.m_PositionValues[static_cast<uint32_t>(p)];
        if (q >= 0 && static_cast<uint32_t>(q) < values.m_QuaternionCount)
            x.q = values.m_QuaternionValues[static_cast<uint32_t>(q)];
        if (s >= 0 && static_cast<uint32_t>(s) < values.m_ScaleCount)
            x.s = values.m_ScaleValues[static_cast<uint32_t>(s)];
    }
    // An identity root makes the global transforms relative to the root, before any motion is
    // applied.
    local.m_X[0] = kLeafIdentity;
    skeleton::SkeletonPoseComputeGlobal(*chain, local, global);

    // The root carries the motion; the bone keeps its place in the world.
    local.m_X[0] = motion;
    const int32_t parent = chain->m_Node[last].m_ParentId;
    // Refreshes the globals from the bone's parent up to the root, now that the root holds the
    // motion. The bone's own global is left out on purpose: it still holds the old place, and the
    // next step solves against it.
    if (avatar->m_RootMotionBoneIndex >= 1 && parent >= 0)
        skeleton::SkeletonPoseComputeGlobalChain(*chain, local, global, parent, 0);
    skeleton::SkeletonPoseComputeLocalChain(*chain, global, local, static_cast<int>(last), static_cast<int>(last));
    // Puts the root back to identity so the motion does not linger in the workspace pose. The
    // motion is not written to the values, as the loop below starts at node 1.
    local.m_X[0] = kLeafIdentity;

    // Only the last node's local was solved again; the nodes between go back as they were read.
    // The index tests match those of the reading loop, so a part that came from the avatar's pose
    // has no value to write to.
    for (uint32_t n = 1; n <= last; ++n)
    {
        const int32_t node = toAvatar[n];
        if (node < 0 || static_cast<uint32_t>(node) >= map.m_NodeCount)
            continue;
        const skeleton::xform& x = local.m_X[n];
        const int32_t p = NodeValueIndex(map.m_PositionIndex, map, node);
        const int32_t q = NodeValueIndex(map.m_RotationIndex, map, node);
        const int32_t s = NodeValueIndex(map.m_ScaleIndex, map, node);
        if (p >= 0 && static_cast<uint32_t>(p) < values.m_PositionCount)
            values.m_PositionValues[static_cast<uint32_t>(p)] = x.t;
        if (q >= 0 && static_cast<uint32_t>(q) < values.m_QuaternionCount)
            values.m_QuaternionValues[static_cast<uint32_t>(q)] = x.q;
        if (s >= 0 && static_cast<uint32_t>(s) < values.m_ScaleCount)
            values.m_ScaleValues[static_cast<uint32_t>(s)] = x.s;
    }
}

// All three calls reuse the same two workspace poses, each filling them afresh. The start and stop
// values need the same treatment as the slot's values, because the loop correction later mixes the
// three and they must describe the bone relative to the same kind of root.
void ExtractGenericRootMotion(const StateLeavesContext& context, MotionOutput& motion, ValueArray& values,
                              AvatarWorkspace& workspace, ControllerWorkspace& controllerWorkspace)
{
    if (controllerWorkspace.m_StartValues != nullptr)
        ExtractRootMotionBone(context, workspace, motion.m_MotionStartX, *controllerWorkspace.m_StartValues);
    if (controllerWorkspace.m_StopValues != nullptr)
        ExtractRootMotionBone(context, workspace, motion.m_MotionStopX, *controllerWorkspace.m_StopValues);
    ExtractRootMotionBone(context, workspace, motion.m_MotionX, values);
}

// slotCounter runs on across calls, so it is both where this state begins and, on return, where
// the next may begin. Besides clips without muscle data, a leaf is passed over when its clip index
// is out of range, its read state or value array is null, or the slots have run out. When a
// required part of the context or workspace is null, nothing is played and the counter stays put.
void EvaluateStateLeaves(const StateLeavesContext& context, const AvatarInput& avatarInput, int32_t layerIndex,
                         bool additive, const StateLeavesInput& state, uint32_t& slotCounter, AvatarWorkspace& workspace,
                         ControllerWorkspace& controllerWorkspace, ValueArray* output, float factor)
{
    const StateMachineLeafList* leaves = state.m_Leaves;
    const AnimationSet* set = context.m_AnimationSet;
    AnimationSetMemory* setMemory = context.m_AnimationSetMemory;
    ClipSlotArray* slots = controllerWorkspace.m_ClipSlots;
    if (leaves == nullptr || leaves->m_LeafCount == 0 || set == nullptr || setMemory == nullptr || slots == nullptr ||
        setMemory->m_ClipOutput == nullptr || controllerWorkspace.m_ClipMask == nullptr)
        return;
    // An avatar with both a human and root motion follows the human path, since each branch below
    // tests human first.
    const bool human = context.m_Avatar != nullptr && AvatarHasHuman(*context.m_Avatar);
    const bool rootMotion = context.m_Avatar != nullptr && AvatarHasRootMotion(*context.m_Avatar);
    ClipValueBuffer& samples = *setMemory->m_ClipOutput;
    ValueArrayMask& clipMask = *controllerWorkspace.m_ClipMask;

    for (uint32_t l = 0; l < leaves->m_LeafCount; ++l)
    {
        const StateMachineLeaf& leaf = leaves->m_Leaves[l];
        if (leaf.m_ClipIndex >= set->m_ClipCount || leaf.m_ClipIndex >= setMemory->m_ClipCount)
            continue;
        const AnimationSetClip& entry = set->m_ClipArray[leaf.m_ClipIndex];
        ClipReadState* readState = setMemory->m_ClipMemory[leaf.m_ClipIndex];
        if (entry.m_Clip == nullptr || readState == nullptr || slotCounter >= slots->m_Count)
            continue;
        const ClipMuscleConstant& muscle = *entry.m_Clip;
        const Clip* clip = muscle.m_Clip.Get();
        if (clip == nullptr)
            continue;

        MotionOutput* slotMotion = slots->m_Motions != nullptr ? slots->m_Motions[slotCounter] : nullptr;
        human::HumanPose* slotPose = slots->m_HumanPoses != nullptr ? slots->m_HumanPoses[slotCounter] : nullptr;
        ClipMotionInput motionInput;
        motionInput.m_NormalizedTime = state.m_NormalizedTime;
        motionInput.m_PreviousNormalizedTime = state.m_PreviousNormalizedTime;
        // Neutral target settings for this first pass. The human pass further down copies the
        // input and puts the avatar's own target in.
        motionInput.m_TargetIndex = 0;
        motionInput.m_TargetNormalizedTime = 1.0f;
        motionInput.m_Reverse = leaf.m_Reverse;
        motionInput.m_Mirror = leaf.m_Mirror;
        motionInput.m_CycleOffset = leaf.m_CycleOffset;
        // Runs before ReadClipValues uses the same read state for the current time. A generic clip
        // gets its motion here, while a human clip only stores its previous root and feet for
        // EvaluateHumanClipMotion to use after sampling.
        if (slotMotion != nullptr)
        {
            if (human)
                StoreClipPreviousRootAndFeet(muscle, motionInput, *slotMotion, *readState);
            else if (rootMotion)
                EvaluateGenericClipMotion(muscle, motionInput, *slotMotion, *readState);
        }

        // The test is on the slot, not on layerIndex: whichever leaf takes slot 0 writes to
        // output, so the caller decides by passing output or null.
        ValueArray* values = output != nullptr && slotCounter == 0 ? output : slots->m_Values[slotCounter];
        if (values == nullptr)
            continue;

        float normalized = 0.0f;
        float cycles = 0.0f;
        // The leaf's cycle offset is added to the clip's own. The call also hands back normalized,
        // which later weights the loop correction.
        const float clipTime =
            ClipTimeFromNormalized(state.m_NormalizedTime, muscle.m_StartTime, muscle.m_StopTime,
                                   muscle.m_CycleOffset + leaf.m_CycleOffset, muscle.m_LoopTime, leaf.m_Reverse != 0,
                                   normalized, cycles);
        ReadClipValues(*clip, clipTime, *readState, samples);
        ValuesFromClipSamples(context.m_DefaultValues, entry, samples, set->m_IntegerRemapStride, *values, clipMask);
        // The layer mask gathers the flags of its leaves, so a value is on for the layer as soon
        // as one clip animates it.
        if (controllerWorkspace.m_LayerMask != nullptr)
            OrValueArrayMask(controllerWorkspace.m_LayerMask, &clipMask);

        // Start and stop values are fetched just for the leaves that need them: additive ones
        // subtract the start, and loop poses use both.
        const bool loopPose = muscle.m_LoopTime && muscle.m_LoopBlend;
        ValueArray* start = controllerWorkspace.m_StartValues;
        ValueArray* stop = controllerWorkspace.m_StopValues;
        if ((additive || loopPose) && start != nullptr && stop != nullptr)
            ValueDeltasFromClip(muscle, entry, clipMask, *start, *stop);

        if (human && slotMotion != nullptr && slotPose != nullptr)
        {
            ClipMotionInput poseInput = motionInput;
            // Keeps the target index within 0 to 5: −1 becomes 0 and 9 becomes 5.
            poseInput.m_TargetIndex = avatarInput.m_TargetIndex < 0 ? 0 : (avatarInput.m_TargetIndex > 5 ? 5 : avatarInput.m_TargetIndex);
            poseInput.m_TargetNormalizedTime = avatarInput.m_TargetTime;
            EvaluateHumanClipMotion(muscle, poseInput, samples, *slotMotion, *slotPose, *readState);
            if (additive && workspace.m_HumanPoseWs != nullptr)
            {
                human::HumanPose& reference = *workspace.m_HumanPoseWs;
                // The delta array is handed over as plain floats, so the layout of ValueDelta is
                // part of the agreement with this function; a field added to that type would shift
                // every later pair.
                HumanPoseFromClipValuePairs(muscle, reinterpret_cast<const float*>(muscle.m_ValueArrayDelta.Get()),
                                            muscle.m_ValueArrayDeltaCount, reference);
                if (muscle.m_Mirror)
                    human::MirrorHumanPose(reference, reference);
                // The root has to take the motion back in before the subtraction, so that the
                // difference from the reference covers the root's whole movement. Once it is in
                // the pose, the motion output is reset below, or the same movement would count
                // twice.
                slotPose->m_RootX = math::xformMul(slotMotion->m_MotionX, slotPose->m_RootX);
                human::SubtractHumanPose(*slotPose, *slotPose, reference);
                for (human::HumanGoal& goal : slotPose->m_GoalArray)
                    goal.m_X = math::xformIdentity();
                InitMotionOutput(*slotMotion);
            }
        }
        else if (rootMotion && slotMotion != nullptr)
        {
            // An additive leaf contributes no root motion, so its values keep the bone's movement
            // and nothing is extracted.
            if (additive)
                InitMotionOutput(*slotMotion);
            else
                ExtractGenericRootMotion(context, *slotMotion, *values, workspace, controllerWorkspace);
        }

        // The clip's own gravity curve decides when it has one; otherwise the weight is 1 or 0
        // from the clip's vertical loop-blend setting. This must come before the subtraction
        // below, which would turn the sampled weight into a difference from its start.
        if ((human || rootMotion) && slotMotion != nullptr)
        {
            const int32_t g = set->m_GravityWeightIndex;
            if (g >= 0 && static_cast<uint32_t>(g) < values->m_FloatCount && static_cast<uint32_t>(g) < clipMask.m_FloatCount &&
                clipMask.m_FloatValues[static_cast<uint32_t>(g)] != 0)
                slotMotion->m_GravityWeight = values->m_FloatValues[static_cast<uint32_t>(g)];
            else
                slotMotion->m_GravityWeight = muscle.m_LoopBlendPositionY ? 1.0f : 0.0f;
        }

        // Turns the values into differences from the clip's start. The mask limits this to
        // animated values, the ones for which start was filled by this leaf.
        if (additive && start != nullptr)
            SubtractValueArray(start, values, &clipMask);
        // The correction is weighted by the position within the clip, so it grows over the cycle
        // and closes the gap between the last and first poses at the seam.
        if (loopPose && start != nullptr && stop != nullptr)
            AddWeightedValueDifference(start, stop, values, normalized, &clipMask);

        const float weight = leaf.m_Weight * factor;
        if (slots->m_Weights != nullptr)
            slots->m_Weights[slotCounter] = weight;

        // A full record list drops the record but not the leaf: its slot is already filled and
        // still counts.
        if (controllerWorkspace.m_EvaluatedClips != nullptr &&
            controllerWorkspace.m_EvaluatedClipCount < controllerWorkspace.m_EvaluatedClipCapacity)
        {
            float previousNormalized = 0.0f;
            float previousCycles = 0.0f;
            EvaluatedClipRecord& record = controllerWorkspace.m_EvaluatedClips[controllerWorkspace.m_EvaluatedClipCount++];
            record.m_ClipIndex = entry.m_ClipIndex;
            record.m_LayerIndex = layerIndex;
            record.m_Weight = weight;
            record.m_PreviousTime = ClipTimeFromNormalized(state.m_PreviousNormalizedTime, muscle.m_StartTime,
                                                           muscle.m_StopTime, muscle.m_CycleOffset, muscle.m_LoopTime,
                                                           leaf.m_Reverse != 0, previousNormalized, previousCycles);
            record.m_Time = clipTime;
            record.m_Reverse = leaf.m_Reverse;
        }
        // Reached only by leaves that filled their slot, which keeps the used slots contiguous.
        ++slotCounter;
    }
}
} // namespace tarvok::animation
