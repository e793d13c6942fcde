#pragma once
// IPhysics: what engine code outside the 3D physics module asks of it. The physics module
// registers its implementation at start-up (SetPhysicsModule); while none is registered,
// GetPhysicsModule answers null and callers skip the physics step.
//
// The mesh operations cook a mesh's triangles for the physics kit and make the kit's meshes
// from them. Their handles are opaque to every caller: only the module that made a handle may
// release it. A module without a physics kit keeps the defaults below, which cook nothing (every
// cook and create answers null), so a mesh collider then fails to make its shape.
//
// Main thread only, except CookMeshToNewStream, which the loading thread calls for a mesh that the
// main thread cannot see yet.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Vector3f.h"

class Component;
class Mesh;
struct Matrix4x4f;

// A physics kit's triangle or convex mesh.
using PhysicsMeshHandle = void*;

// Cooked mesh data, the input of CreateNxMesh. The caller of CookMeshToNewStream owns it and gives
// it back through ReleaseStream (or DestroyPhysicsCookedStream when no module is registered).
struct PhysicsCookedStream
{
    std::vector<uint8_t> bytes;
};
PhysicsCookedStream* CreatePhysicsCookedStream();
// Null is ignored.
void DestroyPhysicsCookedStream(PhysicsCookedStream* stream);

// The kinds of physics-kit mesh (the convex argument of the cooking calls).
enum PhysicsMeshKind : int
{
    kPhysicsTriangleMesh = 0,
    kPhysicsConvexMesh = 1,
};

class IPhysics
{
public:
    // Sets a capsule collider's height (m_Height) to the value, then re-applies the mass
    // properties of the rigidbody the collider is attached to, when there is one. Any other
    // component is reported and left alone.
    virtual void SetColliderFloat(Component& collider, float value) = 0;

    // Cooks the mesh's triangles (convex 1: the hull of its vertices) into a temporary stream and
    // makes a triangle mesh (convex 0) or a convex mesh (1) of it; null when cooking fails. With
    // transform flags 0 the vertices are used as they are and the matrix is not applied.
    virtual PhysicsMeshHandle CookAndCreateNxMesh(Mesh& mesh, int convex, const Matrix4x4f& transform, int transformFlags);
    // A newly made stream with the cooked data (see PhysicsCookedStream); null when cooking fails.
    virtual PhysicsCookedStream* CookMeshToNewStream(Mesh& mesh, int convex);
    // A convex mesh for kind 1, else a triangle mesh, from a cooked stream (which stays the
    // caller's); null when the stream cannot be made into one.
    virtual PhysicsMeshHandle CreateNxMesh(int kind, const PhysicsCookedStream& stream);
    // Destroys a stream of CookMeshToNewStream; null is ignored.
    virtual void ReleaseStream(PhysicsCookedStream* stream);
    virtual void ReleaseNxTriangleMesh(PhysicsMeshHandle mesh);
    virtual void ReleaseNxConvexMesh(PhysicsMeshHandle mesh);

    // The physics manager's gravity; a module without a world answers zero.
    virtual Vector3f GetGravity() { return Vector3f(0.0f, 0.0f, 0.0f); }
    // A rigid body's velocity; zero for a component that is none (or without a world).
    virtual Vector3f GetRigidbodyVelocity(Component& /*rigidbody*/) { return Vector3f(0.0f, 0.0f, 0.0f); }

protected:
    ~IPhysics() = default;
};

// The registered physics module, or null.
IPhysics* GetPhysicsModule();
// Registers the module (not owned); null removes it.
void SetPhysicsModule(IPhysics* physics);
