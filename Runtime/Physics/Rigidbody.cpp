/*
 * Mirrors the body's stored fields onto a simulation actor and carries poses from the Transform to
 * it. CreateActor builds the actor or moves it between the main and inactive scenes, and
 * ReleaseActor takes it down once its colliders have let go of their shapes. Most setters write
 * the field first and then the actor if there is one, so a body without an actor keeps its
 * settings for the next CreateActor. Transform messages end in TransformChanged and root motion in
 * OnAnimatorMove. The interpolation record depends on the mode, the actor and its scene, so a
 * change to any of them must be followed by UpdateInterpolationRecord.
 */
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// Covers the six bits 2 to 64. They have the same values in m_Constraints and in the actor's body
// flags, so they are masked and copied without translation.
constexpr uint32_t kBodyConstraintBits = 0x7E;
constexpr float kBodyWakeCounter = 0.4f;

Transform* BodyTransformOf(const Rigidbody& body)
{
    GameObject* gameObject = body.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

// A value outside the enum is treated as a plain force, as is kForce itself, which has no case of
// its own.
PhysicsForceMode BodyForceMode(int mode)
{
    switch (mode)
    {
    case Rigidbody::kImpulse: return kPhysicsImpulse;
    case Rigidbody::kVelocityChange: return kPhysicsVelocityChange;
    case Rigidbody::kAcceleration: return kPhysicsAcceleration;
    default: return kPhysicsForce;
    }
}

// With no manager the message still goes through; only a manager that has switched these messages
// off blocks it. The cast relies on the handler being registered for this class id alone.
void OnBodyTransformChanged(Object* receiver, int, MessageData& data)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->GetBodyTransformMessagesEnabled())
        return;
    static_cast<Rigidbody*>(receiver)->TransformChanged(data.GetInt());
}
} // namespace

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

Rigidbody::~Rigidbody() { ReleaseActor(false); }

uint32_t Rigidbody::BodyFlagsFromFields() const
{
    // The constraints go in as they are, but gravity is inverted: the field says use it, the flag
    // says disable it.
    uint32_t flags = static_cast<uint32_t>(m_Constraints) & kBodyConstraintBits;
    if (!m_UseGravity)
        flags |= kBodyDisableGravity;
    if (m_IsKinematic)
        flags |= kBodyKinematic;
    return flags;
}

void Rigidbody::CreateActor(bool inMain)
{
    // Already in the wanted scene, so repeated calls from AwakeAfterLoad cost nothing and leave
    // the actor alone.
    if (m_Actor != nullptr && m_InMainScene == inMain)
        return;
    PhysicsScene* scene = inMain ? GetMainScene() : GetInactiveScene();
    if (scene == nullptr)
        return;
    PhysicsActorDesc desc;
    desc.dynamic = true;
    desc.userData = this;
    desc.body.inertia = {1, 1, 1};
    if (m_Actor != nullptr)
    {
        // Changing scenes: the body keeps its motion and pose, the colliders attach elsewhere.
        m_Actor->SaveBodyToDesc(desc.body);
        // Motion and pose must be read before ReleaseActor, which destroys the old actor and
        // clears m_Actor.
        desc.globalPose = m_Actor->GetGlobalPose();
        ReleaseActor(true);
    }
    else
    {
        desc.body.mass = m_Mass;
        desc.body.linearDamping = m_Drag;
        desc.body.angularDamping = m_AngularDrag;
        desc.body.flags = BodyFlagsFromFields();
        if (Transform* transform = BodyTransformOf(*this))
        {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            const PhysicsPose pose = ToKitPose(position, rotation);
            // One infinite or NaN component makes the whole sum infinite or NaN, so a single test
            // covers all seven. A pose that fails is dropped and the descriptor keeps its default
            // one.
            if (std::isfinite(position.x + position.y + position.z + rotation.x + rotation.y + rotation.z + rotation.w))
                desc.globalPose = pose;
        }
    }
    m_Actor = scene->CreateActor(desc);
    // In a scene change the old actor is gone by now, so a failure here leaves the body with no
    // actor and only its fields.
    if (m_Actor == nullptr)
        return;
    m_Actor->userData = this;
    m_InMainScene = inMain;
    if (inMain)
    {
        // A new actor has no group yet. Passing the object's current message mask through the
        // usual callback sets it.
        if (GameObject* gameObject = GetGameObjectPtr())
            SupportedMessagesDidChange(gameObject->GetSupportedMessages());
    }
    UpdateInterpolationRecord();
}

void Rigidbody::ReleaseActor(bool recreate)
{
    if (m_Actor != nullptr)
    {
        // The list is taken while the actor still has its shapes, because both ForgetShape and the
        // release below undo that link. Shapes with no collider behind them are skipped.
        std::vector<Collider*> colliders;
        for (PhysicsShape* shape : m_Actor->GetShapes())
            if (shape->userData != nullptr)
                colliders.push_back(static_cast<Collider*>(shape->userData));
        // The colliders lose their shapes with the actor (the mass is not worth renewing).
        PhysicsActor* actor = m_Actor;
        // Cleared before the colliders are told, so that a call back into this body, such as
        // UpdateMassDistribution, finds no actor and returns at once.
        m_Actor = nullptr;
        for (Collider* collider : colliders)
            collider->ForgetShape();
        // The release comes after every collider has dropped its shape pointer; the other way
        // round they would hold pointers to destroyed shapes for a while.
        actor->GetScene().ReleaseActor(actor);
        if (recreate)
        {
            for (Collider* collider : colliders)
            {
                // Only enabled colliders on active objects get a new shape. This body is passed as
                // the excluded one, so they do not attach to it again.
                GameObject* gameObject = collider->GetGameObjectPtr();
                if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && collider->GetEnabled())
                    collider->Create(this);
            }
        }
        // With m_Actor null the body no longer counts as being in the main scene, so this deletes
        // any interpolation record.
        UpdateInterpolationRecord();
    }
    // Done even when there was no actor, because the destructor comes through here and the manager
    // must not keep a pointer to a dead body.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveFromDepthList(*this);
}

void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // One shape that is not a trigger is enough to derive the distribution from the shapes. A body
    // of mass 5 with triggers alone, or with no shapes, falls through to mass 5 and inertia 1, 1,
    // 1.
    for (PhysicsShape* shape : m_Actor->GetShapes())
    {
        if (!shape->IsTrigger())
        {
            m_Actor->UpdateMassFromShapes(0.0f, m_Mass);
            return;
        }
    }
    m_Actor->SetMass(m_Mass);
    m_Actor->SetInertia({1, 1, 1});
}

void Rigidbody::UpdateInterpolationRecord()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // A record exists exactly while all three conditions hold, so the function can be called at
    // any time and does nothing if the state already fits.
    const bool wanted = m_Interpolate != 0 && IsInMainScene() && manager != nullptr;
    if (wanted && m_Interpolation == nullptr)
    {
        m_Interpolation = new InterpolationRecord();
        m_Interpolation->body = this;
        manager->AddInterpolation(*m_Interpolation);
    }
    else if (!wanted && m_Interpolation != nullptr)
    {
        // The manager holds a reference to the record, so it is taken out of the manager before it
        // is deleted.
        if (manager != nullptr)
            manager->RemoveInterpolation(*m_Interpolation);
        delete m_Interpolation;
        m_Interpolation = nullptr;
    }
}

void Rigidbody::ApplyFieldsToActor()
{
    SetIsKinematic(m_IsKinematic);
    SetMass(m_Mass);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    SetUseGravity(m_UseGravity);
    // SetCollisionDetectionMode returns early when the mode is unchanged. The value is kept aside
    // and the field set to -1 so that the call gets past that test and recreates the colliders.
    const int detection = m_CollisionDetection;
    m_CollisionDetection = -1; // applies it anew
    SetCollisionDetectionMode(detection);
    SetConstraints(m_Constraints);
}

void Rigidbody::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    // The actor has to exist before the steps below, which write the fields and the pose to it.
    CreateActor(active);
    if ((mode & kAwakeReadOnMainThread) == 0 && m_Actor != nullptr)
        ApplyFieldsToActor();
    UpdateInterpolationRecord();
    // Must follow ApplyFieldsToActor: SetIsKinematic clears m_TransformDriven there, and for a
    // kinematic body this sync sets it again.
    if (active)
        SyncActorPoseFromTransform();
    if (active && (mode & kAwakeReadOnMainThread) != 0)
        QueuePhysicsPoseSync(GetInstanceID());
    if (!GetIsKinematic())
        m_TransformDriven = false;
    // An activated body, or one added by code, takes the colliders below it.
    if ((mode & (kAwakeActivated | kAwakeClonedOrAddedFromCode)) != 0 && gameObject != nullptr)
    {
        // The broadcast comes after CreateActor, so colliders that recreate themselves find this
        // body's actor ready to attach to.
        if (Transform* transform = gameObject->GetTransformPtr())
        {
            MessageData data;
            transform->BroadcastBuiltinMessage(kForceRecreateCollider, data);
        }
    }
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
    {
        // Awake can run more than once for a body. Removing it first keeps it from being listed
        // twice and files it under its present depth.
        manager->RemoveFromDepthList(*this);
        Transform* transform = BodyTransformOf(*this);
        if (IsInMainScene() && transform != nullptr)
            manager->AddToDepthList(transform->GetHierarchyDepth(), *this);
    }
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // A loaded mass of zero or below becomes 1e-7, so the simulation is not handed a massless
    // body.
    m_Mass = std::max(m_Mass, 1e-7f);
}

void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_Constraints = 0;
    m_IsKinematic = false;
    m_UseGravity = true;
    m_Interpolate = 0;
    m_TransformDriven = false;
    if (m_Actor != nullptr)
    {
        ApplyFieldsToActor();
        // A sleeping body would otherwise not react to the restored gravity and damping until
        // something else woke it.
        m_Actor->WakeUp(kBodyWakeCounter);
    }
    else
        m_CollisionDetection = 0;
    UpdateInterpolationRecord();
}

void Rigidbody::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // The actor is parked in the inactive scene with its motion kept. When the whole hierarchy is
    // being destroyed the move would be wasted, since WillDestroyComponent and the destructor
    // release the actor.
    if (deactivateMode != kDeactivateDestroyingHierarchy)
        CreateActor(false);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveFromDepthList(*this);
}

void Rigidbody::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    // The destructor calls this again; by then m_Actor is null and only the removal from the depth
    // list is repeated.
    ReleaseActor(false);
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    // Bit 1 wins over bit 2: mask 3 gives group 2, mask 2 gives group 1, and a mask with neither
    // gives 0.
    if (m_Actor != nullptr)
        m_Actor->SetGroup((mask & 1) != 0 ? 2 : (mask & 2) != 0 ? 1 : 0);
}

void Rigidbody::SyncActorPoseFromTransform()
{
    Transform* transform = BodyTransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const PhysicsPose pose = ToKitPose(position, rotation);
    if (!m_Actor->SetGlobalPose(pose))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Invalid parameter because it was infinity or nan.");
        return;
    }
    if (GetIsKinematic())
    {
        // A kinematic body also gets the pose as its move target, so target and pose agree, and it
        // is marked as led by its Transform.
        m_Actor->MoveGlobalPose(pose);
        m_TransformDriven = true;
    }
}

void Rigidbody::TransformChanged(int flags)
{
    if (m_Actor == nullptr)
        return;
    const bool kinematic = GetIsKinematic();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // While the manager has transform messages off, an awake dynamic body ignores them. Kinematic
    // and sleeping bodies still follow their Transform.
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() && !kinematic && !m_Actor->IsSleeping())
        return;
    Transform* transform = BodyTransformOf(*this);
    if (transform == nullptr || (flags & (1 | 2 | 8)) == 0)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    // Starts from the actor's own pose so that a part not flagged as changed keeps its simulated
    // value. Flag 1 replaces the position alone, 2 the rotation alone, and 8 both.
    PhysicsPose pose = m_Actor->GetGlobalPose();
    if ((flags & 1) != 0 || (flags & 8) != 0)
        pose.position = ToKitVec(position);
    if ((flags & 2) != 0 || (flags & 8) != 0)
        pose.rotation = ToKitQuat(rotation);
    if (kinematic)
    {
        // With bit 0x10 set the pose is not assigned, so the body is only given a target to move
        // to instead of being placed there at once.
        if ((flags & 0x10) == 0 && !m_Actor->SetGlobalPose(pose))
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Invalid parameter because it was infinity or nan.");
            return;
        }
        m_Actor->MoveGlobalPose(pose);
        m_TransformDriven = true;
        return;
    }
    if (!m_Actor->SetGlobalPose(pose))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Invalid parameter because it was infinity or nan.");
        return;
    }
    // The pose was set from outside the simulation, so the record is marked, as SetPosition and
    // SetRotation do for a dynamic body.
    if (m_Interpolation != nullptr)
        m_Interpolation->skip = true;
}

// --- The motion, straight to the actor -----------------------------------------------------------

Vector3f Rigidbody::GetVelocity() const { return m_Actor != nullptr ? FromKitVec(m_Actor->GetLinearVelocity()) : Vector3f::zero(); }
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetLinearVelocity(ToKitVec(velocity));
}
Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromKitVec(m_Actor->GetAngularVelocity()) : Vector3f::zero();
}
void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetAngularVelocity(ToKitVec(velocity));
}
bool Rigidbody::GetIsKinematic() const
{
    // The actor's flag decides while there is an actor; the field answers only without one.
    return m_Actor != nullptr ? (m_Actor->GetBodyFlags() & kBodyKinematic) != 0 : m_IsKinematic;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor != nullptr)
        m_Actor->SetBodyFlag(kBodyKinematic, kinematic);
    UpdateInterpolationRecord();
    m_TransformDriven = false;
}

void Rigidbody::SetConstraints(int constraints)
{
    const uint32_t wanted = static_cast<uint32_t>(constraints) & kBodyConstraintBits;
    if (m_Actor != nullptr)
    {
        const uint32_t had = m_Actor->GetBodyFlags() & kBodyConstraintBits;
        // Lifting a constraint wakes the body, since it may now be free to move; adding one does
        // not. Going from 0x0E to 0x0A lifts bit 4, so it wakes. The old flags must be read before
        // the loop overwrites them.
        if ((had & ~wanted) != 0)
            m_Actor->WakeUp(kBodyWakeCounter);
        // Visits all six constraint bits and writes each on or off, so constraints left out of the
        // new set are cleared too.
        for (uint32_t bit = 2; bit <= 64; bit <<= 1)
            m_Actor->SetBodyFlag(bit, (wanted & bit) != 0);
    }
    m_Constraints = static_cast<int>(wanted);
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    const uint32_t current = m_Actor != nullptr ? (m_Actor->GetBodyFlags() & kBodyConstraintBits) : static_cast<uint32_t>(m_Constraints);
    // The rotation bits are 16, 32 and 64, and position constraints survive both ways: 0x04
    // becomes 0x74 when frozen and 0x04 again when released.
    SetConstraints(static_cast<int>(freeze ? (current | 0x70) : (current & ~0x71u)));
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (m_Actor != nullptr && !GetIsKinematic())
        m_Actor->AddForce(ToKitVec(force), BodyForceMode(mode));
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    // The force is given in the body's own axes, so the actor's present rotation turns it into
    // world axes first.
    if (m_Actor != nullptr && !GetIsKinematic())
        m_Actor->AddForce(ToKitVec(FromKitQuat(m_Actor->GetGlobalPose().rotation) * force), BodyForceMode(mode));
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (m_Actor != nullptr && !GetIsKinematic())
        m_Actor->AddTorque(ToKitVec(torque), BodyForceMode(mode));
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor != nullptr && !GetIsKinematic())
        m_Actor->AddTorque(ToKitVec(FromKitQuat(m_Actor->GetGlobalPose().rotation) * torque), BodyForceMode(mode));
}

float Rigidbody::GetSleepVelocity() const { return m_Actor != nullptr ? m_Actor->GetSleepLinearVelocity() : 0.0f; }
void Rigidbody::SetSleepVelocity(float value)
{
    // The kit takes both thresholds in one call, so the other one is read back and passed on
    // unchanged.
    if (m_Actor != nullptr)
        m_Actor->SetSleepThresholds(value, m_Actor->GetSleepAngularVelocity());
}
float Rigidbody::GetSleepAngularVelocity() const { return m_Actor != nullptr ? m_Actor->GetSleepAngularVelocity() : 0.0f; }
void Rigidbody::SetSleepAngularVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->SetSleepThresholds(m_Actor->GetSleepLinearVelocity(), value);
}
void Rigidbody::SetMaxAngularVelocity(float value)
{
    // The kit holds one most angular speed for all bodies.
    if (PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->SetParameter(kPhysicsMaxAngularVelocity, value);
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    // Inertia depends on the mass, so the whole distribution is renewed and not just the mass
    // value.
    UpdateMassDistribution();
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    // Linear and angular damping are set together, so the unchanged one comes from its field.
    if (m_Actor != nullptr)
        m_Actor->SetDamping(m_Drag, m_AngularDrag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetDamping(m_Drag, m_AngularDrag);
}

void Rigidbody::SetUseGravity(bool use)
{
    m_UseGravity = use;
    if (m_Actor == nullptr)
        return;
    m_Actor->SetBodyFlag(kBodyDisableGravity, !use);
    // A body asleep in mid-air would stay there after gravity returns, so it is woken. Switching
    // gravity off needs no wake.
    if (use)
        m_Actor->WakeUp(kBodyWakeCounter);
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = static_cast<uint8_t>(mode);
    UpdateInterpolationRecord();
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_CollisionDetection)
        return;
    m_CollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    // The colliders are collected first because ReCreate replaces their shapes, which would
    // disturb a walk over the actor's live list.
    std::vector<Collider*> colliders;
    for (PhysicsShape* shape : m_Actor->GetShapes())
        if (shape->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shape->userData));
    for (Collider* collider : colliders)
        collider->ReCreate();
}

bool Rigidbody::IsSleeping() const { return m_Actor != nullptr && m_Actor->IsSleeping(); }
void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr)
        m_Actor->WakeUp(kBodyWakeCounter);
}
void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->PutToSleep();
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromKitVec(m_Actor->GetGlobalPose().position) : Vector3f::zero();
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromKitQuat(m_Actor->GetGlobalPose().rotation) : Quaternionf::identity();
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    PhysicsPose pose = m_Actor->GetGlobalPose();
    pose.position = ToKitVec(position);
    if (!m_Actor->SetGlobalPose(pose))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Invalid parameter because it was infinity or nan.");
        return;
    }
    if (GetIsKinematic())
    {
        m_Actor->MoveGlobalPose(pose);
        // The opposite of TransformChanged: here the pose came from the body and not from its
        // Transform, so the Transform no longer leads and may receive the pose.
        m_TransformDriven = false;
    }
    else if (m_Interpolation != nullptr)
        m_Interpolation->skip = true;
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    // The position is taken from the actor, so calling SetPosition and then SetRotation keeps both
    // changes.
    PhysicsPose pose = m_Actor->GetGlobalPose();
    pose.rotation = ToKitQuat(rotation);
    if (!m_Actor->SetGlobalPose(pose))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Invalid parameter because it was infinity or nan.");
        return;
    }
    if (GetIsKinematic())
    {
        m_Actor->MoveGlobalPose(pose);
        m_TransformDriven = false;
    }
    else if (m_Interpolation != nullptr)
        m_Interpolation->skip = true;
}

template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // Order, names and types from here on are the stored form; changing them breaks data already
    // written.
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // Three one-byte fields come just before, so the stream is aligned again ahead of the two
    // ints.
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

template void Rigidbody::Transfer(BinaryWriteTransfer&);
// The template's body is in this source file, so the transfer types used elsewhere have to be
// instantiated here.
template void Rigidbody::Transfer(BinaryReadTransfer&);
template void Rigidbody::Transfer(PPtrRemapTransfer&);
template void Rigidbody::Transfer(TypeTreeBuildTransfer&);

void Rigidbody::OnAnimatorMove(AnimatorMovePayload& payload)
{
    if (payload.m_Handled)
        return;
    if (m_Actor == nullptr)
    {
        // Without a simulation the body goes where the animation takes it, as a kinematic body would.
        TakeAnimatorMove(*this, payload, [&](const Vector3f& position) {
            return AnimatorMovePlacement{position + payload.m_DeltaPosition, payload.m_Rotation};
        });
        return;
    }
    if (GetIsKinematic())
    {
        SetPosition(GetPosition() + payload.m_DeltaPosition);
        SetRotation(payload.m_Rotation);
        payload.m_Handled = true;
        return;
    }
    // The velocity that covers the delta over this frame; the guarded inverse delta time keeps a
    // paused frame (delta time ~0) from giving an infinite velocity.
    TimeManager* time = GetTimeManager();
    const float invDeltaTime = time != nullptr ? time->GetInvDeltaTime() : 1.0f;
    const float safeInverse = std::isfinite(invDeltaTime) && invDeltaTime > 0.0f ? invDeltaTime : 1.0f;
    const Quaternionf r = GetRotation();
    const Quaternionf inverse = Inverse(r);
    // Both velocities are turned into the body's own axes, so that the blend below affects only
    // the body's vertical axis.
    const Vector3f u = inverse * (payload.m_DeltaPosition * safeInverse);
    const Vector3f v = inverse * GetVelocity();
    const float gw = payload.m_GravityWeight;
    // Sideways and forward motion come from the animation alone. The vertical part is a mix: with
    // weight 0.25, a fall of -4 and an animated 2, it is -1 + 1.5 = 0.5.
    const Vector3f local(u.x, gw * v.y + (1.0f - gw) * u.y, u.z);
    // The counterforce is scaled by mass because it is applied as a force. With gravity -10, mass
    // 2 and weight 0 it is +20, which cancels gravity fully; with weight 1 it is zero.
    if (m_UseGravity)
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        const Vector3f gravity = manager != nullptr ? manager->GetGravity() : PhysicsManager::kDefaultGravity;
        // Acceleration: the part of gravity the animation's own vertical motion replaces.
        m_Actor->AddForce(ToKitVec(gravity * (-(1.0f - gw)) * m_Mass), kPhysicsForce);
    }
    // Uses the rotation read before SetRotation changes it, the same one that brought the
    // velocities into local axes.
    SetVelocity(r * local);
    SetRotation(payload.m_Rotation);
    payload.m_Handled = true;
}

void Rigidbody::RegisterClass()
{
    // The base class must have a record before this class names it as its parent.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Rigidbody), &ProduceObjectOfClass<Rigidbody>,
                              false);
}

void Rigidbody::InitializeClass()
{
    RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &ForwardAnimatorMovePayload<Rigidbody>, kMessageParameterRootMotion);
    // The parameter kind has to match the handler, which reads the change flags with GetInt.
    RegisterMessageHandler(kClassID, kTransformChanged, &OnBodyTransformChanged, kMessageParameterInt);
}

void Rigidbody::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr, nullptr);
}
