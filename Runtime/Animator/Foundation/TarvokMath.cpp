/*
 * Supplies the four-lane estimates and the quaternion operations on four quaternions at once. With
 * SSE2 the estimates use vector instructions, otherwise they call the single-value forms per lane;
 * normalize builds on them.
 */
#include "Runtime/Animator/Foundation/TarvokMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvok::math
{
#if defined(__SSE2__)
float4 rsqrt_est(const float4& x)
{
    float4 r;
    _mm_store_ps(&r.x, detail::RsqrtLanes(_mm_load_ps(&x.x)));
    return r;
}

float4 rcp_est(const float4& x)
{
    const __m128 v = _mm_load_ps(&x.x);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 negative = _mm_cmplt_ps(v, _mm_setzero_ps());
    // Flips the sign only in negative lanes, a branch-free select, because the square-root
    // estimate needs positive input.
    const __m128 magnitude = _mm_or_ps(_mm_and_ps(negative, _mm_xor_ps(v, signBit)), _mm_andnot_ps(negative, v));
    const __m128 r = detail::RsqrtLanes(magnitude);
    __m128 y = _mm_mul_ps(r, r);
    y = _mm_or_ps(_mm_and_ps(negative, _mm_xor_ps(y, signBit)), _mm_andnot_ps(negative, y));
    const __m128 two = _mm_set1_ps(2.0f);
    // Each step squares the relative error: for v = 2 and y = 0.49, the result is 0.49 · (2 −
    // 0.98) = 0.4998.
    y = _mm_mul_ps(y, _mm_sub_ps(two, _mm_mul_ps(v, y)));
    y = _mm_mul_ps(y, _mm_sub_ps(two, _mm_mul_ps(v, y)));
    float4 out;
    _mm_store_ps(&out.x, y);
    return out;
}
#else
float4 rsqrt_est(const float4& x) { return {rsqrt_est(x.x), rsqrt_est(x.y), rsqrt_est(x.z), rsqrt_est(x.w)}; }
float4 rcp_est(const float4& x) { return {rcp_est(x.x), rcp_est(x.y), rcp_est(x.z), rcp_est(x.w)}; }
#endif

quat4 normalize(const quat4& q)
{
    // Keep this grouping; regrouping can change the rounding and break equality with the
    // single-quaternion form.
    const float4 d = ((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w;
    const float4 r = rsqrt_est(d);
    return {q.x * r, q.y * r, q.z * r, q.w * r};
}

quat4 quatMul(const quat4& a, const quat4& b)
{
    return {((a.w * b.x + a.x * b.w) + a.y * b.z) - a.z * b.y, ((a.w * b.y + a.y * b.w) + a.z * b.x) - a.x * b.z,
            ((a.w * b.z + a.z * b.w) + a.x * b.y) - a.y * b.x, ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z};
}
} // namespace tarvok::math
