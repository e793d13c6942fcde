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
// Main thread only.

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Collider.h"

class Mesh;

class MeshCollider : public Collider
{
public:
    DECLARE_OBJECT_CLASS(MeshCollider, Collider)

    // The mesh's local bounds; none without a mesh.
    bool GetLocalShapeBounds(AABB& outBounds) const override;

    MeshCollider(MemoryLabel label, ObjectCreationMode mode);

    void Reset() override;

    DECLARE_OBJECT_SERIALIZE()

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex) { m_Convex = convex; }
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    void SetSmoothSphereCollisions(bool smooth) { m_SmoothSphereCollisions = smooth; }

private:
    PPtr<Mesh> m_Mesh;
    bool m_SmoothSphereCollisions = false;
    bool m_Convex = false;
};
