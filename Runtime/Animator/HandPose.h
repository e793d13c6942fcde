#pragma once
// The hand module: a humanoid's hand has five fingers of three bones (finger bone
// k = 3 × finger + phalanx) moved by four muscles per finger (finger muscle m = 4 × finger +
// motion). Here: the name tables of fingers, phalanges and finger motions, a hand's bone map (the
// "Hand" record of the human description) and its reset, and the hand pose operations: reset,
// copy of the finger values, and the conversion of a hand pose into the local rotations of the
// finger bones of a skeleton pose.
//
// The names are constant texts; nothing here allocates or locks.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animator/Foundation/HumanPose.h"
#include "Runtime/Animator/Skeleton.h"

namespace tarvok::hand
{
inline constexpr int kFingerCount = 5;
inline constexpr int kPhalanxCount = 3;
inline constexpr int kMotionCount = 4;
inline constexpr int kBoneCount = kFingerCount * kPhalanxCount;   // 15
inline constexpr int kMuscleCount = kFingerCount * kMotionCount;  // 20

static_assert(kHandDoFCount == kMuscleCount, "a hand pose holds one value per finger muscle");

enum Finger : int
{
    kThumb = 0,
    kIndex,
    kMiddle,
    kRing,
    kLittle
};
enum Phalanx : int
{
    kProximal = 0,
    kIntermediate,
    kDistal
};
enum FingerMotion : int
{
    kStretched1 = 0,
    kSpread,
    kStretched2,
    kStretched3
};

// "Thumb", "Index", "Middle", "Ring", "Little" (finger below 5).
const char* GetFingerName(int finger);
// "Proximal", "Intermediate", "Distal" (phalanx below 3).
const char* GetPhalanxName(int phalanx);
// "1 Stretched", "Spread", "2 Stretched", "3 Stretched" (motion below 4).
const char* GetFingerMotionName(int motion);

// A hand's bone map: per finger bone, the human skeleton node bound to it, -1 for none.
struct Hand
{
    int32_t m_HandBoneIndex[kBoneCount];

    Hand() { InitHandBoneIndices(*this); }
    static Hand& InitHandBoneIndices(Hand& hand)
    {
        for (int32_t& index : hand.m_HandBoneIndex)
            index = -1;
        return hand;
    }

    static const char* GetTypeString() { return "Hand"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 4 + kBoneCount * 4;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferStaticArray(transfer, m_HandBoneIndex, "m_HandBoneIndex");
    }
};

// All 15 entries -1; returns the hand.
inline Hand& InitHandBoneIndices(Hand& hand)
{
    return Hand::InitHandBoneIndices(hand);
}

// The identity grab transform; every finger value and the four grab controls 0.
void InitHandPose(HandPose& pose);
// The 20 finger values alone; the grab transform and controls of the destination stay.
void CopyHandPoseDoF(const HandPose& source, HandPose& destination);
// Sets the local rotations of the hand's bound finger bones in the skeleton pose from the pose:
// per finger f, the proximal bone turns by (0, spread, 1 stretched) = (0, DoF[4f + 1], DoF[4f]),
// the intermediate by (0, 0, DoF[4f + 2]) and the distal by (0, 0, DoF[4f + 3]), each through
// the bone's joint axes (human::SetBoneMuscleRotation). Unbound bones (-1) are skipped, and so are
// bound nodes outside the skeleton or the pose (a damaged bone map).
void HandPoseToSkeletonPose(const Hand& hand, const skeleton::Skeleton& skeleton, const HandPose& pose,
                            skeleton::SkeletonPose& skeletonPose);
} // namespace tarvok::hand
