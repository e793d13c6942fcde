#pragma once
// Rigidbody (class id 54, base Component): puts its game object under the simulation. It owns one
// dynamic kit actor with no shapes of its own: the colliders on its game object and below attach
// their shapes to it (Collider). The actor lives in the main scene while the game object is
// active and in the inactive scene (never stepped, state kept) while it is not.
//
// Stored form (version 2): "m_Mass" (float, at least 1e-7), "m_Drag", "m_AngularDrag" (float),
// "m_UseGravity", "m_IsKinematic" (bool), "m_Interpolate" (UInt8: 0 none, 1 interpolate,
// 2 extrapolate), aligned, "m_Constraints" (int: frozen position X, Y, Z and rotation X, Y, Z in
// bits 2..64), "m_CollisionDetection" (int: 0 discrete, else continuous).
//
// The body follows its Transform when code moves it ("OnTransformChanged"; a kinematic body then
// becomes transform-driven and the write-back leaves its Transform alone) and takes the
// animator's root motion ("OnAnimatorMoveBuiltin"): a kinematic body moves by the delta, a
// dynamic one gets the velocity that covers the delta over the frame (the time manager's guarded
// inverse delta time, so a paused frame gives no infinite velocity), blended with its fall by the
// gravity weight.
//
// Without a kit the body keeps its fields and answers zero motion.
//
// Main thread only.

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/Scene/Component.h"

struct AnimatorMovePayload;
struct InterpolationRecord;
class PhysicsActor;

class Rigidbody : public Component
{
public:
    DECLARE_OBJECT_CLASS(Rigidbody, Component)

    Rigidbody(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;

    DECLARE_OBJECT_SERIALIZE()
    // Registers the "OnAnimatorMoveBuiltin" and "OnTransformChanged" handlers.
    static void InitializeClass();

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void WillDestroyComponent() override;

    // The handler's work: moves the body and sets handled; nothing when the payload was already
    // handled.
    void OnAnimatorMove(AnimatorMovePayload& payload);
    void TransformChanged(int flags);

    // The force modes of AddForce and AddTorque (the kit's numbering).
    enum ForceMode
    {
        kForce = 0,
        kImpulse = 1,
        kVelocityChange = 2,
        kAcceleration = 5,
    };

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    bool GetIsKinematic() const;
    void SetIsKinematic(bool kinematic);
    void SetFreezeRotation(bool freeze);
    bool GetFreezeRotation() const { return (m_Constraints & 0x70) == 0x70; }
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    // Nothing while the body is kinematic.
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    float GetSleepVelocity() const;
    void SetSleepVelocity(float value);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float value);
    void SetMaxAngularVelocity(float value);

    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool use);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);

    // --- For the colliders and the manager ---
    PhysicsActor* GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_Actor != nullptr && m_InMainScene; }
    // Creates the actor in the main (or inactive) scene, moving it there with its state when it
    // lives in the other one.
    void CreateActor(bool inMain);
    // Releases the actor; with recreate the colliders that were on it attach elsewhere.
    void ReleaseActor(bool recreate);
    // Recomputes mass, centre and inertia from the solid shapes (none: mass alone, inertia 1).
    void UpdateMassDistribution();
    void SyncActorPoseFromTransform();
    bool IsTransformDriven() const { return m_TransformDriven; }
    InterpolationRecord* GetInterpolationRecord() const { return m_Interpolation; }
    int m_DepthListIndex = -1;

private:
    void UpdateInterpolationRecord();
    void ApplyFieldsToActor();
    uint32_t BodyFlagsFromFields() const;

    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = 0;
    int m_Constraints = 0;
    int m_CollisionDetection = 0;

    PhysicsActor* m_Actor = nullptr;
    bool m_InMainScene = false;
    bool m_TransformDriven = false;
    InterpolationRecord* m_Interpolation = nullptr;
};
