/*
 * Keeps a Transform's local pose and its place in the hierarchy, where each link is held twice: in
 * the child's m_Father and in the parent's m_Children. SetParent makes all its refusals before it
 * changes anything, then updates both sides and lets the GameObject adjust its activation. The
 * destructor and DetachFromParentNoActivation undo links without that last step. Transfer carries
 * the pose in each pass but leaves the links out of a memory copy.
 */
#include "Runtime/Objects/Transform.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/MathTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
constexpr uint32_t kPoseMetaFlags = 0x800;
constexpr uint32_t kFatherMetaFlags = 0x10001;

// A null Transform, or one without a GameObject, counts as not being destroyed, so
// SetParent(nullptr) gets past this check.
bool IsBeingDestroyed(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsDestroying();
}

// Whether the link names the Transform. A tagged link is compared by id without resolving it, so
// that a Transform that is being destroyed (already out of the id map) is still recognised.
bool LinksTo(const PointerOrID<Transform>& link, const Transform* transform)
{
    if (link.IsResolved())
        return const_cast<PointerOrID<Transform>&>(link).Get() == transform;
    return link.GetInstanceID() == transform->GetInstanceID();
}

bool IsBeingActivated(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActivating();
}
} // namespace

// Position and scale start at zero here. The neutral pose, with scale one and identity rotation,
// is set by Reset.
Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalPosition(0.0f, 0.0f, 0.0f), m_LocalScale(0.0f, 0.0f, 0.0f), m_Children(kMemDynamicArray)
{
}

Transform::~Transform()
{
    // The destroy rules detach a Transform before deleting it; one deleted any other way must not
    // leave its address behind in its parent or its children.
    RemoveFromParentChildren();
    // Cleared only after the removal above, which finds the parent through this link.
    m_Father.SetObject(nullptr);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Get();
        // A child is changed only if it still names this Transform as its parent. An unresolved
        // link holds an id and no address, so it can stay.
        if (child != nullptr && child->m_Father.IsResolved() && child->m_Father.Get() == this)
            child->m_Father.SetObject(nullptr);
    }
}

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero();
    m_LocalScale = Vector3f::one();
}

Transform* Transform::GetParent() { return m_Father.Get(); }

Transform* Transform::GetChild(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Children.size())
        return nullptr;
    return m_Children[static_cast<size_t>(index)].Get();
}

GameObject* Transform::GetChildGameObject(int index)
{
    Transform* child = GetChild(index);
    return child != nullptr ? child->GetGameObjectPtr() : nullptr;
}

// Returns the first match, or -1 when no link resolves to the child.
int Transform::FindChildIndex(const Transform* child)
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i].Get() == child)
            return static_cast<int>(i);
    return -1;
}

// Changes only the parent's list; m_Father is left for the caller to update afterwards.
void Transform::RemoveFromParentChildren()
{
    Transform* parent = m_Father.Get();
    if (parent == nullptr)
        return;
    TransformLinks& siblings = parent->m_Children;
    // Tries the last link first, which spares the search and the shifting when children are
    // removed from the end.
    if (!siblings.empty() && LinksTo(siblings.back(), this))
    {
        siblings.pop_back();
        return;
    }
    for (size_t i = 0; i < siblings.size(); ++i)
    {
        if (LinksTo(siblings[i], this))
        {
            // Erasing in place keeps the remaining siblings in order.
            siblings.erase(siblings.begin() + i);
            return;
        }
    }
}

void Transform::DetachFromParentNoActivation()
{
    RemoveFromParentChildren();
    m_Father.SetObject(nullptr);
}

// A Transform counts as a child of itself, and a null argument gives false. The walk ends only
// because the parent chain has no cycle, a rule that SetParent upholds.
bool Transform::IsChildOf(Transform* other)
{
    for (Transform* walk = this; walk != nullptr; walk = walk->GetParent())
        if (walk == other)
            return true;
    return false;
}

bool Transform::SetParent(Transform* parent)
{
    if (IsBeingDestroyed(this) || IsBeingDestroyed(parent))
        return false;
    Transform* oldParent = GetParent();
    // Tested before the check for an unchanged parent, so even setting the same parent again fails
    // during activation.
    if (IsBeingActivated(oldParent) || IsBeingActivated(parent))
    {
        ReportLogMessage("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, "", 569,
                         kLogModeError, GetInstanceID());
        return false;
    }
    // Neither this Transform nor one of its descendants may become its parent.
    if (parent != nullptr && parent->IsChildOf(this))
        return false;
    // Nothing is relinked here, so the child keeps its position among its siblings.
    if (parent == oldParent)
        return true;

    // Must run while m_Father still names the old parent, or the link in that parent's list would
    // stay behind.
    RemoveFromParentChildren();
    if (parent != nullptr)
        parent->m_Children.push_back(PointerOrID<Transform>(this));
    m_Father.SetObject(parent);

    GameObject* gameObject = GetGameObjectPtr();
    // Called last, when both sides already show the new parent.
    if (gameObject != nullptr)
        gameObject->UpdateActivationAfterReparent();
    return true;
}

template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Reading and writing share this order, so a change to it changes the stored layout.
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kPoseMetaFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kPoseMetaFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kPoseMetaFlags);
    // A memory copy relinks the hierarchy itself.
    if (!transfer.HasFlag(kTransferMemoryCopy))
    {
        transfer.Transfer(m_Children, "m_Children", kGameObjectComponentLinkMetaFlags);
        transfer.Transfer(m_Father, "m_Father", kFatherMetaFlags);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Transform)

void Transform::RegisterClass()
{
    // The base class has to be registered before this one names it as its parent; the lookup keeps
    // it from being registered twice.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Transform),
                              &ProduceObjectOfClass<Transform>, false);
}

// Hands RegisterClass over as a callback and does not call it here.
void Transform::RegisterClassID() { RegisterClassCallbacks(kClassID, &Transform::RegisterClass, nullptr, nullptr, nullptr); }
