#pragma once
// Editing operations on the keyframe curves of clips and scripts (the curves themselves, their
// insertion, removal and evaluation are the core's, Runtime/Core/AnimationCurve.h):
//   smoothing tangents and adding a key with smooth tangents (the script AnimationCurve.AddKey,
//   SmoothTangents), moving a key (MoveKey), cutting a time range out of a curve, closing a curve
//   with a loop frame, making quaternion curves continuous, and writing one float curve into one
//   component of a vector or quaternion curve (AnimationClip::SetCurve).
// Every operation that changes keys invalidates the curve's evaluation caches.

#include "Runtime/Core/AnimationCurve.h"

class AnimationClip;

// The tangent of key index from its neighbours' slopes: weight 0 averages both sides, +1 takes the
// previous segment only, -1 the next only; the first and last key take their one segment. Both
// slopes become the result. Nothing with fewer than 2 keys or an index outside the keys.
template <class T>
void SmoothTangents(AnimationCurveTpl<T>& curve, int index, float weight);
// The same with key 0 and the last key seeing each other across the loop: their neighbours are
// key n - 2 (before) and key 1 (after).
template <class T>
void SmoothTangentsWrapped(AnimationCurveTpl<T>& curve, int index, float weight);

// Inserts (time, value) with zero slopes and smooths it and its neighbours (weight 0). The new
// key's index, or -1 when a key with that time exists (nothing changes).
int AddKeySmoothed(AnimationCurve& curve, float time, float value);

// Moves key index to key (its time and all): the key is taken out and put back at its new time.
// A new time within 0.00001 of a remaining neighbour (inside the key range), or exactly on the
// first or last remaining key's time, keeps the old time instead, so the key is never lost to a
// collision. The key's new index; -1 for an index outside the keys.
int MoveKey(AnimationCurve& curve, int index, const Keyframe& key);

// The key at time t on the Hermite segment from a to b, both slopes set to its derivative; before
// the segment a's value, after it b's, with zero slopes. Stepped keys hold a's value.
template <class T>
KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float t);

// Copies the part of source between start and end (clamped into its key range) into destination,
// with interpolated keys at the cut ends and times counted from start. False (destination
// unchanged) when source has fewer than 2 keys or the clamped range is shorter than 0.001.
template <class T>
bool ExtractCurveRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float start, float end);

// Appends a key at time repeating the first key (value, and its out-slope on both sides), then
// smooths key 0 and the last key across the loop. Nothing with fewer than 2 keys.
template <class T>
void AddLoopFrame(AnimationCurveTpl<T>& curve, float time);

// Flips every quaternion that lies on the other hemisphere from the key before it, then smooths
// every key (weight 0). Nothing with fewer than 2 keys.
void EnsureQuaternionContinuity(QuaternionKeyframeCurve& curve);
// The last key alone: flipped to the hemisphere of the key before it, then smoothed across the
// loop. Used after a quaternion loop frame.
void EnsureQuaternionLoopFrameContinuity(QuaternionKeyframeCurve& curve);

// Writes the float curve into component (0 = x ...) of the vector or quaternion curve: keys are
// added where the float curve has keys, and every key's component takes the float curve's value
// and slope at its time. Component 0 also takes the float curve's wrap modes.
template <class T>
void SetComponentFromFloatCurve(const AnimationCurve& floatCurve, int component, AnimationCurveTpl<T>& curve);

// Copies the curves of source between t0 and t1 (in either order) into destination's lists, with
// clamped wrap modes, and with addLoopFrame a loop frame one sample past the end. Curves whose
// extraction fails are left out.
void CopyCurvesInRange(const AnimationClip& source, AnimationClip& destination, float t0, float t1, bool addLoopFrame);
