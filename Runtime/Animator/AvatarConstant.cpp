/*
 * Computes how many bytes a constant and its records take when laid out one after another in a
 * single block, and answers two questions about its skeleton and human that allow null links.
 * MeasureAvatarConstant passes one running byte count through the helpers, which pad it to a
 * record's alignment and then add the size, so the order of the calls affects the result.
 */
#include "Runtime/Animator/AvatarConstant.h"

namespace tarvok::animation
{
uint32_t AvatarSkeletonNodeCount(const AvatarConstant& constant)
{
    const skeleton::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

namespace
{
// Adds one allocation of size bytes at the alignment its record asks for.
void AddAvatarRecordBytes(size_t& bytes, size_t size, size_t alignment)
{
    if (alignment < 4)
        alignment = 4;
    // Rounds up to a multiple of the alignment, which must be a power of two: 20 bytes at
    // alignment 16 become (20 + 15) & ~15 = 32 before size is added.
    bytes = (bytes + alignment - 1) & ~(alignment - 1);
    bytes += size;
}

template <class T>
void AddAvatarArrayBytes(size_t& bytes, uint32_t count)
{
    // An empty array adds neither bytes nor padding.
    if (count != 0)
        AddAvatarRecordBytes(bytes, count * sizeof(T), alignof(T));
}

void AddSkeletonBytes(size_t& bytes, const skeleton::Skeleton* skeleton)
{
    // Counted even for a null link, because reading makes a default record there; only the arrays
    // depend on the pointer.
    AddAvatarRecordBytes(bytes, sizeof(skeleton::Skeleton), alignof(skeleton::Skeleton));
    if (skeleton == nullptr)
        return;
    AddAvatarArrayBytes<skeleton::Node>(bytes, skeleton->m_Count);
    AddAvatarArrayBytes<uint32_t>(bytes, skeleton->m_Count);
    AddAvatarArrayBytes<skeleton::Axes>(bytes, skeleton->m_AxesCount);
}

void AddPoseBytes(size_t& bytes, const skeleton::SkeletonPose* pose)
{
    AddAvatarRecordBytes(bytes, sizeof(skeleton::SkeletonPose), alignof(skeleton::SkeletonPose));
    if (pose != nullptr)
        AddAvatarArrayBytes<math::xform>(bytes, pose->m_Count);
}
} // namespace

size_t MeasureAvatarConstant(const AvatarConstant& constant)
{
    // In the order the read pass carves them: each link's record, then what it holds.
    size_t bytes = 0;
    AddAvatarRecordBytes(bytes, sizeof(AvatarConstant), alignof(AvatarConstant));
    AddSkeletonBytes(bytes, constant.m_AvatarSkeleton.Get());
    AddPoseBytes(bytes, constant.m_AvatarSkeletonPose.Get());
    AddPoseBytes(bytes, constant.m_DefaultPose.Get());
    AddAvatarArrayBytes<uint32_t>(bytes, constant.m_SkeletonNameIDCount);
    AddAvatarRecordBytes(bytes, sizeof(human::Human), alignof(human::Human));
    const human::Human* humanRecord = constant.m_Human.Get();
    AddSkeletonBytes(bytes, humanRecord != nullptr ? humanRecord->m_Skeleton.Get() : nullptr);
    AddPoseBytes(bytes, humanRecord != nullptr ? humanRecord->m_SkeletonPose.Get() : nullptr);
    // Both hands are added without looking at their links, since a default hand takes the same
    // record size as a filled one.
    AddAvatarRecordBytes(bytes, sizeof(hand::Hand), alignof(hand::Hand));
    AddAvatarRecordBytes(bytes, sizeof(hand::Hand), alignof(hand::Hand));
    if (humanRecord != nullptr)
    {
        AddAvatarArrayBytes<human::Handle>(bytes, humanRecord->m_HandlesCount);
        AddAvatarArrayBytes<human::Collider>(bytes, humanRecord->m_ColliderCount);
    }
    AddAvatarArrayBytes<int32_t>(bytes, constant.m_HumanSkeletonIndexCount);
    AddAvatarArrayBytes<int32_t>(bytes, constant.m_HumanSkeletonReverseIndexCount);
    AddSkeletonBytes(bytes, constant.m_RootMotionSkeleton.Get());
    AddPoseBytes(bytes, constant.m_RootMotionSkeletonPose.Get());
    AddAvatarArrayBytes<int32_t>(bytes, constant.m_RootMotionSkeletonIndexCount);
    // A chained allocator asks for a request's worst-case alignment padding on top of its size.
    return bytes + 15;
}

bool AvatarConstantIsHuman(const AvatarConstant& constant)
{
    const human::Human* human = constant.m_Human.Get();
    // The pointer is tested first, so a constant without a human answers false.
    return human != nullptr && human::HumanSkeletonNodeCount(*human) > 0;
}
} // namespace tarvok::animation
