/*
 * Turns stored joint settings (degrees, local anchors, axes, limits, drives) into joints of the
 * physics kit and keeps the live kit joint in step with later edits. A Create starts from a
 * description that is either the kit's defaults or the live joint's state, writes its settings
 * over it, lets the base fill in bodies, break limits and frame, then loads it into the live joint
 * or makes a new one. Setters store a value and patch the live joint through a save, edit and load
 * round trip, or just store it when no joint is simulating. The frame is computed in world space
 * from the transforms and then expressed relative to both bodies. m_Joint is the shared state:
 * null means there is no kit joint, and Cleanup is the way back to that.
 */
#include "Runtime/Physics/Joints.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix3x3f.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// Passed to the kit in place of an infinite break force or torque, so the component's field can
// stay infinite while the kit gets a finite number.
constexpr float kLargestFloat = std::numeric_limits<float>::max();
// Compared with plain lengths in some places and with squared lengths in others. Against a squared
// length it already catches vectors shorter than about 0.0032.
constexpr float kJointEpsilon = 0.00001f;

// 90 degrees gives 90 / 360 * 2 * pi, which is pi / 2. Component fields stay in degrees; the
// conversion belongs at the point where a kit description is filled.
float ToRadians(float degrees) { return degrees / 360.0f * 2.0f * kPi; }

Transform* JointTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

// Takes the first component whose class id is exactly Rigidbody's, so a class derived from
// Rigidbody would not be found. Null means the joint has no body of its own, and CommitDescription
// then makes no kit joint.
Rigidbody* OwnBody(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (Component* c = gameObject->GetComponentAtIndex(i); c != nullptr && c->GetClassID() == Rigidbody::kClassID)
            return static_cast<Rigidbody*>(c);
    return nullptr;
}

// The axis and the normal made unit and perpendicular: a zero axis is (1, 0, 0); a normal that
// leaves nothing once its part along the axis is gone is any perpendicular.
void OrthoNormalize(Vector3f& axis, Vector3f& normal)
{
    // The axis must be unit length before its part is taken out of the normal, or the subtraction
    // removes the wrong amount. Axis (0, 0, 2) and normal (0, 3, 4): the axis becomes (0, 0, 1),
    // the dot product is 4, the normal is left as (0, 3, 0) and ends as (0, 1, 0).
    const float length = Magnitude(axis);
    axis = length > kJointEpsilon ? axis / length : Vector3f(1, 0, 0);
    normal = normal - axis * Dot(axis, normal);
    const float n = Magnitude(normal);
    normal = n > kJointEpsilon ? normal / n : OrthoNormalVector(axis);
}

PhysicsScene* JointScene() { return GetMainScene(); }

// Uses the first mesh filter that has a mesh; a filter without one is passed over and the search
// goes on. On false, bounds has not been written, so the caller must test the result before
// reading it.
bool LocalBoundsOf(const Component& component, AABB& bounds)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (Component* c = gameObject->GetComponentAtIndex(i); c != nullptr && IsDerivedFrom(c->GetClassID(), MeshFilter::kClassID))
            if (Mesh* mesh = static_cast<MeshFilter*>(c)->GetSharedMesh())
            {
                bounds = mesh->GetLocalAABB();
                return true;
            }
    return false;
}

// Converts just the limit itself for angular use. Bounciness, spring and damper go through
// unchanged in both cases.
PhysicsSoftLimit ToKitLimit(const SoftJointLimit& l, bool angular)
{
    return {angular ? ToRadians(l.limit) : l.limit, l.bounciness, l.spring, l.damper};
}

PhysicsDrive ToKitDrive(const JointDrive& d) { return {d.mode, d.positionSpring, d.positionDamper, d.maximumForce}; }
} // namespace

// In the Transfer functions of this unit the order of the calls is the order in which the fields
// are visited, and the Align calls are part of that layout. Moving, adding or dropping one changes
// the stored form.
template <class T>
void JointMotor::Transfer(T& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity");
    transfer.Transfer(force, "force");
    transfer.Transfer(freeSpin, "freeSpin");
}

template <class T>
void JointLimits::Transfer(T& transfer)
{
    transfer.Transfer(min, "min");
    transfer.Transfer(max, "max");
    transfer.Transfer(minBounce, "minBounce");
    transfer.Transfer(maxBounce, "maxBounce");
}

template <class T>
void SoftJointLimit::Transfer(T& transfer)
{
    transfer.Transfer(limit, "limit");
    transfer.Transfer(bounciness, "bounciness");
    transfer.Transfer(spring, "spring");
    transfer.Transfer(damper, "damper");
}

template <class T>
void JointDrive::Transfer(T& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(mode, "mode");
    transfer.Transfer(positionSpring, "positionSpring");
    transfer.Transfer(positionDamper, "positionDamper");
    transfer.Transfer(maximumForce, "maximumForce");
}

namespace Orvel
{
// ---------------------------------------------------------------------------------------------
// Joint

Joint::Joint(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_BreakForce(std::numeric_limits<float>::infinity()),
      m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

// The kit joint holds a raw pointer to this component in its userData, so it has to be released
// before the component's memory goes. After an earlier Cleanup this call does nothing.
Joint::~Joint() { Cleanup(); }

bool Joint::IsActiveInHierarchy() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Create also serves a joint that is already live: it loads the new settings into the existing kit
// joint where it can. On an inactive game object the kit joint is released instead.
void Joint::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (IsActiveInHierarchy())
        Create();
    else
        Cleanup();
}

// A joint whose connected body is its own body would get the same actor on both sides, so the
// reference is cleared. From then on the joint counts as connected to the world.
void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* connected = m_ConnectedBody;
    if (connected != nullptr && connected == OwnBody(*this))
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::Reset()
{
    Super::Reset();
    AABB bounds;
    // Puts the anchor at the top of the mesh bounds: a center y of 0.5 and an extent y of 1 give
    // (0, 1.5, 0). The x and z of the center are not used, and without a mesh the anchor is the
    // origin.
    m_Anchor = LocalBoundsOf(*this, bounds) ? Vector3f(0, bounds.m_Center.y + bounds.m_Extent.y, 0) : Vector3f::zero();
    m_ConnectedAnchor = Vector3f::zero();
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1, 0, 0);
}

// The kit joint goes first, while the component is still attached as before; the base class does
// its own part afterwards.
void Joint::Deactivate(int deactivateMode)
{
    Cleanup();
    Super::Deactivate(deactivateMode);
}

void Joint::WillDestroyComponent()
{
    Cleanup();
    Super::WillDestroyComponent();
}

// Can be called any number of times, since the pointer is cleared at the end and tested at the
// start. Which scene holds the joint is not recorded, so both are asked to release it.
void Joint::Cleanup()
{
    if (m_Joint == nullptr)
        return;
    // The scene ignores a joint it does not hold (one it dropped with itself).
    for (PhysicsScene* scene : {GetMainScene(), GetInactiveScene()})
        if (scene != nullptr)
            scene->ReleaseJoint(m_Joint);
    m_Joint = nullptr;
}

// Dropping the pointer makes later setters store their value without touching the kit. The next
// Create sees no joint, computes the frame afresh and makes a new one.
void Joint::OnKitJointBroken() { Cleanup(); }

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    Apply(kApplyAxes);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    Apply(kApplyAnchors);
}

// The point is in the connected body's local space, or in world space without a connected body.
// While auto configure is on, the value given here is replaced by a computed one as soon as
// SetupFrame runs.
void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    Apply(kApplyAnchors);
}

// Switching it off keeps the last computed connected anchor as the fixed value. Switching it on
// recomputes that anchor from the joint's own anchor when there is a live joint to update.
void Joint::SetAutoConfigureConnectedAnchor(bool on)
{
    m_AutoConfigureConnectedAnchor = on;
    Apply(kApplyAxes | kApplyAnchors);
}

// Without a simulating joint the edit is skipped and the stored flag takes effect through
// FinalizeDescription at the next Create. The other bits of jointFlags are kept.
void Joint::SetEnableCollision(bool on)
{
    EditKitJoint([&](PhysicsJointDesc& desc) {
        desc.jointFlags = on ? (desc.jointFlags | kJointCollisionEnabled) : (desc.jointFlags & ~kJointCollisionEnabled);
    });
    m_EnableCollision = on;
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    EditKitJoint([&](PhysicsJointDesc& desc) { desc.maxForce = std::isinf(force) ? kLargestFloat : force; });
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    EditKitJoint([&](PhysicsJointDesc& desc) { desc.maxTorque = std::isinf(torque) ? kLargestFloat : torque; });
}

// Reads the live joint's whole description, changes part of it and loads it back, so whatever the
// edit leaves alone keeps its current value. Does nothing when there is no joint or it is not
// simulating, which is why setters can call it at any time.
template <class Edit>
void Joint::EditKitJoint(Edit edit)
{
    if (m_Joint == nullptr || !m_Joint->IsSimulating())
        return;
    PhysicsJointDesc desc;
    m_Joint->SaveToDesc(desc);
    edit(desc);
    m_Joint->LoadFromDesc(desc);
}

// Rewrites just the parts of the frame named by flags: the anchors, the axes with their normals,
// or both. The inactive case returns early, before any transform is read.
void Joint::Apply(int flags)
{
    if (!IsActiveInHierarchy())
        return;
    EditKitJoint([&](PhysicsJointDesc& desc) { SetupFrame(desc, flags); });
}

// Gives the anchor, axis and normal in world space. The normal comes from the cross product of
// axis and anchor, so it is perpendicular to both; with a zero anchor, or one that lies along the
// axis, the product is zero and OrthoNormalize picks some perpendicular. Axis (1, 0, 0) and anchor
// (0, 2, 0) give (0, 0, 2), then (0, 0, 1).
void Joint::GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    // The length is tested squared: an axis of (0, 0.002, 0) has 0.000004, which is under the
    // limit, and is replaced by (1, 0, 0).
    axis = SqrMagnitude(m_Axis) < kJointEpsilon ? Vector3f(1, 0, 0) : m_Axis;
    normal = Cross(axis, m_Anchor);
    OrthoNormalize(axis, normal);
    Transform* transform = JointTransformOf(*this);
    if (transform == nullptr)
    {
        anchor = m_Anchor;
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(axis);
    normal = transform->TransformDirection(normal);
}

// Returns the connected anchor as a world point and, with auto configure on, also writes
// m_ConnectedAnchor. In that mode both anchors meet at the same world point, the joint's own
// anchor, stored in the connected body's local space if there is one. SetupFrame calls this
// whatever its flags are, so an axis change refreshes the stored value too.
Vector3f Joint::CalculateConnectedAnchor()
{
    Rigidbody* connected = m_ConnectedBody;
    Transform* connectedTransform = connected != nullptr ? JointTransformOf(*connected) : nullptr;
    if (m_AutoConfigureConnectedAnchor)
    {
        Transform* own = JointTransformOf(*this);
        const Vector3f world = own != nullptr ? own->TransformPoint(m_Anchor) : m_Anchor;
        if (connectedTransform != nullptr)
        {
            m_ConnectedAnchor = connectedTransform->InverseTransformPoint(world);
            return connectedTransform->TransformPoint(m_ConnectedAnchor);
        }
        m_ConnectedAnchor = world;
        return world;
    }
    return connectedTransform != nullptr ? connectedTransform->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// Side 0 of the description gets the frame relative to this joint's own transform, side 1 relative
// to the connected one. ConfigurableJoint relies on that fixed order and swaps the sides
// afterwards when its bodies are swapped.
void Joint::SetupFrame(PhysicsJointDesc& desc, int flags)
{
    Vector3f anchor, axis, normal;
    GetGlobalFrame(anchor, axis, normal);
    const Vector3f connectedAnchor = CalculateConnectedAnchor();
    // Rotation only: points relative to the transform's position, then through its inverse rotation.
    auto local = [](Transform& t, const Vector3f& direction) { return Conjugate(t.GetRotation()) * direction; };
    Transform* own = JointTransformOf(*this);
    if (own != nullptr)
    {
        // Takes the offset from the transform's position and undoes the rotation. A transform at
        // (1, 0, 0) with no rotation and a world anchor of (1, 2, 0) give a local anchor of (0, 2,
        // 0). Scale is not divided out, so the result is a distance in world units.
        if ((flags & kApplyAnchors) != 0)
            desc.localAnchor[0] = ToKitVec(local(*own, anchor - own->GetPosition()));
        if ((flags & kApplyAxes) != 0)
        {
            desc.localNormal[0] = ToKitVec(local(*own, normal));
            desc.localAxis[0] = ToKitVec(local(*own, axis));
        }
    }
    // A connected body on an inactive game object counts as none here, matching the test in
    // FinalizeDescription, which then leaves its actor null. The two tests must agree: side 1 is
    // in world space exactly when there is no connected body to attach to.
    Rigidbody* connected = m_ConnectedBody;
    Transform* other = connected != nullptr && connected->GetGameObjectPtr() != nullptr && connected->GetGameObjectPtr()->IsActiveInHierarchy()
                           ? JointTransformOf(*connected)
                           : nullptr;
    if (other != nullptr)
    {
        if ((flags & kApplyAnchors) != 0)
            desc.localAnchor[1] = ToKitVec(local(*other, connectedAnchor - other->GetPosition()));
        if ((flags & kApplyAxes) != 0)
        {
            desc.localAxis[1] = ToKitVec(local(*other, axis));
            desc.localNormal[1] = ToKitVec(local(*other, normal));
        }
    }
    else
    {
        if ((flags & kApplyAnchors) != 0)
            desc.localAnchor[1] = ToKitVec(connectedAnchor);
        if ((flags & kApplyAxes) != 0)
        {
            desc.localAxis[1] = ToKitVec(axis);
            desc.localNormal[1] = ToKitVec(normal);
        }
    }
}

// Fills in what the joint types share: break limits, the owner pointer, the collision flag, the
// actors and, when needed, the frame. ownIndex is the side (0 or 1) that gets this joint's own
// body; the connected body takes the other. Call it after StartDescription, because the actors are
// compared with those already in desc.
void Joint::FinalizeDescription(PhysicsJointDesc& desc, int ownIndex)
{
    desc.maxForce = std::isinf(m_BreakForce) || m_BreakForce > kLargestFloat ? kLargestFloat : m_BreakForce;
    desc.maxTorque = std::isinf(m_BreakTorque) || m_BreakTorque > kLargestFloat ? kLargestFloat : m_BreakTorque;
    desc.userData = this;
    desc.jointFlags = m_EnableCollision ? (desc.jointFlags | kJointCollisionEnabled) : (desc.jointFlags & ~kJointCollisionEnabled);
    PhysicsActor* actors[2] = {nullptr, nullptr};
    if (Rigidbody* own = OwnBody(*this))
    {
        // The actor must exist before it can be read, and its pose is brought up to the transform
        // because the frame below is computed from transforms. A stale pose would leave the
        // anchors apart when the joint starts.
        own->CreateActor(true);
        own->SyncActorPoseFromTransform();
        actors[ownIndex] = own->GetActor();
    }
    Rigidbody* connected = m_ConnectedBody;
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr && connected->GetGameObjectPtr()->IsActiveInHierarchy())
    {
        connected->CreateActor(true);
        connected->SyncActorPoseFromTransform();
        actors[1 - ownIndex] = connected->GetActor();
    }
    // desc still holds the live joint's actors here, so this must come before they are
    // overwritten. When a body was added, removed or swapped, the old kit joint is released, which
    // makes m_Joint null, so the frame is computed below and CommitDescription makes a new joint.
    if (actors[0] != desc.actors[0] || actors[1] != desc.actors[1])
        Cleanup();
    desc.actors[0] = actors[0];
    desc.actors[1] = actors[1];
    // On a live joint with the same actors the frame saved from the kit is kept. Recomputing it at
    // each Create would take the bodies' present pose as the new rest pose.
    if (!m_FrameComputed || m_Joint == nullptr)
    {
        SetupFrame(desc, kApplyAxes | kApplyAnchors);
        m_FrameComputed = true;
    }
}

// Has to be the first step of a Create. Saving from a live joint carries over its actors and
// frame, which FinalizeDescription needs; the caller then writes its own settings on top.
void Joint::StartDescription(PhysicsJointDesc& desc, int kind)
{
    desc = PhysicsJointDesc::Defaults(static_cast<PhysicsJointKind>(kind));
    if (m_Joint != nullptr && m_Joint->IsSimulating())
        m_Joint->SaveToDesc(desc);
}

// Tries to update the live joint in place and falls back to releasing it and making a new one when
// there is none, it no longer simulates or it refuses the description. If the kit makes no joint,
// m_Joint stays null and an error is reported.
void Joint::CommitDescription(const PhysicsJointDesc& desc)
{
    if (m_Joint != nullptr && m_Joint->IsSimulating() && m_Joint->LoadFromDesc(desc))
        return;
    Cleanup();
    // A joint without its own body makes no kit joint.
    if (OwnBody(*this) == nullptr || JointScene() == nullptr)
        return;
    m_Joint = JointScene()->CreateJoint(desc);
    if (m_Joint == nullptr)
        ORVEL_ERROR_OBJECT(GetInstanceID(), "The joint on \"%s\" could not be created: its settings are not legal for the physics kit",
                           GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "");
}

// The remap pass deals with object references, so it stops after the connected body. withAxis is
// false for a joint type that does not store an axis, and the fields after it then follow the
// anchor directly.
template <class TransferFunction>
void Joint::TransferHead(TransferFunction& transfer, bool withAxis)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Anchor, "m_Anchor");
    if (withAxis)
        transfer.Transfer(m_Axis, "m_Axis");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    // Pads after the single bool, so the vector that follows starts on an aligned position.
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

template <class TransferFunction>
void Joint::TransferTail(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Align();
}

// Registers its base first if that has not happened yet, so the registration order of the classes
// does not matter. Joint passes no produce function, unlike the concrete joints below.
void Joint::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Joint), nullptr, true);
}

void Joint::RegisterClassID() { RegisterClassCallbacks(kClassID, &Joint::RegisterClass, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------------------------
// HingeJoint

HingeJoint::HingeJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}

template <class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferHead(transfer, true);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_UseSpring, "m_UseSpring");
        transfer.Align();
        transfer.Transfer(m_Spring, "m_Spring");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_Limits, "m_Limits");
    }
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)

void HingeJoint::Create()
{
    PhysicsJointDesc desc;
    StartDescription(desc, kPhysicsJointRevolute);
    PhysicsJointLimit low{m_Limits.min, m_Limits.minBounce, 0.0f};
    PhysicsJointLimit high{m_Limits.max, m_Limits.maxBounce, 0.0f};
    // A limit of 400 degrees is reported and used as 360. The clamp works on the local copies, so
    // m_Limits keeps the stored value and the message comes again at the next Create.
    for (PhysicsJointLimit* limit : {&low, &high})
        if (limit->value < -360.0f || limit->value > 360.0f)
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Joint limits for hinge joint out of bounds. Limits need to be between -360 and 360 degrees.");
            limit->value = std::clamp(limit->value, -360.0f, 360.0f);
        }
    low.value = ToRadians(low.value);
    high.value = ToRadians(high.value);
    // Swaps the whole limit, so the bounce travels with its angle. A min of 90 and a max of -90
    // reach the kit as low -pi / 2 and high pi / 2.
    if (low.value > high.value)
        std::swap(low, high);
    desc.limitLow = low;
    desc.limitHigh = high;
    desc.motor.velTarget = ToRadians(m_Motor.targetVelocity);
    desc.motor.maxForce = m_Motor.force;
    desc.motor.freeSpin = m_Motor.freeSpin;
    desc.spring.spring = m_Spring.spring;
    desc.spring.damper = m_Spring.damper;
    desc.spring.targetValue = ToRadians(m_Spring.targetPosition);
    // Limits, motor and spring values are written above even when unused; these flags decide which
    // of them act. The assignment replaces the flags saved from a live joint, so switching a
    // feature off takes effect too.
    desc.revoluteFlags = (m_UseLimits ? kRevoluteLimitEnabled : 0u) | (m_UseMotor ? kRevoluteMotorEnabled : 0u) |
                         (m_UseSpring ? kRevoluteSpringEnabled : 0u);
    FinalizeDescription(desc, 0);
    CommitDescription(desc);
}

void HingeJoint::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Joint::kClassID) == nullptr)
        Joint::RegisterClass();
    Object::RegisterClassInfo(kClassID, Joint::kClassID, kClassName, sizeof(HingeJoint), &ProduceObjectOfClass<HingeJoint>, false);
}

void HingeJoint::RegisterClassID() { RegisterClassCallbacks(kClassID, &HingeJoint::RegisterClass, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------------------------
// FixedJoint

FixedJoint::FixedJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}

template <class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Stores neither anchor nor axis, so TransferHead is not used. The frame is still computed
    // from those members, with the values they have in memory.
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)

void FixedJoint::Create()
{
    PhysicsJointDesc desc;
    StartDescription(desc, kPhysicsJointD6);
    // A fixed joint is a six-degree joint with its three linear and three angular motions locked.
    desc.xMotion = desc.yMotion = desc.zMotion = kPhysicsMotionLocked;
    desc.swing1Motion = desc.swing2Motion = desc.twistMotion = kPhysicsMotionLocked;
    FinalizeDescription(desc, 0);
    CommitDescription(desc);
}

void FixedJoint::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Joint::kClassID) == nullptr)
        Joint::RegisterClass();
    Object::RegisterClassInfo(kClassID, Joint::kClassID, kClassName, sizeof(FixedJoint), &ProduceObjectOfClass<FixedJoint>, false);
}

void FixedJoint::RegisterClassID() { RegisterClassCallbacks(kClassID, &FixedJoint::RegisterClass, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------------------------
// SpringJoint

SpringJoint::SpringJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}

void SpringJoint::Reset()
{
    Super::Reset();
    m_Spring = 2.0f;
    m_Damper = 0.2f;
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.5f;
}

template <class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The axis is left out of the stored form, as a distance joint acts between two anchor points.
    TransferHead(transfer, false);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Spring, "m_Spring");
        transfer.Transfer(m_Damper, "m_Damper");
        transfer.Transfer(m_MinDistance, "m_MinDistance");
        transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    }
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)

void SpringJoint::Create()
{
    PhysicsJointDesc desc;
    StartDescription(desc, kPhysicsJointDistance);
    desc.spring.spring = m_Spring;
    desc.spring.damper = m_Damper;
    // The two distances may be stored in either order: a minimum of 3 and a maximum of 1 reach the
    // kit as 1 and 3, while the fields stay as they were.
    desc.minDistance = std::min(m_MinDistance, m_MaxDistance);
    desc.maxDistance = std::max(m_MinDistance, m_MaxDistance);
    desc.distanceFlags = kDistanceMaxEnabled | kDistanceMinEnabled | kDistanceSpringEnabled;
    FinalizeDescription(desc, 0);
    CommitDescription(desc);
}

void SpringJoint::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Joint::kClassID) == nullptr)
        Joint::RegisterClass();
    Object::RegisterClassInfo(kClassID, Joint::kClassID, kClassName, sizeof(SpringJoint), &ProduceObjectOfClass<SpringJoint>, false);
}

void SpringJoint::RegisterClassID() { RegisterClassCallbacks(kClassID, &SpringJoint::RegisterClass, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------------------------
// CharacterJoint

CharacterJoint::CharacterJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}

// Angles are in degrees, as ToKitLimit converts them in Create. m_AngularDrive gets its values
// here and is not among the fields Transfer stores.
void CharacterJoint::Reset()
{
    Super::Reset();
    m_LowTwistLimit = {-20, 0, 0, 0};
    m_HighTwistLimit = {70, 0, 0, 0};
    m_Swing1Limit = {40, 0, 0, 0};
    m_Swing2Limit = {0, 0, 0, 0};
    m_AngularDrive = {0, 50, 5, 20};
}

// Twist limits may be negative, swing limits may not: a twist of -200 becomes -180 and a swing of
// -10 becomes 0. Low and high twist may still be in the wrong order; Create sorts them.
void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowTwistLimit.limit = std::clamp(m_LowTwistLimit.limit, -180.0f, 180.0f);
    m_HighTwistLimit.limit = std::clamp(m_HighTwistLimit.limit, -180.0f, 180.0f);
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
}

template <class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferHead(transfer, true);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_SwingAxis, "m_SwingAxis");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint)

void CharacterJoint::GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    // The normal is the swing axis here, not a product with the anchor. OrthoNormalize keeps the
    // twist axis direction and bends the swing axis to be perpendicular to it.
    axis = SqrMagnitude(m_Axis) < kJointEpsilon ? Vector3f(1, 0, 0) : m_Axis;
    normal = m_SwingAxis;
    OrthoNormalize(axis, normal);
    Transform* transform = JointTransformOf(*this);
    if (transform == nullptr)
    {
        anchor = m_Anchor;
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(axis);
    normal = transform->TransformDirection(normal);
    // Beyond returning the frame, this leaves m_FrameRotation behind for Create, which uses it for
    // the drive orientation. The indexing from x needs the three floats of Vector3f to lie next to
    // each other.
    Matrix3x3f rows;
    const Vector3f third = Cross(axis, normal);
    for (int c = 0; c < 3; ++c)
    {
        rows.Get(0, c) = (&axis.x)[c];
        rows.Get(1, c) = (&normal.x)[c];
        rows.Get(2, c) = (&third.x)[c];
    }
    m_FrameRotation = MatrixToQuaternion(rows) * Conjugate(transform->GetRotation());
}

void CharacterJoint::Create()
{
    PhysicsJointDesc desc;
    StartDescription(desc, kPhysicsJointD6);
    // The anchors are held together while the three angular motions may move within their limits,
    // as in a ball and socket.
    desc.xMotion = desc.yMotion = desc.zMotion = kPhysicsMotionLocked;
    desc.swing1Motion = desc.swing2Motion = desc.twistMotion = kPhysicsMotionLimited;
    PhysicsSoftLimit low = ToKitLimit(m_LowTwistLimit, true), high = ToKitLimit(m_HighTwistLimit, true);
    // Twist limits of 70 and -20 are handed over as -20 and 70, each with its own bounce, spring
    // and damper.
    if (low.value > high.value)
        std::swap(low, high);
    desc.twistLimitLow = low;
    desc.twistLimitHigh = high;
    desc.swing1Limit = ToKitLimit(m_Swing1Limit, true);
    desc.swing2Limit = ToKitLimit(m_Swing2Limit, true);
    const PhysicsDrive drive = ToKitDrive(m_AngularDrive);
    desc.swingDrive = desc.twistDrive = desc.slerpDrive = drive;
    desc.driveAngularVelocity = ToKitVec(m_TargetAngularVelocity);
    // The same value that ConfigurableJoint uses for a nonzero m_RotationDriveMode. Swing, twist
    // and slerp drives are given the same settings.
    desc.d6Flags = 1;
    FinalizeDescription(desc, 0);
    CommitDescription(desc);
    // Must follow FinalizeDescription, which fills m_FrameRotation when it computes a frame, and
    // CommitDescription, which may replace m_Joint. The target is the transform's rotation at this
    // moment; a rotation of nearly zero length becomes identity, as it cannot be normalized.
    Transform* transform = JointTransformOf(*this);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
    m_TargetRotation = Magnitude(rotation) < kJointEpsilon ? Quaternionf::identity() : Normalize(rotation);
    // Expresses the inverse of the target rotation in the joint's frame. Conjugate serves as the
    // inverse because the quaternions are unit length; an unrotated transform gives identity
    // whatever the frame is.
    if (m_Joint != nullptr)
        m_Joint->SetDriveOrientation(ToKitQuat(m_FrameRotation * Conjugate(m_TargetRotation) * Conjugate(m_FrameRotation)));
}

void CharacterJoint::Apply(int flags)
{
    if (!IsActiveInHierarchy())
        return;
    EditKitJoint([&](PhysicsJointDesc& desc) {
        SetupFrame(desc, flags);
        desc.swing1Motion = desc.swing2Motion = desc.twistMotion = kPhysicsMotionLimited;
    });
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    Apply(kApplyAxes);
}

void CharacterJoint::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Joint::kClassID) == nullptr)
        Joint::RegisterClass();
    Object::RegisterClassInfo(kClassID, Joint::kClassID, kClassName, sizeof(CharacterJoint), &ProduceObjectOfClass<CharacterJoint>,
                              false);
}

void CharacterJoint::RegisterClassID() { RegisterClassCallbacks(kClassID, &CharacterJoint::RegisterClass, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------------------------
// ConfigurableJoint

ConfigurableJoint::ConfigurableJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}

// Changes fields only; a live kit joint takes them over at the next Create.
void ConfigurableJoint::Reset()
{
    Super::Reset();
    m_SecondaryAxis = Vector3f(0, 1, 0);
    m_XMotion = m_YMotion = m_ZMotion = 2;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = 2;
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f::zero();
    m_XDrive = m_YDrive = m_ZDrive = m_AngularXDrive = m_AngularYZDrive = m_SlerpDrive = JointDrive();
    m_TargetRotation = Quaternionf::identity();
    m_RotationDriveMode = 0;
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 5.0f;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
}

template <class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferHead(transfer, true);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
        transfer.Transfer(m_XMotion, "m_XMotion");
        transfer.Transfer(m_YMotion, "m_YMotion");
        transfer.Transfer(m_ZMotion, "m_ZMotion");
        transfer.Transfer(m_AngularXMotion, "m_AngularXMotion");
        transfer.Transfer(m_AngularYMotion, "m_AngularYMotion");
        transfer.Transfer(m_AngularZMotion, "m_AngularZMotion");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
        transfer.Transfer(m_TargetPosition, "m_TargetPosition");
        transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
        transfer.Transfer(m_XDrive, "m_XDrive");
        transfer.Transfer(m_YDrive, "m_YDrive");
        transfer.Transfer(m_ZDrive, "m_ZDrive");
        transfer.Transfer(m_TargetRotation, "m_TargetRotation");
        transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
        transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
        transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
        transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
        transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
        transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
        transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
        transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
        // These two bools are stored side by side with one Align after both.
        transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
        transfer.Transfer(m_SwapBodies, "m_SwapBodies");
        transfer.Align();
    }
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)

void ConfigurableJoint::GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    // The secondary axis supplies the normal. With m_ConfiguredInWorldSpace the axes are taken as
    // world directions and left unrotated, while the anchor is still a point in the joint's own
    // space.
    axis = SqrMagnitude(m_Axis) < kJointEpsilon ? Vector3f(1, 0, 0) : m_Axis;
    normal = m_SecondaryAxis;
    OrthoNormalize(axis, normal);
    Transform* transform = JointTransformOf(*this);
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    if (transform != nullptr && !m_ConfiguredInWorldSpace)
    {
        axis = transform->TransformDirection(axis);
        normal = transform->TransformDirection(normal);
    }
}

// SetupFrame always writes this joint's own frame to side 0, but with swapped bodies its actor is
// on side 1, so the frames have to change sides too. Call it once after each SetupFrame with the
// same flags: parts that were not rewritten are already on the right side, and a second swap would
// undo the first.
void ConfigurableJoint::SwapFrameSides(PhysicsJointDesc& desc, int flags) const
{
    if (!m_SwapBodies)
        return;
    if ((flags & kApplyAxes) != 0)
    {
        std::swap(desc.localAxis[0], desc.localAxis[1]);
        std::swap(desc.localNormal[0], desc.localNormal[1]);
    }
    if ((flags & kApplyAnchors) != 0)
        std::swap(desc.localAnchor[0], desc.localAnchor[1]);
}

void ConfigurableJoint::Create()
{
    PhysicsJointDesc desc;
    StartDescription(desc, kPhysicsJointD6);
    desc.xMotion = m_XMotion;
    desc.yMotion = m_YMotion;
    desc.zMotion = m_ZMotion;
    // Angular X is the twist, Y is swing 1 and Z is swing 2. The limits and drives below follow
    // the same mapping and must be kept in line with it.
    desc.twistMotion = m_AngularXMotion;
    desc.swing1Motion = m_AngularYMotion;
    desc.swing2Motion = m_AngularZMotion;
    // The linear limit is a distance and is not converted, unlike the angular ones. The same goes
    // for the projection distance and projection angle further down.
    desc.linearLimit = ToKitLimit(m_LinearLimit, false);
    PhysicsSoftLimit low = ToKitLimit(m_LowAngularXLimit, true), high = ToKitLimit(m_HighAngularXLimit, true);
    if (low.value > high.value)
        std::swap(low, high);
    desc.twistLimitLow = low;
    desc.twistLimitHigh = high;
    desc.swing1Limit = ToKitLimit(m_AngularYLimit, true);
    desc.swing2Limit = ToKitLimit(m_AngularZLimit, true);
    desc.drivePosition = ToKitVec(m_TargetPosition);
    desc.driveLinearVelocity = ToKitVec(m_TargetVelocity);
    desc.xDrive = ToKitDrive(m_XDrive);
    desc.yDrive = ToKitDrive(m_YDrive);
    desc.zDrive = ToKitDrive(m_ZDrive);
    desc.driveOrientation = ToKitQuat(m_TargetRotation);
    desc.driveAngularVelocity = ToKitVec(m_TargetAngularVelocity);
    desc.d6Flags = m_RotationDriveMode != 0 ? 1u : 0u;
    desc.twistDrive = ToKitDrive(m_AngularXDrive);
    desc.swingDrive = ToKitDrive(m_AngularYZDrive);
    desc.slerpDrive = ToKitDrive(m_SlerpDrive);
    desc.projectionMode = m_ProjectionMode;
    desc.projectionDistance = m_ProjectionDistance;
    desc.projectionAngle = ToRadians(m_ProjectionAngle);
    // Both the flag and the old actors must be noted before FinalizeDescription, which sets
    // m_FrameComputed, may release the joint and overwrites desc.actors. Together they tell
    // whether that call wrote a new frame; a frame saved from a live joint has its sides swapped
    // already.
    const bool frameNew = !m_FrameComputed || m_Joint == nullptr;
    const PhysicsActor* before[2] = {desc.actors[0], desc.actors[1]};
    FinalizeDescription(desc, m_SwapBodies ? 1 : 0);
    // The frame was written in this call when it was new or the actors changed (a new kit joint).
    if (frameNew || before[0] != desc.actors[0] || before[1] != desc.actors[1])
        SwapFrameSides(desc, kApplyAxes | kApplyAnchors);
    // FinalizeDescription may have kept the joint, which is then updated in place. If it is broken
    // after the load, it is released and CommitDescription makes a new one from the same
    // description.
    if (m_Joint != nullptr && m_Joint->IsSimulating())
    {
        m_Joint->LoadFromDesc(desc);
        if (m_Joint->IsBroken())
            Cleanup();
        else
            return;
    }
    CommitDescription(desc);
}

void ConfigurableJoint::Apply(int flags)
{
    if (!IsActiveInHierarchy())
        return;
    // Both steps take the same flags, so an anchor change rewrites and swaps the anchors and
    // leaves the axes as the live joint has them.
    EditKitJoint([&](PhysicsJointDesc& desc) {
        SetupFrame(desc, flags);
        SwapFrameSides(desc, flags);
    });
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    Apply(kApplyAxes);
}

void ConfigurableJoint::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Joint::kClassID) == nullptr)
        Joint::RegisterClass();
    Object::RegisterClassInfo(kClassID, Joint::kClassID, kClassName, sizeof(ConfigurableJoint),
                              &ProduceObjectOfClass<ConfigurableJoint>, false);
}

void ConfigurableJoint::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &ConfigurableJoint::RegisterClass, nullptr, nullptr, nullptr);
}
} // namespace Orvel

// Hands over the registration callbacks of the joint classes, the shared base first. A joint class
// left out here would not have its RegisterClass handed over by this function.
void RegisterJointClasses()
{
    Orvel::Joint::RegisterClassID();
    HingeJoint::RegisterClassID();
    FixedJoint::RegisterClassID();
    SpringJoint::RegisterClassID();
    CharacterJoint::RegisterClassID();
    ConfigurableJoint::RegisterClassID();
}
