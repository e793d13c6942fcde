#pragma once
// The two-bone limb solver on a chain top → middle → end (the top the middle's parent, the middle
// the end's parent) of one skeleton, over its local and global poses:
//
// - SkeletonLimbStretch lengthens a limb whose target lies nearly out of reach: with L1, L2 the
//   two bone lengths, D the distance from the top to the target and r = D / (L1 + L2), once r
//   exceeds 1 − s (s = stretch.x) the middle's and the end's local translations are multiplied
//   lane by lane by 1 + s·c², c = clamp((r − (1 − s)) / 2s, 0, 1): nothing below (1 − s) limb
//   lengths, a factor 1 + s from (1 + s) on. A lane whose share is 0 or less stays unscaled.
// - SkeletonTwoBoneSolve bends the middle joint (its second value cleared, its third scaled to
//   90 per cent first, so that its bending plane is its own) until the chain spans the distance to
//   the target, blends that bend in by the weight, then swings the top joint by the shortest arc
//   that puts the end on the line to the target, blended by 1 − (1 − weight)^4. On entry the
//   globals of the top and its ancestors must be current; on return the top's global rotation is
//   the new one, the middle's and end's globals those before the swing (recompute the chain from
//   the end with stop node top when they are needed).
//
// Degenerate chains are handled without NaN: a zero-length bone or an index outside the poses
// leaves everything as it was; a straight middle joint bends about its own z axis (through its
// axes, else any axis perpendicular to the upper bone); a target at the top node does not swing.
// Nothing allocates.

#include "Runtime/Animator/Skeleton.h"

namespace tarvok::skeleton
{
void SkeletonTwoBoneSolve(const Skeleton& skeleton, int top, int middle, int end, const float4& target, float weight,
                          SkeletonPose& localPose, SkeletonPose& globalPose);
void SkeletonLimbStretch(const Skeleton& skeleton, int top, int middle, int end, const float4& target, const float4& stretch,
                         SkeletonPose& localPose, const SkeletonPose& globalPose);
} // namespace tarvok::skeleton
