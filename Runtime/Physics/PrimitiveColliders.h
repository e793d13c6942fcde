#pragma once
// The primitive colliders: BoxCollider (65), SphereCollider (135) and CapsuleCollider (136), each
// a Collider (not abstract) with its size fields.
//
//   class            stored fields after the Collider part (version)
//   BoxCollider      "m_Size", "m_Center" (Vector3f) (2)
//   SphereCollider   "m_Radius" (float), "m_Center" (Vector3f) (2)
//   CapsuleCollider  "m_Radius", "m_Height" (float), "m_Direction" (int: 0 X, 1 Y, 2 Z; any other
//                    value behaves as 1), "m_Center" (Vector3f) (1)
//
// Reset: box size (1, 1, 1); sphere radius 0.5; capsule radius 0.5, height 1, direction 1; every
// centre (0, 0, 0). ResetFittedToObject fits the collider to the local bounds of the game object's
// mesh (centre c, extents e): box size 2e, centre c; sphere radius max(e), centre c; capsule
// radius max(e.x, e.z), height 2 e.y, centre c (direction kept). Without a mesh the Reset values
// are used.
//
// Kit sizes under the transform's lossy scale s: box half extents |size * s / 2| per axis; sphere
// radius max(1e-5, |radius * max|s||); capsule radius max(1e-5, radius * max(|s.x|, |s.z|)) and
// height (between the cap centres) max(1e-5, |height * s.y| - 2 radius), laid along the axis of
// m_Direction (the kit's capsules lie along Y). Setting a size re-applies it to the shape and the
// body's mass; setting the centre re-poses the shape.
//
// Shape bounds (the box in the collider's own space): box centre and half its size; sphere centre
// and the radius on each axis; capsule centre, the radius across its axis and the greater of half
// its height and its radius along it.
//
// Main thread only.

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Physics/Collider.h"

class BoxCollider : public Collider
{
public:
    DECLARE_OBJECT_CLASS(BoxCollider, Collider)

    bool GetLocalShapeBounds(AABB& outBounds) const override;

    BoxCollider(MemoryLabel label, ObjectCreationMode mode);

    void Reset() override;
    void ResetFittedToObject() override;

    DECLARE_OBJECT_SERIALIZE()

    void Create(const Rigidbody* excluded) override;
    void TransformChanged(int flags) override;
    void ScaleChanged() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The kit's half extents under the scale.
    Vector3f GetGlobalExtents() const;
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

protected:
    bool GetShapeWorldPose(PhysicsPose& outPose) override;

private:
    Vector3f m_Size;
    Vector3f m_Center;
};

class SphereCollider : public Collider
{
public:
    DECLARE_OBJECT_CLASS(SphereCollider, Collider)

    bool GetLocalShapeBounds(AABB& outBounds) const override;

    SphereCollider(MemoryLabel label, ObjectCreationMode mode);

    void Reset() override;
    void ResetFittedToObject() override;

    DECLARE_OBJECT_SERIALIZE()

    void Create(const Rigidbody* excluded) override;
    void TransformChanged(int flags) override;
    void ScaleChanged() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    float GetGlobalRadius() const;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

protected:
    bool GetShapeWorldPose(PhysicsPose& outPose) override;

private:
    float m_Radius = 0.0f;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
public:
    DECLARE_OBJECT_CLASS(CapsuleCollider, Collider)

    bool GetLocalShapeBounds(AABB& outBounds) const override;

    CapsuleCollider(MemoryLabel label, ObjectCreationMode mode);

    void Reset() override;
    void ResetFittedToObject() override;

    DECLARE_OBJECT_SERIALIZE()

    void Create(const Rigidbody* excluded) override;
    void TransformChanged(int flags) override;
    void ScaleChanged() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The kit's radius and height (between the cap centres) under the scale.
    void GetGlobalExtents(float& radius, float& height) const;
    // The world pose: TransformPoint(centre), the rotation turned onto the capsule's axis.
    bool GetGlobalPose(PhysicsPose& outPose) const;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

protected:
    bool GetShapeWorldPose(PhysicsPose& outPose) override;

private:
    void ApplySizeToShape();
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    int m_Direction = 1;
    Vector3f m_Center;
};
