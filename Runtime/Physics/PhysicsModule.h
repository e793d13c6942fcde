#pragma once
// The 3D physics module: the colliders (Collider.h, PrimitiveColliders.h, MeshCollider.h) and the
// module object through which engine code outside physics reaches them (IPhysics). Start-up
// creates and registers the module, shut-down unregisters and frees it.
// No ray queries (no physics kit): nothing registers IRaycast (SetRaycastInterface), so lens
// flares are never occluded.
//
// Main thread only.

#include "Runtime/Player/IPhysics.h"

class PhysicsModule final : public IPhysics
{
public:
    void SetColliderFloat(Component& collider, float value) override;
};

// Creates the module (once; a second call keeps the first) and registers it.
void CreatePhysicsModule();
// Unregisters and frees the module; nothing when there is none.
void DestroyPhysicsModule();
