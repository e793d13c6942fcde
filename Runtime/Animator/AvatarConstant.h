#pragma once
// The avatar constant: the relocatable blob of an Avatar (layout version 3). The avatar skeleton
// (every bone of the character, node 0 the root) with its reference and default local poses, one
// name id per bone (the CRC-32 of the bone's own name), the optional human description with the
// tables that map its skeleton onto the avatar skeleton both ways, and the root-motion bone with
// the chain from the root down to it.
//
// A new constant has every link null, every array empty, m_RootMotionBoneIndex -1 and an
// identity m_RootMotionBoneX. Stored form "AvatarConstant" through ConstantStream (Avatar.h).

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
    static constexpr size_t kStreamSize = 4 * 4 + 4 + 48;
    template <class Stream>
    void Transfer(Stream& stream)
    {
        stream.SetVersion(kVersion);
        stream.Link(m_AvatarSkeleton, "m_AvatarSkeleton");
        stream.Link(m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
        stream.Link(m_DefaultPose, "m_DefaultPose");
        stream.Vector(m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
        stream.Link(m_Human, "m_Human");
        stream.Vector(m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
        stream.Vector(m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
        stream.Value(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        stream.Value(m_RootMotionBoneX, "m_RootMotionBoneX");
        stream.Link(m_RootMotionSkeleton, "m_RootMotionSkeleton");
        stream.Link(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
        stream.Vector(m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
        stream.Align();
    }
};

// The avatar skeleton's node count (0 without a skeleton).
uint32_t AvatarSkeletonNodeCount(const AvatarConstant& constant);
// Whether the constant carries a human whose skeleton has at least one node.
bool AvatarConstantIsHuman(const AvatarConstant& constant);
} // namespace tarvok::animation
