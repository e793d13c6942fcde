#include "Runtime/Physics/PhysicsManager.h"

#include <cmath>
#include <limits>

namespace
{
// The distance the kit takes: an infinite one is passed as the largest finite float.
float PhysicsQueryDistance(float distance)
{
    return std::isinf(distance) ? std::numeric_limits<float>::max() : distance;
}
} // namespace

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (gravity == m_Gravity)
        return;
    m_Gravity = gravity;
    ++m_SceneGravityApplications;
}

bool PhysicsManager::Raycast(const PhysicsRay& ray, float distance, uint32_t layerMask, PhysicsRaycastHit& outHit)
{
    // No kit, no shapes: no ray meets anything.
    (void)ray;
    (void)PhysicsQueryDistance(distance);
    (void)layerMask;
    (void)outHit;
    return false;
}

const std::vector<PhysicsRaycastHit>& PhysicsManager::RaycastAll(const PhysicsRay& ray, float distance, uint32_t layerMask)
{
    m_Hits.clear();
    (void)ray;
    (void)PhysicsQueryDistance(distance);
    (void)layerMask;
    return m_Hits;
}

PhysicsManager& GetPhysicsManager()
{
    static PhysicsManager manager;
    return manager;
}
