#pragma once
// Avatar constants made from parts at run time: the empty constant of an animator that has no
// avatar, and constants the tests and the data builder assemble from skeletons, poses and a human.
// Creation links the parts (they must outlive the constant) and builds the tables that map the
// human's skeleton, or else the root-motion chain, onto the avatar skeleton by node id; destruction
// frees only those tables and the constant.
//
// Also the former stored names of the constant's first two fields, registered with the animator
// classes' set-up so that older files still load.

#include <cstdint>

#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"

namespace tarvok::animation
{
// Every argument but the allocator may be null (or −1 for the bone index). With a human whose
// skeleton has nodes: m_HumanSkeletonIndexArray (per human node, the first avatar node with the
// same id, −1 when none) and m_HumanSkeletonReverseIndexArray (per avatar node, the human node
// that maps to it, a later one winning, −1 when none). Otherwise, with a root-motion bone:
// m_RootMotionSkeletonIndexArray (per root-motion node, the avatar node with the same id). Tables
// of 0 entries stay null.
AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* skeletonPose,
                                     skeleton::SkeletonPose* defaultPose, human::Human* human,
                                     skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const math::xform& rootMotionBoneX, memory::Allocator& allocator);
// Frees the three tables creation made, then the constant; the linked parts stay. Null is ignored.
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);

// Older files named m_AvatarSkeleton "m_Skeleton" and m_AvatarSkeletonPose "m_SkeletonPose".
void RegisterAvatarConstantRenames();
} // namespace tarvok::animation
