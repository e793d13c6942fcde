/*
 * Keeps a wheel's settings and turns them into a wheel shape of the physics kit. Create builds the
 * shape from the stored fields; after that, the setters for size, spring, friction and mass store
 * their value and go through ApplyWheel, which rewrites the live shape, or does nothing while
 * there is none. Position takes another path: SetCenter and transform changes go through
 * TransformChanged, which places the shape relative to its body. Both paths end by waking the
 * actor.
 */
#include "Runtime/Physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// Floor for radius, suspension travel and mass; it also keeps the division for the inverse mass
// finite.
constexpr float kWheelMinSize = 0.00001f;
constexpr float kWheelWakeCounter = 0.4f;
const WheelFrictionCurve kResetFriction{1, 20000, 2, 10000, 1};

// The values are matched by position, so their order here must follow the fields of
// PhysicsTireFunction.
PhysicsTireFunction ToKitTire(const WheelFrictionCurve& c)
{
    return {c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffnessFactor};
}
} // namespace

template <class T>
void WheelFrictionCurve::Transfer(T& transfer)
{
    transfer.Transfer(extremumSlip, "extremumSlip");
    transfer.Transfer(extremumValue, "extremumValue");
    transfer.Transfer(asymptoteSlip, "asymptoteSlip");
    transfer.Transfer(asymptoteValue, "asymptoteValue");
    transfer.Transfer(stiffnessFactor, "stiffnessFactor");
}

WheelCollider::WheelCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

// Writes the fields directly, so a live shape isn't updated from here, unlike in
// ResetFittedToObject.
void WheelCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f::zero();
    m_Radius = 1;
    m_SuspensionDistance = 0.1f;
    m_SuspensionSpring = {1, 0, 0};
    m_Mass = 1;
    m_ForwardFriction = m_SidewaysFriction = kResetFriction;
}

// Goes through the setters, so an existing shape follows at once. With m_Extent.y at 0.5 the
// radius becomes 0.5 and the suspension distance 0.05.
void WheelCollider::ResetFittedToObject()
{
    Super::ResetFittedToObject();
    AABB bounds;
    if (GetLocalBoundsForFitting(bounds))
    {
        SetCenter(bounds.m_Center);
        SetRadius(bounds.m_Extent.y);
        SetSuspensionDistance(0.1f * bounds.m_Extent.y);
    }
    else
    {
        SetCenter(Vector3f::zero());
        SetRadius(1);
        SetSuspensionDistance(0.1f);
    }
    SetForwardFriction(kResetFriction);
    SetSidewaysFriction(kResetFriction);
}

template <class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // Calls Component's transfer, not Collider's, so m_Enabled has to be transferred here as well.
    Component::Transfer(transfer);
    transfer.SetVersion(1);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
    transfer.Transfer(EnabledField(), "m_Enabled");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(WheelCollider)

float WheelCollider::GetScaledRadius() const
{
    Transform* transform = GetColliderTransform();
    const float s = transform != nullptr ? transform->GetLossyScale().y : 1.0f;
    // Only the Y scale counts, and its sign is dropped: radius 0.5 at scale -2 gives 1, while
    // scale 0 gives the floor.
    return std::max(kWheelMinSize, std::fabs(m_Radius * s));
}

float WheelCollider::GetScaledSuspensionDistance() const
{
    Transform* transform = GetColliderTransform();
    const float s = transform != nullptr ? transform->GetLossyScale().y : 1.0f;
    return std::max(kWheelMinSize, std::fabs(m_SuspensionDistance * s));
}

bool WheelCollider::GetShapeWorldPose(PhysicsPose& outPose) { return GetWorldPoseAtPoint(m_Center, outPose); }

void WheelCollider::Create(const Rigidbody* excluded)
{
    Cleanup();
    PhysicsShapeDesc desc;
    desc.kind = kPhysicsShapeWheel;
    desc.wheel.radius = GetScaledRadius();
    desc.wheel.suspensionTravel = GetScaledSuspensionDistance();
    desc.wheel.suspension = {m_SuspensionSpring.spring, m_SuspensionSpring.damper, m_SuspensionSpring.targetPosition};
    desc.wheel.longitudinal = ToKitTire(m_ForwardFriction);
    desc.wheel.lateral = ToKitTire(m_SidewaysFriction);
    // A mass of 20 gives 0.05. The floor is needed here too, because loading fills m_Mass without
    // the clamp in SetMass.
    desc.wheel.inverseWheelMass = 1.0f / std::max(kWheelMinSize, m_Mass);
    desc.wheel.wheelFlags = 6;
    desc.materialIndex = 2; // the scene's friction-free material: the tire functions give the grip
    // Cleared before the shape is made; the qualified name calls Collider's own version without
    // virtual dispatch.
    if (GetIsTrigger())
        Collider::SetIsTrigger(false);
    // Without a body the method stops before CreateShape; the settings stay in the fields for a
    // later Create.
    if (FindAttachedRigidbody(excluded) == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "WheelCollider requires an attached Rigidbody to function.");
        return;
    }
    CreateShape(desc, excluded);
}

void WheelCollider::ApplyWheel()
{
    PhysicsShape* shape = GetShape();
    if (shape == nullptr)
        return;
    // Starts from the shape's present description, so what isn't assigned below, such as the
    // wheelFlags from Create, is kept.
    PhysicsWheelDesc wheel = shape->GetWheel();
    wheel.radius = GetScaledRadius();
    wheel.suspensionTravel = GetScaledSuspensionDistance();
    wheel.suspension = {m_SuspensionSpring.spring, m_SuspensionSpring.damper, m_SuspensionSpring.targetPosition};
    wheel.longitudinal = ToKitTire(m_ForwardFriction);
    wheel.lateral = ToKitTire(m_SidewaysFriction);
    wheel.inverseWheelMass = 1.0f / std::max(kWheelMinSize, m_Mass);
    // On refusal the fields aren't rolled back, so the next call sends the same values again
    // unless they are changed.
    if (!shape->SetWheel(wheel))
        ORVEL_ERROR_OBJECT(GetInstanceID(), "This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.");
    shape->GetActor().WakeUp(kWheelWakeCounter);
}

void WheelCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // These flags leave out bit 8, so only the pose is updated and the wheel's sizes aren't sent
    // again.
    if (GetShape() != nullptr)
        TransformChanged(1 | 2);
}

void WheelCollider::SetRadius(float radius)
{
    m_Radius = radius;
    ApplyWheel();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    m_SuspensionDistance = distance;
    ApplyWheel();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    m_SuspensionSpring = spring;
    ApplyWheel();
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    m_ForwardFriction = curve;
    ApplyWheel();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    m_SidewaysFriction = curve;
    ApplyWheel();
}

void WheelCollider::SetMass(float mass)
{
    // Setting 0 or a negative mass stores the floor instead. ApplyWheel runs even when the mass is
    // unchanged, which still wakes the actor.
    if (mass != m_Mass)
        m_Mass = std::max(kWheelMinSize, mass);
    ApplyWheel();
}

void WheelCollider::TransformChanged(int flags)
{
    PhysicsShape* shape = GetShape();
    if (shape == nullptr)
        return;
    // The actor's userData holds the Rigidbody; when it is null, the shape is placed as a static
    // one.
    if (Rigidbody* body = static_cast<Rigidbody*>(shape->GetActor().userData))
    {
        PhysicsPose pose;
        GameObject* bodyObject = body->GetGameObjectPtr();
        // The pose is taken relative to the body's transform, since the wheel may sit on another
        // object. If it can't be worked out, the shape keeps its former pose.
        if (bodyObject != nullptr && bodyObject->GetTransformPtr() != nullptr && GetRelativePose(*bodyObject->GetTransformPtr(), pose))
            shape->SetLocalPose(pose);
    }
    else
        UpdateStaticPose();
    // Radius and suspension travel depend on the scale, which a new pose alone wouldn't carry
    // over.
    if ((flags & 8) != 0)
        ScaleChanged();
    shape->GetActor().WakeUp(kWheelWakeCounter);
}

void WheelCollider::ScaleChanged() { ApplyWheel(); }

void WheelCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Loading writes the fields past the setters, so a shape that already exists needs both its
    // pose and its wheel values sent again.
    if (GetShape() != nullptr)
    {
        SetCenter(m_Center);
        ApplyWheel();
    }
    Super::AwakeAfterLoad(mode);
}

void WheelCollider::RegisterClass()
{
    // The base class must have its record before this class names it as parent; the check avoids
    // registering it twice.
    if (Object::ClassIDToClassRecord(Collider::kClassID) == nullptr)
        Collider::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider::kClassID, kClassName, sizeof(WheelCollider), &ProduceObjectOfClass<WheelCollider>,
                              false);
}

void WheelCollider::RegisterClassID() { RegisterClassCallbacks(kClassID, &WheelCollider::RegisterClass, nullptr, nullptr, nullptr); }
