#include "Runtime/Physics/MeshCollider.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

MeshCollider::MeshCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

void MeshCollider::Reset()
{
    Super::Reset();
    GameObject* gameObject = GetGameObjectPtr();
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

void MeshCollider::RegisterClassID() { RegisterClassCallbacks(kClassID, &MeshCollider::RegisterClass, nullptr, nullptr, nullptr); }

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
