/*
 * Lets engine code outside physics cook collision meshes, create and release kit meshes and height
 * fields, and read or set a few body and collider values. A mesh is gathered as triangles and
 * welded, then cooked by the kit into bytes in a PhysicsCookedStream, and CreateNxMesh makes a kit
 * mesh from those bytes. Callers may cook and create apart, keeping the stream in between, or do
 * both through CookAndCreateNxMesh. Components arrive untyped, so the methods test the class ID
 * before they cast.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/SkinnedCloth.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/VertexWelding.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// The module owned here, kept apart from the registered pointer so that DestroyPhysicsModule can
// tell whether the registration is still its own.
PhysicsModule* s_Module = nullptr;

// Compares the class ID for equality, so a class derived from Rigidbody would give null too,
// unlike the IsDerivedFrom test in SetColliderFloat.
Rigidbody* AsRigidbody(Component& component)
{
    return component.GetClassID() == Rigidbody::kClassID ? static_cast<Rigidbody*>(&component) : nullptr;
}

// The mesh's positions and 16-bit triangle list; false (reported) when it has none to give.
bool ExtractCollisionData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices)
{
    if (mesh.GetVertexCount() == 0)
        return false;
    if (!mesh.GetIsReadable())
    {
        ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible");
        return false;
    }
    for (const Vector3f& v : mesh.GetVertices())
        vertices.push_back(v);
    std::vector<int32_t> raw;
    for (size_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
    {
        // One unsuitable submesh refuses the whole mesh. Indices of earlier submeshes may already
        // be in the output by then, so a caller must drop both arrays on false, as CookPhysicsMesh
        // does.
        const int topology = mesh.GetSubMesh(subMesh).topology;
        if (topology != kMeshTopologyTriangles && topology != kMeshTopologyTriangleStrip)
        {
            ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "Failed to extract collision data: non-triangle mesh.");
            return false;
        }
        mesh.GetIndices(raw, int(subMesh));
        std::vector<uint16_t> narrow(raw.begin(), raw.end());
        if (topology == kMeshTopologyTriangles)
        {
            // Takes whole triangles only: with 7 indices the loop runs for i = 0 and 3, and the
            // seventh is left out. Adding 2 to i, not subtracting it from the size, avoids
            // wrap-around on an empty list.
            for (size_t i = 0; i + 2 < narrow.size(); i += 3)
                for (int k = 0; k < 3; ++k)
                    indices.push_back(narrow[i + k]);
            continue;
        }
        // The strip's triangles go after those of earlier submeshes: with 12 indices present and
        // two triangles to add, first is 12 and the array grows to 18. The count has to match what
        // ConvertStripToTriangles16 writes, because the new room is uninitialized. data() is read
        // after the resize, since growing can move the storage.
        const size_t triangles = CountTrianglesInStrip(narrow.data(), narrow.size());
        const size_t first = indices.size();
        indices.resize_uninitialized(first + triangles * 3);
        ConvertStripToTriangles16(narrow.data(), narrow.size(), indices.data() + first);
    }
    return true;
}
} // namespace

bool CookPhysicsMesh(Mesh& mesh, int convex, const Matrix4x4f& transform, int transformFlags, PhysicsCookedStream& stream)
{
    if (GetPhysicsSDK() == nullptr)
        return false; // no kit: no cooker
    dynamic_array<Vector3f> vertices(kMemPhysics);
    dynamic_array<uint16_t> indices(kMemPhysics);
    if (!ExtractCollisionData(mesh, vertices, indices))
        return false;
    dynamic_array<uint16_t> remap(kMemPhysics);
    // Welding precedes the limit below, so the limit counts distinct positions, not stored
    // vertices: a cube with 4 vertices per face stores 24 but has 8 after welding. remap is not
    // read again here.
    WeldVertices(vertices, indices, remap);
    if (vertices.size() > 65535)
    {
        ORVEL_ERROR_OBJECT(mesh.GetInstanceID(),
                           "The mesh \"%s\" has %zu distinct vertex positions; physics meshes keep 16-bit indices and take at most 65535",
                           mesh.GetName(), vertices.size());
        return false;
    }
    if (transformFlags != 0)
        for (Vector3f& v : vertices)
            v = transform.MultiplyVector3(v);
    if (indices.size() == 3)
        for (int k = 0; k < 3; ++k)
            indices.push_back(indices[k]);
    std::vector<PhysicsVec3> points(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        points[i] = ToKitVec(vertices[i]);
    std::vector<uint8_t> cooked;
    // Only the exact value kPhysicsConvexMesh selects the hull; any other value cooks triangles.
    // The hull is made from the points alone, so the indices and bit 4 of transformFlags matter to
    // the triangle cooker only.
    const bool cookedOk = convex == kPhysicsConvexMesh
                              ? PhysicsCookConvexMesh(points.data(), int(points.size()), cooked)
                              : PhysicsCookTriangleMesh(points.data(), int(points.size()), indices.data(), int(indices.size()),
                                                        (transformFlags & 4) != 0, cooked);
    // The stream is written only after the cooker succeeds, so on each failure path it keeps what
    // it held before.
    if (!cookedOk)
        return false;
    stream.StoreBuffer(cooked.data(), int(cooked.size()));
    return true;
}

// The one float this sets is a capsule's height. Any other component is reported and left
// unchanged, so the cast below is reached only for a CapsuleCollider or a class derived from it.
void PhysicsModule::SetColliderFloat(Component& collider, float value)
{
    if (!IsDerivedFrom(collider.GetClassID(), CapsuleCollider::kClassID))
    {
        ORVEL_ERROR_OBJECT(collider.GetInstanceID(),
                           "SetColliderFloat: '%s' is a %s, not a CapsuleCollider; nothing was set", collider.GetName(),
                           Object::GetClassName(&collider));
        return;
    }
    // SetHeight re-applies the attached rigidbody's mass properties itself.
    static_cast<CapsuleCollider&>(collider).SetHeight(value);
}

void PhysicsModule::SetRigidbodyState(Component& component, const RigidbodyState& state)
{
    Rigidbody* body = AsRigidbody(component);
    if (body == nullptr)
        return;
    body->SetPosition(state.position);
    body->SetRotation(Quaternionf{state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]});
    body->SetVelocity(state.velocity);
    body->SetAngularVelocity(state.angularVelocity);
}

bool PhysicsModule::GetRigidbodyState(Component& component, RigidbodyState& state)
{
    Rigidbody* body = AsRigidbody(component);
    // The pose is read from the kit's actor, so a body without one has none to give. The state is
    // left untouched whenever false is returned.
    if (body == nullptr || body->GetActor() == nullptr)
        return false;
    const PhysicsPose pose = body->GetActor()->GetGlobalPose();
    state.position = FromKitVec(pose.position);
    state.rotation[0] = pose.rotation.x;
    state.rotation[1] = pose.rotation.y;
    state.rotation[2] = pose.rotation.z;
    state.rotation[3] = pose.rotation.w;
    state.velocity = body->GetVelocity();
    state.angularVelocity = body->GetAngularVelocity();
    return true;
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Component& component)
{
    Rigidbody* body = AsRigidbody(component);
    return body != nullptr ? body->GetVelocity() : Vector3f::zero();
}

bool PhysicsModule::SetUpSkinnedCloth(Component& skinnedMeshRenderer, const SkinnedClothHandOver& handOver)
{
    if (!IsDerivedFrom(skinnedMeshRenderer.GetClassID(), SkinnedMeshRenderer::kClassID))
        return false;
    auto* cloth = static_cast<Orvel::SkinnedCloth*>(static_cast<SkinnedMeshRenderer&>(skinnedMeshRenderer).GetCloth());
    if (cloth == nullptr)
        return false;
    cloth->ReceiveSkinnedVertices(handOver.positions, handOver.normals, handOver.tangents, handOver.stride);
    return true;
}

Vector3f PhysicsModule::GetGravity()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetGravity() : PhysicsManager::kDefaultGravity;
}

int PhysicsModule::GetColliderMaterial(Component& collider)
{
    if (!IsDerivedFrom(collider.GetClassID(), Collider::kClassID))
        return 0;
    return static_cast<Collider&>(collider).GetMaterial().GetInstanceID();
}

int PhysicsModule::GetMeshColliderMesh(Component& collider)
{
    if (collider.GetClassID() != MeshCollider::kClassID)
        return 0;
    return static_cast<MeshCollider&>(collider).GetSharedMesh().GetInstanceID();
}

bool PhysicsModule::CookMesh(Mesh& mesh, int convex, const Matrix4x4f& transform, int transformFlags, PhysicsCookedStream& stream)
{
    return CookPhysicsMesh(mesh, convex, transform, transformFlags, stream);
}

PhysicsMeshHandle PhysicsModule::CookAndCreateNxMesh(Mesh& mesh, int convex, const Matrix4x4f& transform, int transformFlags)
{
    PhysicsCookedStream stream;
    if (!CookPhysicsMesh(mesh, convex, transform, transformFlags, stream))
        return nullptr;
    // Reduces convex to one of two kinds by the same test as CookPhysicsMesh, so the kind fits the
    // bytes just cooked.
    return CreateNxMesh(convex == kPhysicsConvexMesh ? kPhysicsConvexMesh : kPhysicsTriangleMesh, stream);
}

PhysicsCookedStream* PhysicsModule::CookMeshToNewStream(Mesh& mesh, int convex)
{
    // The cooking result is not returned: a caller learns of a failure from the stream having no
    // data, or from CreateNxMesh giving null for it. The caller owns the stream and hands it to
    // ReleaseStream.
    PhysicsCookedStream* stream = CreatePhysicsCookedStream();
    CookPhysicsMesh(mesh, convex, Matrix4x4f::identity(), 0, *stream);
    return stream; // empty when cooking failed: no mesh can be made of it
}

PhysicsMeshHandle PhysicsModule::CreateNxMesh(int kind, const PhysicsCookedStream& stream)
{
    PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr || stream.GetData() == nullptr)
        return nullptr;
    return sdk->CreateMesh(kind == kPhysicsConvexMesh ? kPhysicsMeshConvex : kPhysicsMeshTriangles, stream.GetData(),
                           size_t(stream.GetSize()));
}

void PhysicsModule::ReleaseStream(PhysicsCookedStream* stream) { DestroyPhysicsCookedStream(stream); }

void PhysicsModule::ReleaseNxTriangleMesh(PhysicsMeshHandle mesh)
{
    if (PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->ReleaseMesh(static_cast<PhysicsMesh*>(mesh));
}

void PhysicsModule::ReleaseNxConvexMesh(PhysicsMeshHandle mesh)
{
    if (PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->ReleaseMesh(static_cast<PhysicsMesh*>(mesh));
}

PhysicsHeightFieldHandle PhysicsModule::CreateNxHeightField(const PhysicsHeightFieldDescription& desc)
{
    PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    PhysicsHeightFieldDesc kit;
    kit.rows = desc.rows;
    kit.columns = desc.columns;
    kit.samples = desc.samples;
    kit.heightScale = desc.heightScale;
    kit.rowScale = desc.rowScale;
    kit.columnScale = desc.columnScale;
    return sdk->CreateHeightField(kit);
}

void PhysicsModule::ReleaseNxHeightField(PhysicsHeightFieldHandle field)
{
    if (PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->ReleaseHeightField(static_cast<PhysicsHeightField*>(field));
}

void CreatePhysicsModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = ORVEL_NEW(kMemPhysics, PhysicsModule)();
    SetPhysicsModule(s_Module);
}

void DestroyPhysicsModule()
{
    if (s_Module == nullptr)
        return;
    // Unregisters only when the registered module is this one, so a different module registered
    // since stays in place. This comes before the delete, or GetPhysicsModule would hand out a
    // freed object.
    if (GetPhysicsModule() == s_Module)
        SetPhysicsModule(nullptr);
    ORVEL_DELETE(s_Module, kMemPhysics);
    s_Module = nullptr;
}
