/*
 * Turns a mesh asset into a collision shape and keeps the two in step. Create is the central path:
 * it drops the old shape, takes the mesh's shared kit mesh or cooks a private one, joins the
 * mesh's users and lets FillShape make the shape. The setters, scale changes and loading lead back
 * to Create, while ReCreate puts the existing kit mesh into a fresh shape. m_UsesSharedMesh
 * records who owns the kit mesh and must still describe the old shape when Cleanup runs, so Create
 * cleans up before changing it.
 */
#include "Runtime/Physics/MeshCollider.h"

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Services/IPhysics.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
void OnMeshColliderMeshDeleted(Object* receiver, int, MessageData&) { static_cast<MeshCollider*>(receiver)->Cleanup(); }

// The two kinds have separate release calls, so convex must tell how this mesh was cooked. Without
// a physics module or a mesh nothing happens.
void ReleaseKitMesh(PhysicsMesh* mesh, bool convex)
{
    IPhysics* physics = GetPhysicsModule();
    if (physics == nullptr || mesh == nullptr)
        return;
    if (convex)
        physics->ReleaseNxConvexMesh(mesh);
    else
        physics->ReleaseNxTriangleMesh(mesh);
}
} // namespace

MeshCollider::MeshCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

// The base's destructor would release the shape without the private kit mesh.
MeshCollider::~MeshCollider() { MeshCollider::Cleanup(); }

void MeshCollider::InitializeClass()
{
    // Registered under this class's id, which is what lets the handler cast its receiver to
    // MeshCollider.
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &OnMeshColliderMeshDeleted, kDidDeleteMesh.m_ParameterClassID);
}

PhysicsMesh* MeshCollider::GetKitMesh() const { return GetShape() != nullptr ? GetShape()->GetMesh() : nullptr; }

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    // Without a shape only the field changes, and the next Create picks it up; a setter never
    // makes the first shape.
    if (GetShape() != nullptr)
        Create(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    // The flag changes while the old shape is still of the other kind, so from here until Create
    // has cleaned up, m_Convex does not describe the shape.
    m_Convex = convex;
    if (GetShape() != nullptr)
        Create(nullptr);
}

void MeshCollider::SetSmoothSphereCollisions(bool smooth)
{
    m_SmoothSphereCollisions = smooth;
    if (GetShape() != nullptr)
        Create(nullptr);
}

void MeshCollider::Create(const Rigidbody* excluded)
{
    MeshCollider::Cleanup();
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
    {
        // Zero stands for "no mesh", the same value AwakeAfterLoad uses for a null mesh when it
        // compares ids.
        m_MeshInstanceID = 0;
        return;
    }
    // Recorded before the checks below, so the id names the mesh last tried, even when it is empty
    // or its cook fails.
    m_MeshInstanceID = mesh->GetInstanceID();
    if (mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return;
    Transform* transform = GetColliderTransform();
    Matrix4x4f scale = Matrix4x4f::identity();
    // A missing transform counts as unscaled (0), which leaves the shared mesh possible.
    const int scaleKind = transform != nullptr ? int(transform->GetWorldScaleMatrix4x4(scale)) : 0;
    PhysicsMesh* kitMesh = nullptr;
    if (scaleKind != 0 || mesh->GetPhysicsCache().IsStale())
    {
        // Set before the cook, since the release at the end of this method and the later Cleanup
        // both rely on it to know that the collider owns the result.
        m_UsesSharedMesh = false;
        if (IPhysics* physics = GetPhysicsModule())
            kitMesh = static_cast<PhysicsMesh*>(
                physics->CookAndCreateNxMesh(*mesh, m_Convex ? kPhysicsConvexMesh : kPhysicsTriangleMesh, scale, scaleKind));
    }
    else
    {
        m_UsesSharedMesh = true;
        kitMesh = static_cast<PhysicsMesh*>(m_Convex ? mesh->GetSharedConvexShape() : mesh->GetSharedTriangleShape());
    }
    if (kitMesh == nullptr)
        return;
    // Linked only once there is a kit mesh, and before the shape is made, so a shape from here is
    // reachable when the mesh is deleted.
    mesh->AddUserNode(m_MeshUser);
    FillShape(kitMesh, excluded);
    if (GetShape() == nullptr && !m_UsesSharedMesh)
        ReleaseKitMesh(kitMesh, m_Convex); // refused: nothing holds it
}

void MeshCollider::FillShape(PhysicsMesh* kitMesh, const Rigidbody* excluded)
{
    // The kind is read from the kit mesh rather than from m_Convex, so the shape matches the data
    // it is given.
    PhysicsShapeDesc desc;
    desc.kind = kitMesh->GetType() == kPhysicsMeshConvex ? kPhysicsShapeConvex : kPhysicsShapeTriangleMesh;
    desc.mesh = kitMesh;
    desc.meshFlags = m_SmoothSphereCollisions ? 1u : 0u;
    CreateShape(desc, excluded);
}

void MeshCollider::Cleanup()
{
    // Comes before the shape test because a collider whose shape was refused is still linked to
    // its mesh.
    m_MeshUser.Unlink();
    if (GetShape() == nullptr)
        return;
    // The mesh and its kind are read first because the base Cleanup takes the shape away. The kind
    // comes from the shape, not from m_Convex: after SetConvex(true) on a triangle collider,
    // m_Convex is already true while the mesh to release is still a triangle mesh.
    PhysicsMesh* kitMesh = GetShape()->GetMesh();
    const bool convex = GetShape()->GetKind() == kPhysicsShapeConvex;
    Collider::Cleanup();
    if (!m_UsesSharedMesh)
        ReleaseKitMesh(kitMesh, convex);
}

void MeshCollider::ReCreate()
{
    if (GetShape() == nullptr)
        return;
    // The same kit mesh on the new body: nothing is cooked and the user link stays.
    PhysicsMesh* kitMesh = GetShape()->GetMesh();
    if (m_UsesSharedMesh)
    {
        // Calls the base version on purpose: the override would also unlink the collider from the
        // mesh's users.
        Collider::Cleanup();
        FillShape(kitMesh, nullptr);
        return;
    }
    // The private mesh is not released with the old shape: the new one takes it.
    Collider::Cleanup();
    FillShape(kitMesh, nullptr);
    if (GetShape() == nullptr)
        ReleaseKitMesh(kitMesh, m_Convex);
}

// Always goes through Create, because a private mesh has the scale cooked into its vertices and a
// shared one fits only the unscaled case.
void MeshCollider::ScaleChanged() { Create(nullptr); }

void MeshCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    if (GetShape() == nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        // A collider left without a shape, for example after its mesh was deleted, gets another
        // try whenever its transform changes, provided it is active and enabled.
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled())
            Create(nullptr);
        return;
    }
    RepositionShape(flags);
}

void MeshCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (GetShape() != nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        const Mesh* mesh = m_Mesh;
        // Loading writes the fields directly and bypasses the setters, so the shape itself is
        // asked what it was built with. A changed flag rebuilds at once; a changed mesh, seen by
        // its instance id, does so only on an active game object.
        if (m_Convex != (GetShape()->GetKind() == kPhysicsShapeConvex) ||
            m_SmoothSphereCollisions != ((GetShape()->GetMeshFlags() & 1) != 0))
            Create(nullptr);
        else if ((mesh == nullptr ? 0 : mesh->GetInstanceID()) != m_MeshInstanceID && gameObject != nullptr &&
                 gameObject->IsActiveInHierarchy())
            Create(nullptr);
    }
    Super::AwakeAfterLoad(mode);
}

void MeshCollider::Reset()
{
    Super::Reset();
    GameObject* gameObject = GetGameObjectPtr();
    // Only an empty reference is filled, from the first mesh filter found; a mesh already chosen
    // survives the reset.
    if (gameObject != nullptr && m_Mesh.IsZero())
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component != nullptr && IsDerivedFrom(component->GetClassID(), MeshFilter::kClassID))
            {
                m_Mesh = static_cast<MeshFilter*>(component)->GetMeshPPtr();
                break;
            }
        }
    }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

template <class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The flags hold no references, so the remap pass skips them; m_Mesh stays outside the
    // condition because that pass must reach it.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
        transfer.Transfer(m_Convex, "m_Convex");
        transfer.Align();
    }
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

void MeshCollider::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Collider::kClassID) == nullptr)
        Collider::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider::kClassID, kClassName, sizeof(MeshCollider), &ProduceObjectOfClass<MeshCollider>,
                              false);
}

void MeshCollider::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MeshCollider::RegisterClass, &MeshCollider::InitializeClass, nullptr, nullptr);
}

// Answers from the mesh asset, not from the shape, so it works without a shape and leaves the
// transform's scale out.
bool MeshCollider::GetLocalShapeBounds(AABB& outBounds) const
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
    {
        outBounds = AABB::ZeroAABB;
        return false;
    }
    outBounds = mesh->GetLocalAABB();
    return true;
}
