#pragma once
// The four 2D colliders. Each turns its stored outline into Box2D shapes in the frame of
// Collider2D::GetBodyAndShapeMatrix, rejects what Box2D cannot take (no fixture, the shape-invalid
// flag, no log), and hands the shapes to Collider2D::CreateFixtures.
//
// BoxCollider2D (61): m_Size, m_Center (Vector2f); Reset (1, 1), (0, 0).
// CircleCollider2D (58): m_Radius (float), m_Center (Vector2f, 0x200000); Reset 0.5, (0, 0).
// EdgeCollider2D (68): m_Points (vector of Vector2f); Reset (-0.5, 0), (0.5, 0). Box2D 2.4's chains
// collide on one side only, so the edge becomes one two-sided segment fixture per pair of points.
// PolygonColliderBase2D (69, abstract) and PolygonCollider2D (60): m_Poly (PolygonPathList, its
// m_Paths); Reset: a regular pentagon of radius 1. The paths are tessellated under the odd winding
// rule into convex pieces of at most 8 vertices, one fixture each. A path with fewer than 3
// points, a point that is not finite or lies farther than 1e6 from the body origin drops that path
// alone; the other paths still make fixtures.
//
// Main thread only.

#include <vector>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DClassIDs.h"
#include "Runtime/Textures/PolygonPathList.h"

class BoxCollider2D : public Collider2D
{
public:
    DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D)
    BoxCollider2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;
    void ResetFittedToObject() override;
    void Create(const Rigidbody2D* ignoreBody) override;

    const Vector2f& GetSize() const { return m_Size; }
    const Vector2f& GetCenter() const { return m_Center; }
    // Store and re-make the fixtures (with exit messages).
    void SetSize(const Vector2f& size);
    void SetCenter(const Vector2f& center);

private:
    Vector2f m_Size{1.0f, 1.0f};
    Vector2f m_Center;
};

class CircleCollider2D : public Collider2D
{
public:
    DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D)
    CircleCollider2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;
    void ResetFittedToObject() override;
    void Create(const Rigidbody2D* ignoreBody) override;

    float GetRadius() const { return m_Radius; }
    const Vector2f& GetCenter() const { return m_Center; }
    void SetRadius(float radius);
    void SetCenter(const Vector2f& center);

private:
    float m_Radius = 0.5f;
    Vector2f m_Center;
};

class EdgeCollider2D : public Collider2D
{
public:
    DECLARE_OBJECT_CLASS(EdgeCollider2D, Collider2D)
    EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void ResetFittedToObject() override;
    void Create(const Rigidbody2D* ignoreBody) override;

    const std::vector<Vector2f>& GetPoints() const { return m_Points; }
    // False (nothing changed) for fewer than 2 points; else replaces them and re-makes the fixtures.
    bool SetPoints(const Vector2f* points, int count);

private:
    std::vector<Vector2f> m_Points;
};

class PolygonColliderBase2D : public Collider2D
{
public:
    DECLARE_OBJECT_CLASS_WITHOUT_STUB(PolygonColliderBase2D, Collider2D)
    PolygonColliderBase2D(MemoryLabel label, ObjectCreationMode mode);
    void Create(const Rigidbody2D* ignoreBody) override;
    virtual const PolygonPathList& GetPaths() const = 0;
};

class PolygonCollider2D : public PolygonColliderBase2D
{
public:
    DECLARE_OBJECT_CLASS(PolygonCollider2D, PolygonColliderBase2D)
    PolygonCollider2D(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void ResetFittedToObject() override;
    const PolygonPathList& GetPaths() const override { return m_Poly; }
    PolygonPathList& GetPathsForEditing() { return m_Poly; }
    // Replaces the paths and re-makes the fixtures (with exit messages).
    void SetPaths(const std::vector<PolygonPathList::Path>& paths);

private:
    PolygonPathList m_Poly;
};
