#pragma once
// The physics manager: the world's gravity and the ray queries of 3D physics.
//
// This build has no physics kit, so there is no scene to query: Raycast finds nothing and
// RaycastAll gives an empty list. The manager keeps gravity (default (0, -9.81, 0)) and what the
// scene would be told: a changed gravity is applied to the scene (counted, so the application of
// a value can be seen), an unchanged one is not.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"

class Collider;

// One hit of a ray, in the layout of the managed RaycastHit: ten 32-bit words of hit data, then
// the collider (here the native collider; the bindings put its managed wrapper in its place).
struct PhysicsRaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID = 0;
    float distance = 0.0f;
    Vector2f uv;
    Collider* collider = nullptr;
};
static_assert(offsetof(PhysicsRaycastHit, collider) == 40, "the managed RaycastHit keeps its collider at byte 40");

// A ray with a direction of unit length.
struct PhysicsRay
{
    Vector3f origin;
    Vector3f direction;
};

class PhysicsManager
{
public:
    static constexpr Vector3f kDefaultGravity{0.0f, -9.81f, 0.0f};

    const Vector3f& GetGravity() const { return m_Gravity; }
    // Stores the gravity and applies it to the scene when it differs from the stored one.
    void SetGravity(const Vector3f& gravity);
    // How many times a gravity was applied to the scene.
    int GetSceneGravityApplications() const { return m_SceneGravityApplications; }

    // The first hit of the ray within distance (an infinite distance is taken as the largest
    // finite float) against the colliders of the layer mask; false, hit untouched, without one.
    bool Raycast(const PhysicsRay& ray, float distance, uint32_t layerMask, PhysicsRaycastHit& outHit);
    // Every hit of the ray, in the order found, in the manager's one list (emptied at each call).
    const std::vector<PhysicsRaycastHit>& RaycastAll(const PhysicsRay& ray, float distance, uint32_t layerMask);

private:
    Vector3f m_Gravity = kDefaultGravity;
    int m_SceneGravityApplications = 0;
    std::vector<PhysicsRaycastHit> m_Hits;
};

// The process's physics manager, made on first use.
PhysicsManager& GetPhysicsManager();
