#pragma once
// CountingPhysics: an IPhysics test double that counts every cook, create and release, hands out
// handles of its own (distinct non-null values, never dereferenced) and keeps the set of handles
// and streams still alive, so that a test can see a leak, a double release or a release of what it
// never made. failCooking makes every cook answer null. Registering it is the test's business
// (ScopedPhysicsModule puts the previous module back).

#include <cstdint>
#include <set>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Services/IPhysics.h"

class CountingPhysics final : public IPhysics
{
public:
    void SetColliderFloat(Component&, float) override {}

    PhysicsMeshHandle CookAndCreateNxMesh(Mesh& mesh, int convex, const Matrix4x4f& transform, int transformFlags) override
    {
        ++cookAndCreate[convex != 0];
        lastMesh = &mesh;
        lastTransform = transform;
        lastTransformFlags = transformFlags;
        return failCooking ? nullptr : NewHandle(convex != 0);
    }
    PhysicsCookedStream* CookMeshToNewStream(Mesh& mesh, int convex) override
    {
        ++cookToStream[convex != 0];
        lastMesh = &mesh;
        if (failCooking)
            return nullptr;
        PhysicsCookedStream* stream = CreatePhysicsCookedStream();
        stream->StoreByte(static_cast<uint8_t>(convex != 0));
        liveStreams.insert(stream);
        return stream;
    }
    PhysicsMeshHandle CreateNxMesh(int kind, const PhysicsCookedStream& stream) override
    {
        ++create[kind == kPhysicsConvexMesh];
        if (liveStreams.count(const_cast<PhysicsCookedStream*>(&stream)) == 0)
            ++misuse;
        return NewHandle(kind == kPhysicsConvexMesh);
    }
    void ReleaseStream(PhysicsCookedStream* stream) override
    {
        if (stream == nullptr)
            return;
        ++releasedStreams;
        if (liveStreams.erase(stream) == 0)
            ++misuse;
        DestroyPhysicsCookedStream(stream);
    }
    void ReleaseNxTriangleMesh(PhysicsMeshHandle mesh) override { Release(mesh, false); }
    void ReleaseNxConvexMesh(PhysicsMeshHandle mesh) override { Release(mesh, true); }

    // Handles made and not released, of the kind.
    size_t LiveMeshes(bool convex) const { return convex ? liveConvex.size() : liveTriangle.size(); }
    bool IsLive(PhysicsMeshHandle mesh) const { return liveTriangle.count(mesh) != 0 || liveConvex.count(mesh) != 0; }

    bool failCooking = false;
    // Indexed by convex (0 triangle, 1 convex).
    int cookAndCreate[2] = {};
    int cookToStream[2] = {};
    int create[2] = {};
    int released[2] = {};
    int releasedStreams = 0;
    // Releases of a handle or stream this double did not make or already released, of a handle
    // through the other kind's call, and creates from a stream it did not make.
    int misuse = 0;
    Mesh* lastMesh = nullptr;
    Matrix4x4f lastTransform = Matrix4x4f::identity();
    int lastTransformFlags = -1;
    std::set<PhysicsCookedStream*> liveStreams;

private:
    PhysicsMeshHandle NewHandle(bool convex)
    {
        auto* handle = reinterpret_cast<PhysicsMeshHandle>(m_NextHandle++);
        (convex ? liveConvex : liveTriangle).insert(handle);
        return handle;
    }
    void Release(PhysicsMeshHandle mesh, bool convex)
    {
        ++released[convex];
        if ((convex ? liveConvex : liveTriangle).erase(mesh) == 0)
            ++misuse;
    }
    std::set<PhysicsMeshHandle> liveTriangle;
    std::set<PhysicsMeshHandle> liveConvex;
    uintptr_t m_NextHandle = 0x1000;
};

// Registers a physics module for a scope and puts the previous one back.
class ScopedPhysicsModule
{
public:
    explicit ScopedPhysicsModule(IPhysics* module) : m_Previous(GetPhysicsModule()) { SetPhysicsModule(module); }
    ~ScopedPhysicsModule() { SetPhysicsModule(m_Previous); }
    ScopedPhysicsModule(const ScopedPhysicsModule&) = delete;
    ScopedPhysicsModule& operator=(const ScopedPhysicsModule&) = delete;

private:
    IPhysics* m_Previous;
};
