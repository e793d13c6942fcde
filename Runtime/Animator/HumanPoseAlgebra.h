#pragma once
// The arithmetic of human poses: copies (whole or through a body mask), the difference of two
// poses, a pose scaled by a weight, the composition of two poses, the left/right mirror, the
// weighted blend of many poses and the laying of a layer's pose over another, overriding or
// adding, where a body mask selects.
//
// Every operation works on the parts of a pose: the root, the four goals' transforms (m_X), the 52
// body muscles and the 20 finger values of each hand. The look-at, the goal weights and the hands'
// grab transform and grab controls are never read or written. A rotation that sums to (almost)
// nothing normalises to the identity, never to zero or NaN. Nothing here allocates; a
// destination may be one of the sources.

#include "Runtime/Animator/Foundation/HumanPose.h"
#include "Runtime/Animator/HumanPoseMask.h"

namespace tarvok::human
{
// The muscles and both hands' finger values; unless musclesOnly, also the root and the goal
// transforms.
void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool musclesOnly);
// A full mask (both words exactly) copies as CopyHumanPose(destination, source, false); otherwise
// each part whose bit is set is copied and each other part is cleared (values 0, transforms identity).
void CopyHumanPoseMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);

// pose relative to reference: transforms (conj(r.q) rotating (p.t − r.t), normalise(conj(r.q)·p.q),
// scale 1), values p − r.
void SubtractHumanPose(HumanPose& destination, const HumanPose& pose, const HumanPose& reference);
// Transforms weighted (WeightXform), values × weight.
void WeightHumanPose(HumanPose& destination, const HumanPose& pose, float weight);
// Transforms a·b, values a + b.
void ComposeHumanPoses(HumanPose& destination, const HumanPose& a, const HumanPose& b);
// The left/right mirror: leg and arm muscles exchange sides, the centre muscles that turn or tilt
// change sign, feet and hands exchange their goal transforms (each mirrored and turned half about
// y for a foot, about z for a hand), the root is mirrored across the x = 0 plane and the hands'
// finger values exchange places.
void MirrorHumanPose(HumanPose& destination, const HumanPose& source);
// The weighted blend of count poses: translations and values summed by weight, scales multiplied
// by their weighted powers, rotations summed in one hemisphere with the missing weight (1 − Σw,
// within [0, 1]) given to the identity, then normalised. Count 0 gives the identity pose.
void BlendHumanPoses(HumanPose& destination, const HumanPose* const* poses, const float* weights, int count);
// Lays source over destination by weight where the mask selects (nothing for a weight that is not
// above 0); a weight of 1 or more takes source's parts as they are.
void BlendHumanPoseLayer(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask);
// Adds source weighted by weight onto destination where the mask selects (nothing for a weight
// that is not above 0): transforms destination · WeightXform(source), values destination + w·source.
void AddHumanPoseLayer(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask);

// A transform scaled by a weight: (t·w, normalise(w·q.x, w·q.y, w·q.z, q.w), sign(s)·|s|^w per lane).
math::xform WeightXform(const math::xform& x, float weight);
// The left/right mirror of a transform: ((−t.x, t.y, t.z), (q.x, −q.y, −q.z, q.w), s).
math::xform MirrorXform(const math::xform& x);
} // namespace tarvok::human
