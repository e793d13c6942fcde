#pragma once
// The runtime records an animator holds for its controller's evaluation, built once when the
// animator is set up and freed when it is torn down:
// - the memories persist from one frame to the next (AvatarMemory: the body and feet transforms,
//   the feet pivot; ControllerMemory: every state machine's memory, each layer's blending state of
//   an interrupted transition, the layer weights and the parameter values). They are blobs linked
//   by OffsetPtr and have stored forms with the field names below;
// - the workspaces are overwritten by every evaluation (AvatarWorkspace, ControllerWorkspace with
//   its clip slots and evaluated-clip list);
// - the outputs are what the evaluation hands to the writers of transforms, renderers and scripts
//   (AvatarOutput, with the values the animator adds once its bindings exist).
// AvatarInput is what the animator writes before each evaluation.
//
// What exists depends on the avatar: it "has a human" when its m_Human link is set and the human's
// skeleton has a node, and "has root motion" when m_RootMotionBoneIndex is not -1. Motion records
// exist with root motion or a human, human poses only with a human.
//
// Every create operation allocates through the given allocator and returns null only when the
// allocator fails (what it had made is given back first); every destroy takes the same allocator,
// accepts null and frees children before their parent. Records holding float4 values are aligned
// to 16, the others to 4. Nothing here reports or locks: one animator's records belong to one
// evaluation at a time.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/BlendTree.h"
#include "Runtime/Animator/ConstantRecordTransfer.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/Foundation/HumanPose.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Animator/MotionOutput.h"
#include "Runtime/Animator/StateMachineMemory.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

// Stored forms of the records the memories link to.
template <>
struct SerializeTraits<tarvok::ValueArrayMask>
{
    static const char* GetTypeString() { return "ValueArrayMask"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 6 * 4;

    template <class TransferFunction>
    static void Transfer(tarvok::ValueArrayMask& data, TransferFunction& transfer)
    {
        tarvok::TransferConstantArray(transfer, data.m_BoolCount, data.m_BoolValues, "m_BoolValues");
        tarvok::TransferConstantArray(transfer, data.m_IntCount, data.m_IntValues, "m_IntValues");
        tarvok::TransferConstantArray(transfer, data.m_FloatCount, data.m_FloatValues, "m_FloatValues");
        tarvok::TransferConstantArray(transfer, data.m_PositionCount, data.m_PositionValues, "m_PositionValues");
        tarvok::TransferConstantArray(transfer, data.m_QuaternionCount, data.m_QuaternionValues, "m_QuaternionValues");
        tarvok::TransferConstantArray(transfer, data.m_ScaleCount, data.m_ScaleValues, "m_ScaleValues");
        transfer.Align();
    }
};

template <>
struct SerializeTraits<tarvok::animation::MotionOutput>
{
    static const char* GetTypeString() { return "MotionOutput"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 8 * 12 * 4 + 4;

    template <class TransferFunction>
    static void Transfer(tarvok::animation::MotionOutput& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_DX, "m_DX");
        transfer.Transfer(data.m_MotionX, "m_MotionX");
        transfer.Transfer(data.m_MotionStartX, "m_MotionStartX");
        transfer.Transfer(data.m_MotionStopX, "m_MotionStopX");
        transfer.Transfer(data.m_PrevRootX, "m_PrevRootX");
        transfer.Transfer(data.m_PrevLeftFootX, "m_PrevLeftFootX");
        transfer.Transfer(data.m_PrevRightFootX, "m_PrevRightFootX");
        transfer.Transfer(data.m_TargetX, "m_TargetX");
        transfer.Transfer(data.m_GravityWeight, "m_GravityWeight");
    }
};

namespace tarvok::animation
{
// Made by the controller's animation-set bindings (AnimationSetBindings.h); the records here read
// nothing of it but its largest blend-state count.
struct AnimationSet;

// --- What the avatar has ---
bool AvatarHasHuman(const AvatarConstant& avatar);
bool AvatarHasRootMotion(const AvatarConstant& avatar);

// --- AvatarInput ---

// A layer's request to jump to a state: the state's hash, the normalized time, the two transition
// words given to the goto-state call and a fifth word, all zero until asked.
struct GotoStateRecord
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    uint32_t m_TransitionWord0 = 0;
    uint32_t m_TransitionWord1 = 0;
    uint32_t m_Reserved = 0;
};

struct AvatarInput
{
    GotoStateRecord* m_GotoStateInfos = nullptr; // one per layer, made by the animator
    float m_DeltaTime = 0.0f;                    // the frame's delta time times the animator's speed
    int32_t m_TargetIndex = -1;                  // the body target of target matching
    float m_TargetTime = 1.0f;                   // the normalized time it is to be reached at
};

AvatarInput* NewAvatarInput(memory::Allocator& allocator);
// The avatar constant is not read.
AvatarInput* CreateAvatarInput(const AvatarConstant* avatar, memory::Allocator& allocator);
// Frees the goto-state records and the input.
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
// Gives the input layerCount zero-filled goto-state records (none for 0), freeing earlier ones.
// False when the allocator fails (the input then has none).
bool CreateGotoStateRecords(AvatarInput& input, uint32_t layerCount, memory::Allocator& allocator);

// --- AvatarMemory ---

struct ControllerMemory;

struct alignas(16) AvatarMemory
{
    OffsetPtr<ControllerMemory> m_ControllerMemory; // null until the controller memory is made
    math::xform m_AvatarX;                          // the body transform, root motion integrated
    math::xform m_LeftFootX;
    math::xform m_RightFootX;
    math::float4 m_Pivot;        // the feet pivot of the last evaluation
    float m_PivotWeight = 0.5f;  // where the pivot lies between the left (0) and the right (1) foot
    bool m_FirstEval = true;     // until the first evaluation has run
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

AvatarMemory* NewAvatarMemory(memory::Allocator& allocator);
// The avatar constant is not read. The memory is one block: it is freed with FreeIfNotNull, and
// its controller memory separately (DestroyControllerMemory).
AvatarMemory* CreateAvatarMemory(const AvatarConstant* avatar, memory::Allocator& allocator);
void FreeIfNotNull(void* pointer, memory::Allocator& allocator);

// --- AvatarWorkspace ---

struct ControllerWorkspace;

struct alignas(16) AvatarWorkspace
{
    // Three poses of the human skeleton (a human and an avatar skeleton).
    skeleton::SkeletonPose* m_BodySkeletonPoseWs = nullptr;
    skeleton::SkeletonPose* m_BodySkeletonPoseWsA = nullptr;
    skeleton::SkeletonPose* m_BodySkeletonPoseWsB = nullptr;
    // Two poses of the root-motion skeleton (no human, a root motion bone and its skeleton).
    skeleton::SkeletonPose* m_RootMotionSkeletonPoseWsA = nullptr;
    skeleton::SkeletonPose* m_RootMotionSkeletonPoseWsB = nullptr;
    human::HumanPose* m_HumanPoseWs = nullptr; // a human and an avatar skeleton
    ControllerWorkspace* m_ControllerWorkspace = nullptr; // linked by the animator, not owned
    math::xform m_BodyX;       // this frame's body transform
    math::float4 m_FeetSpeeds; // lane 0 the left, lane 2 the right foot's speed
    uint8_t m_IKOnFeet = 0;    // some layer's current or next state asks for IK on the feet
};

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* avatar, memory::Allocator& allocator);
// Frees the poses and the workspace, not the controller workspace it links.
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);

// --- AvatarOutput ---

struct AvatarOutput
{
    ValueArray* m_Values = nullptr; // added (and destroyed) by the animator once its bindings exist
    skeleton::SkeletonPose* m_SkeletonPoseOutput = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    human::HumanPose* m_HumanPoseBaseOutput = nullptr; // the first layer's pose
    human::HumanPose* m_HumanPoseOutput = nullptr;     // all layers' pose
};

// The avatar skeleton's pose when there is no transform hierarchy or the avatar links a human (and
// the skeleton has nodes); the motion with root motion or a human; both human poses with a human.
AvatarOutput* CreateAvatarOutput(const AvatarConstant* avatar, bool hasTransformHierarchy, memory::Allocator& allocator);
// Frees what creation made and the output; m_Values is the animator's to destroy.
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);

// --- ControllerMemory ---

// A layer's result of the last frame of a transition, the source of the blend when the transition
// is interrupted.
struct BlendingState
{
    OffsetPtr<ValueArray> m_DynamicValuesBlending;
    OffsetPtr<ValueArrayMask> m_DynamicValuesBlendingMask;
    OffsetPtr<MotionOutput> m_MotionBlending;       // null without motion
    OffsetPtr<human::HumanPose> m_HumanPoseBlending; // null without a human
    float m_BlendFactor = 0.0f;

    static const char* GetTypeString() { return "BlendingState"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantLink(transfer, m_DynamicValuesBlending, "m_DynamicValuesBlending");
        TransferConstantLink(transfer, m_DynamicValuesBlendingMask, "m_DynamicValuesBlendingMask");
        TransferConstantLink(transfer, m_MotionBlending, "m_MotionBlending");
        TransferConstantLink(transfer, m_HumanPoseBlending, "m_HumanPoseBlending");
        transfer.Transfer(m_BlendFactor, "m_BlendFactor");
    }
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<BlendingState> m_InteruptedTransitionsBlendingStateArray; // one per layer
    OffsetPtr<float> m_LayerWeights;                                    // one per layer
    OffsetPtr<ValueArray> m_Values;                                     // the parameters

    static const char* GetTypeString() { return "ControllerMemory"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// animationSet is not read; animatedValues describes the values of the controller's clips (the
// layers' blending states are made from it; null gives them empty arrays).
ControllerMemory* CreateControllerMemory(const ControllerConstant* controller, const AvatarConstant* avatar,
                                         const AnimationSet* animationSet, const ValueArrayConstant* animatedValues,
                                         memory::Allocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
// Checks a controller memory read from its stored form against the controller it is to run with:
// a state machine count other than the controller's (only the shared ones are used), and each state machine memory's state and
// transition indices (ValidateStateMachineMemory: out of range gives state 0 or no transition).
// Each damage is reported once, here; false when anything was repaired.
bool ValidateControllerMemory(ControllerMemory& memory, const ControllerConstant& controller);

// --- ClipSlotArray and evaluated clips ---

// Per-clip evaluation slots in four parallel arrays. The arrays are made zero-filled; their
// entries are filled (and destroyed) by the owner.
struct ClipSlotArray
{
    uint32_t m_Count = 0;
    ValueArray** m_Values = nullptr;
    MotionOutput** m_Motions = nullptr;      // with motion or a human
    human::HumanPose** m_HumanPoses = nullptr; // with a human
    float* m_Weights = nullptr;
};

// Four arrays of count entries (none for 0; the motion array with motion or human, the pose array
// with human).
ClipSlotArray* CreateClipSlotArray(uint32_t count, bool motion, bool human, memory::Allocator& allocator);
// Frees the four arrays and the record, not the entries.
void DestroyClipSlotArray(ClipSlotArray* slots, memory::Allocator& allocator);

struct EvaluatedClipRecord
{
    int32_t m_ClipIndex = -1; // in the animation set
    int32_t m_LayerIndex = -1;
    float m_Weight = 0.0f;
    float m_PreviousTime = 0.0f; // clip time at the state's previous normalized time
    float m_Time = 0.0f;         // clip time of this frame
    uint8_t m_Reverse = 0;
};

// count records with their defaults; null for 0.
EvaluatedClipRecord* NewEvaluatedClipRecords(uint32_t count, size_t alignment, memory::Allocator& allocator);

// --- ControllerWorkspace ---

struct ControllerWorkspace
{
    StateMachineBlendTreeRecords** m_StateMachineWorkspace = nullptr; // one per state machine
    StateMachineOutput** m_StateMachineOutput = nullptr;              // one per state machine
    uint32_t m_StateMachineCount = 0;
    float* m_MotionSetWeights = nullptr; // the largest motion-set count of the controller's machines
    ClipSlotArray* m_ClipSlots = nullptr;
    OffsetPtr<ValueArray> m_LayerValues;
    uint32_t m_Reserved0 = 0;
    uint32_t m_Reserved1 = 0;
    OffsetPtr<MotionOutput> m_LayerMotion;          // with motion or a human
    OffsetPtr<human::HumanPose> m_LayerHumanPose;   // with a human
    uint32_t m_Reserved2 = 0;
    uint32_t m_EvaluatedClipCount = 0; // records written this frame
    EvaluatedClipRecord* m_EvaluatedClips = nullptr;
    uint32_t m_EvaluatedClipCapacity = 0; // layer count × the largest blend-state count
    ValueArray* m_StartValues = nullptr;
    ValueArray* m_StopValues = nullptr;
    ValueArrayMask* m_ClipMask = nullptr;    // the current clip's values
    ValueArrayMask* m_LayerMask = nullptr;   // the values the current layer animates
    ValueArrayMask* m_PendingMask = nullptr; // the values no layer has written yet this frame
    bool m_IKPending = false;
    bool m_FinalPosePending = false;
};

// maxBlendStateCount is the animation set's largest blend-state count: the size of every leaf list
// of the state-machine records and outputs and of the clip slots, each slot getting values from
// animatedValues (and a motion and a pose as the avatar has them).
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar,
                                               uint32_t maxBlendStateCount, const ValueArrayConstant* animatedValues,
                                               memory::Allocator& allocator);
// The same sized by the set's largest blend-state count (0 without a set).
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar,
                                               const AnimationSet* animationSet, const ValueArrayConstant* animatedValues,
                                               memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);

// --- Stored forms of the memories ---

template <class TransferFunction>
void AvatarMemory::Transfer(TransferFunction& transfer)
{
    TransferConstantLink(transfer, m_ControllerMemory, "m_ControllerMemory");
    transfer.Transfer(m_AvatarX, "m_AvatarX");
    transfer.Transfer(m_LeftFootX, "m_LeftFootX");
    transfer.Transfer(m_RightFootX, "m_RightFootX");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_PivotWeight, "m_PivotWeight");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
    transfer.Align();
}

// Called after reading: a stored layer-weight count other than the blending-state count keeps the
// smaller of the two as the layer count, so nothing reads past either array (reported); the
// blending states dropped so are given back to the pass's allocator when it has one.
void ReconcileControllerMemoryLayers(ControllerMemory& memory, uint32_t storedWeightCount, memory::Allocator* allocator);

template <class TransferFunction>
void ControllerMemory::Transfer(TransferFunction& transfer)
{
    TransferConstantArray(transfer, m_StateMachineCount, m_StateMachineMemory, "m_StateMachineMemory");
    TransferConstantArray(transfer, m_LayerCount, m_InteruptedTransitionsBlendingStateArray,
                          "m_InteruptedTransitionsBlendingStateArray");
    uint32_t weightCount = m_LayerCount;
    TransferConstantArray(transfer, weightCount, m_LayerWeights, "m_LayerWeights");
    TransferConstantLink(transfer, m_Values, "m_Values");
    if constexpr (TransferFunction::IsReading())
        ReconcileControllerMemoryLayers(*this, weightCount, GetConstantTransferAllocator(transfer));
}
} // namespace tarvok::animation
