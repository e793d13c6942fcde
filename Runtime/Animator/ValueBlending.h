#pragma once
// The four value-array kernels of the controller evaluation: blending the sampled clips of a state
// by their leaf weights, laying a layer over the layers below it (overriding or adding), making a
// clip's values relative to a reference (additive layers) and adding a weighted difference (the
// loop-pose correction). Each kind has its own rule: positions and floats mix linearly, rotations
// as quaternions along the shorter arc and renormalised, scales multiplicatively (weighted
// geometric means through powf), integers by choosing one source, booleans are left alone.
//
// Every array handed to a kernel is made from one ValueArrayConstant, so element i of a kind is the
// same value in each. A kernel touches only the values whose flag is on in its mask, and only
// below the smallest count among the records it reads and writes for that kind, so a record made
// for a different constant never leads outside an array. Nothing is allocated; nothing is
// reported.
//
// Quaternion normalisation and the scale reciprocals run through the estimates of TarvokMath.h;
// with contraction off the four-lane and single-value forms agree bit for bit.

#include <cstdint>

#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Foundation/ValueArray.h"

namespace tarvok
{
// 1/x through the reciprocal estimate, kept finite: a zero or subnormal x (whose estimate would
// overflow into an infinity or a NaN) gives ±3.4028235e38 by the sign bit of x, and any estimate
// beyond that range is clamped to it. A NaN stays a NaN. The four-lane form equals the
// single-value form lane by lane, bit for bit.
float ClampedReciprocal(float x);
math::float4 ClampedReciprocal(const math::float4& x);
// a / b as a times the clamped reciprocal of b, the product clamped to ±3.4028235e38 the same way:
// 0 / 0 is 0 and a non-zero value over 0 the largest finite value of the quotient's sign.
math::float4 ClampedQuotient(const math::float4& a, const math::float4& b);

// scaled(q, w) = normalised (w·q.x, w·q.y, w·q.z, q.w): the rotation shortened about its own axis.
math::float4 ScaledRotation(const math::float4& q, float weight);

// Weighted blend of count inputs into output, for every value whose flag is on in mask. W is the
// sum of the weights; when defaults is not null and W < 1 the defaults take part with weight 1 − W.
// Positions and floats: the weighted sum. Rotations: the weighted sum, each input flipped when it
// points away from the sum so far, normalised. Scales, per component: the weighted geometric mean
// of the magnitudes with the sign of the last factor. Integers: all from the input of the largest
// weight (the first of equal weights); with no input they are left as they are. Booleans: untouched.
void BlendValueArrays(const ValueArray* defaults, ValueArray* output, const ValueArray* const* inputs, const float* weights,
                      uint32_t count, const ValueArrayMask* mask);

// Lays a layer's values over output by weight, for every value whose flag is on in layerMask. The
// base of a value is the defaults' element while its flag in unwrittenMask is on (the first layer
// that animates it blends with the default), else output's current element; writing a value turns
// its unwritten flag off. additive: base plus weight × value (rotations base ⊗ scaled(value, w),
// scales base · sign(v)·|v|^w). Override below weight 1: the weighted mix of base and value
// (rotations along the shorter arc, normalised; scales geometric, the sign of the heavier side);
// at weight 1 or more the value itself. Integers take the layer's value above weight 0.5, in both
// modes. Booleans are untouched. A null unwrittenMask counts as all flags off; null defaults make
// output's element the base.
void BlendValueArrayLayer(const ValueArray* defaults, const ValueArray* layerValues, const ValueArrayMask* layerMask, float weight,
                          bool additive, ValueArray* output, ValueArrayMask* unwrittenMask);

// values becomes its difference from reference, in place, where mask is on: positions and floats
// v − r, rotations normalised (conj(r) ⊗ v), scales v / r (a zero reference gives a finite
// quotient, see ClampedQuotient). Integers and booleans are untouched.
void SubtractValueArray(const ValueArray* reference, ValueArray* values, const ValueArrayMask* mask);

// Adds weight × (a − b) to output where mask is on, in the sense of each kind: positions and floats
// out + w·(a − b); rotations normalised (out ⊗ scaled(conj(b) ⊗ a, w)); scales, per component,
// out · sign(r)·|r|^w with r = a / b (a zero b gives a finite ratio, see ClampedQuotient).
// Integers and booleans are untouched.
void AddWeightedValueDifference(const ValueArray* a, const ValueArray* b, ValueArray* output, float weight,
                                const ValueArrayMask* mask);
} // namespace tarvok
