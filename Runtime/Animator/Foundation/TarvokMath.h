#pragma once
// The animator runtime's vector maths: float4 (four floats on 16 bytes), the xform of translation,
// rotation and scale, Hamilton quaternion products in (x, y, z, w) order, and the reciprocal and
// reciprocal-square-root estimates that normalise quaternions and invert scales.
//
// The estimates are our own and portable: a bit-pattern first guess refined by two Newton steps in
// plain multiplies and subtractions, never the processor's estimate instruction (whose tables differ
// between makers). The four-lane forms run the very same operations lane by lane and every sum has
// one fixed order, so with contraction off (-ffp-contract=off, no FMA) a four-lane result equals the
// single-value result bit for bit on every machine.

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvok::math
{
struct alignas(16) float4
{
    float x = 0, y = 0, z = 0, w = 0;

    constexpr float4() = default;
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr explicit float4(float s) : x(s), y(s), z(s), w(s) {}
    float operator[](int i) const { return (&x)[i]; }
    float& operator[](int i) { return (&x)[i]; }
};

inline float4 operator+(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline float4 operator-(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline float4 operator*(const float4& a, const float4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline float4 operator*(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float4 operator-(const float4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline bool operator==(const float4& a, const float4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The four-component dot product, summed in the one order both paths use.
inline float dot(const float4& a, const float4& b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
inline float dot3(const float4& a, const float4& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline float4 cross(const float4& a, const float4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// 1/sqrt(x): a first guess from the bit pattern, a Newton step with coefficients tuned to that
// guess (y ← k1·y·(k2 − x·y·y), relative error below 6.6e-4), then the plain Newton step
// y ← y·(1.5 − (0.5·x)·y·y) (below 7e-7 before rounding). x > 0; 0 gives a large finite value,
// so a zero quaternion normalises to zero.
inline float rsqrt_est(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = 0x5F1FFFF9u - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, 4);
    y = (0.703952253f * y) * (2.38924456f - (x * y) * y);
    y = y * (1.5f - ((0.5f * x) * y) * y);
    return y;
}

// 1/x: the square of the reciprocal-square-root estimate of |x| (sign restored), then
// y ← y·(2 − x·y) twice.
inline float rcp_est(float x)
{
    const float magnitude = x < 0.0f ? -x : x;
    const float r = rsqrt_est(magnitude);
    float y = r * r;
    if (x < 0.0f)
        y = -y;
    y = y * (2.0f - x * y);
    y = y * (2.0f - x * y);
    return y;
}

#if defined(__SSE2__)
namespace detail
{
// Lane by lane what the single-value estimate does: the integer guess, then the same multiplies and
// subtractions in the same order (SSE arithmetic rounds each lane as the scalar unit does).
inline __m128 RsqrtLanes(__m128 x)
{
    const __m128i bits = _mm_sub_epi32(_mm_set1_epi32(0x5F1FFFF9), _mm_srli_epi32(_mm_castps_si128(x), 1));
    __m128 y = _mm_castsi128_ps(bits);
    y = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.703952253f), y),
                   _mm_sub_ps(_mm_set1_ps(2.38924456f), _mm_mul_ps(_mm_mul_ps(x, y), y)));
    const __m128 half = _mm_mul_ps(_mm_set1_ps(0.5f), x);
    y = _mm_mul_ps(y, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(half, y), y)));
    return y;
}
} // namespace detail
#endif

// The four-lane forms: the operations of the single-value forms, lane by lane.
float4 rsqrt_est(const float4& x);
float4 rcp_est(const float4& x);

// Quaternions (x, y, z, w), w the scalar.
inline float4 quatIdentity() { return {0, 0, 0, 1}; }
inline float4 quatConj(const float4& q) { return {-q.x, -q.y, -q.z, q.w}; }
// The Hamilton product a·b in scalar operations, the reference of the vector forms.
inline float4 quatMulScalar(const float4& a, const float4& b)
{
    return {((a.w * b.x + a.x * b.w) + a.y * b.z) - a.z * b.y, ((a.w * b.y + a.y * b.w) + a.z * b.x) - a.x * b.z,
            ((a.w * b.z + a.z * b.w) + a.x * b.y) - a.y * b.x, ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z};
}
// The Hamilton product a·b (b applied first, then a). Each component is summed in one fixed order,
// ((p + q) + r) − s; the vector form below computes exactly those terms (a negated product added is
// the product subtracted, bit for bit), so it equals the scalar form and the four-lane quat4 one.
inline float4 quatMul(const float4& a, const float4& b)
{
#if defined(__SSE2__)
    const __m128 va = _mm_load_ps(&a.x);
    const __m128 vb = _mm_load_ps(&b.x);
    const __m128 signW = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000u), 0, 0, 0));
    // x: aw·bx + ax·bw + ay·bz − az·by, and so on; w: aw·bw − ax·bx − ay·by − az·bz.
    const __m128 t1 = _mm_mul_ps(_mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 3, 3, 3)), vb);
    const __m128 t2 = _mm_xor_ps(_mm_mul_ps(_mm_shuffle_ps(va, va, _MM_SHUFFLE(0, 2, 1, 0)), _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(0, 3, 3, 3))), signW);
    const __m128 t3 = _mm_xor_ps(_mm_mul_ps(_mm_shuffle_ps(va, va, _MM_SHUFFLE(1, 0, 2, 1)), _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(1, 1, 0, 2))), signW);
    const __m128 t4 = _mm_mul_ps(_mm_shuffle_ps(va, va, _MM_SHUFFLE(2, 1, 0, 2)), _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(2, 0, 2, 1)));
    float4 r;
    _mm_store_ps(&r.x, _mm_sub_ps(_mm_add_ps(_mm_add_ps(t1, t2), t3), t4));
    return r;
#else
    return quatMulScalar(a, b);
#endif
}
// q / |q| through the estimate. The vector form sums the squares in dot's order and runs the
// four-lane estimate on the sum in every lane, which equals the single-value estimate bit for bit.
inline float4 normalize(const float4& q)
{
#if defined(__SSE2__)
    const __m128 v = _mm_load_ps(&q.x);
    const __m128 squares = _mm_mul_ps(v, v);
    __m128 sum = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 2, 2, 2)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 r = detail::RsqrtLanes(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(0, 0, 0, 0)));
    float4 out;
    _mm_store_ps(&out.x, _mm_mul_ps(v, r));
    return out;
#else
    return q * rsqrt_est(dot(q, q));
#endif
}
// The same in scalar operations, the reference of the vector form.
inline float4 normalizeScalar(const float4& q) { return q * rsqrt_est(dot(q, q)); }
// normalize for rotations that may have collapsed: a quaternion whose squared length is below
// 1e-12 (or not a number) gives the identity instead of zero.
inline float4 normalizeSafe(const float4& q)
{
    const float n = dot(q, q);
    return n >= 1e-12f ? normalize(q) : quatIdentity();
}
// v rotated by the unit quaternion q: v + 2w(u×v) + 2u×(u×v), with u the vector part. The scalar
// form is the reference; the vector form makes the same products and sums lane by lane (a cross
// product's lanes are its own shuffled products), so the two agree bit for bit.
inline float4 quatMulVecScalar(const float4& q, const float4& v)
{
    const float4 u(q.x, q.y, q.z, 0.0f);
    const float4 uv = cross(u, v);
    const float4 uuv = cross(u, uv);
    const float4 r = v + (uv * q.w + uuv) * 2.0f;
    return {r.x, r.y, r.z, 0.0f};
}
#if defined(__SSE2__)
namespace detail
{
inline __m128 CrossLanes(__m128 a, __m128 b)
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}
} // namespace detail
#endif
inline float4 quatMulVec(const float4& q, const float4& v)
{
#if defined(__SSE2__)
    const __m128 vq = _mm_load_ps(&q.x);
    const __m128 u = _mm_and_ps(vq, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
    const __m128 vv = _mm_load_ps(&v.x);
    const __m128 uv = detail::CrossLanes(u, vv);
    const __m128 uuv = detail::CrossLanes(u, uv);
    const __m128 w = _mm_shuffle_ps(vq, vq, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 r = _mm_add_ps(vv, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(uv, w), uuv), _mm_set1_ps(2.0f)));
    float4 out;
    _mm_store_ps(&out.x, _mm_and_ps(r, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
    return out;
#else
    return quatMulVecScalar(q, v);
#endif
}

// Any unit vector perpendicular to v (v not zero): v crossed with the basis axis least along it.
inline float4 anyPerpendicular(const float4& v)
{
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    const float4 axis = ax <= ay && ax <= az ? float4(1, 0, 0, 0) : (ay <= az ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0));
    const float4 c = cross(v, axis);
    return c * rsqrt_est(dot3(c, c));
}
// The shortest-arc rotation turning direction u onto direction v: normalize(u × v, |u|·|v| + u·v).
// Either vector zero gives the identity; opposite directions (where that quaternion collapses)
// give the half turn about an axis perpendicular to u.
inline float4 quatFromTo(const float4& u, const float4& v)
{
    const float lengths = dot3(u, u) * dot3(v, v);
    if (!(lengths > 1e-30f))
        return quatIdentity();
    const float4 c = cross(u, v);
    const float4 q(c.x, c.y, c.z, std::sqrt(lengths) + dot3(u, v));
    if (!(dot(q, q) > 1e-12f * lengths))
    {
        const float4 axis = anyPerpendicular(u);
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    return normalize(q);
}

// The rotation taking the x, y and z axes onto the frame's three axes (x, y, z of a right-handed
// orthonormal frame), by the largest of the four diagonal sums; normalised (the identity for a
// collapsed frame).
inline float4 quatFromFrame(const float4& x, const float4& y, const float4& z)
{
    const float m00 = x.x, m01 = x.y, m02 = x.z, m10 = y.x, m11 = y.y, m12 = y.z, m20 = z.x, m21 = z.y, m22 = z.z;
    float4 q;
    if (m00 >= 0.0f)
        q = m11 + m22 >= 0.0f ? float4(m12 - m21, m20 - m02, m01 - m10, ((1.0f + m00) + m11) + m22)
                              : float4(((1.0f + m00) - m11) - m22, m01 + m10, m20 + m02, m12 - m21);
    else
        q = m11 - m22 >= 0.0f ? float4(m01 + m10, ((1.0f - m00) + m11) - m22, m12 + m21, m20 - m02)
                              : float4(m20 + m02, m12 + m21, ((1.0f - m00) - m11) + m22, m01 - m10);
    return normalizeSafe(q);
}

// Four quaternions at once in lanes: qx holds the x of each, and so on. The same products and sums
// as quatMul and normalize, lane by lane.
struct quat4
{
    float4 x, y, z, w;
};
quat4 normalize(const quat4& q);
quat4 quatMul(const quat4& a, const quat4& b);

struct alignas(16) xform
{
    float4 t{0, 0, 0, 0};
    float4 q{0, 0, 0, 1};
    float4 s{1, 1, 1, 1};
};
inline xform xformIdentity() { return xform(); }
// a·b: (a.t + a.q rotating (a.s ∘ b.t), a.q·b.q, a.s ∘ b.s).
inline xform xformMul(const xform& a, const xform& b)
{
    xform r;
    r.t = a.t + quatMulVec(a.q, a.s * b.t);
    r.q = quatMul(a.q, b.q);
    r.s = a.s * b.s;
    return r;
}
// The rigid inverse: (−(q⁻¹ rotating t), q⁻¹, 1).
inline xform xformInvRigid(const xform& x)
{
    xform r;
    r.q = quatConj(x.q);
    r.t = -quatMulVec(r.q, x.t);
    r.t.w = 0.0f;
    r.s = float4(1.0f);
    return r;
}
// The scaled inverse: (−(q⁻¹ rotating t) ∘ 1/s, q⁻¹, 1/s), the reciprocals through the estimate.
inline xform xformInv(const xform& x)
{
    xform r;
    r.q = quatConj(x.q);
    r.s = rcp_est(x.s);
    r.t = -(quatMulVec(r.q, x.t) * r.s);
    r.t.w = 0.0f;
    return r;
}
// a⁻¹·b, the inverse of xformMul: (conj(a.q) rotating (b.t − a.t), then ∘ 1/a.s; normalize(conj(a.q)·b.q);
// b.s ∘ 1/a.s), so that xformInvMul(a, xformMul(a, b)) is b for every scale, uniform or not. A
// scale lane of 0 (which no inverse undoes) has the reciprocal 0: what it collapsed stays at 0.
inline xform xformInvMul(const xform& a, const xform& b)
{
    float4 inverseScale = rcp_est(a.s);
    for (int i = 0; i < 4; ++i)
        if (!(a.s[i] > 1e-30f || a.s[i] < -1e-30f))
            inverseScale[i] = 0.0f;
    const float4 conjugate = quatConj(a.q);
    xform r;
    r.t = quatMulVec(conjugate, b.t - a.t) * inverseScale;
    r.q = normalizeSafe(quatMul(conjugate, b.q));
    r.s = b.s * inverseScale;
    return r;
}
} // namespace tarvok::math
