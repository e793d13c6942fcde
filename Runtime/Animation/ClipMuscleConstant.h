#pragma once
// The muscle-clip constant of an animator clip: the clip's curves in sampled form (Clip), its
// timing, loop and root-motion settings, the humanoid delta pose, the curve that drives each
// built-in curve slot (m_IndexArray) and each curve's values at the clip's start and stop
// (m_ValueArrayDelta). The constant and everything behind it live in the clip's chained allocator
// and are handed read-only to the animator.
//
// Stored as "ClipMuscleConstant", layout version 2: the fields in declaration order; m_Clip as an
// "OffsetPtr" with child "data"; m_IndexArray as a "staticvector" of 134; m_ValueArrayDelta as a
// "vector"; the ten flags one byte each, then the stream is aligned to 4. The pass's allocator
// (TransferAllocatorScope) receives what reading (and writing a constant without a Clip) allocates.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Clip.h"
#include "Runtime/Animator/Foundation/HumanPose.h"
#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

namespace tarvok::animation
{
// One entry per built-in curve slot: motion and root, the four goals, 52 muscles, 40 finger values.
constexpr size_t kClipMuscleSlotCount = 134;

// A curve's values at the clip's start and stop.
struct ValueDelta
{
    static const char* GetTypeString() { return "ValueDelta"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 8;

    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

struct alignas(16) ClipMuscleConstant
{
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    static constexpr bool kMightContainPPtr = false;

    // The defaults: the default delta pose, identity transforms, stop time 1, every index −1, only
    // m_KeepOriginalPositionY set.
    ClipMuscleConstant();

    human::HumanPose m_DeltaPose;
    math::xform m_StartX;
    math::xform m_LeftFootStartX;
    math::xform m_RightFootStartX;
    math::xform m_MotionStartX;
    math::xform m_MotionStopX;
    math::float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f; // seconds
    float m_StopTime = 1.0f;  // seconds
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kClipMuscleSlotCount];
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(m_StartX, "m_StartX");
        transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(m_MotionStartX, "m_MotionStartX");
        transfer.Transfer(m_MotionStopX, "m_MotionStopX");
        transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
        TransferOffsetPtr(transfer, "m_Clip", m_Clip);
        transfer.Transfer(m_StartTime, "m_StartTime");
        transfer.Transfer(m_StopTime, "m_StopTime");
        transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(m_Level, "m_Level");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
        TransferStaticArray(transfer, m_IndexArray, "m_IndexArray");
        TransferOffsetArray(transfer, "m_ValueArrayDelta", m_ValueArrayDeltaCount, m_ValueArrayDelta);
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
        transfer.Align();
    }
};

// A default constant in the allocator (alignment 16) whose m_Clip is clip (may be null).
ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, memory::Allocator& allocator);
// Frees the value deltas, the clip with its arrays and the constant; null does nothing.
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, memory::Allocator& allocator);
// The value deltas of a constant: count entries allocated anew and linked (the old ones stay in
// the allocator until it is reset), each {0, 0}. False when the allocation failed.
bool AllocateValueArrayDelta(ClipMuscleConstant& constant, uint32_t count, memory::Allocator& allocator);
} // namespace tarvok::animation
