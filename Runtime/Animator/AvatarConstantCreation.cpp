/*
 * Builds an avatar constant from parts the caller owns and takes it down again. Creation stores
 * the part pointers first, then fills the index tables by one of two branches, chosen by whether a
 * human is given; a table that cannot be allocated is left out and the constant is still returned.
 * Destruction gives back what creation took from the allocator, so both calls need the same one.
 * The rename registration stands apart and shares no state with the rest.
 */
#include "Runtime/Animator/AvatarConstantCreation.h"

#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace tarvok::animation
{
AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* skeletonPose,
                                     skeleton::SkeletonPose* defaultPose, human::Human* human,
                                     skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const math::xform& rootMotionBoneX, memory::Allocator& allocator)
{
    AvatarConstant* constant = allocator.Construct<AvatarConstant>(16);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton = skeleton;
    constant->m_AvatarSkeletonPose = skeletonPose;
    constant->m_DefaultPose = defaultPose;
    constant->m_Human = human;
    constant->m_RootMotionSkeleton = rootMotionSkeleton;
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;

    // A missing avatar skeleton maps nothing: every entry of a table into it is −1.
    const skeleton::Skeleton noNodes;
    const skeleton::Skeleton& avatarSkeleton = skeleton != nullptr ? *skeleton : noNodes;
    if (human != nullptr)
    {
        // A human settles the branch even when its skeleton is null or has no nodes: the
        // root-motion table is not built as a substitute.
        const skeleton::Skeleton* humanSkeleton = human->m_Skeleton.Get();
        const uint32_t humanCount = humanSkeleton != nullptr ? humanSkeleton->m_Count : 0;
        int32_t* indices = humanCount != 0 ? allocator.ConstructArray<int32_t>(humanCount, 4) : nullptr;
        if (indices != nullptr)
        {
            skeleton::BuildSkeletonIndexArray(indices, *humanSkeleton, avatarSkeleton);
            // Pointer and count are set together, after the table is filled, so a failed
            // allocation does not leave a count without its table.
            constant->m_HumanSkeletonIndexArray = indices;
            constant->m_HumanSkeletonIndexCount = humanCount;
            int32_t* reverse =
                avatarSkeleton.m_Count != 0 ? allocator.ConstructArray<int32_t>(avatarSkeleton.m_Count, 4) : nullptr;
            if (reverse != nullptr)
            {
                // Reads the forward table, so it must come after the call that fills it.
                skeleton::BuildSkeletonReverseIndexArray(reverse, indices, *humanSkeleton, avatarSkeleton);
                constant->m_HumanSkeletonReverseIndexArray = reverse;
                constant->m_HumanSkeletonReverseIndexCount = avatarSkeleton.m_Count;
            }
        }
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && rootMotionSkeleton->m_Count != 0)
    {
        int32_t* indices = allocator.ConstructArray<int32_t>(rootMotionSkeleton->m_Count, 4);
        if (indices != nullptr)
        {
            skeleton::BuildSkeletonIndexArray(indices, *rootMotionSkeleton, avatarSkeleton);
            constant->m_RootMotionSkeletonIndexArray = indices;
            constant->m_RootMotionSkeletonIndexCount = rootMotionSkeleton->m_Count;
        }
    }
    return constant;
}

void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The table pointers are read out of the constant, so the constant itself has to go last.
    allocator.Deallocate(constant->m_RootMotionSkeletonIndexArray.Get());
    allocator.Deallocate(constant->m_HumanSkeletonReverseIndexArray.Get());
    allocator.Deallocate(constant->m_HumanSkeletonIndexArray.Get());
    allocator.Deallocate(constant);
}

void RegisterAvatarConstantRenames()
{
    // These names are plain strings the compiler does not check: renaming either member means
    // changing its string here too.
    RegisterFieldNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}
} // namespace tarvok::animation
