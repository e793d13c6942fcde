#include "Runtime/Meshes/MeshPhysicsCache.h"

#include "Runtime/Core/Matrix4x4f.h"

PhysicsMeshHandle MeshPhysicsCache::GetSharedTriangleMesh(Mesh& mesh) { return GetShared(m_Triangle, mesh, kPhysicsTriangleMesh); }

PhysicsMeshHandle MeshPhysicsCache::GetSharedConvexMesh(Mesh& mesh) { return GetShared(m_Convex, mesh, kPhysicsConvexMesh); }

PhysicsMeshHandle MeshPhysicsCache::GetShared(Slot& slot, Mesh& mesh, int kind)
{
    // A stream left by a load whose awake did not make its mesh is no mesh: make it now rather
    // than hand the stream out as one.
    if (slot.stream != nullptr)
        MakeMeshOfStream(slot, kind);
    if (slot.mesh != nullptr)
        return slot.mesh;
    IPhysics* physics = GetPhysicsModule();
    if (physics == nullptr)
        return nullptr;
    slot.mesh = physics->CookAndCreateNxMesh(mesh, kind, Matrix4x4f::identity(), 0);
    return slot.mesh;
}

void MeshPhysicsCache::MarkStale()
{
    if (m_Triangle.IsSet() || m_Convex.IsSet())
        m_Stale = true;
}

void MeshPhysicsCache::Release()
{
    ReleaseSlot(m_Triangle, kPhysicsTriangleMesh);
    ReleaseSlot(m_Convex, kPhysicsConvexMesh);
}

void MeshPhysicsCache::ReleaseSlot(Slot& slot, int kind)
{
    IPhysics* physics = GetPhysicsModule();
    // A mesh outlives the module that made it only at shut-down, when the kit is gone with it.
    if (slot.mesh != nullptr && physics != nullptr)
    {
        if (kind == kPhysicsConvexMesh)
            physics->ReleaseNxConvexMesh(slot.mesh);
        else
            physics->ReleaseNxTriangleMesh(slot.mesh);
    }
    if (slot.stream != nullptr)
    {
        if (physics != nullptr)
            physics->ReleaseStream(slot.stream);
        else
            DestroyPhysicsCookedStream(slot.stream);
    }
    slot = Slot();
}

void MeshPhysicsCache::PrepareOnLoadingThread(Mesh& mesh, int meshUsageFlags)
{
    IPhysics* physics = GetPhysicsModule();
    if (physics == nullptr)
        return;
    // A stream of an earlier read that no awake took is dropped; a mesh already made stays until
    // the awake replaces it on the main thread, where meshes are released.
    if ((meshUsageFlags & kMeshUsagePrepareTriangleShape) != 0)
    {
        physics->ReleaseStream(m_Triangle.stream);
        m_Triangle.stream = physics->CookMeshToNewStream(mesh, kPhysicsTriangleMesh);
    }
    if ((meshUsageFlags & kMeshUsagePrepareConvexShape) != 0)
    {
        physics->ReleaseStream(m_Convex.stream);
        m_Convex.stream = physics->CookMeshToNewStream(mesh, kPhysicsConvexMesh);
    }
}

void MeshPhysicsCache::FinishOnMainThread(AwakeFromLoadMode mode)
{
    if ((m_Triangle.IsSet() || m_Convex.IsSet()) && (mode & 1) == 0)
        m_Stale = true;
    if ((mode & 2) == 0)
        return;
    MakeMeshOfStream(m_Triangle, kPhysicsTriangleMesh);
    MakeMeshOfStream(m_Convex, kPhysicsConvexMesh);
}

void MeshPhysicsCache::MakeMeshOfStream(Slot& slot, int kind)
{
    if (slot.stream == nullptr)
        return;
    IPhysics* physics = GetPhysicsModule();
    if (physics == nullptr)
        return;
    // The stream replaces a mesh of an earlier load, which would otherwise be lost.
    if (slot.mesh != nullptr)
    {
        if (kind == kPhysicsConvexMesh)
            physics->ReleaseNxConvexMesh(slot.mesh);
        else
            physics->ReleaseNxTriangleMesh(slot.mesh);
    }
    slot.mesh = physics->CreateNxMesh(kind, *slot.stream);
    physics->ReleaseStream(slot.stream);
    slot.stream = nullptr;
}
