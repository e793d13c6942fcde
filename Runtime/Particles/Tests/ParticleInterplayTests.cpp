// Particles acting on each other and on the world: sub-emitters and their hand-over, collision
// with planes and the world, wind and external forces, the closed-form simulation, trails.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/ParticleCollisionModule.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Particles/TrailStrip.h"
#include "Runtime/Particles/WindSources.h"
#include "Runtime/Services/IRaycast.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// Adds to ParticleTest the two objects these tests need most: a system whose only emission is one
// burst, so that particle counts are exact, and a bare transform that serves as a collision plane.
// Game objects created here go into m_GameObjects, the fixture's own list.
class ParticleInterplayTest : public ParticleTest
{
protected:
    // A system that emits count particles at once with the given lifetime, then nothing.
    ParticleSystem& AddBurstSystem(const char* name, int count, float lifetime, float speed = 0.0f)
    {
        ParticleSystem& system = AddSystem(name);
        system.GetInitialModule().startLifetime.SetScalar(lifetime);
        system.GetInitialModule().startSpeed.SetScalar(speed);
        // Above the largest burst used in this file, 2000, so the maximum cuts none of them short.
        system.GetInitialModule().maxNumParticles = 5000;
        // With a rate of 0 the burst at time 0 is the only emission. Tests that want a steady flow
        // set the rate again after this call.
        system.GetEmissionModule().rate.SetScalar(0.0f);
        system.GetEmissionModule().m_BurstCount = 1;
        system.GetEmissionModule().burstTime[0] = 0.0f;
        system.GetEmissionModule().burstCount[0] = static_cast<uint16_t>(count);
        // Without a shape the particles start at the system's position and fly along its +Z axis,
        // which makes their paths predictable.
        system.GetShapeModule().SetEnabled(false);
        return system;
    }

    Transform& AddPlaneObject(const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Plane", {"Transform"});
        m_GameObjects.push_back(gameObject);
        // The plane's normal is the transform's up axis, so the rotation decides which side it
        // faces.
        gameObject->GetTransformPtr()->SetPosition(position);
        gameObject->GetTransformPtr()->SetRotation(rotation);
        return *gameObject->GetTransformPtr();
    }
};

// One particle in a bare buffer (no system).
void MakeParticle(ParticleBuffer& ps, const Vector3f& position, const Vector3f& velocity, float lifetime, float startLifetime)
{
    // The count comes first, since the lines below write to slot 0.
    ps.SetCount(1);
    ps.position[0] = position;
    ps.velocity[0] = velocity;
    ps.animatedVelocity[0] = Vector3f(0, 0, 0);
    // The lifetime is what is left and the start lifetime is the whole; a collision's energy loss
    // is a fraction of the whole.
    ps.lifetime[0] = lifetime;
    ps.startLifetime[0] = startLifetime;
    ps.size[0] = 1.0f;
    ps.rotation[0] = 0.0f;
    ps.randomSeed[0] = 1;
    ps.color[0] = ColorRGBA32(255, 255, 255, 255);
}

// One plane step of the collision module over a bare buffer: the ground y = 0.
int CollideWithGround(CollisionModule& module, ParticleBuffer& ps)
{
    // Runs the module's two stages by hand: FindPlaneCollisions fills the records, then
    // ApplyCollisions changes the particles from them. The state is new on each call, so nothing
    // carries over between two collisions except what is in the buffer and the module.
    ParticleSystemSettings settings;
    ParticleSystemState state;
    // Normal and distance go straight into the state, so no plane transform is needed.
    state.collisionPlanes.push_back({Vector3f(0, 1, 0), 0.0f});
    // One record for each particle, the most a single pass can fill if all of them hit.
    std::vector<ParticleCollisionRecord> records(ps.GetCount());
    const ParticleCollisionCounts counts = module.FindPlaneCollisions(state, ps, 0, records.data());
    // Without a hit the second stage is skipped and the result is 0. There is no particle system
    // here, hence the null.
    return counts.planeHits > 0 ? module.ApplyCollisions(nullptr, settings, state, ps, 0, 0.02f, records.data()) : 0;
}

// A batched raycast over the ground y = 0 (collider id 4242), counting its rays.
class GroundRaycast : public IRaycast
{
public:
    // The single ray reports no hit, so a collision in these tests can come only from the batched
    // call.
    bool Raycast(const Vector3f&, const Vector3f&, float, uint32_t, RaycastHit&) override { return false; }
    int BatchedRaycast(const BatchedRay* rays, int count, BatchedRaycastHit* hits, uint32_t layerMask, bool) override
    {
        // Rays are counted before the layer mask and the crossing test, so the count shows what
        // was asked for, even when nothing is hit.
        rayCount += count;
        int written = 0;
        // An empty layer mask ends the loop at once and gives no hits.
        for (int i = 0; i < count && layerMask != 0; ++i)
        {
            const BatchedRay& ray = rays[i];
            // Only a ray that starts above the ground and ends on or below it counts. This also
            // keeps the division below away from zero, because from.y is greater than to.y.
            if (!(ray.from.y > 0.0f && ray.to.y <= 0.0f))
                continue;
            // The fraction of the ray at which y reaches 0: from y = 1 to y = -1 it is 1 / 2.
            const float f = ray.from.y / (ray.from.y - ray.to.y);
            // Hits are packed without gaps, so rayIndex is the only link back to the ray that
            // caused each of them.
            BatchedRaycastHit& hit = hits[written++];
            hit.rayIndex = i;
            hit.point = ray.from + (ray.to - ray.from) * f;
            hit.normal = Vector3f(0, 1, 0);
            hit.colliderInstanceID = 4242;
            hit.rigidbodyOrColliderInstanceID = 4242;
        }
        return written;
    }
    long rayCount = 0;
};

const Quaternionf kUpToMinusZ(-0.70710678f, 0.0f, 0.0f, 0.70710678f); // turns the up axis to -Z
} // namespace

// ---- Collision --------------------------------------------------------------------------------------

TEST(CollisionModuleTest, TheReflectionFollowsBounceDampenAndLifetimeLoss)
{
    // All cases start with velocity (1, -2, 0) against the ground. The expected vectors follow
    // from it: bounce scales the reflected 2, then dampen scales the whole vector, so bounce 1 and
    // dampen 0.5 give (0.5, 1, 0).
    struct Case
    {
        const char* name;
        float bounce, dampen, energyLoss, minKillSpeed;
        Vector3f expectVelocity;
        bool expectDead;
    } cases[] = {
        {"bounce 1 mirrors the normal motion", 1.0f, 0.0f, 0.0f, 0.0f, Vector3f(1, 2, 0), false},
        {"bounce 0 slides along the plane", 0.0f, 0.0f, 0.0f, 0.0f, Vector3f(1, 0, 0), false},
        {"bounce 2 doubles the normal motion", 2.0f, 0.0f, 0.0f, 0.0f, Vector3f(1, 4, 0), false},
        {"dampen 0.5 halves the speed", 1.0f, 0.5f, 0.0f, 0.0f, Vector3f(0.5f, 1, 0), false},
        {"dampen 1 stops the particle", 1.0f, 1.0f, 0.0f, 0.0f, Vector3f(0, 0, 0), false},
        {"dampen 1 with a kill speed kills it", 1.0f, 1.0f, 0.0f, 0.1f, Vector3f(0, 0, 0), true},
        {"a lifetime loss beyond what is left kills it", 1.0f, 0.0f, 0.8f, 0.0f, Vector3f(1, 2, 0), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new module for each case, so the fields a case does not set keep their defaults.
        CollisionModule module;
        module.bounce = c.bounce;
        module.dampen = c.dampen;
        module.energyLossOnCollision = c.energyLoss;
        module.minKillSpeed = c.minKillSpeed;
        ParticleBuffer ps;
        // Slightly below the ground and moving down, with 1.5 of 2 s left. An energy loss of 0.8
        // costs 1.6 s, more than is left, and so kills.
        MakeParticle(ps, Vector3f(0, -0.04f, 0), Vector3f(1, -2, 0), 1.5f, 2.0f);
        EXPECT_EQ(CollideWithGround(module, ps), 1);
        // A killed particle leaves the buffer, so with none left slot 0 must not be read; hence
        // the early continue below.
        ASSERT_EQ(ps.GetCount(), c.expectDead ? 0u : 1u);
        if (c.expectDead)
            continue;
        EXPECT_NEAR(ps.velocity[0].x, c.expectVelocity.x, 1e-5f);
        EXPECT_NEAR(ps.velocity[0].y, c.expectVelocity.y, 1e-5f);
        // Put back in front of the plane at the particle radius at least; without bounce it
        // slides at that height.
        EXPECT_GE(ps.position[0].y, module.particleRadius - 1e-5f);
        if (c.bounce == 0.0f)
            EXPECT_NEAR(ps.position[0].y, module.particleRadius, 1e-5f);
    }
    // Energy loss 0.5: the first collision leaves 0.5 of 1.5 s, the second kills.
    CollisionModule module;
    // Half of the 2 s start lifetime is 1 s a hit: 1.5 falls to 0.5, and the second hit would take
    // it below 0.
    module.energyLossOnCollision = 0.5f;
    ParticleBuffer ps;
    MakeParticle(ps, Vector3f(0, -0.04f, 0), Vector3f(0, -1, 0), 1.5f, 2.0f);
    CollideWithGround(module, ps);
    ASSERT_EQ(ps.GetCount(), 1u);
    EXPECT_NEAR(ps.lifetime[0], 0.5f, 1e-5f);
    // The first hit left the particle in front of the plane and changed its velocity, so both are
    // put back to make it collide again.
    ps.velocity[0] = Vector3f(0, -1, 0);
    ps.position[0] = Vector3f(0, -0.04f, 0);
    CollideWithGround(module, ps);
    EXPECT_EQ(ps.GetCount(), 0u);
}

TEST(CollisionModuleTest, PlaneHitsRecordNoCollisionEvents)
{
    CollisionModule module;
    ParticleBuffer ps;
    // Events are switched on, so an empty list below is due to the kind of collision and not to
    // the setting.
    ps.SetUsesCollisionEvents(true);
    MakeParticle(ps, Vector3f(0, -0.04f, 0), Vector3f(0, -1, 0), 1.0f, 1.0f);
    // The return of 1 proves that the particle did hit the plane.
    EXPECT_EQ(CollideWithGround(module, ps), 1);
    EXPECT_EQ(ps.GetCurrentCollisionEvents().size(), 0u);
}

TEST_F(ParticleInterplayTest, PlaneCollisionWithBounceOneKeepsParticlesInFrontOfThePlane)
{
    // Particles fly along +Z from the origin; the plane at z = 2 faces them.
    ParticleSystem& system = AddSystem();
    // At speed 6 a particle needs a third of a second to reach z = 2, so with 3 s to live it has
    // ample time to hit and come back.
    system.GetInitialModule().startLifetime.SetScalar(3.0f);
    system.GetInitialModule().startSpeed.SetScalar(6.0f);
    // A steady flow keeps fresh particles coming, which the second half of the test needs once the
    // plane is gone.
    system.GetEmissionModule().rate.SetScalar(30.0f);
    system.GetShapeModule().SetEnabled(false);
    CollisionModule& collision = system.GetCollisionModule();
    collision.SetEnabled(true);
    // The plane is held as a reference to a transform. Its up axis is turned to -Z, towards the
    // particles.
    collision.planes[0] = &AddPlaneObject(Vector3f(0, 0, 2), kUpToMinusZ);
    system.Play();
    bool movingBack = false;
    for (int frame = 0; frame < 20; ++frame)
    {
        Frame();
        const ParticleBuffer& ps = system.GetParticles();
        for (size_t i = 0; i < ps.GetCount(); ++i)
        {
            // Checked in each frame, so a particle that goes through and is brought back later
            // would still be noticed. Its centre has to stop one radius before the plane.
            ASSERT_LE(ps.position[i].z, 2.0f - collision.particleRadius + 1e-3f) << "frame " << frame;
            // The start speed is 6; the small margin allows for rounding in the reflection.
            movingBack |= ps.velocity[i].z < -5.9f;
        }
    }
    EXPECT_TRUE(movingBack) << "bounce 1 sends particles back with their speed";
    EXPECT_GT(ParticleSystem::GetStats().collisions, 0);
    // Without a resolving plane nothing collides: the particles pass z = 2.
    collision.planes[0] = PPtr<Transform>();
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    // Particles that bounced earlier still fly back, so only the farthest one tells whether the
    // way is open.
    float farthest = 0.0f;
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
        farthest = std::max(farthest, system.GetParticles().position[i].z);
    EXPECT_GT(farthest, 2.5f);
    system.Stop();
    system.Clear();
}

TEST_F(ParticleInterplayTest, StoredCollisionValuesAreClampedOnRead)
{
    ParticleSystem& system = AddSystem();
    CollisionModule& collision = system.GetCollisionModule();
    // Four different values, each exact in binary (0.3125 is 5/16), so that their byte patterns
    // can be found in the stored form.
    collision.dampen = 0.3125f;
    collision.bounce = 0.6875f;
    collision.energyLossOnCollision = 0.40625f;
    collision.particleRadius = 0.53125f;
    const dynamic_array<uint8_t> good = WriteObjectBytes(system);
    dynamic_array<uint8_t> bytes = good;
    auto patch = [&](float was, float now) {
        // The search runs over the unchanged copy while the write goes to the other, so a value
        // patched earlier cannot be taken for a later one. It moves byte by byte and stops at the
        // first match.
        for (size_t at = 0; at + 4 <= good.size(); ++at)
            if (std::memcmp(good.data() + at, &was, 4) == 0)
            {
                std::memcpy(bytes.data() + at, &now, 4);
                return;
            }
        // FAIL leaves only this lambda; the test goes on and reports the checks that follow as
        // well.
        FAIL() << "value not found";
    };
    patch(0.3125f, 2.0f);
    patch(0.6875f, 3.0f);
    patch(0.40625f, -1.0f);
    patch(0.53125f, 0.0f);
    // A new object, so what is checked below was set by the read and not by the fields assigned
    // above.
    auto* read = static_cast<ParticleSystem*>(Object::Produce(ParticleSystem::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(read);
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    // Each patched value lies outside its range and must come back at the nearest limit: dampen 2
    // becomes 1, bounce 3 becomes 2, the energy loss -1 becomes 0 and the radius 0 becomes 0.01.
    EXPECT_EQ(read->GetCollisionModule().dampen, 1.0f);
    EXPECT_EQ(read->GetCollisionModule().bounce, 2.0f);
    EXPECT_EQ(read->GetCollisionModule().energyLossOnCollision, 0.0f);
    EXPECT_EQ(read->GetCollisionModule().particleRadius, 0.01f);
}

TEST_F(ParticleInterplayTest, WorldCollisionUsesTheBatchedRaycastAndDoesNothingWithoutIt)
{
    // Particles fall onto the ground y = 0 from y = 1.
    auto run = [this](IRaycast* raycast, int quality) {
        // The interface is a global pointer to an object local to the test, so the run sets it to
        // null again before it returns.
        SetRaycastInterface(raycast);
        ParticleSystem& system = AddBurstSystem("World", 20, 5.0f, 4.0f);
        // With world simulation the stored positions are world positions and can be compared
        // directly with the ground at y = 0.
        system.GetSettings().moveWithTransform = false;
        system.GetTransform()->SetPosition(Vector3f(0, 1, 0));
        system.GetTransform()->SetRotation(Quaternionf(0.70710678f, 0.0f, 0.0f, 0.70710678f)); // +Z turned to -Y
        CollisionModule& collision = system.GetCollisionModule();
        collision.SetEnabled(true);
        collision.type = kCollisionWorld;
        collision.quality = quality;
        collision.collisionMessages = true;
        system.Play();
        // The lowest height over all frames, not just the last, so a particle that dips below and
        // comes back is still seen.
        float lowest = FLT_MAX;
        size_t events = 0;
        for (int frame = 0; frame < 8; ++frame)
        {
            Frame();
            for (size_t i = 0; i < system.GetParticleCount(); ++i)
                lowest = std::min(lowest, system.GetParticles().position[i].y);
            // The events are read after each frame and added up, because a hit may fall in any of
            // them.
            events += system.GetParticles().GetFilledCollisionEvents().size();
        }
        system.Stop();
        system.Clear();
        SetRaycastInterface(nullptr);
        return std::make_pair(lowest, events);
    };
    // No physics module: the particles fall through.
    EXPECT_LT(run(nullptr, 0).first, -1.0f);
    GroundRaycast ground;
    // The same run with the ground in place; only the raycast differs, so it alone accounts for
    // the different height.
    const auto hit = run(&ground, 0);
    EXPECT_GE(hit.first, -1e-3f) << "every particle stays above the ground";
    EXPECT_GT(ground.rayCount, 0);
    EXPECT_GT(hit.second, 0u) << "world hits record events for OnParticleCollision";
}

TEST_F(ParticleInterplayTest, QualityTwoCastsRaysEveryFifthFrameWithinTheSharedBudget)
{
    auto* quality = static_cast<QualitySettings*>(Object::Produce(QualitySettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(quality);
    // Reset gives the settings their default values before they are installed for the particle
    // update to use.
    quality->Reset();
    SetManagerInContext(ManagerContext::kQualitySettings, quality);
    GroundRaycast ground;
    SetRaycastInterface(&ground);
    ParticleSystem& system = AddBurstSystem("Cached", 20, 5.0f, 1.0f);
    system.GetSettings().moveWithTransform = false;
    // Three units up at speed 1, so the particles take 3 s to reach the ground. Rays are counted
    // whether or not they hit.
    system.GetTransform()->SetPosition(Vector3f(0, 3, 0));
    system.GetTransform()->SetRotation(Quaternionf(0.70710678f, 0.0f, 0.0f, 0.70710678f));
    CollisionModule& collision = system.GetCollisionModule();
    collision.SetEnabled(true);
    collision.type = kCollisionWorld;
    collision.quality = 2;
    system.Play();
    std::vector<int> rayFrames;
    for (int frame = 1; frame <= 12; ++frame)
    {
        // The counter only grows, so the rays of one frame are the difference before and after it.
        const long before = ground.rayCount;
        Frame();
        if (ground.rayCount > before)
            rayFrames.push_back(frame);
        // Twenty particles and up to four steps allow 80 rays in a frame.
        EXPECT_LE(ground.rayCount - before, 20 * 4) << "at most its particles a step, within the budget";
    }
    // Twelve frames hold exactly two casting frames, which shows both the first one and the
    // distance to the next.
    EXPECT_EQ(rayFrames, (std::vector<int> {5, 10}));
    system.Stop();
    system.Clear();
    // Both globals are cleared before the test ends: the ground is a local, and the settings
    // object belongs to the fixture's list.
    SetRaycastInterface(nullptr);
    SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
}

// ---- The voxel collision cache -------------------------------------------------------------------

TEST(CollisionCacheTest, KeysStoreOverwriteAndGrowAndBadCellSizesStayDefined)
{
    // A new cache already has 32 buckets, the starting point for the growth check further down.
    CollisionCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    CollisionCacheEntry entry;
    entry.normal = Vector3f(0, 1, 0);
    entry.colliderInstanceID = 7;
    // A cell of size 0.5 is 0.5 wide in x and z and 2 high in y. This point lies in the cell from
    // 0 to 0.5, 0 to 2 and 0 to 0.5.
    cache.Insert(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0, -1, 0), entry, 0.5f);
    CollisionCacheEntry found;
    // Same cell (cells are four times taller) and direction class: found; other class: not.
    EXPECT_TRUE(cache.Find(Vector3f(0.4f, 1.9f, 0.2f), Vector3f(0.1f, -3, 0), found, 0.5f));
    EXPECT_EQ(found.colliderInstanceID, 7);
    // The same position, but the direction points up instead of down, which makes a different key.
    EXPECT_FALSE(cache.Find(Vector3f(0.4f, 1.9f, 0.2f), Vector3f(0, 3, 0), found, 0.5f));
    // x = 0.6 is past the cell's edge at 0.5, although the direction is the same.
    EXPECT_FALSE(cache.Find(Vector3f(0.6f, 0.1f, 0.1f), Vector3f(0, -1, 0), found, 0.5f));
    entry.colliderInstanceID = 8;
    // A second insert with the same cell and direction class replaces the entry, so the count
    // stays at 1 and the newer collider is found.
    cache.Insert(Vector3f(0.2f, 0.2f, 0.2f), Vector3f(0, -1, 0), entry, 0.5f);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_TRUE(cache.Find(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0, -1, 0), found, 0.5f));
    EXPECT_EQ(found.colliderInstanceID, 8);
    // Positions one unit apart lie two cells apart at size 0.5, so the 200 keys all differ. With
    // the entry from before the cache holds 201.
    for (int i = 0; i < 200; ++i)
    {
        entry.colliderInstanceID = 100 + i;
        cache.Insert(Vector3f(static_cast<float>(i), 0, 0), Vector3f(1, 0, 0), entry, 0.5f);
    }
    // More than 400 buckets for 201 entries: the table grows early enough to stay less than half
    // full.
    EXPECT_GT(cache.GetBucketCount(), 400u);
    for (int i = 0; i < 200; ++i)
    {
        // An offset of 0.1 stays within the same cell. Finding each entry with its own id shows
        // that growing moved them all correctly.
        ASSERT_TRUE(cache.Find(Vector3f(static_cast<float>(i) + 0.1f, 0, 0), Vector3f(1, 0, 0), found, 0.5f));
        EXPECT_EQ(found.colliderInstanceID, 100 + i);
    }
    // Cell sizes of 0, below 0 or not a number use the smallest size instead of converting an
    // infinite quotient to an integer; far positions clamp to the outermost cell.
    for (float size : {0.0f, -1.0f, std::nanf("")})
    {
        CollisionCache bad;
        bad.Insert(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0, 0, 1), entry, size);
        EXPECT_TRUE(bad.Find(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0, 0, 1), found, size));
        // The key has to be the same as for the smallest allowed size, which shows that a bad size
        // is replaced and not merely survived.
        EXPECT_EQ(CollisionCache::ComputeKey(Vector3f(1, 2, 3), Vector3f(0, 0, 1), size),
                  CollisionCache::ComputeKey(Vector3f(1, 2, 3), Vector3f(0, 0, 1), CollisionCache::kMinVoxelSize));
    }
    // Both positions are far beyond any cell index. They clamp to opposite ends, so their keys
    // must still differ.
    EXPECT_NE(CollisionCache::ComputeKey(Vector3f(1e30f, 0, 0), Vector3f(1, 0, 0), 0.5f),
              CollisionCache::ComputeKey(Vector3f(-1e30f, 0, 0), Vector3f(1, 0, 0), 0.5f));
    // The results fit twice the dominant axis, plus 1 when it is negative: -Y is 3 and -Z is 5.
    // Ties go to the earlier axis, so (1, 1, 1) counts as X and (0, -1, 1) as Y.
    EXPECT_EQ(CollisionCache::DirectionClass(Vector3f(1, 1, 1)), 0);
    EXPECT_EQ(CollisionCache::DirectionClass(Vector3f(0, -1, 1)), 3);
    EXPECT_EQ(CollisionCache::DirectionClass(Vector3f(0, 0, -1)), 5);
}

// ---- Sub-emitters -----------------------------------------------------------------------------------

TEST_F(ParticleInterplayTest, ADeathSubEmitterEmitsInTheChildOnlyAfterTheJobs)
{
    // A lifetime of 0.15 s lets the particles survive the first frame and die in the second, which
    // is run in two halves below.
    ParticleSystem& parent = AddBurstSystem("Parent", 3, 0.15f);
    ParticleSystem& child = AddBurstSystem("Child", 4, 5.0f);
    parent.GetSubModule().SetEnabled(true);
    parent.GetSubModule().subEmitterDeath1 = &child; // the only death field set: index 0
    parent.Play();
    Frame();
    ASSERT_EQ(parent.GetParticleCount(), 3u);
    EXPECT_EQ(child.GetParticleCount(), 0u);
    // The frame is split by hand, because a whole Frame would leave no moment to look between the
    // jobs and the hand-over.
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    // The parent's particles died inside its job: their records wait in its queue.
    EXPECT_EQ(parent.GetParticleCount(), 0u);
    // One record for each death. The child is still empty, since a parent's job must not write to
    // another system's particles.
    EXPECT_EQ(parent.GetState().subEmitterQueue.size(), 3u);
    EXPECT_EQ(child.GetParticleCount(), 0u);
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(child.GetParticleCount(), 12u) << "four burst particles for each of three deaths";
    // Play was not called on the child; receiving particles is what registers it for updates and
    // marks it as a sub-emitter.
    EXPECT_TRUE(child.IsRegistered());
    EXPECT_TRUE(child.GetState().isSubEmitter);
    EXPECT_EQ(ParticleSystem::GetStats().subEmitterParticles, 12);
    // A sub-emitter never emits on its own: its burst does not fire when it plays.
    Frame();
    // The child's particles live 5 s, so none has died. A burst of its own would have made 16.
    EXPECT_EQ(child.GetParticleCount(), 12u);
    child.Stop();
    child.Clear();
    parent.Stop();
    parent.Clear();
}

TEST_F(ParticleInterplayTest, OneUpdateHandsOverAtMost1024RecordsAndDropsTheRest)
{
    // 2000 deaths in one update give 2000 records, against a limit of 1024.
    ParticleSystem& parent = AddBurstSystem("Parent", 2000, 0.15f);
    // One particle per record, so the child's count equals the number of records handed over.
    ParticleSystem& child = AddBurstSystem("Child", 1, 5.0f);
    parent.GetSubModule().SetEnabled(true);
    parent.GetSubModule().subEmitterDeath = &child;
    parent.Play();
    Frame();
    Frame();
    EXPECT_EQ(parent.GetParticleCount(), 0u);
    EXPECT_EQ(child.GetParticleCount(), 1024u);
    // The remaining 976 records are counted as dropped and are not kept for the next update.
    EXPECT_EQ(ParticleSystem::GetStats().subEmitterRecordsDropped, 2000 - 1024);
    child.Stop();
    child.Clear();
    parent.Stop();
    parent.Clear();
}

TEST_F(ParticleInterplayTest, BirthSubEmittersEmitAlongTheParticlesAfterTheirDelay)
{
    ParticleSystem& parent = AddBurstSystem("Parent", 2, 3.0f, 1.0f);
    ParticleSystem& child = AddBurstSystem("Child", 0, 0.5f);
    // No bursts, only a rate of 10: the child emits steadily for each parent particle for as long
    // as its cycle lasts.
    child.GetEmissionModule().m_BurstCount = 0;
    child.GetEmissionModule().rate.SetScalar(10.0f);
    // Delay and length are measured on the parent particle's age: emission runs from 0.5 s to 1.5
    // s and, without looping, does not start again.
    child.GetSettings().startDelay = 0.5f;
    child.GetSettings().looping = false;
    child.GetSettings().lengthInSec = 1.0f;
    parent.GetSubModule().SetEnabled(true);
    parent.GetSubModule().subEmitterBirth1 = &child;
    parent.Play();
    Frame();
    // One birth sub-emitter needs one accumulator array, in which each parent particle keeps its
    // own unfinished fraction of emission.
    EXPECT_EQ(parent.GetParticles().GetNumEmitAccumulators(), 1);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_EQ(child.GetParticleCount(), 0u) << "nothing before the child's delay of 0.5 s";
    // The peak is recorded because the child is empty again at the end. Two parents with about 5
    // live particles each give about 10.
    size_t most = 0;
    for (int frame = 0; frame < 25; ++frame)
    {
        Frame();
        most = std::max(most, child.GetParticleCount());
    }
    // 10 a second per parent particle over the child's cycle of 1 s, living 0.5 s: about 5 each.
    EXPECT_GE(most, 8u);
    EXPECT_LE(most, 12u);
    // The parents live 3 s, so it is the end of the child's cycle that stops the emission and not
    // their death.
    EXPECT_EQ(child.GetParticleCount(), 0u) << "the cycle ended at age 1.5 s and its particles died";
    child.Clear();
    parent.Stop();
    parent.Clear();
    child.Stop();
    child.Clear();
}

TEST_F(ParticleInterplayTest, SubEmitterLoopsEnterEachSystemOncePerChain)
{
    // Lifetimes of 1, 2 and 4 have a different sum for each combination, so the result tells which
    // systems were counted.
    ParticleSystem& a = AddBurstSystem("A", 1, 1.0f);
    ParticleSystem& b = AddBurstSystem("B", 1, 2.0f);
    ParticleSystem& c = AddBurstSystem("C", 1, 4.0f);
    a.GetSubModule().SetEnabled(true);
    b.GetSubModule().SetEnabled(true);
    a.GetSubModule().subEmitterBirth = &b;
    b.GetSubModule().subEmitterDeath = &a;
    // A -> B -> A: from A only B counts, from B only A.
    EXPECT_FLOAT_EQ(a.GetSubEmitterChainLifetime(), 2.0f);
    EXPECT_FLOAT_EQ(b.GetSubEmitterChainLifetime(), 1.0f);
    // A -> B -> {A, C}: the longest chain from A is B then C.
    b.GetSubModule().subEmitterCollision = &c;
    // Of B's two branches the one back to A is cut and the one to C adds 4, so the longest chain
    // is 2 + 4 = 6.
    EXPECT_FLOAT_EQ(a.GetSubEmitterChainLifetime(), 6.0f);
    // A system naming itself adds nothing.
    c.GetSubModule().SetEnabled(true);
    c.GetSubModule().subEmitterDeath = &c;
    EXPECT_FLOAT_EQ(c.GetSubEmitterChainLifetime(), 0.0f);
    // Prewarming a looping A of the loop ends.
    a.GetSettings().prewarm = true;
    a.GetSettings().looping = true;
    a.Play();
    EXPECT_TRUE(a.IsPlaying());
    a.Stop();
    a.Clear();
    Frame();
    // A is stopped already, but B and C may have been given particles through the chain, so all
    // three are emptied.
    for (ParticleSystem* s : {&a, &b, &c})
    {
        s->Stop();
        s->Clear();
    }
}

TEST_F(ParticleInterplayTest, ASystemThatIsItsOwnSubEmitterKeepsEmittingAndEnds)
{
    // The short life makes deaths, and with them new records, happen within the six frames.
    ParticleSystem& system = AddBurstSystem("Self", 5, 0.15f);
    // A rate in addition to the burst, so there is emission of its own that could wrongly be
    // turned off.
    system.GetEmissionModule().rate.SetScalar(20.0f);
    system.GetSubModule().SetEnabled(true);
    system.GetSubModule().subEmitterDeath = &system;
    system.Play();
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    // An ordinary sub-emitter stops emitting by itself; a system that names itself must not be
    // treated that way.
    EXPECT_FALSE(system.GetState().stopEmitting) << "its own emission goes on";
    EXPECT_GT(ParticleSystem::GetStats().subEmitterParticles, 0);
    // Each death asks for more particles than it removes, so growth is held back by the maximum of
    // 5000.
    EXPECT_LE(system.GetParticleCount(), 5000u);
    system.Stop();
    system.Clear();
}

TEST_F(ParticleInterplayTest, ADestroyedSubEmitterIsSkipped)
{
    ParticleSystem& parent = AddBurstSystem("Parent", 3, 0.15f);
    parent.GetSubModule().SetEnabled(true);
    {
        // This object is not added to m_GameObjects, because it is destroyed here and must not be
        // destroyed a second time with the fixture.
        GameObject* gone = CreateGameObjectWithComponents("Gone", {"Transform", "ParticleSystem"});
        parent.GetSubModule().subEmitterDeath = static_cast<ParticleSystem*>(gone->GetComponentExactClassID(ParticleSystem::kClassID));
        DestroyObjectChecked(gone);
    }
    // The reference is still set but no longer resolves, and so is left out of the count.
    EXPECT_EQ(parent.GetSubModule().GetSubEmittersCount(kSubEmitterDeath), 0);
    parent.Play();
    // Two frames let the parent's particles die, so the missing sub-emitter is really asked for.
    Frame();
    Frame();
    EXPECT_EQ(ParticleSystem::GetStats().subEmitterParticles, 0);
    parent.Stop();
    parent.Clear();
}

// ---- Wind and external forces -------------------------------------------------------------------

TEST(WindSourcesTest, TheWindFormulaAndTheSphericalReach)
{
    // Centre and half size: the box reaches from -1 to 1 on each axis.
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    WindSource directional;
    directional.mode = 0;
    directional.strength = 2.0f;
    directional.turbulence = 0.5f;
    directional.pulseMagnitude = 0.0f;
    // Without a pulse the time has no effect, so any value may be passed.
    WindValue w = ComputeWind(directional, box, 12.0f);
    EXPECT_NEAR(w.wind.z, 2.0f, 1e-6f);
    EXPECT_NEAR(w.turbulence, 0.5f, 1e-6f);
    // Pulse 1 at phase 0: 1 + 0.999.
    directional.pulseMagnitude = 1.0f;
    EXPECT_NEAR(ComputeWind(directional, box, 0.0f).wind.z, 2.0f * 1.999f, 1e-5f);

    WindSource spherical;
    spherical.mode = 1;
    spherical.radius = 4.0f;
    spherical.strength = 3.0f;
    spherical.pulseMagnitude = 0.0f;
    // Inside the box: the full strength (a = 1).
    EXPECT_NEAR(Magnitude(ComputeWind(spherical, box, 0.0f).wind), 3.0f, 1e-5f);
    // At exactly the radius from the box: nothing.
    spherical.localToWorld.SetTranslate(Vector3f(5, 0, 0));
    EXPECT_EQ(Magnitude(ComputeWind(spherical, box, 0.0f).wind), 0.0f);
    // A radius of 0 or below gives no wind (instead of dividing by zero).
    for (float radius : {0.0f, -2.0f, std::nanf("")})
    {
        spherical.radius = radius;
        // Moved back inside the box, where a good radius would give the full strength; no wind can
        // then come only from the radius. The NaN also has to count as not above 0.
        spherical.localToWorld = Matrix4x4f::identity();
        const WindValue none = ComputeWind(spherical, box, 0.0f);
        EXPECT_EQ(none.wind, Vector3f(0, 0, 0));
        EXPECT_EQ(none.turbulence, 0.0f);
    }
    // The global list starts empty: no wind.
    EXPECT_EQ(CountWindSources(), 0);
    EXPECT_EQ(ComputeTotalWind(GetWindSources(), box).wind, Vector3f(0, 0, 0));
}

TEST_F(ParticleInterplayTest, ExternalForcesPushWithTheWindSources)
{
    ParticleSystem& system = AddBurstSystem("Wind", 1, 5.0f);
    system.GetExternalForcesModule().SetEnabled(true);
    system.GetExternalForcesModule().multiplier = 1.5f;
    system.Play();
    // One frame creates the particle. From here on the module is called by hand, with no further
    // frame to move the particle.
    Frame();
    ParticleBuffer& ps = system.GetParticles();
    ASSERT_EQ(ps.GetCount(), 1u);
    WindSource directional;
    directional.strength = 2.0f;
    directional.pulseMagnitude = 0.0f;
    WindSource spherical;
    spherical.mode = 1;
    spherical.radius = 10.0f;
    spherical.strength = 1.0f;
    spherical.pulseMagnitude = 0.0f;
    // The nodes are links in the global list and live on the stack, so each must be removed before
    // the test returns.
    WindSourceNode directionalNode, sphericalNode;
    // The push is strength x multiplier x step: 2 x 1.5 x 0.1 = 0.3. At half the radius the sphere
    // gives 0.75, so 1 x 1.5 x 0.75 x 0.1 = 0.1125, towards the source.
    struct Case
    {
        const char* name;
        WindSource* source;
        Vector3f particle, expect; // the push of one step of 0.1 s
    } cases[] = {
        {"directional: strength x multiplier along its Z axis", &directional, Vector3f(0, 0, 0), Vector3f(0, 0, 0.3f)},
        {"spherical: 0.75 of the strength at half the radius", &spherical, Vector3f(-5, 0, 0), Vector3f(0.1125f, 0, 0)},
        {"spherical: nothing at the centre", &spherical, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WindSourceNode& node = c.source == &directional ? directionalNode : sphericalNode;
        InsertWindSource(node, *c.source);
        // The module works from records taken of the list, so they have to be prepared again after
        // each insertion.
        ExternalForcesModule::PrepareWindRecords(system.GetState());
        ps.position[0] = c.particle;
        ps.velocity[0] = Vector3f(0, 0, 0);
        // The position was written by hand, so the bounds are brought up to date before the module
        // runs.
        system.UpdateBounds(ps);
        system.GetExternalForcesModule().Update(system.GetSettings(), system.GetState(), ps, 0, 1, 0.1f);
        EXPECT_NEAR(ps.velocity[0].x, c.expect.x, 1e-5f);
        EXPECT_NEAR(ps.velocity[0].z, c.expect.z, 1e-5f);
        // Removed before the next case, so that only one source acts at a time.
        RemoveWindSource(node);
    }
    // A spherical source of radius 0 pushes nothing.
    spherical.radius = 0.0f;
    InsertWindSource(sphericalNode, spherical);
    ExternalForcesModule::PrepareWindRecords(system.GetState());
    ps.position[0] = Vector3f(0.5f, 0, 0);
    ps.velocity[0] = Vector3f(0, 0, 0);
    system.GetExternalForcesModule().Update(system.GetSettings(), system.GetState(), ps, 0, 1, 0.1f);
    EXPECT_EQ(ps.velocity[0], Vector3f(0, 0, 0));
    RemoveWindSource(sphericalNode);
    ExternalForcesModule::FreeWindRecords(system.GetState());
    EXPECT_EQ(CountWindSources(), 0);
    system.Stop();
    system.Clear();
}

// ---- Closed-form simulation ----------------------------------------------------------------------

TEST_F(ParticleInterplayTest, OnlySystemsWithoutStatefulModulesSupportTheClosedForm)
{
    ParticleSystem& system = AddSystem();
    // An unchanged system is the reference: it qualifies, so in the cases below the one change is
    // what rules it out.
    EXPECT_TRUE(system.CheckSupportsProcedural());
    struct Case
    {
        const char* name;
        void (*change)(ParticleSystem&);
    } cases[] = {
        {"random start lifetime", [](ParticleSystem& s) { s.GetInitialModule().startLifetime.minMaxState = kMMCTwoConstants; }},
        {"emission over distance", [](ParticleSystem& s) { s.GetEmissionModule().m_Type = EmissionModule::kEmitOverDistance; }},
        {"collision", [](ParticleSystem& s) { s.GetCollisionModule().SetEnabled(true); }},
        {"sub-emitters", [](ParticleSystem& s) { s.GetSubModule().SetEnabled(true); }},
        {"external forces", [](ParticleSystem& s) { s.GetExternalForcesModule().SetEnabled(true); }},
        {"world simulation", [](ParticleSystem& s) { s.GetSettings().moveWithTransform = false; }},
        {"force drawn per frame", [](ParticleSystem& s) {
             // A force drawn anew in each frame depends on the frames that came before, so it
             // cannot be worked out from a particle's age alone.
             s.GetForceModule().SetEnabled(true);
             s.GetForceModule().randomizePerFrame = true;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case has its own system, so the changes do not add up.
        ParticleSystem& changed = AddSystem(c.name);
        c.change(changed);
        // The support is refreshed after the change and before CanBeCulled is asked: a system that
        // cannot be rebuilt from the time alone must keep being simulated out of sight.
        changed.RefreshSupportsProcedural();
        EXPECT_FALSE(changed.CheckSupportsProcedural());
        EXPECT_FALSE(changed.CanBeCulled());
    }
}

TEST_F(ParticleInterplayTest, TheClosedFormRecordsEmissionsAndRegeneratesTheStepResult)
{
    // The maximum of 10 with bursts of 8: records of 8, then 2, then none.
    ParticleSystem& capped = AddSystem("Capped");
    capped.GetInitialModule().maxNumParticles = 10;
    // The first record takes 8 of the 10, the second is cut to the 2 left, and the third would be
    // empty and is not stored at all.
    capped.RecordEmission(0.0f, 0.02f, 0, 8);
    capped.RecordEmission(0.1f, 0.02f, 0, 8);
    capped.RecordEmission(0.2f, 0.02f, 0, 8);
    ASSERT_EQ(capped.GetState().emissionRecords.size(), 2u);
    EXPECT_EQ(capped.GetState().emissionRecords[0].count, 8);
    EXPECT_EQ(capped.GetState().emissionRecords[1].count, 2);
    capped.Clear();
    EXPECT_TRUE(capped.GetState().emissionRecords.empty());

    // The same system simulated step by step and in closed form: the same particles, alive and
    // where they should be (rate 10, lifetime 1, speed 2, no shape).
    auto simulate = [this](bool procedural) {
        ParticleSystem& system = AddSystem(procedural ? "Closed" : "Stepped");
        // The same seed for both runs, so that the two methods are the only difference.
        system.GetSettings().randomSeed = 99;
        system.GetInitialModule().startLifetime.SetScalar(1.0f);
        system.GetInitialModule().startSpeed.SetScalar(2.0f);
        system.GetEmissionModule().rate.SetScalar(10.0f);
        system.GetShapeModule().SetEnabled(false);
        // A simulation of 0 s puts the system at its start. The playing flag is then set by hand
        // because the update steps are called directly.
        system.Simulate(0.0f, true);
        system.GetState().playing = true;
        // The three steps must run in this order. Both runs cover the same 2.5 s in one call, and
        // only the procedural flag chooses how the particles are worked out.
        system.PreUpdate(2.5f, true);
        system.Update(system.GetParticles(), 2.5f, true, procedural, 0);
        system.FinishUpdate();
        std::vector<float> distances;
        for (size_t i = 0; i < system.GetParticleCount(); ++i)
            distances.push_back(Magnitude(system.GetParticles().position[i]));
        // The two methods need not store the particles in the same order, since removal moves the
        // last one into the gap; sorted distances can be compared pair by pair.
        std::sort(distances.begin(), distances.end());
        system.Stop();
        system.Clear();
        return distances;
    };
    const std::vector<float> stepped = simulate(false);
    const std::vector<float> closed = simulate(true);
    ASSERT_EQ(closed.size(), stepped.size());
    // Rate 10 with a lifetime of 1 s keeps about ten alive; nine allows for one at the edge of its
    // life.
    EXPECT_GE(closed.size(), 9u);
    // At speed 2 the tolerance of 0.05 is 0.025 s of flight.
    for (size_t i = 0; i < closed.size(); ++i)
        EXPECT_NEAR(closed[i], stepped[i], 0.05f) << i;
}

// ---- Trails -------------------------------------------------------------------------------------------

TEST(TrailStripTest, NPointsGiveTwoNVerticesWithTheirWidthsAndColours)
{
    TrailStripSettings settings;
    settings.startWidth = 2.0f;
    settings.endWidth = 0.0f;
    const ColorRGBA32 colors[kTrailColorCount] = {ColorRGBA32(0, 0, 0, 255), ColorRGBA32(0, 0, 0, 255), ColorRGBA32(255, 100, 0, 255),
                                                  ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 0)};
    std::copy(colors, colors + kTrailColorCount, settings.colors);
    std::vector<Vector3f> points;
    for (int i = 0; i < 9; ++i)
        points.push_back(Vector3f(static_cast<float>(i), 0.0f, 5.0f));
    // The caller provides the room, two vertices for each point: 18 for the longest strip.
    std::vector<TrailVertex> vertices(2 * points.size());
    MinMaxAABB bounds;
    // The nine points come last on purpose, since the checks below read the vertices of that call.
    // Fewer than two points have no direction and give nothing.
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(9)})
        EXPECT_EQ(BuildTrailStrip(points.data(), n, settings, vertices.data(), bounds), n < 2 ? 0 : 2 * n) << n;
    // Width 2 at the head, narrowing linearly to a point at the tail, across the motion.
    EXPECT_NEAR(Magnitude(vertices[0].position - vertices[1].position), 2.0f, 1e-5f);
    // Vertices 8 and 9 belong to point 4 of 0 to 8, halfway along, where the width is half of 2.
    EXPECT_NEAR(Magnitude(vertices[8].position - vertices[9].position), 1.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(vertices[16].position - vertices[17].position), 0.0f, 1e-5f);
    EXPECT_NEAR(vertices[0].position.x, 0.0f, 1e-5f);
    // The first coordinate runs from 0 at the head to 1 at the tail; the second tells the two
    // edges apart.
    EXPECT_EQ(vertices[0].uv, Vector2f(0.0f, 1.0f));
    EXPECT_EQ(vertices[17].uv, Vector2f(1.0f, 0.0f));
    EXPECT_EQ(bounds.m_Max.x, 8.0f);
    // The middle of three points: 255/256 of the way from colour 1 to colour 2.
    const ColorRGBA32 middle = TrailColorAt(colors, 0.5f);
    // Floored like the gradients: red is floor(255 x 255 / 256) = 254 and green floor(100 x 255 /
    // 256) = 99.
    EXPECT_EQ(middle.r, 254);
    EXPECT_EQ(middle.g, 99);
    // The tail: a rising channel stops 1/256 short of the last colour (254 of 255), a falling one
    // floors onto it.
    ColorRGBA32 ramp[kTrailColorCount] = {};
    // Only the last colour is set, so the red at the tail shows how much of it arrives.
    ramp[4] = ColorRGBA32(255, 0, 0, 0);
    EXPECT_EQ(TrailColorAt(ramp, 1.0f).r, 254);
    EXPECT_EQ(TrailColorAt(colors, 1.0f).a, 0);
    // A falling channel floors like a rising one.
    EXPECT_EQ(TrailColorAt(colors, 0.875f).a, 128);
}

TEST(TrailStripTest, PointsExpireAndCloseMovesAddNone)
{
    TrailPoints trail;
    // The arguments are position, time and minimum distance. The first point has no neighbour to
    // be compared with and is taken.
    EXPECT_TRUE(trail.Add(Vector3f(0, 0, 0), 0.0f, 0.1f));
    EXPECT_FALSE(trail.Add(Vector3f(0.05f, 0, 0), 0.1f, 0.1f));
    // The distance is measured from the last stored point at 0 and not from the refused one, so
    // this move counts as 0.2.
    EXPECT_TRUE(trail.Add(Vector3f(0.2f, 0, 0), 0.2f, 0.1f));
    EXPECT_EQ(trail.GetCount(), 2u);
    // Index 0 is the newest point, the head of the trail.
    EXPECT_EQ(trail.GetPoint(0).x, 0.2f);
    // At 5.1 the first point is 5.1 s old and goes; the one from 0.2 is 4.9 s old and stays until
    // the call at 5.3.
    trail.Expire(5.1f, 5.0f);
    EXPECT_EQ(trail.GetCount(), 1u) << "the point of time 0 lived its 5 s";
    trail.Expire(5.3f, 5.0f);
    EXPECT_EQ(trail.GetCount(), 0u);
}

TEST(TrailStripTest, TheStripGoesThroughTheDynamicBufferAsOneTriangleStrip)
{
    MemoryDynamicVBO vbo;
    VertexChannelBindings channels;
    TrailStripSettings settings;
    const Vector3f points[4] = {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(2, 0, 1), Vector3f(3, 0, 1)};
    MinMaxAABB bounds;
    // A single point is refused before anything is drawn, so the list below holds only the draw
    // that succeeded.
    EXPECT_FALSE(DrawTrailStrip(vbo, channels, points, 1, settings, bounds));
    ASSERT_TRUE(DrawTrailStrip(vbo, channels, points, 4, settings, bounds));
    ASSERT_EQ(vbo.drawn.size(), 1u);
    EXPECT_EQ(vbo.drawn[0].vertexCount, 8u);
    EXPECT_EQ(vbo.drawn[0].primitiveType, kDrawTriangleStrip);
    // 24 bytes a vertex: 12 for the position, 4 for the colour and 8 for the texture coordinates.
    EXPECT_EQ(vbo.stride, 24u);
    // When the buffer cannot hand out memory the function returns false and must not issue a draw,
    // so the count stays at 1.
    vbo.failChunks = true;
    EXPECT_FALSE(DrawTrailStrip(vbo, channels, points, 4, settings, bounds));
    EXPECT_EQ(vbo.drawn.size(), 1u);
}

TEST_F(ParticleInterplayTest, ATrailRecordsMovesExpiresAndDrawsTwoVerticesAPoint)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Trail", {"Transform", "TrailRenderer"});
    m_GameObjects.push_back(gameObject);
    auto& trail = *static_cast<TrailRenderer*>(gameObject->GetComponentExactClassID(TrailRenderer::kClassID));
    Transform& transform = *gameObject->GetTransformPtr();
    trail.m_Time = 0.55f;
    // The test reads the device's own buffer, the one Render draws through.
    MemoryDynamicVBO& vbo = m_Device.dynamicVBO;
    VertexChannelBindings channels;
    // One frame of the trail: the time moves on first, so that a new point gets the new time, and
    // the transform is written only when the position differs, as for an object at rest.
    auto frame = [&](const Vector3f& position) {
        m_Time->Update();
        if (!(transform.GetPosition() == position))
            transform.SetPosition(position);
        trail.UpdateInScene();
    };
    auto drawnVertices = [&]() {
        // Render may draw nothing, and the last entry would then belong to an earlier draw.
        // Comparing the number of draws tells the two apart.
        const size_t before = vbo.drawn.size();
        trail.Render(0, channels);
        return vbo.drawn.size() > before ? vbo.drawn.back().vertexCount : 0u;
    };
    frame(Vector3f(0, 0, 0));
    EXPECT_EQ(trail.GetPoints().GetCount(), 1u);
    EXPECT_EQ(drawnVertices(), 0u) << "one point draws nothing";
    frame(Vector3f(1, 0, 0));
    EXPECT_EQ(drawnVertices(), 4u);
    // A move shorter than the minimum distance adds no point, but the head follows the object.
    frame(Vector3f(1.05f, 0, 0));
    EXPECT_EQ(trail.GetPoints().GetCount(), 2u);
    frame(Vector3f(2, 0, 0));
    frame(Vector3f(3, 0, 0));
    EXPECT_EQ(trail.GetPoints().GetCount(), 4u);
    EXPECT_EQ(drawnVertices(), 8u);
    ASSERT_FALSE(vbo.drawn.empty());
    EXPECT_EQ(vbo.drawn.back().primitiveType, kDrawTriangleStrip);
    EXPECT_GE(trail.GetTrailBounds().m_Max.x, 3.0f);
    // Standing still: no new points, and the old ones expire after their 0.55 s.
    for (int i = 0; i < 6; ++i)
        frame(Vector3f(3, 0, 0));
    EXPECT_EQ(trail.GetPoints().GetCount(), 0u);
    EXPECT_EQ(drawnVertices(), 0u);
    // A time of 0 keeps no more than the newest point: nothing is drawn.
    trail.m_Time = 0.0f;
    // Each of these moves is long enough to add a point, so it is the lifetime of 0 that keeps the
    // list from growing.
    for (int i = 0; i < 4; ++i)
        frame(Vector3f(4.0f + static_cast<float>(i), 0, 0));
    EXPECT_LE(trail.GetPoints().GetCount(), 1u);
    EXPECT_EQ(drawnVertices(), 0u);
}

TEST_F(ParticleInterplayTest, ATrailsStoredFormRoundTrips)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Trail", {"Transform", "TrailRenderer"});
    m_GameObjects.push_back(gameObject);
    auto& trail = *static_cast<TrailRenderer*>(gameObject->GetComponentExactClassID(TrailRenderer::kClassID));
    // Floats are stored bit for bit, so even 0.3, which has no exact binary form, can be compared
    // for equality after the read.
    trail.m_Time = 2.5f;
    trail.m_StartWidth = 0.75f;
    trail.m_EndWidth = 0.125f;
    // Only one colour is changed; the check of colour 4 below covers a default that has to come
    // through as well.
    trail.m_Colors[2] = ColorRGBA32(10, 20, 30, 40);
    trail.m_MinVertexDistance = 0.3f;
    trail.m_Autodestruct = true;
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(trail);
    auto* read = static_cast<TrailRenderer*>(Object::Produce(TrailRenderer::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(read);
    // All bytes must be used up; a field written but not read, or the reverse, would show here
    // even if the values checked below agreed.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->m_Time, 2.5f);
    EXPECT_EQ(read->m_StartWidth, 0.75f);
    EXPECT_EQ(read->m_EndWidth, 0.125f);
    EXPECT_EQ(read->m_Colors[2].b, 30);
    EXPECT_EQ(read->m_Colors[4].a, 0);
    EXPECT_EQ(read->m_MinVertexDistance, 0.3f);
    EXPECT_TRUE(read->m_Autodestruct);
}
