#include "Runtime/Physics/Collider.h"

#include <string>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

Collider::Collider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

void Collider::SetMaterial(PPtr<ColliderMaterialClass> material)
{
    if (!SupportsMaterial())
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Setting the Material property is not supported for Colliders of type %s.",
                           Object::GetClassName(this));
    m_Material = material;
}

bool Collider::GetLocalBoundsForFitting(AABB& outBounds) const
{
    GameObject* gameObjectPtr = GetGameObjectPtr();
    if (gameObjectPtr == nullptr)
        return false;
    GameObject& gameObject = *gameObjectPtr;
    Mesh* mesh = nullptr;
    for (int i = 0; i < gameObject.GetComponentCount() && mesh == nullptr; ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && component->GetClassID() == MeshRenderer::kClassID)
            mesh = static_cast<MeshRenderer*>(component)->GetCachedMesh();
    }
    for (int i = 0; i < gameObject.GetComponentCount() && mesh == nullptr; ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && IsDerivedFrom(component->GetClassID(), MeshFilter::kClassID))
            mesh = static_cast<MeshFilter*>(component)->GetSharedMesh();
    }
    if (mesh == nullptr)
        return false;
    outBounds = mesh->GetLocalAABB();
    return true;
}

template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material");
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Collider)

template void Collider::Transfer(BinaryWriteTransfer&);
template void Collider::Transfer(BinaryReadTransfer&);
template void Collider::Transfer(PPtrRemapTransfer&);
template void Collider::Transfer(TypeTreeBuildTransfer&);

void Collider::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Collider), &ProduceNothing, true);
}

void Collider::RegisterClassID() { RegisterClassCallbacks(kClassID, &Collider::RegisterClass, nullptr, nullptr, nullptr); }

Rigidbody* Collider::GetAttachedRigidbody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    while (gameObject != nullptr)
    {
        if (Component* body = gameObject->GetComponentExactClassID(Rigidbody::kClassID))
            return static_cast<Rigidbody*>(body);
        transform = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

bool Collider::GetLocalShapeBounds(AABB& outBounds) const
{
    outBounds = AABB::ZeroAABB;
    return false;
}

AABB Collider::GetBounds() const
{
    GameObject* gameObject = GetGameObjectPtr();
    AABB local;
    if (gameObject == nullptr || !m_Enabled || !gameObject->IsActiveInHierarchy() || !GetLocalShapeBounds(local))
        return AABB::ZeroAABB;
    Transform* transform = gameObject->GetTransformPtr();
    if (transform == nullptr)
        return local;
    AABB world;
    TransformAABB(local, transform->GetLocalToWorldMatrix(), world);
    return world;
}
