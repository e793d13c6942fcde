#pragma once
// Rigidbody2D (class id 50, base Component): puts its game object under 2D simulation. It owns one
// Box2D body in the module's world (made on AwakeAfterLoad while the game object is active, or on
// demand by joints) and keeps it in step with its Transform both ways: the fixed step writes the
// body's pose to the Transform, and a Transform moved from outside moves the body.
//
// The body's mass is m_Mass, not the fixtures' area: every change of the fixtures, the body type
// or fixed rotation re-applies it (UpdateMassData), keeping the fixtures' centre of mass and
// scaling their rotational inertia to the mass.
//
// Root motion ("OnAnimatorMoveBuiltin"): a kinematic body is moved to the delta and turned to the
// part of the target rotation about z (RotationAboutZ); a dynamic one gets the velocity of the
// delta over the frame time (the time manager's guarded inverse, so a zero frame time gives no
// velocity), gravity cancelled by the record's gravity weight, and is turned towards the angle.
//
// Stored form, after the Component part: m_Mass, m_LinearDrag, m_AngularDrag, m_GravityScale
// (float), m_FixedAngle, m_IsKinematic (bool), m_Interpolate, m_SleepingMode,
// m_CollisionDetection (UInt8), align.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Physics2D/Physics2DManager.h"

struct AnimatorMovePayload;
class GameObject;
class b2Body;

class Rigidbody2D : public Component
{
public:
    DECLARE_OBJECT_CLASS(Rigidbody2D, Component)

    enum Interpolation : uint8_t { kNoInterpolation = 0, kInterpolate = 1, kExtrapolate = 2 };
    enum SleepingMode : uint8_t { kNeverSleep = 0, kStartAwake = 1, kStartAsleep = 2 };

    Rigidbody2D(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;
    // Registers the "OnTransformChanged" and "OnAnimatorMoveBuiltin" handlers.
    static void InitializeClass();

    // Makes the body when there is none (world needed).
    void Create();
    b2Body* GetBody() const { return m_Body; }

    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    bool GetFixedAngle() const { return m_FixedAngle; }
    void SetFixedAngle(bool fixedAngle);
    int GetInterpolate() const { return m_Interpolate; }
    void SetInterpolate(int mode);
    int GetSleepingMode() const { return m_SleepingMode; }
    void SetSleepingMode(int mode);
    int GetCollisionDetection() const { return m_CollisionDetection; }
    void SetCollisionDetection(int mode);

    // World units per second; the saved velocity while an override is pending.
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    // Degrees per second.
    float GetAngularVelocity() const;
    void SetAngularVelocity2D(float degreesPerSecond);
    // Mode 0: a force for the next step; any other: an impulse. Dynamic bodies only.
    void AddForce(const Vector2f& force, int mode);
    // Turns the body to the angle (radians) within the next fixed step; the angular velocity and
    // damping of before come back after it.
    void RotateTowards(float angle);
    // Restores the velocities saved by root motion or RotateTowards (the fixed step calls it).
    void ApplyOverrides(bool linear, bool angular);
    bool IsSleeping() const;
    bool IsBodyActive() const;

    Vector3f GetBodyPosition() const;
    Quaternionf GetBodyRotation() const;
    // Position (0, 0), angle 0, no velocity; the attached joints are rebuilt.
    void ResetBody();
    // Re-applies m_Mass to the body's mass data (see above).
    void UpdateMassData();
    // Rebuilds every joint attached to the body.
    void RecreateJoints();

    // The manager's per-body state.
    Body2DLink& GetDepthLink() { return m_DepthLink; }
    Body2DLink& GetInterpolationLink() { return m_InterpolationLink; }
    void SavePreviousPose();
    void InvalidatePreviousPose() { m_PreviousPoseValid = false; }
    bool IsPreviousPoseValid() const { return m_PreviousPoseValid; }
    const Vector3f& GetPreviousPosition() const { return m_PreviousPosition; }
    const Quaternionf& GetPreviousRotation() const { return m_PreviousRotation; }
    // Writes the pose to the Transform inside the writing guard.
    void WritePoseToTransform(const Vector3f& position, const Quaternionf& rotation);

    void OnTransformChanged(int changeFlags);
    // The world is going: forget the body without touching it.
    void OnWorldDestroyed();
    void OnAnimatorMove(AnimatorMovePayload& payload);

private:
    void DestroyBody(bool moveColliders);

    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    bool m_FixedAngle = false;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = kNoInterpolation;
    uint8_t m_SleepingMode = kStartAwake;
    uint8_t m_CollisionDetection = 0;

    b2Body* m_Body = nullptr;
    Body2DLink m_DepthLink;
    Body2DLink m_InterpolationLink;
    Vector3f m_PreviousPosition;
    Quaternionf m_PreviousRotation = Quaternionf::identity();
    bool m_PreviousPoseValid = false;
    bool m_WritingTransform = false;
    bool m_LinearOverride = false;
    bool m_AngularOverride = false;
    Vector2f m_SavedVelocity;
    float m_SavedAngularVelocity = 0.0f;
};

// The part of a rotation about the z axis, normalised: identity when it has none.
Quaternionf RotationAboutZ(const Quaternionf& rotation);
// The angle in radians of RotationAboutZ.
float AngleAboutZ(const Quaternionf& rotation);
// The game object's own Rigidbody2D when it is not ignore and the game object is active in the
// hierarchy, else the first on its ancestors; null when none.
Rigidbody2D* FindAttachedRigidbody2D(GameObject* gameObject, const Rigidbody2D* ignore);
