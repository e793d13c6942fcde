#pragma once
// ConstantForce (class id 75, base Behaviour): pushes the game object's Rigidbody in every fixed
// step while enabled, with a world force, a force in the body's space, a world torque and a
// torque in the body's space (plain force mode; a kinematic body takes none). Without a body it
// logs "ConstantForce requires a Rigidbody component, but non is present." in every such step.
//
// Stored form: the Behaviour part, "m_Force", "m_RelativeForce", "m_Torque", "m_RelativeTorque"
// (Vector3f each, zero after Reset).
//
// Main thread only.

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"

class ConstantForce : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(ConstantForce, Behaviour)

    ConstantForce(MemoryLabel label, ObjectCreationMode mode);
    ~ConstantForce() override;
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void FixedUpdate() override;

    Vector3f m_Force = Vector3f::zero();
    Vector3f m_RelativeForce = Vector3f::zero();
    Vector3f m_Torque = Vector3f::zero();
    Vector3f m_RelativeTorque = Vector3f::zero();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    BehaviourListNode m_FixedNode{this};
};
