#pragma once
// The 3D physics module: the object through which engine code outside physics reaches it
// (IPhysics). Start-up creates and registers it, shut-down unregisters and frees it.
//
// Mesh cooking (CookPhysicsMesh): the mesh's positions and triangles (strips expanded, odd
// triangles re-wound, degenerate ones dropped; any other topology refused with "Failed to extract
// collision data: non-triangle mesh."), vertices at equal positions welded (0 and -0 count as
// equal: they are one point), optionally multiplied by a matrix's rotation and scale, a single
// triangle doubled, then cooked by the kit as a convex hull or a triangle mesh into the stream. A
// mesh that is not readable is refused ("CollisionMeshData couldn't be created because the mesh
// has been marked as non-accessible"), as is one with more than 65,535 distinct positions (its
// triangles keep 16-bit indices). Without a kit nothing cooks.
//
// Main thread only, except cooking to a new stream, which the loading thread may do.

#include "Runtime/Services/IPhysics.h"

class PhysicsModule final : public IPhysics
{
public:
    void SetColliderFloat(Component& collider, float value) override;
    void SetRigidbodyState(Component& rigidbody, const RigidbodyState& state) override;
    bool GetRigidbodyState(Component& rigidbody, RigidbodyState& state) override;
    Vector3f GetRigidbodyVelocity(Component& rigidbody) override;
    Vector3f GetGravity() override;
    int GetColliderMaterial(Component& collider) override;
    int GetMeshColliderMesh(Component& collider) override;
    bool CookMesh(Mesh& mesh, int convex, const Matrix4x4f& transform, int transformFlags, PhysicsCookedStream& stream) override;
    PhysicsMeshHandle CookAndCreateNxMesh(Mesh& mesh, int convex, const Matrix4x4f& transform, int transformFlags) override;
    PhysicsCookedStream* CookMeshToNewStream(Mesh& mesh, int convex) override;
    PhysicsMeshHandle CreateNxMesh(int kind, const PhysicsCookedStream& stream) override;
    void ReleaseStream(PhysicsCookedStream* stream) override;
    void ReleaseNxTriangleMesh(PhysicsMeshHandle mesh) override;
    void ReleaseNxConvexMesh(PhysicsMeshHandle mesh) override;
    PhysicsHeightFieldHandle CreateNxHeightField(const PhysicsHeightFieldDescription& desc) override;
    void ReleaseNxHeightField(PhysicsHeightFieldHandle field) override;
    // Forwards to the skinned cloth the renderer names as its cloth.
    bool SetUpSkinnedCloth(Component& skinnedMeshRenderer, const SkinnedClothHandOver& handOver) override;
};

// Cooks the mesh into the stream (see above); false when it cannot be cooked.
bool CookPhysicsMesh(Mesh& mesh, int convex, const Matrix4x4f& transform, int transformFlags, PhysicsCookedStream& stream);

// Creates the module (once; a second call keeps the first) and registers it.
void CreatePhysicsModule();
// Unregisters and frees the module; nothing when there is none.
void DestroyPhysicsModule();
