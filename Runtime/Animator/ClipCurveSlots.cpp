/*
 * Turns built-in slot numbers into curve values by way of the clip's m_IndexArray, which gives the
 * curve number behind a slot. Both public pose functions wrap the caller's array in a
 * ClipSlotReader and hand it to FillHumanPose, so they differ in nothing but the stride. The
 * reader keeps a reference and a bare pointer and copies no values.
 */
#include "Runtime/Animator/ClipCurveSlots.h"

#include "Runtime/Animation/Clip.h"
#include "Runtime/Animator/CurveSlots.h"

namespace tarvok::animation
{
bool ClipHasMotionCurves(const ClipMuscleConstant& clip)
{
    for (int slot = kMotionSlotBegin; slot < kRootSlotBegin; ++slot)
        if (clip.m_IndexArray[slot] != -1)
            return true;
    return false;
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& clip)
{
    const Clip* curves = clip.m_Clip.Get();
    return curves != nullptr ? GetClipCurveTotal(*curves) : 0;
}

namespace
{
// Reads slot values of one clip: stride 1 for plain values, 2 for pairs.
struct ClipSlotReader
{
    const ClipMuscleConstant& clip;
    const float* values;
    uint32_t count;
    uint32_t stride;

    float Read(int slot, float missing) const
    {
        const int32_t curve = clip.m_IndexArray[slot];
        // The bound is in curves, not floats: with stride 2, curve 3 is checked as 3 but read from
        // values[6].
        if (curve < 0 || static_cast<uint32_t>(curve) >= count)
            return missing;
        return values[static_cast<size_t>(curve) * stride];
    }
    math::float4 Translation(int slot) const { return {Read(slot, 0), Read(slot + 1, 0), Read(slot + 2, 0), 0.0f}; }
    math::float4 Rotation(int slot) const
    {
        // With all four curves missing this is (0, 0, 0, 1), the identity; a default w of 0 would
        // leave a zero vector, which has no direction to normalise.
        return math::normalize(math::float4(Read(slot, 0), Read(slot + 1, 0), Read(slot + 2, 0), Read(slot + 3, 1)));
    }
};

void FillHumanPose(const ClipSlotReader& reader, human::HumanPose& pose)
{
    pose.m_RootX.t = reader.Translation(kRootSlotBegin);
    pose.m_RootX.q = reader.Rotation(kRootSlotBegin + 3);
    pose.m_RootX.s = math::float4(1.0f);
    for (int goal = 0; goal < human::kLastGoal; ++goal)
    {
        // A goal takes seven slots, three of translation and then four of rotation: goal 2 starts
        // 14 past kGoalSlotBegin and its rotation 17 past it.
        const int slot = kGoalSlotBegin + 7 * goal;
        pose.m_GoalArray[goal].m_X.t = reader.Translation(slot);
        pose.m_GoalArray[goal].m_X.q = reader.Rotation(slot + 3);
    }
    for (size_t muscle = 0; muscle < human::kHumanDoFCount; ++muscle)
        pose.m_DoFArray[muscle] = reader.Read(kMuscleSlotBegin + static_cast<int>(muscle), 0.0f);
    for (size_t finger = 0; finger < hand::kHandDoFCount; ++finger)
    {
        pose.m_LeftHandPose.m_DoFArray[finger] = reader.Read(kLeftHandSlotBegin + static_cast<int>(finger), 0.0f);
        pose.m_RightHandPose.m_DoFArray[finger] = reader.Read(kRightHandSlotBegin + static_cast<int>(finger), 0.0f);
    }
}
} // namespace

void HumanPoseFromClipValues(const ClipMuscleConstant& clip, const float* values, uint32_t valueCount,
                             human::HumanPose& pose)
{
    FillHumanPose({clip, values, valueCount, 1}, pose);
}

void HumanPoseFromClipValuePairs(const ClipMuscleConstant& clip, const float* values, uint32_t valueCount,
                                 human::HumanPose& pose)
{
    FillHumanPose({clip, values, valueCount, 2}, pose);
}
} // namespace tarvok::animation
