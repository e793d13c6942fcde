/*
 * Keeps the registered physics module and supplies the IPhysics defaults for a module without a
 * physics kit: cooking and creating answer null, and releasing a mesh does nothing. Only streams
 * are really handled here.
 */
#include "Runtime/Player/IPhysics.h"

#include "Runtime/Core/MemoryManager.h"

namespace
{
IPhysics* s_PhysicsModule = nullptr;
} // namespace

IPhysics* GetPhysicsModule() { return s_PhysicsModule; }

void SetPhysicsModule(IPhysics* physics) { s_PhysicsModule = physics; }

// Allocation and deletion must name the same memory label, so streams are made and destroyed
// through this pair.
PhysicsCookedStream* CreatePhysicsCookedStream() { return ORVEL_NEW(kMemPhysics, PhysicsCookedStream)(); }

void DestroyPhysicsCookedStream(PhysicsCookedStream* stream)
{
    if (stream != nullptr)
        ORVEL_DELETE(stream, kMemPhysics);
}

// Without a physics kit nothing can be cooked; the kit's module overrides these.
PhysicsMeshHandle IPhysics::CookAndCreateNxMesh(Mesh&, int, const Matrix4x4f&, int) { return nullptr; }

PhysicsCookedStream* IPhysics::CookMeshToNewStream(Mesh&, int) { return nullptr; }

PhysicsMeshHandle IPhysics::CreateNxMesh(int, const PhysicsCookedStream&) { return nullptr; }

void IPhysics::ReleaseStream(PhysicsCookedStream* stream) { DestroyPhysicsCookedStream(stream); }

void IPhysics::ReleaseNxTriangleMesh(PhysicsMeshHandle) {}

void IPhysics::ReleaseNxConvexMesh(PhysicsMeshHandle) {}
