/*
 * Puts human poses back to rest, either whole through the member initialisers or only in the parts
 * that pose arithmetic touches.
 */
#include "Runtime/Animator/Foundation/HumanPose.h"

#include <new>

namespace tarvok::human
{
void InitHumanPose(HumanPose* pose)
{
    new (pose) HumanPose();
}

void ResetHumanPose(HumanPose* pose)
{
    *pose = HumanPose();
}

void ClearHumanPose(HumanPose& pose)
{
    pose.m_RootX = math::xform();
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = math::xform();
    for (float& value : pose.m_DoFArray)
        value = 0.0f;
    // One index serves both hands, since their arrays have the same length.
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = 0.0f;
        pose.m_RightHandPose.m_DoFArray[i] = 0.0f;
    }
}
} // namespace tarvok::human
