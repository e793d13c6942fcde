#pragma once
// IRaycast: the ray queries of the 3D physics module that engine code outside it uses (lens
// flares, particle collision, legacy particle colliders). The physics module registers its
// implementation at start-up (SetRaycastInterface, below); while none is registered,
// GetRaycastInterface answers null and world collision finds nothing (a lens flare is then never
// hidden by geometry).
//
// Implementations may be called from worker threads (BatchedRaycast); Raycast is called on the
// main thread.

#include <cstdint>

#include "Runtime/Core/Vector3f.h"

// One ray of a batch: the caller's index, then its start and end points.
struct BatchedRay
{
    uint32_t userIndex = 0;
    Vector3f from;
    Vector3f to;
};

// The hit nearest to a ray's start.
struct BatchedRaycastHit
{
    int32_t rayIndex = 0;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID = 0;
    // The instance id of the collider's rigid body, the collider's own id when it has none.
    int32_t rigidbodyOrColliderInstanceID = 0;
};

// The hit nearest to a single ray's origin.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    float distance = 0.0f;
    int32_t colliderInstanceID = 0;
};

class IRaycast
{
public:
    // Casts a ray from origin along direction (of unit length) for at most maxDistance against
    // the colliders of the layer mask. True, with the nearest hit in outHit, when one is hit;
    // false leaves outHit as it was.
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                         RaycastHit& outHit) = 0;

    // Tests the rays against the colliders of the layer mask (static ones only when staticOnly)
    // and writes at most one hit per ray into hits, which has room for rayCount records. Returns
    // the number of hits written. The colliders are gathered once for the box around all rays
    // (ComputeRayBatchBounds) and each ray's box is checked with IntersectsAnyBounds.
    virtual int BatchedRaycast(const BatchedRay* rays, int rayCount, BatchedRaycastHit* hits, uint32_t layerMask,
                               bool staticOnly) = 0;

protected:
    ~IRaycast() = default;
};

// The holder (defined with the other module holders, ModuleInterfaces.cpp): the registered
// interface or null; the setter stores its argument (not owned, null clears).
IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* raycast);
