#pragma once
// Collider (class id 56, base Component, abstract): the common part of every 3D collider: its
// physic material, trigger flag and enabled flag.
//
// The physics kit (shapes, actors, rigidbodies) is not part of this build, so no collider owns
// a kit shape: the colliders are their stored state, their set-up from code (Reset and the fitting
// to the game object's mesh) and the setters that the script API and the primitives use. Setters
// that would touch a shape find none and only store.
//
// Stored form: the Component fields, "m_Material" (PPtr<PhysicMaterial>, only while the class
// supports materials), "m_IsTrigger", "m_Enabled" (bool), aligned.
//
// Main thread only.

#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/PPtr.h"

class GameObject;
class Rigidbody;
struct AABB;

// The class of a collider's physic material (the class itself belongs to the physics kit's
// materials, which this build does not have); its name and id describe and check the reference.
struct ColliderMaterialClass
{
    static constexpr int kClassID = kPhysicMaterialClassID;
    static constexpr const char* kClassName = "PhysicMaterial";
};

class Collider : public Component
{
public:
    DECLARE_OBJECT_CLASS(Collider, Component)

    DECLARE_OBJECT_SERIALIZE()

    virtual bool SupportsMaterial() const { return true; }
    PPtr<ColliderMaterialClass> GetMaterial() const { return m_Material; }
    // Reported (and still stored) for a class that does not support materials.
    void SetMaterial(PPtr<ColliderMaterialClass> material);
    bool GetIsTrigger() const { return m_IsTrigger; }
    virtual void SetIsTrigger(bool trigger) { m_IsTrigger = trigger; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    // Re-applies the mass properties of the rigidbody the collider's shape is attached to. A
    // collider without a kit shape is attached to none, so there is nothing to re-apply.
    void UpdateRigidbodyMass() {}

    // The body the collider's shape belongs to: the Rigidbody of its game object, else of the
    // nearest ancestor that has one; null when none (or the collider has no game object).
    Rigidbody* GetAttachedRigidbody() const;
    // The world bounds of the collider's shape: its local box (GetLocalShapeBounds) through the
    // transform's local-to-world matrix. A collider without a game object, disabled, or whose
    // game object is inactive, has no shape: the zero box.
    AABB GetBounds() const;
    // The collider's shape as a box in its own space; the zero box for a kind without one.
    virtual bool GetLocalShapeBounds(AABB& outBounds) const;

protected:
    Collider(MemoryLabel label, ObjectCreationMode mode);

    // The local bounds a collider is fitted to: its game object's mesh renderer's mesh, else its
    // mesh filter's mesh. False when the collider has no game object or neither gives a mesh.
    bool GetLocalBoundsForFitting(AABB& outBounds) const;

private:
    PPtr<ColliderMaterialClass> m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
};
