/*
 * Lays a rectangle out inside the parent's rectangle and moves a Transform to match. New layout
 * values from the setters, loading or re-parenting end in Update, which calls UpdateRect to
 * compute the rectangle, put the Transform on the pivot point and store the pivot-relative result
 * in m_Rect. The bits UpdateRect returns decide what follows: a changed rectangle re-lays the
 * children, and either bit broadcasts the dimension message. A child reads its parent's stored
 * rectangle, so parents are laid out first. The two hook functions carry world position and size
 * across a re-parenting.
 */
#include "Runtime/UI/RectTransform.h"

#include <cmath>

#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Textures/Sprite.h"

namespace UI
{
namespace
{
// The moves the layout makes carry 0x40 besides the position bit.
constexpr int kLayoutMoveFlags = TransformChangedPosition | 0x40;

// Null for a null transform, a transform without a game object and a game object without a rect
// transform, so callers can pass GetParent() or GetChild() results unchecked.
RectTransform* RectTransformOf(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? static_cast<RectTransform*>(gameObject->GetComponentDerivedFrom(kRectTransformClassID)) : nullptr;
}

bool SameRect(const Rectf& a, const Rectf& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

// Re-lays the children of transform whose game objects carry a rect transform, and theirs in turn
// whenever a child's own rectangle changed.
void UpdateChildren(Transform& transform)
{
    // A child that merely moved keeps its pivot-relative rectangle, from which its own children
    // are laid out, so the descent can stop there. It also stops at a child without a rect
    // transform.
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform* child = transform.GetChild(i);
        RectTransform* rect = RectTransformOf(child);
        if (rect != nullptr && (rect->UpdateRect() & RectTransform::kRectChanged) != 0)
            UpdateChildren(*child);
    }
}

// The cast is unchecked, so the component must be a RectTransform. The floats go in the order x,
// y, width, height, which RestoreAfterReparent reads back.
void CaptureBeforeReparent(Component* component, Vector3f& worldPosition, float rect[4])
{
    Rectf r;
    static_cast<RectTransform*>(component)->GetWorldPositionAndRect(worldPosition, r);
    rect[0] = r.x, rect[1] = r.y, rect[2] = r.width, rect[3] = r.height;
}

void RestoreAfterReparent(Component* component, const Vector3f& worldPosition, const float rect[4])
{
    static_cast<RectTransform*>(component)->KeepWorldRect(worldPosition, Rectf(rect[0], rect[1], rect[2], rect[3]));
}

const RectTransformHooks kHooks = {&CaptureBeforeReparent, &RestoreAfterReparent};
} // namespace

RectTransform::RectTransform(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) { Reset(); }

void RectTransform::Reset()
{
    Super::Reset();
    // Equal anchors leave no span between them, so the size is 100 by 100 whatever the parent's
    // size. m_Rect and the Transform stay as they are until the next UpdateRect.
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_Position = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

Transform* RectTransform::GetOwnTransform()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

Rectf RectTransform::ComputeRect()
{
    // Without a parent rect transform the parent counts as an empty rectangle at the origin: the
    // anchors then have no effect and the size is the size delta.
    Rectf parent(0.0f, 0.0f, 0.0f, 0.0f);
    Transform* transform = GetOwnTransform();
    if (RectTransform* parentRect = transform != nullptr ? RectTransformOf(transform->GetParent()) : nullptr)
        parent = parentRect->GetRect();
    // Offsets start at the minimum anchor. For a parent with x -100 and width 200, anchors 0 and
    // 1, position 0, size delta -20 and pivot 0.5, minX is -100, the left edge -100 + 0 + 10 = -90
    // and the width -20 + 200 = 180.
    const float minX = parent.x + parent.width * m_AnchorMin.x;
    const float minY = parent.y + parent.height * m_AnchorMin.y;
    return Rectf(minX + m_Position.x - m_SizeDelta.x * m_Pivot.x, minY + m_Position.y - m_SizeDelta.y * m_Pivot.y,
                 m_SizeDelta.x + parent.width * (m_AnchorMax.x - m_AnchorMin.x), m_SizeDelta.y + parent.height * (m_AnchorMax.y - m_AnchorMin.y));
}

Rectf RectTransform::GetRect()
{
    // All zeros stand for a rectangle not computed yet. An element of zero size stores zeros too,
    // so it is laid out again on each call. The layout can move the Transform, so this getter can
    // have side effects.
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
        UpdateRect();
    return m_Rect;
}

int RectTransform::UpdateRect()
{
    int bits = 0;
    const Rectf r = ComputeRect();
    // The pivot point in the parent's space: a left edge of -90, a width of 180 and a pivot of 0.5
    // put it at 0.
    const Vector2f q(r.x + r.width * m_Pivot.x, r.y + r.height * m_Pivot.y);
    if (Transform* transform = GetOwnTransform())
    {
        const Vector3f local = transform->GetLocalPosition();
        if (local.x != q.x || local.y != q.y || std::isnan(local.z))
        {
            // The layout controls x and y alone, so z is carried over. The move is announced in a
            // separate call so that it carries kLayoutMoveFlags.
            transform->SetLocalPositionSilent(Vector3f(q.x, q.y, local.z));
            transform->SendTransformChanged(kLayoutMoveFlags);
            bits |= kLocalPositionChanged;
        }
    }
    // Subtracting the pivot point takes the position out: apart from rounding, a move alone leaves
    // m_Rect equal, while a new size or pivot changes it.
    const Rectf stored(r.x - q.x, r.y - q.y, r.width, r.height);
    if (!SameRect(stored, m_Rect))
    {
        m_Rect = stored;
        bits |= kRectChanged;
    }
    return bits;
}

void RectTransform::Update()
{
    const int bits = UpdateRect();
    Transform* transform = GetOwnTransform();
    if (transform == nullptr)
        return;
    // Children come before the message, so a receiver that reads a child's rectangle finds the new
    // one.
    if ((bits & kRectChanged) != 0)
        UpdateChildren(*transform);
    if (bits != 0)
    {
        MessageData data;
        transform->BroadcastBuiltinMessage(kRectTransformDimensionsChange, data);
    }
}

void RectTransform::SetField(Vector2f& field, const Vector2f& value)
{
    if (field.x == value.x && field.y == value.y)
        return;
    field = value;
    Update();
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetField(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetField(m_AnchorMax, value); }
void RectTransform::SetPosition(const Vector2f& value) { SetField(m_Position, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetField(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetField(m_Pivot, value); }

void RectTransform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    Transform* transform = GetOwnTransform();
    if (GetGameObjectPtr() == nullptr)
        return;
    // Read before Update, because UpdateRect overwrites the Transform's x and y with the pivot
    // point.
    if ((static_cast<int>(mode) & 4) != 0 && transform != nullptr)
        m_Position = Vector2f(transform->GetLocalPosition().x, transform->GetLocalPosition().y);
    Update();
}

void RectTransform::ResetFittedToObject()
{
    GameObject* gameObject = GetGameObjectPtr();
    auto* renderer = gameObject != nullptr ? static_cast<SpriteRenderer*>(gameObject->GetComponentDerivedFrom(kSpriteRendererClassID)) : nullptr;
    if (renderer == nullptr)
        return;
    Sprite* sprite = renderer->GetSprite();
    if (sprite == nullptr)
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    const float factor = sprite->GetPixelsToUnits();
    // Pixels become units: 200 pixels at 100 pixels per unit give a size of 2.
    const Vector2f size(sprite->GetRect().width / factor, sprite->GetRect().height / factor);
    SetSizeDelta(size);
    // The pivot is the sprite's origin as a fraction of its size: a minimum of -0.5 in a width of
    // 2 gives 0.25. A zero size would divide by zero, so the old pivot stays.
    if (size.x != 0.0f && size.y != 0.0f)
    {
        const AABB bounds = sprite->GetBounds();
        const Vector3f min = bounds.GetMin();
        SetPivot(Vector2f(-min.x / size.x, -min.y / size.y));
    }
}

void RectTransform::Deactivate(int deactivateMode)
{
    if (deactivateMode != kDeactivateDestroyingComponent)
        return;
    if (Transform* transform = GetOwnTransform())
    {
        MessageData data;
        transform->BroadcastBuiltinMessage(kRectTransformRemoved, data);
    }
}

void RectTransform::GetWorldPositionAndRect(Vector3f& worldPosition, Rectf& rect)
{
    Transform* transform = GetOwnTransform();
    worldPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    rect = GetRect();
}

void RectTransform::KeepWorldRect(const Vector3f& oldWorldPosition, const Rectf& oldRect)
{
    // Measures the size under the new parent. The width is the size delta plus the parent's share,
    // so adding the difference to the delta restores it: 100 before and 140 now lowers the delta
    // by 40.
    UpdateRect();
    m_SizeDelta.x += oldRect.width - m_Rect.width;
    m_SizeDelta.y += oldRect.height - m_Rect.height;
    UpdateRect();
    Transform* transform = GetOwnTransform();
    if (transform != nullptr)
    {
        const Vector3f d = oldWorldPosition - transform->GetPosition();
        Transform* parent = transform->GetParent();
        const Matrix4x4f m = parent != nullptr ? parent->GetWorldToLocalMatrix() : transform->GetWorldToLocalMatrix();
        // The matrix's translation is left out because d is a difference between two points, not a
        // point. The result can be added to m_Position directly, as the pivot point moves one to
        // one with it.
        m_Position.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
        m_Position.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    }
    Update();
}

template <class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    // m_Rect is not stored: AwakeAfterLoad computes it again from the fields below.
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
}

IMPLEMENT_OBJECT_SERIALIZE(RectTransform)

void RectTransform::RegisterClass()
{
    // The record registered below names Component as its base, so Component's own record is made
    // first if it is absent.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(RectTransform), &ProduceObjectOfClass<RectTransform>, false);
}

void RectTransform::InstallTransformHooks() { Transform::SetRectTransformHooks(&kHooks); }
void RectTransform::RemoveTransformHooks() { Transform::SetRectTransformHooks(nullptr); }

void RectTransform::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &RectTransform::RegisterClass, nullptr, nullptr, nullptr);
}
} // namespace UI
