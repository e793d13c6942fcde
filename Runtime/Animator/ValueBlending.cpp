/*
 * Mixes animated values kind by kind in records the caller owns, keeping no state between calls.
 * The public kernels share one pattern: take the shortest length among the records involved, skip
 * elements whose mask byte is 0, compute, write back. The helpers hold the arithmetic they must
 * agree on, such as clamping, signs and scale powers. For additive use the order matters:
 * SubtractValueArray first turns values into differences, which BlendValueArrayLayer then puts
 * back onto a base by the inverse operation.
 */
#include "Runtime/Animator/ValueBlending.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvok
{
using math::float4;

namespace
{
constexpr float kBlendFloatMax = FLT_MAX; // 3.4028235e38

// min(max(x, −max), max) with a NaN passed through; the operand order is that of the vector
// unit's max and min (which return their second operand when either is a NaN), so the scalar and
// four-lane clamps agree for every input.
inline float BlendClampFinite(float x)
{
    // A NaN makes the comparison false, so x is kept, here and on the next line. std::max(−max, x)
    // would turn a NaN into −max instead.
    const float low = (-kBlendFloatMax > x) ? -kBlendFloatMax : x;
    return (kBlendFloatMax < low) ? kBlendFloatMax : low;
}

inline float4 BlendClampFinite(const float4& x)
{
#if defined(__SSE2__)
    const __m128 v = _mm_load_ps(&x.x);
    const __m128 low = _mm_max_ps(_mm_set1_ps(-kBlendFloatMax), v);
    float4 r;
    _mm_store_ps(&r.x, _mm_min_ps(_mm_set1_ps(kBlendFloatMax), low));
    return r;
#else
    return {BlendClampFinite(x.x), BlendClampFinite(x.y), BlendClampFinite(x.z), BlendClampFinite(x.w)};
#endif
}

// +1 or −1 by the sign bit, so that −0 counts as negative.
inline float BlendSign(float x) { return std::signbit(x) ? -1.0f : 1.0f; }

// A kind's length for a kernel: the smallest of the counts it is given.
inline uint32_t BlendMin(uint32_t a, uint32_t b) { return a < b ? a : b; }

inline bool BlendFlag(const OffsetPtr<uint8_t>& flags, uint32_t i) { return flags[i] != 0; }

// Per component: sign(v) · |acc| · |v|^w, the step of the weighted geometric mean.
inline float4 BlendScaleStep(const float4& acc, const float4& v, float w)
{
    // pow gets the magnitude, since a negative base with a fractional exponent gives a NaN. The
    // sign of acc is dropped at each step: acc −2, v 9, w 0.5 gives +(2 · 3) = 6. At w 0 the
    // magnitude stays, because pow(x, 0) is 1 even for x 0.
    float4 r;
    for (int c = 0; c < 4; ++c)
        r[c] = BlendSign(v[c]) * (std::fabs(acc[c]) * std::pow(std::fabs(v[c]), w));
    return r;
}

// Per component: base · sign(v) · |v|^w (the additive scale and the weighted scale ratio).
inline float4 BlendScaleAdd(const float4& base, const float4& v, float w)
{
    // Unlike in BlendScaleStep the sign of base counts: base −2, v 4, w 0.5 gives −2 · 2 = −4. A v
    // of 1 changes nothing.
    float4 r;
    for (int c = 0; c < 4; ++c)
        r[c] = base[c] * (BlendSign(v[c]) * std::pow(std::fabs(v[c]), w));
    return r;
}

// The rotation step of a weighted sum: subtract the weighted input when it points away from the
// sum so far, so that q and −q (the same rotation) reinforce rather than cancel.
inline float4 BlendRotationStep(const float4& acc, const float4& v, float w)
{
    const float4 wv = v * w;
    // A dot of exactly 0 adds, so the first input enters a zero sum with its own sign and sets the
    // side later ones are flipped towards. The test takes v and not wv, so the sign of the weight
    // plays no part.
    return math::dot(acc, v) < 0.0f ? acc - wv : acc + wv;
}
} // namespace

float ClampedReciprocal(float x)
{
    // FLT_MIN is the smallest normal float, so zeros and subnormals are answered here: 0 gives
    // +max and −0 gives −max. A NaN fails the comparison and goes on to the estimate.
    if (std::fabs(x) < FLT_MIN)
        return std::copysign(kBlendFloatMax, x);
    return BlendClampFinite(math::rcp_est(x));
}

float4 ClampedReciprocal(const float4& x)
{
#if defined(__SSE2__)
    const float4 estimate = BlendClampFinite(math::rcp_est(x));
    const __m128 v = _mm_load_ps(&x.x);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    // Clearing the sign bit gives |v|, so tiny is all ones in the lanes the single-value form
    // answers early. Those lanes then take the largest float with v's sign, and the rest keep the
    // estimate.
    const __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(signBit, v), _mm_set1_ps(FLT_MIN));
    const __m128 extreme = _mm_or_ps(_mm_and_ps(v, signBit), _mm_set1_ps(kBlendFloatMax));
    const __m128 r = _mm_or_ps(_mm_and_ps(tiny, extreme), _mm_andnot_ps(tiny, _mm_load_ps(&estimate.x)));
    float4 out;
    _mm_store_ps(&out.x, r);
    return out;
#else
    return {ClampedReciprocal(x.x), ClampedReciprocal(x.y), ClampedReciprocal(x.z), ClampedReciprocal(x.w)};
#endif
}

// The product can overflow even with a finite reciprocal: 2 / 0 becomes 2 · 3.4028235e38, an
// infinity, which the outer clamp brings back to 3.4028235e38.
float4 ClampedQuotient(const float4& a, const float4& b) { return BlendClampFinite(a * ClampedReciprocal(b)); }

// q.w is not scaled, so weight multiplies the tangent of the half angle and not the angle. A
// quarter turn about z, (0, 0, 0.7071, 0.7071), at weight 0.5 normalises to (0, 0, 0.4472,
// 0.8944), about 53 degrees. Weight 1 gives the same rotation back.
float4 ScaledRotation(const float4& q, float weight)
{
    return math::normalize(float4(q.x * weight, q.y * weight, q.z * weight, q.w));
}

// A null entry in inputs ends the call before output is touched. With count 0 the defaults, if
// given, fill the masked elements at full weight, integers aside; without them positions and
// floats become 0 and scales 1, the start values of their loops.
void BlendValueArrays(const ValueArray* defaults, ValueArray* output, const ValueArray* const* inputs, const float* weights,
                      uint32_t count, const ValueArrayMask* mask)
{
    if (output == nullptr || mask == nullptr || (count > 0 && (inputs == nullptr || weights == nullptr)))
        return;
    for (uint32_t k = 0; k < count; ++k)
        if (inputs[k] == nullptr)
            return;

    float total = 0.0f;
    for (uint32_t k = 0; k < count; ++k)
        total += weights[k];
    // Weights are used as given, never rescaled. Inputs at 0.25 and 0.5 leave 0.25 to the
    // defaults; a sum of 1 or more leaves them out, so defaultWeight is above 0 wherever it is
    // used.
    const bool useDefaults = defaults != nullptr && total < 1.0f;
    const float defaultWeight = 1.0f - total;

    // The length of one kind: output, mask, every input and (when they take part) the defaults.
    const auto length = [&](uint32_t ValueArray::*countField, uint32_t maskCount) {
        uint32_t n = BlendMin(output->*countField, maskCount);
        for (uint32_t k = 0; k < count; ++k)
            n = BlendMin(n, inputs[k]->*countField);
        if (useDefaults)
            n = BlendMin(n, defaults->*countField);
        return n;
    };

    {
        const uint32_t n = length(&ValueArray::m_PositionCount, mask->m_PositionCount);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!BlendFlag(mask->m_PositionValues, i))
                continue;
            float4 acc(0.0f);
            for (uint32_t k = 0; k < count; ++k)
                acc = acc + inputs[k]->m_PositionValues[i] * weights[k];
            if (useDefaults)
                acc = acc + defaults->m_PositionValues[i] * defaultWeight;
            output->m_PositionValues[i] = acc;
        }
    }
    {
        const uint32_t n = length(&ValueArray::m_QuaternionCount, mask->m_QuaternionCount);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!BlendFlag(mask->m_QuaternionValues, i))
                continue;
            float4 acc(0.0f);
            for (uint32_t k = 0; k < count; ++k)
                acc = BlendRotationStep(acc, inputs[k]->m_QuaternionValues[i], weights[k]);
            if (useDefaults)
                acc = BlendRotationStep(acc, defaults->m_QuaternionValues[i], defaultWeight);
            output->m_QuaternionValues[i] = math::normalize(acc);
        }
    }
    {
        const uint32_t n = length(&ValueArray::m_ScaleCount, mask->m_ScaleCount);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!BlendFlag(mask->m_ScaleValues, i))
                continue;
            // 1 is neutral for a product as 0 is for a sum. Scales 4 and 9 at weight 0.5 each give
            // 2 · 3 = 6, where a linear mix would give 6.5.
            float4 acc(1.0f);
            for (uint32_t k = 0; k < count; ++k)
                acc = BlendScaleStep(acc, inputs[k]->m_ScaleValues[i], weights[k]);
            if (useDefaults)
                acc = BlendScaleStep(acc, defaults->m_ScaleValues[i], defaultWeight);
            output->m_ScaleValues[i] = acc;
        }
    }
    {
        const uint32_t n = length(&ValueArray::m_FloatCount, mask->m_FloatCount);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!BlendFlag(mask->m_FloatValues, i))
                continue;
            float acc = 0.0f;
            for (uint32_t k = 0; k < count; ++k)
                acc += inputs[k]->m_FloatValues[i] * weights[k];
            if (useDefaults)
                acc += defaults->m_FloatValues[i] * defaultWeight;
            output->m_FloatValues[i] = acc;
        }
    }
    // Integers cannot be mixed: the heaviest input supplies them all. With no input there is no
    // source, and the output keeps what it holds.
    if (count > 0)
    {
        // The strict comparison keeps the earliest of equal weights: 0.4, 0.4, 0.2 picks input 0.
        // The other inputs are not read, so their counts do not shorten the range.
        uint32_t heaviest = 0;
        for (uint32_t k = 1; k < count; ++k)
            if (weights[k] > weights[heaviest])
                heaviest = k;
        const ValueArray* source = inputs[heaviest];
        const uint32_t n = BlendMin(BlendMin(output->m_IntCount, mask->m_IntCount), source->m_IntCount);
        for (uint32_t i = 0; i < n; ++i)
            if (BlendFlag(mask->m_IntValues, i))
                output->m_IntValues[i] = source->m_IntValues[i];
    }
}

// The unwritten flags carry over from call to call, so the layers must come in order with the same
// output and mask: the first to reach an element starts from the default, later ones from what
// output holds. Elements the layer's mask skips keep both their value and their flag.
void BlendValueArrayLayer(const ValueArray* defaults, const ValueArray* layerValues, const ValueArrayMask* layerMask, float weight,
                          bool additive, ValueArray* output, ValueArrayMask* unwrittenMask)
{
    if (layerValues == nullptr || layerMask == nullptr || output == nullptr)
        return;
    const float w = weight;

    // For one kind: the length over the layer's values, its mask and output, and a function that
    // says, for element i, whether the base is the default (and turns the unwritten flag off).
    struct KindView
    {
        uint32_t n;
        uint32_t unwrittenCount;
        uint8_t* unwritten;
        uint32_t defaultCount;
    };
    const auto view = [&](uint32_t ValueArray::*countField, uint32_t layerMaskCount, uint32_t ValueArrayMask::*unwrittenField,
                          OffsetPtr<uint8_t> ValueArrayMask::*unwrittenFlags) {
        KindView v;
        v.n = BlendMin(BlendMin(layerValues->*countField, layerMaskCount), output->*countField);
        // Without a mask the count is 0, so takeDefault stops at its range test and never reads
        // the null pointer.
        v.unwrittenCount = unwrittenMask != nullptr ? unwrittenMask->*unwrittenField : 0;
        v.unwritten = unwrittenMask != nullptr ? (unwrittenMask->*unwrittenFlags).Get() : nullptr;
        v.defaultCount = defaults != nullptr ? defaults->*countField : 0;
        return v;
    };
    // Whether element i blends with the default; its unwritten flag goes off either way.
    const auto takeDefault = [](KindView& v, uint32_t i) {
        // To be called once per blended element, before output is written: it clears the flag it
        // reports on, so a second call for the same i would answer false.
        if (i >= v.unwrittenCount || v.unwritten[i] == 0)
            return false;
        v.unwritten[i] = 0;
        // When the defaults are too short for i the flag is off all the same, and output's own
        // element becomes the base.
        return i < v.defaultCount;
    };

    {
        KindView v = view(&ValueArray::m_PositionCount, layerMask->m_PositionCount, &ValueArrayMask::m_PositionCount,
                          &ValueArrayMask::m_PositionValues);
        for (uint32_t i = 0; i < v.n; ++i)
        {
            if (!BlendFlag(layerMask->m_PositionValues, i))
                continue;
            const float4 base = takeDefault(v, i) ? defaults->m_PositionValues[i] : output->m_PositionValues[i];
            const float4 value = layerValues->m_PositionValues[i];
            float4 out;
            // Base 2, value 10 and weight 0.25 give 2 + 2.5 = 4.5 when added and 2 + 8 · 0.25 = 4
            // when overriding. From weight 1 up the override copies the value, so it cannot
            // overshoot.
            if (additive)
                out = base + value * w;
            else if (w < 1.0f)
                out = base + (value - base) * w;
            else
                out = value;
            output->m_PositionValues[i] = out;
        }
    }
    {
        KindView v = view(&ValueArray::m_QuaternionCount, layerMask->m_QuaternionCount, &ValueArrayMask::m_QuaternionCount,
                          &ValueArrayMask::m_QuaternionValues);
        for (uint32_t i = 0; i < v.n; ++i)
        {
            if (!BlendFlag(layerMask->m_QuaternionValues, i))
                continue;
            const float4 base = takeDefault(v, i) ? defaults->m_QuaternionValues[i] : output->m_QuaternionValues[i];
            const float4 value = layerValues->m_QuaternionValues[i];
            float4 out;
            // The layer's rotation goes on the right, to match SubtractValueArray: with d =
            // conj(r) ⊗ v, the product r ⊗ d is v again at weight 1.
            if (additive)
                out = math::quatMul(base, ScaledRotation(value, w));
            else if (w < 1.0f)
            {
                // Along the shorter arc: flip the layer's rotation when it points away from the base.
                const float4 near = value * BlendSign(math::dot(value, base));
                out = math::normalize(base + (near - base) * w);
            }
            else
                out = value;
            output->m_QuaternionValues[i] = out;
        }
    }
    {
        KindView v = view(&ValueArray::m_ScaleCount, layerMask->m_ScaleCount, &ValueArrayMask::m_ScaleCount,
                          &ValueArrayMask::m_ScaleValues);
        for (uint32_t i = 0; i < v.n; ++i)
        {
            if (!BlendFlag(layerMask->m_ScaleValues, i))
                continue;
            const float4 base = takeDefault(v, i) ? defaults->m_ScaleValues[i] : output->m_ScaleValues[i];
            const float4 value = layerValues->m_ScaleValues[i];
            float4 out;
            if (additive)
                out = BlendScaleAdd(base, value, w);
            else if (w < 1.0f)
            {
                // Base 1 and value 4 at weight 0.5 give 1 · 2 = 2. Magnitudes go into the powers
                // and one sign is put back; at exactly 0.5 it is the base's, so −1 and 4 give −2.
                for (int c = 0; c < 4; ++c)
                {
                    const float magnitude = std::pow(std::fabs(base[c]), 1.0f - w) * std::pow(std::fabs(value[c]), w);
                    out[c] = (w > 0.5f ? BlendSign(value[c]) : BlendSign(base[c])) * magnitude;
                }
            }
            else
                out = value;
            output->m_ScaleValues[i] = out;
        }
    }
    {
        KindView v =
            view(&ValueArray::m_FloatCount, layerMask->m_FloatCount, &ValueArrayMask::m_FloatCount, &ValueArrayMask::m_FloatValues);
        for (uint32_t i = 0; i < v.n; ++i)
        {
            if (!BlendFlag(layerMask->m_FloatValues, i))
                continue;
            const float base = takeDefault(v, i) ? defaults->m_FloatValues[i] : output->m_FloatValues[i];
            const float value = layerValues->m_FloatValues[i];
            float out;
            if (additive)
                out = base + w * value;
            else if (w < 1.0f)
                out = w * value + (1.0f - w) * base;
            else
                out = value;
            output->m_FloatValues[i] = out;
        }
    }
    {
        KindView v = view(&ValueArray::m_IntCount, layerMask->m_IntCount, &ValueArrayMask::m_IntCount, &ValueArrayMask::m_IntValues);
        for (uint32_t i = 0; i < v.n; ++i)
        {
            if (!BlendFlag(layerMask->m_IntValues, i))
                continue;
            // The base is fetched even when the layer's value wins, because takeDefault is what
            // turns the unwritten flag off.
            const int32_t base = takeDefault(v, i) ? defaults->m_IntValues[i] : output->m_IntValues[i];
            output->m_IntValues[i] = w > 0.5f ? layerValues->m_IntValues[i] : base;
        }
    }
}

void SubtractValueArray(const ValueArray* reference, ValueArray* values, const ValueArrayMask* mask)
{
    if (reference == nullptr || values == nullptr || mask == nullptr)
        return;
    {
        const uint32_t n = BlendMin(BlendMin(values->m_PositionCount, reference->m_PositionCount), mask->m_PositionCount);
        for (uint32_t i = 0; i < n; ++i)
            if (BlendFlag(mask->m_PositionValues, i))
                values->m_PositionValues[i] = values->m_PositionValues[i] - reference->m_PositionValues[i];
    }
    {
        const uint32_t n = BlendMin(BlendMin(values->m_QuaternionCount, reference->m_QuaternionCount), mask->m_QuaternionCount);
        // For a unit quaternion the conjugate is the inverse, so the result d satisfies r ⊗ d = v.
        // The order of the factors matters: swapped, an additive layer would not restore v.
        for (uint32_t i = 0; i < n; ++i)
            if (BlendFlag(mask->m_QuaternionValues, i))
                values->m_QuaternionValues[i] =
                    math::normalize(math::quatMul(math::quatConj(reference->m_QuaternionValues[i]), values->m_QuaternionValues[i]));
    }
    {
        const uint32_t n = BlendMin(BlendMin(values->m_ScaleCount, reference->m_ScaleCount), mask->m_ScaleCount);
        // A scale of 6 against 3 becomes about 2, a factor and not a distance, so 1 is the neutral
        // result.
        for (uint32_t i = 0; i < n; ++i)
            if (BlendFlag(mask->m_ScaleValues, i))
                values->m_ScaleValues[i] = ClampedQuotient(values->m_ScaleValues[i], reference->m_ScaleValues[i]);
    }
    {
        const uint32_t n = BlendMin(BlendMin(values->m_FloatCount, reference->m_FloatCount), mask->m_FloatCount);
        for (uint32_t i = 0; i < n; ++i)
            if (BlendFlag(mask->m_FloatValues, i))
                values->m_FloatValues[i] = values->m_FloatValues[i] - reference->m_FloatValues[i];
    }
}

void AddWeightedValueDifference(const ValueArray* a, const ValueArray* b, ValueArray* output, float weight,
                                const ValueArrayMask* mask)
{
    if (a == nullptr || b == nullptr || output == nullptr || mask == nullptr)
        return;
    const auto length = [&](uint32_t ValueArray::*countField, uint32_t maskCount) {
        return BlendMin(BlendMin(BlendMin(output->*countField, a->*countField), b->*countField), maskCount);
    };
    {
        const uint32_t n = length(&ValueArray::m_PositionCount, mask->m_PositionCount);
        for (uint32_t i = 0; i < n; ++i)
            if (BlendFlag(mask->m_PositionValues, i))
                output->m_PositionValues[i] =
                    output->m_PositionValues[i] + (a->m_PositionValues[i] - b->m_PositionValues[i]) * weight;
    }
    {
        const uint32_t n = length(&ValueArray::m_QuaternionCount, mask->m_QuaternionCount);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!BlendFlag(mask->m_QuaternionValues, i))
                continue;
            // The turn that leads from b to a, seen from b, so it joins output from the right once
            // weight has shortened it.
            const float4 difference = math::quatMul(math::quatConj(b->m_QuaternionValues[i]), a->m_QuaternionValues[i]);
            output->m_QuaternionValues[i] = math::normalize(math::quatMul(output->m_QuaternionValues[i], ScaledRotation(difference, weight)));
        }
    }
    {
        const uint32_t n = length(&ValueArray::m_ScaleCount, mask->m_ScaleCount);
        // Output 1, a 6, b 3 and weight 0.5: the ratio is about 2 and the result about 2^0.5 =
        // 1.414.
        for (uint32_t i = 0; i < n; ++i)
            if (BlendFlag(mask->m_ScaleValues, i))
                output->m_ScaleValues[i] =
                    BlendScaleAdd(output->m_ScaleValues[i], ClampedQuotient(a->m_ScaleValues[i], b->m_ScaleValues[i]), weight);
    }
    {
        const uint32_t n = length(&ValueArray::m_FloatCount, mask->m_FloatCount);
        for (uint32_t i = 0; i < n; ++i)
            if (BlendFlag(mask->m_FloatValues, i))
                output->m_FloatValues[i] = output->m_FloatValues[i] + weight * (a->m_FloatValues[i] - b->m_FloatValues[i]);
    }
}
} // namespace tarvok
