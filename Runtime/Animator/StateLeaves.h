#pragma once
// Playing the leaves of a layer's state: for each weighted clip leaf, the clip time from the
// state's normalized time, the clip's samples turned into a value array (defaults where the clip
// has no curve, the clip mask telling which values it animates), the start and stop values of
// additive layers and loop poses, the clip's root motion (generic) or human pose and motion
// (humanoid), all into one slot of the controller workspace, with one evaluated-clip record per
// leaf.
//
// Nothing here allocates; every record comes from the animator's memory and workspace.

#include <cstdint>

#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimationSetMemory.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/ClipMotion.h"
#include "Runtime/Animator/StateMachineMemory.h"

namespace tarvok::animation
{
// For each avatar skeleton node, the index of the value animating its position, rotation and
// scale in the value array of that kind, −1 when none: node n's entries are at n × m_Stride. The
// scene binding's node value map interleaves the three (stride 3, NodeValueMapOf).
struct NodeValueMap
{
    uint32_t m_NodeCount = 0;
    const int32_t* m_PositionIndex = nullptr;
    const int32_t* m_RotationIndex = nullptr;
    const int32_t* m_ScaleIndex = nullptr;
    uint32_t m_Stride = 1;
};

// The map over an interleaved (position, rotation, scale) table of nodeCount nodes; null gives
// an empty map.
inline NodeValueMap NodeValueMapOf(const int32_t* interleaved, uint32_t nodeCount)
{
    if (interleaved == nullptr)
        return NodeValueMap{};
    return NodeValueMap{nodeCount, interleaved, interleaved + 1, interleaved + 2, 3};
}

// What the leaves of every layer share: the avatar, the animation set with its read states and
// sample buffer, the default values and the node value map.
struct StateLeavesContext
{
    const AvatarConstant* m_Avatar = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
    AnimationSetMemory* m_AnimationSetMemory = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
    NodeValueMap m_NodeValues;
};

// The leaves of one state for one layer: the state machine's leaf list of the layer's motion set
// (null when the layer has no state machine) and the state's normalized times.
struct StateLeavesInput
{
    const StateMachineLeafList* m_Leaves = nullptr;
    float m_NormalizedTime = 0.0f;
    float m_PreviousNormalizedTime = 0.0f;
};

// Fills the values and the clip mask from one clip's samples through its remap tables. A value
// without a curve takes its default (defaults may be null: the destination keeps its value) and
// its flag is cleared. An integer value is an object reference: the sample, truncated, selects an
// entry of the clip's reference table, clamped to the table (a negative sample selects entry 0);
// with no table the value takes its default and its flag is cleared. Booleans are not touched.
void ValuesFromClipSamples(const ValueArray* defaults, const AnimationSetClip& clip, const ClipValueBuffer& samples,
                           int32_t integerRemapStride, ValueArray& values, ValueArrayMask& clipMask);

// The clip's start and stop values (its first and last samples) of every position, rotation, scale
// and float value the clip mask has on; the fourth lane of positions and scales is 0.
void ValueDeltasFromClip(const ClipMuscleConstant& clip, const AnimationSetClip& remap, const ValueArrayMask& clipMask,
                         ValueArray& start, ValueArray& stop);

// Moves the root-motion bone's animation into the root: with the root-motion skeleton's chain read
// from the values (the avatar's pose where a value is not animated), node 0 takes motion and the
// bone's local transform is recomputed so that the bone keeps its place; the chain is written back.
void ExtractRootMotionBone(const StateLeavesContext& context, AvatarWorkspace& workspace, const math::xform& motion,
                           ValueArray& values);
// The three extractions of a slot: motion start with the start values, motion stop with the stop
// values, motion with the slot's values.
void ExtractGenericRootMotion(const StateLeavesContext& context, MotionOutput& motion, ValueArray& values,
                              AvatarWorkspace& workspace, ControllerWorkspace& controllerWorkspace);

// Plays every leaf of the state into slots slotCounter, slotCounter + 1, …; the first slot of
// layer 0 writes into output (when given) instead of its slot. Each slot's weight is the leaf
// weight × factor. Leaves whose clip has no muscle data are skipped and take no slot.
void EvaluateStateLeaves(const StateLeavesContext& context, const AvatarInput& avatarInput, int32_t layerIndex,
                         bool additive, const StateLeavesInput& state, uint32_t& slotCounter, AvatarWorkspace& workspace,
                         ControllerWorkspace& controllerWorkspace, ValueArray* output, float factor);
} // namespace tarvok::animation
