#pragma once
// Collider2D (class id 53, abstract, base Behaviour): the base of the 2D colliders. It chooses
// the body its fixtures go on (the game object's own Rigidbody2D, else the nearest one above it,
// else the world's static ground body) and the frame its shape is expressed in, makes and destroys
// the fixtures with the material and trigger flag, and re-makes them when the collider, its game
// object or its hierarchy changes. The shape classes (Collider2DShapes.h) build the shapes.
//
// A shape that cannot be built leaves the collider without fixtures and with IsShapeInvalid set;
// nothing is logged.
//
// Stored form, after the Behaviour part: m_Material (PPtr<PhysicsMaterial2D>), m_IsTrigger
// (bool), align.
//
// Main thread only.

#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class Rigidbody2D;
class PhysicsMaterial2D;
class b2Body;
class b2Fixture;
class b2Shape;
struct b2FixtureDef;

class Collider2D : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Collider2D, Behaviour)

    Collider2D(MemoryLabel label, ObjectCreationMode mode);
    ~Collider2D() override;

    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;
    // Registers the "OnTransformChanged" and "OnLayersChanged" handlers.
    static void InitializeClass();

    // Builds the shapes and makes the fixtures (the body ignoreBody is passed over).
    virtual void Create(const Rigidbody2D* ignoreBody) = 0;

    // The body the fixtures go on and the matrix from the collider's space to the body's frame.
    b2Body* GetBodyAndShapeMatrix(const Rigidbody2D* ignoreBody, Matrix4x4f& matrix);
    // Fills the definition (material, density 1, user data, sensor) and makes one fixture per
    // shape, or one from the definition's shape when shapes is null.
    void CreateFixtures(b2FixtureDef& definition, b2Body* body, const std::vector<const b2Shape*>* shapes);
    void DestroyFixtures(bool sendExits);
    void Recreate(bool sendExits, const Rigidbody2D* ignoreBody);

    // The Rigidbody2D the fixtures are on; null without fixtures or on the ground body.
    Rigidbody2D* GetAttachedRigidbody() const;
    bool OverlapPoint(const Vector2f& point);

    const std::vector<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    bool IsShapeInvalid() const { return m_ShapeInvalid; }
    void SetShapeInvalid() { m_ShapeInvalid = true; }

    PhysicsMaterial2D* GetMaterial() const;
    void SetMaterial(PhysicsMaterial2D* material);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);

    void OnTransformChanged(int changeFlags);
    void OnLayersChanged();
    // The world is going: forget the fixtures without touching them.
    void OnWorldDestroyed() { m_Fixtures.clear(); }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger = false;
    std::vector<b2Fixture*> m_Fixtures;
    bool m_ShapeInvalid = false;
};

// The polygon validity test: whether Box2D's hull of the points (3 to 8, no two closer than
// 0.05) is a convex polygon of positive area.
bool IsValidPolygon2D(const Vector2f* points, int count);
