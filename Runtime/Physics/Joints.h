#pragma once
// The 3D joints: Joint (class id 57, abstract, base Component) and its five kinds. A joint ties
// the Rigidbody on its own game object to m_ConnectedBody, or without one to a point of the
// world, through one kit joint (Platform/Physics) that it creates, updates in place and releases.
//
//   class              id   kit joint                      frame normal
//   HingeJoint         59   revolute                       axis x anchor
//   FixedJoint         138  six degrees, all locked        axis x anchor
//   SpringJoint        145  distance (min..max, a spring)  axis x anchor
//   CharacterJoint     144  six degrees, linear locked,    m_SwingAxis
//                           twist and swings limited
//   ConfigurableJoint  153  six degrees, each motion,      m_SecondaryAxis
//                           limit and drive as stored
//
// The frame: m_Anchor (in the own transform's space, scaled by it) with m_Axis and the normal,
// ortho-normalised (a zero axis is (1, 0, 0); a normal along the axis is replaced by any
// perpendicular); the connected side's anchor is m_ConnectedAnchor in the connected body's space
// (in the world without one), recomputed from m_Anchor when m_AutoConfigureConnectedAnchor is on.
// Angles are stored in degrees (speeds in degrees per second) and reach the kit in radians.
// Infinite break limits reach the kit as the largest float.
//
// A kit break sends "OnJointBreak" (the force it bore, a float) to the joint's game object after
// the step and destroys the joint component (PhysicsManager). A joint whose own game object has no
// Rigidbody makes no kit joint; a connected body on an inactive game object counts as the world;
// the consistency check clears a connected body that is the joint's own. Hinge limits beyond
// +-360 are clamped and reported ("Joint limits for hinge joint out of bounds. Limits need to be
// between -360 and 360 degrees.") at every creation; a description the kit refuses leaves the
// joint without a kit joint.
//
// Stored forms, after the Component fields: the head "m_ConnectedBody" (PPtr<Rigidbody>),
// "m_Anchor", ["m_Axis" for hinge, character and configurable joints],
// "m_AutoConfigureConnectedAnchor" (aligned), "m_ConnectedAnchor"; the kind's own fields; the
// tail "m_BreakForce", "m_BreakTorque", "m_EnableCollision". The fixed joint stores the connected
// body and the tail only.
//
// Main thread only.

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Component.h"

class PhysicsJoint;
struct PhysicsJointDesc;
class Rigidbody;

struct JointSpring
{
    static const char* GetTypeString() { return "JointSpring"; }
    static constexpr bool kMightContainPPtr = false;
    float spring = 0, damper = 0, targetPosition = 0;
    // In the header: the wheel collider stores a spring too.
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
        transfer.Transfer(targetPosition, "targetPosition");
    }
};

struct JointMotor
{
    static const char* GetTypeString() { return "JointMotor"; }
    static constexpr bool kMightContainPPtr = false;
    float targetVelocity = 0, force = 0;
    int freeSpin = 0;
    template <class T>
    void Transfer(T& transfer);
};

struct JointLimits
{
    static const char* GetTypeString() { return "JointLimits"; }
    static constexpr bool kMightContainPPtr = false;
    float min = 0, max = 0, minBounce = 0, maxBounce = 0;
    template <class T>
    void Transfer(T& transfer);
};

struct SoftJointLimit
{
    static const char* GetTypeString() { return "SoftJointLimit"; }
    static constexpr bool kMightContainPPtr = false;
    float limit = 0, bounciness = 0, spring = 0, damper = 0;
    template <class T>
    void Transfer(T& transfer);
};

struct JointDrive
{
    static const char* GetTypeString() { return "JointDrive"; }
    static constexpr bool kMightContainPPtr = false;
    int mode = 0;
    float positionSpring = 0, positionDamper = 0, maximumForce = 3.4028235e38f;
    template <class T>
    void Transfer(T& transfer);
};

namespace Orvel
{
class Joint : public Component
{
public:
    DECLARE_OBJECT_CLASS(Joint, Component)

    Joint(MemoryLabel label, ObjectCreationMode mode);
    ~Joint() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    void WillDestroyComponent() override;

    // Flags of Apply: 1 the axes, 2 the anchors.
    enum
    {
        kApplyAxes = 1,
        kApplyAnchors = 2,
    };
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool on);
    virtual void SetEnableCollision(bool on);
    // World anchor, axis and normal.
    virtual void GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal);
    // Makes or updates the kit joint from the fields.
    virtual void Create() = 0;
    // Re-writes the frame parts named by flags into the kit joint.
    virtual void Apply(int flags);

    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    // Stored, and sent to an existing kit joint.
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    // Stored; the kit joint takes it at the next Create (load, activation).
    void SetConnectedBody(PPtr<Rigidbody> body) { m_ConnectedBody = body; }

    PhysicsJoint* GetKitJoint() const { return m_Joint; }
    // Releases the kit joint.
    void Cleanup();
    // The kit broke the kit joint: release it here (the break is reported by the caller).
    void OnKitJointBroken();

protected:
    // The common descriptor fields: break limits, user data, collision flag, the actors (own at
    // ownIndex) and, when new, the frame.
    void FinalizeDescription(PhysicsJointDesc& desc, int ownIndex);
    void SetupFrame(PhysicsJointDesc& desc, int flags);
    Vector3f CalculateConnectedAnchor();
    // The kit's defaults of the kind, or the existing kit joint's description when it simulates.
    void StartDescription(PhysicsJointDesc& desc, int kind);
    // loadFromDesc into the kit joint or createJoint.
    void CommitDescription(const PhysicsJointDesc& desc);
    // Reads the kit joint's description, lets edit change it and loads it back.
    template <class Edit>
    void EditKitJoint(Edit edit);
    bool IsActiveInHierarchy() const;

    template <class TransferFunction>
    void TransferHead(TransferFunction& transfer, bool withAxis);
    template <class TransferFunction>
    void TransferTail(TransferFunction& transfer);

    PhysicsJoint* m_Joint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor = Vector3f::zero();
    Vector3f m_ConnectedAnchor = Vector3f::zero();
    Vector3f m_Axis{1, 0, 0};
    bool m_FrameComputed = false;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision = false;
    PPtr<Rigidbody> m_ConnectedBody;
};

class HingeJoint : public Joint
{
public:
    DECLARE_OBJECT_CLASS(HingeJoint, Joint)
    HingeJoint(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Create() override;

    bool m_UseSpring = false;
    JointSpring m_Spring;
    bool m_UseMotor = false;
    JointMotor m_Motor;
    bool m_UseLimits = false;
    JointLimits m_Limits;
};

class FixedJoint : public Joint
{
public:
    DECLARE_OBJECT_CLASS(FixedJoint, Joint)
    FixedJoint(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Create() override;
};

class SpringJoint : public Joint
{
public:
    DECLARE_OBJECT_CLASS(SpringJoint, Joint)
    SpringJoint(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void Create() override;

    float m_Spring = 0, m_Damper = 0, m_MinDistance = 0, m_MaxDistance = 0;
};

class CharacterJoint : public Joint
{
public:
    DECLARE_OBJECT_CLASS(CharacterJoint, Joint)
    CharacterJoint(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void CheckConsistency() override;
    void Reset() override;
    void GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    void Create() override;
    void Apply(int flags) override;
    virtual void SetSwingAxis(const Vector3f& axis);

    Vector3f m_SwingAxis{0, 1, 0};
    SoftJointLimit m_LowTwistLimit, m_HighTwistLimit, m_Swing1Limit, m_Swing2Limit;

private:
    JointDrive m_AngularDrive{0, 0, 0, 0};
    Vector3f m_TargetAngularVelocity = Vector3f::zero();
    Quaternionf m_TargetRotation = Quaternionf::identity();
    Quaternionf m_FrameRotation = Quaternionf::identity();
};

class ConfigurableJoint : public Joint
{
public:
    DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint)
    ConfigurableJoint(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    void Create() override;
    void Apply(int flags) override;
    virtual void SetSecondaryAxis(const Vector3f& axis);

    Vector3f m_SecondaryAxis = Vector3f::zero();
    int m_XMotion = 2, m_YMotion = 2, m_ZMotion = 2;
    int m_AngularXMotion = 2, m_AngularYMotion = 2, m_AngularZMotion = 2;
    SoftJointLimit m_LinearLimit, m_LowAngularXLimit, m_HighAngularXLimit, m_AngularYLimit, m_AngularZLimit;
    Vector3f m_TargetPosition = Vector3f::zero();
    Vector3f m_TargetVelocity = Vector3f::zero();
    JointDrive m_XDrive, m_YDrive, m_ZDrive;
    Quaternionf m_TargetRotation = Quaternionf::identity();
    Vector3f m_TargetAngularVelocity = Vector3f::zero();
    int m_RotationDriveMode = 0;
    JointDrive m_AngularXDrive, m_AngularYZDrive, m_SlerpDrive;
    int m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 5.0f;
    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;

private:
    // With m_SwapBodies the own body is the kit's second actor: the frame parts just written to
    // side 0 (own) and 1 (connected) change places.
    void SwapFrameSides(PhysicsJointDesc& desc, int flags) const;
};
} // namespace Orvel

using Orvel::CharacterJoint;
using Orvel::ConfigurableJoint;
using Orvel::FixedJoint;
using Orvel::HingeJoint;
using Orvel::SpringJoint;

// Registers the six joint classes.
void RegisterJointClasses();
