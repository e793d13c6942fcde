/*
 * Turns a joint's quaternion into three numbers and back, with the axes record supplying the joint
 * frame, the mirror signs and the limits. SkeletonSetDoF and SkeletonGetDoF check the index and
 * fetch the axes, then leave the arithmetic to AxesValuesToRotation and AxesRotationToValues.
 * Those two are a matched pair: a change to the composition, signs or limit mapping of one needs
 * its counterpart in the other. No state is kept between calls, and a pose changes in its local q
 * alone, so globals that depend on it have to be recomputed by the caller.
 */
#include "Runtime/Animator/SkeletonDoF.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarvok::skeleton
{
namespace
{
using math::quatConj;
using math::quatMul;

// The constants by their bit patterns, so that no decimal rounding moves them.
constexpr float kHalfAngleLower = std::bit_cast<float>(0xBFC90FD3u); // -1.57079542
constexpr float kHalfAngleUpper = std::bit_cast<float>(0x3FC90FE3u); // 1.57079732
constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBu);         // 1.57079637
constexpr float kTanC1 = std::bit_cast<float>(0x3C1F166Du);          // 0.00970993657
constexpr float kTanC2 = std::bit_cast<float>(0xBEDBB51Eu);          // -0.429116189
constexpr float kTanC3 = std::bit_cast<float>(0xBDC42983u);          // -0.0957823023
constexpr float kEulerPole = std::bit_cast<float>(0x3EFFFFDEu);      // 0.499998987
constexpr float kSmallestW = std::bit_cast<float>(0x358637BDu);      // 9.99999997e-07

// The factor a value takes on one side of 0: the limit's size where the limit lies on that side,
// 1 (the value read as radians) where it lies on the other, 0 for a limit of 0. Selected, not
// branched on, so that random values do not cost mispredictions.
float SideScale(float limit, float towardSign)
{
    const float onSide = limit * towardSign;
    return onSide > 0.0f ? onSide : (onSide < 0.0f ? 1.0f : 0.0f);
}

float ValueToAngle(float v, float minimum, float maximum)
{
    // With limits -0.7 and 1.2, a v of -0.5 gives -0.35 and a v of 0.5 gives 0.6. Nothing clamps
    // here, so a v of 2 goes to 2.4, twice the limit.
    const float negative = SideScale(minimum, -1.0f);
    const float positive = SideScale(maximum, 1.0f);
    return v * (v < 0.0f ? negative : positive);
}

float AngleToValue(float a, float minimum, float maximum)
{
    // Undoes ValueToAngle side by side: with a minimum of -0.7, -0.35 comes back as -0.5. A limit
    // of 0 returns 0 instead of dividing, so an angle on that side is lost.
    if (a < 0.0f)
        return minimum < 0.0f ? a / -minimum : (minimum > 0.0f ? a : 0.0f);
    return maximum > 0.0f ? a / maximum : (maximum < 0.0f ? a : 0.0f);
}

// Reads the sign bit, so -0.0 mirrors and 0.0 does not, and the factor is never 0. Being ±1, it is
// its own inverse, which lets both directions multiply by it.
float SignFactor(float sign) { return std::copysign(1.0f, sign); }

// tan(a / 2) for the half angle on the grid of |a|/2 + π/2, clamped just inside ±π/2.
float HalfAngleTangent(float a)
{
    // The sum is rounded to float before π/2 comes off again (no reassociation without fast maths);
    // a of 0 gives 0 exactly, so the sign can be copied.
    float h = std::copysign((std::fabs(a) * 0.5f + kHalfPi) - kHalfPi, a);
    h = h < kHalfAngleLower ? kHalfAngleLower : h;
    h = h > kHalfAngleUpper ? kHalfAngleUpper : h;
    const float h2 = h * h;
    // A ratio of polynomials in h² close to tan(h): a = 1 gives h = 0.5, 0.48803 / 0.89333 =
    // 0.5463. The denominator nears 0 as |h| nears π/2, hence the clamp before it.
    return h * (1.0f + kTanC3 * h2) / ((1.0f + kTanC2 * h2) + kTanC1 * (h2 * h2));
}

float4 AxisRotation(int axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    const float c = std::cos(angle * 0.5f);
    float4 q(0.0f, 0.0f, 0.0f, c);
    q[axis] = s;
    return q;
}

float SafeW(float w) { return w == 0.0f ? kSmallestW : w; }
} // namespace

const Axes* SkeletonNodeAxes(const Skeleton& skeleton, int index)
{
    // The sign is tested before the cast, since -1 as unsigned would be a huge index. The result
    // points into the skeleton's own array, so it lives no longer than the skeleton and is not the
    // caller's to free.
    if (index < 0 || static_cast<uint32_t>(index) >= skeleton.m_Count || skeleton.m_Node.IsNull() ||
        skeleton.m_AxesArray.IsNull())
        return nullptr;
    const int32_t axes = skeleton.m_Node[index].m_AxesId;
    return axes >= 0 && static_cast<uint32_t>(axes) < skeleton.m_AxesCount ? &skeleton.m_AxesArray[axes] : nullptr;
}

float4 AxesValuesToRotation(const Axes* axes, const float4& values)
{
    // Without axes the values serve directly as half-angle tangents: x, y, z over a w of 1.
    if (axes == nullptr)
        return math::normalizeSafe(float4(values.x, values.y, values.z, 1.0f));
    if (axes->m_Type == 3)
    {
        // The rightmost factor acts first: x, then y, then z. Limits and m_Sgn play no part for
        // this type, so the values must already be radians.
        const float4 e = quatMul(quatMul(AxisRotation(2, values.z), AxisRotation(1, values.y)), AxisRotation(0, values.x));
        return math::normalizeSafe(quatMul(quatMul(axes->m_PreQ, e), quatConj(axes->m_PostQ)));
    }
    const float4& mn = axes->m_Limit.m_Min;
    const float4& mx = axes->m_Limit.m_Max;
    const float tx = HalfAngleTangent(ValueToAngle(values.x, mn.x, mx.x)) * SignFactor(axes->m_Sgn.x);
    const float ty = HalfAngleTangent(ValueToAngle(values.y, mn.y, mx.y)) * SignFactor(axes->m_Sgn.y);
    const float tz = HalfAngleTangent(ValueToAngle(values.z, mn.z, mx.z)) * SignFactor(axes->m_Sgn.z);
    // The products below are the quaternion product of (0, ty, tz, 1) and (tx, 0, 0, 1) written
    // out; their w stays 1. For type 1, tangents (0.5, 0.2, 0.4) become (0.5, 0.4, 0.3); type 2
    // swaps the factors, which flips the sign of the cross terms.
    float4 q(tx, ty, tz, 1.0f);
    if (axes->m_Type == 1)
        q = float4(tx, ty + tx * tz, tz - tx * ty, 1.0f);
    else if (axes->m_Type == 2)
        q = float4(tx, ty - tx * tz, tz + tx * ty, 1.0f);
    q = math::normalizeSafe(q);
    return math::normalizeSafe(quatMul(quatMul(axes->m_PreQ, q), quatConj(axes->m_PostQ)));
}

float4 AxesRotationToValues(const Axes* axes, const float4& q)
{
    if (axes == nullptr)
    {
        const float w = SafeW(q.w);
        return {q.x / w, q.y / w, q.z / w, 0.0f};
    }
    // Strips the joint frame by multiplying with the opposite conjugates, leaving the rotation
    // that was composed between m_PreQ and conj(m_PostQ).
    const float4 Q = math::normalizeSafe(quatMul(quatMul(quatConj(axes->m_PreQ), q), axes->m_PostQ));
    const float4& mn = axes->m_Limit.m_Min;
    const float4& mx = axes->m_Limit.m_Max;
    if (axes->m_Type == 3)
    {
        // For a unit Q this is -sin(ey) / 2, so k = -0.25 gives ey = asin(0.5), about 0.524. Near
        // ±0.5 the x and z turns share one axis and cannot be told apart: ez is set to 0 and ex
        // takes the whole turn. The pole branches also keep the argument of asin inside its domain
        // when rounding pushes k past 0.5.
        const float k = Q.x * Q.z - Q.w * Q.y;
        float ex, ey, ez;
        if (k >= kEulerPole)
        {
            ex = std::atan2(Q.x * Q.w - Q.y * Q.z, -Q.x * Q.z - Q.y * Q.w);
            ey = -kHalfPi;
            ez = 0.0f;
        }
        else if (k <= -kEulerPole)
        {
            ex = std::atan2(Q.x * Q.y - Q.z * Q.w, (Q.w * Q.w + Q.y * Q.y) - 0.5f);
            ey = kHalfPi;
            ez = 0.0f;
        }
        else
        {
            ex = std::atan2(Q.x * Q.w + Q.y * Q.z, (Q.w * Q.w + Q.z * Q.z) - 0.5f);
            ey = static_cast<float>(-std::asin(2.0 * static_cast<double>(k)));
            ez = std::atan2(Q.x * Q.y + Q.z * Q.w, (Q.w * Q.w + Q.x * Q.x) - 0.5f);
        }
        return {AngleToValue(ex, mn.x, mx.x), AngleToValue(ey, mn.y, mx.y), AngleToValue(ez, mn.z, mx.z), 0.0f};
    }
    const float w = SafeW(Q.w);
    // Dividing by w brings back the tangent form with w = 1, and makes Q and -Q give the same
    // values.
    const float X = Q.x / w, Y = Q.y / w, Z = Q.z / w;
    float t[3] = {X, Y, Z};
    // Solves the two cross-term equations for the swing tangents; d is their determinant and at
    // least 1, so the division is always defined. Type 1 with (0.5, 0.4, 0.3): d = 1.25, t[1] =
    // (0.4 - 0.15) / 1.25 = 0.2, t[2] = (0.3 + 0.2) / 1.25 = 0.4.
    const float d = 1.0f + X * X;
    if (axes->m_Type == 1)
    {
        t[1] = (Y - X * Z) / d;
        t[2] = (Z + X * Y) / d;
    }
    else if (axes->m_Type == 2)
    {
        t[1] = (Y + X * Z) / d;
        t[2] = (Z - X * Y) / d;
    }
    float4 out;
    // The mirror comes off before the limit mapping, because the sign of the angle chooses which
    // limit divides it.
    for (int i = 0; i < 3; ++i)
        out[i] = AngleToValue(2.0f * std::atan(t[i] * SignFactor(axes->m_Sgn[i])), mn[i], mx[i]);
    out.w = 0.0f;
    return out;
}

float4 AxesValuesForSet(const Axes* axes, const float4& values)
{
    // For the other types SetDoF applies the limits itself; scaling here as well would apply them
    // twice.
    if (axes == nullptr || axes->m_Type != 3)
        return values;
    float4 out;
    for (int i = 0; i < 3; ++i)
        out[i] = ValueToAngle(values[i], axes->m_Limit.m_Min[i], axes->m_Limit.m_Max[i]);
    return out;
}

void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& pose, const float4& values, int index)
{
    // The pose and the skeleton carry separate counts, so the index has to fit both.
    if (index < 0 || static_cast<uint32_t>(index) >= pose.m_Count || static_cast<uint32_t>(index) >= skeleton.m_Count)
        return;
    pose.m_X[index].q = AxesValuesToRotation(SkeletonNodeAxes(skeleton, index), values);
}

float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& pose, int index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= pose.m_Count || static_cast<uint32_t>(index) >= skeleton.m_Count)
        return float4(0.0f);
    return AxesRotationToValues(SkeletonNodeAxes(skeleton, index), pose.m_X[index].q);
}

void SkeletonAlign(const Skeleton& skeleton, const float4& reference, float4& rotation, int index)
{
    const Axes* axes = SkeletonNodeAxes(skeleton, index);
    if (axes == nullptr)
        return;
    const float4 xAxis(1.0f, 0.0f, 0.0f, 0.0f);
    // Rotation and reference must be given in the same space. The index picks the axes record and
    // no pose is read; a node without axes leaves the rotation as it was.
    const float4 u = math::quatMulVec(math::normalizeSafe(quatMul(rotation, axes->m_PostQ)), xAxis);
    const float4 v = math::quatMulVec(math::normalizeSafe(quatMul(reference, axes->m_PostQ)), xAxis);
    // The arc multiplies from the left, so it acts after the rotation and carries u onto v.
    rotation = math::normalizeSafe(quatMul(math::quatFromTo(u, v), rotation));
}
} // namespace tarvok::skeleton
