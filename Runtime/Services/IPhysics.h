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

// The in-memory stream cooked mesh data travels in, the input of CreateNxMesh. The caller of
// CookMeshToNewStream owns it and gives it back through ReleaseStream (or
// DestroyPhysicsCookedStream when no module is registered).
//
// Made with data it reads the caller's bytes without owning them (capacity and readable length =
// length); without, it owns a buffer of length bytes (label File, 16-byte aligned) and reads
// only what was stored. A read past what can be read copies nothing: the destination stays zero
// and the position stays. A store that does not fit strictly below the capacity grows it by
// 4096 bytes (by twice the store's size above 4096), moving the stored bytes into a new owned
// buffer; a caller's buffer is left alone.
class PhysicsCookedStream
{
public:
    explicit PhysicsCookedStream(const void* data = nullptr, int length = 0);
    ~PhysicsCookedStream();
    PhysicsCookedStream(const PhysicsCookedStream&) = delete;
    PhysicsCookedStream& operator=(const PhysicsCookedStream&) = delete;

    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDword();
    float ReadFloat();
    double ReadDouble();
    // False (destination untouched, position kept) when fewer than size bytes are left to read.
    bool ReadBuffer(void* destination, int size);
    void StoreByte(uint8_t value) { StoreBuffer(&value, 1); }
    void StoreWord(uint16_t value) { StoreBuffer(&value, 2); }
    void StoreDword(uint32_t value) { StoreBuffer(&value, 4); }
    void StoreFloat(float value) { StoreBuffer(&value, 4); }
    void StoreDouble(double value) { StoreBuffer(&value, 8); }
    void StoreBuffer(const void* source, int size);

    const uint8_t* GetData() const { return m_Buffer; }
    // The bytes stored (for a caller's buffer: its length until something is stored).
    int GetSize() const { return m_Owns ? m_Size : (m_Size > 0 ? m_Size : m_Capacity); }
    int GetCapacity() const { return m_Capacity; }
    int GetReadPosition() const { return m_ReadPosition; }
    bool OwnsBuffer() const { return m_Owns; }

private:
    int ReadLimit() const { return m_Owns ? m_Size : m_Capacity; }
    bool m_Owns = false;
    int m_ReadPosition = 0;
    int m_Size = 0;
    int m_Capacity = 0;
    uint8_t* m_Buffer = nullptr;
};
using MemoryStream = PhysicsCookedStream;
PhysicsCookedStream* CreatePhysicsCookedStream();
// Null is ignored.
void DestroyPhysicsCookedStream(PhysicsCookedStream* stream);

// The kinds of physics-kit mesh (the convex argument of the cooking calls).
enum PhysicsMeshKind : int
{
    kPhysicsTriangleMesh = 0,
    kPhysicsConvexMesh = 1,
};

// A body's state as IPhysics reads and writes it.
struct RigidbodyState
{
    Vector3f position;
    float rotation[4] = {0, 0, 0, 1}; // x, y, z, w
    Vector3f velocity;
    Vector3f angularVelocity;
};

// A terrain's height field for the kit: rows x columns 16-bit samples, row-major, each height
// scaled by heightScale, spaced by rowScale and columnScale.
struct PhysicsHeightFieldDescription
{
    int rows = 0, columns = 0;
    std::vector<int16_t> samples;
    float heightScale = 1, rowScale = 1, columnScale = 1;
};
using PhysicsHeightFieldHandle = void*;

// A skinned mesh renderer's CPU-skinned vertices: element i of each buffer at byte i * stride
// (normals and tangents null when the mesh has none).
struct SkinnedClothHandOver
{
    void* positions = nullptr;
    void* normals = nullptr;
    void* tangents = nullptr;
    int stride = 0;
};

class IPhysics
{
public:
    // Sets a capsule collider's height (m_Height) to the value, then re-applies the mass
    // properties of the rigidbody the collider is attached to, when there is one. Any other
    // component is reported and left alone.
    virtual void SetColliderFloat(Component& collider, float value) = 0;
    void SetCapsuleHeight(Component& collider, float value) { SetColliderFloat(collider, value); }

    // A rigid body's pose and velocities; components that are no body are left alone (Get answers
    // false and leaves the record).
    virtual void SetRigidbodyState(Component& /*rigidbody*/, const RigidbodyState& /*state*/) {}
    virtual bool GetRigidbodyState(Component& /*rigidbody*/, RigidbodyState& /*state*/) { return false; }
    // A collider's m_Material, a mesh collider's m_Mesh (0 for other components).
    virtual int GetColliderMaterial(Component& /*collider*/) { return 0; }
    virtual int GetMeshColliderMesh(Component& /*collider*/) { return 0; }
    // Cooks the mesh (convex 1: the hull of its vertices) into the stream; with transformFlags not
    // 0 the vertices are multiplied by the transform's rotation and scale first, and bit 4 (a
    // mirroring scale) flips the triangles' winding. False when the mesh cannot be cooked.
    virtual bool CookMesh(Mesh& /*mesh*/, int /*convex*/, const Matrix4x4f& /*transform*/, int /*transformFlags*/,
                          PhysicsCookedStream& /*stream*/)
    {
        return false;
    }
    // Height fields (terrain); null for an illegal description.
    virtual PhysicsHeightFieldHandle CreateNxHeightField(const PhysicsHeightFieldDescription& /*desc*/) { return nullptr; }
    virtual void ReleaseNxHeightField(PhysicsHeightFieldHandle /*field*/) {}
    // The skinned-cloth hand-over of a skinned mesh renderer's cloth pass: its freshly skinned
    // vertices go to the cloth that drives it, which writes the simulated ones back into the same
    // buffers before the cloth step ends. False while no cloth takes them.
    virtual bool SetUpSkinnedCloth(Component& /*skinnedMeshRenderer*/, const SkinnedClothHandOver& /*handOver*/) { return false; }

    // Cooks the mesh's triangles (convex 1: the hull of its vertices) into a temporary stream and
    // makes a triangle mesh (convex 0) or a convex mesh (1) of it; null when cooking fails. With
    // transform flags 0 the vertices are used as they are and the matrix is not applied.
    virtual PhysicsMeshHandle CookAndCreateNxMesh(Mesh& mesh, int convex, const Matrix4x4f& transform, int transformFlags);
    // A newly made stream with the cooked data (see PhysicsCookedStream); a module with a kit
    // answers the stream even when cooking failed (then empty), the defaults null.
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
