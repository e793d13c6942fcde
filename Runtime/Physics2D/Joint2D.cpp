/*
 * Builds Box2D joints from the stored settings of the joint components and keeps them in step with
 * the component's life. Joint2D owns the b2Joint in m_Joint and runs the cycle: ReCreate destroys
 * the old joint and, if the component is active and enabled, calls the virtual Create. Each
 * concrete class fills its own Box2D definition there and passes it to CreateBox2DJoint, which
 * adds the bodies and makes the joint. Box2D copies the definition, so changed settings reach the
 * simulation only through another ReCreate. CheckConsistency limits the stored values before they
 * are used.
 */
#include "Runtime/Physics2D/Joint2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// Pi / 180: 90 degrees become about 1.5708 radians.
constexpr float kDegreesToRadians2D = 0.017453292f;

// The comparison is written so that NaN fails it and becomes the low bound; std::clamp would let
// NaN through. Infinity becomes the high bound.
float ClampJoint2D(float value, float low, float high) { return value >= low ? std::min(value, high) : low; }
float ClampWide2D(float value) { return ClampJoint2D(value, -1000000.0f, 1000000.0f); }

bool IsJointObjectActive2D(const Component* component)
{
    GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Box2D bodies have no scale, so anchors are multiplied by this. Without a transform the factor is
// 1 and the anchor stays as stored.
Vector2f LossyScale2D(const Component* component)
{
    GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return {1.0f, 1.0f};
    const Vector3f scale = transform->GetLossyScale();
    return {scale.x, scale.y};
}

// Gives the plain settings struct the type name and Transfer function that serialization asks for.
// It holds a reference, so reading writes straight into the joint's own field. The three wrappers
// below work the same way.
struct JointMotor2DTransfer
{
    JointMotor2D& data;
    static const char* GetTypeString() { return "JointMotor2D"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(data.m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};
struct JointAngleLimit2DTransfer
{
    JointAngleLimit2D& data;
    static const char* GetTypeString() { return "JointAngleLimit2D"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(data.m_UpperAngle, "m_UpperAngle");
    }
};
struct JointTranslationLimits2DTransfer
{
    JointTranslationLimits2D& data;
    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(data.m_UpperTranslation, "m_UpperTranslation");
    }
};
struct JointSuspension2DTransfer
{
    JointSuspension2D& data;
    static const char* GetTypeString() { return "JointSuspension2D"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(data.m_Frequency, "m_Frequency");
        transfer.Transfer(data.m_Angle, "m_Angle");
    }
};

// Speed may be negative, which runs the motor backwards; the force may not, so its range starts at
// 0.
void ClampMotor2D(JointMotor2D& motor)
{
    motor.m_MotorSpeed = ClampWide2D(motor.m_MotorSpeed);
    motor.m_MaximumMotorForce = ClampJoint2D(motor.m_MaximumMotorForce, 0.0f, 1000000.0f);
}

// Shared registration of the concrete joints. The base class must be known first;
// AnchoredJoint2D::RegisterClass in turn registers Joint2D and Behaviour when they are missing, so
// the kinds may register in any order.
template <class JointType>
void RegisterJoint2DKind()
{
    if (Object::ClassIDToClassRecord(AnchoredJoint2D::kClassID) == nullptr)
        AnchoredJoint2D::RegisterClass();
    Object::RegisterClassInfo(JointType::kClassID, AnchoredJoint2D::kClassID, JointType::kClassName, sizeof(JointType),
                              &ProduceObjectOfClass<JointType>, false);
}
} // namespace

// --- Joint2D ------------------------------------------------------------------------------------

Joint2D::Joint2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Does not go through DestroyJoint: the derived parts are already gone here, and a virtual call
// would reach the Joint2D version anyway. Without a world there is nothing left to destroy the
// joint in, so the pointer is just dropped.
Joint2D::~Joint2D()
{
    if (m_Joint != nullptr && GetPhysics2DWorld() != nullptr)
        GetPhysics2DWorld()->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

// Reading, writing and the type tree all run through this one function, so the order of the fields
// is the stored layout.
template <class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The remap pass is concerned with object references only, so it skips the flag and visits
    // just the connected body.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_CollideConnected, "m_CollideConnected");
        // A bool takes one byte; the padding puts the next field back on an aligned offset. Reader
        // and writer must both do it.
        transfer.Align();
    }
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
}

// The template body lives in this file, so each transfer type needs its own instantiation here; a
// new one without a line fails at link time.
IMPLEMENT_OBJECT_SERIALIZE(Joint2D)
template void Joint2D::Transfer(BinaryWriteTransfer&);
template void Joint2D::Transfer(BinaryReadTransfer&);
template void Joint2D::Transfer(PPtrRemapTransfer&);
template void Joint2D::Transfer(TypeTreeBuildTransfer&);

void Joint2D::Reset()
{
    Super::Reset();
    // Passing false also makes hinge and slider forget a kept reference angle, so that a reset
    // joint measures it afresh.
    DestroyJoint(false);
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_CollideConnected = false;
}

// A joint that already exists is left alone unless the component was made from code, so a repeated
// awake does not rebuild it.
void Joint2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Adding from code resets the component after it was enabled, which drops the joint: an
    // enabled joint without one builds it again.
    if (mode == kAwakeMadeFromCode || (IsAddedToManager() && m_Joint == nullptr))
        ReCreate();
}

// The joint goes before the base class deactivates the component, and without its reference angle:
// the next activation takes the pose the bodies have then.
void Joint2D::Deactivate(int deactivateMode)
{
    DestroyJoint(false);
    Super::Deactivate(deactivateMode);
}

// No joint exists at this point as a rule, so ReCreate finds nothing to keep and Create measures
// the reference angle from the current pose.
void Joint2D::AddToManager() { ReCreate(); }
void Joint2D::RemoveFromManager() { DestroyJoint(false); }

// Destroys with keepState true, because the same joint is about to come back with changed
// settings. If the component is inactive or disabled, the old joint still goes and m_Joint stays
// null.
void Joint2D::ReCreate()
{
    DestroyJoint(true);
    if (IsJointObjectActive2D(this) && GetEnabled())
        Create();
}

// The base has no state to keep, hence the unnamed flag; HingeJoint2D and SliderJoint2D override
// this and save their reference angle before calling it.
void Joint2D::DestroyJoint(bool)
{
    if (m_Joint != nullptr && GetPhysics2DWorld() != nullptr)
        GetPhysics2DWorld()->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

// Box2D takes this flag only when a joint is created, so a live joint is rebuilt. Without one the
// value waits for the next Create.
void Joint2D::SetCollideConnected(bool collide)
{
    m_CollideConnected = collide;
    if (m_Joint != nullptr)
        ReCreate();
}

Rigidbody2D* Joint2D::GetConnectedRigidbody() const { return m_ConnectedRigidBody; }

// Rebuilds even when no joint exists, unlike the other setters: the new body may be what was
// missing, as for a WheelJoint2D that had none.
void Joint2D::SetConnectedRigidbody(Rigidbody2D* body)
{
    m_ConnectedRigidBody = body;
    ReCreate();
}

// Body A belongs to the rigid body on the joint's own game object. Create is called before GetBody
// so that the joint does not depend on the rigid body having been set up first. Null means no
// joint can be made.
b2Body* Joint2D::GetBodyA()
{
    GameObject* gameObject = GetGameObjectPtr();
    auto* body = gameObject != nullptr ? static_cast<Rigidbody2D*>(gameObject->GetComponentDerivedFrom(Rigidbody2D::kClassID)) : nullptr;
    if (body == nullptr)
        return nullptr;
    body->Create();
    return body->GetBody();
}

// Without a connected body the joint is attached to the ground body, which fixes it to the world.
b2Body* Joint2D::GetBodyB()
{
    Rigidbody2D* connected = m_ConnectedRigidBody;
    if (connected == nullptr)
        return GetPhysics2DGroundBody();
    connected->Create();
    return connected->GetBody();
}

// Each Create asks this first, before it touches any body.
bool Joint2D::CanCreate()
{
    if (GetPhysics2DWorld() == nullptr || !IsJointObjectActive2D(this))
        return false;
    // Tells an empty reference from one whose body cannot be found. Id 0 means the ground is
    // wanted; a nonzero id that resolves to null, or to an inactive object, refuses the joint,
    // where GetBodyB alone would fall back to the ground.
    if (m_ConnectedRigidBody.GetInstanceID() != 0 && !IsJointObjectActive2D(static_cast<Rigidbody2D*>(m_ConnectedRigidBody)))
        return false;
    return true;
}

// Adds what all kinds share to the definition its caller has filled. Each early return leaves
// m_Joint null, as ReCreate set it. It must not run inside a world step, when Box2D makes no
// joints.
void Joint2D::CreateBox2DJoint(b2JointDef& definition)
{
    if (!IsJointObjectActive2D(this))
        return;
    b2Body* a = GetBodyA();
    b2Body* b = GetBodyB();
    if (a == nullptr || b == nullptr)
        return; // no Rigidbody2D on the joint's own game object: no joint
    // Happens when the connected body is the joint's own rigid body. Box2D asserts that the two
    // bodies differ, so this is caught here with a warning.
    if (a == b)
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Cannot create 2D joint on '%s' as it connects to itself.\n", GetGameObjectPtr()->GetName());
        return;
    }
    definition.bodyA = a;
    definition.bodyB = b;
    definition.collideConnected = m_CollideConnected;
    // Stored as a Joint2D address, so code that reads it back has to cast to Joint2D and not to a
    // derived class.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    m_Joint = GetPhysics2DWorld()->CreateJoint(&definition);
}

void Joint2D::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    // ProduceNothing stands in for a factory, because this class is only a base and no object of
    // it is made.
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Joint2D), &ProduceNothing, true);
}

// --- AnchoredJoint2D ----------------------------------------------------------------------------

AnchoredJoint2D::AnchoredJoint2D(MemoryLabel label, ObjectCreationMode mode) : Joint2D(label, mode) {}

template <class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)
template void AnchoredJoint2D::Transfer(BinaryWriteTransfer&);
template void AnchoredJoint2D::Transfer(BinaryReadTransfer&);
template void AnchoredJoint2D::Transfer(PPtrRemapTransfer&);
template void AnchoredJoint2D::Transfer(TypeTreeBuildTransfer&);

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = m_ConnectedAnchor = {};
}

// One bad coordinate resets the whole anchor: (NaN, 3) becomes (0, 0), not (0, 3).
void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!std::isfinite(m_Anchor.x) || !std::isfinite(m_Anchor.y))
        m_Anchor = {};
    if (!std::isfinite(m_ConnectedAnchor.x) || !std::isfinite(m_ConnectedAnchor.y))
        m_ConnectedAnchor = {};
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    // A non-finite anchor would reach Box2D as NaN: it becomes (0, 0) as on load.
    m_Anchor = std::isfinite(anchor.x) && std::isfinite(anchor.y) ? anchor : Vector2f{};
    if (m_Joint != nullptr)
        ReCreate();
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = std::isfinite(anchor.x) && std::isfinite(anchor.y) ? anchor : Vector2f{};
    if (m_Joint != nullptr)
        ReCreate();
}

// An anchor of (0.5, 0) on an object scaled by (2, 1) gives (1, 0). The scale is read when the
// joint is made, so a later change of scale needs a ReCreate to show.
Vector2f AnchoredJoint2D::GetScaledAnchorA()
{
    const Vector2f scale = LossyScale2D(this);
    return {m_Anchor.x * scale.x, m_Anchor.y * scale.y};
}

// Uses the connected object's scale, not the joint's own. On the ground body there is no object to
// take a scale from, so the anchor is used as stored.
Vector2f AnchoredJoint2D::GetScaledAnchorB()
{
    Rigidbody2D* connected = GetConnectedRigidbody();
    const Vector2f scale = connected != nullptr ? LossyScale2D(connected) : Vector2f{1.0f, 1.0f};
    return {m_ConnectedAnchor.x * scale.x, m_ConnectedAnchor.y * scale.y};
}

void AnchoredJoint2D::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Joint2D::kClassID) == nullptr)
        Joint2D::RegisterClass();
    Object::RegisterClassInfo(kClassID, Joint2D::kClassID, kClassName, sizeof(AnchoredJoint2D), &ProduceNothing, true);
}

// --- DistanceJoint2D ----------------------------------------------------------------------------

DistanceJoint2D::DistanceJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

template <class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
}

void DistanceJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

// The lower bound is above zero, so the joint keeps a usable length; NaN also ends up there.
void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampJoint2D(m_Distance, 0.005f, 1000000.0f);
}

// The length comes from the setting, not from where the bodies are now, so bodies that start
// closer or farther apart are drawn to it.
void DistanceJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2DistanceJointDef definition;
    const Vector2f a = GetScaledAnchorA(), b = GetScaledAnchorB();
    definition.localAnchorA.Set(a.x, a.y);
    definition.localAnchorB.Set(b.x, b.y);
    definition.length = m_Distance;
    // Box2D 2.4 has no rope joint: a distance joint free between 0 and the length acts as one.
    definition.minLength = m_MaxDistanceOnly ? 0.0f : m_Distance;
    // With a distance of 3 the range is 0 to 3 for the rope and 3 to 3 otherwise. An equal minimum
    // and maximum make Box2D hold the length rigidly, which is why stiffness and damping stay 0.
    definition.maxLength = m_Distance;
    definition.stiffness = 0.0f;
    definition.damping = 0.0f;
    CreateBox2DJoint(definition);
}

IMPLEMENT_OBJECT_SERIALIZE(DistanceJoint2D)
template void DistanceJoint2D::Transfer(BinaryWriteTransfer&);
template void DistanceJoint2D::Transfer(BinaryReadTransfer&);
template void DistanceJoint2D::Transfer(PPtrRemapTransfer&);
template void DistanceJoint2D::Transfer(TypeTreeBuildTransfer&);
void DistanceJoint2D::RegisterClass() { RegisterJoint2DKind<DistanceJoint2D>(); }
// Hands over only the callback; the class itself is registered when that is called.
void DistanceJoint2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &DistanceJoint2D::RegisterClass, nullptr, nullptr, nullptr); }

// --- SpringJoint2D ------------------------------------------------------------------------------

SpringJoint2D::SpringJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

template <class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

void SpringJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

// A damping ratio of 1 is critical damping, the most that is accepted. Frequency 0 is allowed and
// has a meaning of its own in Create.
void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampJoint2D(m_Distance, 0.005f, 1000000.0f);
    m_Frequency = ClampJoint2D(m_Frequency, 0.0f, 1000000.0f);
    m_DampingRatio = ClampJoint2D(m_DampingRatio, 0.0f, 1.0f);
}

void SpringJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2DistanceJointDef definition;
    const Vector2f a = GetScaledAnchorA(), b = GetScaledAnchorB();
    definition.localAnchorA.Set(a.x, a.y);
    definition.localAnchorB.Set(b.x, b.y);
    definition.length = m_Distance;
    // Needed here already, as the stiffness depends on the masses. A null body is not an error at
    // this point: the rigid branch is taken and CreateBox2DJoint then makes nothing.
    b2Body* bodyA = GetBodyA();
    b2Body* bodyB = GetBodyB();
    if (m_Frequency > 0.0f && bodyA != nullptr && bodyB != nullptr)
    {
        // Box2D 2.4 takes a stiffness and a damping; the spring's frequency and damping ratio
        // are turned into them for the two bodies' masses.
        b2LinearStiffness(definition.stiffness, definition.damping, m_Frequency, m_DampingRatio, bodyA, bodyB);
        // The range must be open: Box2D applies the spring only where the minimum is below the
        // maximum. Two bodies of mass 1 at frequency 1 have an effective mass of 0.5 and so a
        // stiffness of 0.5 * (2 * pi)^2, about 19.7. Later mass changes do not alter it until the
        // joint is rebuilt.
        definition.minLength = 0.0f;
        definition.maxLength = FLT_MAX;
    }
    else
    {
        // Frequency 0 is a rigid spring.
        definition.minLength = definition.maxLength = m_Distance;
    }
    CreateBox2DJoint(definition);
}

IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D)
template void SpringJoint2D::Transfer(BinaryWriteTransfer&);
template void SpringJoint2D::Transfer(BinaryReadTransfer&);
template void SpringJoint2D::Transfer(PPtrRemapTransfer&);
template void SpringJoint2D::Transfer(TypeTreeBuildTransfer&);
void SpringJoint2D::RegisterClass() { RegisterJoint2DKind<SpringJoint2D>(); }
void SpringJoint2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &SpringJoint2D::RegisterClass, nullptr, nullptr, nullptr); }

// --- HingeJoint2D -------------------------------------------------------------------------------

HingeJoint2D::HingeJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

template <class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    // Each flag is padded on its own, because a struct of floats follows it.
    transfer.Align();
    JointMotor2DTransfer motor{m_Motor};
    transfer.Transfer(motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    JointAngleLimit2DTransfer limits{m_AngleLimits};
    transfer.Transfer(limits, "m_AngleLimits");
}

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_UseMotor = false;
    m_Motor = {};
    m_UseLimits = false;
    m_AngleLimits = {};
}

// Limits stored in the wrong order are kept as they are; Create sorts its own copies.
void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor2D(m_Motor);
    m_AngleLimits.m_LowerAngle = ClampWide2D(m_AngleLimits.m_LowerAngle);
    m_AngleLimits.m_UpperAngle = ClampWide2D(m_AngleLimits.m_UpperAngle);
}

// Makes a revolute joint. Settings are in degrees and Box2D works in radians, so speed and limits
// are converted here; the torque is passed as stored.
void HingeJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2Body* bodyA = GetBodyA();
    b2Body* bodyB = GetBodyB();
    // Both angles are read below, so a missing body has to end the method here and not in
    // CreateBox2DJoint.
    if (bodyA == nullptr || bodyB == nullptr)
        return;
    b2RevoluteJointDef definition;
    const Vector2f a = GetScaledAnchorA(), b = GetScaledAnchorB();
    definition.localAnchorA.Set(a.x, a.y);
    definition.localAnchorB.Set(b.x, b.y);
    definition.enableLimit = m_UseLimits;
    definition.enableMotor = m_UseMotor;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    float lower = m_AngleLimits.m_LowerAngle * kDegreesToRadians2D;
    float upper = m_AngleLimits.m_UpperAngle * kDegreesToRadians2D;
    // Limits of 45 and -30 degrees become -30 to 45, about -0.524 to 0.785 radians. The stored
    // values do not change.
    if (lower > upper)
        std::swap(lower, upper);
    definition.lowerAngle = lower;
    definition.upperAngle = upper;
    // The relative angle that counts as 0 for the limits. Say the joint was made at 0, has turned
    // by 30 degrees and is rebuilt by SetAnchor: the kept 0 leaves 15 degrees up to a limit of 45,
    // while a fresh measurement would allow another 45.
    definition.referenceAngle = m_KeepReferenceAngle ? m_ReferenceAngle : bodyB->GetAngle() - bodyA->GetAngle();
    CreateBox2DJoint(definition);
}

// Saves the reference angle for a rebuild and forgets it otherwise. If there is no joint to read,
// the flag is cleared too, so an angle from an earlier joint does not come back.
void HingeJoint2D::DestroyJoint(bool keepState)
{
    if (keepState && m_Joint != nullptr)
    {
        // Must be read before the base class destroys the joint. The cast holds because Create of
        // this class makes nothing but revolute joints.
        m_ReferenceAngle = static_cast<b2RevoluteJoint*>(m_Joint)->GetReferenceAngle();
        m_KeepReferenceAngle = true;
    }
    else
        m_KeepReferenceAngle = false;
    Super::DestroyJoint(keepState);
}

IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)
template void HingeJoint2D::Transfer(BinaryWriteTransfer&);
template void HingeJoint2D::Transfer(BinaryReadTransfer&);
template void HingeJoint2D::Transfer(PPtrRemapTransfer&);
template void HingeJoint2D::Transfer(TypeTreeBuildTransfer&);
void HingeJoint2D::RegisterClass() { RegisterJoint2DKind<HingeJoint2D>(); }
void HingeJoint2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &HingeJoint2D::RegisterClass, nullptr, nullptr, nullptr); }

// --- SliderJoint2D ------------------------------------------------------------------------------

SliderJoint2D::SliderJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

template <class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // The layout version is set ahead of this class's own fields.
    transfer.SetVersion(2);
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    JointMotor2DTransfer motor{m_Motor};
    transfer.Transfer(motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    JointTranslationLimits2DTransfer limits{m_TranslationLimits};
    transfer.Transfer(limits, "m_TranslationLimits");
}

void SliderJoint2D::Reset()
{
    Super::Reset();
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = {};
    m_UseLimits = false;
    m_TranslationLimits = {};
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor2D(m_Motor);
    m_TranslationLimits.m_LowerTranslation = ClampWide2D(m_TranslationLimits.m_LowerTranslation);
    // An upper limit below the lower one is raised to it: 2 and -1 become 2 and 2, which pins the
    // slider at 2. The hinge swaps its limits instead.
    m_TranslationLimits.m_UpperTranslation = std::max(ClampWide2D(m_TranslationLimits.m_UpperTranslation), m_TranslationLimits.m_LowerTranslation);
    m_Angle = ClampWide2D(m_Angle);
}

// Makes a prismatic joint: body B may slide along one axis of body A but not turn against it.
void SliderJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2Body* bodyA = GetBodyA();
    b2Body* bodyB = GetBodyB();
    if (bodyA == nullptr || bodyB == nullptr)
        return;
    b2PrismaticJointDef definition;
    const Vector2f a = GetScaledAnchorA(), b = GetScaledAnchorB();
    definition.localAnchorA.Set(a.x, a.y);
    definition.localAnchorB.Set(b.x, b.y);
    const float angle = m_Angle * kDegreesToRadians2D;
    // Cosine and sine give a vector of length 1, as Box2D expects: 0 degrees is (1, 0), 90 degrees
    // is (0, 1) up to rounding. It lies in the frame of body A and turns with it.
    definition.localAxisA.Set(std::cos(angle), std::sin(angle));
    definition.enableLimit = m_UseLimits;
    definition.lowerTranslation = m_TranslationLimits.m_LowerTranslation;
    // Repeats the rule of CheckConsistency, so that Box2D gets an ordered range in any case.
    definition.upperTranslation = std::max(m_TranslationLimits.m_UpperTranslation, m_TranslationLimits.m_LowerTranslation);
    definition.enableMotor = m_UseMotor;
    definition.maxMotorForce = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    // The joint holds the bodies at this relative angle. Keeping it over a rebuild stops a small
    // error of the solver from becoming the new rest angle.
    definition.referenceAngle = m_KeepReferenceAngle ? m_ReferenceAngle : bodyB->GetAngle() - bodyA->GetAngle();
    CreateBox2DJoint(definition);
}

// Same scheme as for the hinge, with the prismatic joint that this class's Create makes: read the
// angle first, then let the base destroy the joint.
void SliderJoint2D::DestroyJoint(bool keepState)
{
    if (keepState && m_Joint != nullptr)
    {
        m_ReferenceAngle = static_cast<b2PrismaticJoint*>(m_Joint)->GetReferenceAngle();
        m_KeepReferenceAngle = true;
    }
    else
        m_KeepReferenceAngle = false;
    Super::DestroyJoint(keepState);
}

IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D)
template void SliderJoint2D::Transfer(BinaryWriteTransfer&);
template void SliderJoint2D::Transfer(BinaryReadTransfer&);
template void SliderJoint2D::Transfer(PPtrRemapTransfer&);
template void SliderJoint2D::Transfer(TypeTreeBuildTransfer&);
void SliderJoint2D::RegisterClass() { RegisterJoint2DKind<SliderJoint2D>(); }
void SliderJoint2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &SliderJoint2D::RegisterClass, nullptr, nullptr, nullptr); }

// --- WheelJoint2D -------------------------------------------------------------------------------

WheelJoint2D::WheelJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

template <class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    JointSuspension2DTransfer suspension{m_Suspension};
    transfer.Transfer(suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    JointMotor2DTransfer motor{m_Motor};
    transfer.Transfer(motor, "m_Motor");
}

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = {};
    m_UseMotor = false;
    m_Motor = {};
}

// The angle is only bounded, not wrapped into one turn; cosine and sine in Create take care of
// whole turns.
void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor2D(m_Motor);
    m_Suspension.m_DampingRatio = ClampJoint2D(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = ClampJoint2D(m_Suspension.m_Frequency, 0.0f, 1000000.0f);
    m_Suspension.m_Angle = ClampWide2D(m_Suspension.m_Angle);
}

// Makes a wheel joint: body B springs along one axis of body A and spins freely. No relative angle
// is held, so this class needs no DestroyJoint of its own.
void WheelJoint2D::Create()
{
    // A wheel never hangs on the ground body.
    if (GetConnectedRigidbody() == nullptr || !CanCreate())
        return;
    b2Body* bodyA = GetBodyA();
    b2Body* bodyB = GetBodyB();
    if (bodyA == nullptr || bodyB == nullptr)
        return;
    b2WheelJointDef definition;
    const Vector2f a = GetScaledAnchorA(), b = GetScaledAnchorB();
    definition.localAnchorA.Set(a.x, a.y);
    definition.localAnchorB.Set(b.x, b.y);
    // Degrees to radians by way of a full turn: 90 / 360 * 2 * pi is about 1.5708, which makes the
    // suspension axis (0, 1) in the frame of body A.
    const float angle = m_Suspension.m_Angle / 360.0f * 2.0f * b2_pi;
    definition.localAxisA.Set(std::cos(angle), std::sin(angle));
    definition.enableMotor = m_UseMotor;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    // Needs both bodies for their masses. Frequency 0 gives stiffness 0 and damping 0, so no
    // spring acts along the axis, whereas SpringJoint2D turns rigid at 0.
    b2LinearStiffness(definition.stiffness, definition.damping, m_Suspension.m_Frequency, m_Suspension.m_DampingRatio, bodyA, bodyB);
    CreateBox2DJoint(definition);
}

IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)
template void WheelJoint2D::Transfer(BinaryWriteTransfer&);
template void WheelJoint2D::Transfer(BinaryReadTransfer&);
template void WheelJoint2D::Transfer(PPtrRemapTransfer&);
template void WheelJoint2D::Transfer(TypeTreeBuildTransfer&);
void WheelJoint2D::RegisterClass() { RegisterJoint2DKind<WheelJoint2D>(); }
void WheelJoint2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &WheelJoint2D::RegisterClass, nullptr, nullptr, nullptr); }
