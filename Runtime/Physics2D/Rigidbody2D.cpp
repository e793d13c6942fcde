/*
 * Ties a component to a Box2D body: stored settings are pushed into the body, and poses pass both
 * ways between the body and the transform. Create builds the body from the stored fields and
 * DestroyBody takes it apart, while the setters of stored values write the field first and then
 * act on the body if there is one. While an override flag is set, the body's own velocity is a
 * temporary one and the caller's velocity waits in the saved fields until ApplyOverrides puts it
 * back. The body's user data points back to this component, so the link must be cut before either
 * side goes.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// Box2D works in radians. The angular velocity accessors convert to and from degrees, while
// RotateTowards and AngleAboutZ stay in radians.
constexpr float kRadiansToDegrees2D = 57.29578f;

// NaN fails the first comparison and comes out as the low end, so no NaN gets through to the
// solver from a clamped field.
float ClampBody2D(float value, float low, float high) { return value >= low ? std::min(value, high) : low; }

void OnRigidbody2DTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->OnTransformChanged(data.GetInt());
}

Transform* BodyTransform2D(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

bool IsActive2D(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// The joints attached to the body, collected first: rebuilding one changes the body's list.
std::vector<Joint2D*> AttachedJoints2D(b2Body* body)
{
    std::vector<Joint2D*> joints;
    // A null body gives an empty list, and a joint whose user data is 0 has no component and is
    // left out.
    for (b2JointEdge* edge = body != nullptr ? body->GetJointList() : nullptr; edge != nullptr; edge = edge->next)
        if (auto* joint = reinterpret_cast<Joint2D*>(edge->joint->GetUserData().pointer))
            joints.push_back(joint);
    return joints;
}

// Brings an angle into -pi to pi, so a difference of 270 degrees (4.712) becomes -90 degrees
// (-1.571), the shorter way round.
float WrapAngle2D(float angle) { return std::atan2(std::sin(angle), std::cos(angle)); }
} // namespace

Quaternionf RotationAboutZ(const Quaternionf& rotation)
{
    // The twist about z: the quaternion's z and w parts alone, normalised.
    const float length = std::sqrt(rotation.z * rotation.z + rotation.w * rotation.w);
    // Both parts are 0 for a half turn about an axis in the xy plane, such as x = 1 with the rest
    // 0; there is no twist to normalise then. The negated test also sends NaN to the identity.
    if (!(length > 1e-6f))
        return Quaternionf::identity();
    return {0.0f, 0.0f, rotation.z / length, rotation.w / length};
}

// The quaternion holds the half angle, hence the factor 2: z = w = 0.7071 gives 2 * pi/4, a
// quarter turn. With a negative w the result can lie beyond pi (z = 0.7071, w = -0.7071 gives 270
// degrees), so differences between such angles need WrapAngle2D.
float AngleAboutZ(const Quaternionf& rotation)
{
    const Quaternionf twist = RotationAboutZ(rotation);
    return 2.0f * std::atan2(twist.z, twist.w);
}

// Looks on the object itself and then up the parents, and gives null when no body is found. The
// ignored body is stepped over rather than ending the search, so a collider leaving a body that is
// going away can find the next one above it. Only the object's own body has to be active in the
// hierarchy; an ancestor's body is returned without that test.
Rigidbody2D* FindAttachedRigidbody2D(GameObject* gameObject, const Rigidbody2D* ignore)
{
    if (gameObject == nullptr)
        return nullptr;
    if (auto* own = static_cast<Rigidbody2D*>(gameObject->GetComponentDerivedFrom(Rigidbody2D::kClassID)))
        if (own != ignore && gameObject->IsActiveInHierarchy())
            return own;
    Transform* transform = gameObject->GetTransformPtr();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
    {
        GameObject* above = parent->GetGameObjectPtr();
        if (above == nullptr)
            continue;
        if (auto* body = static_cast<Rigidbody2D*>(above->GetComponentDerivedFrom(Rigidbody2D::kClassID)))
            if (body != ignore)
                return body;
    }
    return nullptr;
}

Rigidbody2D::Rigidbody2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

Rigidbody2D::~Rigidbody2D()
{
    // Normally Deactivate has gone first; a body still there is taken out of the world.
    if (m_Body != nullptr && GetPhysics2DWorld() != nullptr)
    {
        if (Physics2DManager* manager = GetPhysics2DManager())
        {
            // The manager is told while the body still exists, since it is handed this component
            // and may need to look at it.
            manager->OnRigidbodyDestroyed(*this);
            manager->RemoveRigidbody(*this);
        }
        // Destroying a body can call back into contact and destruction listeners. With the user
        // data cleared first, they find no pointer to a component that is already being destroyed.
        m_Body->GetUserData().pointer = 0;
        GetPhysics2DWorld()->DestroyBody(m_Body);
    }
    // Unlinked even when there is no body, so that no list keeps a link into freed memory.
    m_DepthLink.Unlink();
    m_InterpolationLink.Unlink();
}

template <class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below hold no object references, so a pass that only remaps references is done
    // after the base part.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_FixedAngle, "m_FixedAngle");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    // The small mode and flag fields end here; the padding brings the stream back to its boundary
    // for whatever follows.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

template void Rigidbody2D::Transfer(BinaryWriteTransfer&);
// Transfer is a template defined only in this file, so each transfer type used from elsewhere
// needs its own instantiation here.
template void Rigidbody2D::Transfer(BinaryReadTransfer&);
template void Rigidbody2D::Transfer(PPtrRemapTransfer&);
template void Rigidbody2D::Transfer(TypeTreeBuildTransfer&);

// Changes only the stored fields; a live body keeps its old values until AwakeAfterLoad or a
// setter pushes them.
void Rigidbody2D::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_FixedAngle = false;
    m_IsKinematic = false;
    m_Interpolate = kNoInterpolation;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The lower limit keeps the mass above 0, so a dynamic body always has a usable inverse mass.
    m_Mass = ClampBody2D(m_Mass, 0.0001f, 1000000.0f);
    m_LinearDrag = ClampBody2D(m_LinearDrag, 0.0f, 1000000.0f);
    m_AngularDrag = ClampBody2D(m_AngularDrag, 0.0f, 1000000.0f);
    m_GravityScale = ClampBody2D(m_GravityScale, -1000000.0f, 1000000.0f);
    // A stored mode outside its range falls back to the default instead of the nearest valid one,
    // since modes have no order to clamp along.
    if (m_Interpolate >= 3)
        m_Interpolate = kNoInterpolation;
    if (m_SleepingMode >= 3)
        m_SleepingMode = kStartAwake;
    if (m_CollisionDetection >= 2)
        m_CollisionDetection = 0;
}

// Does nothing when a body exists already or there is no world, so it can be called again without
// making a second body. It must not run during a world step, because Box2D does not create bodies
// while the world is locked.
void Rigidbody2D::Create()
{
    b2World* world = GetPhysics2DWorld();
    if (m_Body != nullptr || world == nullptr)
        return;
    b2BodyDef definition;
    definition.type = m_IsKinematic ? b2_kinematicBody : b2_dynamicBody;
    definition.enabled = true;
    // This is how fixtures, contacts and joints found in the world lead back to the component;
    // DestroyBody and the destructor must end it.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    definition.bullet = m_CollisionDetection == 1;
    definition.linearDamping = m_LinearDrag;
    definition.angularDamping = m_AngularDrag;
    definition.gravityScale = m_GravityScale;
    definition.fixedRotation = m_FixedAngle;
    definition.allowSleep = m_SleepingMode != kNeverSleep;
    definition.awake = m_SleepingMode != kStartAsleep;
    Transform* transform = BodyTransform2D(*this);
    // Without an active object the definition keeps its defaults, the origin and angle 0.
    if (transform != nullptr && IsActive2D(*this))
    {
        const Vector3f position = transform->GetPosition();
        definition.position.Set(position.x, position.y);
        definition.angle = AngleAboutZ(transform->GetRotation());
    }
    m_Body = world->CreateBody(&definition);
    m_PreviousPoseValid = false;
    // A new body has no fixtures to take mass from, so this gives it m_Mass at once, with an
    // inertia of 1.
    UpdateMassData();
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddRigidbody(*this);
}

void Rigidbody2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (IsActive2D(*this) && m_Body == nullptr)
        Create();
    if (m_Body == nullptr)
        return;
    // Pushes the fields into a body that may have existed before they changed. The setters are
    // called with their own fields, which clamps them again and updates the body. The two damping
    // values are written directly and skipped during an override, because ApplyOverrides will
    // restore them from the fields.
    if ((mode & 1) == 0 && (mode & 4) == 0)
    {
        SetMass(m_Mass);
        if (!m_LinearOverride)
            m_Body->SetLinearDamping(ClampBody2D(m_LinearDrag, 0.0f, 1000000.0f));
        if (!m_AngularOverride)
            m_Body->SetAngularDamping(ClampBody2D(m_AngularDrag, 0.0f, 1000000.0f));
        SetGravityScale(m_GravityScale);
        SetIsKinematic(m_IsKinematic);
        SetFixedAngle(m_FixedAngle);
        m_PreviousPoseValid = false;
        m_Body->SetBullet(m_CollisionDetection == 1);
        SetSleepingMode(m_SleepingMode);
    }
    // A body added to an object that has colliders takes them over from the body above or the
    // ground; on load the colliders wake after the bodies and find this one themselves.
    if ((mode & 1) == 0)
    {
        GameObject* gameObject = GetGameObjectPtr();
        for (int i = 0; gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component != nullptr && IsDerivedFrom(component->GetClassID(), Collider2D::kClassID))
            {
                auto* collider = static_cast<Collider2D*>(component);
                if (collider->GetEnabled())
                    collider->Recreate(false, nullptr);
            }
        }
    }
}

// Takes the body apart in a fixed order: colliders, manager notice, joints, leftover fixtures,
// then the body itself. With moveColliders the colliders build their fixtures again on another
// body; otherwise their fixtures are only removed.
void Rigidbody2D::DestroyBody(bool moveColliders)
{
    b2World* world = GetPhysics2DWorld();
    if (m_Body == nullptr || world == nullptr)
    {
        // Without a world the body has gone with it, so the pointer is dropped and not used.
        m_Body = nullptr;
        return;
    }
    // Gathered before the calls below, because removing fixtures changes the list being walked. A
    // collider with several fixtures is entered once, so it is rebuilt once.
    std::vector<Collider2D*> colliders;
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
        if (collider != nullptr && std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
            colliders.push_back(collider);
    }
    for (Collider2D* collider : colliders)
    {
        // Passing this body tells the collider which one to leave out, or it would attach to the
        // body about to be destroyed.
        if (moveColliders)
            collider->Recreate(false, this);
        else
            collider->DestroyFixtures(false);
    }
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager != nullptr)
        manager->OnRigidbodyDestroyed(*this);
    // Box2D destroys the joints of a body along with it, which would leave each Joint2D holding a
    // pointer to freed memory. The components therefore let go of their joints first.
    for (Joint2D* joint : AttachedJoints2D(m_Body))
        joint->DestroyJoint(false);
    // Fixtures some collider did not own (none normally) go with the body.
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (manager != nullptr)
            manager->OnFixtureDestroyed(*fixture);
    world->DestroyBody(m_Body);
    m_Body = nullptr;
    if (manager != nullptr)
        manager->RemoveRigidbody(*this);
}

void Rigidbody2D::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // If the object is still active, only this component is leaving and the colliders stay in use,
    // so they move to another body. If the object is inactive, they need no new home.
    DestroyBody(IsActive2D(*this));
}

// Must run after anything that makes Box2D compute the mass from the fixtures again, or m_Mass is
// lost. Bodies that are not dynamic have no mass to set.
void Rigidbody2D::UpdateMassData()
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    // Box2D derives the mass from the fixtures' density (1 for ours, so the area); the body's
    // mass is m_Mass instead, with the fixtures' centre and their inertia scaled to that mass.
    m_Body->ResetMassData();
    const float areaMass = m_Body->GetMass();
    const b2Vec2 center = m_Body->GetLocalCenter();
    // GetInertia is measured about the body's origin, so the offset of the centre is taken out
    // before scaling and added back for the new mass. For a 2 by 2 box centred at (1, 0) the area
    // mass is 4 and the inertia 6.667, which leaves 2.667 about the centre. With m_Mass 2 that
    // scales to 1.333, and adding 2 * 1 gives 3.333.
    const float inertiaAboutCenter = m_Body->GetInertia() - areaMass * b2Dot(center, center);
    b2MassData data;
    data.mass = m_Mass;
    data.center = center;
    // With no fixtures, or none that give inertia, the ratio has no meaning; 1 keeps the body able
    // to turn and avoids a division by 0.
    const float inertia = areaMass > 0.0f && inertiaAboutCenter > 0.0f ? inertiaAboutCenter * (m_Mass / areaMass) : 1.0f;
    data.I = inertia + m_Mass * b2Dot(center, center);
    // Box2D drops the inertia of a body with fixed rotation itself.
    m_Body->SetMassData(&data);
}

void Rigidbody2D::SetMass(float mass)
{
    m_Mass = ClampBody2D(mass, 0.0001f, 1000000.0f);
    UpdateMassData();
}

void Rigidbody2D::SetLinearDrag(float drag)
{
    m_LinearDrag = ClampBody2D(drag, 0.0f, 1000000.0f);
    // During an override only the field changes; ApplyOverrides gives the new drag to the body
    // when the override ends.
    if (m_Body != nullptr && !m_LinearOverride)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampBody2D(drag, 0.0f, 1000000.0f);
    if (m_Body != nullptr && !m_AngularOverride)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampBody2D(scale, -1000000.0f, 1000000.0f);
    if (m_Body != nullptr && !m_LinearOverride)
    {
        m_Body->SetGravityScale(m_GravityScale);
        // A sleeping body is left out of the step, so it would hang in place and not feel its new
        // gravity scale.
        if (m_GravityScale != 0.0f)
            m_Body->SetAwake(true);
    }
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Body == nullptr)
        return;
    const b2BodyType type = kinematic ? b2_kinematicBody : b2_dynamicBody;
    if (m_Body->GetType() != type)
    {
        // Box2D drops the body's contacts on a change of type, so the type is set only when it
        // differs.
        m_Body->SetType(type);
        UpdateMassData(); // SetType resets the mass from the fixtures
    }
    m_Body->SetAwake(true);
    if (kinematic)
    {
        if (m_LinearOverride || m_AngularOverride)
        {
            m_SavedVelocity = {};
            m_SavedAngularVelocity = 0.0f;
        }
        else
        {
            m_Body->SetLinearVelocity(b2Vec2_zero);
            m_Body->SetAngularVelocity(0.0f);
        }
    }
}

void Rigidbody2D::SetFixedAngle(bool fixedAngle)
{
    m_FixedAngle = fixedAngle;
    if (m_Body == nullptr)
        return;
    if (m_Body->IsFixedRotation() != fixedAngle)
    {
        m_Body->SetFixedRotation(fixedAngle);
        // Needed in both directions: fixing the angle removes the inertia, and freeing it needs
        // the inertia scaled to m_Mass again.
        UpdateMassData(); // SetFixedRotation resets the mass from the fixtures
    }
}

void Rigidbody2D::SetInterpolate(int mode)
{
    m_Interpolate = static_cast<uint8_t>(mode >= 0 && mode < 3 ? mode : 0);
    // The old pose was saved under the previous mode and must not be used as a starting point for
    // the new one.
    m_PreviousPoseValid = false;
    // The manager rebuilds its interpolation list from the depth lists when they change.
    if (Physics2DManager* manager = GetPhysics2DManager(); manager != nullptr && m_Body != nullptr)
        manager->AddRigidbody(*this);
}

// On a live body kStartAsleep only allows sleep and does not put the body to sleep; the starting
// state is read by Create alone. An unknown mode counts as kStartAwake.
void Rigidbody2D::SetSleepingMode(int mode)
{
    m_SleepingMode = static_cast<uint8_t>(mode >= 0 && mode < 3 ? mode : kStartAwake);
    if (m_Body == nullptr)
        return;
    if (m_SleepingMode == kNeverSleep)
    {
        m_Body->SetSleepingAllowed(false);
        // A body already asleep would otherwise stay so until something touched it.
        m_Body->SetAwake(true);
    }
    else
        m_Body->SetSleepingAllowed(true);
}

void Rigidbody2D::SetCollisionDetection(int mode)
{
    m_CollisionDetection = static_cast<uint8_t>(mode == 1 ? 1 : 0);
    // A bullet body is also checked for continuous collision against other moving bodies, which
    // costs more time per step.
    if (m_Body != nullptr)
        m_Body->SetBullet(m_CollisionDetection == 1);
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr)
        return {};
    // The body's velocity is a temporary one here, so the caller gets the velocity that will be
    // restored.
    if (m_LinearOverride)
        return m_SavedVelocity;
    const b2Vec2 v = m_Body->GetLinearVelocity();
    return {v.x, v.y};
}

// Velocity is not a stored setting: without a body the value is dropped, and Create does not bring
// it back. A zero velocity does not wake a sleeping body.
void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_Body == nullptr || m_Body->GetType() == b2_staticBody)
        return;
    if (m_LinearOverride)
        m_SavedVelocity = velocity;
    else
    {
        m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
        if (velocity.x != 0.0f || velocity.y != 0.0f)
            m_Body->SetAwake(true);
    }
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr)
        return 0.0f;
    return (m_AngularOverride ? m_SavedAngularVelocity : m_Body->GetAngularVelocity()) * kRadiansToDegrees2D;
}

void Rigidbody2D::SetAngularVelocity2D(float degreesPerSecond)
{
    if (m_Body == nullptr || m_Body->GetType() == b2_staticBody)
        return;
    // The saved value is kept in radians like the body's own, so 180 degrees per second is held as
    // about 3.1416.
    const float radians = degreesPerSecond / kRadiansToDegrees2D;
    if (m_AngularOverride)
        m_SavedAngularVelocity = radians;
    else
    {
        m_Body->SetAngularVelocity(radians);
        if (radians != 0.0f)
            m_Body->SetAwake(true);
    }
}

void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    const b2Vec2 f(force.x, force.y);
    // A force acts over the next step, while an impulse changes the velocity at once: an impulse
    // of 6 on a mass of 2 adds 3 units per second. Both wake the body.
    if (mode == 0)
        m_Body->ApplyForceToCenter(f, true);
    else
        m_Body->ApplyLinearImpulseToCenter(f, true);
}

// Turns the body to an angle in radians by giving it the angular velocity that covers the
// difference in one fixed step, so the turn goes through the solver instead of jumping. The
// override stays in force until ApplyOverrides ends it.
void Rigidbody2D::RotateTowards(float angle)
{
    if (m_Body == nullptr)
        return;
    // Saved only on the first call; a second call would otherwise store the temporary speed as the
    // caller's velocity.
    if (!m_AngularOverride)
        m_SavedAngularVelocity = m_Body->GetAngularVelocity();
    if (m_Body->GetType() != b2_staticBody)
    {
        const TimeManager* time = GetTimeManager();
        const float fixedDeltaTime = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
        // From 3.0 to -3.0 the plain difference is -6.0, but the wrapped one is 0.283, which over
        // 0.02 seconds gives about 14.2 radians per second. A step of no time gives 0 instead of
        // dividing by it.
        const float speed = fixedDeltaTime > 0.0f ? WrapAngle2D(angle - m_Body->GetAngle()) / fixedDeltaTime : 0.0f;
        m_Body->SetAngularVelocity(speed);
        if (speed != 0.0f)
            m_Body->SetAwake(true);
    }
    // Damping would slow the turn and leave it short of the target angle.
    m_Body->SetAngularDamping(0.0f);
    m_AngularOverride = true;
}

// Ends the linear override, the angular one or both, and does nothing for one that is not set.
// Gravity scale and drag come from the fields, so values set during the override take effect now.
void Rigidbody2D::ApplyOverrides(bool linear, bool angular)
{
    if (m_Body == nullptr)
        return;
    const bool movable = m_Body->GetType() != b2_staticBody;
    if (linear && m_LinearOverride)
    {
        m_LinearOverride = false;
        if (movable)
        {
            m_Body->SetLinearVelocity(b2Vec2(m_SavedVelocity.x, m_SavedVelocity.y));
            if (m_SavedVelocity.x != 0.0f || m_SavedVelocity.y != 0.0f)
                m_Body->SetAwake(true);
        }
        m_Body->SetGravityScale(m_GravityScale);
        m_Body->SetLinearDamping(m_LinearDrag);
    }
    if (angular && m_AngularOverride)
    {
        m_AngularOverride = false;
        if (movable)
        {
            m_Body->SetAngularVelocity(m_SavedAngularVelocity);
            if (m_SavedAngularVelocity != 0.0f)
                m_Body->SetAwake(true);
        }
        m_Body->SetAngularDamping(m_AngularDrag);
    }
}

// The world frees its bodies itself, so the pointer is only forgotten; destroying the body here
// would free it twice.
void Rigidbody2D::OnWorldDestroyed()
{
    m_Body = nullptr;
    m_DepthLink.Unlink();
    m_InterpolationLink.Unlink();
}

bool Rigidbody2D::IsSleeping() const { return m_Body != nullptr && !m_Body->IsAwake(); }
bool Rigidbody2D::IsBodyActive() const { return m_Body != nullptr && m_Body->IsEnabled(); }

Vector3f Rigidbody2D::GetBodyPosition() const
{
    Transform* transform = BodyTransform2D(*this);
    // Box2D has no depth, so z comes from the transform and only x and y from the body.
    Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f{};
    if (m_Body != nullptr)
    {
        position.x = m_Body->GetPosition().x;
        position.y = m_Body->GetPosition().y;
    }
    return position;
}

Quaternionf Rigidbody2D::GetBodyRotation() const
{
    if (m_Body != nullptr)
    {
        // A quaternion stores half the angle: a quarter turn gives z = w = 0.7071. Any tilt about
        // x or y in the transform is not part of the result.
        const float half = m_Body->GetAngle() * 0.5f;
        return {0.0f, 0.0f, std::sin(half), std::cos(half)};
    }
    Transform* transform = BodyTransform2D(*this);
    return transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
}

void Rigidbody2D::ResetBody()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2_zero, 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2_zero);
        m_Body->SetAngularVelocity(0.0f);
    }
    // The joints were made for the old pose and are built again at the new one.
    RecreateJoints();
}

void Rigidbody2D::RecreateJoints()
{
    for (Joint2D* joint : AttachedJoints2D(m_Body))
        joint->ReCreate();
}

void Rigidbody2D::SavePreviousPose()
{
    m_PreviousPosition = GetBodyPosition();
    m_PreviousRotation = GetBodyRotation();
    // Create, SetInterpolate and a transform change from outside the manager clear this flag, so a
    // pose from before a jump is not taken as the previous one.
    m_PreviousPoseValid = true;
}

void Rigidbody2D::WritePoseToTransform(const Vector3f& position, const Quaternionf& rotation)
{
    Transform* transform = BodyTransform2D(*this);
    if (transform == nullptr)
        return;
    // The change message can arrive inside the next call. The flag lets OnTransformChanged know
    // this body's own write, but it counts only while the manager has transform messages turned
    // off.
    m_WritingTransform = true;
    transform->SetPositionAndRotation(position, rotation);
    m_WritingTransform = false;
}

void Rigidbody2D::OnTransformChanged(int changeFlags)
{
    if (m_Body == nullptr)
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    const bool managerWriting = manager != nullptr && !manager->GetTransformMessagesEnabled();
    // While the manager writes poses, the body's own write is ignored, and so is any change to an
    // awake body that is not kinematic. A kinematic or sleeping body moved along by a parent still
    // goes on and follows its transform.
    if (managerWriting && (m_WritingTransform || (m_Body->GetType() != b2_kinematicBody && m_Body->IsAwake())))
        return;
    if ((changeFlags & 0x20) != 0 && manager != nullptr)
        manager->AddRigidbody(*this);
    const bool moved = (changeFlags & 1) != 0, turned = (changeFlags & 2) != 0;
    Transform* transform = BodyTransform2D(*this);
    if ((moved || turned) && transform != nullptr)
    {
        // Starts from the body's pose so that the part which did not change is kept: a pure move
        // leaves the angle exactly as the solver had it.
        b2Vec2 position = m_Body->GetPosition();
        float angle = m_Body->GetAngle();
        if (moved)
        {
            const Vector3f world = transform->GetPosition();
            position.Set(world.x, world.y);
        }
        if (turned)
            angle = AngleAboutZ(transform->GetRotation());
        m_Body->SetTransform(position, angle);
        m_Body->SetAwake(true);
        // A change from outside the manager is a jump: the pose before it must not be blended in,
        // and an override for the part that changed ends, since its target no longer applies.
        if (!managerWriting)
        {
            m_PreviousPoseValid = false;
            ApplyOverrides(moved, turned);
        }
    }
    if (!moved && !turned && (changeFlags & 8) == 0)
        return;
    RecreateJoints();
}

// Applies an animation's root motion to the body and marks the payload handled, so a later
// receiver does not apply it again. A kinematic body is placed directly, while others are driven
// by velocity so that contacts can still stop them.
void Rigidbody2D::OnAnimatorMove(AnimatorMovePayload& payload)
{
    if (m_Body == nullptr || payload.m_Handled)
        return;
    if (m_Body->GetType() == b2_kinematicBody)
    {
        const b2Vec2 position = m_Body->GetPosition() + b2Vec2(payload.m_DeltaPosition.x, payload.m_DeltaPosition.y);
        m_Body->SetTransform(position, AngleAboutZ(payload.m_Rotation));
    }
    else
    {
        Transform* transform = BodyTransform2D(*this);
        const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
        const Quaternionf inverse = Conjugate(rotation);
        // The guarded inverse frame time: 0 for a frame of no time, so no infinite velocity.
        const TimeManager* time = GetTimeManager();
        const float inverseDeltaTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        // Turns the frame's movement into a speed: 0.1 units with an inverse frame time of 50
        // gives 5 units per second.
        const Vector3f target{payload.m_DeltaPosition.x * inverseDeltaTime, payload.m_DeltaPosition.y * inverseDeltaTime,
                              payload.m_DeltaPosition.z * inverseDeltaTime};
        const Vector2f velocity = GetVelocity();
        Vector3f local = RotateVectorByQuat(inverse, target);
        const Vector3f current = RotateVectorByQuat(inverse, Vector3f{velocity.x, velocity.y, 0.0f});
        const float weight = payload.m_GravityWeight;
        // The blend is done in the object's own frame, so y is its up axis. Weight 1 keeps the
        // current vertical speed and weight 0 takes the animation's; with weight 0.25, a current
        // -4 and an animated 2 give -1 + 1.5 = 0.5.
        local.y = weight * current.y + (1.0f - weight) * local.y;
        if (m_GravityScale > 0.0f)
        {
            const Physics2DSettings* settings = GetPhysics2DSettings();
            const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f{0.0f, -9.81f};
            // Cancels the share of gravity the animation replaces. With weight 0.25, scale 1 and
            // mass 2, k is -1.5, so gravity of -9.81 gives an upward force of 14.715 against a
            // pull of 19.62.
            const float k = -(1.0f - weight) * m_GravityScale * m_Mass;
            AddForce({k * gravity.x, k * gravity.y}, 0);
        }
        const Vector3f world = RotateVectorByQuat(rotation, local);
        if (m_Body->GetType() != b2_staticBody)
        {
            m_Body->SetLinearVelocity(b2Vec2(world.x, world.y));
            if (world.x != 0.0f || world.y != 0.0f)
                m_Body->SetAwake(true);
        }
        RotateTowards(AngleAboutZ(payload.m_Rotation));
    }
    m_Body->SetAwake(true);
    payload.m_Handled = true;
}

void Rigidbody2D::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Rigidbody2D),
                              &ProduceObjectOfClass<Rigidbody2D>, false);
}

void Rigidbody2D::InitializeClass()
{
    // Handlers are registered under this class id, which is what allows the receiver to be cast to
    // Rigidbody2D.
    RegisterMessageHandler(kClassID, kTransformChanged, &OnRigidbody2DTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &ForwardAnimatorMovePayload<Rigidbody2D>, kMessageParameterRootMotion);
}

void Rigidbody2D::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Rigidbody2D::RegisterClass, &Rigidbody2D::InitializeClass, nullptr, nullptr);
}
