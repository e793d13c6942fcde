#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (kinematic)
        m_Added = AddedForces{};
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (m_IsKinematic)
        return;
    switch (mode)
    {
    case kImpulse: m_Added.impulse += force; break;
    case kVelocityChange: m_Added.velocityChange += force; break;
    case kAcceleration: m_Added.acceleration += force; break;
    default: m_Added.force += force; break;
    }
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (m_IsKinematic)
        return;
    switch (mode)
    {
    case kImpulse: m_Added.angularImpulse += torque; break;
    case kVelocityChange: m_Added.angularVelocityChange += torque; break;
    case kAcceleration: m_Added.angularAcceleration += torque; break;
    default: m_Added.torque += torque; break;
    }
}

Rigidbody::AddedForces Rigidbody::ConsumeAddedForces()
{
    AddedForces taken = m_Added;
    m_Added = AddedForces{};
    return taken;
}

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
