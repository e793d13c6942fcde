#include "Runtime/Animator/AvatarConstant.h"

#include "Runtime/Animator/Foundation/SkeletonPose.h"

namespace tarvok::animation
{
uint32_t AvatarSkeletonNodeCount(const AvatarConstant& constant)
{
    const skeleton::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

::SkeletonPose MakeAvatarSkinningView(const AvatarConstant& constant, const Matrix4x4f* worldMatrices)
{
    const skeleton::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (skeleton == nullptr)
        return ::SkeletonPose{worldMatrices, 0, nullptr};
    ::SkeletonPose view = skeleton::MakeSkinningView(*skeleton, worldMatrices);
    if (constant.m_SkeletonNameIDCount == skeleton->m_Count && !constant.m_SkeletonNameIDArray.IsNull())
        view.boneNameHashes = constant.m_SkeletonNameIDArray.Get();
    return view;
}

bool AvatarConstantIsHuman(const AvatarConstant& constant)
{
    const human::Human* human = constant.m_Human.Get();
    return human != nullptr && human::HumanSkeletonNodeCount(*human) > 0;
}
} // namespace tarvok::animation
