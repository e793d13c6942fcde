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
} // namespace tarvok::human
