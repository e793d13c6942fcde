/*
 * Places a collider's shapes on a Box2D body as fixtures and keeps them in step with the scene. A
 * shape class's Create asks GetBodyAndShapeMatrix for the body and frame, builds its shapes there
 * and hands them to CreateFixtures, which records the results in m_Fixtures. Later changes go
 * through Recreate, which destroys the old fixtures before it calls Create again, since
 * CreateFixtures only appends. An empty m_Fixtures means the collider is not in the simulation,
 * and the setters then just store their value. Rigidbody2D mass is refreshed whenever fixtures
 * come or go.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include <box2d/box2d.h>

#include <cmath>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
void OnCollider2DTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnTransformChanged(data.GetInt());
}

void OnCollider2DLayersChanged(Object* receiver, int, MessageData&) { static_cast<Collider2D*>(receiver)->OnLayersChanged(); }

bool IsCollider2DActive(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// The body of a Rigidbody2D that may take the collider's fixtures.
b2Body* UsableBody2D(Rigidbody2D* body, const Rigidbody2D* ignore)
{
    // With ignore set, the search acts as if that Rigidbody2D were absent, even while its
    // component still exists.
    if (body == nullptr || body == ignore)
        return nullptr;
    GameObject* gameObject = body->GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return nullptr;
    // A collider may wake before the body of its object (activation order): the body is made
    // on demand, as the joints do.
    if (body->GetBody() == nullptr)
        body->Create();
    // Still null if Create made no body; GetBodyAndShapeMatrix then goes on to the next object up.
    return body->GetBody();
}

// Twice the signed area of triangle o, a, b: positive when b lies counter-clockwise of a as seen
// from o. For o (0,0), a (1,0), b (0,1) it is 1.
float Cross2D(const Vector2f& o, const Vector2f& a, const Vector2f& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
} // namespace

bool IsValidPolygon2D(const Vector2f* points, int count)
{
    // The upper limit also keeps kept and hull, both fixed arrays, from overflowing.
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    // Box2D welds points closer than half the linear slop and builds the hull of the rest.
    Vector2f kept[b2_maxPolygonVertices];
    int keptCount = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
        bool unique = true;
        for (int j = 0; j < keptCount && unique; ++j)
        {
            const float dx = points[i].x - kept[j].x, dy = points[i].y - kept[j].y;
            // Compares squared distances: 0.0025 is 0.05 squared. Points 0.04 apart give 0.0016,
            // so the later one is dropped.
            unique = dx * dx + dy * dy >= 0.0025f;
        }
        if (unique)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
        return false;
    // Gift wrapping from the right-most point (ties: the lower one), as b2PolygonShape::Set.
    int first = 0;
    for (int i = 1; i < keptCount; ++i)
        if (kept[i].x > kept[first].x || (kept[i].x == kept[first].x && kept[i].y < kept[first].y))
            first = i;
    int hull[b2_maxPolygonVertices];
    int hullCount = 0;
    int current = first;
    for (;;)
    {
        // Rounding could keep the walk from returning to its start; this ends it before hull is
        // overrun.
        if (hullCount >= b2_maxPolygonVertices)
            return false;
        hull[hullCount++] = current;
        int next = 0;
        for (int j = 1; j < keptCount; ++j)
        {
            // A point cannot be its own successor, so the first candidate after current replaces
            // it.
            if (next == current)
            {
                next = j;
                continue;
            }
            const float c = Cross2D(kept[current], kept[next], kept[j]);
            const float dNext = (kept[next].x - kept[current].x) * (kept[next].x - kept[current].x) +
                                (kept[next].y - kept[current].y) * (kept[next].y - kept[current].y);
            const float dJ = (kept[j].x - kept[current].x) * (kept[j].x - kept[current].x) +
                             (kept[j].y - kept[current].y) * (kept[j].y - kept[current].y);
            // A negative cross product puts j to the right of the line to next, so j is further
            // out and the walk runs counter-clockwise. On a tie the farther point wins, which
            // leaves points in the middle of a straight side out of the hull.
            if (c < 0.0f || (c == 0.0f && dJ > dNext))
                next = j;
        }
        current = next;
        if (next == first)
            break;
    }
    if (hullCount < 3)
        return false;
    float area = 0.0f;
    for (int i = 0; i < hullCount; ++i)
    {
        const Vector2f& a = kept[hull[i]];
        const Vector2f& b = kept[hull[(i + 1) % hullCount]];
        const float ex = b.x - a.x, ey = b.y - a.y;
        // The limit is FLT_EPSILON squared. The negated comparison also rejects a NaN length.
        if (!(ex * ex + ey * ey > 1.4210855e-14f))
            return false;
        // Shoelace sum: a unit square adds up to 2 and is halved to 1 below. The hull is
        // counter-clockwise, so a proper one has a positive area.
        area += a.x * b.y - a.y * b.x;
    }
    area *= 0.5f;
    return std::isfinite(area) && area > 1.1920929e-7f;
}

Collider2D::Collider2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Collider2D::~Collider2D()
{
    // Deactivate has normally destroyed the fixtures; any left go with the collider.
    if (!m_Fixtures.empty())
        DestroyFixtures(false);
}

// The material comes first because it is the one pointer here: a PPtr remap needs nothing after it
// and stops there. Otherwise the order of the calls is the stored order.
template <class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Align();
}

// The body of Transfer is visible in this source file only, so each transfer type that uses it
// needs an instantiation below.
IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

template void Collider2D::Transfer(BinaryWriteTransfer&);
template void Collider2D::Transfer(BinaryReadTransfer&);
template void Collider2D::Transfer(PPtrRemapTransfer&);
template void Collider2D::Transfer(TypeTreeBuildTransfer&);

void Collider2D::Reset()
{
    Super::Reset();
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
}

PhysicsMaterial2D* Collider2D::GetMaterial() const { return m_Material; }

// Friction and bounciness are copied into the fixtures when they are made, so live fixtures must
// be made anew to take the new material.
void Collider2D::SetMaterial(PhysicsMaterial2D* material)
{
    m_Material = material;
    if (!m_Fixtures.empty())
        Recreate(true, nullptr);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (!m_Fixtures.empty())
        Recreate(true, nullptr);
}

// The matrix depends on the body found. On the object's own body, position and rotation belong to
// the body and only the scale is left: with scale 2, (1,0) becomes (2,0). On a body above, it
// leads through the world into that object's unscaled frame: for an unrotated body object at (5,0)
// and a collider at (7,1), the collider's origin lands at (2,1). On the ground body, shapes are in
// world coordinates.
b2Body* Collider2D::GetBodyAndShapeMatrix(const Rigidbody2D* ignoreBody, Matrix4x4f& matrix)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
    {
        matrix.SetIdentity();
        return GetPhysics2DGroundBody();
    }
    if (b2Body* own = UsableBody2D(static_cast<Rigidbody2D*>(gameObject->GetComponentDerivedFrom(Rigidbody2D::kClassID)), ignoreBody))
    {
        matrix.SetScale(transform->GetLossyScale());
        return own;
    }
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        GameObject* above = parent->GetGameObjectPtr();
        if (above == nullptr)
            continue;
        if (b2Body* body = UsableBody2D(static_cast<Rigidbody2D*>(above->GetComponentDerivedFrom(Rigidbody2D::kClassID)), ignoreBody))
        {
            matrix = parent->GetWorldToLocalMatrixNoScale() * transform->GetLocalToWorldMatrix();
            return body;
        }
    }
    matrix = transform->GetLocalToWorldMatrix();
    return GetPhysics2DGroundBody();
}

// Does nothing for a null body or an inactive or disabled collider, so the Create methods needn't
// test for these. The material is the collider's own, else the settings' default, else friction
// 0.4 and no bounce. Box2D clones each shape, so callers may pass shapes from their stack.
void Collider2D::CreateFixtures(b2FixtureDef& definition, b2Body* body, const std::vector<const b2Shape*>* shapes)
{
    if (body == nullptr || !IsCollider2DActive(*this) || !GetEnabled())
        return;
    const PhysicsMaterial2D* material = m_Material;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (material == nullptr && settings != nullptr)
        material = settings->GetDefaultMaterial();
    definition.friction = material != nullptr ? material->GetFriction() : 0.4f;
    definition.restitution = material != nullptr ? material->GetBounciness() : 0.0f;
    definition.restitutionThreshold = settings != nullptr ? settings->GetVelocityThreshold() : 1.0f;
    definition.density = 1.0f;
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    definition.isSensor = m_IsTrigger;
    if (shapes != nullptr)
    {
        for (const b2Shape* shape : *shapes)
        {
            definition.shape = shape;
            m_Fixtures.push_back(body->CreateFixture(&definition));
        }
    }
    else if (definition.shape != nullptr)
        m_Fixtures.push_back(body->CreateFixture(&definition));
    m_ShapeInvalid = false;
    // Making fixtures resets the body's mass from their area: m_Mass is applied again.
    if (auto* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer))
        rigidbody->UpdateMassData();
}

// Without a world the fixtures are already gone, and the list is only cleared. Otherwise the
// manager is told while the fixtures still exist.
void Collider2D::DestroyFixtures(bool sendExits)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!m_Fixtures.empty() && GetPhysics2DWorld() != nullptr)
    {
        if (manager != nullptr)
            manager->OnColliderShapesDestroyed(*this, sendExits);
        // Read before the loop, as the fixture pointers dangle after it.
        b2Body* body = m_Fixtures.front()->GetBody();
        for (b2Fixture* fixture : m_Fixtures)
        {
            if (manager != nullptr)
                manager->OnFixtureDestroyed(*fixture);
            fixture->GetBody()->DestroyFixture(fixture);
        }
        // Box2D recomputes the mass when a fixture is destroyed, so the rigidbody's own mass is
        // applied again.
        if (auto* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer))
            rigidbody->UpdateMassData();
    }
    m_Fixtures.clear();
    m_ShapeInvalid = false;
}

// Exits are sent only for an active, enabled collider. A disabled one just loses its fixtures,
// even when sendExits is true.
void Collider2D::Recreate(bool sendExits, const Rigidbody2D* ignoreBody)
{
    if (!IsCollider2DActive(*this))
    {
        DestroyFixtures(false);
        return;
    }
    DestroyFixtures(GetEnabled() && sendExits);
    if (GetEnabled())
        Create(ignoreBody);
}

Rigidbody2D* Collider2D::GetAttachedRigidbody() const
{
    // The fixtures share one body, so the first one speaks for them all.
    if (m_Fixtures.empty())
        return nullptr;
    b2Body* body = m_Fixtures.front()->GetBody();
    if (body->GetType() == b2_staticBody)
        return nullptr;
    return reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
}

// The point is in world coordinates. Box2D's edge shapes contain no points, so an EdgeCollider2D
// answers false.
bool Collider2D::OverlapPoint(const Vector2f& point)
{
    if (!IsCollider2DActive(*this))
        return false;
    for (b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

void Collider2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (IsCollider2DActive(*this) && (mode == 0 || mode == 4 || mode == 16))
        Recreate(mode == 16, nullptr);
}

void Collider2D::AddToManager()
{
    // Fixtures may already exist; a second Create would double them.
    if (m_Fixtures.empty())
        Create(nullptr);
}

void Collider2D::RemoveFromManager() { DestroyFixtures(false); }

void Collider2D::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    DestroyFixtures(false);
    // Comes after DestroyFixtures, so the manager hears of the lost shapes before the collider
    // itself goes.
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->OnColliderDestroyed(*this);
        manager->RemoveIgnoredPairs(*this);
    }
}

void Collider2D::OnTransformChanged(int changeFlags)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr || !manager->GetTransformMessagesEnabled())
        return;
    if ((changeFlags & 0x20) != 0)
    {
        // An unchanged body falls through to the next test. A collider without fixtures always
        // tries again, which gives an invalid shape a new chance.
        if (GetAttachedRigidbody() != FindAttachedRigidbody2D(GetGameObjectPtr(), nullptr) || m_Fixtures.empty())
        {
            Recreate(true, nullptr);
            return;
        }
    }
    if ((changeFlags & (1 | 2 | 8)) != 0)
    {
        // A collider on the body's own game object moves with the body; its shape only changes
        // with the scale.
        Rigidbody2D* attached = GetAttachedRigidbody();
        // On the body's own object, flags 1 return here, while flags 9 contain bit 8 and lead to
        // new fixtures.
        if (attached != nullptr && attached->GetGameObjectPtr() == GetGameObjectPtr() && (changeFlags & 8) == 0)
            return;
        Recreate(true, nullptr);
    }
}

void Collider2D::OnLayersChanged()
{
    // The fixtures carry no layer of their own, so they can stay; Refilter makes Box2D test their
    // contacts against the filter again.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
}

void Collider2D::RegisterClass()
{
    // The base record must exist before a class names it as its base.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Collider2D), &ProduceNothing, true);
}

void Collider2D::InitializeClass()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &OnCollider2DTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kLayerChanged, &OnCollider2DLayersChanged, kMessageParameterNone);
}

void Collider2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &Collider2D::RegisterClass, &Collider2D::InitializeClass, nullptr, nullptr); }
