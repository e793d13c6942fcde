#include "Runtime/Animator/AvatarConstant.h"

namespace tarvok::animation
{
uint32_t AvatarSkeletonNodeCount(const AvatarConstant& constant)
{
    const skeleton::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

bool AvatarConstantIsHuman(const AvatarConstant& constant)
{
    const human::Human* human = constant.m_Human.Get();
    return human != nullptr && human::HumanSkeletonNodeCount(*human) > 0;
}
} // namespace tarvok::animation
