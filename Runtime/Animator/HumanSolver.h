#pragma once
// The human solver as the animator's pose passes use it, without the body frame, IK or twist:
// - HumanPoseToSkeletonPose copies the pose into outPose, puts rootX in front of its root (the
//   root's translation scaled by the human's m_Scale) and of its four goals (the feet goals moved
//   back one foot length along their own x axis), starts the skeleton from the human's default
//   pose, folds the muscles of a missing neck, chest or shoulder into their neighbours, sets every
//   bound body bone's local rotation from its muscles (SetBoneMuscleRotation) and both hands'
//   fingers, computes the global pose, lays finalPose's muscles over the local pose when given, and
//   gives node 0 the pose's root. The hips keep the placement of the default pose: the body frame
//   (mass centre and body rotation) that would tie them to the root is not computed.
// - SolveHumanIK does nothing: goals and look-at with weights above 0 are not solved (with all
//   weights 0 there is nothing to solve in any case).
// - ApplyHumanTwist leaves the pose as it is: the twist shares are not distributed.
//
// Nothing here allocates or reports; skeleton node indices outside the poses are skipped.

#include "Runtime/Animator/Foundation/HumanPose.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Skeleton.h"

namespace tarvok::human
{
// Per body bone the muscles driving its local z, y and x lanes (-1: none).
extern const int32_t kBoneMuscleIndex[kBodyBoneCount][3];

// Folds the muscles of a missing neck (into the head), chest (into the spine) and shoulders (into
// the upper arms) and zeroes the folded ones.
void HumanFixMissingBones(const Human& human, HumanPose& pose);
// The local rotation of one bound body bone from its muscles; an unbound bone is left alone.
void HumanSetBoneMuscles(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose, int bone);
// Bones 1 to 23, then the fingers of each hand the human has.
void HumanMusclesToSkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose);

// pose and finalPose are read (finalPose may be null; it must not be outPose's storage: callers
// pass a copy). outPose, localPose and globalPose are written.
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* finalPose, const xform& rootX,
                             HumanPose& outPose, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose);
void SolveHumanIK(const Human& human, HumanPose& pose, skeleton::SkeletonPose& localPose,
                  skeleton::SkeletonPose& globalPose, skeleton::SkeletonPose& scratchPose);
void ApplyHumanTwist(const Human& human, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& scratchPose);
} // namespace tarvok::human
