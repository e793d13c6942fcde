#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

Collider2D::Collider2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

template void Collider2D::Transfer(BinaryWriteTransfer&);
template void Collider2D::Transfer(BinaryReadTransfer&);
template void Collider2D::Transfer(PPtrRemapTransfer&);
template void Collider2D::Transfer(TypeTreeBuildTransfer&);

Rigidbody2D* Collider2D::GetAttachedRigidbody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    while (gameObject != nullptr)
    {
        if (Component* body = gameObject->GetComponentExactClassID(Rigidbody2D::kClassID))
            return static_cast<Rigidbody2D*>(body);
        transform = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void Collider2D::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Collider2D), &ProduceObjectOfClass<Collider2D>, false);
}

void Collider2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &Collider2D::RegisterClass, nullptr, nullptr, nullptr); }
