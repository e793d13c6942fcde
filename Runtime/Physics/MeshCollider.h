#pragma once
// MeshCollider (class id 64, base Collider): a collision shape made from a Mesh asset, its
// triangles or (m_Convex) the convex hull of its vertices.
//
// Stored form (version 2): the Collider part, "m_SmoothSphereCollisions", "m_Convex" (bool),
// aligned, "m_Mesh" (PPtr<Mesh>). The remap pass visits m_Mesh, so a mesh that a collider uses
// stays loaded.
//
// Reset takes the game object's mesh-filter mesh when m_Mesh is empty, then clears both flags.
// The collider keeps no fitting of its own (ResetFittedToObject does nothing).
//
// The shape: an unscaled collider takes the mesh's shared kit mesh (MeshPhysicsCache, one per
// kind for every collider of the mesh); one on a scaled transform, or on a mesh changed since its
// kit meshes were made, cooks a private kit mesh with the scale in its vertices (a mirroring
// scale flips the winding) and releases it with its shape. A change to or from scale 1 switches
// between the two. The collider is on the mesh's list of users: the mesh's deletion
// ("OnDidModifyMeshDelete") takes its shape until something creates it anew. No mesh, an empty
// mesh or a failed cook: no shape and no message of its own.
//
// Main thread only.

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Collider.h"

class PhysicsMesh;

class MeshCollider : public Collider
{
public:
    DECLARE_OBJECT_CLASS(MeshCollider, Collider)

    // The mesh's local bounds; none without a mesh.
    bool GetLocalShapeBounds(AABB& outBounds) const override;

    MeshCollider(MemoryLabel label, ObjectCreationMode mode);
    ~MeshCollider() override;

    void Reset() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Registers "OnDidModifyMeshDelete".
    static void InitializeClass();

    DECLARE_OBJECT_SERIALIZE()

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Stored; an existing shape is made again from the new mesh.
    void SetSharedMesh(PPtr<Mesh> mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    void SetSmoothSphereCollisions(bool smooth);

    void Create(const Rigidbody* excluded) override;
    void Cleanup() override;
    void ReCreate() override;
    void TransformChanged(int flags) override;
    void ScaleChanged() override;

    // Whether the shape's kit mesh is the mesh's shared one (false: cooked by this collider).
    bool UsesSharedKitMesh() const { return m_UsesSharedMesh; }
    PhysicsMesh* GetKitMesh() const;
    bool IsOnMeshUserList() const { return m_MeshUser.IsInList(); }

private:
    void FillShape(PhysicsMesh* kitMesh, const Rigidbody* excluded);

    PPtr<Mesh> m_Mesh;
    bool m_SmoothSphereCollisions = false;
    bool m_Convex = false;
    bool m_UsesSharedMesh = false;
    int m_MeshInstanceID = 0;
    MeshUserNode m_MeshUser{this};
};
