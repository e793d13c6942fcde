/*
 * Builds, checks and frees the blocks that the evaluation of an avatar and its controller works
 * in: inputs, memories, workspaces, outputs and clip slots. The constants and the list of animated
 * values decide the sizes, and the avatar's kinds (human, root motion) decide which optional
 * motion and human pose parts are made. The larger builders link a part into its owner as soon as
 * it exists, so after a failed allocation they pass the half-built object to the matching destroy
 * and return null. A destroy must get the allocator that built the object. Controller memory that
 * was stored earlier can disagree with its controller or with itself, and two further functions
 * compare the counts and limit what is used.
 */
#include "Runtime/Animator/AnimatorMemory.h"

#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Core/ErrorReporting.h"

namespace tarvok::animation
{
bool AvatarHasHuman(const AvatarConstant& avatar)
{
    return AvatarConstantIsHuman(avatar);
}

// Index -1 stands for no root motion bone, so index 0 is a valid bone and counts as root motion.
bool AvatarHasRootMotion(const AvatarConstant& avatar)
{
    return avatar.m_RootMotionBoneIndex != -1;
}

namespace
{
// The two answers that decide which optional parts the builders make. Both can be true at once.
// Motion() covers either one, because a human avatar needs a motion output even without a root
// motion bone.
struct AvatarKinds
{
    bool human = false;
    bool rootMotion = false;
    bool Motion() const { return human || rootMotion; }
};

// A null avatar gives both kinds false, so the controller builders can be called without an avatar
// and then make values and masks but no motion or human parts.
AvatarKinds KindsOfAvatar(const AvatarConstant* avatar)
{
    AvatarKinds kinds;
    if (avatar != nullptr)
    {
        kinds.human = AvatarHasHuman(*avatar);
        kinds.rootMotion = AvatarHasRootMotion(*avatar);
    }
    return kinds;
}

// Gets raw memory, so the placement new must come before InitMotionOutput, which works on a
// constructed object. Returns null when the allocation fails. The result goes back through
// FreeIfNotNull.
MotionOutput* NewRuntimeMotionOutput(memory::Allocator& allocator)
{
    auto* motion = static_cast<MotionOutput*>(allocator.Allocate(sizeof(MotionOutput), 16));
    if (motion != nullptr)
    {
        new (motion) MotionOutput();
        InitMotionOutput(*motion);
    }
    return motion;
}

// Unlike the motion output, the pose is not constructed here: InitHumanPose alone gives the raw
// memory its contents, so it must run before anything reads the pose.
human::HumanPose* NewRuntimeHumanPose(memory::Allocator& allocator)
{
    auto* pose = static_cast<human::HumanPose*>(allocator.Allocate(sizeof(human::HumanPose), 16));
    if (pose != nullptr)
        human::InitHumanPose(pose);
    return pose;
}

// Each maker below returns false when an allocation failed; what it had made stays linked, so the
// caller's destroy gives it back.
bool MakeRuntimeSkeletonPose(skeleton::SkeletonPose*& pose, const skeleton::Skeleton& skeleton,
                             memory::Allocator& allocator)
{
    pose = skeleton::CreateSkeletonPose(skeleton, allocator);
    return pose != nullptr;
}
} // namespace

// --- AvatarInput ---

AvatarInput* NewAvatarInput(memory::Allocator& allocator)
{
    return allocator.Construct<AvatarInput>(4);
}

// The avatar is not read. The input starts without goto state records from here;
// CreateGotoStateRecords adds them once the layer count is known.
AvatarInput* CreateAvatarInput(const AvatarConstant*, memory::Allocator& allocator)
{
    return NewAvatarInput(allocator);
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    // The records hang off the input, so they have to go before the input that holds the pointer.
    allocator.Deallocate(input->m_GotoStateInfos);
    allocator.Deallocate(input);
}

// Replaces the goto state records with one fresh record per layer. The old ones are given back
// first, so their contents are lost even if the new allocation fails. The layer count is not kept
// in the input here, so the caller has to know it.
bool CreateGotoStateRecords(AvatarInput& input, uint32_t layerCount, memory::Allocator& allocator)
{
    allocator.Deallocate(input.m_GotoStateInfos);
    input.m_GotoStateInfos = allocator.ConstructArray<GotoStateRecord>(layerCount, 4);
    // For zero layers the pointer says nothing about success, so a null array counts as failure
    // only when records were asked for.
    return layerCount == 0 || input.m_GotoStateInfos != nullptr;
}

// --- AvatarMemory ---

AvatarMemory* NewAvatarMemory(memory::Allocator& allocator)
{
    return allocator.Construct<AvatarMemory>(16);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant*, memory::Allocator& allocator)
{
    return NewAvatarMemory(allocator);
}

// Takes an untyped pointer, so no destructor runs. It suits the motion outputs and human poses
// made above, which own nothing that this code frees separately.
void FreeIfNotNull(void* pointer, memory::Allocator& allocator)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

// --- AvatarWorkspace ---

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* avatar, memory::Allocator& allocator)
{
    auto* workspace = allocator.Construct<AvatarWorkspace>(16);
    // Two different results: null means that the allocation failed, while a null avatar gives a
    // valid workspace without any poses.
    if (workspace == nullptr || avatar == nullptr)
        return workspace;
    const AvatarKinds kinds = KindsOfAvatar(avatar);
    bool made = true;
    // The kinds are tried in order, human first: an avatar that is human and also has a root
    // motion bone gets the three body poses and the human pose, but no root motion poses.
    if (kinds.human)
    {
        if (avatar->m_AvatarSkeleton.Get() != nullptr)
        {
            // The avatar skeleton only decides whether the poses are made; their layout comes from
            // the human's own skeleton, which is dereferenced here and so must be present for a
            // human avatar.
            const skeleton::Skeleton& humanSkeleton = *avatar->m_Human->m_Skeleton;
            // The chain stops at the first failure. If the second pose fails, the first is already
            // linked in the workspace, the rest are not attempted, and the destroy below gives
            // back what exists.
            made = MakeRuntimeSkeletonPose(workspace->m_BodySkeletonPoseWs, humanSkeleton, allocator) &&
                   MakeRuntimeSkeletonPose(workspace->m_BodySkeletonPoseWsA, humanSkeleton, allocator) &&
                   MakeRuntimeSkeletonPose(workspace->m_BodySkeletonPoseWsB, humanSkeleton, allocator) &&
                   (workspace->m_HumanPoseWs = NewRuntimeHumanPose(allocator)) != nullptr;
        }
    }
    else if (kinds.rootMotion && avatar->m_RootMotionSkeleton.Get() != nullptr)
    {
        const skeleton::Skeleton& rootSkeleton = *avatar->m_RootMotionSkeleton;
        made = MakeRuntimeSkeletonPose(workspace->m_RootMotionSkeletonPoseWsA, rootSkeleton, allocator) &&
               MakeRuntimeSkeletonPose(workspace->m_RootMotionSkeletonPoseWsB, rootSkeleton, allocator);
    }
    if (!made)
    {
        DestroyAvatarWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// Also used on a half-built workspace, so any of the pose pointers may be null here. The parts go
// in reverse order of their making, and the workspace itself last.
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    FreeIfNotNull(workspace->m_HumanPoseWs, allocator);
    skeleton::DestroySkeletonPose(workspace->m_RootMotionSkeletonPoseWsB, allocator);
    skeleton::DestroySkeletonPose(workspace->m_RootMotionSkeletonPoseWsA, allocator);
    skeleton::DestroySkeletonPose(workspace->m_BodySkeletonPoseWsB, allocator);
    skeleton::DestroySkeletonPose(workspace->m_BodySkeletonPoseWsA, allocator);
    skeleton::DestroySkeletonPose(workspace->m_BodySkeletonPoseWs, allocator);
    allocator.Deallocate(workspace);
}

// --- AvatarOutput ---

AvatarOutput* CreateAvatarOutput(const AvatarConstant* avatar, bool hasTransformHierarchy, memory::Allocator& allocator)
{
    auto* output = allocator.Construct<AvatarOutput>(4);
    if (output == nullptr || avatar == nullptr)
        return output;
    const AvatarKinds kinds = KindsOfAvatar(avatar);
    bool made = true;
    const skeleton::Skeleton* avatarSkeleton = avatar->m_AvatarSkeleton.Get();
    // With a transform hierarchy, a skeleton pose is made only if the avatar has human data;
    // without a hierarchy, any avatar with a non-empty skeleton gets one. So a non-human avatar of
    // 30 bones gets a pose when hasTransformHierarchy is false and none when it is true. Readers
    // must therefore expect a null m_SkeletonPoseOutput.
    if ((!hasTransformHierarchy || avatar->m_Human.Get() != nullptr) && avatarSkeleton != nullptr &&
        avatarSkeleton->m_Count > 0)
        made = MakeRuntimeSkeletonPose(output->m_SkeletonPoseOutput, *avatarSkeleton, allocator);
    // Each later step tests made first, so that a success here cannot hide an earlier failure.
    if (made && kinds.Motion())
        made = (output->m_MotionOutput = NewRuntimeMotionOutput(allocator)) != nullptr;
    if (made && kinds.human)
        made = (output->m_HumanPoseBaseOutput = NewRuntimeHumanPose(allocator)) != nullptr &&
               (output->m_HumanPoseOutput = NewRuntimeHumanPose(allocator)) != nullptr;
    if (!made)
    {
        DestroyAvatarOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    FreeIfNotNull(output->m_HumanPoseOutput, allocator);
    FreeIfNotNull(output->m_HumanPoseBaseOutput, allocator);
    FreeIfNotNull(output->m_MotionOutput, allocator);
    skeleton::DestroySkeletonPose(output->m_SkeletonPoseOutput, allocator);
    allocator.Deallocate(output);
}

// --- ControllerMemory ---

namespace
{
// Makes the parts of one layer's blending state: values and mask laid out by the animated values,
// then motion and human pose as the avatar's kinds ask. Each pointer is stored in the state before
// its null test, and nothing is freed on failure: the caller has to run FreeBlendingState, which
// it does through DestroyControllerMemory.
bool MakeBlendingState(BlendingState& state, const AvatarKinds& kinds, const ValueArrayConstant* animatedValues,
                       memory::Allocator& allocator)
{
    state.m_BlendFactor = 0.0f;
    ValueArray* values = CreateValueArray(animatedValues, allocator);
    state.m_DynamicValuesBlending = values;
    if (values == nullptr)
        return false;
    ValueArrayMask* mask = CreateValueArrayMask(animatedValues, allocator);
    state.m_DynamicValuesBlendingMask = mask;
    if (mask == nullptr)
        return false;
    if (kinds.Motion())
    {
        MotionOutput* motion = NewRuntimeMotionOutput(allocator);
        state.m_MotionBlending = motion;
        if (motion == nullptr)
            return false;
    }
    if (kinds.human)
    {
        human::HumanPose* pose = NewRuntimeHumanPose(allocator);
        state.m_HumanPoseBlending = pose;
        if (pose == nullptr)
            return false;
    }
    return true;
}

void FreeBlendingState(BlendingState& state, memory::Allocator& allocator)
{
    FreeIfNotNull(state.m_HumanPoseBlending.Get(), allocator);
    FreeIfNotNull(state.m_MotionBlending.Get(), allocator);
    DestroyValueArrayMask(state.m_DynamicValuesBlendingMask.Get(), allocator);
    DestroyValueArray(state.m_DynamicValuesBlending.Get(), allocator);
    // The state's slot stays in its array after this call, so it is reset to keep no pointers to
    // freed memory. A second call on the same slot then finds an empty state.
    state = BlendingState();
}
} // namespace

// Builds state machine memories, then layers, then the controller's values, and stops at the first
// failure. A null controller gives an empty memory, not null; null means that an allocation
// failed. The animation set is not read.
ControllerMemory* CreateControllerMemory(const ControllerConstant* controller, const AvatarConstant* avatar,
                                         const AnimationSet*, const ValueArrayConstant* animatedValues,
                                         memory::Allocator& allocator)
{
    auto* memory = allocator.Construct<ControllerMemory>(4);
    if (memory == nullptr || controller == nullptr)
        return memory;
    const AvatarKinds kinds = KindsOfAvatar(avatar);
    bool made = true;

    if (controller->m_StateMachineCount != 0)
    {
        auto* machines = allocator.ConstructArray<OffsetPtr<StateMachineMemory>>(controller->m_StateMachineCount, 4);
        made = machines != nullptr;
        if (made)
        {
            memory->m_StateMachineMemory = machines;
            // The count is stored before the entries are filled, because the destroy walks by it.
            // If the third of five machines fails, the destroy still reaches the first two, and
            // finds null in the others.
            memory->m_StateMachineCount = controller->m_StateMachineCount;
            for (uint32_t i = 0; made && i < controller->m_StateMachineCount; ++i)
            {
                StateMachineMemory* machine = CreateStateMachineMemory(controller->GetStateMachine(i), allocator);
                machines[i] = machine;
                made = machine != nullptr;
            }
        }
    }

    // Two parallel arrays with one entry per layer, sharing m_LayerCount. That count is set only
    // when both exist, so nobody can index one array while the other is missing.
    if (made && controller->m_LayerCount != 0)
    {
        auto* states = allocator.ConstructArray<BlendingState>(controller->m_LayerCount, 4);
        auto* weights = allocator.ConstructArray<float>(controller->m_LayerCount, 4);
        memory->m_InteruptedTransitionsBlendingStateArray = states;
        memory->m_LayerWeights = weights;
        made = states != nullptr && weights != nullptr;
        if (made)
        {
            memory->m_LayerCount = controller->m_LayerCount;
            for (uint32_t i = 0; made && i < controller->m_LayerCount; ++i)
            {
                const LayerConstant* layer = controller->GetLayer(i);
                // A missing layer constant gets weight 0 but still a full blending state, so that
                // the layer indices stay aligned.
                weights[i] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
                made = MakeBlendingState(states[i], kinds, animatedValues, allocator);
            }
        }
        else
        {
            // Both or neither: the destroy walks them by one count.
            allocator.Deallocate(states);
            allocator.Deallocate(weights);
            // Both pointers must be cleared, since the failure path below runs the destroy, which
            // would otherwise give the same arrays back a second time.
            memory->m_InteruptedTransitionsBlendingStateArray.Reset();
            memory->m_LayerWeights.Reset();
        }
    }

    if (made)
    {
        // These values follow the controller's own value list, not the animated values that the
        // blending states use. They start as a copy of the controller's defaults.
        ValueArray* values = CreateValueArray(controller->m_Values.Get(), allocator);
        memory->m_Values = values;
        made = values != nullptr;
        if (made)
            CopyValueArray(controller->m_DefaultValues.Get(), values);
    }

    if (!made)
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

// Frees the contents of each array before the array itself, walking by the counts stored in the
// memory. Those counts must therefore match what was really made, which is why the builder and
// ReconcileControllerMemoryLayers adjust them with care.
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    DestroyValueArray(memory->m_Values.Get(), allocator);
    if (BlendingState* states = memory->m_InteruptedTransitionsBlendingStateArray.Get())
    {
        for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
            FreeBlendingState(states[i], allocator);
        allocator.Deallocate(states);
    }
    allocator.Deallocate(memory->m_LayerWeights.Get());
    if (OffsetPtr<StateMachineMemory>* machines = memory->m_StateMachineMemory.Get())
    {
        for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            DestroyStateMachineMemory(machines[i].Get(), allocator);
        allocator.Deallocate(machines);
    }
    allocator.Deallocate(memory);
}

// Compares a stored memory with its controller and returns false on any mismatch. The machine
// count in the memory is left as it is: with 5 stored memories for 3 machines, the first 3 are
// checked and the result is false; with 2 for 3, those 2 are checked and the result is false as
// well.
bool ValidateControllerMemory(ControllerMemory& memory, const ControllerConstant& controller)
{
    bool valid = true;
    // A null array counts as zero memories whatever the stored count says, which keeps the loop
    // below from indexing it.
    uint32_t machines = memory.m_StateMachineMemory.IsNull() ? 0 : memory.m_StateMachineCount;
    if (machines != controller.m_StateMachineCount)
    {
        // The evaluation looks a machine's memory up by index within the stored count, so extra
        // memories are never used and missing ones leave their machines unevaluated.
        ORVEL_ERROR("Stored controller memory holds %u state machine memories for a controller of %u state machines; "
                    "only the first %u are used.",
                    machines, controller.m_StateMachineCount,
                    machines < controller.m_StateMachineCount ? machines : controller.m_StateMachineCount);
        if (machines > controller.m_StateMachineCount)
            machines = controller.m_StateMachineCount;
        valid = false;
    }
    for (uint32_t i = 0; i < machines; ++i)
    {
        StateMachineMemory* machine = memory.m_StateMachineMemory[i].Get();
        const StateMachineConstant* constant = controller.GetStateMachine(i);
        // The &= does not short-circuit, so the remaining machines are still validated after one
        // has failed.
        if (machine != nullptr && constant != nullptr)
            valid &= ValidateStateMachineMemory(*machine, *constant, i);
    }
    return valid;
}

// Brings the layer count down to the smaller of the weight count and the state count, so that both
// arrays can be indexed by it. With 2 weights for 4 states, states 2 and 3 are freed and the count
// becomes 2; with 4 weights for 2 states, the count stays 2 and nothing is freed. With a null
// allocator only the count changes.
void ReconcileControllerMemoryLayers(ControllerMemory& memory, uint32_t storedWeightCount, memory::Allocator* allocator)
{
    if (storedWeightCount == memory.m_LayerCount)
        return;
    const uint32_t kept = storedWeightCount < memory.m_LayerCount ? storedWeightCount : memory.m_LayerCount;
    ORVEL_ERROR("A stored controller memory has %u layer weights for %u layer blending states; %u layers are kept.",
                storedWeightCount, memory.m_LayerCount, kept);
    BlendingState* states = memory.m_InteruptedTransitionsBlendingStateArray.Get();
    // Must run before the count is lowered: afterwards DestroyControllerMemory no longer reaches
    // the states past it.
    if (allocator != nullptr && states != nullptr)
        for (uint32_t i = kept; i < memory.m_LayerCount; ++i)
            FreeBlendingState(states[i], *allocator);
    memory.m_LayerCount = kept;
    if (kept == 0 && allocator != nullptr)
    {
        allocator->Deallocate(states);
        allocator->Deallocate(memory.m_LayerWeights.Get());
        memory.m_InteruptedTransitionsBlendingStateArray.Reset();
        memory.m_LayerWeights.Reset();
    }
}

// --- ClipSlotArray and evaluated clips ---

ClipSlotArray* CreateClipSlotArray(uint32_t count, bool motion, bool human, memory::Allocator& allocator)
{
    auto* slots = allocator.Construct<ClipSlotArray>(4);
    if (slots == nullptr || count == 0)
        return slots;
    // The count is set before the arrays exist, so it does not prove that any of them was made;
    // FreeClipSlots tests each array pointer for that reason.
    slots->m_Count = count;
    slots->m_Values = allocator.ConstructArray<ValueArray*>(count, 4);
    bool made = slots->m_Values != nullptr;
    // Human slots need motions too, so the motion array is made for either flag and the human pose
    // array only for human.
    if (made && (motion || human))
        made = (slots->m_Motions = allocator.ConstructArray<MotionOutput*>(count, 4)) != nullptr;
    if (made && human)
        made = (slots->m_HumanPoses = allocator.ConstructArray<human::HumanPose*>(count, 4)) != nullptr;
    if (made)
        made = (slots->m_Weights = allocator.ConstructArray<float>(count, 4)) != nullptr;
    if (!made)
    {
        DestroyClipSlotArray(slots, allocator);
        return nullptr;
    }
    return slots;
}

// Frees the arrays but not the values, motions and poses that their entries point to. Use
// FreeClipSlots for slots that FillClipSlots has filled, or those objects are lost.
void DestroyClipSlotArray(ClipSlotArray* slots, memory::Allocator& allocator)
{
    if (slots == nullptr)
        return;
    allocator.Deallocate(slots->m_Weights);
    allocator.Deallocate(slots->m_HumanPoses);
    allocator.Deallocate(slots->m_Motions);
    allocator.Deallocate(slots->m_Values);
    allocator.Deallocate(slots);
}

EvaluatedClipRecord* NewEvaluatedClipRecords(uint32_t count, size_t alignment, memory::Allocator& allocator)
{
    return allocator.ConstructArray<EvaluatedClipRecord>(count, alignment);
}

// --- ControllerWorkspace ---

namespace
{
// The largest motion set count of all machines, so that one weight array is long enough for each
// of them: counts of 3, 7 and 2 give 7. Without machines it is 0 and no array is made.
uint32_t LargestMotionSetCount(const ControllerConstant& controller)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < controller.m_StateMachineCount; ++i)
        if (const StateMachineConstant* machine = controller.GetStateMachine(i))
            largest = machine->m_MotionSetCount > largest ? machine->m_MotionSetCount : largest;
    return largest;
}

// Fills every slot with its own value array, plus a motion and a human pose where those arrays
// exist. It stops at the first failure and leaves the made objects in their slots for
// FreeClipSlots, which then also meets slots that were not filled.
bool FillClipSlots(ClipSlotArray& slots, const ValueArrayConstant* animatedValues, memory::Allocator& allocator)
{
    for (uint32_t i = 0; i < slots.m_Count; ++i)
    {
        if ((slots.m_Values[i] = CreateValueArray(animatedValues, allocator)) == nullptr)
            return false;
        if (slots.m_Motions != nullptr && (slots.m_Motions[i] = NewRuntimeMotionOutput(allocator)) == nullptr)
            return false;
        if (slots.m_HumanPoses != nullptr && (slots.m_HumanPoses[i] = NewRuntimeHumanPose(allocator)) == nullptr)
            return false;
    }
    return true;
}

void FreeClipSlots(ClipSlotArray* slots, memory::Allocator& allocator)
{
    if (slots == nullptr)
        return;
    for (uint32_t i = 0; i < slots->m_Count; ++i)
    {
        if (slots->m_HumanPoses != nullptr)
            FreeIfNotNull(slots->m_HumanPoses[i], allocator);
        if (slots->m_Motions != nullptr)
            FreeIfNotNull(slots->m_Motions[i], allocator);
        if (slots->m_Values != nullptr)
            DestroyValueArray(slots->m_Values[i], allocator);
    }
    DestroyClipSlotArray(slots, allocator);
}
} // namespace

// Builds the scratch data for evaluating one controller. maxBlendStateCount sets the number of
// clip slots and, per layer, of evaluated clip records; it is also handed to the state machine
// builders. As with the controller memory, a null controller gives an empty workspace and null
// means failure.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar,
                                               uint32_t maxBlendStateCount, const ValueArrayConstant* animatedValues,
                                               memory::Allocator& allocator)
{
    auto* workspace = allocator.Construct<ControllerWorkspace>(4);
    if (workspace == nullptr || controller == nullptr)
        return workspace;
    const AvatarKinds kinds = KindsOfAvatar(avatar);
    const uint32_t machineCount = controller->m_StateMachineCount;
    bool made = true;

    if (machineCount != 0)
    {
        workspace->m_StateMachineWorkspace = allocator.ConstructArray<StateMachineBlendTreeRecords*>(machineCount, 4);
        workspace->m_StateMachineOutput = allocator.ConstructArray<StateMachineOutput*>(machineCount, 4);
        made = workspace->m_StateMachineWorkspace != nullptr && workspace->m_StateMachineOutput != nullptr;
        if (made)
        {
            // Set only once both arrays exist and before they are filled, so the destroy can index
            // both by this count and reach the entries of a partly filled pair.
            workspace->m_StateMachineCount = machineCount;
            for (uint32_t i = 0; made && i < machineCount; ++i)
            {
                const StateMachineConstant* machine = controller->GetStateMachine(i);
                workspace->m_StateMachineWorkspace[i] =
                    CreateStateMachineBlendTreeRecords(machine, maxBlendStateCount, allocator);
                workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(machine, maxBlendStateCount, allocator);
                made = workspace->m_StateMachineWorkspace[i] != nullptr && workspace->m_StateMachineOutput[i] != nullptr;
            }
        }
        else
        {
            allocator.Deallocate(workspace->m_StateMachineWorkspace);
            allocator.Deallocate(workspace->m_StateMachineOutput);
            workspace->m_StateMachineWorkspace = nullptr;
            workspace->m_StateMachineOutput = nullptr;
        }
    }

    const uint32_t motionSets = LargestMotionSetCount(*controller);
    if (made && motionSets != 0)
        made = (workspace->m_MotionSetWeights = allocator.ConstructArray<float>(motionSets, 4)) != nullptr;

    if (made)
    {
        // With a maximum of 0 blend states this still yields a slot object, just without arrays,
        // so m_ClipSlots is not null in a finished workspace that has a controller.
        workspace->m_ClipSlots = CreateClipSlotArray(maxBlendStateCount, kinds.Motion(), kinds.human, allocator);
        made = workspace->m_ClipSlots != nullptr && FillClipSlots(*workspace->m_ClipSlots, animatedValues, allocator);
    }

    if (made)
    {
        ValueArray* layerValues = CreateValueArray(animatedValues, allocator);
        workspace->m_LayerValues = layerValues;
        made = layerValues != nullptr;
    }
    if (made && kinds.Motion())
    {
        MotionOutput* motion = NewRuntimeMotionOutput(allocator);
        workspace->m_LayerMotion = motion;
        made = motion != nullptr;
    }
    if (made && kinds.human)
    {
        human::HumanPose* pose = NewRuntimeHumanPose(allocator);
        workspace->m_LayerHumanPose = pose;
        made = pose != nullptr;
    }

    if (made)
    {
        // One record per layer and blend state, so 3 layers of 4 states need 12. The product is
        // taken in 64 bits because it can pass the 32-bit capacity: 70000 times 70000 is
        // 4900000000, which would wrap to 605032704 and give a far too short array. Such a size is
        // treated as a failure, while a capacity of 0 is not.
        const uint64_t capacity = uint64_t(controller->m_LayerCount) * maxBlendStateCount;
        if (capacity > UINT32_MAX)
            made = false;
        else if (capacity != 0)
        {
            workspace->m_EvaluatedClips = NewEvaluatedClipRecords(uint32_t(capacity), 4, allocator);
            made = workspace->m_EvaluatedClips != nullptr;
            if (made)
                workspace->m_EvaluatedClipCapacity = uint32_t(capacity);
        }
    }

    // Two value arrays and three masks, all laid out by the animated values like the clip slots
    // and layer values, so that an index means the same value in each of them.
    if (made)
        made = (workspace->m_StartValues = CreateValueArray(animatedValues, allocator)) != nullptr &&
               (workspace->m_StopValues = CreateValueArray(animatedValues, allocator)) != nullptr &&
               (workspace->m_ClipMask = CreateValueArrayMask(animatedValues, allocator)) != nullptr &&
               (workspace->m_LayerMask = CreateValueArrayMask(animatedValues, allocator)) != nullptr &&
               (workspace->m_PendingMask = CreateValueArrayMask(animatedValues, allocator)) != nullptr;

    if (!made)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar,
                                               const AnimationSet* animationSet, const ValueArrayConstant* animatedValues,
                                               memory::Allocator& allocator)
{
    // Without an animation set there are no blend states, so the workspace gets no clip slot
    // entries and no evaluated clip records.
    const uint32_t maxBlendState = animationSet != nullptr ? animationSet->m_MaxBlendState : 0;
    return CreateControllerWorkspace(controller, avatar, maxBlendState, animatedValues, allocator);
}

// Takes finished and half-built workspaces alike. The clip slots go through FreeClipSlots because
// the workspace owns their contents, and the state machine entries go before the two arrays that
// hold them.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyValueArrayMask(workspace->m_PendingMask, allocator);
    DestroyValueArrayMask(workspace->m_LayerMask, allocator);
    DestroyValueArrayMask(workspace->m_ClipMask, allocator);
    DestroyValueArray(workspace->m_StopValues, allocator);
    DestroyValueArray(workspace->m_StartValues, allocator);
    allocator.Deallocate(workspace->m_EvaluatedClips);
    FreeIfNotNull(workspace->m_LayerHumanPose.Get(), allocator);
    FreeIfNotNull(workspace->m_LayerMotion.Get(), allocator);
    DestroyValueArray(workspace->m_LayerValues.Get(), allocator);
    FreeClipSlots(workspace->m_ClipSlots, allocator);
    allocator.Deallocate(workspace->m_MotionSetWeights);
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
        DestroyStateMachineBlendTreeRecords(workspace->m_StateMachineWorkspace[i], allocator);
    }
    allocator.Deallocate(workspace->m_StateMachineOutput);
    allocator.Deallocate(workspace->m_StateMachineWorkspace);
    allocator.Deallocate(workspace);
}
} // namespace tarvok::animation
