/*
 * Drives all animators through two passes: a controller pass that advances state machines and root
 * motion, and a pose pass that writes the result to the scene. The main thread gathers the bound
 * animators, turns each into a plain job record, runs a batch of jobs and waits, and does the
 * steps that call scripts or send notifications between batches. Since such a call can destroy
 * animators, the lists keep instance IDs beside the pointers and check them before each later use.
 * Workspace flags tell the IK and final-pose jobs whether there is work, which lets one animator
 * go through several batches without being written twice. Animators register in a normal or a
 * physics list, and four functions in the module callback table start the passes.
 */
#include "Runtime/Animator/AnimatorManager.h"

#include <cmath>

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/AnimatorWriteBack.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/ControllerEvaluation.h"
#include "Runtime/Animator/RootMotionIntegration.h"
#include "Runtime/Animator/TargetMatching.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/ModuleCallbackTable.h"

namespace
{
using namespace tarvok;
using namespace tarvok::animation;

// Null before CreateAnimatorManager and after DestroyAnimatorManager; every free function here
// tests it, so the installed steps may run while no manager exists.
AnimatorManager* s_AnimatorManager = nullptr;

// A time scale nearer to zero than this counts as paused in FrameGateOpens.
constexpr float kAnimatorZeroTimeScale = 0.000001f;

// The callback table holds plain function pointers, so each pass needs a free function that finds
// the manager when it is called.
void AnimatorManagerFixedPoseStep()
{
    if (s_AnimatorManager != nullptr)
        s_AnimatorManager->FixedPosePass();
}
void AnimatorManagerPoseStep()
{
    if (s_AnimatorManager != nullptr)
        s_AnimatorManager->PosePass();
}
void AnimatorManagerControllerStep()
{
    if (s_AnimatorManager != nullptr)
        s_AnimatorManager->ControllerPass();
}
void AnimatorManagerFixedControllerStep()
{
    if (s_AnimatorManager != nullptr)
        s_AnimatorManager->FixedControllerPass();
}

// Used both to choose animators for a batch and, after script calls, to find those whose set was
// torn down while the object itself lives on.
bool AnimatorHasBothMemories(Animator& animator)
{
    const AnimatorRuntimeSet& set = animator.GetRuntimeSet();
    return set.m_AvatarMemory != nullptr && set.m_ControllerMemory != nullptr;
}

// Whether the animator a list entry names still exists (a script callback may have destroyed it).
bool AnimatorStillAlive(Animator* animator, int instanceID)
{
    // The pointer is only compared, not dereferenced, so it may be dangling. The ID must have been
    // stored while the animator was alive; asking the pointer for it here would read freed memory.
    return Object::IDToPointer(instanceID) == animator;
}

// One batch: a record per animator with both memories whose record passes the job's check, then
// a job group sized for the animators, one job per record, and a wait (the main thread runs what
// no worker took). Without a free group the jobs run here, and so does a batch of one animator:
// the main thread would only wait for the worker it woke. The records stay in the lists until the
// next batch.
void RunAnimatorJobBatch(JobScheduler& scheduler, JobScheduler::JobFunction job, bool (*ready)(const AnimatorJobRecord&),
                         Animator* const* animators, size_t count, dynamic_array<AnimatorJobRecord>& records)
{
    // Emptied even for a batch of no animators, so the list does not keep records of an earlier
    // batch. All batches of one pass share it.
    records.resize_uninitialized(0);
    if (count == 0)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        if (!AnimatorHasBothMemories(*animators[i]))
            continue;
        const AnimatorJobRecord record = MakeAnimatorJobRecord(*animators[i]);
        // All records are added before the first job is submitted. Jobs get the address of an
        // element, and a list that grew later could move its elements away from under them.
        if (ready(record))
            records.push_back(record);
    }
    if (count == 1)
    {
        if (!records.empty())
            job(&records[0]);
        return;
    }
    // The count is an upper bound: animators without memories or with an incomplete record add no
    // job.
    const JobGroupID group = scheduler.BeginGroup(static_cast<int>(count));
    for (AnimatorJobRecord& record : records)
    {
        if (group == kInvalidJobGroup)
            job(&record);
        else
            scheduler.SubmitJob(group, job, &record, nullptr);
    }
    // The wait makes the batch a barrier. The next batch reuses the records and reads what this
    // one wrote, and the main-thread steps touch the same runtime sets.
    if (group != kInvalidJobGroup)
        scheduler.WaitForGroup(group);
}

// Removes in constant time by moving the last entry into the gap: taking index 0 from A, B, C
// leaves C, B, and C now stores index 0. When the removed animator is itself the last, it gets its
// old index back here, so the caller must reset that index afterwards.
void ListRemoveAt(dynamic_array<Animator*>& list, int index, bool physics)
{
    Animator* last = list.back();
    list[static_cast<size_t>(index)] = last;
    if (physics)
        last->SetPhysicsListIndex(index);
    else
        last->SetNormalListIndex(index);
    list.pop_back();
}

// --- Inside the controller-pass job ---

const StateMachineMemory* FirstLayerMachineMemory(const ControllerConstant& controller, const ControllerMemory& memory,
                                                  const StateMachineConstant*& machine)
{
    // The machine is set on every path, and may be non-null even when the returned memory is null.
    // Callers should test the memory first.
    machine = nullptr;
    const LayerConstant* layer = controller.GetLayer(0);
    if (layer == nullptr)
        return nullptr;
    machine = controller.GetStateMachine(layer->m_StateMachineIndex);
    if (layer->m_StateMachineIndex >= memory.m_StateMachineCount || memory.m_StateMachineMemory.IsNull())
        return nullptr;
    return memory.m_StateMachineMemory[layer->m_StateMachineIndex].Get();
}

math::float4 AnimatorFloat4(const Vector3f& v, float w)
{
    return math::float4(v.x, v.y, v.z, w);
}

// Moves this frame's root delta towards the pending target-matching request (humanoid avatars).
void MatchTargetStep(MatchTargetRequest& request, const AvatarInput& input, const AvatarMemory& memory, MotionOutput& motion,
                     const ControllerConstant* controller, const ControllerMemory* controllerMemory, float humanScale)
{
    const StateMachineMemory* machineMemory = nullptr;
    const StateMachineConstant* machine = nullptr;
    if (controller != nullptr && controllerMemory != nullptr)
        machineMemory = FirstLayerMachineMemory(*controller, *controllerMemory, machine);

    // Interrupted by a transition on layer 0 or by another current state than the one recorded.
    if (request.m_StartTime >= 0.0f && machineMemory != nullptr)
    {
        // Without a current state the hash is all ones, the same value an idle request carries.
        const StateConstant* current = machine != nullptr ? machine->GetState(machineMemory->m_CurrentStateIndex) : nullptr;
        const uint32_t currentHash = current != nullptr ? current->m_NameID : 0xFFFFFFFFu;
        if (machineMemory->m_InTransition || currentHash != request.m_StateNameHash)
            request.m_Interrupted = true;
    }
    if (request.m_StartTime < 0.0f || controller == nullptr || controllerMemory == nullptr)
        return;

    // With no layers or no machine memory, the time stays 0 and the duration 1, so the division
    // below still has a usable divisor.
    float n = 0.0f;
    float d = 1.0f;
    if (controller->m_LayerCount > 0 && machineMemory != nullptr)
    {
        n = machineMemory->m_CurrentStatePreviousTime;
        d = machineMemory->m_CurrentStateDuration;
    }
    // Times here are fractions of the state's length. With a start of 0.3 and a present time of
    // 0.1 the request stays pending and the delta is left as it is.
    if (n < request.m_StartTime)
    {
        // A match cut short before it began ends without moving anything.
        if (request.m_Interrupted)
        {
            request.m_StartTime = -1.0f;
            request.m_StateNameHash = 0xFFFFFFFFu;
            request.m_Interrupted = false;
        }
        return;
    }

    // Past the target time, nothing remains. The negated comparison also turns a NaN into 0, which
    // leads to the finishing step below.
    float remaining = input.m_TargetTime - n;
    if (!(remaining > 0.0f))
        remaining = 0.0f;
    // Progress is this frame's share of what is left. With target 0.6, time 0.5, duration 2 and
    // delta 0.05, the frame covers 0.025 of the remaining 0.1, so progress is 0.25; the next
    // frames give about 0.33, 0.5 and 1, which are even steps. An interrupted match, no remaining
    // time or a zero duration keeps it at 1 and ends the match in this frame.
    float progress = 1.0f;
    if (!request.m_Interrupted && remaining > 0.0f && d > 0.0f)
        progress = (input.m_DeltaTime / d) / remaining;

    TargetMatchGoal goal;
    goal.m_Position = AnimatorFloat4(request.m_Position, 0.0f);
    goal.m_Rotation = math::float4(request.m_Rotation.x, request.m_Rotation.y, request.m_Rotation.z, request.m_Rotation.w);
    goal.m_PositionWeight = AnimatorFloat4(request.m_Mask.m_PositionXYZWeight, 0.0f);
    goal.m_RotationWeight = request.m_Mask.m_RotationWeight;
    CorrectDeltaTowardsTarget(memory.m_AvatarX, motion.m_DX, motion.m_TargetX, humanScale, goal, progress);

    // Once the whole way is covered, the request goes back to idle so that the next frame does not
    // pull again.
    if (progress >= 1.0f)
    {
        request.m_StartTime = -1.0f;
        request.m_StateNameHash = 0xFFFFFFFFu;
        request.m_Interrupted = false;
    }
}

// Turns the root delta from the avatar's own space into world space: scaled by the avatar's scale
// and the human scale, then rotated. A delta of 0.1 along z with scale 1 and human scale 0.9 gives
// 0.09, and an avatar turned 180 degrees about y moves by -0.09 along z. The rotation is
// normalized first because a quaternion off unit length would change the distance.
Vector3f AnimatorDeltaPosition(const math::xform& avatarX, const math::xform& deltaX, float scale)
{
    const math::float4 q = math::normalize(avatarX.q);
    const math::float4 local = deltaX.t * avatarX.s * scale;
    math::float4 world = math::quatMulVec(q, math::float4(local.x, local.y, local.z, 0.0f));
    return Vector3f(world.x, world.y, world.z);
}
} // namespace

// --- The jobs ---

AnimatorJobRecord MakeAnimatorJobRecord(Animator& animator)
{
    // Copies pointers, not data, and owns nothing: the record is good only while the animator's
    // set stays bound. Object look-ups such as the transform are made here, on the main thread, so
    // that no job has to make them.
    const AnimatorRuntimeSet& set = animator.GetRuntimeSet();
    AnimatorJobRecord record;
    record.avatarConstant = set.m_AvatarConstant;
    record.controllerConstant = set.m_ControllerConstant;
    record.avatarInput = set.m_AvatarInput;
    record.avatarOutput = set.m_AvatarOutput;
    record.avatarMemory = set.m_AvatarMemory;
    record.avatarWorkspace = set.m_AvatarWorkspace;
    record.controllerMemory = set.m_ControllerMemory;
    record.animationSetMemory = set.m_AnimationSetMemory;
    record.sceneBinding = set.m_SceneBinding;
    record.avatarBinding = set.m_AvatarBinding;
    // This is the animator's own request, not a copy, so the job's progress and its reset last
    // into the next frame.
    record.matchTarget = &animator.GetMatchTargetRequest();
    record.deltaPosition = animator.GetDeltaPositionPtr();
    GameObject* gameObject = animator.GetGameObjectPtr();
    record.ownTransform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    record.hasTransformHierarchy = animator.GetHasTransformHierarchy();
    return record;
}

// The controller constant and the animation-set memory are not required. Both are handed on as
// pointers, and MatchTargetStep copes with a missing controller.
bool ControllerPassJobReady(const AnimatorJobRecord& r)
{
    return r.avatarMemory != nullptr && r.controllerMemory != nullptr && r.avatarInput != nullptr &&
           r.avatarOutput != nullptr && r.avatarWorkspace != nullptr && r.avatarConstant != nullptr &&
           r.sceneBinding != nullptr && r.sceneBinding->m_ValueBinding != nullptr && r.matchTarget != nullptr &&
           r.deltaPosition != nullptr;
}

// This does not ask whether the avatar is a human; UpdateAnimators fills the human list with such
// avatars only.
bool HumanPoseJobReady(const AnimatorJobRecord& r)
{
    return r.avatarConstant != nullptr && r.avatarInput != nullptr && r.avatarOutput != nullptr &&
           r.avatarMemory != nullptr && r.avatarWorkspace != nullptr && r.controllerConstant != nullptr;
}

bool IKJobReady(const AnimatorJobRecord& r)
{
    // The shared check comes first because it proves the workspace non-null before the second half
    // reads through it.
    return HumanPoseJobReady(r) && r.avatarWorkspace->m_ControllerWorkspace != nullptr;
}

bool FinalPoseJobReady(const AnimatorJobRecord& r)
{
    // Only the path to the pending flag is required. FinalPoseJob tests the rest itself, since
    // what it needs depends on whether there is a transform hierarchy.
    return r.avatarWorkspace != nullptr && r.avatarWorkspace->m_ControllerWorkspace != nullptr;
}

// Evaluates the state machines before the controller's layers and values, then handles root
// motion. The root delta is cleared at the top, so an avatar without root motion leaves through
// the early return with a delta of zero.
void* ControllerPassJob(void* userData)
{
    AnimatorJobRecord& r = *static_cast<AnimatorJobRecord*>(userData);
    *r.deltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    const AnimatorValueBinding& valueBinding = *r.sceneBinding->m_ValueBinding;
    AvatarMemory& memory = *r.avatarMemory;
    EvaluateStateMachines(valueBinding, r.animationSetMemory, *r.avatarInput, memory, *r.avatarWorkspace);
    EvaluateController(valueBinding, r.animationSetMemory, *r.avatarInput, *r.avatarOutput, memory, *r.avatarWorkspace);

    const AvatarConstant& avatar = *r.avatarConstant;
    MotionOutput* motion = r.avatarOutput->m_MotionOutput;
    const bool human = AvatarHasHuman(avatar);
    const bool rootMotion = AvatarHasRootMotion(avatar);
    if (motion == nullptr || (!human && !rootMotion))
        return nullptr;
    if (human)
    {
        // The target is scaled by the human scale before matching, which compares it with a goal.
        // The world delta is taken after matching, so it includes the correction, and before
        // IntegrateRootMotion, which can change the avatar transform the delta is based on.
        const float scale = avatar.m_Human.Get()->m_Scale;
        motion->m_TargetX.t = motion->m_TargetX.t * scale;
        MatchTargetStep(*r.matchTarget, *r.avatarInput, memory, *motion, r.controllerConstant, r.controllerMemory, scale);
        *r.deltaPosition = AnimatorDeltaPosition(memory.m_AvatarX, motion->m_DX, scale);
    }
    else
        *r.deltaPosition = AnimatorDeltaPosition(memory.m_AvatarX, motion->m_DX, 1.0f);
    IntegrateRootMotion(avatar, *r.avatarOutput, memory);
    return nullptr;
}

void* HumanPoseJob(void* userData)
{
    const AnimatorJobRecord& r = *static_cast<const AnimatorJobRecord*>(userData);
    EvaluateHumanSkeletonPose(*r.avatarConstant, *r.avatarInput, *r.avatarOutput, *r.avatarMemory, *r.avatarWorkspace,
                              *r.controllerConstant);
    return nullptr;
}

void* IKJob(void* userData)
{
    const AnimatorJobRecord& r = *static_cast<const AnimatorJobRecord*>(userData);
    // In a batch for one IK layer, humans for which that layer does no IK come here with the flag
    // off and keep the pose they have.
    if (!r.avatarWorkspace->m_ControllerWorkspace->m_IKPending)
        return nullptr;
    // Preparation comes before the retargeting, which carries the solved human pose to the avatar
    // skeleton.
    PrepareHumanIK(*r.avatarConstant, *r.avatarInput, *r.avatarOutput, *r.avatarMemory, *r.avatarWorkspace,
                   *r.controllerConstant);
    RetargetHumanToAvatarSkeleton(*r.avatarConstant, *r.avatarInput, *r.avatarOutput, *r.avatarMemory, *r.avatarWorkspace,
                                  *r.controllerConstant);
    return nullptr;
}

void* FinalPoseJob(void* userData)
{
    const AnimatorJobRecord& r = *static_cast<const AnimatorJobRecord*>(userData);
    ControllerWorkspace& controllerWorkspace = *r.avatarWorkspace->m_ControllerWorkspace;
    if (!controllerWorkspace.m_FinalPosePending)
        return nullptr;
    // Cleared before the data checks, so a request is used up even if nothing can be written. A
    // human posed in an earlier batch therefore returns at once from the closing batch over all
    // animators.
    controllerWorkspace.m_FinalPosePending = false;
    if (r.avatarConstant == nullptr || r.avatarOutput == nullptr || r.avatarMemory == nullptr)
        return nullptr;
    const AvatarConstant& avatar = *r.avatarConstant;
    AvatarOutput& output = *r.avatarOutput;
    const bool human = AvatarHasHuman(avatar);

    // With no transforms to write, the result is kept as a pose on the avatar skeleton, and the
    // main thread copies the exposed joints from it later.
    if (!r.hasTransformHierarchy)
    {
        const skeleton::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
        skeleton::SkeletonPose* pose = output.m_SkeletonPoseOutput;
        if (skeleton == nullptr || skeleton->m_Count == 0 || pose == nullptr)
            return nullptr;
        // The avatar's own default pose is preferred; the skeleton's stored pose is used when
        // there is none.
        const skeleton::SkeletonPose* defaultPose =
            !avatar.m_DefaultPose.IsNull() ? avatar.m_DefaultPose.Get() : avatar.m_AvatarSkeletonPose.Get();
        const AnimatorValueBinding* valueBinding = r.sceneBinding != nullptr ? r.sceneBinding->m_ValueBinding : nullptr;
        // The value map is indexed by skeleton node, so it must cover at least as many nodes as
        // the skeleton has.
        if (defaultPose != nullptr && output.m_Values != nullptr && valueBinding != nullptr &&
            valueBinding->m_NodeValueMap != nullptr && valueBinding->m_NodeCount >= skeleton->m_Count)
        {
            const int32_t* filter = human ? avatar.m_HumanSkeletonReverseIndexArray.Get() : nullptr;
            SkeletonPoseFromValues(*skeleton, *defaultPose, *output.m_Values, valueBinding->m_NodeValueMap, *pose,
                                   filter, 1);
        }
        // The root joint takes the avatar's transform before the global pose is computed, because
        // every child's global transform is built on it. A human's root is left as the retargeting
        // set it.
        if (!human && pose->m_Count > 0)
            pose->m_X[0] = r.avatarMemory->m_AvatarX;
        skeleton::SkeletonPoseComputeGlobal(*skeleton, *pose, *pose);
        // UpdateAnimators reads this flag before it copies the exposed joints, so they are not
        // taken from a pose that was never computed.
        r.avatarMemory->m_SkeletonPoseOutputReady = true;
        return nullptr;
    }

    // The human pose goes first and the scene values second, so where both name the same transform
    // the scene value stays.
    if (human && r.avatarBinding != nullptr && output.m_SkeletonPoseOutput != nullptr)
        WriteSkeletonPose(*r.avatarBinding, *output.m_SkeletonPoseOutput);
    if (r.sceneBinding != nullptr && output.m_Values != nullptr)
        WriteTransformValues(*r.sceneBinding, *output.m_Values, r.ownTransform);
    return nullptr;
}

// --- The manager ---

AnimatorManager::AnimatorManager() : m_Animators(kMemDynamicArray), m_FixedAnimators(kMemDynamicArray) {}

JobScheduler& AnimatorManager::GetScheduler() const
{
    // A scheduler set on the manager takes the place of the global one.
    return m_Scheduler != nullptr ? *m_Scheduler : GetJobScheduler();
}

bool AnimatorManager::FrameGateOpens(float deltaTime, float timeScale, double unscaledDeltaTime)
{
    // A paused game still lets real time through: with time scale 0 and a real delta of 0.016 the
    // gate opens, animators on unscaled time advance by 0.016 and the others get a delta of 0.
    // With time scale 1 and a delta of 0 it stays shut.
    if (deltaTime > 0.0f)
        return true;
    return std::fabs(timeScale) < kAnimatorZeroTimeScale && unscaledDeltaTime > 0.0;
}

// Registers an animator that can run now: enabled, on an active object and with a controller.
// Others are ignored without notice and must be added again when that changes. An index of -1
// means not listed, so a second call adds no duplicate.
void AnimatorManager::AddAnimator(Animator& animator)
{
    GameObject* gameObject = animator.GetGameObjectPtr();
    if (!animator.GetEnabled() || gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !animator.HasController())
        return;
    if (animator.GetUpdateMode() == Animator::kUpdateAnimatePhysics)
    {
        if (animator.GetPhysicsListIndex() != -1)
            return;
        animator.SetPhysicsListIndex(static_cast<int>(m_FixedAnimators.size()));
        m_FixedAnimators.push_back(&animator);
    }
    else
    {
        if (animator.GetNormalListIndex() != -1)
            return;
        animator.SetNormalListIndex(static_cast<int>(m_Animators.size()));
        m_Animators.push_back(&animator);
    }
}

// Both lists are searched, whatever the update mode is now, since the mode may have changed after
// the animator was added. The entry at the stored index must be this animator, or a stale index
// would remove another one.
void AnimatorManager::RemoveAnimator(Animator& animator)
{
    const int normal = animator.GetNormalListIndex();
    if (normal >= 0 && static_cast<size_t>(normal) < m_Animators.size() && m_Animators[static_cast<size_t>(normal)] == &animator)
        ListRemoveAt(m_Animators, normal, false);
    // Reset after the removal, because ListRemoveAt writes an index into the last entry, which may
    // be this very animator.
    animator.SetNormalListIndex(-1);
    const int physics = animator.GetPhysicsListIndex();
    if (physics >= 0 && static_cast<size_t>(physics) < m_FixedAnimators.size() &&
        m_FixedAnimators[static_cast<size_t>(physics)] == &animator)
        ListRemoveAt(m_FixedAnimators, physics, true);
    animator.SetPhysicsListIndex(-1);
}

void AnimatorManager::FixedControllerPass()
{
    TimeManager* time = GetTimeManager();
    // Equality with zero is the only time test here; the pause rule of FrameGateOpens applies to
    // the normal list.
    if (m_FixedAnimators.size() == 0 || time == nullptr || time->GetFixedDeltaTime() == 0.0f)
        return;
    // The unscaled delta is 0 because only animators on unscaled time read it, and AddAnimator
    // puts those in the normal list.
    UpdateAnimators(m_FixedAnimators.data(), m_FixedAnimators.size(), time->GetFixedDeltaTime(), true, false, 0.0);
}

void AnimatorManager::FixedPosePass()
{
    TimeManager* time = GetTimeManager();
    if (m_FixedAnimators.size() == 0 || time == nullptr || time->GetFixedDeltaTime() == 0.0f)
        return;
    UpdateAnimators(m_FixedAnimators.data(), m_FixedAnimators.size(), time->GetFixedDeltaTime(), false, true, 0.0);
}

void AnimatorManager::ControllerPass()
{
    TimeManager* time = GetTimeManager();
    // PosePass uses the same gate, so with the same time values a frame runs both passes or
    // neither.
    if (m_Animators.size() == 0 || time == nullptr ||
        !FrameGateOpens(time->GetDeltaTime(), time->GetTimeScale(), time->GetRealDeltaTime()))
        return;
    UpdateAnimators(m_Animators.data(), m_Animators.size(), time->GetDeltaTime(), true, false, time->GetRealDeltaTime());
}

void AnimatorManager::PosePass()
{
    TimeManager* time = GetTimeManager();
    if (m_Animators.size() == 0 || time == nullptr ||
        !FrameGateOpens(time->GetDeltaTime(), time->GetTimeScale(), time->GetRealDeltaTime()))
        return;
    UpdateAnimators(m_Animators.data(), m_Animators.size(), time->GetDeltaTime(), false, true, time->GetRealDeltaTime());
}

// Runs one or both passes over the given animators. The controller pass ends with events and root
// motion; the pose pass goes through human pose, IK, final pose and notifications. Pointers in the
// working lists stay valid up to the first script call, and from there on each is checked by
// instance ID.
void AnimatorManager::UpdateAnimators(Animator* const* animators, size_t count, float deltaTime, bool runControllerPass,
                                      bool runPosePass, double unscaledDeltaTime)
{
    // The lists are copied first: a script called between batches may add or remove animators,
    // and may even run a driver of its own (an animator that turns visible evaluates at once).
    AnimatorPassLists& lists = m_Depth == 0 ? m_Lists : m_NestedLists;
    // Raised only after the lists were chosen. A call made from a script during the outermost run
    // sees a depth above 0 and so does not empty the lists that run is still walking.
    ++m_Depth;
    JobScheduler& scheduler = GetScheduler();
    // Batch follows batch with the main thread's steps between them: the workers stay at hand.
    const JobBurst burst(scheduler);

    if (runControllerPass)
    {
        dynamic_array<Animator*>& kept = lists.m_Kept;
        dynamic_array<int>& keptIDs = lists.m_KeptIDs;
        kept.resize_uninitialized(0);
        keptIDs.resize_uninitialized(0);
        for (size_t i = 0; i < count; ++i)
        {
            Animator* animator = animators[i];
            // An animator that cannot be bound drops out here, so the loops below work on the
            // shorter list rather than on the caller's.
            if (animator->EnsureBound())
            {
                kept.push_back(animator);
                keptIDs.push_back(animator->GetInstanceID());
            }
        }
        // The delta must be in the input before the batch starts, as the job reads it from there.
        for (size_t i = 0; i < kept.size(); ++i)
            kept[i]->PrepareFrame(kept[i]->GetUpdateMode() == Animator::kUpdateUnscaledTime
                                      ? static_cast<float>(unscaledDeltaTime)
                                      : deltaTime);
        // The root delta of every animator the pass evaluates starts at zero, also of one whose
        // evaluation data is not all built (its job does not run).
        for (Animator* animator : kept)
            if (AnimatorHasBothMemories(*animator))
                animator->SetDeltaPosition(Vector3f(0.0f, 0.0f, 0.0f));
        RunAnimatorJobBatch(scheduler, &ControllerPassJob, &ControllerPassJobReady, kept.data(), kept.size(), lists.m_Records);
        // All animators fire their events before any of them moves its object. A handler can
        // destroy an animator later in the list, so each is checked just before its turn.
        for (size_t i = 0; i < kept.size(); ++i)
            if (AnimatorStillAlive(kept[i], keptIDs[i]) && AnimatorHasBothMemories(*kept[i]))
                kept[i]->FireAnimationEvents();
        for (size_t i = 0; i < kept.size(); ++i)
            if (AnimatorStillAlive(kept[i], keptIDs[i]) && AnimatorHasBothMemories(*kept[i]))
                kept[i]->ApplyRootMotion();
    }

    if (runPosePass)
    {
        dynamic_array<Animator*>& posed = lists.m_Posed;
        dynamic_array<int>& posedIDs = lists.m_PosedIDs;
        dynamic_array<Animator*>& human = lists.m_Human;
        posed.resize_uninitialized(0);
        posedIDs.resize_uninitialized(0);
        human.resize_uninitialized(0);
        lists.m_HumanIDs.resize_uninitialized(0);
        uint32_t layerCount = 0;
        for (size_t i = 0; i < count; ++i)
        {
            Animator* animator = animators[i];
            // An unseen animator is skipped by the pose pass only: its state machines and root
            // motion still advance, while its transforms, floats and object values stay as they
            // were.
            if (!animator->EnsureBound() || !animator->IsVisible())
                continue;
            posed.push_back(animator);
            posedIDs.push_back(animator->GetInstanceID());
            const AnimatorRuntimeSet& set = animator->GetRuntimeSet();
            // The largest layer count over all posed animators sets how often the IK loop runs.
            if (set.m_ControllerConstant != nullptr && set.m_ControllerConstant->m_LayerCount > layerCount)
                layerCount = set.m_ControllerConstant->m_LayerCount;
            ControllerWorkspace* workspace =
                set.m_AvatarWorkspace != nullptr ? set.m_AvatarWorkspace->m_ControllerWorkspace : nullptr;
            // The bound constant, as the jobs read it: no asset look-up per animator and frame.
            const bool isHuman = set.m_AvatarConstant != nullptr && AvatarHasHuman(*set.m_AvatarConstant);
            // Arms the jobs for this pass. Each final-pose job takes its flag down again, so a
            // flag set here is used by the first final-pose batch the animator reaches.
            if (workspace != nullptr)
            {
                workspace->m_FinalPosePending = true;
                if (isHuman)
                    workspace->m_IKPending = true;
            }
            if (isHuman)
            {
                human.push_back(animator);
                lists.m_HumanIDs.push_back(animator->GetInstanceID());
            }
        }

        // The order matters: the human pose feeds the IK solve, whose result the final pose
        // writes. The transforms already hold this frame's pose when the first IK script runs.
        RunAnimatorJobBatch(scheduler, &HumanPoseJob, &HumanPoseJobReady, human.data(), human.size(), lists.m_Records);
        RunAnimatorJobBatch(scheduler, &IKJob, &IKJobReady, human.data(), human.size(), lists.m_Records);
        RunAnimatorJobBatch(scheduler, &FinalPoseJob, &FinalPoseJobReady, human.data(), human.size(), lists.m_Records);

        // The scripts' IK hook once per IK layer, each followed by a solve and a final pose.
        dynamic_array<Animator*>& batch = lists.m_Batch;
        // Layers are handled across all humans at once, so that each layer costs two batches. With
        // two humans of three layers and one, the loop runs three times.
        for (uint32_t layer = 0; layer < layerCount && human.size() > 0; ++layer)
        {
            batch.resize_uninitialized(0);
            for (size_t i = 0; i < human.size(); ++i)
            {
                Animator* animator = human[i];
                if (!AnimatorStillAlive(animator, lists.m_HumanIDs[i]) || !AnimatorHasBothMemories(*animator))
                    continue;
                const AnimatorRuntimeSet& set = animator->GetRuntimeSet();
                const LayerConstant* layerConstant =
                    set.m_ControllerConstant != nullptr ? set.m_ControllerConstant->GetLayer(layer) : nullptr;
                const bool ikLayer = layerConstant != nullptr && layerConstant->m_IKPass;
                if (ikLayer)
                    animator->SendOnAnimatorIK(static_cast<int>(layer));
                // The script may have torn the set down; the pending flags live in its workspace.
                const AnimatorRuntimeSet& after = animator->GetRuntimeSet();
                // Fetched anew because the script may have rebound the set, which would leave the
                // earlier workspace pointer dangling.
                ControllerWorkspace* workspace =
                    after.m_AvatarWorkspace != nullptr ? after.m_AvatarWorkspace->m_ControllerWorkspace : nullptr;
                if (workspace != nullptr)
                {
                    // Both flags follow the layer: on, the human is solved and written again with
                    // the script's goals; off, its two jobs return at once.
                    workspace->m_IKPending = ikLayer;
                    workspace->m_FinalPosePending = ikLayer;
                }
            }
            // Only the animators the scripts left alive go to the jobs.
            for (size_t i = 0; i < human.size(); ++i)
                if (AnimatorStillAlive(human[i], lists.m_HumanIDs[i]))
                    batch.push_back(human[i]);
            RunAnimatorJobBatch(scheduler, &IKJob, &IKJobReady, batch.data(), batch.size(), lists.m_Records);
            RunAnimatorJobBatch(scheduler, &FinalPoseJob, &FinalPoseJobReady, batch.data(), batch.size(), lists.m_Records);
        }

        // Scripts ran only if there was a human and a layer, so only then can entries have died.
        // The living ones are moved forward in place, A, B, C without B becoming A, C, with their
        // IDs beside them, because the next batch reads through every pointer.
        if (layerCount > 0 && human.size() > 0)
        {
            size_t alive = 0;
            for (size_t i = 0; i < posed.size(); ++i)
                if (AnimatorStillAlive(posed[i], posedIDs[i]))
                {
                    posed[alive] = posed[i];
                    posedIDs[alive] = posedIDs[i];
                    ++alive;
                }
            posed.resize_uninitialized(alive);
            posedIDs.resize_uninitialized(alive);
        }
        // This is the first final-pose batch for animators that are not human; a human whose flag
        // was already taken down is not written twice.
        RunAnimatorJobBatch(scheduler, &FinalPoseJob, &FinalPoseJobReady, posed.data(), posed.size(), lists.m_Records);

        // Jobs write transforms without telling anyone, so the change messages are sent here on
        // the main thread. Those and the value writes can reach other code, hence the checks on
        // each turn.
        for (size_t i = 0; i < posed.size(); ++i)
        {
            Animator* animator = posed[i];
            if (!AnimatorStillAlive(animator, posedIDs[i]) || !AnimatorHasBothMemories(*animator))
                continue;
            GameObject* gameObject = animator->GetGameObjectPtr();
            if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
                continue;
            AnimatorRuntimeSet& set = animator->GetRuntimeSet();
            Transform* transform = gameObject->GetTransformPtr();
            if (animator->GetHasTransformHierarchy())
            {
                if (transform != nullptr)
                    NotifyBoundTransforms(*transform, set.m_SceneBinding, set.m_AvatarBinding, true);
            }
            else if (set.m_AvatarConstant != nullptr && set.m_AvatarMemory->m_SkeletonPoseOutputReady &&
                     set.m_AvatarOutput != nullptr && set.m_AvatarOutput->m_SkeletonPoseOutput != nullptr &&
                     set.m_AvatarBinding != nullptr)
                WriteExposedTransforms(*set.m_AvatarBinding, *set.m_AvatarOutput->m_SkeletonPoseOutput);
            if (set.m_SceneBinding != nullptr && set.m_AvatarOutput != nullptr && set.m_AvatarOutput->m_Values != nullptr)
            {
                WriteFloatValues(*set.m_SceneBinding, *set.m_AvatarOutput->m_Values);
                WritePPtrValues(*set.m_SceneBinding, *set.m_AvatarOutput->m_Values);
            }
            // The first-evaluation mark survives an evaluation with a delta of 0 and falls with
            // the first pose pass whose delta is not 0. Once down, it stays down here.
            if (set.m_AvatarMemory != nullptr)
                set.m_AvatarMemory->m_FirstEval = set.m_AvatarMemory->m_FirstEval && deltaTime == 0.0f;
        }
    }
    // Pairs with the increment above. An early return added between the two would leave every
    // later call on the nested lists.
    --m_Depth;
}

// --- The manager's life and the animator's side of it ---

AnimatorManager* GetAnimatorManagerPtr()
{
    return s_AnimatorManager;
}

void CreateAnimatorManager()
{
    // A second call keeps the existing manager and the animators registered in it.
    if (s_AnimatorManager != nullptr)
        return;
    s_AnimatorManager = ORVEL_NEW(kMemAnimation, AnimatorManager)();
}

void DestroyAnimatorManager()
{
    ORVEL_DELETE(s_AnimatorManager, kMemAnimation);
    // Cleared so that the installed steps and the add and remove functions see that there is no
    // manager.
    s_AnimatorManager = nullptr;
}

// The controller passes go into the update slots and the pose passes into the write slots. No
// manager is needed yet, as the steps look for it when they run.
void InstallAnimatorModuleSteps()
{
    ModuleCallbackTable& table = GetModuleCallbackTable();
    table.animatorFixedWrite = &AnimatorManagerFixedPoseStep;
    table.animatorFrameWrite = &AnimatorManagerPoseStep;
    table.animatorFrameUpdate = &AnimatorManagerControllerStep;
    table.animatorFixedUpdate = &AnimatorManagerFixedControllerStep;
}

// Each slot is cleared only if it still holds this module's function, so a callback someone else
// has put there since stays in place.
void RemoveAnimatorModuleSteps()
{
    ModuleCallbackTable& table = GetModuleCallbackTable();
    if (table.animatorFixedWrite == &AnimatorManagerFixedPoseStep)
        table.animatorFixedWrite = nullptr;
    if (table.animatorFrameWrite == &AnimatorManagerPoseStep)
        table.animatorFrameWrite = nullptr;
    if (table.animatorFrameUpdate == &AnimatorManagerControllerStep)
        table.animatorFrameUpdate = nullptr;
    if (table.animatorFixedUpdate == &AnimatorManagerFixedControllerStep)
        table.animatorFixedUpdate = nullptr;
}

void AddAnimatorToManager(Animator& animator)
{
    if (s_AnimatorManager != nullptr)
        s_AnimatorManager->AddAnimator(animator);
}

// Without a manager there is no list to leave, but the indices still go back to -1; otherwise
// AddAnimator of a later manager would take the animator for one already listed.
void RemoveAnimatorFromManager(Animator& animator)
{
    if (s_AnimatorManager != nullptr)
        s_AnimatorManager->RemoveAnimator(animator);
    else
    {
        animator.SetNormalListIndex(-1);
        animator.SetPhysicsListIndex(-1);
    }
}
