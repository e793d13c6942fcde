// The animator's main-thread steps of the evaluation passes (AnimatorManager.h): the frame's
// delta into the input, animation events, root motion (to scripts, to a physics body or to the
// transform), the scripts' IK hook, sampling one clip through the sampling set, and evaluating one
// animator at once.
#include "Runtime/Animator/Animator.h"

#include <string_view>
#include <utility>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimationSetMemory.h"
#include "Runtime/Animator/AnimatorManager.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/AnimatorWriteBack.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/BlendTree.h"
#include "Runtime/Animator/ClipCurveSlots.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/HumanSolver.h"
#include "Runtime/Animator/RootMotionIntegration.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/StateLeaves.h"
#include "Runtime/Animator/StateMachineConstant.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
using namespace tarvok;
using namespace tarvok::animation;

bool SetHasBothMemories(const AnimatorRuntimeSet& set)
{
    // A set counts as bound only when both blocks exist. The event step tests this again after
    // each handler, because a handler can take the set away.
    return set.m_AvatarMemory != nullptr && set.m_ControllerMemory != nullptr;
}

// The retargeting steps read no controller data; the sampling of a clip without muscle data has
// no controller to give them.
const ControllerConstant& EmptySamplingController()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference;
    // it is const because every sampling call shares this one object.
    static const ControllerConstant s_Empty;
    return s_Empty;
}

// Poses a humanoid's skeleton from the human pose in the output's base pose, then lays it over the
// avatar skeleton's output pose.
void SamplingPoseHuman(const AnimatorRuntimeSet& set, const ControllerConstant& controller)
{
    // None of the five pointers is tested here. SampleClip, the caller, returns early unless the
    // avatar constant, input, output, memory and workspace all exist, and a new caller must do the
    // same.
    const AvatarConstant& avatar = *set.m_AvatarConstant;
    AvatarOutput& output = *set.m_AvatarOutput;
    AvatarWorkspace& workspace = *set.m_AvatarWorkspace;
    RetargetHumanToAvatarSkeleton(avatar, *set.m_AvatarInput, output, *set.m_AvatarMemory, workspace, controller);
}
} // namespace

// Only the input's delta is scaled by the animator's speed: 0.02 at speed 2 becomes 0.04, and a
// negative speed gives a negative step. It has to run before the controller-pass batch, whose jobs
// read m_DeltaTime. An animator without an input is left alone.
void Animator::PrepareFrame(float deltaTime)
{
    if (m_RuntimeSet.m_AvatarInput != nullptr)
        m_RuntimeSet.m_AvatarInput->m_DeltaTime = deltaTime * m_Speed;
}

// Walks the clip records the controller pass left in the workspace and hands each clip the stretch
// of time it covered. Handlers run inside the loop and may rebind or tear down this animator, so
// nothing read from the runtime set is kept from one turn to the next.
void Animator::FireAnimationEvents()
{
    if (!SetHasBothMemories(m_RuntimeSet) || m_RuntimeSet.m_AvatarWorkspace == nullptr ||
        m_RuntimeSet.m_AvatarWorkspace->m_ControllerWorkspace == nullptr)
        return;
    const ControllerWorkspace& workspace = *m_RuntimeSet.m_AvatarWorkspace->m_ControllerWorkspace;
    // The count taken before the first handler is the upper limit of the walk. Records added by a
    // nested evaluation beyond it are not fired here.
    const uint32_t recordCount = workspace.m_EvaluatedClipCount;
    if (recordCount == 0 || workspace.m_EvaluatedClips == nullptr)
        return;
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller == nullptr)
        return;
    // The clip list once, before any handler runs; without a copy where the controller holds it.
    RuntimeAnimatorController::AnimationClipVector copied;
    const RuntimeAnimatorController::AnimationClipVector* clips = controller->GetAnimationClipsInPlace();
    if (clips == nullptr)
    {
        copied = controller->GetAnimationClips();
        clips = &copied;
    }
    // The records are copied out one by one: a handler may tear the runtime set down.
    for (uint32_t i = 0; i < recordCount; ++i)
    {
        if (!SetHasBothMemories(m_RuntimeSet) || m_RuntimeSet.m_AvatarWorkspace == nullptr ||
            m_RuntimeSet.m_AvatarWorkspace->m_ControllerWorkspace == nullptr)
            break;
        const ControllerWorkspace& current = *m_RuntimeSet.m_AvatarWorkspace->m_ControllerWorkspace;
        // A handler may have evaluated the animator again and left fewer records, so the index is
        // checked against the present count as well as the first one.
        if (i >= current.m_EvaluatedClipCount)
            break;
        const EvaluatedClipRecord record = current.m_EvaluatedClips[i];
        // The index is signed and comes from the evaluation, while the clip list comes from the
        // controller, so both ends are checked. A record outside the list is passed over and the
        // later ones still fire.
        if (record.m_ClipIndex < 0 || static_cast<size_t>(record.m_ClipIndex) >= clips->size())
            continue;
        AnimationClip* clip = (*clips)[static_cast<size_t>(record.m_ClipIndex)].Get();
        if (clip == nullptr || !clip->HasEvents())
            continue;
        float from = record.m_PreviousTime;
        float to = record.m_Time;
        // A record flagged as reverse has its ends exchanged: previous 0.8 and current 0.6 are
        // handed over as from 0.6 to 0.8.
        if (record.m_Reverse != 0)
            std::swap(from, to);
        clip->FireAnimationEvents(from, to, *this);
    }
}

// Moves the object by one of three routes, tried in order: a script that handles the move message,
// the built-in root motion, or plain root transform values from the clips. Afterwards the
// transform's real position and rotation are read back into the avatar memory.
void Animator::ApplyRootMotion()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || m_RuntimeSet.m_AvatarConstant == nullptr)
        return;
    const AvatarConstant& avatar = *m_RuntimeSet.m_AvatarConstant;
    // A humanoid avatar counts as a source of root motion even if it has no separate root-motion
    // data.
    const bool rootMotionSource = AvatarHasHuman(avatar) || AvatarHasRootMotion(avatar);

    // A script with a move handler replaces the other two routes completely, whatever
    // m_ApplyRootMotion says. With that switch off, or with an avatar that has no root motion, the
    // last branch still writes a root transform the clips animate as ordinary values.
    if ((gameObject->GetSupportedMessages() & kSupportsAnimatorMove) != 0)
        gameObject->SendBuiltinMessage(kAnimatorMove);
    else if (rootMotionSource && m_ApplyRootMotion)
        ApplyBuiltinRootMotion();
    else if (m_RuntimeSet.m_SceneBinding != nullptr && m_RuntimeSet.m_AvatarOutput != nullptr &&
             m_RuntimeSet.m_AvatarOutput->m_Values != nullptr && HasRootTransformValues(*m_RuntimeSet.m_SceneBinding))
    {
        if (Transform* transform = gameObject->GetTransformPtr())
            WriteRootTransformValues(*m_RuntimeSet.m_SceneBinding, *m_RuntimeSet.m_AvatarOutput->m_Values, *transform);
    }

    // The next evaluation starts from where the object really is, whoever moved it. A script may
    // have torn the set down meanwhile.
    Transform* transform = gameObject->GetTransformPtr();
    if (m_RuntimeSet.m_AvatarMemory == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    // Only translation and rotation are refreshed; the scale in m_AvatarX keeps its value, and
    // AnimatorDeltaPosition multiplies the next delta by it.
    math::xform& avatarX = m_RuntimeSet.m_AvatarMemory->m_AvatarX;
    avatarX.t = math::float4(position.x, position.y, position.z, 0.0f);
    avatarX.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
}

// Offers the move to the object's other components first and sets the transform itself only when
// none of them takes it. The payload carries the frame's delta for a receiver that moves by steps,
// while the fallback uses the absolute avatar position.
void Animator::ApplyBuiltinRootMotion()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // The payload lives on this stack frame and travels by pointer, so a receiver may use it only
    // during the message. It answers by setting m_Handled, which is why the flag is cleared before
    // the send and read after it.
    AnimatorMovePayload payload;
    payload.m_DeltaPosition = m_DeltaPosition;
    payload.m_Rotation = GetAvatarRotation();
    // An avatar output or motion output may be absent; the gravity weight is then 0.
    const MotionOutput* motion = m_RuntimeSet.m_AvatarOutput != nullptr ? m_RuntimeSet.m_AvatarOutput->m_MotionOutput : nullptr;
    payload.m_GravityWeight = motion != nullptr ? motion->m_GravityWeight : 0.0f;
    payload.m_Handled = false;
    MessageData data;
    data.SetPointer(&payload, kMessageParameterRootMotion);
    gameObject->SendBuiltinMessage(kAnimatorMoveBuiltin, data);
    if (payload.m_Handled)
        return;
    if (Transform* transform = gameObject->GetTransformPtr())
        transform->SetPositionAndRotation(GetAvatarPosition(), GetAvatarRotation());
}

void Animator::SendOnAnimatorIK(int layer)
{
    // The supported-message mask is tested first, so objects without an IK handler cost no
    // message. The handler can destroy the animator or its runtime set, and the pose pass
    // therefore fetches the set again after this call.
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || (gameObject->GetSupportedMessages() & kSupportsAnimatorIK) == 0)
        return;
    MessageData data;
    data.SetInt(layer);
    gameObject->SendBuiltinMessage(kAnimatorIK, data);
}

// Runs the manager's own passes over a list of one, whether or not the animator is in the
// manager's lists. A batch of one runs its jobs on the calling thread, so the chosen passes are
// complete on return. Without a manager nothing is evaluated.
void Animator::EvaluateNow(float deltaTime, float unscaledDeltaTime, bool runControllerPass, bool runPosePass)
{
    AnimatorManager* manager = GetAnimatorManagerPtr();
    if (manager == nullptr)
        return;
    Animator* self = this;
    manager->UpdateAnimators(&self, 1, deltaTime, runControllerPass, runPosePass, unscaledDeltaTime);
}

// Poses the object from one clip at one time without touching the live runtime set. It builds a
// tiny controller around the clip in the sampling set, reads the clip's curves through the same
// remap tables a real controller uses, and writes the results to the scene. False means that the
// clip was not applied, though a humanoid may still have been put into its default pose.
bool Animator::SampleClip(AnimationClip& clip, float time)
{
    if (!clip.IsAnimatorClip())
        return false;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return false;

    // This must come before the new binding: everything carved below lives in m_SamplingAllocator
    // until the next clear, so no pointer into the set may be kept across calls.
    ClearSamplingSet();
    AnimatorRuntimeSet& set = m_SamplingSet;
    memory::ChainedAllocator& allocator = m_SamplingAllocator;
    Avatar* avatarAsset = GetAvatar();
    Transform* avatarRoot = BindAvatar(avatarAsset != nullptr ? avatarAsset->GetAsset() : nullptr, allocator, set);
    // BindAvatar reports failure only through what it leaves null. SamplingPoseHuman and the steps
    // below rely on all five being present.
    if (set.m_AvatarConstant == nullptr || set.m_AvatarMemory == nullptr || set.m_AvatarInput == nullptr ||
        set.m_AvatarOutput == nullptr || set.m_AvatarWorkspace == nullptr)
        return false;
    const AvatarConstant& avatar = *set.m_AvatarConstant;
    const bool human = AvatarHasHuman(avatar);
    AvatarOutput& output = *set.m_AvatarOutput;

    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    if (muscle == nullptr || muscle->m_Clip.IsNull())
    {
        // No animator data: a humanoid shows its default pose, and the call still fails.
        if (human && output.m_HumanPoseOutput != nullptr && output.m_HumanPoseBaseOutput != nullptr &&
            set.m_AvatarWorkspace->m_BodySkeletonPoseWs != nullptr && set.m_AvatarWorkspace->m_BodySkeletonPoseWsA != nullptr)
        {
            // The default pose goes into the base pose and is turned into a skeleton pose before
            // the retargeting, which reads it. Body muscles get no clip values here, and the root
            // is the identity.
            human::InitHumanPose(output.m_HumanPoseBaseOutput);
            human::HumanPoseToSkeletonPose(*avatar.m_Human.Get(), *output.m_HumanPoseBaseOutput, nullptr, math::xform(),
                                           *output.m_HumanPoseOutput, *set.m_AvatarWorkspace->m_BodySkeletonPoseWs,
                                           *set.m_AvatarWorkspace->m_BodySkeletonPoseWsA);
            SamplingPoseHuman(set, EmptySamplingController());
            if (set.m_AvatarBinding != nullptr && output.m_SkeletonPoseOutput != nullptr)
                WriteSkeletonPose(*set.m_AvatarBinding, *output.m_SkeletonPoseOutput);
            NotifyAvatarTransforms(*transform, set.m_AvatarBinding, false, 0x7FFFFFFF);
        }
        return false;
    }

    // A controller of one state playing the clip, carved from the sampling allocator (which the
    // next ClearSamplingSet resets as a whole).
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    StateConstant* state = tree != nullptr ? CreateStateConstant(CRC32(std::string_view(clip.GetName())), tree, allocator) : nullptr;
    StateMachineConstant* machine = state != nullptr ? CreateStateMachineConstant(&state, 1, allocator) : nullptr;
    LayerConstant* layer = machine != nullptr ? CreateLayerConstant(0, 0, allocator) : nullptr;
    if (layer == nullptr)
        return false;
    // The layer takes the full body mask and weight 1, so neither the mask nor the weight holds
    // back part of the clip.
    human::InitFullBodyMask(layer->m_BodyMask);
    layer->m_DefaultWeight = 1.0f;
    // The clip needs no parameters, but the controller still gets an empty parameter list and its
    // values rather than null links.
    ValueArrayConstant* parameters = CreateValueArrayConstant(nullptr, 0, allocator);
    ValueArray* parameterValues = parameters != nullptr ? CreateValueArray(parameters, allocator) : nullptr;
    ControllerConstant* controller =
        parameterValues != nullptr ? CreateControllerConstant(1, &layer, 1, &machine, parameters, parameterValues, allocator)
                                   : nullptr;
    if (controller == nullptr)
        return false;
    AnimationSetClipSource source;
    source.muscleConstant = muscle;
    source.bindings = &clip.GetClipBindingConstant();
    AnimationSetBindings* bindings = CreateAnimationSetBindings(controller, &source, 1, allocator);
    if (bindings == nullptr)
        return false;
    // The controller is bound after the avatar because it uses the set and the avatar root from
    // that step. It returns nothing, so the long test below finds out whether all the parts the
    // sampling reads were built.
    BindController(controller, bindings, allocator, set, avatarRoot);
    AvatarWorkspace& workspace = *set.m_AvatarWorkspace;
    ControllerWorkspace* controllerWorkspace = workspace.m_ControllerWorkspace;
    AnimationSetMemory* setMemory = set.m_AnimationSetMemory;
    const AnimationSet* animationSet = bindings->m_AnimationSet;
    if (set.m_SceneBinding == nullptr || set.m_SceneBinding->m_ValueBinding == nullptr || controllerWorkspace == nullptr ||
        setMemory == nullptr || setMemory->m_ClipCount == 0 || setMemory->m_ClipMemory[0] == nullptr ||
        setMemory->m_ClipOutput == nullptr || animationSet == nullptr || animationSet->m_ClipCount == 0 ||
        output.m_Values == nullptr || controllerWorkspace->m_ClipMask == nullptr)
        return false;

    // The clip's values at the time, through the set's remap tables, defaults where it has no curve.
    ClipValueBuffer& samples = *setMemory->m_ClipOutput;
    // Element 0 of the clip memory, and of the clip array below, is the sampled clip, as the
    // bindings were made from a single source.
    ReadClipValues(*muscle->m_Clip.Get(), time, *setMemory->m_ClipMemory[0], samples);
    SetValueArrayMask(controllerWorkspace->m_ClipMask, 0);
    ValuesFromClipSamples(set.m_SceneBinding->m_ValueBinding->m_DefaultValues, animationSet->m_ClipArray[0], samples,
                          animationSet->m_IntegerRemapStride, *output.m_Values, *controllerWorkspace->m_ClipMask);

    if (human && output.m_HumanPoseBaseOutput != nullptr && output.m_HumanPoseOutput != nullptr)
    {
        // Both human poses receive the clip's pose, so the steps below find the same muscles in
        // either one. The skeleton pose is evaluated first, and the retargeting then carries it to
        // the avatar skeleton.
        HumanPoseFromClipValues(*muscle, samples.values, samples.count, *output.m_HumanPoseBaseOutput);
        *output.m_HumanPoseOutput = *output.m_HumanPoseBaseOutput;
        EvaluateHumanSkeletonPose(avatar, *set.m_AvatarInput, output, *set.m_AvatarMemory, workspace, *controller);
        SamplingPoseHuman(set, *controller);
    }

    // The skeleton pose is written before the scene values, as in FinalPoseJob, so a transform
    // named by both ends with its scene value. The transforms are told of the change only after
    // both writes, and the float and object values come last.
    if (human && set.m_AvatarBinding != nullptr && output.m_SkeletonPoseOutput != nullptr)
        WriteSkeletonPose(*set.m_AvatarBinding, *output.m_SkeletonPoseOutput);
    WriteTransformValues(*set.m_SceneBinding, *output.m_Values, nullptr);
    NotifyBoundTransforms(*transform, set.m_SceneBinding, set.m_AvatarBinding, false);
    WriteFloatValues(*set.m_SceneBinding, *output.m_Values);
    WritePPtrValues(*set.m_SceneBinding, *output.m_Values);
    return true;
}
