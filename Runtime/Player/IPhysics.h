#pragma once
// IPhysics: what engine code outside the 3D physics module asks of it. The physics module
// registers its implementation at start-up (SetPhysicsModule); while none is registered,
// GetPhysicsModule answers null and callers skip the physics step.
//
// Main thread only.

class Component;

class IPhysics
{
public:
    // Sets a capsule collider's height (m_Height) to the value, then re-applies the mass
    // properties of the rigidbody the collider is attached to, when there is one. Any other
    // component is reported and left alone.
    virtual void SetColliderFloat(Component& collider, float value) = 0;

protected:
    ~IPhysics() = default;
};

// The registered physics module, or null.
IPhysics* GetPhysicsModule();
// Registers the module (not owned); null removes it.
void SetPhysicsModule(IPhysics* physics);
