/*
 * Poses a two-bone limb by the law of cosines and, separately, lengthens it when the target is
 * nearly out of reach. Both entry points reject bad node indices before touching a pose. The
 * solver alternates between the poses: it edits a rotation in one, carries it to the other with
 * the chain passes, and measures the next step from the result, so the order of those passes
 * matters. The stretch reads globals but writes locals; run before the solver, its new lengths are
 * picked up by the solver's first chain pass.
 */
#include "Runtime/Animator/SkeletonLimbSolver.h"

#include <cmath>

#include "Runtime/Animator/SkeletonDoF.h"

namespace tarvok::skeleton
{
namespace
{
using math::dot3;

bool LimbNodesIn(const Skeleton& skeleton, const SkeletonPose& a, const SkeletonPose& b, int top, int middle, int end)
{
    // Each node must lie inside the skeleton and both poses, as their counts may differ. That top,
    // middle and end are parent and child in turn is left to the caller.
    for (int node : {top, middle, end})
        if (node < 0 || static_cast<uint32_t>(node) >= skeleton.m_Count || static_cast<uint32_t>(node) >= a.m_Count ||
            static_cast<uint32_t>(node) >= b.m_Count)
            return false;
    return top != middle && middle != end && top != end && !skeleton.m_Node.IsNull();
}

float Length(const float4& v) { return std::sqrt(dot3(v, v)); }

// A NaN fails both comparisons and comes back as NaN, which is why the weight is tested before it
// gets here.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The axis a straight middle joint bends about: the z axis of its joint frame (parent global ·
// m_PreQ), turned toward its larger z limit, made perpendicular to the upper bone.
float4 StraightBendAxis(const Skeleton& skeleton, const SkeletonPose& globalPose, int middle, const float4& upper)
{
    float4 axis(0.0f);
    if (const Axes* axes = SkeletonNodeAxes(skeleton, middle))
    {
        const int parent = skeleton.m_Node[middle].m_ParentId;
        const float4 parentQ = parent >= 0 ? globalPose.m_X[parent].q : math::quatIdentity();
        // Limits of -2.4 and 0.1 give -1, so the joint bends toward its roomier side; equal sizes
        // give +1.
        const float toward = std::fabs(axes->m_Limit.m_Min.z) > axes->m_Limit.m_Max.z ? -1.0f : 1.0f;
        const float sign = (std::signbit(axes->m_Sgn.z) ? -1.0f : 1.0f) * toward;
        axis = math::quatMulVec(math::normalizeSafe(math::quatMul(parentQ, axes->m_PreQ)), float4(0.0f, 0.0f, sign, 0.0f));
        // Removes the part of the axis that runs along the bone. The division relies on the caller
        // having turned away an upper bone of no length.
        const float along = dot3(axis, upper) / dot3(upper, upper);
        axis = axis - upper * along;
        axis.w = 0.0f;
    }
    const float length2 = dot3(axis, axis);
    // The length is near 0 when the node has no axes or when its z axis runs along the bone; any
    // perpendicular then serves.
    return length2 > 1e-12f ? axis * math::rsqrt_est(length2) : math::anyPerpendicular(upper);
}

// a + k·(σ·b − a), σ the sign that puts b on a's side, normalised.
float4 BlendRotation(const float4& a, const float4& b, float k)
{
    // b and -b are the same rotation; taking the one nearer a keeps the blend on the short way
    // round. k = 0 gives a and k = 1 gives b, up to sign.
    const float4 side = std::signbit(math::dot(a, b)) ? -b : b;
    return math::normalizeSafe(a + (side - a) * k);
}
} // namespace

void SkeletonTwoBoneSolve(const Skeleton& skeleton, int top, int middle, int end, const float4& target, float weight,
                          SkeletonPose& localPose, SkeletonPose& globalPose)
{
    if (!LimbNodesIn(skeleton, localPose, globalPose, top, middle, end))
        return;
    const float blend = weight == weight ? Clamp(weight, 0.0f, 1.0f) : 0.0f; // NaN as 0
    // Kept because the steps below overwrite both locals, while the weight blends have to start
    // from the incoming pose.
    const float4 qTop0 = localPose.m_X[top].q;
    const float4 qMid0 = localPose.m_X[middle].q;

    // Pre-bend: the middle joint keeps its twist, drops its second value and 10 per cent of its bend.
    const Axes* middleAxes = SkeletonNodeAxes(skeleton, middle);
    const float4 v = SkeletonGetDoF(skeleton, localPose, middle);
    SkeletonSetDoF(skeleton, localPose, AxesValuesForSet(middleAxes, float4(v.x, 0.0f, 0.9f * v.z, 0.0f)), middle);
    // Stopping at the middle leaves the top's global as given, so that one must be current on
    // entry.
    SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, end, middle);

    const float4 pa = globalPose.m_X[top].t;
    const float4 pb = globalPose.m_X[middle].t;
    const float4 pc = globalPose.m_X[end].t;
    const float4 ab = pb - pa, bc = pc - pb, ac = pc - pa;
    const float4 at = target - pa;
    const float lab = Length(ab), lbc = Length(bc);
    // Written as a negated test so that a NaN length also takes this exit.
    if (!(lab > 1e-12f) || !(lbc > 1e-12f))
    {
        // A bone of no length spans nothing: the limb stays as it came.
        localPose.m_X[middle].q = qMid0;
        SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, end, middle);
        return;
    }
    const float inverse = math::rcp_est(lab * lbc);
    const float sides = dot3(ab, ab) + dot3(bc, bc);
    // The angle at the middle joint, from its three sides. With both bones 1 long and the end √2
    // away the cosine is 0 (90°); a target at distance 1 gives 0.5 (60°). The clamp keeps acos
    // defined and settles targets out of range: too far gives a straight limb, too near a folded
    // one.
    const float cosCurrent = Clamp((sides - dot3(ac, ac)) * inverse * 0.5f, -1.0f, 1.0f);
    const float cosTarget = Clamp((sides - dot3(at, at)) * inverse * 0.5f, -1.0f, 1.0f);
    // Already the half angle that the quaternion needs: going from 90° to 60° gives 15°, a turn of
    // 30° about n that closes the joint.
    const float d = (std::acos(cosCurrent) - std::acos(cosTarget)) * 0.5f;

    float4 n = math::cross(ab, bc);
    const float n2 = dot3(n, n);
    // Scaled by both squared lengths, the test asks whether the sine of the bend exceeds 1e-6,
    // whatever the limb's size.
    n = n2 > 1e-12f * dot3(ab, ab) * dot3(bc, bc) ? n * math::rsqrt_est(n2) : StraightBendAxis(skeleton, globalPose, middle, ab);
    const float s = std::sin(d);
    const float4 bend(n.x * s, n.y * s, n.z * s, std::cos(d));
    globalPose.m_X[middle].q = math::normalizeSafe(math::quatMul(bend, globalPose.m_X[middle].q));
    SkeletonPoseComputeLocalChain(skeleton, globalPose, localPose, middle, middle);
    // The blend starts from the saved rotation, so a weight of 0 also takes back the pre-bend.
    localPose.m_X[middle].q = BlendRotation(qMid0, localPose.m_X[middle].q, blend);
    SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, end, middle);

    // Swing the top so that the end lies on the line to the target.
    const float4 u = globalPose.m_X[end].t - globalPose.m_X[top].t;
    globalPose.m_X[top].q = math::normalizeSafe(math::quatMul(math::quatFromTo(u, at), globalPose.m_X[top].q));
    SkeletonPoseComputeLocalChain(skeleton, globalPose, localPose, top, top);
    const float k = std::pow(1.0f - blend, 4.0f);
    // At weight 0.5, k is 0.0625, so the top has nearly all of its swing while the middle is
    // halfway. This changes the local rotation alone; no global is recomputed after it.
    localPose.m_X[top].q = BlendRotation(localPose.m_X[top].q, qTop0, k);
}

void SkeletonLimbStretch(const Skeleton& skeleton, int top, int middle, int end, const float4& target, const float4& stretch,
                         SkeletonPose& localPose, const SkeletonPose& globalPose)
{
    if (!LimbNodesIn(skeleton, localPose, globalPose, top, middle, end))
        return;
    const float4 pa = globalPose.m_X[top].t;
    const float length = Length(globalPose.m_X[middle].t - pa) + Length(globalPose.m_X[end].t - globalPose.m_X[middle].t);
    if (!(length > 1e-12f))
        return;
    const float r = Length(target - pa) / length;
    // stretch.x alone opens the gate for all lanes; a larger share in another lane does not start
    // earlier.
    if (!(r > 1.0f - stretch.x))
        return;
    float4 f(1.0f);
    for (int i = 0; i < 4; ++i)
    {
        const float share = stretch[i];
        if (!(share > 0.0f))
            continue;
        // With a share of 0.1 and r = 1, c is 0.5 and the factor 1.025; from r = 1.1 on it is 1.1.
        // Squaring c makes the stretch set in gradually.
        const float c = Clamp((r - (1.0f - share)) / (2.0f * share), 0.0f, 1.0f);
        f[i] = 1.0f + share * (c * c);
    }
    // Scales in place, so a second call on the same local pose would stretch it again.
    localPose.m_X[middle].t = localPose.m_X[middle].t * f;
    localPose.m_X[end].t = localPose.m_X[end].t * f;
}
} // namespace tarvok::skeleton
