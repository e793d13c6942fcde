#pragma once
// The human solver: from a human pose (muscles, root, goals, look-at) to the human skeleton's
// local and global poses, then goals, look-at and limb twist on those poses.
//
// - HumanPoseToSkeletonPose copies the pose into outPose, puts rootX in front of its root (the
//   root's translation scaled by the human's m_Scale) and of its four goals (the feet goals moved
//   back one foot length along their own x axis), starts the skeleton from the human's default
//   pose, folds the muscles of a missing neck, chest or shoulder into their neighbours, sets every
//   bound body bone's local rotation from its muscles (SkeletonSetDoF) and both hands' fingers,
//   computes the global pose, and places the hips so that the body frame of the muscle-posed body
//   (its mass centre and body rotation) coincides with the root; then lays finalPose's muscles
//   over the local pose when given (the hips keep the placement from pose) and gives node 0 the
//   pose's root. globalPose stays as computed before the hips were placed.
// - HumanSolveGoalsAndLookAt turns spine, chest, neck, head and eyes toward m_LookAtPosition by
//   the four look-at weights (clamp, body, head, eyes), then pulls each goal's end bone to the
//   goal position (limb stretch, then the two-bone solver) and all goals' end bones to their
//   rotations, moving the end's twist onto the middle bone. It needs the whole global pose current
//   on entry and keeps the globals of the chains it touches current.
// - HumanTwistSolve shares each arm and leg segment's twist between the bone and its child by the
//   human's twist shares (lower segments before upper ones), the child keeping its orientation.
//
// A human whose required bones (hips, legs, feet, spine, head, arms, hands) are not all bound, or
// whose bone indices lie outside its skeleton or default pose, is invalid: HumanIsValid says so
// (ReportInvalidHuman names the first fault, for the avatar's set-up to report once), and the
// passes then do nothing but copy the pose, its root and goals (HumanPoseToSkeletonPose leaves
// the local pose at the default pose under the root). Nothing here allocates; skeleton node
// indices outside the poses are skipped, and collapsed rotations become the identity, never NaN.

#include "Runtime/Animator/Foundation/HumanPose.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Skeleton.h"

namespace tarvok::human
{
// Per body bone the muscles driving its local z, y and x lanes (-1: none).
extern const int32_t kBoneMuscleIndex[kBodyBoneCount][3];
// The body bones every valid human binds.
inline constexpr int kRequiredBones[] = {kHips,         kLeftUpperLeg,  kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg,
                                         kLeftFoot,     kRightFoot,     kSpine,         kHead,         kLeftUpperArm,
                                         kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand,     kRightHand};

bool HumanIsValid(const Human& human);
// Reports (ORVEL_ERROR, naming the avatar) why a human is invalid; false then, true for a valid one.
bool ReportInvalidHuman(const Human& human, const char* avatarName);

// Folds the muscles of a missing neck (into the head), chest (into the spine) and shoulders (into
// the upper arms) and zeroes the folded ones.
void HumanFixMissingBones(const Human& human, HumanPose& pose);
// The local rotation of one bound body bone from its muscles; an unbound bone is left alone.
void HumanSetBoneMuscles(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose, int bone);
// Bones 1 to 23, then the fingers of each hand the human has.
void HumanMusclesToSkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose);

// The body frame of a global pose of a valid human: the mass centre of one bone, of the whole
// body (the masses of the bound bones; all masses 0 give the zero vector), and the body rotation
// (right from the legs and arms, up from the hips to the shoulders) relative to the human's m_RootX.
float4 HumanBoneMassCenter(const Human& human, const skeleton::SkeletonPose& globalPose, int bone);
float4 HumanComputeMassCenter(const Human& human, const skeleton::SkeletonPose& globalPose);
float4 HumanComputeBodyRotation(const Human& human, const skeleton::SkeletonPose& globalPose);

// pose and finalPose are read (finalPose may be null; it must not be outPose's storage: callers
// pass a copy). outPose, localPose and globalPose are written.
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* finalPose, const xform& rootX,
                             HumanPose& outPose, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose);

// The rotation of a node's bone-axis frame (q · m_PostQ) and back (q · conj(m_PostQ)).
float4 NodeBoneAxisRotation(const Human& human, int node, const float4& q);
float4 NodeFromBoneAxisRotation(const Human& human, int node, const float4& q);
// The turn about pivot that brings the point the frame r looks at from origin (along −axis, as far
// as the target is) onto the target, its vector part scaled by weight.
float4 LookAtRotation(const float4& pivot, const float4& origin, const float4& r, const float4& axis, const float4& target,
                      float weight);
// Gives the goal's end bone the global rotation q and moves the twist that results onto its middle bone.
void HumanSolveEndRotation(const Human& human, const float4& q, int goal, skeleton::SkeletonPose& localPose,
                           skeleton::SkeletonPose& globalPose, skeleton::SkeletonPose& scratchPose);
void HumanTransferEndTwist(const Human& human, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& scratchPose,
                           int middle, int end);
void HumanSolveGoalsAndLookAt(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose,
                              skeleton::SkeletonPose& globalPose, skeleton::SkeletonPose& scratchPose);

void HumanTwistSegment(const Human& human, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& scratchPose, int bone,
                       int child, float share);
void HumanTwistSolve(const Human& human, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& scratchPose);
} // namespace tarvok::human
