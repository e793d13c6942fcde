#pragma once
// Building skeletons and avatars in code from a description of a transform hierarchy: the data
// builder's demo avatars and the tests' fixtures share these.
//
// A hierarchy is a list of bones below the avatar's root (the transform that holds the animator).
// Node 0 of every skeleton built here is that root (path hash 0); bone i becomes node i + 1. A
// bone's path is the names from the root down to it joined by "/", its id the CRC-32 of that path;
// its name id the CRC-32 of its own name. A bone may be bound to a human bone number (0 … 53).
//
// A generic avatar has the hierarchy as its skeleton with the bones' local transforms as both
// poses and no human. A humanoid avatar also carries a human whose skeleton holds the root, every
// bound bone and the ancestors of bound bones (in hierarchy order); its bound nodes get joint axes
// (swing-twist, limits from the bone's kind, the bone frame's x along the bone and y backward, zero
// values at the rest rotation, length the distance to the bone's first child, 0.05 without one),
// and the tables between the two skeletons are filled as constant creation fills them.
//
// Every record comes from the given allocator; nothing is checked beyond what would make a broken
// constant: a bone whose parent does not come before it, or a human bone bound twice, makes the
// build fail (null, reported).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animator/AvatarConstant.h"

class Avatar;

namespace tarvok::animation
{
struct BoneDescription
{
    std::string name;
    // Index of the parent bone in the list (it must come earlier), -1 for a child of the root.
    int parent = -1;
    math::xform local;
    // The human bone number bound to this bone, -1 for none.
    int humanBone = -1;
};

using PathTable = std::map<uint32_t, std::string>;

// "Hips/Spine/Chest" for the bone (the root's path is "").
std::string BonePath(const std::vector<BoneDescription>& bones, int bone);

// The hierarchy as a skeleton: nodeCount = bones + 1, ids the path hashes, no axes. Null when a
// parent does not precede its bone.
skeleton::Skeleton* BuildSkeletonFromHierarchy(const std::vector<BoneDescription>& bones, memory::Allocator& allocator);
// The local transforms of the bones (the root's identity) as a pose of bones + 1 transforms.
skeleton::SkeletonPose* BuildHierarchyPose(const std::vector<BoneDescription>& bones, memory::Allocator& allocator);

// Generic: skeleton, both poses, name ids (the root's from rootName). paths, when given, receives
// every node's path by its hash (the avatar's table of strings).
AvatarConstant* BuildGenericAvatarConstant(const std::vector<BoneDescription>& bones, const char* rootName,
                                           memory::Allocator& allocator, PathTable* paths = nullptr);
// Humanoid: as generic, plus the human of the bound bones. Null when no body bone is bound.
AvatarConstant* BuildHumanoidAvatarConstant(const std::vector<BoneDescription>& bones, const char* rootName,
                                            memory::Allocator& allocator, PathTable* paths = nullptr);

// Builds the constant into the avatar's allocator and sets it with its table of strings.
bool BuildAvatar(Avatar& avatar, const std::vector<BoneDescription>& bones, bool humanoid);

// A humanoid hierarchy of our own: 21 body bones (hips to toes, both arms to the hands), thumb and
// index finger of both hands (12 finger bones) and one unbound bone ("Ponytail" below the head),
// about 1.7 units tall with the hips at 1.0, facing +z.
std::vector<BoneDescription> DemoHumanoidHierarchy();

// One line about the avatar: "4 bones, generic", "34 bones, human with 54 bone slots (33 bound,
// hands: left, right), 92 muscles", or "no avatar constant". Bones are the nodes below the root.
std::string DescribeAvatar(const Avatar& avatar);
} // namespace tarvok::animation
