#pragma once
// UI::RectTransform (class id 224, base Component): the rectangle of a UI element, laid out in the
// rectangle of its parent's RectTransform by two anchors (fractions of the parent rectangle), a
// position offset, a size delta (added to the distance between the anchors) and a pivot (a
// fraction of its own rectangle). It drives the game object's Transform: the Transform's local x
// and y sit on the pivot point, and the stored rect is relative to it. A change re-lays the child
// rect transforms whose rectangle depends on it and broadcasts "OnRectTransformDimensionsChange".
//
// Stored form after the Component fields: "m_AnchorMin", "m_AnchorMax", "m_Position",
// "m_SizeDelta", "m_Pivot" (Vector2f each).
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"

class Transform;

namespace UI
{
class RectTransform : public Component
{
public:
    DECLARE_OBJECT_CLASS(RectTransform, Component)
    DECLARE_OBJECT_SERIALIZE()

    RectTransform(MemoryLabel label, ObjectCreationMode mode);

    // Bits of UpdateRect's result.
    enum : int
    {
        kLocalPositionChanged = 1,
        kRectChanged = 2,
    };

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // Sizes the rectangle (and places the pivot) by the sprite of the game object's sprite renderer.
    void ResetFittedToObject() override;
    // Mode 2 (the component is being destroyed) broadcasts "OnRectTransformRemoved".
    void Deactivate(int deactivateMode) override;

    // The rectangle relative to the pivot point, computed first when it never was.
    Rectf GetRect();
    // Lays the rectangle out in the parent's and moves the Transform onto the pivot point.
    int UpdateRect();
    // UpdateRect, then the children whose parent rectangle changed, then the dimension message.
    void Update();

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetPosition() const { return m_Position; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Each setter stores a changed value and runs Update.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    // The pair around a re-parenting that keeps the world pose: the Transform's world position and
    // the rectangle before, then the size and position that keep both after.
    void GetWorldPositionAndRect(Vector3f& worldPosition, Rectf& rect);
    void KeepWorldRect(const Vector3f& oldWorldPosition, const Rectf& oldRect);

    // Installs and removes the re-parenting hooks of Transform (RectTransformHooks), from the UI's
    // registration (UIRegistration.h).
    static void InstallTransformHooks();
    static void RemoveTransformHooks();

private:
    // The rectangle in the parent's local space.
    Rectf ComputeRect();
    Transform* GetOwnTransform();
    void SetField(Vector2f& field, const Vector2f& value);

    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_Position;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    Rectf m_Rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
};
} // namespace UI
