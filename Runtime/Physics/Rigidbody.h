#pragma once
// Rigidbody (class id 54, base Component): the body of 3D physics, without a simulation.
//
// There is no physics kit in this build, so the body simulates nothing (no mass, no forces, no
// collisions): what it does is take the animator's root motion. When the animator sends
// "OnAnimatorMoveBuiltin" (AnimatorMovePayload), the body moves its transform by the delta
// position and sets its world rotation to the payload's rotation, in one call, and sets handled,
// so the animator leaves the transform alone. A move that another body on the game object already
// took is not applied a second time.
//
// The body's motion state (velocities, kinematic flag, frozen rotation, sleep thresholds, the most
// angular speed) is kept as set, for the script API; forces and torques added while the body is
// not kinematic are summed until a simulation step would take them (ConsumeAddedForces), and
// ignored while it is kinematic. None of it is stored.
//
// Stored form: the Component part alone.
//
// Main thread only.

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/Scene/Component.h"

struct AnimatorMovePayload;

class Rigidbody : public Component
{
public:
    DECLARE_OBJECT_CLASS(Rigidbody, Component)

    Rigidbody(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // Registers the "OnAnimatorMoveBuiltin" handler.
    static void InitializeClass();

    // The handler's work: moves the transform and sets handled; nothing when the payload was
    // already handled or the body has no transform.
    void OnAnimatorMove(AnimatorMovePayload& payload);

    // The force modes of AddForce and AddTorque.
    enum ForceMode
    {
        kForce = 0,
        kImpulse = 1,
        kVelocityChange = 2,
        kAcceleration = 5,
    };

    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    void SetAngularVelocity(const Vector3f& velocity) { m_AngularVelocity = velocity; }
    bool GetIsKinematic() const { return m_IsKinematic; }
    // A body made kinematic drops the forces it had summed.
    void SetIsKinematic(bool kinematic);
    bool GetFreezeRotation() const { return m_FreezeRotation; }
    void SetFreezeRotation(bool freeze) { m_FreezeRotation = freeze; }
    // Ignored while the body is kinematic; mode is one of ForceMode (another is taken as kForce).
    void AddForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    float GetSleepVelocity() const { return m_SleepVelocity; }
    void SetSleepVelocity(float value) { m_SleepVelocity = value; }
    float GetSleepAngularVelocity() const { return m_SleepAngularVelocity; }
    void SetSleepAngularVelocity(float value) { m_SleepAngularVelocity = value; }
    float GetMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    void SetMaxAngularVelocity(float value) { m_MaxAngularVelocity = value; }

    // What a simulation step would take: the sums of the forces and torques added since the last
    // call, by the way they change the motion (forces and accelerations, impulses and velocity
    // changes), which are then cleared.
    struct AddedForces
    {
        Vector3f force, acceleration, impulse, velocityChange;
        Vector3f torque, angularAcceleration, angularImpulse, angularVelocityChange;
    };
    AddedForces ConsumeAddedForces();

private:
    Vector3f m_Velocity;
    Vector3f m_AngularVelocity;
    bool m_IsKinematic = false;
    bool m_FreezeRotation = false;
    float m_SleepVelocity = 0.14f;
    float m_SleepAngularVelocity = 0.14f;
    float m_MaxAngularVelocity = 7.0f;
    AddedForces m_Added;
};
