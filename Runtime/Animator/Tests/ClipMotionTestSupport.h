#pragma once
// Test clips for root motion: any built-in curve slot driven by a function of time, keyed every
// hundredth of a second over [0, 1] (so reads at those times give the function's value exactly),
// with the clip's muscle constant and a read state.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animator/ClipMotion.h"
#include "Runtime/Animator/ClipSampling.h"

namespace tarvok::animation::motiontest
{
using SlotFunction = std::function<float(float)>;

constexpr int kMotionTestKeyCount = 101;

// A yaw of angle radians about y, times a tilt of tilt radians about x.
inline math::float4 YawTilt(float yaw, float tilt = 0.0f)
{
    const math::float4 y(0.0f, std::sin(yaw / 2), 0.0f, std::cos(yaw / 2));
    const math::float4 x(std::sin(tilt / 2), 0.0f, 0.0f, std::cos(tilt / 2));
    return math::quatMul(y, x);
}

inline math::xform MakeX(const math::float4& t, const math::float4& q)
{
    math::xform x;
    x.t = t;
    x.q = q;
    return x;
}

// A body that walks forward (local z) at speed 2 while turning at 90 degrees a second: the motion
// at time b seen from the motion at time a is the motion at b − a, so wrapped deltas have a closed form.
inline math::xform CircleMotion(float time)
{
    constexpr float kTurn = 1.5707964f; // radians per second
    constexpr float kRadius = 2.0f / kTurn;
    const float angle = kTurn * time;
    return MakeX(math::float4(kRadius * (1.0f - std::cos(angle)), 0.0f, kRadius * std::sin(angle), 0.0f),
                 math::float4(0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)));
}

// The seven slots from first given by a transform function of time.
inline void AddXformSlots(std::vector<std::pair<int, SlotFunction>>& slots, int first,
                          std::function<math::xform(float)> function)
{
    for (int lane = 0; lane < 7; ++lane)
        slots.emplace_back(first + lane, [function, lane](float time) {
            const math::xform x = function(time);
            return lane < 3 ? x.t[lane] : x.q[lane - 3];
        });
}

struct MotionTestClip
{
    memory::ChainedAllocator allocator{1 << 20};
    ClipMuscleConstant* constant = nullptr;
    ClipReadState* state = nullptr;
    ClipValueBuffer* buffer = nullptr;

    // slots: (slot, function) pairs, each slot's curve numbered in list order.
    explicit MotionTestClip(const std::vector<std::pair<int, SlotFunction>>& slots)
    {
        std::vector<AnimationCurve> curves(slots.size());
        std::vector<const AnimationCurve*> pointers;
        for (size_t c = 0; c < slots.size(); ++c)
        {
            std::vector<Keyframe> keys;
            for (int k = 0; k < kMotionTestKeyCount; ++k)
            {
                const float time = static_cast<float>(k) / 100.0f;
                keys.emplace_back(time, slots[c].second(time));
            }
            curves[c].Assign(keys.data(), keys.data() + keys.size());
            pointers.push_back(&curves[c]);
        }
        ClipCurveSet set;
        set.streamed = pointers.data();
        set.streamedCount = static_cast<uint32_t>(pointers.size());
        Clip* clip = BuildClip(set, allocator);
        constant = CreateClipMuscleConstant(clip, allocator);
        constant->m_KeepOriginalPositionY = false;
        for (size_t c = 0; c < slots.size(); ++c)
            constant->m_IndexArray[slots[c].first] = static_cast<int32_t>(c);
        state = NewClipReadState(*clip, GetClipCurveTotal(*clip), allocator);
        buffer = NewClipValueBuffer(GetClipCurveTotal(*clip), allocator);
    }
    ~MotionTestClip()
    {
        DeleteClipValueBuffer(buffer, allocator);
        DeleteClipReadState(state, allocator);
        DestroyClipMuscleConstant(constant, allocator);
    }
    MotionTestClip(const MotionTestClip&) = delete;
    MotionTestClip& operator=(const MotionTestClip&) = delete;

    // A fresh read state, for reference reads that must not move the evaluation's cursor.
    math::xform Read(void (*reader)(math::xform&, const ClipMuscleConstant&, ClipReadState&, float), float time)
    {
        ClipReadState* fresh = NewClipReadState(*constant->m_Clip.Get(), GetClipCurveTotal(*constant->m_Clip.Get()), allocator);
        math::xform x;
        reader(x, *constant, *fresh, time);
        DeleteClipReadState(fresh, allocator);
        return x;
    }
};

inline void ExpectNearX(const math::xform& a, const math::xform& b, float tolerance = 2e-5f)
{
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(a.t[i], b.t[i], tolerance) << "t lane " << i;
        EXPECT_NEAR(a.q[i], b.q[i], tolerance) << "q lane " << i;
        EXPECT_NEAR(a.s[i], b.s[i], tolerance) << "s lane " << i;
    }
}

inline bool SameX(const math::xform& a, const math::xform& b)
{
    return a.t == b.t && a.q == b.q && a.s == b.s;
}
} // namespace tarvok::animation::motiontest
