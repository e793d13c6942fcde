// What scripts do to an animator between its evaluations: write the controller's parameters, make
// a layer jump to a state, read the states and transitions of a layer, set the IK goals and the
// look-at target of the next IK pass, request target matching, find the transform of a human bone.
//
// Everything here works on the runtime set as it is and never rebuilds it: an animator that is not
// bound answers with its quiet result (an error kind, false, zero, identity or null) until the next
// evaluation binds it. Main thread only, between the evaluation passes.
#include "Runtime/Animator/Animator.h"

#include <cmath>
#include <limits>

#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/Foundation/HumanPose.h"
#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/StateMachineConstant.h"
#include "Runtime/Animator/StateMachineEvaluation.h"
#include "Runtime/Animator/StateMachineMemory.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
using tarvok::ControllerConstant;
using tarvok::StateMachineConstant;
using tarvok::StateMachineMemory;
using tarvok::ValueConstant;
using tarvok::math::float4;

// Both limits are compared with indices cast to unsigned, so a negative index fails the same
// single test as one that is too large.
constexpr uint32_t kAnimatorGoalCount = 4;
constexpr uint32_t kAnimatorTargetCount = 6;

// The parameter and state functions dereference the controller constant and memory without further
// tests once this has answered true.
bool IsAnimatorSetBound(const AnimatorRuntimeSet& set)
{
    return set.m_AvatarMemory != nullptr && set.m_ControllerMemory != nullptr && set.m_ControllerConstant != nullptr;
}

// The index in the controller's value constant of the parameter with the id, −1 when none.
int FindAnimatorParameter(const ControllerConstant& controller, uint32_t id)
{
    return tarvok::FindValueIndex(controller.m_Values.Get(), id);
}

// Whether a clip curve of the controller drives the parameter at that index of its value constant.
bool IsParameterDrivenByCurve(const AnimatorRuntimeSet& set, int index)
{
    const tarvok::animation::AnimationSetBindings* bindings = set.m_AnimationSetBindings;
    const tarvok::animation::AnimationSet* animationSet = bindings != nullptr ? bindings->m_AnimationSet : nullptr;
    if (animationSet == nullptr || animationSet->m_ParameterLinks == nullptr)
        return false;
    // A parameter beyond the link table counts as not driven, and −1 marks one without a curve.
    // The index must not be negative here; the caller has already turned a missing parameter away.
    return static_cast<uint32_t>(index) < animationSet->m_ParameterCount && animationSet->m_ParameterLinks[index] != -1;
}

// Finds a parameter for a write: the kind, and the value's entry on success. Types holds the one
// or two type codes the write accepts.
AnimatorParameterError FindParameterForWrite(const AnimatorRuntimeSet& set, uint32_t id, uint32_t type, uint32_t otherType,
                                             bool checkCurve, const ValueConstant*& entry)
{
    // The order of the tests decides which error is seen: not bound, missing, driven by a curve,
    // wrong type. A driven parameter of the wrong type thus reports the curve. The entry stays
    // null on every failure.
    entry = nullptr;
    if (!IsAnimatorSetBound(set))
        return kParameterAnimatorNotBound;
    const int index = FindAnimatorParameter(*set.m_ControllerConstant, id);
    if (index < 0)
        return kParameterDoesNotExist;
    if (checkCurve && IsParameterDrivenByCurve(set, index))
        return kParameterControlledByCurve;
    const ValueConstant& found = set.m_ControllerConstant->m_Values->m_ValueArray[index];
    // Callers that accept a single type pass it twice; SetBool passes the bool and the trigger
    // type.
    if (found.m_Type != type && found.m_Type != otherType)
        return kParameterTypeMismatch;
    entry = &found;
    return kParameterOK;
}

// Call only after FindParameterForWrite has succeeded, since the controller memory is not tested
// here.
tarvok::ValueArray* ParameterValues(const AnimatorRuntimeSet& set) { return set.m_ControllerMemory->m_Values.Get(); }

// A stored value index past its array (a damaged controller) is refused as a type mismatch would
// be: nothing is written.
template <class T>
AnimatorParameterError StoreParameter(uint32_t count, OffsetPtr<T>& array, uint32_t index, T value)
{
    // The index is the entry's own m_Index, which counts within the array of one type; it is not
    // the position at which FindAnimatorParameter found the entry.
    if (index >= count || array.IsNull())
        return kParameterTypeMismatch;
    array[index] = value;
    return kParameterOK;
}

const StateMachineConstant* LayerStateMachine(const AnimatorRuntimeSet& set, int layer)
{
    // A layer names its state machine by index, so the way goes from layer to index to machine.
    // Null when either step finds nothing.
    const tarvok::LayerConstant* layerConstant = set.m_ControllerConstant->GetLayer(static_cast<uint32_t>(layer));
    return layerConstant != nullptr ? set.m_ControllerConstant->GetStateMachine(layerConstant->m_StateMachineIndex) : nullptr;
}

StateMachineMemory* LayerStateMachineMemory(const AnimatorRuntimeSet& set, int layer)
{
    const tarvok::LayerConstant* layerConstant = set.m_ControllerConstant->GetLayer(static_cast<uint32_t>(layer));
    const tarvok::animation::ControllerMemory* memory = set.m_ControllerMemory;
    // The memory has its own count, which is what bounds this index. Layers that name the same
    // state machine get the same memory.
    if (layerConstant == nullptr || layerConstant->m_StateMachineIndex >= memory->m_StateMachineCount)
        return nullptr;
    return memory->m_StateMachineMemory[layerConstant->m_StateMachineIndex].Get();
}

// The full human pose the IK pass reads, null without an avatar memory or a human.
tarvok::human::HumanPose* AnimatorIKPose(const AnimatorRuntimeSet& set)
{
    // Only the avatar side is needed, so the goal and look-at calls do not depend on a bound
    // controller.
    if (set.m_AvatarMemory == nullptr || set.m_AvatarOutput == nullptr)
        return nullptr;
    return set.m_AvatarOutput->m_HumanPoseOutput;
}

bool IsValidGoal(int goal)
{
    if (static_cast<uint32_t>(goal) < kAnimatorGoalCount)
        return true;
    ORVEL_ERROR("Invalid Goal Index");
    return false;
}
} // namespace

// --- Parameters ---

AnimatorParameterError Animator::SetFloat(uint32_t id, float value)
{
    const ValueConstant* entry = nullptr;
    const AnimatorParameterError kind = FindParameterForWrite(m_RuntimeSet, id, tarvok::kFloatType, tarvok::kFloatType, true, entry);
    if (kind != kParameterOK)
        return kind;
    // Success above implies a bound set and a filled entry, so neither is tested again. The other
    // setters rely on the same.
    tarvok::ValueArray& values = *ParameterValues(m_RuntimeSet);
    return StoreParameter(values.m_FloatCount, values.m_FloatValues, entry->m_Index, value);
}

AnimatorParameterError Animator::SetInteger(uint32_t id, int32_t value)
{
    const ValueConstant* entry = nullptr;
    const AnimatorParameterError kind = FindParameterForWrite(m_RuntimeSet, id, tarvok::kIntType, tarvok::kIntType, true, entry);
    if (kind != kParameterOK)
        return kind;
    tarvok::ValueArray& values = *ParameterValues(m_RuntimeSet);
    return StoreParameter(values.m_IntCount, values.m_IntValues, entry->m_Index, value);
}

AnimatorParameterError Animator::SetBool(uint32_t id, bool value)
{
    const ValueConstant* entry = nullptr;
    // Triggers are stored among the bools, so this call also writes them; passing false lowers a
    // trigger that was set.
    const AnimatorParameterError kind = FindParameterForWrite(m_RuntimeSet, id, tarvok::kBoolType, tarvok::kTriggerType, true, entry);
    if (kind != kParameterOK)
        return kind;
    tarvok::ValueArray& values = *ParameterValues(m_RuntimeSet);
    return StoreParameter(values.m_BoolCount, values.m_BoolValues, entry->m_Index, value);
}

// Takes the same path as a bool write, so a plain bool parameter is accepted as well and becomes
// true.
AnimatorParameterError Animator::SetTrigger(uint32_t id) { return SetBool(id, true); }

AnimatorParameterError Animator::GetInteger(uint32_t id, int32_t& value)
{
    // Set first, so the caller reads 0 whenever an error is returned.
    value = 0;
    const ValueConstant* entry = nullptr;
    // The curve test is switched off, because a parameter driven by a curve may be read, only not
    // written.
    const AnimatorParameterError kind = FindParameterForWrite(m_RuntimeSet, id, tarvok::kIntType, tarvok::kIntType, false, entry);
    if (kind != kParameterOK)
        return kind;
    const tarvok::ValueArray& values = *ParameterValues(m_RuntimeSet);
    // The same guard as in StoreParameter, for a read: an index past the array is answered as a
    // type mismatch.
    if (entry->m_Index >= values.m_IntCount || values.m_IntValues.IsNull())
        return kParameterTypeMismatch;
    value = values.m_IntValues[entry->m_Index];
    return kParameterOK;
}

void Animator::ReportParameterError(int kind, const char* name)
{
    // A null name must not reach the %s of the messages. The setters only return their kind; a
    // warning appears when that kind is passed here.
    const char* shown = name != nullptr ? name : "";
    switch (kind)
    {
    case kParameterTypeMismatch:
        ORVEL_WARNING("Parameter type '%s' does not match.", shown);
        break;
    case kParameterDoesNotExist:
        ORVEL_WARNING("Parameter '%s' does not exist.", shown);
        break;
    case kParameterControlledByCurve:
        ORVEL_WARNING("Parameter '%s' is controlled by a curve.", shown);
        break;
    default:
        // Success, and an animator that is not bound yet: nothing to say.
        break;
    }
}

// --- States ---

bool Animator::ValidateLayerIndex(int layer)
{
    // An unbound animator is refused silently, an index out of range with an error. Callers add no
    // message of their own for either case.
    if (!IsAnimatorSetBound(m_RuntimeSet))
        return false;
    if (layer < 0 || static_cast<uint32_t>(layer) >= m_RuntimeSet.m_ControllerConstant->m_LayerCount)
    {
        ORVEL_ERROR("Invalid Layer Index");
        return false;
    }
    const tarvok::LayerConstant* layerConstant = m_RuntimeSet.m_ControllerConstant->GetLayer(static_cast<uint32_t>(layer));
    // The all-ones index marks a layer without a state machine; it is refused without an error, as
    // the layer itself exists.
    return layerConstant != nullptr && layerConstant->m_StateMachineIndex != 0xFFFFFFFFu;
}

void Animator::GotoState(int layer, uint32_t stateHash, float normalizedTime, uint32_t transitionWord0,
                         uint32_t transitionWord1)
{
    // The jump is not made here. The call checks the target and leaves a record in the avatar
    // input for the evaluation, so the state read back right afterwards is still the old one.
    if (!IsAnimatorSetBound(m_RuntimeSet))
        return;
    const ControllerConstant& controller = *m_RuntimeSet.m_ControllerConstant;
    if (layer == -1)
    {
        // Layer −1 asks for a search: hash 0 means layer 0, any other hash the first layer whose
        // state machine has the state.
        if (stateHash == 0)
            layer = 0;
        else
        {
            for (uint32_t i = 0; i < controller.m_LayerCount && layer == -1; ++i)
            {
                const tarvok::LayerConstant* candidate = controller.GetLayer(i);
                // Synchronized layers are passed over, because the test further down would refuse
                // them as a target.
                if (candidate == nullptr || candidate->m_StateMachineMotionSetIndex != 0)
                    continue;
                if (tarvok::FindStateIndex(controller.GetStateMachine(candidate->m_StateMachineIndex), stateHash) != -1)
                    layer = static_cast<int>(i);
            }
            // The layer is still −1 after this message, so ValidateLayerIndex ends the call and
            // logs its own error as well.
            if (layer == -1)
                ORVEL_ERROR("Animator.GotoState: State could not be found");
        }
    }
    if (!ValidateLayerIndex(layer))
        return;
    const tarvok::LayerConstant& layerConstant = *controller.GetLayer(static_cast<uint32_t>(layer));
    StateMachineMemory* memory = LayerStateMachineMemory(m_RuntimeSet, layer);
    if (layerConstant.m_StateMachineIndex >= controller.m_StateMachineCount || memory == nullptr)
    {
        ORVEL_ERROR("Animator.GotoState: Cannot find statemachine");
        return;
    }
    if (layerConstant.m_StateMachineMotionSetIndex != 0)
    {
        ORVEL_ERROR("Calling Animator.GotoState on Synchronize layer");
        return;
    }
    // Negative infinity stands for no requested time. If the state is already current, by path or
    // by name hash, nothing is recorded and it is not restarted; otherwise the jump starts at 0.
    // An explicit time, 0 included, restarts even the current state.
    if (normalizedTime == -std::numeric_limits<float>::infinity())
    {
        AnimatorStateInfo current;
        if (GetAnimatorStateInfo(layer, true, current) && (stateHash == current.m_PathHash || stateHash == current.m_NameHash))
            return; // the state keeps playing
        normalizedTime = 0.0f;
    }
    // Tested before the flag is raised, so m_ActiveGotoState is not set here without a record to
    // go with it.
    tarvok::animation::AvatarInput* input = m_RuntimeSet.m_AvatarInput;
    if (input == nullptr || input->m_GotoStateInfos == nullptr)
        return;
    memory->m_ActiveGotoState = true;
    // Records are indexed by layer, while the flag lies in the memory of the layer's state
    // machine. A second call for the same layer before the evaluation overwrites the first.
    tarvok::animation::GotoStateRecord& record = input->m_GotoStateInfos[layer];
    record.m_StateID = stateHash;
    record.m_NormalizedTime = normalizedTime;
    record.m_TransitionWord0 = transitionWord0;
    record.m_TransitionWord1 = transitionWord1;
}

bool Animator::GetAnimatorStateInfo(int layer, bool current, AnimatorStateInfo& info)
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* stateMachine = LayerStateMachine(m_RuntimeSet, layer);
    const StateMachineMemory* memory = LayerStateMachineMemory(m_RuntimeSet, layer);
    if (stateMachine == nullptr || memory == nullptr)
        return false;
    // Outside a transition there is no next state to report, whatever index the memory still
    // holds.
    if (!current && !memory->m_InTransition)
        return false;
    // The index picks the state's fixed data (hashes, tag, loop) from the constant; time and
    // length come from the memory. On every failure info is left untouched, so callers have to
    // look at the result first.
    const uint32_t index = current ? memory->m_CurrentStateIndex : memory->m_NextStateIndex;
    const tarvok::StateConstant* state = stateMachine->GetState(index);
    if (state == nullptr)
        return false;
    info.m_NameHash = state->m_NameID;
    info.m_PathHash = state->m_PathID;
    info.m_NormalizedTime = current ? memory->m_CurrentStatePreviousTime : memory->m_NextStatePreviousTime;
    info.m_Length = current ? memory->m_CurrentStateDuration : memory->m_NextStateDuration;
    info.m_Tag = state->m_TagID;
    info.m_Loop = state->m_Loop ? 1 : 0;
    return true;
}

bool Animator::GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info)
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = LayerStateMachineMemory(m_RuntimeSet, layer);
    if (memory == nullptr || !memory->m_InTransition)
        return false;
    // The evaluation stores where the transition is (the current state's transition index, the
    // any-state base plus an index, or the jump id), so it is looked up that way, not by m_ID.
    const StateMachineConstant* stateMachine = LayerStateMachine(m_RuntimeSet, layer);
    const tarvok::TransitionConstant* transition =
        stateMachine != nullptr
            ? tarvok::GetTransitionConstant(*stateMachine, stateMachine->GetState(memory->m_CurrentStateIndex), memory->m_TransitionId)
            : nullptr;
    // A transition that cannot be found still counts as running: the result is true, with both ids
    // 0 and the time from the memory.
    info.m_Name = transition != nullptr ? transition->m_ID : 0;
    info.m_UserID = transition != nullptr ? transition->m_UserID : 0;
    info.m_NormalizedTime = memory->m_TransitionTime;
    return true;
}

bool Animator::IsInTransition(int layer)
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = LayerStateMachineMemory(m_RuntimeSet, layer);
    // False covers three cases: no transition, no memory and a refused layer.
    return memory != nullptr && memory->m_InTransition;
}

// --- IK goals and look-at ---

Vector3f Animator::GetGoalPosition(int goal)
{
    tarvok::human::HumanPose* pose = AnimatorIKPose(m_RuntimeSet);
    // The pose is tested first, so an animator without one answers zero and logs nothing, even for
    // a bad goal index.
    if (pose == nullptr || !IsValidGoal(goal))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float4& t = pose->m_GoalArray[goal].m_X.t;
    return Vector3f(t.x, t.y, t.z);
}

void Animator::SetGoalPosition(int goal, const Vector3f& position)
{
    tarvok::human::HumanPose* pose = AnimatorIKPose(m_RuntimeSet);
    if (pose == nullptr || !IsValidGoal(goal))
        return;
    // Replaces the goal's translation in the pose itself, which GetGoalPosition then reads back.
    pose->m_GoalArray[goal].m_X.t = float4(position.x, position.y, position.z, 0.0f);
}

Quaternionf Animator::GetGoalRotation(int goal)
{
    tarvok::human::HumanPose* pose = AnimatorIKPose(m_RuntimeSet);
    if (pose == nullptr || !IsValidGoal(goal))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // The goal's stored rotation is combined with an offset that depends on the goal, so the
    // result differs from the raw pose value. Normalizing removes any length error of the stored
    // value or the product.
    const float4 q = tarvok::math::normalize(
        tarvok::math::quatMul(pose->m_GoalArray[goal].m_X.q, tarvok::human::HumanGoalRotationOffset(goal)));
    return Quaternionf(q.x, q.y, q.z, q.w);
}

void Animator::SetGoalWeightPosition(int goal, float weight)
{
    tarvok::human::HumanPose* pose = AnimatorIKPose(m_RuntimeSet);
    if (pose == nullptr || !IsValidGoal(goal))
        return;
    // The weight is stored as given; it is not clamped to a range.
    pose->m_GoalArray[goal].m_WeightT = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (tarvok::human::HumanPose* pose = AnimatorIKPose(m_RuntimeSet))
        pose->m_LookAtPosition = float4(position.x, position.y, position.z, 0.0f);
}

void Animator::SetLookAtWeightX(float value)
{
    // Each of the four setters touches one component and leaves the other three as they are, so a
    // full change of the look-at weight takes four calls.
    if (tarvok::human::HumanPose* pose = AnimatorIKPose(m_RuntimeSet))
        pose->m_LookAtWeight.x = value;
}

void Animator::SetLookAtWeightY(float value)
{
    if (tarvok::human::HumanPose* pose = AnimatorIKPose(m_RuntimeSet))
        pose->m_LookAtWeight.y = value;
}

void Animator::SetLookAtWeightZ(float value)
{
    if (tarvok::human::HumanPose* pose = AnimatorIKPose(m_RuntimeSet))
        pose->m_LookAtWeight.z = value;
}

void Animator::SetLookAtWeightW(float value)
{
    if (tarvok::human::HumanPose* pose = AnimatorIKPose(m_RuntimeSet))
        pose->m_LookAtWeight.w = value;
}

// --- Target matching ---

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int targetIndex,
                           const MatchTargetWeightMask& mask, float startNormalizedTime, float targetNormalizedTime)
{
    // This comes before the test for a bound set, so a bad index is reported even when the
    // animator is not bound.
    if (static_cast<uint32_t>(targetIndex) >= kAnimatorTargetCount)
    {
        ORVEL_ERROR("Invalid Target Index");
        return;
    }
    // A start time of 0 or more means a match is already pending or running. A new request is then
    // dropped without a message; it does not replace the old one.
    if (m_MatchTarget.m_StartTime >= 0.0f || !IsAnimatorSetBound(m_RuntimeSet) || m_RuntimeSet.m_AvatarInput == nullptr)
        return;
    // Matching is tied to the current state of layer 0, which is about to be left during a
    // transition.
    if (IsInTransition(0))
        return;
    const StateMachineMemory* memory = LayerStateMachineMemory(m_RuntimeSet, 0);
    AnimatorStateInfo current;
    if (memory == nullptr || !GetAnimatorStateInfo(0, true, current))
        return;

    // Within the current cycle of layer 0's state: from the start on, or from now when the start
    // has passed but the target has not; the next cycle when both have passed.
    const float normalizedTime = memory->m_CurrentStatePreviousTime;
    // At time 2.4 the cycle is 2 and the fraction 0.4. A range of 0.5 to 0.7 becomes 2.5 to 2.7.
    // For 0.2 to 0.8 the start has passed, giving 2.4 to 2.8. For 0.1 to 0.3 both have passed,
    // giving 3.1 to 3.3.
    const float cycle = std::floor(normalizedTime);
    const float fraction = normalizedTime - cycle;
    float start = startNormalizedTime + cycle;
    float end = targetNormalizedTime + cycle;
    if (startNormalizedTime < fraction)
    {
        if (targetNormalizedTime > fraction)
            start = fraction + cycle;
        else
        {
            start += 1.0f;
            end += 1.0f;
        }
    }
    // A state that does not loop never comes back to a target it has passed.
    if (current.m_Loop == 0 && targetNormalizedTime < start)
        return;

    // Nothing has been written up to here, so a refused request leaves the match data and the
    // avatar input unchanged.
    m_MatchTarget.m_Mask = mask;
    m_MatchTarget.m_StartTime = start;
    m_MatchTarget.m_StateNameHash = current.m_NameHash;
    m_MatchTarget.m_Position = position;
    // A quaternion of length zero is no rotation, so identity takes its place; a NaN sum fails the
    // comparison and ends the same way. Other lengths are stored without normalizing.
    const float lengthSquared = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    m_MatchTarget.m_Rotation = lengthSquared > 0.0f ? rotation : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_RuntimeSet.m_AvatarInput->m_TargetIndex = targetIndex;
    // A target before its start belongs to the following cycle. At time 2.4, a looping state with
    // start 0.8 and target 0.1 has 2.8 and 2.1 here, and the target becomes 3.1.
    m_RuntimeSet.m_AvatarInput->m_TargetTime = end < start ? end + 1.0f : end;
}

// --- Bones and feet ---

Transform* Animator::GetBoneTransform(int humanBone)
{
    if (m_RuntimeSet.m_AvatarMemory == nullptr)
        return nullptr;
    Avatar* avatar = GetAvatar();
    if (avatar == nullptr || !avatar->IsHuman())
        return nullptr;
    // Two index steps lead to the transform: the human bone gives a node of the human skeleton,
    // and that node gives one of the avatar's skeleton. Either step can come out negative when
    // there is no counterpart.
    const int humanNode = avatar->GetSkeletonIndexFromHumanBone(humanBone);
    const tarvok::animation::AvatarConstant* constant = avatar->GetAsset();
    if (humanNode < 0 || constant == nullptr || static_cast<uint32_t>(humanNode) >= constant->m_HumanSkeletonIndexCount)
        return nullptr;
    const int node = constant->m_HumanSkeletonIndexArray[humanNode];
    const tarvok::animation::AvatarBinding* binding = m_RuntimeSet.m_AvatarBinding;
    if (node < 0 || binding == nullptr)
        return nullptr;
    // With the full hierarchy the node indexes the transform table directly. Without it only the
    // exposed transforms exist, so they are searched by skeleton index, and a bone that is not
    // exposed gives null.
    if (m_HasTransformHierarchy)
    {
        if (static_cast<uint32_t>(node) >= binding->m_NodeCount || binding->m_NodeTransforms == nullptr)
            return nullptr;
        return binding->m_NodeTransforms[node];
    }
    for (uint32_t i = 0; i < binding->m_ExposedCount; ++i)
        if (binding->m_ExposedTransforms[i].m_SkeletonIndex == node)
            return binding->m_ExposedTransforms[i].m_Transform;
    return nullptr;
}

float Animator::GetLeftFeetBottomHeight()
{
    // Asks the avatar and not the runtime set, so the height is available before the animator is
    // bound.
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr ? avatar->GetLeftFeetBottomHeight() : 0.0f;
}
