#pragma once
// Transform (class id 4): a game object's pose relative to its parent (local rotation, position
// and scale) and its place in the scene hierarchy, a tree in which each node knows its parent and
// its ordered children. Game objects follow their Transforms: parent, activity and path name are
// read through them.
//
// Links. The parent and child links are PointerOrID words: the Transform's address once resolved,
// its instance id with bit 0 set straight after reading or remapping, 0 for none. Reading a link
// resolves it once and stores the result back. Invariant: a Transform with a parent is listed
// exactly once among that parent's children and is never its own ancestor. SetParent refuses to
// break it; a corrupt file that does is mended by CheckConsistency. Until then every walk over
// the hierarchy is bounded (kMaxHierarchyDepth), so a cycle can never hang the main thread.
//
// Change notification. Every notifying setter ends in SendTransformChanged(flags): it clears the
// world-matrix cache and sets the changed flag on the Transform and its whole subtree, sends
// "OnTransformChanged" only to game objects whose components asked for it (the Transform learns
// that through the message mask), and re-runs activation when the parent changed. The silent
// setters touch none of this and leave the cache describing the old pose.
//
// World pose. Positions, rotations and point transforms walk the parent chain with quaternion and
// vector arithmetic. The local-to-world matrix is cached per Transform and rebuilt only below the
// nearest ancestor whose cache is still valid, top down, one 4x4 product per level, without
// recursion.
//
// The destructor takes the Transform off its parent's list and clears the parent link of its
// children, so no link ever holds a freed address even when an object is deleted outside the
// destroy rules (which detach it first anyway).
//
// Main thread only; even the getters write the cache fields.

#include <cstdint>

#include "Runtime/Core/Matrix3x3f.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/RectTransformHooks.h"

struct MessageIdentifier;
struct MessageData;

// Classification of a local scale (Transform::UpdateScaleKind). ScaleMirrored is only ever stored
// together with ScaleNonUniform, so the stored values are 0, 1, 2 and 6.
enum ScaleKind : uint8_t
{
    ScaleNone = 0,
    ScaleUniform = 1,
    ScaleNonUniform = 2,
    ScaleMirrored = 4,
};

// Classification of a world matrix, combined from the scale kinds along the parent chain: 1 and 2
// accumulate, the mirror flag toggles with each mirroring scale. A finished type never holds 1
// and 2 together.
enum TransformType : uint8_t
{
    TransformTypeNoScale = 0,
    TransformTypeUniformScale = 1,
    TransformTypeNonUniformScale = 2,
    TransformTypeMirrored = 4,
};

// The word that travels with a change notification. Callers may add bits of their own (the UI
// layout component adds 0x40 to the moves it makes); they reach the listeners unchanged.
enum TransformChangeFlags : int
{
    TransformChangedPosition = 0x1,
    TransformChangedRotation = 0x2,
    TransformChangedScale = 0x8,
    TransformChangedParent = 0x20,
    TransformChangedPositionRotationScale = 0xb,
    TransformChangedEverything = 0x2b,
};

class Transform : public Component
{
public:
    // RegisterClass registers Component first when needed, then class 4 (not abstract).
    // RegisterClassID, the registration stub: register callback only.
    DECLARE_OBJECT_CLASS(Transform, Component)
    using TransformLinks = dynamic_array<PointerOrID<Transform>>;
    using iterator = TransformLinks::iterator;

    // The message-mask bit a Transform contributes when its game object listens to
    // "OnTransformChanged".
    static constexpr uint32_t kSupportsTransformChanged = 8;
    // Every walk up or down the hierarchy stops after this many levels. Real hierarchies stay far
    // below it; only a cycle from a corrupt file reaches it, and that walk is cut and reported.
    static constexpr int kMaxHierarchyDepth = 65536;
    // The nesting at which a path lookup gives up.
    static constexpr int kMaxPathLookupDepth = 2000;

    Transform(MemoryLabel label, ObjectCreationMode mode);
    ~Transform() override;

    // --- Life cycle ---
    // Identity rotation, zero position, unit scale; the cache cleared; notifies everything when
    // attached to a game object.
    void Reset() override;
    // Marks the subtree changed; unless the object was just read from a file (mode bit 1), also
    // recomputes the scale kind and notifies position, rotation and scale.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Repairs loaded data: non-finite pose components become 0, the rotation is normalised, a
    // parent cycle is broken, and the parent and child lists are made to agree. Each repair of the
    // links is reported.
    void CheckConsistency() override;
    // kSupportsTransformChanged when some component of the game object handles
    // "OnTransformChanged", else 0.
    uint32_t GetSupportedMessages() override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    DECLARE_OBJECT_SERIALIZE()

    // --- Hierarchy ---
    Transform* GetParent();
    int GetChildrenCount() const { return static_cast<int>(m_Children.size()); }
    // The resolved child; null outside the list or when the link names nothing.
    Transform* GetChild(int index);
    // The game object of that child; null where GetChild is null or the child is detached.
    GameObject* GetChildGameObject(int index);
    // The position of the child among the children, resolving each entry passed over; end() when
    // absent.
    iterator FindChildIterator(const Transform* child);
    iterator ChildrenEnd() { return m_Children.end(); }
    // The index of the child among the children, -1 when absent.
    int FindChildIndex(const Transform* child);
    // Re-parents under parent (null: becomes a root) keeping the world pose, then notifies the
    // parent change and re-runs activation. Refused with false, changing nothing: while either
    // game object is being destroyed, when parent is this Transform or one of its descendants,
    // and (reported) while the old or the new parent's game object is being activated or
    // deactivated.
    bool SetParent(Transform* parent);
    // Re-parents every child to null, first child first.
    void DetachChildren();
    // Takes this Transform off its parent's children; the parent link and the notifications are
    // the caller's.
    void RemoveFromParentChildren();
    // Takes this Transform off its parent's children and clears the link, with no notification
    // and no activation pass (the destruction of a hierarchy uses it).
    void DetachFromParentNoActivation();
    // Sibling order; each does nothing for a root and notifies the parent change when it moves.
    void SetAsFirstSibling();
    void SetAsLastSibling();
    // index <= 0: first; index >= count - 1: last; otherwise moved to index (and notified even
    // when it was there already).
    void SetSiblingIndex(int index);
    // The position among the parent's children; 0 for a root, -1 when the parent does not list it.
    int GetSiblingIndex();
    // The topmost ancestor, or this Transform for a root.
    Transform* GetRoot();
    // Whether other is this Transform or one of its ancestors.
    bool IsChildOf(const Transform* other);
    // The number of ancestors.
    int GetHierarchyDepth();
    // A descendant (or, through "..", an ancestor) by a relative path of names separated by '/';
    // the empty path is this Transform, a path starting with '/' is searched from the roots.
    Transform* FindRelativeTransformWithPath(const char* path);
    // Sends the message to this game object, then depth first to every descendant's.
    void BroadcastBuiltinMessage(const MessageIdentifier& message, MessageData& data);

    // --- Local pose and changes ---
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    // Stores the normalised rotation (the identity below length 1e-5).
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& degrees);
    // The local values stored without a change message (the cached matrices below are still
    // dropped): for writers that send one combined notification afterwards (the animator). The
    // rotation is stored as given; the scale setter leaves the scale kind to UpdateScaleKind.
    void SetLocalPositionSilent(const Vector3f& position);
    void SetLocalRotationSilent(const Quaternionf& rotation);
    void SetLocalScaleSilent(const Vector3f& scale);
    // Any of the three (null: kept) stored without a message and without dropping the cached
    // matrices: the caller then marks this Transform or an ancestor (MarkChangedRecursive) before
    // anything reads a matrix below it. For writers of many Transforms of one hierarchy, which mark
    // it once instead of once per Transform (the animator's write-back).
    void SetLocalValuesUnmarked(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale);
    Vector3f GetLocalEulerAngles() const;
    // The change notification; see the header comment.
    void SendTransformChanged(int flags);
    // Clears the cache and sets the changed flag on this Transform and every descendant, without
    // messages.
    void MarkChangedRecursive();
    void UpdateScaleKind();
    ScaleKind GetScaleKind() const { return static_cast<ScaleKind>(m_ScaleKind); }
    bool GetHasChanged() const { return m_HasChanged != 0; }
    void SetHasChanged(bool changed) { m_HasChanged = changed ? 1 : 0; }
    bool HasCachedMatrix() const { return m_HasCachedMatrix != 0; }
    bool GetSendTransformMessages() const { return m_SendTransformMessages != 0; }

    // --- World pose ---
    Vector3f GetPosition();
    void SetPosition(const Vector3f& position);
    void SetPositionSilent(const Vector3f& position);
    // The product of the rotations up the chain, not normalised.
    Quaternionf GetRotation();
    void SetRotation(const Quaternionf& rotation);
    void SetRotationUnnormalized(const Quaternionf& rotation);
    void SetRotationUnnormalizedSilent(const Quaternionf& rotation);
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    TransformType GetPositionAndRotationWithTransformType(Vector3f& position, Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationSilent(const Vector3f& position, const Quaternionf& rotation);
    // The world rotation times the scales along the chain.
    Matrix3x3f GetWorldRotationAndScale();
    // Sets the local scale so that the world rotation-and-scale becomes matrix, keeping the
    // rotation; a singular parent gives a zero scale.
    void SetWorldRotationAndScale(const Matrix3x3f& matrix);
    Matrix3x3f GetWorldScaleMatrix();
    // The diagonal of the world scale matrix.
    Vector3f GetLossyScale();
    Vector3f TransformPoint(const Vector3f& point);
    Vector3f InverseTransformPoint(const Vector3f& point);
    Vector3f TransformDirection(const Vector3f& direction);
    Vector3f InverseTransformDirection(const Vector3f& direction);
    // Moves the Transform so that its local point lands on the world target.
    void MoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint);
    Vector3f GetPositionMovingLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint);
    // Turns about an axis given in the parent's space (angles in radians).
    void RotateAroundLocalUnitAxis(const Vector3f& unitAxis, float angle);
    // As above for any axis; one shorter than sqrt(1e-5) does nothing.
    void RotateAroundLocal(const Vector3f& axis, float angle);
    // Turns about the own pivot around a world axis; a too-short axis does nothing.
    void RotateAround(const Vector3f& worldAxis, float angle);

    // --- Matrices ---
    // TR(position, rotation), or TRS when the scale kind is not ScaleNone; returns the kind.
    ScaleKind GetLocalTRSMatrix(Matrix4x4f& matrix) const;
    // The cached local-to-world matrix, rebuilt below the nearest valid ancestor cache.
    TransformType CalculateLocalToWorldMatrix(Matrix4x4f& matrix);
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();
    // The world scale (rotation and translation removed) as a 4x4; the identity without scale.
    TransformType GetWorldScaleMatrix4x4(Matrix4x4f& matrix);
    // For renderers and skinning, without the cache: with a non-uniform scale, world holds
    // TR(world pose) and scale the rest (uniformScale 1); otherwise world holds everything,
    // scale is the identity and uniformScale the product of the x scales.
    TransformType GetWorldMatrixAndScale(Matrix4x4f& world, Matrix4x4f& scale, float& uniformScale);

    // The UI subsystem's capture and restore; null clears them.
    static void SetRectTransformHooks(const RectTransformHooks* hooks);

private:
    TransformType CalculateLocalToWorldMatrixSlow(Matrix4x4f& matrix);
    TransformType FinalizeTransformType(int type);
    // Erases this Transform from the parent's children and inserts it at index (clamped).
    void MoveAmongSiblings(int index);
    void RepairParentCycle();

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    Matrix4x4f m_CachedLocalToWorld;
    uint8_t m_CachedTransformType = 0;
    uint8_t m_HasCachedMatrix = 0;
    uint8_t m_HasChanged = 0;
    uint8_t m_ScaleKind = 0;
    uint8_t m_SendTransformMessages = 0;
    TransformLinks m_Children;
    PointerOrID<Transform> m_Father;
};

// The active game object at a path from a root ("Root/Child/Grandchild"; a leading '/' allows
// roots only): its Transform, or null.
Transform* FindActiveGameObjectByPath(const char* path);
// The Transform at the path when it starts at this game object (see above).
Transform* MatchActiveGameObjectPath(const char* path, GameObject& gameObject, bool rootsOnly);
