#pragma once
// The 2D physics manager: the ray queries of 2D physics.
//
// This build has no 2D physics kit, so a ray meets nothing: GetRayIntersection finds no
// intersection and copies none.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"

class Collider2D;

// One intersection, in the layout of the managed RaycastHit2D: eight 32-bit words of hit data,
// then the collider (the native one; the bindings put its managed wrapper in its place).
struct RaycastHit2DRecord
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};
static_assert(offsetof(RaycastHit2DRecord, collider) == 32, "the managed RaycastHit2D keeps its collider in its ninth word");

class Physics2DManager
{
public:
    // Every intersection of the ray (origin, direction) within distance with the colliders of
    // the layer mask; the first min(count, capacity) are copied to results, and that number
    // returned. 0 at once for a capacity of 0 or less.
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                           RaycastHit2DRecord* results, int capacity);

    // The copy step: the first min(found.size(), capacity) records to results; their number.
    static int CopyIntersections(const std::vector<RaycastHit2DRecord>& found, RaycastHit2DRecord* results, int capacity);

private:
    std::vector<RaycastHit2DRecord> m_Found;
};

// The process's 2D physics manager, made on first use.
Physics2DManager& GetPhysics2DManager();
