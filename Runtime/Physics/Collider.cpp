/*
 * Builds one kit shape for a collider component and keeps it in step with the component's fields,
 * layer and transform. EnsureCreated checks the conditions and calls the virtual Create, from
 * which a derived class is expected to reach CreateShape with a filled descriptor; Cleanup undoes
 * the result. The shared state is m_Shape plus the userData of its actor: a Rigidbody pointer on a
 * body's actor, null on a static actor made for this shape alone. Attaching, releasing, posing and
 * mass updates branch on that pointer, so it has to be right before any of them runs. Setters
 * store their field first and then push it to a live shape.
 */
#include "Runtime/Physics/Collider.h"

#include <cmath>
#include <string>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
constexpr const char* kColliderIllegalParameters =
    "This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.";
constexpr const char* kColliderCouldNotCreateActor =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

// One NaN or infinity among the seven numbers is enough to reject the pose.
bool ColliderPoseFinite(const PhysicsPose& pose)
{
    const float v[7] = {pose.position.x, pose.position.y, pose.position.z, pose.rotation.x,
                        pose.rotation.y, pose.rotation.z, pose.rotation.w};
    for (float f : v)
        if (!std::isfinite(f))
            return false;
    return true;
}

// The actor group of contact reports from a game object's message mask: 2 when a script has
// "OnCollisionStay", 1 when one has "OnCollisionEnter" or "OnCollisionExit", else 0.
uint16_t ColliderActorGroup(uint32_t mask) { return (mask & 1) != 0 ? 2 : (mask & 2) != 0 ? 1 : 0; }

Transform* ColliderTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

void OnColliderTransformChanged(Object* receiver, int, MessageData& data)
{
    // With transform messages switched off in the manager the move is ignored; without a manager
    // it still goes through.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->GetTransformMessagesEnabled())
        return;
    static_cast<Collider*>(receiver)->TransformChanged(data.GetInt());
}

// CreateShape copies the layer into the shape's group only once, so a later layer change has to be
// written to the live shape here. A collider without a shape needs nothing, as it reads the layer
// when the shape is made.
void OnColliderLayersChanged(Object* receiver, int, MessageData&)
{
    Collider& collider = *static_cast<Collider*>(receiver);
    if (collider.GetShape() != nullptr && collider.GetGameObjectPtr() != nullptr)
        collider.GetShape()->SetGroup(static_cast<uint16_t>(collider.GetGameObjectPtr()->GetLayer()));
}

// Calls Create and not ReCreate, which returns at once for a collider without a shape; here such a
// collider gets a new attempt too.
void OnColliderForceRecreate(Object* receiver, int, MessageData&)
{
    Collider& collider = *static_cast<Collider*>(receiver);
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && collider.GetEnabled())
        collider.Create(nullptr);
}
} // namespace

Collider::Collider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

// During destruction the virtual call resolves to Collider's own Cleanup, so an override in a
// derived class does not run from here. After an earlier Cleanup m_Shape is null and the call does
// nothing.
Collider::~Collider() { Cleanup(); }

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    if (!SupportsMaterial())
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Setting the Material property is not supported for Colliders of type %s.",
                           Object::GetClassName(this));
    // Stored before the shape is updated, because GetMaterialIndex reads m_Material.
    m_Material = material;
    if (m_Shape != nullptr)
        m_Shape->SetMaterial(static_cast<uint16_t>(GetMaterialIndex()));
}

int Collider::GetMaterialIndex() const
{
    PhysicMaterial* material = m_Material;
    return material != nullptr ? material->GetMaterialIndex() : 0;
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // A missing manager counts as raycasts hitting triggers, the same default CreateShape uses.
    const bool hitTriggers = manager == nullptr || manager->GetRaycastsHitTriggers();
    m_Shape->SetFlag(kShapeTrigger, trigger);
    // Raycasting is disabled only for a trigger while the manager's setting is off. Turning the
    // trigger off therefore clears this flag too, whatever the setting.
    m_Shape->SetFlag(kShapeDisableRaycasting, trigger && !hitTriggers);
    UpdateRigidbodyMass();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Must change before the two calls below, since EnsureCreated tests it: switching off only
    // releases the shape, switching on makes one if the game object is active.
    m_Enabled = enabled;
    Cleanup();
    EnsureCreated();
}

// On a static actor userData is null and there is no mass to update.
void Collider::UpdateRigidbodyMass()
{
    if (m_Shape == nullptr)
        return;
    if (Rigidbody* body = static_cast<Rigidbody*>(m_Shape->GetActor().userData))
        body->UpdateMassDistribution();
}

// Does nothing once a shape exists, so it can be called repeatedly. Create may fail without
// telling the caller, so code that needs the shape has to test GetShape afterwards.
void Collider::EnsureCreated()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (m_Shape == nullptr && m_Enabled && gameObject != nullptr && gameObject->IsActiveInHierarchy())
        Create(nullptr);
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    PhysicsShape* shape = m_Shape;
    // Cleared before the kit is called, so nothing that runs during the release can reach the
    // dying shape through this collider, and a second Cleanup returns early.
    m_Shape = nullptr;
    PhysicsActor& actor = shape->GetActor();
    // A body's actor may carry shapes of other colliders, so only this shape is released, and the
    // mass is updated after it has gone. A static actor was made for this shape alone and is
    // released whole.
    if (actor.userData != nullptr)
    {
        Rigidbody* body = static_cast<Rigidbody*>(actor.userData);
        actor.ReleaseShape(shape);
        body->UpdateMassDistribution();
    }
    else
        actor.GetScene().ReleaseActor(&actor);
}

void Collider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    // Cleanup leaves m_Shape null, and Create(nullptr) searches for the body afresh, so the new
    // shape may end up on a different actor.
    Cleanup();
    Create(nullptr);
}

// Brings the kit in line with fields that loading wrote directly, without the setters. A collider
// that is now disabled, inactive or detached loses its shape; a live shape gets its material and
// trigger flags again; a missing one is made.
void Collider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    if (m_Shape != nullptr)
    {
        // The members are passed to their own setters, which push the values to the live shape.
        // The test avoids the error SetMaterial logs for a class without material support.
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    EnsureCreated();
    // Checked after EnsureCreated, so a shape made just now is queued for the pose sync as well.
    if ((mode & kAwakeReadOnMainThread) != 0 && m_Shape != nullptr)
        QueuePhysicsPoseSync(GetInstanceID());
}

// m_Enabled is left alone, so a later awake with an active game object can make the shape again.
void Collider::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    Cleanup();
}

void Collider::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    Cleanup();
}

// Sets the contact report group only on a static actor; the actor of a body is left alone. In
// ColliderActorGroup bit 1 is tested first, so a mask of 3 gives group 2 and a mask of 2 gives
// group 1.
void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    if (m_Shape != nullptr && m_Shape->GetActor().userData == nullptr)
        m_Shape->GetActor().SetGroup(ColliderActorGroup(mask));
}

Rigidbody* Collider::FindAttachedRigidbody(const Rigidbody* excluded) const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    while (gameObject != nullptr)
    {
        if (Component* found = gameObject->GetComponentExactClassID(Rigidbody::kClassID))
        {
            // An excluded or inactive body does not end the search; the climb goes on to the
            // parent. If the collider's own object holds the excluded body and its parent an
            // active one, the parent's body is returned.
            if (found != excluded && gameObject->IsActiveInHierarchy())
                return static_cast<Rigidbody*>(found);
        }
        transform = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

// While a main scene exists, a collider without a shape answers null even if a body stands above
// it; the search is used only when there is no scene.
Rigidbody* Collider::GetAttachedRigidbody() const
{
    if (m_Shape != nullptr)
        return static_cast<Rigidbody*>(m_Shape->GetActor().userData);
    // Without a kit shape (no kit, or a kind the kit does not simulate): the body it belongs to.
    return GetMainScene() == nullptr ? FindAttachedRigidbody(nullptr) : nullptr;
}

bool Collider::GetWorldPoseAtPoint(const Vector3f& localPoint, PhysicsPose& outPose)
{
    Transform* transform = ColliderTransformOf(*this);
    if (transform == nullptr)
        return false;
    // A pose has position and rotation only, so the transform's scale has no place in it. On a
    // false result for non-finite numbers outPose has already been written and must not be used.
    outPose = ToKitPose(transform->TransformPoint(localPoint), transform->GetRotation());
    return ColliderPoseFinite(outPose);
}

// Undoes the body's position and then its rotation. With the body at (10,0,0) and the shape at
// (12,0,0), the relative position is (2,0,0) for an unrotated body and (-2,0,0) for one turned 180
// degrees about Y.
bool Collider::RelativePoseFromWorld(const PhysicsPose& world, Transform& bodyTransform, PhysicsPose& outPose)
{
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    const Quaternionf inverse = Inverse(bodyRotation);
    outPose.position = ToKitVec(inverse * (FromKitVec(world.position) - bodyPosition));
    outPose.rotation = ToKitQuat(NormalizeSafe(inverse * FromKitQuat(world.rotation)));
    if (ColliderPoseFinite(world) && ColliderPoseFinite(outPose))
        return true;
    ORVEL_ERROR("Invalid parameter because it was infinity or nan.");
    return false;
}

bool Collider::GetShapeWorldPose(PhysicsPose& outPose) { return GetWorldPoseAtPoint(Vector3f::zero(), outPose); }

bool Collider::GetRelativePose(Transform& bodyTransform, PhysicsPose& outPose)
{
    PhysicsPose world;
    // The result is not tested here because RelativePoseFromWorld checks the same numbers and
    // logs.
    GetShapeWorldPose(world);
    return RelativePoseFromWorld(world, bodyTransform, outPose);
}

void Collider::UpdateStaticPose()
{
    PhysicsPose world;
    if (m_Shape == nullptr)
        return;
    // The kit is not asked to move the actor when the pose has already failed; both failures log
    // the same message.
    if (!GetShapeWorldPose(world) || !m_Shape->GetActor().SetGlobalPose(world))
        ORVEL_ERROR("Invalid parameter because it was infinity or nan.");
}

// Completes a descriptor whose geometry the derived class has filled, then attaches it to the
// found body or to a new static actor. m_Shape is written only when the kit hands back a shape or
// null, and each early return leaves the collider without a new one.
void Collider::CreateShape(PhysicsShapeDesc& desc, const Rigidbody* excluded)
{
    PhysicsScene* scene = GetMainScene();
    GameObject* gameObject = GetGameObjectPtr();
    if (scene == nullptr || gameObject == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_IsTrigger)
    {
        desc.flags |= kShapeTrigger;
        if (manager != nullptr && !manager->GetRaycastsHitTriggers())
            desc.flags |= kShapeDisableRaycasting;
    }
    Rigidbody* body = FindAttachedRigidbody(excluded);
    desc.userData = this;
    desc.materialIndex = static_cast<uint16_t>(GetMaterialIndex());
    desc.group = static_cast<uint16_t>(gameObject->GetLayer());
    if (!desc.IsValid())
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "%s", kColliderIllegalParameters);
        return;
    }
    if (body != nullptr)
    {
        // Read only when the shape is made: a later change of the body's mode does not reach the
        // shape through this code.
        if (body->GetCollisionDetectionMode() == 2)
            desc.flags |= kShapeDynamicCCD;
        // The shape is attached to the body's actor, so the actor has to exist first; the pointer
        // is fetched again afterwards because creation can fail.
        body->CreateActor(true);
        if (body->GetActor() == nullptr)
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "%s", kColliderCouldNotCreateActor);
            return;
        }
        Transform* bodyTransform = ColliderTransformOf(*body);
        // No message here, since GetRelativePose has already logged a pose that is not finite.
        if (bodyTransform == nullptr || !GetRelativePose(*bodyTransform, desc.localPose))
            return;
        m_Shape = body->GetActor()->CreateShape(desc);
        if (m_Shape == nullptr)
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "%s", kColliderIllegalParameters);
            return;
        }
        m_Shape->userData = this;
        body->UpdateMassDistribution();
        return;
    }
    // Without a body the world pose goes on the actor, and desc.localPose is not written here.
    // That lets UpdateStaticPose move the shape later by moving the actor alone.
    PhysicsActorDesc actorDesc;
    if (!GetShapeWorldPose(actorDesc.globalPose))
    {
        ORVEL_ERROR("Invalid parameter because it was infinity or nan.");
        return;
    }
    actorDesc.shapes.push_back(desc);
    PhysicsActor* actor = scene->CreateActor(actorDesc);
    if (actor == nullptr || actor->GetShapes().empty())
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "%s", kColliderCouldNotCreateActor);
        return;
    }
    // Null marks the actor as static for Cleanup, RepositionShape and the rest. It has to be set
    // before SupportedMessagesDidChange below, which gives the new actor its contact group only
    // when userData is null.
    actor->userData = nullptr;
    m_Shape = actor->GetShapes()[0];
    m_Shape->userData = this;
    SupportedMessagesDidChange(gameObject->GetSupportedMessages());
}

Transform* Collider::GetColliderTransform() const { return ColliderTransformOf(*this); }

void Collider::RepositionShape(int flags)
{
    if (m_Shape == nullptr)
        return;
    Rigidbody* body = static_cast<Rigidbody*>(m_Shape->GetActor().userData);
    if (body != nullptr)
    {
        Transform* bodyTransform = ColliderTransformOf(*body);
        PhysicsPose pose;
        // When the pose cannot be worked out, the shape keeps its previous local pose.
        if (bodyTransform != nullptr && GetRelativePose(*bodyTransform, pose))
            m_Shape->SetLocalPose(pose);
        // Moving a body's own game object does not shift its collider relative to it, so the mass
        // is updated only for a collider on another object or when flag 8 or the top bit is set.
        // Flag 8 also leads to ScaleChanged below.
        if (body->GetGameObjectPtr() != GetGameObjectPtr() || (flags & 8) != 0 || (flags & 0x80000000u) != 0)
            UpdateRigidbodyMass();
    }
    else
        UpdateStaticPose();
    if ((flags & 8) != 0)
        ScaleChanged();
}

void Collider::TransformChanged(int flags)
{
    if (m_Shape == nullptr || (flags & 0x20) == 0)
        return;
    // Compares the body the shape hangs on with the one a fresh search finds. Null on both sides
    // means it stays static; null against a body, or two different bodies, means the shape must
    // move to another actor.
    if (static_cast<Rigidbody*>(m_Shape->GetActor().userData) != FindAttachedRigidbody(nullptr))
        ReCreate();
}

bool Collider::GetLocalBoundsForFitting(AABB& outBounds) const
{
    GameObject* gameObjectPtr = GetGameObjectPtr();
    if (gameObjectPtr == nullptr)
        return false;
    GameObject& gameObject = *gameObjectPtr;
    Mesh* mesh = nullptr;
    // Renderers get a full pass of their own, so a renderer's mesh wins over a filter's whatever
    // the component order. A renderer without a mesh does not stop the search.
    for (int i = 0; i < gameObject.GetComponentCount() && mesh == nullptr; ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && component->GetClassID() == MeshRenderer::kClassID)
            mesh = static_cast<MeshRenderer*>(component)->GetCachedMesh();
    }
    for (int i = 0; i < gameObject.GetComponentCount() && mesh == nullptr; ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && IsDerivedFrom(component->GetClassID(), MeshFilter::kClassID))
            mesh = static_cast<MeshFilter*>(component)->GetSharedMesh();
    }
    if (mesh == nullptr)
        return false;
    outBounds = mesh->GetLocalAABB();
    return true;
}

template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so moving one would misread existing data. A
    // remap pass only follows object references and leaves after the material.
    Super::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material");
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Collider)

template void Collider::Transfer(BinaryWriteTransfer&);
// The template body lives in this .cpp, so a transfer kind used by derived classes elsewhere needs
// its instantiation here to link.
template void Collider::Transfer(BinaryReadTransfer&);
template void Collider::Transfer(PPtrRemapTransfer&);
template void Collider::Transfer(TypeTreeBuildTransfer&);

void Collider::RegisterClass()
{
    // The base class record must exist before this class names it as its parent.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Collider), &ProduceNothing, true);
}

void Collider::InitializeClass()
{
    // Declared with an int parameter because the handler reads the change flags through GetInt.
    RegisterMessageHandler(kClassID, kTransformChanged, &OnColliderTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kLayerChanged, &OnColliderLayersChanged, 0);
    RegisterMessageHandler(kClassID, kForceRecreateCollider, &OnColliderForceRecreate, 0);
}

void Collider::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Collider::RegisterClass, &Collider::InitializeClass, nullptr, nullptr);
}

// Returning false makes GetBounds answer the zero box for a kind that does not override this.
bool Collider::GetLocalShapeBounds(AABB& outBounds) const
{
    outBounds = AABB::ZeroAABB;
    return false;
}

AABB Collider::GetBounds() const
{
    if (m_Shape != nullptr)
    {
        const PhysicsBounds bounds = m_Shape->GetWorldBounds();
        const Vector3f min = FromKitVec(bounds.min), max = FromKitVec(bounds.max);
        // Converts corners to centre and half size: min (1,0,0) and max (5,2,2) give centre
        // (3,1,1) and half size (2,1,1).
        return AABB((min + max) * 0.5f, (max - min) * 0.5f);
    }
    GameObject* gameObject = GetGameObjectPtr();
    AABB local;
    if (gameObject == nullptr || !m_Enabled || !gameObject->IsActiveInHierarchy() || !GetLocalShapeBounds(local))
        return AABB::ZeroAABB;
    Transform* transform = gameObject->GetTransformPtr();
    if (transform == nullptr)
        return local;
    AABB world;
    TransformAABB(local, transform->GetLocalToWorldMatrix(), world);
    return world;
}
