#pragma once
// What the animator's passes do after the layers have given the animated values, the root delta and
// the human poses:
// - IntegrateRootMotion moves the body transform (AvatarMemory::m_AvatarX) by the frame's root
//   delta (scaled by the human's m_Scale for a humanoid), for avatars with a human or a root
//   motion bone;
// - EvaluateHumanSkeletonPose turns the human poses into the human skeleton's pose (the workspace's
//   first two skeleton poses) and, when a state asks for IK on the feet, prepares both feet goals;
// - PrepareHumanIK runs the goal and look-at solver when some IK weight is above 0, keeps the feet
//   goals in the memory and resets every IK weight (scripts set them anew each frame);
// - RetargetHumanToAvatarSkeleton lays the human skeleton's pose over the avatar skeleton's output
//   pose, the human root following the avatar node that corresponds to it;
// - SkeletonPoseFromValues and ValuesFromSkeletonPose convert between a skeleton pose and the value
//   array carrying a generic rig's transforms, through one (position, rotation, scale) index triple
//   per node (-1 for a value not animated).
//
// All of it runs inside one animator's evaluation job on that animator's records, allocates
// nothing and reports nothing; an avatar without the records a step needs (no human, no avatar
// skeleton, missing poses) leaves that step undone.

#include <cstdint>

#include "Runtime/Animator/AnimatorMemory.h"

namespace tarvok::animation
{
void IntegrateRootMotion(const AvatarConstant& avatar, const AvatarOutput& output, AvatarMemory& memory);

void EvaluateHumanSkeletonPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output,
                               AvatarMemory& memory, AvatarWorkspace& workspace, const ControllerConstant& controller);

// left: true for the left foot (goal 0), false for the right (goal 1). Gives the goal weights 1
// and spreads it sideways by the human's feet spacing.
void PrepareFootGoal(bool left, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory,
                     AvatarWorkspace& workspace, AvatarOutput& output);

// True when any look-at weight lane, or any goal's position or rotation weight, is above 0.
bool HumanPoseHasIKWeights(const human::HumanPose& pose);

void PrepareHumanIK(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                    AvatarWorkspace& workspace, const ControllerConstant& controller);

void RetargetHumanToAvatarSkeleton(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output,
                                   AvatarMemory& memory, AvatarWorkspace& workspace, const ControllerConstant& controller);

// For each node n from firstNode on (of those the skeleton and the destination both have): when
// nodeFilter is null or nodeFilter[n] is -1, the node's position, rotation and scale come from the
// values through triples[3n .. 3n + 2], or from defaultPose where the index is -1 (or outside the
// value array); other nodes are left unchanged. A node the default pose lacks keeps the
// destination's part where no value feeds it.
void SkeletonPoseFromValues(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                            const ValueArray& values, const int32_t* triples, skeleton::SkeletonPose& destination,
                            const int32_t* nodeFilter, int firstNode);

// For each node and each of its triple entries other than -1 (and inside the value array), the
// value takes the node's position, rotation or scale.
void ValuesFromSkeletonPose(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose, const int32_t* triples,
                            ValueArray& values);
} // namespace tarvok::animation
