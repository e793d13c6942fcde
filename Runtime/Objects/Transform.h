#pragma once
// Transform (class id 4): a game object's pose relative to its parent and its place in the scene
// hierarchy, a tree in which each node knows its parent and its ordered children.
//
// The parent and child links are PointerOrID words: the Transform's address once resolved, its
// instance id with bit 0 set straight after reading, 0 for none. Reading a link resolves it once.
// Invariant: a Transform with a parent is listed exactly once among that parent's children, and
// is never its own ancestor. The destructor keeps it: it takes the Transform off its parent's
// list and clears the parent link of its children, so no link ever holds a freed address.
//
// This holds the stored local pose and the hierarchy; the world pose, matrices and change
// notifications are not part of it yet. Main thread only.

#include <cstdint>

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Transform : public Component
{
public:
    static constexpr int kClassID = 4;
    static constexpr const char* kClassName = "Transform";
    using Super = Component;
    using TransformLinks = dynamic_array<PointerOrID<Transform>>;

    Transform(MemoryLabel label, ObjectCreationMode mode);
    ~Transform() override;

    // Identity rotation, zero position, unit scale.
    void Reset() override;
    int GetClassIDVirtual() const override { return kClassID; }

    DECLARE_OBJECT_SERIALIZE()

    // --- Hierarchy ---
    Transform* GetParent();
    // Re-parents under the parent (null: becomes a root) and re-runs the activation of the game
    // object. Refused with false, changing nothing: while either game object is being destroyed,
    // when the parent is this Transform or one of its descendants, and (reported) while the old
    // or the new parent's game object is being activated or deactivated.
    bool SetParent(Transform* parent);
    int GetChildrenCount() const { return static_cast<int>(m_Children.size()); }
    // The resolved child; null outside the list or when the link names nothing.
    Transform* GetChild(int index);
    // The game object of that child; null where GetChild is null or the child is detached.
    GameObject* GetChildGameObject(int index);
    // The index of the child in the children, -1 when absent.
    int FindChildIndex(const Transform* child);
    // Takes this Transform off its parent's children; the parent link is the caller's to clear.
    void RemoveFromParentChildren();
    // Takes this Transform off its parent's children and clears the link, with no activation
    // pass (the destruction of a hierarchy uses it).
    void DetachFromParentNoActivation();
    bool IsChildOf(Transform* other);

    // --- Local pose ---
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position) { m_LocalPosition = position; }
    void SetLocalRotation(const Quaternionf& rotation) { m_LocalRotation = rotation; }
    void SetLocalScale(const Vector3f& scale) { m_LocalScale = scale; }

    // Registers Component first when needed, then class 4 (not abstract).
    static void RegisterClass();
    // The registration stub: register callback only.
    static void RegisterClassID();

private:
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    TransformLinks m_Children;
    PointerOrID<Transform> m_Father;
};
