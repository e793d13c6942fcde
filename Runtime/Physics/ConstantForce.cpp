/*
 * Applies four stored vectors to a Rigidbody that is looked up among the game object's components.
 * AddToManager and RemoveFromManager link and unlink m_FixedNode, through which the fixed
 * behaviour manager reaches FixedUpdate. The vectors are read at that moment, so a changed value
 * counts from the next call.
 */
#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

ConstantForce::ConstantForce(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// The node is a member, so it has to leave the manager's list before its memory goes; otherwise
// the list would keep a dangling entry.
ConstantForce::~ConstantForce() { BaseBehaviourManager::RemoveBehaviour(m_FixedNode); }

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f::zero();
}

template <class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The four vectors hold no object references, so a remap pass has nothing to do here.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}

IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

void ConstantForce::AddToManager() { GetFixedBehaviourManager().AddBehaviour(m_FixedNode, 0); }

void ConstantForce::RemoveFromManager() { BaseBehaviourManager::RemoveBehaviour(m_FixedNode); }

void ConstantForce::FixedUpdate()
{
    GameObject* gameObject = GetGameObjectPtr();
    Rigidbody* body = nullptr;
    // Stops at the first Rigidbody or class derived from it. The result is not cached, so a body
    // added or removed between steps is noticed.
    for (int i = 0; gameObject != nullptr && i < gameObject->GetComponentCount() && body == nullptr; ++i)
        if (Component* c = gameObject->GetComponentAtIndex(i); c != nullptr && IsDerivedFrom(c->GetClassID(), Rigidbody::kClassID))
            body = static_cast<Rigidbody*>(c);
    if (body == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "ConstantForce requires a Rigidbody component, but non is present.");
        return;
    }
    body->AddForce(m_Force, Rigidbody::kForce);
    body->AddRelativeForce(m_RelativeForce, Rigidbody::kForce);
    body->AddTorque(m_Torque, Rigidbody::kForce);
    body->AddRelativeTorque(m_RelativeTorque, Rigidbody::kForce);
}

void ConstantForce::RegisterClass()
{
    // The parent record has to be registered before this class refers to it.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(ConstantForce), &ProduceObjectOfClass<ConstantForce>,
                              false);
}

void ConstantForce::RegisterClassID() { RegisterClassCallbacks(kClassID, &ConstantForce::RegisterClass, nullptr, nullptr, nullptr); }
