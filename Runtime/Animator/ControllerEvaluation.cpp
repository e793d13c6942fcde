/*
 * Steps a controller's state machines and then turns their results into one frame of animation
 * output. The first step leaves each machine's leaves, times and blend factor in the controller
 * workspace; the second reads them layer by layer, so the state machines have to be stepped before
 * the layers are evaluated. Layers run in index order and share one set of clip slots, one layer
 * mask and one set of layer buffers, which each layer uses afresh. The controller and avatar
 * memories carry what must last between frames: the blends kept for interrupted transitions, the
 * parameter values, and the pivot with its weight.
 */
#include "Runtime/Animator/ControllerEvaluation.h"

#include <cmath>

#include "Runtime/Animator/HumanPoseAlgebra.h"
#include "Runtime/Animator/LayerMotionBlending.h"
#include "Runtime/Animator/ValueBlending.h"

namespace tarvok::animation
{
namespace
{
// A layer holding this index has no state machine. EvaluateController passes over it before any
// blending, so the output stays as the layers below left it.
constexpr uint32_t kNoStateMachine = 0xFFFFFFFFu;
constexpr float kFullWeightTolerance = 0.000001f;

// Callback behind AnimationSetClipLengths, which stores the set as the context, so the cast holds
// only for that pairing. The entry is not checked here; the entry count travels beside the
// callback. A clip running from 0.5 to 2.0 gives 1.5, an entry without a clip gives 0.
float AnimationSetClipLength(const void* context, uint32_t entry)
{
    const auto* set = static_cast<const AnimationSet*>(context);
    const ClipMuscleConstant* clip = set->m_ClipArray[entry].m_Clip;
    return clip != nullptr ? clip->m_StopTime - clip->m_StartTime : 0.0f;
}

bool EvaluationHasHuman(const ControllerEvaluationContext& context)
{
    return context.m_Leaves.m_Avatar != nullptr && AvatarHasHuman(*context.m_Leaves.m_Avatar);
}

bool EvaluationHasRootMotion(const ControllerEvaluationContext& context)
{
    return context.m_Leaves.m_Avatar != nullptr && AvatarHasRootMotion(*context.m_Leaves.m_Avatar);
}

// The layer index is used unchecked, so m_RootMotionLayers needs an entry for every layer of the
// controller.
bool LayerCarriesRootMotion(const ControllerEvaluationContext& context, uint32_t layer)
{
    return EvaluationHasRootMotion(context) && context.m_RootMotionLayers != nullptr && context.m_RootMotionLayers[layer] != 0;
}

// Gives null for an index past the machine count, which covers kNoStateMachine too, so callers
// need only the one null test before they skip the machine.
StateMachineMemory* LayerStateMachineMemory(ControllerMemory* memory, uint32_t machine)
{
    if (memory == nullptr || machine >= memory->m_StateMachineCount || memory->m_StateMachineMemory.IsNull())
        return nullptr;
    return memory->m_StateMachineMemory[machine].Get();
}

const StateMachineLeafList* LeafListOf(const StateMachineLeafList* lists, uint32_t motionSetCount, uint32_t k)
{
    return lists != nullptr && k < motionSetCount ? &lists[k] : nullptr;
}

// The distance of a foot from where it was, carried by the slot's motion, in the frame of its
// previous transform.
float FootSpeed(const math::xform& previousFoot, const math::xform& deltaX, const math::float4& goal, float deltaTime)
{
    // Applies the slot's motion to the goal in the order scale, rotate, translate. With no
    // rotation, scale 1 and a translation of 0.1 in x, a goal at x 0.5 lands at 0.6.
    const math::float4 carried = deltaX.t + math::quatMulVec(deltaX.q, deltaX.s * goal);
    // Undoes the previous foot transform in reverse order: translation, then rotation, then scale.
    // The conjugate stands for the inverse rotation, which holds only for a unit quaternion.
    math::float4 local = math::quatMulVec(math::quatConj(previousFoot.q), carried - previousFoot.t);
    local = local * math::rcp_est(previousFoot.s);
    // Without this the fourth component would count in the dot product and lengthen the distance.
    local.w = 0.0f;
    // A distance of 0.03 over 0.02 seconds gives a speed of 1.5. The time step must not be 0;
    // EvaluateLayer tests that before calling.
    return std::sqrt(math::dot(local, local)) / deltaTime;
}
} // namespace

ControllerEvaluationContext ControllerEvaluationContextOf(const AnimatorValueBinding& binding,
                                                          AnimationSetMemory* readStates)
{
    // The context borrows the binding's pointers and owns nothing, so the avatar, controller and
    // animation set must outlive its use.
    ControllerEvaluationContext context;
    context.m_Leaves.m_Avatar = binding.m_Avatar;
    context.m_Leaves.m_AnimationSet = binding.m_AnimationSet;
    context.m_Leaves.m_AnimationSetMemory = readStates;
    context.m_Leaves.m_DefaultValues = binding.m_DefaultValues;
    context.m_Leaves.m_NodeValues = NodeValueMapOf(binding.m_NodeValueMap, binding.m_NodeCount);
    context.m_Controller = binding.m_Controller;
    context.m_RootMotionLayers = binding.m_RootMotionLayers;
    return context;
}

void EvaluateStateMachines(const AnimatorValueBinding& binding, AnimationSetMemory* readStates, const AvatarInput& input,
                           AvatarMemory& memory, AvatarWorkspace& workspace)
{
    EvaluateStateMachines(ControllerEvaluationContextOf(binding, readStates), input, memory, workspace);
}

void EvaluateController(const AnimatorValueBinding& binding, AnimationSetMemory* readStates, const AvatarInput& input,
                        AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace)
{
    EvaluateController(ControllerEvaluationContextOf(binding, readStates), input, output, memory, workspace);
}

BlendTreeClipLengths AnimationSetClipLengths(const AnimationSet* set)
{
    BlendTreeClipLengths lengths;
    if (set == nullptr)
        return lengths;
    lengths.m_Context = set;
    lengths.m_EntryCount = set->m_ClipCount;
    lengths.m_ClipLength = &AnimationSetClipLength;
    return lengths;
}

void EvaluateStateMachines(const ControllerEvaluationContext& context, const AvatarInput& input, AvatarMemory& memory,
                           AvatarWorkspace& workspace)
{
    const ControllerConstant* controller = context.m_Controller;
    ControllerWorkspace* controllerWorkspace = workspace.m_ControllerWorkspace;
    ControllerMemory* controllerMemory = memory.m_ControllerMemory.Get();
    // Leaving here steps no machine and keeps the m_IKOnFeet flag of the previous frame, since it
    // is cleared only below.
    if (controller == nullptr || controllerWorkspace == nullptr || controllerMemory == nullptr)
        return;
    // The machines only OR into this flag, so it has to start from 0 or foot IK would stay on
    // after the state that asked for it has ended.
    workspace.m_IKOnFeet = 0;
    const BlendTreeClipLengths lengths = AnimationSetClipLengths(context.m_Leaves.m_AnimationSet);
    // One weight buffer serves all machines in turn. It is refilled for each of them and needs
    // room for the largest motion set count among them.
    float* weights = controllerWorkspace->m_MotionSetWeights;
    const float* layerWeights = controllerMemory->m_LayerWeights.Get();

    // The index reaches into both the controller's machines and the workspace arrays, so the loop
    // stops at the smaller of the two counts.
    const uint32_t machineCount = controller->m_StateMachineCount < controllerWorkspace->m_StateMachineCount
                                      ? controller->m_StateMachineCount
                                      : controllerWorkspace->m_StateMachineCount;
    for (uint32_t i = 0; i < machineCount; ++i)
    {
        const StateMachineConstant* machine = controller->GetStateMachine(i);
        StateMachineMemory* machineMemory = LayerStateMachineMemory(controllerMemory, i);
        StateMachineOutput* machineOutput = controllerWorkspace->m_StateMachineOutput[i];
        StateMachineBlendTreeRecords* records = controllerWorkspace->m_StateMachineWorkspace[i];
        if (machine == nullptr || machineMemory == nullptr || machineOutput == nullptr || records == nullptr)
            continue;

        // Weights no layer sets stay 0, so a motion set without a layer never counts for timing.
        for (uint32_t k = 0; weights != nullptr && k < machine->m_MotionSetCount; ++k)
            weights[k] = 0.0f;
        GotoStateRecord* gotoRecord = nullptr;
        // Several layers can share machine i through different motion sets, so all layers are
        // searched. If layer 0 plays set 0, and layer 2 plays set 1, affects timing and weighs
        // 0.4, the weights become 1 and 0.4.
        for (uint32_t j = 0; j < controller->m_LayerCount; ++j)
        {
            const LayerConstant* layer = controller->GetLayer(j);
            if (layer == nullptr || layer->m_StateMachineIndex != i)
                continue;
            const uint32_t k = layer->m_StateMachineMotionSetIndex;
            if (k >= machine->m_MotionSetCount)
                continue;
            if (k == 0)
            {
                if (weights != nullptr)
                    weights[0] = 1.0f;
                // Goto records are indexed by layer, not by machine. If more than one layer names
                // motion set 0 of this machine, the last one supplies the record.
                gotoRecord = input.m_GotoStateInfos != nullptr ? &input.m_GotoStateInfos[j] : nullptr;
            }
            else if (weights != nullptr)
                weights[k] = layer->m_SyncedLayerAffectsTiming && layerWeights != nullptr && j < controllerMemory->m_LayerCount
                                 ? layerWeights[j]
                                 : 0.0f;
        }

        StateMachineInput machineInput;
        machineInput.m_DeltaTime = input.m_DeltaTime;
        machineInput.m_Values = controllerMemory->m_Values.Get();
        machineInput.m_MotionSetTimingWeights = weights;
        machineInput.m_GotoStateInfo = gotoRecord;
        EvaluateStateMachine(*machine, controller->m_Values.Get(), machineInput, *machineOutput, *machineMemory, *records,
                             lengths);
        // One machine whose current or next state wants foot IK is enough to set the flag for the
        // whole avatar.
        workspace.m_IKOnFeet |= machineOutput->m_CurrentIKOnFeet | machineOutput->m_NextIKOnFeet;
    }
}

void LayerBlendMotion(const MotionOutput& layerMotion, uint32_t layerIndex, float weight, bool additive,
                      MotionOutput& output, bool rootMotion, bool human, const human::HumanPoseMask& mask)
{
    if (layerIndex == 0)
    {
        // Nothing lies below layer 0, so the copy is complete: weight, additive mode, flags and
        // mask are all ignored.
        output = layerMotion;
        return;
    }
    // Written as a negated comparison so that a NaN weight is turned away as well as 0 and
    // negative ones.
    if (!(weight > 0.0f))
        return;
    if (additive)
        AddMotionOutputLayer(output, layerMotion, weight, rootMotion, human, mask);
    else
        BlendMotionOutputLayer(output, layerMotion, weight, rootMotion, human, mask);
}

void LayerBlendHumanPose(const human::Human& human, const human::HumanPose& layerPose,
                         const human::HumanPoseMask& mask, uint32_t layerIndex, float weight, bool additive,
                         human::HumanPose& fullPose, human::HumanPose& basePose)
{
    if (layerIndex == 0)
    {
        human::CopyHumanPoseMasked(basePose, layerPose, mask);
        human::CopyHumanPoseMasked(fullPose, layerPose, mask);
        return;
    }
    if (!(weight > 0.0f))
        return;
    // The mask belongs to the layer constant and must stay as it is, so the hand bits are cleared
    // on a copy. Layer 0 has returned above and uses its mask unchanged.
    human::HumanPoseMask handMask = mask;
    if (!human.m_HasLeftHand)
        handMask.set(57, false);
    if (!human.m_HasRightHand)
        handMask.set(58, false);
    if (additive)
        human::AddHumanPoseLayer(fullPose, layerPose, weight, handMask);
    else
        human::BlendHumanPoseLayer(fullPose, layerPose, weight, handMask);
    // A layer whose mask leaves out bit 0 changes the full pose alone, so the base pose keeps what
    // the layers with the root have built.
    if (handMask.test(0))
    {
        if (additive)
            human::AddHumanPoseLayer(basePose, layerPose, weight, handMask);
        else
            human::BlendHumanPoseLayer(basePose, layerPose, weight, handMask);
    }
}

float FeetPivotWeight(float leftSpeed, float rightSpeed)
{
    // The result is a position from the left foot at 0 to the right foot at 1. Speeds of 0 and 1
    // give 0.25 / 1.5, about 0.17, near the resting left foot; speeds of 1 and 0 give about 0.83.
    // The constants keep the divisor above 0 when both feet stand still.
    const float weight = (leftSpeed + 0.25f) / (leftSpeed + rightSpeed + 0.5f);
    return weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
}

uint32_t EvaluateLayer(const ControllerEvaluationContext& context, const AvatarInput& input, uint32_t layerIndex,
                       AvatarMemory& memory, AvatarWorkspace& workspace, ValueArray* output, bool& done)
{
    // Set before the early returns, so the caller reads a defined value even when the layer does
    // not play.
    done = false;
    const ControllerConstant* controller = context.m_Controller;
    ControllerWorkspace* cws = workspace.m_ControllerWorkspace;
    ControllerMemory* controllerMemory = memory.m_ControllerMemory.Get();
    const LayerConstant* layer = controller != nullptr ? controller->GetLayer(layerIndex) : nullptr;
    if (layer == nullptr || cws == nullptr || controllerMemory == nullptr || cws->m_ClipSlots == nullptr ||
        cws->m_LayerMask == nullptr || cws->m_ClipMask == nullptr)
        return 0;
    const uint32_t machineIndex = layer->m_StateMachineIndex;
    StateMachineMemory* machineMemory = LayerStateMachineMemory(controllerMemory, machineIndex);
    if (machineIndex >= cws->m_StateMachineCount || machineMemory == nullptr || cws->m_StateMachineOutput[machineIndex] == nullptr)
        return 0;
    const StateMachineOutput& machineOutput = *cws->m_StateMachineOutput[machineIndex];
    const uint32_t k = layer->m_StateMachineMotionSetIndex;
    const bool additive = layer->m_LayerBlendingMode == kLayerBlendingAdditive;
    const bool human = EvaluationHasHuman(context);
    const bool motionOn = human || EvaluationHasRootMotion(context);
    const bool rootFlag = LayerCarriesRootMotion(context, layerIndex);
    const human::HumanPoseMask& bodyMask = layer->m_BodyMask;
    ClipSlotArray& slots = *cws->m_ClipSlots;
    // Each layer has its own store for an interrupted blend. Without one, an interrupted
    // transition takes the ordinary path below and plays the current state's leaves.
    BlendingState* blending = layerIndex < controllerMemory->m_LayerCount && !controllerMemory->m_InteruptedTransitionsBlendingStateArray.IsNull()
                                  ? &controllerMemory->m_InteruptedTransitionsBlendingStateArray[layerIndex]
                                  : nullptr;

    // The layers share this mask and the code below ORs bits into it, so the bits of the layer
    // evaluated before must go first.
    SetValueArrayMask(cws->m_LayerMask, 0);
    // One counter runs through both leaf evaluations, so the next state's slots follow directly
    // after those of the current state or the frozen blend.
    uint32_t slotCounter = 0;
    const float blendFactor = machineOutput.m_BlendFactor;
    const StateMachineLeafList* currentLeaves = LeafListOf(machineOutput.m_CurrentLeaves, machineOutput.m_MotionSetCount, k);
    const StateMachineLeafList* nextLeaves = LeafListOf(machineOutput.m_NextLeaves, machineOutput.m_MotionSetCount, k);
    const bool currentPlays = currentLeaves != nullptr && currentLeaves->m_LeafCount != 0;
    const bool nextPlays = nextLeaves != nullptr && nextLeaves->m_LeafCount != 0;
    const bool interrupted = machineMemory->m_InInterruptedTransition;

    if (interrupted && blending != nullptr && slots.m_Count > 0)
    {
        // The result blended when the transition was interrupted plays on, fading out.
        ValueArray* frozen = output != nullptr ? output : slots.m_Values[0];
        if (slots.m_Weights != nullptr)
            slots.m_Weights[0] = 1.0f - blendFactor;
        if (frozen != nullptr && !blending->m_DynamicValuesBlending.IsNull())
            CopyValueArray(blending->m_DynamicValuesBlending.Get(), frozen);
        if (!blending->m_DynamicValuesBlendingMask.IsNull())
        {
            // The stored mask passes through the clip mask as scratch space, so the store itself
            // stays unchanged while its bits join the layer mask.
            CopyValueArrayMask(cws->m_ClipMask, blending->m_DynamicValuesBlendingMask.Get());
            OrValueArrayMask(cws->m_LayerMask, cws->m_ClipMask);
        }
        if (motionOn && slots.m_Motions != nullptr && slots.m_Motions[0] != nullptr && !blending->m_MotionBlending.IsNull())
            CopyMotionOutput(*slots.m_Motions[0], *blending->m_MotionBlending.Get(), rootFlag, human, bodyMask);
        if (human && slots.m_HumanPoses != nullptr && slots.m_HumanPoses[0] != nullptr && !blending->m_HumanPoseBlending.IsNull())
            human::CopyHumanPose(*slots.m_HumanPoses[0], *blending->m_HumanPoseBlending.Get(), false);
        // Slot 0 now holds the frozen result, so the next state's leaves must begin at slot 1 or
        // they would overwrite it.
        slotCounter = 1;
    }
    else
    {
        StateLeavesInput current;
        current.m_Leaves = currentLeaves;
        current.m_NormalizedTime = machineOutput.m_CurrentNormalizedTime;
        current.m_PreviousNormalizedTime = machineOutput.m_CurrentPreviousNormalizedTime;
        // The current state fades only if the next one has leaves to fade towards. At a blend
        // factor of 0.3 it weighs 0.7, but 1 when the next state is empty.
        EvaluateStateLeaves(context.m_Leaves, input, static_cast<int32_t>(layerIndex), additive, current, slotCounter,
                            workspace, *cws, output, nextPlays ? 1.0f - blendFactor : 1.0f);
    }
    StateLeavesInput next;
    next.m_Leaves = nextLeaves;
    next.m_NormalizedTime = machineOutput.m_NextNormalizedTime;
    next.m_PreviousNormalizedTime = machineOutput.m_NextPreviousNormalizedTime;
    // The mirror case: the next state gets the blend factor only when something fades out against
    // it. A frozen blend counts as that something, even if the current state has no leaves.
    EvaluateStateLeaves(context.m_Leaves, input, static_cast<int32_t>(layerIndex), additive, next, slotCounter, workspace,
                        *cws, output, (currentPlays || interrupted) ? blendFactor : 1.0f);

    const uint32_t count = slotCounter;
    const bool inTransition = machineMemory->m_InTransition;
    // Lets the usual case of one clip at full weight be copied without a blend. A lone slot of
    // weight 0.7 still takes the blending path.
    const bool single = count == 1 && slots.m_Weights != nullptr && std::fabs(slots.m_Weights[0] - 1.0f) < kFullWeightTolerance;

    // Values.
    ValueArray* layerValues = cws->m_LayerValues.Get();
    const ValueArray* defaults = context.m_Leaves.m_DefaultValues;
    if (layerValues != nullptr)
    {
        if (count == 0)
            CopyValueArrayMasked(defaults, layerValues, cws->m_LayerMask);
        else if (single)
        {
            // The values already stand in the output, so the layer values are not filled, and done
            // tells EvaluateController to leave out the value blend for this layer.
            if (output != nullptr)
                done = true;
            else if (slots.m_Values[0] != nullptr)
                CopyValueArrayMasked(slots.m_Values[0], layerValues, cws->m_LayerMask);
        }
        else
        {
            // For layer 0 the first slot's values lie in the output, not in the slot's own array.
            // The pointer is swapped for the length of the blend and put back afterwards, because
            // later layers use the same slots.
            ValueArray* slotZero = slots.m_Values[0];
            if (output != nullptr)
                slots.m_Values[0] = output;
            BlendValueArrays(additive ? nullptr : defaults, layerValues, slots.m_Values, slots.m_Weights, count,
                             cws->m_LayerMask);
            slots.m_Values[0] = slotZero;
        }
        // Keeps the blended result during a transition, so that an interruption has something to
        // play on from. When done is set the layer values were not written this frame and must not
        // be stored.
        if (inTransition && blending != nullptr && !done)
        {
            if (!blending->m_DynamicValuesBlending.IsNull())
                CopyValueArrayMasked(layerValues, blending->m_DynamicValuesBlending.Get(), cws->m_LayerMask);
            if (!blending->m_DynamicValuesBlendingMask.IsNull())
                CopyValueArrayMask(blending->m_DynamicValuesBlendingMask.Get(), cws->m_LayerMask);
        }
    }

    // Motion.
    MotionOutput* layerMotion = cws->m_LayerMotion.Get();
    // With no slot there is nothing to blend and the layer motion keeps its old content;
    // EvaluateController resets the output itself when that happens on layer 0.
    if (motionOn && layerMotion != nullptr && slots.m_Motions != nullptr && count >= 1)
    {
        if (single && slots.m_Motions[0] != nullptr)
            CopyMotionOutput(*layerMotion, *slots.m_Motions[0], rootFlag, human, bodyMask);
        else
            BlendMotionOutputs(*layerMotion, slots.m_Motions, slots.m_Weights, static_cast<int>(count), rootFlag, human,
                               bodyMask);
        // Stores the motion beside the values, so that the frozen slot can bring back both
        // together after an interruption.
        if (inTransition && blending != nullptr && !blending->m_MotionBlending.IsNull())
            CopyMotionOutput(*blending->m_MotionBlending.Get(), *layerMotion, rootFlag, human, bodyMask);
    }

    // Human pose.
    human::HumanPose* layerPose = cws->m_LayerHumanPose.Get();
    if (human && layerPose != nullptr && slots.m_HumanPoses != nullptr && count >= 1)
    {
        if (single && slots.m_HumanPoses[0] != nullptr)
            human::CopyHumanPose(*layerPose, *slots.m_HumanPoses[0], false);
        else
            human::BlendHumanPoses(*layerPose, slots.m_HumanPoses, slots.m_Weights, static_cast<int>(count));
        if (inTransition && blending != nullptr && !blending->m_HumanPoseBlending.IsNull())
            human::CopyHumanPose(*blending->m_HumanPoseBlending.Get(), *layerPose, false);
    }

    // Feet speeds: the largest of the frame over all slots and layers.
    if (human && input.m_DeltaTime != 0.0f && count > 0 && slots.m_Motions != nullptr && slots.m_HumanPoses != nullptr)
    {
        // Slot and layer weights play no part here: a foot moving in a leaf of weight 0.1 counts
        // as much as in one of weight 1.
        for (uint32_t s = 0; s < count; ++s)
        {
            const MotionOutput* motion = slots.m_Motions[s];
            const human::HumanPose* pose = slots.m_HumanPoses[s];
            if (motion == nullptr || pose == nullptr)
                continue;
            const float left = FootSpeed(motion->m_PrevLeftFootX, motion->m_DX,
                                         pose->m_GoalArray[human::kLeftFootGoal].m_X.t, input.m_DeltaTime);
            const float right = FootSpeed(motion->m_PrevRightFootX, motion->m_DX,
                                          pose->m_GoalArray[human::kRightFootGoal].m_X.t, input.m_DeltaTime);
            // The left foot is kept in x and the right foot in z; the pivot step at the end of
            // EvaluateController reads the same two components.
            if (left > workspace.m_FeetSpeeds.x)
                workspace.m_FeetSpeeds.x = left;
            if (right > workspace.m_FeetSpeeds.z)
                workspace.m_FeetSpeeds.z = right;
        }
    }
    return count;
}

void EvaluateController(const ControllerEvaluationContext& context, const AvatarInput& input, AvatarOutput& output,
                        AvatarMemory& memory, AvatarWorkspace& workspace)
{
    ControllerWorkspace* cws = workspace.m_ControllerWorkspace;
    if (cws == nullptr)
        return;
    // A set bit marks an output value that still waits for a layer to write it. All start set, and
    // those left over at the end receive the defaults.
    if (cws->m_PendingMask != nullptr)
        SetValueArrayMask(cws->m_PendingMask, 1);
    cws->m_EvaluatedClipCount = 0;
    const bool human = EvaluationHasHuman(context);
    const bool motionOn = human || EvaluationHasRootMotion(context);
    // Done ahead of the checks for controller and memory, so an avatar without a playing
    // controller still gets an initialised motion.
    if (motionOn && output.m_MotionOutput != nullptr)
        InitMotionOutput(*output.m_MotionOutput);
    // EvaluateLayer only ever raises these maxima, so they have to restart from 0 each frame.
    if (human)
        workspace.m_FeetSpeeds = math::float4(0.0f, 0.0f, 0.0f, 0.0f);

    const ControllerConstant* controller = context.m_Controller;
    ControllerMemory* controllerMemory = memory.m_ControllerMemory.Get();
    // Leaving here does not touch the output values, not even to write defaults.
    if (controller == nullptr || controllerMemory == nullptr || controllerMemory->m_StateMachineCount == 0)
        return;
    const float* layerWeights = controllerMemory->m_LayerWeights.Get();
    const AnimationSet* set = context.m_Leaves.m_AnimationSet;
    const human::Human* humanConstant =
        human && context.m_Leaves.m_Avatar != nullptr ? context.m_Leaves.m_Avatar->m_Human.Get() : nullptr;

    for (uint32_t j = 0; j < controller->m_LayerCount; ++j)
    {
        const LayerConstant* layer = controller->GetLayer(j);
        if (layer == nullptr || layer->m_StateMachineIndex == kNoStateMachine)
            continue;
        StateMachineMemory* machineMemory = LayerStateMachineMemory(controllerMemory, layer->m_StateMachineIndex);
        // Layer 0 always has full weight. For the others the stored weight is multiplied by the
        // motion set's automatic weight, so 0.8 and 0.5 give 0.4, and a missing array on either
        // side gives 0.
        float weight = 1.0f;
        if (j > 0)
        {
            const float stored = layerWeights != nullptr && j < controllerMemory->m_LayerCount ? layerWeights[j] : 0.0f;
            const float* autoWeights = machineMemory != nullptr ? machineMemory->m_MotionSetAutoWeightArray.Get() : nullptr;
            const uint32_t k = layer->m_StateMachineMotionSetIndex;
            weight = stored * (autoWeights != nullptr && k < machineMemory->m_MotionSetCount ? autoWeights[k] : 0.0f);
        }
        const bool additive = layer->m_LayerBlendingMode == kLayerBlendingAdditive;
        bool done = false;
        const uint32_t n = EvaluateLayer(context, input, j, memory, workspace, j == 0 ? output.m_Values : nullptr, done);
        // Narrows what the layer wrote to what the animation set allows it. This must come before
        // the mask is used below, both for the blend and for the pending values.
        if (set != nullptr && set->m_LayerMasks != nullptr && j < set->m_LayerCount && set->m_LayerMasks[j] != nullptr)
            AndValueArrayMask(cws->m_LayerMask, set->m_LayerMasks[j]);

        if (done)
        {
            if (cws->m_PendingMask != nullptr)
            {
                // What layer 0 did not write, or was not allowed to write, becomes pending again.
                // A value its clip put into the output outside the layer's mask can thus still be
                // replaced by the defaults at the end.
                CopyValueArrayMask(cws->m_PendingMask, cws->m_LayerMask);
                InvertValueArrayMask(cws->m_PendingMask);
            }
        }
        else if (output.m_Values != nullptr)
            BlendValueArrayLayer(context.m_Leaves.m_DefaultValues, cws->m_LayerValues.Get(), cws->m_LayerMask, weight,
                                 additive, output.m_Values, cws->m_PendingMask);

        const human::HumanPoseMask& bodyMask = layer->m_BodyMask;
        if (motionOn && output.m_MotionOutput != nullptr && cws->m_LayerMotion.Get() != nullptr)
        {
            // With no slot the layer motion was not filled this frame, and layer 0 would copy it
            // whole, so the output is reset instead.
            if (n == 0 && j == 0)
                InitMotionOutput(*output.m_MotionOutput);
            else
                LayerBlendMotion(*cws->m_LayerMotion.Get(), j, weight, additive, *output.m_MotionOutput,
                                 LayerCarriesRootMotion(context, j), human, bodyMask);
        }
        if (humanConstant != nullptr && output.m_HumanPoseOutput != nullptr && output.m_HumanPoseBaseOutput != nullptr &&
            cws->m_LayerHumanPose.Get() != nullptr)
        {
            // The same holds for the poses: layer 0 without a slot resets both of them, so no old
            // layer pose shows through.
            if (n == 0 && j == 0)
            {
                human::ResetHumanPose(output.m_HumanPoseOutput);
                human::ResetHumanPose(output.m_HumanPoseBaseOutput);
            }
            else
                LayerBlendHumanPose(*humanConstant, *cws->m_LayerHumanPose.Get(), bodyMask, j, weight, additive,
                                    *output.m_HumanPoseOutput, *output.m_HumanPoseBaseOutput);
        }
    }

    if (output.m_Values != nullptr)
    {
        // Gives the default to each value still pending after the last layer. It has to come
        // before the parameter copy below, which reads the finished output.
        if (cws->m_PendingMask != nullptr)
            CopyValueArrayMasked(context.m_Leaves.m_DefaultValues, output.m_Values, cws->m_PendingMask);
        // Carries animated values into the controller's parameters, which the state machines read
        // when they next step.
        if (set != nullptr && set->m_ParameterLinks != nullptr && set->m_ValueConstant != nullptr)
            CopyValuesByDestinationMap(set->m_ValueConstant, output.m_Values, controller->m_Values.Get(),
                                       controllerMemory->m_Values.Get(), set->m_ParameterLinks);
    }

    // The body: the feet pivot and this frame's body transform.
    if (humanConstant == nullptr || output.m_MotionOutput == nullptr || output.m_HumanPoseOutput == nullptr)
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    // On the first evaluation there is no pivot from an earlier frame to hold on to, so the
    // correction is left out.
    if (!memory.m_FirstEval)
    {
        const math::float4 left = motion.m_PrevLeftFootX.t;
        const math::float4 right = motion.m_PrevRightFootX.t;
        // Finds last frame's pivot between the feet as this motion sees them, using the weight
        // still stored from that frame; the weight is replaced only afterwards. A stored pivot at
        // x 1.0 against 0.8 here gives a shift of 0.2, which keeps the planted foot from sliding.
        const math::float4 pivot = left + (right - left) * memory.m_PivotWeight;
        math::float4 shift = memory.m_Pivot - pivot;
        // Only the ground plane is corrected, so the shift brings no height of its own.
        shift.y = 0.0f;
        shift.w = 0.0f;
        motion.m_DX.t = motion.m_DX.t + math::quatMulVec(motion.m_DX.q, motion.m_DX.s * shift);
    }
    // Prepares the next frame from this one's goals. With a weight of 0.25, a left goal at x 0 and
    // a right goal at x 0.4, the pivot lies at x 0.1.
    memory.m_PivotWeight = FeetPivotWeight(workspace.m_FeetSpeeds.x, workspace.m_FeetSpeeds.z);
    const math::float4 leftGoal = output.m_HumanPoseOutput->m_GoalArray[human::kLeftFootGoal].m_X.t;
    const math::float4 rightGoal = output.m_HumanPoseOutput->m_GoalArray[human::kRightFootGoal].m_X.t;
    memory.m_Pivot = leftGoal + (rightGoal - leftGoal) * memory.m_PivotWeight;

    // The scale is applied to a copy, so the output motion keeps its unscaled translation.
    math::xform delta = motion.m_DX;
    delta.t = delta.t * humanConstant->m_Scale;
    math::xform body = math::xformMul(memory.m_AvatarX, delta);
    // Removes the rounding error of the quaternion product, so the body rotation has unit length.
    body.q = math::normalize(body.q);
    workspace.m_BodyX = body;
}
} // namespace tarvok::animation
