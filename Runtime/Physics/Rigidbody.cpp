#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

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
    // No simulation (no physics kit): the body goes where the animation takes it, as a kinematic body would.
    TakeAnimatorMove(*this, payload, [&](const Vector3f& position) {
        return AnimatorMovePlacement{position + payload.m_DeltaPosition, payload.m_Rotation};
    });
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
    RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &ForwardAnimatorMovePayload<Rigidbody>, kMessageParameterRootMotion);
}

void Rigidbody::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr, nullptr);
}
