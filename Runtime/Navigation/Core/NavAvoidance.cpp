/*
 * Picks a velocity for one moving circle by scoring candidate velocities against nearby circles
 * and walls and keeping the cheapest. A caller empties a dtAvoidanceSampler with resetAvoidance,
 * fills it through addAvoidCircle and addAvoidSegment, then calls sampleVelocity. That call stores
 * the settings and inverse scales in the sampler, lets prepareAvoidance derive the data per
 * obstacle, and runs scoreVelocity on the candidates within the speed limit. scoreVelocity reads
 * this shared state, so it needs that setup first.
 */
#include "Runtime/Navigation/Core/NavAvoidance.h"

#include "Runtime/Navigation/Core/NavGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

inline namespace orvelnav
{
namespace
{
float lengthXZ(float x, float z) { return std::sqrt(x * x + z * z); }

} // namespace

void resetAvoidance(dtAvoidanceSampler& sampler)
{
    // Only the counts are cleared; old entries stay in the arrays until later adds overwrite them.
    sampler.circleCount = 0;
    sampler.segmentCount = 0;
}

void addAvoidCircle(dtAvoidanceSampler& sampler, const float* position, float radius, const float* velocity, const float* desiredVelocity,
                    float weight)
{
    if (sampler.circleCount >= kMaxAvoidCircles)
        return;
    dtAvoidCircle& c = sampler.circles[sampler.circleCount++];
    vcopy(c.position, position);
    vcopy(c.velocity, velocity);
    vcopy(c.desiredVelocity, desiredVelocity);
    c.radius = radius;
    c.weight = weight;
    // Both vectors depend on the member's own position and desired velocity, so they stay zero
    // until prepareAvoidance fills them.
    std::memset(c.direction, 0, sizeof(c.direction));
    std::memset(c.sideNormal, 0, sizeof(c.sideNormal));
}

void addAvoidSegment(dtAvoidanceSampler& sampler, const float* start, const float* end)
{
    if (sampler.segmentCount >= kMaxAvoidSegments)
        return;
    dtAvoidSegment& s = sampler.segments[sampler.segmentCount++];
    vcopy(s.start, start);
    vcopy(s.end, end);
    s.touching = false;
}

void prepareAvoidance(dtAvoidanceSampler& sampler, const float* position, const float* desiredVelocity)
{
    for (int i = 0; i < sampler.circleCount; ++i)
    {
        dtAvoidCircle& c = sampler.circles[i];
        float d[3] = {c.position[0] - position[0], c.position[1] - position[1], c.position[2] - position[2]};
        float lenSqr = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // A circle at almost the same point gives no usable direction, so +x stands in; this also
        // keeps the division below away from zero.
        if (lenSqr < 1e-5f)
        {
            d[0] = 1.0f;
            d[1] = d[2] = 0.0f;
            lenSqr = 1.0f;
        }
        const float inv = 1.0f / std::sqrt(lenSqr);
        for (int k = 0; k < 3; ++k)
            c.direction[k] = d[k] * inv;
        const float dx = c.direction[0], dz = c.direction[2];
        // The sign of this cross product picks the side that scoreVelocity makes expensive.
        // Head-on with direction (1, 0, 0), side is 0 and the normal becomes (0, 0, 1); the other
        // member sees (-1, 0, 0) and gets (0, 0, -1), so the two are steered to opposite sides.
        const float side = (c.desiredVelocity[0] - desiredVelocity[0]) * dz - (c.desiredVelocity[2] - desiredVelocity[2]) * dx;
        if (side < 0.01f)
        {
            c.sideNormal[0] = -dz;
            c.sideNormal[2] = dx;
        }
        else
        {
            c.sideNormal[0] = dz;
            c.sideNormal[2] = -dx;
        }
        c.sideNormal[1] = 0.0f;
    }
    for (int i = 0; i < sampler.segmentCount; ++i)
    {
        dtAvoidSegment& s = sampler.segments[i];
        float t = 0.0f;
        s.touching = distToSegmentXZ(position, s.start, s.end, t) < 1e-4f;
    }
}

float scoreVelocity(const dtAvoidanceSampler& sampler, const float* c, const float* p, float r, const float* v, const float* d)
{
    const dtAvoidanceSettings& set = sampler.settings;
    float t = set.horizonTime;
    float side = 0.0f;
    for (int i = 0; i < sampler.circleCount; ++i)
    {
        const dtAvoidCircle& o = sampler.circles[i];
        // The candidate is measured against a blend of both velocities: weight 1 uses the circle's
        // velocity alone, 0.5 the mean of the two.
        const float ux = c[0] - (v[0] + o.weight * (o.velocity[0] - v[0]));
        const float uz = c[2] - (v[2] + o.weight * (o.velocity[2] - v[2]));
        const float facing = 0.5f * (o.direction[0] * ux + o.direction[2] * uz) + 0.5f;
        const float across = 2.0f * (o.sideNormal[0] * ux + o.sideNormal[2] * uz);
        // The minimum charges only candidates that drift towards sideNormal; drifting to the other
        // side makes across negative and costs 0.
        side += std::clamp(std::min(facing, across), 0.0f, 1.0f);
        const float a = ux * ux + uz * uz;
        if (a < 1e-4f)
            continue;
        // Solves for the time at which the centres are rr apart: a*t*t - 2*b*t + k = 0. With the
        // circle 3 ahead, radii summing to 1 and a closing speed of 1, b is 3, k is 8, disc is 1
        // and contact comes at t0 = 2.
        const float sx = o.position[0] - p[0], sz = o.position[2] - p[2];
        const float rr = r + o.radius;
        const float b = ux * sx + uz * sz;
        const float k = sx * sx + sz * sz - rr * rr;
        const float disc = b * b - a * k;
        if (disc < 0.0f)
            continue;
        const float root = std::sqrt(disc);
        float t0 = (b - root) / a;
        const float t1 = (b + root) / a;
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = -t0 * 0.5f; // already overlapping: the sooner it is left, the better
        if (t0 >= 0.0f && t0 < t)
            t = t0;
    }
    if (sampler.circleCount > 0)
        side /= float(sampler.circleCount);

    float ts = set.horizonTime;
    for (int i = 0; i < sampler.segmentCount; ++i)
    {
        const dtAvoidSegment& s = sampler.segments[i];
        const float* p0 = s.start;
        const float* p1 = s.end;
        if (s.touching)
        {
            // Moving into a wall the member touches is a hit at once; along or away from it, none.
            if ((p1[2] - p0[2]) * c[0] - (p1[0] - p0[0]) * c[2] <= 0.0f)
            {
                ts = 0.0f;
                break;
            }
            continue;
        }
        // Walls stand still, so the candidate itself is the ray: tau is the time of the crossing
        // and sigma its place along the wall, from 0 to 1.
        const float ex = p1[0] - p0[0], ez = p1[2] - p0[2];
        const float den = ex * c[2] - ez * c[0];
        if (std::fabs(den) < 1e-6f)
            continue;
        const float wx = p[0] - p0[0], wz = p[2] - p0[2];
        const float tau = (ez * wx - ex * wz) / den;
        const float sigma = (wx * c[2] - wz * c[0]) / den;
        if (tau >= 0.0f && sigma >= 0.0f && sigma <= 1.0f && tau < ts)
            ts = tau;
    }
    // Wall times count double, so a wall at time 0.5 weighs like a circle at time 1. Without a
    // wall hit, ts is the full horizon and does not lower t.
    t = std::min(t, 2.0f * ts);

    const float desiredTerm = set.desiredWeight * lengthXZ(c[0] - d[0], c[2] - d[2]) * sampler.invMaxSpeed;
    const float currentTerm = set.currentWeight * lengthXZ(c[0] - v[0], c[2] - v[2]) * sampler.invMaxSpeed;
    const float sideTerm = set.sideWeight * side;
    // The 0.1 bounds the cost: contact at t = 0 costs 10 times timeWeight, a free horizon about
    // 0.91 times.
    const float timeTerm = set.timeWeight / (0.1f + t * sampler.invHorizonTime);
    return desiredTerm + currentTerm + sideTerm + timeTerm;
}

int sampleVelocity(dtAvoidanceSampler& sampler, const float* position, float radius, float desiredSpeed, const float* velocity,
                   const float* desiredVelocity, const dtAvoidanceSettings& settings, float* newVelocity)
{
    if (sampler.circleCount == 0 && sampler.segmentCount == 0)
    {
        vcopy(newVelocity, desiredVelocity);
        return 0;
    }
    // This is written before the inputs are read again, so newVelocity must not share storage with
    // velocity or desiredVelocity.
    newVelocity[0] = newVelocity[1] = newVelocity[2] = 0.0f;
    if (desiredSpeed < 1e-5f)
        return 0;
    sampler.settings = settings;
    sampler.invHorizonTime = settings.horizonTime > 0.0f ? 1.0f / settings.horizonTime : 0.0f;
    sampler.invMaxSpeed = 1.0f / desiredSpeed;
    prepareAvoidance(sampler, position, desiredVelocity);

    constexpr float kPi = 3.14159265358979323846f;
    // The clamps keep the points within pattern, which holds the centre plus 4 rings of 32. The
    // default 3 rings of 7 give 22 points.
    const int rings = std::clamp(int(settings.rings), 1, 4);
    const int divisions = std::clamp(int(settings.divisions), 1, 32);
    float pattern[(1 + 4 * 32) * 2];
    int points = 0;
    pattern[points * 2 + 0] = 0.0f;
    pattern[points * 2 + 1] = 0.0f;
    ++points;
    const float step = 2.0f * kPi / float(divisions);
    const float base = std::atan2(desiredVelocity[2], desiredVelocity[0]);
    for (int i = 0; i < rings; ++i)
    {
        const float factor = float(rings - i) / float(rings);
        // Odd rings are turned by half a step, so their points fall between those of the rings
        // beside them.
        const float offset = (i & 1) ? step * 0.5f : 0.0f;
        for (int j = 0; j < divisions; ++j)
        {
            const float angle = base + offset + float(j) * step;
            pattern[points * 2 + 0] = std::cos(angle) * factor;
            pattern[points * 2 + 1] = std::sin(angle) * factor;
            ++points;
        }
    }

    // With speed 2 along x and bias 0.7, the centre is 1.4 and the spread 0.6, so the outer ring
    // just reaches the full speed of 2.
    float centre[3] = {desiredVelocity[0] * settings.velocityBias, 0.0f, desiredVelocity[2] * settings.velocityBias};
    float spread = desiredSpeed * (1.0f - settings.velocityBias);
    const float limitSqr = (desiredSpeed + 0.001f) * (desiredSpeed + 0.001f);
    int scored = 0;
    for (int pass = 0; pass < settings.depth; ++pass)
    {
        float best = 3.4028235e38f;
        // The centre is the fallback when no candidate beats the starting value.
        float bestVelocity[3] = {centre[0], 0.0f, centre[2]};
        for (int i = 0; i < points; ++i)
        {
            const float candidate[3] = {centre[0] + spread * pattern[i * 2], 0.0f, centre[2] + spread * pattern[i * 2 + 1]};
            if (candidate[0] * candidate[0] + candidate[2] * candidate[2] > limitSqr)
                continue;
            const float penalty = scoreVelocity(sampler, candidate, position, radius, velocity, desiredVelocity);
            ++scored;
            // On equal penalties the earlier point wins, and the centre comes first.
            if (penalty < best)
            {
                best = penalty;
                vcopy(bestVelocity, candidate);
            }
        }
        vcopy(centre, bestVelocity);
        // Each pass searches half as wide around the last winner: 0.6, 0.3, then 0.15 in the
        // example above.
        spread *= 0.5f;
    }
    vcopy(newVelocity, centre);
    return scored;
}
} // namespace orvelnav
