#pragma once
// The record that the animator sends with the built-in message "OnAnimatorMoveBuiltin"
// (kAnimatorMoveBuiltin, parameter class id kMessageParameterRootMotion = 100006) when no script
// takes the root motion: a physics body on the game object (a rigid body, a character controller,
// a 2D rigid body) moves itself by it instead of the animator writing the transform.
//
// The sender fills the record with handled false and passes it by pointer
// (MessageData::SetPointer(&payload, kMessageParameterRootMotion)); a component that takes the
// move sets handled to true, and the animator then leaves the transform alone. It lives at the
// scene level so that the animator, the 3D physics and the 2D physics all include it without
// depending on one another.

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

struct AnimatorMovePayload
{
    Vector3f m_DeltaPosition;   // the world-space move of this frame
    Quaternionf m_Rotation;     // the body's new world rotation
    float m_GravityWeight = 0.0f; // 0: the clip's own vertical motion, 1: the fall under gravity
    bool m_Handled = false;     // set by the component that took the move
};

// Reads the payload out of a message's data: null when the data holds no root-motion record.
inline AnimatorMovePayload* GetAnimatorMovePayload(const MessageData& data)
{
    if (data.m_ParameterClassID != kMessageParameterRootMotion)
        return nullptr;
    return data.GetPointer<AnimatorMovePayload>();
}

// The message handler of a body class whose OnAnimatorMove takes the record alone: forwards the
// record, and ignores data that holds none.
template <class Body>
void ForwardAnimatorMovePayload(Object* receiver, int, MessageData& data)
{
    if (AnimatorMovePayload* payload = GetAnimatorMovePayload(data))
        static_cast<Body*>(receiver)->OnAnimatorMove(*payload);
}

// Where a body puts its transform for a move: the new world position and rotation.
struct AnimatorMovePlacement
{
    Vector3f position;
    Quaternionf rotation;
};

// The steps every body takes on the record: nothing when another body took the move already or
// the body's game object has no transform; else the transform goes where place(current world
// position) says (the body's own arithmetic) and the record is marked handled.
template <class PlaceFunction>
void TakeAnimatorMove(Component& body, AnimatorMovePayload& payload, PlaceFunction&& place)
{
    if (payload.m_Handled)
        return;
    GameObject* gameObject = body.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return;
    const AnimatorMovePlacement placement = place(transform->GetPosition());
    transform->SetPositionAndRotation(placement.position, placement.rotation);
    payload.m_Handled = true;
}
