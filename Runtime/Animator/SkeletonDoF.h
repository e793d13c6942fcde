#pragma once
// A skeleton node's local rotation as its three degrees of freedom (x twist, y and z swing, each
// normally in [-1, 1], mapped onto the node's angular limits) and back, through the node's Axes:
//
// - SkeletonSetDoF writes the node's local q from the values: without axes q = normalize(x, y, z,
//   1); axes of type 3 read the values as Euler angles in radians, E = Rz(z)·Ry(y)·Rx(x); other
//   types map each value onto an angle by the limits (value × m_Max above 0, −value × m_Min below;
//   a limit of the wrong sign passes the value through as radians, a limit of 0 gives 0), halve
//   it on the single-precision grid of |a|/2 + π/2, clamp the half angle to [-1.57079542,
//   1.57079732] and take a rational tangent; the three tangents, mirrored where m_Sgn's sign bit
//   is set, compose as swing · twist (type 1), twist · swing (type 2) or plainly; then
//   q = m_PreQ · Q · conj(m_PostQ).
// - SkeletonGetDoF is the inverse: without axes (x, y, z) / w as stored (w = 0 read as 1e-6);
//   type 3 extracts Euler angles (the poles at |x·z − w·y| ≥ 0.499998987) and divides by the
//   limits; other types undo the composition and take 2·atan of each tangent. Lane w is 0.
// - SkeletonAlign turns a rotation by the shortest arc that brings its bone axis (the x axis of
//   rotation · m_PostQ) onto the reference's, keeping its twist about that axis. Opposite bone
//   axes take the half turn about a perpendicular axis.
//
// Node indices outside the skeleton or the pose are skipped (GetDoF gives 0); an axes index
// outside the axes array reads as no axes. Collapsed quaternions normalise to the identity, so
// no input gives a NaN from a finite one. Nothing allocates; the single-value arithmetic is done
// lane by lane in one fixed order, the same for every caller.

#include "Runtime/Animator/Skeleton.h"

namespace tarvok::skeleton
{
// The node's axes, null when it has none (or the index lies outside the arrays).
const Axes* SkeletonNodeAxes(const Skeleton& skeleton, int index);

void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& pose, const float4& values, int index);
float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& pose, int index);
// The conversions themselves, for one node's axes (null: no axes).
float4 AxesValuesToRotation(const Axes* axes, const float4& values);
float4 AxesRotationToValues(const Axes* axes, const float4& q);
// The values that SetDoF reads for what GetDoF gave: the same, except for type 3 axes, whose
// GetDoF divides by the limits while SetDoF reads radians; those are multiplied back.
float4 AxesValuesForSet(const Axes* axes, const float4& values);

void SkeletonAlign(const Skeleton& skeleton, const float4& reference, float4& rotation, int index);
} // namespace tarvok::skeleton
