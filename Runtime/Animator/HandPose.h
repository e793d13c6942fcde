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

#include "Runtime/Animator/Skeleton.h"

namespace tarvok::hand
{
inline constexpr int kFingerCount = 5;
inline constexpr int kPhalanxCount = 3;
inline constexpr int kMotionCount = 4;
inline constexpr int kBoneCount = kFingerCount * kPhalanxCount;   // 15
inline constexpr int kMuscleCount = kFingerCount * kMotionCount;  // 20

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
    static constexpr size_t kStreamSize = 4 + kBoneCount * 4;
    template <class Stream>
    void Transfer(Stream& stream)
    {
        stream.StaticVector(m_HandBoneIndex, "m_HandBoneIndex");
    }
};

// All 15 entries -1; returns the hand.
inline Hand& InitHandBoneIndices(Hand& hand)
{
    return Hand::InitHandBoneIndices(hand);
}
} // namespace tarvok::hand
