#pragma once
// The 2D joints. Joint2D (230) and AnchoredJoint2D (229) are the abstract bases: a joint ties the
// Rigidbody2D on its own game object (body A) to the connected Rigidbody2D (body B) or, without
// one, to the world's static ground body, through one Box2D joint. The base owns the Box2D joint:
// it is built when the component is enabled on an active object and rebuilt from scratch on every
// change (a 2D joint is never updated in place); disabling, deactivation and Reset destroy it.
// A joint whose connected body is its own logs "Cannot create 2D joint on '<name>' as it connects
// to itself." and makes nothing.
//
// Anchors are in each body's space before scale; Box2D gets them times the x and y of the
// transform's world scale (the ground body: scale 1). Angles are stored in degrees and speeds in
// degrees per second; Box2D gets radians.
//
// The kinds: DistanceJoint2D (232: a rigid distance, or with m_MaxDistanceOnly a distance joint
// whose length may shrink to 0 and grow to m_Distance, as Box2D 2.4 has no rope joint),
// SpringJoint2D (231: a distance joint with stiffness and damping from frequency and damping ratio
// through b2LinearStiffness), HingeJoint2D (233: revolute), SliderJoint2D (234: prismatic),
// WheelJoint2D (235: only with a connected body). Hinge and slider keep their reference angle
// across rebuilds; disabling, deactivation, Reset and body destruction drop it.
//
// Main thread only.

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics2D/Physics2DClassIDs.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class Rigidbody2D;
class b2Body;
class b2Joint;
struct b2JointDef;

struct JointMotor2D
{
    float m_MotorSpeed = 0.0f; // degrees per second
    float m_MaximumMotorForce = 10000.0f;
};
struct JointAngleLimit2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
};
struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
};
struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f; // degrees
};

class Joint2D : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS_WITHOUT_STUB(Joint2D, Behaviour)
    Joint2D(MemoryLabel label, ObjectCreationMode mode);
    ~Joint2D() override;
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;

    // Fills the kind's definition and calls CreateBox2DJoint.
    virtual void Create() = 0;
    void ReCreate();
    // Destroys the Box2D joint; keepState keeps the hinge's and slider's reference angle.
    virtual void DestroyJoint(bool keepState);

    b2Joint* GetJoint() const { return m_Joint; }
    // The world is going: forget the joint without touching it.
    void OnWorldDestroyed() { m_Joint = nullptr; }
    bool GetCollideConnected() const { return m_CollideConnected; }
    void SetCollideConnected(bool collide);
    Rigidbody2D* GetConnectedRigidbody() const;
    void SetConnectedRigidbody(Rigidbody2D* body);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    // Body A's body (made on demand); null without a Rigidbody2D on the game object.
    b2Body* GetBodyA();
    // The connected body's body (made on demand), else the ground body.
    b2Body* GetBodyB();
    // The game object and a connected body's game object are active.
    bool CanCreate();
    void CreateBox2DJoint(b2JointDef& definition);

    b2Joint* m_Joint = nullptr;

private:
    bool m_CollideConnected = false;
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
};

class AnchoredJoint2D : public Joint2D
{
public:
    DECLARE_OBJECT_CLASS_WITHOUT_STUB(AnchoredJoint2D, Joint2D)
    AnchoredJoint2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;

    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    void SetAnchor(const Vector2f& anchor);
    void SetConnectedAnchor(const Vector2f& anchor);

    // The stored anchors (the setters above also rebuild the joint).
    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;

protected:
    // The anchors as Box2D takes them (times the world scale).
    Vector2f GetScaledAnchorA();
    Vector2f GetScaledAnchorB();
};

class DistanceJoint2D : public AnchoredJoint2D
{
public:
    DECLARE_OBJECT_CLASS(DistanceJoint2D, AnchoredJoint2D)
    DistanceJoint2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
};

class SpringJoint2D : public AnchoredJoint2D
{
public:
    DECLARE_OBJECT_CLASS(SpringJoint2D, AnchoredJoint2D)
    SpringJoint2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    float m_Distance = 1.0f;
    float m_DampingRatio = 0.0f;
    float m_Frequency = 1.0f;
};

class HingeJoint2D : public AnchoredJoint2D
{
public:
    DECLARE_OBJECT_CLASS(HingeJoint2D, AnchoredJoint2D)
    HingeJoint2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void DestroyJoint(bool keepState) override;

    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimit2D m_AngleLimits;

private:
    bool m_KeepReferenceAngle = false;
    float m_ReferenceAngle = 0.0f;
};

class SliderJoint2D : public AnchoredJoint2D
{
public:
    DECLARE_OBJECT_CLASS(SliderJoint2D, AnchoredJoint2D)
    SliderJoint2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void DestroyJoint(bool keepState) override;

    float m_Angle = 0.0f;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointTranslationLimits2D m_TranslationLimits;

private:
    bool m_KeepReferenceAngle = false;
    float m_ReferenceAngle = 0.0f;
};

class WheelJoint2D : public AnchoredJoint2D
{
public:
    DECLARE_OBJECT_CLASS(WheelJoint2D, AnchoredJoint2D)
    WheelJoint2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};
