#pragma once
// The human description of a humanoid avatar: the human skeleton, the 24 body bones bound to its
// nodes, both hands (HandPose.h), attachment handles, colliders, bone masses and the retargeting
// settings. The numbering of the 54 human bones (24 body bones, then 15 finger bones per hand,
// left hand first) and of the 92 muscles (52 body muscles, then 20 finger muscles per hand) is
// fixed here; everything that addresses a human bone or muscle by number uses these tables.
//
// Stored form "Human" (through the blob transfer helpers, Foundation/TarvokTransfer.h): m_RootX, m_Skeleton, m_SkeletonPose, m_LeftHand,
// m_RightHand, m_Handles, m_ColliderArray, the three staticvectors of capacity 24 (always written
// with the count 24; a larger stored count is read and its surplus dropped), the seven floats,
// m_FeetSpacing, m_HasLeftHand, m_HasRightHand, aligned.
//
// The name lists are built once at class set-up and read-only afterwards.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Animator/HandPose.h"
#include "Runtime/Animator/Skeleton.h"

namespace tarvok::human
{
using math::float4;
using math::xform;

enum BodyBone : int
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
    kLastBone
};

inline constexpr int kBodyBoneCount = kLastBone;                                // 24
inline constexpr int kLeftHandBoneStart = kBodyBoneCount;                       // 24
inline constexpr int kRightHandBoneStart = kBodyBoneCount + hand::kBoneCount;  // 39
inline constexpr int kHumanBoneCount = kBodyBoneCount + 2 * hand::kBoneCount;  // 54
inline constexpr int kBodyMuscleCount = 52;
inline constexpr int kLeftHandMuscleStart = kBodyMuscleCount;                        // 52
inline constexpr int kRightHandMuscleStart = kBodyMuscleCount + hand::kMuscleCount;  // 72
inline constexpr int kMuscleCount = kBodyMuscleCount + 2 * hand::kMuscleCount;       // 92

// The default share of each body bone before normalisation (they sum to 82.5).
extern const float kDefaultBoneMass[kBodyBoneCount];
// The body bone names in bone-number order ("Hips" ... "Jaw").
extern const char* const kBodyBoneNames[kBodyBoneCount];
// The body muscle names in muscle-number order ("Spine Front-Back" ... "Right Hand In-Out").
extern const char* const kBodyMuscleNames[kBodyMuscleCount];

// The global name lists: null before BuildHumanTraitNames and after ReleaseHumanTraitNames, else
// kHumanBoneCount and kMuscleCount names.
extern std::string* HumanBoneNames;
extern std::string* MuscleNames;
void BuildHumanTraitNames();
void ReleaseHumanTraitNames();
// The name of human bone 0 … 53 or muscle 0 … 91; the empty string for an index outside the
// numbering (and for a finger before BuildHumanTraitNames).
const char* HumanBoneName(int index);
const char* MuscleName(int index);

// The fixed rotation between a goal's rotation as the IK pass holds it and the rotation of the
// bone that scripts see, by goal (left foot, right foot, left hand, right hand); the identity for a
// goal outside 0 … 3.
float4 HumanGoalRotationOffset(int goal);

// "Left " or "Right ", the finger, a blank and the phalanx (bone k = 3 × finger + phalanx) or the
// motion (muscle m = 4 × finger + motion); for k above 14 or m above 19 only the side.
std::string FingerBoneName(int k, bool left);
std::string FingerMuscleName(int m, bool left);

struct alignas(16) Handle
{
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "Handle"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 48 + 8;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(m_ID, "m_ID");
    }
};

struct alignas(16) Collider
{
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;

    static const char* GetTypeString() { return "Collider"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 48 + 32;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_XMotionType, "m_XMotionType");
        transfer.Transfer(m_YMotionType, "m_YMotionType");
        transfer.Transfer(m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }
};

// A new Human: identity m_RootX, null links, no handles or colliders, every bone and collider
// index -1, the default masses normalised to sum 1, scale 1, twists 0.5, stretches 0.05, feet
// spacing 0, no hands.
struct alignas(16) Human
{
    xform m_RootX;
    OffsetPtr<skeleton::Skeleton> m_Skeleton;
    OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose;
    OffsetPtr<hand::Hand> m_LeftHand;
    OffsetPtr<hand::Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<Collider> m_ColliderArray;
    int32_t m_HumanBoneIndex[kBodyBoneCount];
    float m_HumanBoneMass[kBodyBoneCount];
    int32_t m_ColliderIndex[kBodyBoneCount];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;

    Human();

    static const char* GetTypeString() { return "Human"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 48 + 8 + 3 * (4 + 24 * 4) + 8 * 4 + 4;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        TransferOffsetPtr(transfer, "m_Skeleton", m_Skeleton);
        TransferOffsetPtr(transfer, "m_SkeletonPose", m_SkeletonPose);
        TransferOffsetPtr(transfer, "m_LeftHand", m_LeftHand);
        TransferOffsetPtr(transfer, "m_RightHand", m_RightHand);
        TransferOffsetArray(transfer, "m_Handles", m_HandlesCount, m_Handles);
        TransferOffsetArray(transfer, "m_ColliderArray", m_ColliderCount, m_ColliderArray);
        TransferStaticArray(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
        TransferStaticArray(transfer, m_HumanBoneMass, "m_HumanBoneMass");
        TransferStaticArray(transfer, m_ColliderIndex, "m_ColliderIndex");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(m_LegTwist, "m_LegTwist");
        transfer.Transfer(m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(m_LegStretch, "m_LegStretch");
        transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(m_HasRightHand, "m_HasRightHand");
        transfer.Align();
    }
};

// A new human with the defaults above (alignment 16); destroy frees the human record only (the
// skeleton, pose and hands it links are their creators' to free).
Human* CreateHuman(memory::Allocator& allocator);
void DestroyHuman(Human* human, memory::Allocator& allocator);

// The human skeleton's node count (0 without a skeleton).
uint32_t HumanSkeletonNodeCount(const Human& human);
// The human skeleton node bound to human bone 0 … 53, or -1 (no binding, no such hand, or a bone
// outside the numbering).
int HumanBoneToSkeletonIndex(const Human& human, int bone);

// The m_Length of the axes of the human skeleton node bound to the foot (0 the left foot, human
// bone 5; 1 the right foot, bone 6). 0 when the foot is not bound or its node has no axes.
float GetHumanFootLength(const Human& human, int foot);

// Writes the local rotation of a skeleton node from three muscle values (x, y, z of muscles)
// through the node's axes (SkeletonSetDoF, SkeletonDoF.h); translation and scale stay. A node
// outside the skeleton or the pose is skipped.
void SetBoneMuscleRotation(const skeleton::Skeleton& skeleton, skeleton::SkeletonPose& pose, const float4& muscles, int node);
} // namespace tarvok::human
