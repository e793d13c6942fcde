#pragma once
// Collider (class id 56, base Component, abstract): the common part of every 3D collider. It owns
// at most one kit shape, attached to the actor of the nearest active Rigidbody on its game object
// or up its parents, or, without one, to a static kit actor of its own in the main scene. The base
// decides when the shape exists (enabled and active), where it lives, and which material, layer
// (the shape group) and trigger flags it carries; it re-creates the shape when the attached body
// changes. A derived class fills the shape descriptor and its pose (Create, GetRelativePose).
//
// Stored form: the Component fields, "m_Material" (PPtr<PhysicMaterial>, only while the class
// supports materials), "m_IsTrigger", "m_Enabled" (bool), aligned.
//
// An illegal descriptor logs "This collider has some illegal parameters. Choose 'Reset' in the
// component popup menu to fix it." and the collider stays without a shape; a pose that is not
// finite logs "Invalid parameter because it was infinity or nan." and is not applied. Without a
// kit no collider has a shape.
//
// Main thread only.

#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/PhysicMaterial.h"

class GameObject;
class Rigidbody;
class Transform;
class PhysicsShape;
struct PhysicsShapeDesc;
struct PhysicsPose;
struct AABB;

class Collider : public Component
{
public:
    DECLARE_OBJECT_CLASS(Collider, Component)

    DECLARE_OBJECT_SERIALIZE()
    // Registers "OnTransformChanged", "OnLayersChanged" and "ForceRecreateCollider".
    static void InitializeClass();
    ~Collider() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void WillDestroyComponent() override;

    virtual bool SupportsMaterial() const { return true; }
    PPtr<PhysicMaterial> GetMaterial() const { return m_Material; }
    // Reported (and still stored) for a class that does not support materials.
    void SetMaterial(PPtr<PhysicMaterial> material);
    // The kit index of the material, 0 (the default) when unset or unresolved.
    int GetMaterialIndex() const;
    bool GetIsTrigger() const { return m_IsTrigger; }
    virtual void SetIsTrigger(bool trigger);
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);

    // Re-applies the mass properties of the rigidbody the collider's shape is attached to.
    void UpdateRigidbodyMass();

    // The body the collider's shape belongs to (null without a shape or on a static actor). A
    // collider without a shape answers the body it would attach to.
    Rigidbody* GetAttachedRigidbody() const;
    // The nearest active body on the game object or up its parents, other than excluded.
    Rigidbody* FindAttachedRigidbody(const Rigidbody* excluded) const;
    // The world bounds: the shape's world box when there is one; else the collider's local box
    // (GetLocalShapeBounds) through the transform, or the zero box when disabled or inactive.
    AABB GetBounds() const;
    // The collider's shape as a box in its own space; the zero box for a kind without one.
    virtual bool GetLocalShapeBounds(AABB& outBounds) const;

    PhysicsShape* GetShape() const { return m_Shape; }
    // Makes the shape when there is none, the collider is enabled and its game object active.
    void EnsureCreated();
    // Releases the shape (and the static actor it was alone on).
    virtual void Cleanup();
    // The body released the actor the shape was on: forget the shape without touching the kit.
    void ForgetShape() { m_Shape = nullptr; }
    // Releases and makes the shape again (only when there is one).
    virtual void ReCreate();
    // Makes the shape, leaving excluded out of the body search. Kinds without a kit shape make none.
    virtual void Create(const Rigidbody* excluded) { (void)excluded; }
    virtual void TransformChanged(int flags);
    // The derived kinds' reaction to a move: re-pose the shape (relative to the body, or in the
    // world on a static actor), the body's mass when the shape changed, and the scale.
    void RepositionShape(int flags);

protected:
    Collider(MemoryLabel label, ObjectCreationMode mode);

    // The one place shapes are made: trigger flags, material, layer, the body or a static actor.
    void CreateShape(PhysicsShapeDesc& desc, const Rigidbody* excluded);
    // The shape's world pose (the base: the collider's transform without scale); false when it
    // is not finite.
    virtual bool GetShapeWorldPose(PhysicsPose& outPose);
    // The shape's pose relative to the body's transform; false, logged, when not finite.
    bool GetRelativePose(Transform& bodyTransform, PhysicsPose& outPose);
    // Poses the static actor the shape is alone on from the world pose.
    void UpdateStaticPose();
    // The world pose of the shape: the transform's rotation at TransformPoint(localPoint).
    bool GetWorldPoseAtPoint(const Vector3f& localPoint, PhysicsPose& outPose);
    bool RelativePoseFromWorld(const PhysicsPose& world, Transform& bodyTransform, PhysicsPose& outPose);

    // The game object's transform, null when detached.
    Transform* GetColliderTransform() const;
    // The stored enabled flag, for the classes whose stored form holds it without the rest of the
    // Collider part.
    bool& EnabledField() { return m_Enabled; }
    // For a class whose shape another kit object owns (the character controller's capsule): takes
    // the shape as the collider's without making one, or forgets it (null) without releasing it.
    void AdoptShape(PhysicsShape* shape) { m_Shape = shape; }
    virtual void ScaleChanged() {}

    // The local bounds a collider is fitted to: its game object's mesh renderer's mesh, else its
    // mesh filter's mesh. False when the collider has no game object or neither gives a mesh.
    bool GetLocalBoundsForFitting(AABB& outBounds) const;

private:
    PPtr<PhysicMaterial> m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    PhysicsShape* m_Shape = nullptr;
};
