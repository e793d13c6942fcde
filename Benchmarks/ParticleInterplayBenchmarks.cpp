// Particle interplay: 10,000 particles colliding with 6 planes through the Collision module
// against a plain loop doing the same plane test, reflection, dampening and lifetime loss over the
// same arrays; world collision through a batched-raycast stand-in (ns per particle, and the share
// of the time spent inside the stand-in); and a trail of 1,000 points built into strip vertices
// against a plain loop writing the same 2,000 vertices. Items are particles (or trail points).
#include <benchmark/benchmark.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <vector>

#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleCollisionModule.h"
#include "Runtime/Particles/TrailStrip.h"
#include "Runtime/Services/IRaycast.h"

namespace
{
// Sets both the buffer's particle count and the length of the records array, so the two stay
// equal: one record slot for each particle.
constexpr size_t kCollisionParticles = 10000;
constexpr size_t kTrailPoints = 1000;
// Passed to the module calls only; the plain plane loop takes no step and works from position and
// velocity alone.
constexpr float kStep = 0.02f;

// Six planes boxing the particles in (a room of 4 x 4 x 4 around the origin, normals inwards).
std::vector<CollisionPlane> RoomPlanes()
{
    // A plane's signed distance is Dot(normal, p) + distance, so normal (1, 0, 0) with 2 is the
    // wall at x = -2: zero on it, positive inside the room. The order is axis by axis, the
    // negative side first, and StartArrays picks its axis and sign from the same indices, so the
    // two must change together.
    return {{Vector3f(1, 0, 0), 2.0f},  {Vector3f(-1, 0, 0), 2.0f}, {Vector3f(0, 1, 0), 2.0f},
            {Vector3f(0, -1, 0), 2.0f}, {Vector3f(0, 0, 1), 2.0f},  {Vector3f(0, 0, -1), 2.0f}};
}

// The particles' starting arrays: spread through the room, a quarter of them just past a wall.
struct StartArrays
{
    StartArrays()
    {
        for (size_t i = 0; i < kCollisionParticles; ++i)
        {
            const float f = static_cast<float>(i) / static_cast<float>(kCollisionParticles);
            const int wall = static_cast<int>(i % 6);
            // Each coordinate stays within 1.5 of the origin, at least 0.5 from every wall. That
            // is far beyond the 0.01 particle radius, so a particle left here touches no plane.
            Vector3f p(std::sin(f * 37.0f) * 1.5f, std::cos(f * 23.0f) * 1.5f, std::sin(f * 11.0f) * 1.5f);
            Vector3f v(std::cos(f * 5.0f), std::sin(f * 7.0f), std::cos(f * 3.0f));
            // For i = 0, 4, 8 the wall index is 0, 4, 2, then it repeats, so these particles land
            // on the x, z and y walls at -2. At -2.005 the signed distance is about -0.005, under
            // the radius, which gives 2,500 plane hits in each pass.
            if (i % 4 == 0)
            {
                // Past wall `wall`, moving further out.
                const float sign = wall % 2 == 0 ? -1.0f : 1.0f;
                (wall < 2 ? p.x : wall < 4 ? p.y : p.z) = sign * 2.005f;
                (wall < 2 ? v.x : wall < 4 ? v.y : v.z) = sign * 1.5f;
            }
            position.push_back(p);
            velocity.push_back(v);
        }
    }
    std::vector<Vector3f> position, velocity;
};

// The arrays are built on the first call. That call comes from Reload while the timer is paused,
// so building them is not measured.
const StartArrays& Start()
{
    static const StartArrays arrays;
    return arrays;
}

// A pass moves the particles back into the room and shortens their lives, so without this reset
// later passes would find other, fewer collisions. Every array is overwritten from the same start,
// which gives each pass and each row equal work.
void Reload(ParticleBuffer& ps)
{
    const StartArrays& start = Start();
    ps.SetCount(kCollisionParticles);
    for (size_t i = 0; i < kCollisionParticles; ++i)
    {
        ps.position[i] = start.position[i];
        ps.velocity[i] = start.velocity[i];
        ps.animatedVelocity[i] = Vector3f(0, 0, 0);
        ps.lifetime[i] = 5.0f;
        ps.startLifetime[i] = 5.0f;
    }
}

// Shared by the plane and the world rows. The type keeps its default here, and the world row sets
// its own. The plain loop repeats these numbers as constants, so a change here must be made there
// too.
CollisionModule RoomModule()
{
    CollisionModule module;
    module.enabled = true;
    module.bounce = 0.8f;
    module.dampen = 0.1f;
    module.energyLossOnCollision = 0.05f;
    module.particleRadius = 0.01f;
    return module;
}

void BM_ParticleCollisionPlanes(benchmark::State& state)
{
    CollisionModule module = RoomModule();
    ParticleSystemSettings settings;
    ParticleSystemState psState;
    psState.collisionPlanes = RoomPlanes();
    ParticleBuffer ps;
    std::vector<ParticleCollisionRecord> records(kCollisionParticles);
    for (auto _ : state)
    {
        state.PauseTiming();
        Reload(ps);
        state.ResumeTiming();
        // Two steps that need this order: the search fills the records, then ApplyCollisions reads
        // the same array. The second step is skipped when no plane was hit.
        const ParticleCollisionCounts counts = module.FindPlaneCollisions(psState, ps, 0, records.data());
        if (counts.planeHits > 0)
            benchmark::DoNotOptimize(module.ApplyCollisions(nullptr, settings, psState, ps, 0, kStep, records.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCollisionParticles));
}
BENCHMARK(BM_ParticleCollisionPlanes)->UseRealTime();

// The same plane test, reflection, dampening and lifetime loss as one plain loop.
void BM_ParticleCollisionPlanesPeer_PlainLoop(benchmark::State& state)
{
    const std::vector<CollisionPlane> planes = RoomPlanes();
    // RoomModule's numbers in the form the loop uses: k is 1 - dampen, and b is 1 - bounce, the
    // share of the normal part that is taken away.
    const float radius = 0.01f, k = 0.9f, b = 1.0f - 0.8f, loss = 0.05f;
    ParticleBuffer ps;
    for (auto _ : state)
    {
        state.PauseTiming();
        Reload(ps);
        state.ResumeTiming();
        int collided = 0;
        for (size_t i = 0; i < kCollisionParticles; ++i)
        {
            for (const CollisionPlane& plane : planes)
            {
                // For a particle past the x = -2 wall, e = -2.005 + 2 = -0.005, and e at or below
                // the radius counts as touching.
                const float e = Dot(plane.normal, ps.position[i]) + plane.distance;
                if (e > radius)
                    continue;
                const Vector3f& n = plane.normal;
                const Vector3f v = ps.velocity[i];
                const float a = Dot(n, v);
                // A velocity parallel to the plane gives no time of contact and would divide by
                // zero, so such a particle is left as it is.
                if (a != 0.0f)
                {
                    // Goes back along the velocity to where the centre was one radius from the
                    // plane. With e = -0.005 and a = -1.5 the time is 0.015 / -1.5 = -0.01, so x
                    // returns from -2.005 to -1.99.
                    const Vector3f c = ps.position[i] + v * ((radius - e) / a);
                    const Vector3f o = ps.position[i] - c;
                    // Mirrors the overshoot past the contact point and dampens it: -0.015 becomes
                    // 0.015 * 0.9 = 0.0135. Removing b of the normal part leaves 0.0108, so x ends
                    // at -1.9792.
                    const Vector3f r = (o - n * (2.0f * Dot(o, n))) * k;
                    ps.position[i] = c + r - n * (b * Dot(n, r));
                    // The velocity gets the same treatment: -1.5 turns to 1.35 after dampening and
                    // to 1.08 after the bounce loss.
                    const Vector3f w = (v - n * (2.0f * Dot(v, n))) * k;
                    ps.velocity[i] = w - n * (b * Dot(n, w));
                    // The loss is a share of the starting lifetime, not of what remains: 5 - 0.05
                    // * 5 = 4.75.
                    ps.lifetime[i] -= loss * ps.startLifetime[i];
                    ++collided;
                }
                // The first touching plane in list order settles the particle, even when nothing
                // was moved.
                break;
            }
        }
        benchmark::DoNotOptimize(collided);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCollisionParticles));
}
BENCHMARK(BM_ParticleCollisionPlanesPeer_PlainLoop)->UseRealTime();

// A batched raycast over the room's floor y = -2, timing itself.
class FloorRaycastStandIn : public IRaycast
{
public:
    // Single rays report no hit and leave the hit untouched; the floor exists for the batched call
    // only.
    bool Raycast(const Vector3f&, const Vector3f&, float, uint32_t, RaycastHit&) override { return false; }
    int BatchedRaycast(const BatchedRay* rays, int count, BatchedRaycastHit* hits, uint32_t, bool) override
    {
        const auto start = std::chrono::steady_clock::now();
        int written = 0;
        for (int i = 0; i < count; ++i)
        {
            const BatchedRay& ray = rays[i];
            // Only a ray that starts above the floor and ends on or below it counts. This also
            // keeps the divisor below positive.
            if (!(ray.from.y > -2.0f && ray.to.y <= -2.0f))
                continue;
            // The fraction of the ray above the floor: from y = -1.9 to -2.1 it is 0.1 / 0.2 =
            // 0.5.
            const float f = (ray.from.y + 2.0f) / (ray.from.y - ray.to.y);
            // Hits are packed without gaps, so rayIndex is what ties a hit to its ray. The
            // caller's array needs room for up to count hits.
            BatchedRaycastHit& hit = hits[written++];
            hit.rayIndex = i;
            hit.point = ray.from + (ray.to - ray.from) * f;
            hit.normal = Vector3f(0, 1, 0);
            hit.colliderInstanceID = hit.rigidbodyOrColliderInstanceID = 17;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return written;
    }
    // Adds up over all calls and is not reset, so it must cover the same iterations as the total
    // it is divided by.
    double seconds = 0.0;
};

void BM_ParticleCollisionWorldStandIn(benchmark::State& state)
{
    CollisionModule module = RoomModule();
    module.type = kCollisionWorld;
    ParticleSystemSettings settings;
    settings.moveWithTransform = false;
    ParticleSystemState psState;
    FloorRaycastStandIn raycast;
    ParticleBuffer ps;
    std::vector<ParticleCollisionRecord> records(kCollisionParticles);
    double total = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        Reload(ps);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const ParticleCollisionCounts counts = module.FindWorldCollisions(raycast, settings, psState, ps, 0, 0,
                                                                          static_cast<int>(kCollisionParticles), kStep, records.data());
        if (counts.raysCast > 0)
            benchmark::DoNotOptimize(module.ApplyCollisions(nullptr, settings, psState, ps, 0, kStep, records.data()));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    state.counters["standInShare"] = total > 0.0 ? raycast.seconds / total : 0.0;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCollisionParticles));
}
BENCHMARK(BM_ParticleCollisionWorldStandIn)->UseRealTime();

std::vector<Vector3f> TrailPointsForBenchmark()
{
    // z grows by 0.01 a point, from 6 to 15.99, so neighbouring points never coincide and every
    // segment has a direction.
    std::vector<Vector3f> points;
    for (size_t i = 0; i < kTrailPoints; ++i)
    {
        const float f = static_cast<float>(i) * 0.01f;
        points.push_back(Vector3f(std::cos(f * 3.0f) * 2.0f, std::sin(f * 2.0f), 6.0f + f));
    }
    return points;
}

void BM_TrailStrip(benchmark::State& state)
{
    const std::vector<Vector3f> points = TrailPointsForBenchmark();
    TrailStripSettings settings;
    settings.startWidth = 0.5f;
    settings.endWidth = 0.0f;
    for (ColorRGBA32& c : settings.colors)
        c = ColorRGBA32(255, 200, 100, 255);
    std::vector<TrailVertex> vertices(2 * kTrailPoints);
    for (auto _ : state)
    {
        MinMaxAABB bounds;
        benchmark::DoNotOptimize(BuildTrailStrip(points.data(), points.size(), settings, vertices.data(), bounds));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTrailPoints));
}
BENCHMARK(BM_TrailStrip)->UseRealTime();

// The same 2,000 vertices from a plain loop: camera-space points, a side from the cross product,
// a lerped width and one colour (no colour table).
void BM_TrailStripPeer_PlainLoop(benchmark::State& state)
{
    const std::vector<Vector3f> points = TrailPointsForBenchmark();
    const Matrix4x4f m = Matrix4x4f::identity();
    std::vector<TrailVertex> vertices(2 * kTrailPoints);
    const ColorRGBA32 colour(255, 200, 100, 255);
    for (auto _ : state)
    {
        const size_t n = points.size();
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f c = m.MultiplyPoint3(points[i]);
            // The last point has no successor and takes the segment before it, in the same
            // earlier-minus-later sense, so the side does not flip at the end. This and the
            // division by n - 1 need at least two points.
            const Vector3f d = i + 1 < n ? c - m.MultiplyPoint3(points[i + 1]) : m.MultiplyPoint3(points[i - 1]) - c;
            const Vector3f x = Cross(c, d);
            Vector3f side(x.x, x.y, 0.0f);
            const float l = Magnitude(side);
            // When the cross product has no x or y part the side stays zero, and both vertices
            // fall on the point instead of dividing by zero.
            side = l > 0.0f ? side / l : side;
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            // Half the width, tapering from 0.5 to 0 as in the strip's settings: 0.25 at the first
            // point, 0 at the last, where the two edges meet.
            const float h = (1.0f - t) * 0.25f;
            vertices[2 * i] = {c - side * h, colour, Vector2f(t, 1.0f)};
            vertices[2 * i + 1] = {c + side * h, colour, Vector2f(t, 0.0f)};
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTrailPoints));
}
BENCHMARK(BM_TrailStripPeer_PlainLoop)->UseRealTime();
} // namespace
