#pragma once
// MeshPhysicsCache: the physics meshes cooked from one Mesh, shared by every mesh collider that
// uses the mesh unscaled, so that they make one triangle mesh and one convex mesh between them
// instead of one each. It lives inside the mesh and reaches the physics kit only through the
// registered physics module (IPhysics); without one it cooks nothing.
//
// A slot is filled when a collider first asks for its mesh, or on the loading thread when the
// mesh's m_MeshUsageFlags ask for it (bit value 2 the convex mesh, 4 the triangle mesh): there the
// slot takes the cooked stream, and the main thread's awake makes the mesh of it. Once the mesh's
// positions or indices change after a physics mesh was made, the cache is stale for good: it keeps
// its meshes for the colliders that took them, and new colliders cook their own. The mesh
// releases both slots with its resources.
//
// PrepareOnLoadingThread runs on the loading thread while the mesh is not yet visible to the main
// thread; everything else on the main thread. Nothing is locked.

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Services/IPhysics.h"

class Mesh;

// Bits of Mesh::m_MeshUsageFlags.
enum MeshUsageFlags : int
{
    kMeshUsagePrepareConvexShape = 2,
    kMeshUsagePrepareTriangleShape = 4,
};

class MeshPhysicsCache
{
public:
    MeshPhysicsCache() = default;
    ~MeshPhysicsCache() { Release(); }
    MeshPhysicsCache(const MeshPhysicsCache&) = delete;
    MeshPhysicsCache& operator=(const MeshPhysicsCache&) = delete;

    // The cached mesh, or one cooked now from the mesh's untransformed vertices (identity matrix,
    // transform flags 0) and kept; null when cooking fails or no module is registered, and then
    // nothing is kept, so that the next request cooks again.
    PhysicsMeshHandle GetSharedTriangleMesh(Mesh& mesh);
    PhysicsMeshHandle GetSharedConvexMesh(Mesh& mesh);
    // Stale from now on, when either slot holds something.
    void MarkStale();
    // Releases both meshes (and a stream that no awake turned into a mesh); the stale flag stays.
    void Release();
    // Cooks the streams that the usage flags ask for into their slots.
    void PrepareOnLoadingThread(Mesh& mesh, int meshUsageFlags);
    // The awake after loading: an awake not from a file (mode bit 1 clear) with a slot in use
    // marks the cache stale; after a loading-thread read (mode bit 2) each cooked stream becomes
    // its mesh, the triangle slot first.
    void FinishOnMainThread(AwakeFromLoadMode mode);

    bool IsStale() const { return m_Stale; }
    // What the slots hold, without cooking.
    PhysicsMeshHandle GetTriangleMesh() const { return m_Triangle.mesh; }
    PhysicsMeshHandle GetConvexMesh() const { return m_Convex.mesh; }
    bool HasTriangleStream() const { return m_Triangle.stream != nullptr; }
    bool HasConvexStream() const { return m_Convex.stream != nullptr; }

private:
    // A physics mesh, or while the mesh is being loaded the stream it will be made of.
    struct Slot
    {
        PhysicsMeshHandle mesh = nullptr;
        PhysicsCookedStream* stream = nullptr;
        bool IsSet() const { return mesh != nullptr || stream != nullptr; }
    };
    PhysicsMeshHandle GetShared(Slot& slot, Mesh& mesh, int kind);
    static void MakeMeshOfStream(Slot& slot, int kind);
    static void ReleaseSlot(Slot& slot, int kind);

    Slot m_Convex;
    Slot m_Triangle;
    bool m_Stale = false;
};
