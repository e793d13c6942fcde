#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
void OnRigidbodyAnimatorMove(Object* receiver, int, MessageData& data)
{
    if (AnimatorMovePayload* payload = GetAnimatorMovePayload(data))
        static_cast<Rigidbody*>(receiver)->OnAnimatorMove(*payload);
}
} // namespace

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

template void Rigidbody::Transfer(BinaryWriteTransfer&);
template void Rigidbody::Transfer(BinaryReadTransfer&);
template void Rigidbody::Transfer(PPtrRemapTransfer&);
template void Rigidbody::Transfer(TypeTreeBuildTransfer&);

void Rigidbody::OnAnimatorMove(AnimatorMovePayload& payload)
{
    if (payload.m_Handled)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return;
    // No simulation yet: the body goes where the animation takes it, as a kinematic body would.
    transform->SetPositionAndRotation(transform->GetPosition() + payload.m_DeltaPosition, payload.m_Rotation);
    payload.m_Handled = true;
}

void Rigidbody::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Rigidbody), &ProduceObjectOfClass<Rigidbody>,
                              false);
}

void Rigidbody::InitializeClass()
{
    RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &OnRigidbodyAnimatorMove, kMessageParameterRootMotion);
}

void Rigidbody::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr, nullptr);
}
