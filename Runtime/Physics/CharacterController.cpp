#include "Runtime/Physics/CharacterController.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
void OnCharacterControllerAnimatorMove(Object* receiver, int, MessageData& data)
{
    AnimatorMovePayload* payload = GetAnimatorMovePayload(data);
    if (payload == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    static_cast<CharacterController*>(receiver)->OnAnimatorMove(*payload, time != nullptr ? time->GetDeltaTime() : 0.0f);
}
} // namespace

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

template <class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

template void CharacterController::Transfer(BinaryWriteTransfer&);
template void CharacterController::Transfer(BinaryReadTransfer&);
template void CharacterController::Transfer(PPtrRemapTransfer&);
template void CharacterController::Transfer(TypeTreeBuildTransfer&);

void CharacterController::OnAnimatorMove(AnimatorMovePayload& payload, float deltaTime)
{
    // No simulation (no physics kit): the move is applied as it is, with no collision or ground to stop it.
    TakeAnimatorMove(*this, payload, [&](const Vector3f& position) {
        Vector3f move = payload.m_DeltaPosition;
        const float fall = kDefaultGravity.y * deltaTime;
        move.y += (fall - move.y) * payload.m_GravityWeight;
        return AnimatorMovePlacement{position + move, payload.m_Rotation};
    });
}

void CharacterController::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Collider::kClassID) == nullptr)
        Collider::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider::kClassID, kClassName, sizeof(CharacterController),
                              &ProduceObjectOfClass<CharacterController>, false);
}

void CharacterController::InitializeClass()
{
    RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &OnCharacterControllerAnimatorMove, kMessageParameterRootMotion);
}

void CharacterController::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &CharacterController::RegisterClass, &CharacterController::InitializeClass, nullptr,
                           nullptr);
}
