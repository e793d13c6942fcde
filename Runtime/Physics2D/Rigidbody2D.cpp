#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

Quaternionf RotationAboutZ(const Quaternionf& rotation)
{
    // The twist about z: the quaternion's z and w parts alone, normalised.
    const float length = std::sqrt(rotation.z * rotation.z + rotation.w * rotation.w);
    if (!(length > 1e-6f))
        return Quaternionf::identity();
    return {0.0f, 0.0f, rotation.z / length, rotation.w / length};
}

Rigidbody2D::Rigidbody2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

template <class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

template void Rigidbody2D::Transfer(BinaryWriteTransfer&);
template void Rigidbody2D::Transfer(BinaryReadTransfer&);
template void Rigidbody2D::Transfer(PPtrRemapTransfer&);
template void Rigidbody2D::Transfer(TypeTreeBuildTransfer&);

void Rigidbody2D::OnAnimatorMove(AnimatorMovePayload& payload)
{
    // No simulation (no 2D physics kit): the body goes where the animation takes it, within its plane.
    TakeAnimatorMove(*this, payload, [&](Vector3f position) {
        position.x += payload.m_DeltaPosition.x;
        position.y += payload.m_DeltaPosition.y;
        return AnimatorMovePlacement{position, RotationAboutZ(payload.m_Rotation)};
    });
}

void Rigidbody2D::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Rigidbody2D),
                              &ProduceObjectOfClass<Rigidbody2D>, false);
}

void Rigidbody2D::InitializeClass()
{
    RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &ForwardAnimatorMovePayload<Rigidbody2D>, kMessageParameterRootMotion);
}

void Rigidbody2D::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Rigidbody2D::RegisterClass, &Rigidbody2D::InitializeClass, nullptr, nullptr);
}
