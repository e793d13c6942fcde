#pragma once
// The humanoid pose records of the animator: a goal (the target transform of a hand or foot with
// its position and rotation weights), a hand pose (the grab transform, 20 finger degrees of freedom
// and four grab controls) and the human pose (root, look-at, four goals, both hands and the 52
// body muscles). A clip's delta pose and every layer's pose are of these types. All hold xforms and
// float4s, so they are 16-byte aligned and are allocated with alignment 16.
//
// Stored layout (the clip's "m_DeltaPose"): the fields in declaration order; the fixed arrays are
// "staticvector"s written with their full capacity (4 goals, 20 hand values, 52 muscles).

#include <cstddef>

#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Foundation/TarvokTransfer.h"

namespace tarvok::hand
{
// The finger degrees of freedom of one hand.
constexpr size_t kHandDoFCount = 20;

struct alignas(16) HandPose
{
    static const char* GetTypeString() { return "HandPose"; }
    static constexpr bool kMightContainPPtr = false;

    math::xform m_GrabX;
    float m_DoFArray[kHandDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};
} // namespace tarvok::hand

namespace tarvok::human
{
// The four goals, in this order.
enum Goal
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal,
    kLastGoal
};
// The body muscles (degrees of freedom) of a human pose.
constexpr size_t kHumanDoFCount = 52;

struct alignas(16) HumanGoal
{
    static const char* GetTypeString() { return "HumanGoal"; }
    static constexpr bool kMightContainPPtr = false;

    math::xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
    }
};

// Default construction is the default pose (see InitHumanPose).
struct alignas(16) HumanPose
{
    static const char* GetTypeString() { return "HumanPose"; }
    static constexpr bool kMightContainPPtr = false;

    math::xform m_RootX;
    math::float4 m_LookAtPosition;
    math::float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kLastGoal];
    hand::HandPose m_LeftHandPose;
    hand::HandPose m_RightHandPose;
    float m_DoFArray[kHumanDoFCount] = {};

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        TransferStaticArray(transfer, m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
    }
};

// Constructs the default pose in place (uninitialised memory allowed): the root, the goals' and the
// hands' grab transforms identity; every weight, look-at value and degree of freedom 0.
void InitHumanPose(HumanPose* pose);
// The same defaults on a pose that already exists.
void ResetHumanPose(HumanPose* pose);
// The parts the pose arithmetic works on back to rest: the root and the four goal transforms
// identity, the muscles and both hands' finger values 0. Goal weights, look-at and the hands'
// grab transform and controls keep their values.
void ClearHumanPose(HumanPose& pose);
} // namespace tarvok::human
