#pragma once
// CollisionModule: particles bounce off up to six planes, each the up axis and position of a
// transform, or off the colliders of the physics world (through the batched raycast of the
// physics module, IRaycast.h; without one, world collision finds nothing). After every step the
// particles that touched a surface during it are put back at the contact point, their motion is
// mirrored (the speed lost by "dampen", the normal part scaled by "bounce"), lifetime is taken
// away ("energyLossOnCollision"), those slower than "minKillSpeed" die, the collision
// sub-emitters emit, and world hits are recorded as collision events for "OnParticleCollision".
//
// World quality: 0 casts one ray per particle per step at every collider; 1 and 2 cast only the
// rays of the frame's shared budget, at static colliders only, and answer the other particles
// from a voxel cache of recent hits (CollisionCache.h); 2 casts only every fifth frame.
//
// Stored form (after "enabled"): "type" (int: 0 planes, 1 world), "plane0" .. "plane5"
// (PPtr<Transform>), "dampen", "bounce", "energyLossOnCollision", "minKillSpeed",
// "particleRadius" (float), aligned, "collidesWith" (BitField), "quality" (int), aligned,
// "voxelSize" (float), "collisionMessages" (bool). Fix-up: dampen to 0..1, bounce to 0..2,
// energy loss to 0..1, particleRadius >= 0.01.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/CollisionCache.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystemModules.h"

class IRaycast;
class ParticleSystem;
class Transform;
struct BitField;

enum ParticleCollisionType : int
{
    kCollisionPlanes = 0,
    kCollisionWorld = 1,
};

// One particle's collision of one step.
struct ParticleCollisionRecord
{
    Vector3f normal;
    float distance = 0.0f; // the largest float: no collision
    bool exact = false;
    int32_t colliderInstanceID = -1;
    int32_t rigidbodyInstanceID = -1;
};

// What one step's detection found, for the application and the run's figures.
struct ParticleCollisionCounts
{
    int raysCast = 0;
    int cacheAnswered = 0;
    int planeHits = 0;
};

class CollisionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxPlanes = 6;

    CollisionModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "CollisionModule"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    // Main thread before the jobs: the planes that resolve, in the simulation space.
    void PreparePlanes(const ParticleSystemSettings& settings, ParticleSystemState& state) const;
    static void FreePlanes(ParticleSystemState& state);
    // One step over particles [fromIndex, count) (in the system's job).
    void Update(ParticleSystem& system, ParticleSystemState& state, ParticleBuffer& particles, size_t fromIndex, float dt);

    // The parts of the step, open for tests and benchmarks.
    ParticleCollisionCounts FindPlaneCollisions(const ParticleSystemState& state, const ParticleBuffer& particles, size_t fromIndex,
                                                ParticleCollisionRecord* records) const;
    ParticleCollisionCounts FindWorldCollisions(IRaycast& raycast, const ParticleSystemSettings& settings,
                                                const ParticleSystemState& state, const ParticleBuffer& particles, size_t fromIndex,
                                                size_t firstRay, int budget, float dt, ParticleCollisionRecord* records);
    // Applies the found collisions; returns how many particles collided. system may be null (no
    // sub-emitters, no death hand-over).
    int ApplyCollisions(ParticleSystem* system, const ParticleSystemSettings& settings, ParticleSystemState& state,
                        ParticleBuffer& particles, size_t fromIndex, float dt, ParticleCollisionRecord* records) const;
    void ReflectParticle(ParticleSystem* system, const ParticleSystemSettings& settings, ParticleSystemState& state,
                         ParticleBuffer& particles, size_t i, const Vector3f& contact, const Vector3f& normal,
                         const ParticleCollisionRecord& record) const;

    CollisionCache& GetCache() { return m_Cache; }

    int type = kCollisionPlanes;
    PPtr<Transform> planes[kMaxPlanes];
    float dampen = 0.0f;
    float bounce = 1.0f;
    float energyLossOnCollision = 0.0f;
    float minKillSpeed = 0.0f;
    float particleRadius = 0.01f;
    uint32_t collidesWith = 0xFFFFFFFFu;
    int quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;

private:
    CollisionCache m_Cache;
};
