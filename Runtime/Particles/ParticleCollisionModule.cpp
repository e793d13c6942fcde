/*
 * Detects and resolves particle collisions for one simulation step. Update first runs detection,
 * against prepared planes or by rays into the physics world, which fills one record per particle,
 * indexed like the particle buffer. ApplyCollisions then walks those records, works out each
 * contact point, lets ReflectParticle change the particle and removes those that die. Plane
 * detection reads the list PreparePlanes leaves in the system state, so that call has to come
 * before the step. The ray cursor and the remaining ray budget also live in that state, while the
 * hit cache belongs to the module and outlasts the step.
 */
#include "Runtime/Particles/ParticleCollisionModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Services/IRaycast.h"
#include "Runtime/Serialization/Transfer/BitField.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

// The order of the calls is the stored layout, so moving, adding or dropping one changes what
// existing data reads back as.
template <class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    // One name per slot; raising kMaxPlanes without adding names here would leave null entries.
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < kMaxPlanes; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    transfer.Transfer(dampen, "dampen");
    transfer.Transfer(bounce, "bounce");
    transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(particleRadius, "particleRadius");
    transfer.Align();
    TransferBitField(transfer, collidesWith, "collidesWith");
    transfer.Transfer(quality, "quality");
    transfer.Align();
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
}

namespace
{
// Clamps to [lo, hi]; not a number takes lo.
float ClampOrLow(float value, float lo, float hi) { return value >= lo ? std::min(value, hi) : lo; }
} // namespace

// Brings loaded or edited values into the ranges the step relies on. With dampen in 0..1 the
// factor 1 - dampen in ReflectParticle stays in 0..1, so a hit cannot reverse or enlarge the
// mirrored motion through it.
void CollisionModule::CheckConsistency()
{
    dampen = ClampOrLow(dampen, 0.0f, 1.0f);
    bounce = ClampOrLow(bounce, 0.0f, 2.0f);
    energyLossOnCollision = ClampOrLow(energyLossOnCollision, 0.0f, 1.0f);
    particleRadius = ClampOrLow(particleRadius, 0.01f, FLT_MAX);
}

// Turns each resolved transform into a plane in the space the particles are simulated in, so the
// step can compare positions without converting them. The list is rebuilt from empty, and unset or
// unresolved references are left out, so its indices need not match the slots in planes.
void CollisionModule::PreparePlanes(const ParticleSystemSettings& settings, ParticleSystemState& state) const
{
    state.collisionPlanes.clear();
    const Matrix4x4f m = settings.moveWithTransform ? state.worldToLocal : Matrix4x4f::identity();
    for (const PPtr<Transform>& ref : planes)
    {
        Transform* transform = ref.Get();
        if (transform == nullptr)
            continue;
        // The matrix may scale, so n need not have unit length here; it is normalised below.
        const Vector3f n = m.MultiplyVector3(RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f)));
        const Vector3f p = m.MultiplyPoint3(transform->GetPosition());
        float inverseLength = 0.0f;
        const Vector3f unit = NormalizeRobust(n, inverseLength);
        if (inverseLength == 0.0f)
            continue; // a degenerate transform gives no plane
        CollisionPlane plane;
        plane.normal = unit;
        // Dividing by the length of n makes the plane equation return true distances. With n = (0,
        // 2, 0) and p = (0, 3, 0), inverseLength is 0.5 and distance is -6 * 0.5 = -3, so a point
        // at height 3 gives 3 - 3 = 0.
        plane.distance = -Dot(n, p) * inverseLength;
        state.collisionPlanes.push_back(plane);
    }
}

// Clearing alone keeps the capacity; the shrink request after it is what lets the memory go.
void CollisionModule::FreePlanes(ParticleSystemState& state)
{
    state.collisionPlanes.clear();
    state.collisionPlanes.shrink_to_fit();
}

// Tests each particle's signed distance to the planes. The records array is indexed by particle,
// so it needs room for the whole count even when fromIndex is above zero.
ParticleCollisionCounts CollisionModule::FindPlaneCollisions(const ParticleSystemState& state, const ParticleBuffer& ps,
                                                             size_t fromIndex, ParticleCollisionRecord* records) const
{
    ParticleCollisionCounts counts;
    const size_t count = ps.GetCount();
    const std::vector<CollisionPlane>& list = state.collisionPlanes;
    for (size_t i = fromIndex; i < count; ++i)
    {
        ParticleCollisionRecord& record = records[i];
        record.distance = FLT_MAX;
        for (const CollisionPlane& plane : list)
        {
            // The distance is signed, so a particle already behind the plane counts as touching.
            // The first plane in list order wins, even when a later one is nearer.
            if (Dot(plane.normal, ps.position[i]) + plane.distance <= particleRadius)
            {
                record.normal = plane.normal;
                record.distance = plane.distance;
                // An ID of 0 marks a plane hit, and ReflectParticle records no collision event for
                // it.
                record.colliderInstanceID = record.rigidbodyInstanceID = 0;
                record.exact = true;
                ++counts.planeHits;
                break;
            }
        }
    }
    return counts;
}

// Casts rays for a range of particles and, with a quality above 0, answers the others from the
// cache. In that mode firstRay must not be below fromIndex, or the unsigned difference in the
// count wraps; Update ensures this.
ParticleCollisionCounts CollisionModule::FindWorldCollisions(IRaycast& raycast, const ParticleSystemSettings& settings,
                                                             const ParticleSystemState& state, const ParticleBuffer& ps,
                                                             size_t fromIndex, size_t firstRay, int budget, float dt,
                                                             ParticleCollisionRecord* records)
{
    ParticleCollisionCounts counts;
    const size_t count = ps.GetCount();
    const bool useCache = quality > 0;
    const bool local = settings.moveWithTransform;
    const size_t begin = useCache ? firstRay : fromIndex;
    // With fromIndex 0, 100 particles, firstRay 30 and a budget of 20, particles 30 to 49 get rays
    // and the other 30 + 50 = 80 count as cache answered, whether or not the cache holds a plane
    // for them. Without the cache the budget is ignored and each particle from fromIndex on gets a
    // ray.
    const size_t end = useCache ? std::min(count, firstRay + static_cast<size_t>(std::max(0, budget))) : count;
    const size_t rayCount = end > begin ? end - begin : 0;
    counts.raysCast = static_cast<int>(rayCount);
    counts.cacheAnswered = useCache ? static_cast<int>((begin - fromIndex) + (count - std::max(end, begin))) : 0;
    // For a positive voxel size the probe is four voxels long, so 0.5 gives 2.0.
    const float probeLength = std::max(voxelSize, 4.0f * voxelSize);

    std::unique_ptr<BatchedRay[]> rays(new BatchedRay[std::max<size_t>(rayCount, 1)]);
    for (size_t r = 0; r < rayCount; ++r)
    {
        const size_t i = begin + r;
        const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
        // Positions have already been advanced, so stepping back by the velocity gives where the
        // particle was before this step.
        const Vector3f p0 = ps.position[i] - v * dt;
        Vector3f p1 = ps.position[i];
        if (useCache)
        {
            const Vector3f motion = p1 - p0;
            const float length = Magnitude(motion);
            const Vector3f direction = length > 0.0f ? motion / length : Vector3f(0.0f, 0.0f, 0.0f);
            // In cache mode the ray has a fixed length instead of the length of the motion, so it
            // can report a surface the particle has not reached yet. ApplyCollisions sorts those
            // out, which is why such records are not marked exact. A particle at rest gets a ray
            // of zero length.
            p1 = p0 + direction * probeLength;
        }
        ParticleCollisionRecord& record = records[i];
        record.distance = FLT_MAX;
        record.exact = !useCache;
        record.colliderInstanceID = record.rigidbodyInstanceID = -1;
        BatchedRay& ray = rays[r];
        // Hits refer to the ray's index in the batch, and this leads from the ray back to the
        // particle's record.
        ray.userIndex = static_cast<uint32_t>(i);
        ray.from = local ? state.localToWorld.MultiplyPoint3(p0) : p0;
        ray.to = local ? state.localToWorld.MultiplyPoint3(p1) : p1;
    }
    if (rayCount > 0)
    {
        std::unique_ptr<BatchedRaycastHit[]> hits(new BatchedRaycastHit[rayCount]);
        // The clamp keeps the loop inside the hits array whatever count is returned, a negative
        // one included.
        const int hitCount =
            std::clamp(raycast.BatchedRaycast(rays.get(), static_cast<int>(rayCount), hits.get(), collidesWith, useCache), 0,
                       static_cast<int>(rayCount));
        for (int h = 0; h < hitCount; ++h)
        {
            BatchedRaycastHit hit = hits[h];
            if (hit.rayIndex < 0 || static_cast<size_t>(hit.rayIndex) >= rayCount)
                continue;
            const BatchedRay& ray = rays[static_cast<size_t>(hit.rayIndex)];
            if (local)
            {
                // Rays are cast in world space, but the record's plane must be in the simulation
                // space of the particle positions.
                hit.point = state.worldToLocal.MultiplyPoint3(hit.point);
                hit.normal = state.worldToLocal.MultiplyVector3(hit.normal);
            }
            ParticleCollisionRecord& record = records[ray.userIndex];
            record.normal = hit.normal;
            record.distance = -Dot(hit.point, hit.normal);
            record.colliderInstanceID = hit.colliderInstanceID;
            record.rigidbodyInstanceID = hit.rigidbodyOrColliderInstanceID;
            if (useCache)
            {
                CollisionCacheEntry entry;
                entry.normal = record.normal;
                entry.distance = record.distance;
                entry.colliderInstanceID = record.colliderInstanceID;
                entry.rigidbodyInstanceID = record.rigidbodyInstanceID;
                // The key is the ray in world space while the stored plane is in simulation space.
                // The lookup below has to build its key the same way and pass the same voxel size.
                // Inserting before that lookup lets this step's hits serve this step's other
                // particles.
                m_Cache.Insert(ray.from, ray.to - ray.from, entry, voxelSize);
            }
        }
    }
    if (useCache)
    {
        // The particles outside the rayed range take the plane last hit in their cell and
        // direction class.
        for (size_t i = fromIndex; i < count; ++i)
        {
            if (i >= begin && i < end)
                continue;
            ParticleCollisionRecord& record = records[i];
            record.distance = FLT_MAX;
            record.exact = false;
            record.colliderInstanceID = record.rigidbodyInstanceID = -1;
            const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
            Vector3f p0 = ps.position[i] - v * dt;
            Vector3f motion = ps.position[i] - p0;
            if (local)
            {
                p0 = state.localToWorld.MultiplyPoint3(p0);
                motion = state.localToWorld.MultiplyVector3(motion);
            }
            CollisionCacheEntry entry;
            if (m_Cache.Find(p0, motion, entry, voxelSize))
            {
                record.normal = entry.normal;
                record.distance = entry.distance;
                record.colliderInstanceID = entry.colliderInstanceID;
                record.rigidbodyInstanceID = entry.rigidbodyInstanceID;
            }
        }
    }
    return counts;
}

// Mirrors position and velocity at contact c about n, which the formulas take to be of unit
// length, then applies the side effects of the hit. It does not remove the particle;
// ApplyCollisions decides that from the lifetime and velocity left here.
void CollisionModule::ReflectParticle(ParticleSystem* system, const ParticleSystemSettings& settings, ParticleSystemState& state,
                                      ParticleBuffer& ps, size_t i, const Vector3f& c, const Vector3f& n,
                                      const ParticleCollisionRecord& record) const
{
    const float k = 1.0f - dampen;
    const float b = 1.0f - bounce;
    const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
    const Vector3f offset = ps.position[i] - c;
    const Vector3f r = offset - n * (2.0f * Dot(offset, n));
    // The offset past the contact is mirrored, shortened by k, and its normal part is scaled by
    // bounce.
    ps.position[i] = c + r * k - n * (b * Dot(n, r * k));
    const Vector3f w = v - n * (2.0f * Dot(v, n));
    // Example with n = (0, 1, 0), v = (2, -4, 0), dampen 0.5 and bounce 0.5: the mirrored (2, 4,
    // 0) becomes (1, 2, 0) after k, and the normal part drops by 0.5 * 2 to give (1, 1, 0). The
    // animated velocity is subtracted because the sum of the two is the particle's motion.
    ps.velocity[i] = w * k - n * (b * Dot(n, w * k)) - ps.animatedVelocity[i];
    if (system != nullptr)
    {
        const std::vector<SubEmitterSnapshot>& snapshots = state.subEmitters[kSubEmitterCollision];
        for (size_t m = 0; m < snapshots.size(); ++m)
        {
            // A fresh state per snapshot, so no emission progress carries over from one collision
            // to the next.
            EmissionState emission;
            system->EmitFromSubEmitter(emission, snapshots[m], kSubEmitterCollision, static_cast<int>(m), ps, i, 0.0f, 0.0001f);
        }
    }
    // The loss is a share of the starting lifetime, not of what remains: 0.25 of a 4 second
    // lifetime takes 1 second per hit.
    ps.lifetime[i] -= energyLossOnCollision * ps.startLifetime[i];
    if (ps.GetUsesCollisionEvents() && record.colliderInstanceID != 0)
    {
        ParticleCollisionEvent event;
        event.position = c;
        event.normal = n;
        // The event carries the velocity from before the bounce, and all three vectors are given
        // in world space.
        event.velocity = v;
        if (settings.moveWithTransform)
        {
            event.position = state.localToWorld.MultiplyPoint3(c);
            event.normal = state.localToWorld.MultiplyVector3(n);
            event.velocity = state.localToWorld.MultiplyVector3(v);
        }
        event.otherInstanceID = record.colliderInstanceID;
        event.rigidbodyOrColliderInstanceID = record.rigidbodyInstanceID;
        ps.AddCollisionEvent(event);
    }
}

int CollisionModule::ApplyCollisions(ParticleSystem* system, const ParticleSystemSettings& settings, ParticleSystemState& state,
                                     ParticleBuffer& ps, size_t fromIndex, float dt, ParticleCollisionRecord* records) const
{
    int collided = 0;
    size_t count = ps.GetCount();
    const float minKillSpeedSq = minKillSpeed * minKillSpeed;
    for (size_t i = fromIndex; i < count;)
    {
        // A copy, because the slot in records is overwritten when this particle dies.
        const ParticleCollisionRecord record = records[i];
        if (record.distance == FLT_MAX)
        {
            ++i;
            continue;
        }
        const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
        const Vector3f& n = record.normal;
        const float d = record.distance;
        Vector3f contact;
        if (type == kCollisionWorld)
        {
            const Vector3f motion = v * dt;
            const float a = Dot(n, motion);
            // A plane from the cache or a long probe counts only if the particle moves against its
            // normal and crosses it within this step. Exact hits skip both tests, since their ray
            // covered just the step's motion.
            if (!record.exact && a >= 0.0f)
            {
                ++i;
                continue;
            }
            const Vector3f p0 = ps.position[i] - motion;
            // Fraction of the step at which the plane is crossed. From height 1 above a floor at 0
            // with a motion of -2, a is -2 and t is -(0 + 1) / -2 = 0.5.
            const float t = a != 0.0f ? -(d + Dot(n, p0)) / a : 0.0f;
            if (!record.exact && (t < 0.0f || t > 1.0f))
            {
                ++i;
                continue;
            }
            // The small push along the normal keeps the contact just off the surface.
            contact = p0 + motion * t + n * 1e-5f;
        }
        else
        {
            const float e = d + Dot(n, ps.position[i]);
            const float a = Dot(n, v);
            if (e > particleRadius || a == 0.0f)
            {
                ++i;
                continue;
            }
            // Slides the particle along its velocity to where its distance equals the radius. With
            // radius 0.5, e = 0.1 and a = -2 the factor is 0.4 / -2 = -0.2, so it goes back 0.2
            // seconds.
            contact = ps.position[i] + v * ((particleRadius - e) / a);
        }
        ReflectParticle(system, settings, state, ps, i, contact, n, record);
        ++collided;
        // Squared speeds avoid the root. A minKillSpeed of 0 kills nothing by speed, as no square
        // is below 0.
        if (ps.lifetime[i] < 0.0f || SqrMagnitude(ps.velocity[i] + ps.animatedVelocity[i]) < minKillSpeedSq)
        {
            // The last record moves into this slot to match Kill, which is given the last index,
            // and i stays put so that the particle brought in is handled too. The death
            // sub-emitters must run first, while slot i still holds the dying particle.
            records[i] = records[count - 1];
            if (system != nullptr)
                system->EmitDeathSubEmitters(ps, i);
            ps.Kill(i, count - 1);
            --count;
            continue;
        }
        ++i;
    }
    ps.SetCount(count);
    return collided;
}

void CollisionModule::Update(ParticleSystem& system, ParticleSystemState& state, ParticleBuffer& ps, size_t fromIndex, float dt)
{
    const size_t count = ps.GetCount();
    if (fromIndex >= count)
        return;
    ps.SetUsesCollisionEvents(collisionMessages);
    // The cursor continues where the last step's rays stopped and starts over at fromIndex once it
    // is past the end. With 100 particles and a budget of 40 at each step, the starts are 0, 40,
    // 80 and then 0 again, as 120 is out of range.
    const size_t first = static_cast<size_t>(state.nextRaycastIndex) < count
                             ? std::max(fromIndex, static_cast<size_t>(std::max(0, state.nextRaycastIndex)))
                             : fromIndex;
    const int budget = std::max(0, state.rayBudget);
    std::vector<ParticleCollisionRecord> records(count);
    ParticleCollisionCounts counts;
    if (type == kCollisionPlanes)
        counts = FindPlaneCollisions(state, ps, fromIndex, records.data());
    else if (IRaycast* raycast = GetRaycastInterface())
        counts = FindWorldCollisions(*raycast, system.GetSettings(), state, ps, fromIndex, first, budget, dt, records.data());
    else
        for (size_t i = fromIndex; i < count; ++i)
            records[i].distance = FLT_MAX;
    // Capped so the sum still fits the signed cursor.
    state.nextRaycastIndex = static_cast<int>(std::min<size_t>(first + static_cast<size_t>(budget), 0x7FFFFFFF));
    state.rayBudget = std::max(0, budget - counts.raysCast);
    // With nothing cast, looked up or hit there are no collisions to apply, so the records are not
    // read.
    if (counts.raysCast != 0 || counts.cacheAnswered != 0 || counts.planeHits != 0)
    {
        state.collisionCount += ApplyCollisions(&system, system.GetSettings(), state, ps, fromIndex, dt, records.data());
        if (ps.GetUsesCollisionEvents())
            ps.SortCollisionEvents();
    }
}

// The template body lives in this source file, so each transfer pass needs its own instantiation
// here to link.
#define INSTANTIATE_COLLISION_MODULE_TRANSFER(Pass) template void CollisionModule::Transfer(Pass&);
INSTANTIATE_COLLISION_MODULE_TRANSFER(BinaryWriteTransfer)
INSTANTIATE_COLLISION_MODULE_TRANSFER(BinaryReadTransfer)
INSTANTIATE_COLLISION_MODULE_TRANSFER(PPtrRemapTransfer)
INSTANTIATE_COLLISION_MODULE_TRANSFER(TypeTreeBuildTransfer)
