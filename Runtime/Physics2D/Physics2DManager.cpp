#include "Runtime/Physics2D/Physics2DManager.h"

#include <algorithm>

int Physics2DManager::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                                         RaycastHit2DRecord* results, int capacity)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    // No kit, no shapes: the ray meets nothing.
    m_Found.clear();
    (void)origin;
    (void)direction;
    (void)distance;
    (void)layerMask;
    return CopyIntersections(m_Found, results, capacity);
}

int Physics2DManager::CopyIntersections(const std::vector<RaycastHit2DRecord>& found, RaycastHit2DRecord* results, int capacity)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    const int count = std::min(static_cast<int>(found.size()), capacity);
    std::copy(found.begin(), found.begin() + count, results);
    return count;
}

Physics2DManager& GetPhysics2DManager()
{
    static Physics2DManager manager;
    return manager;
}
