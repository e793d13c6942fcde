#pragma once
// The avatar constant: the relocatable blob of an Avatar (layout version 3). The avatar skeleton
// (every bone of the character, node 0 the root) with its reference and default local poses, one
// name id per bone (the CRC-32 of the bone's own name), the optional human description with the
// tables that map its skeleton onto the avatar skeleton both ways, and the root-motion bone with
// the chain from the root down to it.
//
// A new constant has every link null, every array empty, m_RootMotionBoneIndex -1 and an
// identity m_RootMotionBoneX. Stored form "AvatarConstant" (Avatar.h).

#include <cstddef>
#include <cstdint>

#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Skeleton.h"

namespace tarvok::animation
{
using math::xform;

struct alignas(16) AvatarConstant
{
    static constexpr int kVersion = 3;

    OffsetPtr<skeleton::Skeleton> m_AvatarSkeleton;
    OffsetPtr<skeleton::SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<skeleton::SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<human::Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<skeleton::Skeleton> m_RootMotionSkeleton;
    OffsetPtr<skeleton::SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    static const char* GetTypeString() { return "AvatarConstant"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kStoredByteSize = 4 * 4 + 4 + 48;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        TransferOffsetPtr(transfer, "m_AvatarSkeleton", m_AvatarSkeleton);
        TransferOffsetPtr(transfer, "m_AvatarSkeletonPose", m_AvatarSkeletonPose);
        TransferOffsetPtr(transfer, "m_DefaultPose", m_DefaultPose);
        TransferOffsetArray(transfer, "m_SkeletonNameIDArray", m_SkeletonNameIDCount, m_SkeletonNameIDArray);
        TransferOffsetPtr(transfer, "m_Human", m_Human);
        TransferOffsetArray(transfer, "m_HumanSkeletonIndexArray", m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray);
        TransferOffsetArray(transfer, "m_HumanSkeletonReverseIndexArray", m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray);
        transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
        TransferOffsetPtr(transfer, "m_RootMotionSkeleton", m_RootMotionSkeleton);
        TransferOffsetPtr(transfer, "m_RootMotionSkeletonPose", m_RootMotionSkeletonPose);
        TransferOffsetArray(transfer, "m_RootMotionSkeletonIndexArray", m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray);
        transfer.Align();
    }
};

// The bytes the constant's records take in memory when read in stored order (every link stored,
// a null one as a record with its defaults), with each record's alignment and the slack a chained
// allocator asks of the last request: a block of this size holds the whole constant as read.
size_t MeasureAvatarConstant(const AvatarConstant& constant);

// The avatar skeleton's node count (0 without a skeleton).
uint32_t AvatarSkeletonNodeCount(const AvatarConstant& constant);
// Whether the constant carries a human whose skeleton has at least one node.
bool AvatarConstantIsHuman(const AvatarConstant& constant);
} // namespace tarvok::animation
