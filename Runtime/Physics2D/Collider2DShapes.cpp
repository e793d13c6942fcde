/*
 * Turns the box, circle, edge and polygon colliders into Box2D shapes. Each Create gets its body
 * and matrix from Collider2D, moves its stored points into the body's frame, checks them there,
 * and either calls SetShapeInvalid or passes the shapes to CreateFixtures. The checks run after
 * the transform because scale can make a good stored shape too small or not finite. Setters store
 * the value and call Recreate, so old fixtures go before new ones are made. Polygon paths take a
 * longer way, through a tessellator that cuts them into convex pieces small enough for Box2D.
 */
#include "Runtime/Physics2D/Collider2DShapes.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "Platform/Tessellation/PolygonTessellator.h"
#include "Runtime/Core/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Textures/Sprite.h"

namespace
{
// Both limits are squared distances in the body's frame: about 0.0071 units between edge points
// and 0.005 between polygon points.
constexpr float kEdgeWeldSquared2D = 0.000050249997f;
constexpr float kPolygonWeldSquared2D = 0.000025f;

// Treats the point as lying at z = 0 and drops the resulting z, so a rotation out of the plane
// flattens the shape.
Vector2f TransformShapePoint2D(const Matrix4x4f& m, const Vector2f& p)
{
    return {m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)};
}

float DistanceSquared2D(const Vector2f& a, const Vector2f& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

bool IsShapeColliderActive2D(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool IsFiniteVector2D(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The game object's local bounds for fitting a collider: its sprite's, else its mesh's.
bool LocalBoundsForFitting2D(const Component& collider, AABB& bounds)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    // A renderer without a sprite doesn't end the search; the mesh is tried next. When neither is
    // found, bounds is left as it was.
    if (auto* renderer = static_cast<SpriteRenderer*>(gameObject->GetComponentDerivedFrom(SpriteRenderer::kClassID)))
        if (const Sprite* sprite = renderer->GetSprite())
        {
            bounds = sprite->GetBounds();
            return true;
        }
    if (auto* filter = static_cast<MeshFilter*>(gameObject->GetComponentDerivedFrom(MeshFilter::kClassID)))
        if (Mesh* mesh = filter->GetSharedMesh())
        {
            bounds = mesh->GetLocalAABB();
            return true;
        }
    return false;
}

// Sine gives x and cosine gives y, so the first corner is at the top and the rest follow
// clockwise. With radius 1 around the origin they start (0, 1), (0.95, 0.31).
std::vector<PolygonPathList::Path> Pentagon2D(float radius, const Vector2f& center)
{
    PolygonPathList::Path path;
    for (int i = 0; i < 5; ++i)
    {
        const float a = static_cast<float>(i) * 2.0f * 3.14159265f / 5.0f;
        path.push_back({center.x + radius * std::sin(a), center.y + radius * std::cos(a)});
    }
    return {path};
}

// The stored polygon: "m_Poly" of type "Polygon2D", its paths "m_Paths".
struct Polygon2DTransfer
{
    // A reference, so a reading transfer fills the caller's vector directly.
    std::vector<std::vector<Vector2f>>& paths;
    static const char* GetTypeString() { return "Polygon2D"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(paths, "m_Paths");
    }
};

void ReplacePaths2D(PolygonPathList& list, const std::vector<PolygonPathList::Path>& paths)
{
    // The count is set first so that each index exists when SetPath is called.
    list.SetPathCount(static_cast<int>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i)
        list.SetPath(static_cast<int>(i), paths[i]);
}
} // namespace

// --- Box ----------------------------------------------------------------------------------------

BoxCollider2D::BoxCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

template <class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The box adds no pointers of its own, so a PPtr remap is done after the base part.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
}

void BoxCollider2D::Reset()
{
    Super::Reset();
    m_Size = {1.0f, 1.0f};
    m_Center = {};
}

// One non-finite component resets the whole size to 1 by 1. Otherwise each side is raised to at
// least 0.0001 on its own: (-2, 3) becomes (0.0001, 3).
void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!IsFiniteVector2D(m_Size))
        m_Size = {1.0f, 1.0f};
    else
        m_Size = {std::max(m_Size.x, 0.0001f), std::max(m_Size.y, 0.0001f)};
    if (!IsFiniteVector2D(m_Center))
        m_Center = {};
}

void BoxCollider2D::ResetFittedToObject()
{
    AABB bounds;
    if (LocalBoundsForFitting2D(*this, bounds))
    {
        // The extent is half the size, hence the factor 2.
        m_Size = {2.0f * bounds.m_Extent.x, 2.0f * bounds.m_Extent.y};
        m_Center = {bounds.m_Center.x, bounds.m_Center.y};
    }
    else
    {
        m_Size = {1.0f, 1.0f};
        m_Center = {};
    }
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    m_Size = size;
    // Must come before Recreate, which builds the fixture from the corrected fields.
    CheckConsistency();
    Recreate(true, nullptr);
}

void BoxCollider2D::SetCenter(const Vector2f& center)
{
    m_Center = center;
    CheckConsistency();
    Recreate(true, nullptr);
}

// Each corner is transformed by itself, so the skew that a rotated child gets under an unevenly
// scaled parent is kept. Example on the object's own body with scale 2: size (2, 4) and centre (1,
// 0) give corners from (0, -2) to (2, 2), which become (0, -4) to (4, 4).
void BoxCollider2D::Create(const Rigidbody2D* ignoreBody)
{
    if (!IsShapeColliderActive2D(*this))
        return;
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndShapeMatrix(ignoreBody, matrix);
    const float hw = m_Size.x * 0.5f, hh = m_Size.y * 0.5f;
    const Vector2f corners[4] = {
        TransformShapePoint2D(matrix, {m_Center.x - hw, m_Center.y - hh}), TransformShapePoint2D(matrix, {m_Center.x + hw, m_Center.y - hh}),
        TransformShapePoint2D(matrix, {m_Center.x + hw, m_Center.y + hh}), TransformShapePoint2D(matrix, {m_Center.x - hw, m_Center.y + hh})};
    // Box2D's Set asserts on degenerate points, so they are tested first. A box 0.04 wide and 1
    // high ends here: its corners merge in pairs and only two points remain.
    if (!IsValidPolygon2D(corners, 4))
    {
        SetShapeInvalid();
        return;
    }
    b2Vec2 points[4];
    for (int i = 0; i < 4; ++i)
        points[i].Set(corners[i].x, corners[i].y);
    b2PolygonShape shape;
    // A mirroring scale reverses the corner order, which does no harm, as Set builds its own
    // counter-clockwise hull.
    shape.Set(points, 4);
    b2FixtureDef definition;
    definition.shape = &shape;
    CreateFixtures(definition, body, nullptr);
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)
template void BoxCollider2D::Transfer(BinaryWriteTransfer&);
template void BoxCollider2D::Transfer(BinaryReadTransfer&);
template void BoxCollider2D::Transfer(PPtrRemapTransfer&);
template void BoxCollider2D::Transfer(TypeTreeBuildTransfer&);

// --- Circle -------------------------------------------------------------------------------------

CircleCollider2D::CircleCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

template <class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center", kMetaFlowMappingStyle);
}

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = {};
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN fails the comparison and so becomes 0.0001, while infinity is cut to 1000000.
    m_Radius = m_Radius >= 0.0001f ? std::min(m_Radius, 1000000.0f) : 0.0001f;
    if (!IsFiniteVector2D(m_Center))
        m_Center = {};
}

void CircleCollider2D::ResetFittedToObject()
{
    AABB bounds;
    if (LocalBoundsForFitting2D(*this, bounds))
    {
        // Takes the larger half side: extents (2, 1) give radius 2, which spans the long side but
        // leaves the corners of the bounds outside.
        m_Radius = std::clamp(std::max(bounds.m_Extent.x, bounds.m_Extent.y), 0.0001f, 1000000.0f);
        m_Center = {bounds.m_Center.x, bounds.m_Center.y};
    }
    else
    {
        m_Radius = 0.5f;
        m_Center = {};
    }
}

void CircleCollider2D::SetRadius(float radius)
{
    m_Radius = radius;
    CheckConsistency();
    Recreate(true, nullptr);
}

void CircleCollider2D::SetCenter(const Vector2f& center)
{
    m_Center = center;
    CheckConsistency();
    Recreate(true, nullptr);
}

void CircleCollider2D::Create(const Rigidbody2D* ignoreBody)
{
    if (!IsShapeColliderActive2D(*this))
        return;
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndShapeMatrix(ignoreBody, matrix);
    const Vector2f center = TransformShapePoint2D(matrix, m_Center);
    const Vector3f scale = GetGameObjectPtr()->GetTransformPtr()->GetLossyScale();
    // A circle can't become an ellipse, so the larger axis scale counts, without its sign: radius
    // 0.5 with scale (2, -3) gives 1.5. The scale is the object's world scale, whichever body was
    // found.
    const float radius = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
    // Tested before the clamp below, which would turn an infinite radius into a valid one and let
    // NaN through.
    if (!IsFiniteVector2D(center) || !std::isfinite(radius))
    {
        SetShapeInvalid();
        return;
    }
    b2CircleShape shape;
    shape.m_p.Set(center.x, center.y);
    shape.m_radius = std::clamp(radius, 0.0001f, 1000000.0f);
    b2FixtureDef definition;
    definition.shape = &shape;
    CreateFixtures(definition, body, nullptr);
}

IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)
template void CircleCollider2D::Transfer(BinaryWriteTransfer&);
template void CircleCollider2D::Transfer(BinaryReadTransfer&);
template void CircleCollider2D::Transfer(PPtrRemapTransfer&);
template void CircleCollider2D::Transfer(TypeTreeBuildTransfer&);

// --- Edge ---------------------------------------------------------------------------------------

EdgeCollider2D::EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode)
{
    m_Points = {{-0.5f, 0.0f}, {0.5f, 0.0f}};
}

template <class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Points, "m_Points");
}

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_Points = {{-0.5f, 0.0f}, {0.5f, 0.0f}};
}

// Lays one segment along the horizontal middle of the bounds: centre (1, 2) with extent (3, 1)
// gives (-2, 2) to (4, 2). The fallback is the same unit segment that Reset sets.
void EdgeCollider2D::ResetFittedToObject()
{
    AABB bounds;
    if (LocalBoundsForFitting2D(*this, bounds) && bounds.m_Extent.x >= kEdgeWeldSquared2D)
        m_Points = {{bounds.m_Center.x - bounds.m_Extent.x, bounds.m_Center.y}, {bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.y}};
    else
        m_Points = {{-0.5f, 0.0f}, {0.5f, 0.0f}};
}

// On null or fewer than two points it returns false and keeps the old points. True means only that
// the points were stored: Create may still reject them, which IsShapeInvalid then shows.
bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.assign(points, points + count);
    Recreate(true, nullptr);
    return true;
}

void EdgeCollider2D::Create(const Rigidbody2D* ignoreBody)
{
    if (!IsShapeColliderActive2D(*this))
        return;
    // SetPoints never stores so few, but loaded data can.
    if (m_Points.size() < 2)
    {
        SetShapeInvalid();
        return;
    }
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndShapeMatrix(ignoreBody, matrix);
    std::vector<Vector2f> kept;
    kept.reserve(m_Points.size());
    for (const Vector2f& point : m_Points)
    {
        const Vector2f p = TransformShapePoint2D(matrix, point);
        // One bad point rejects the whole line, whereas a polygon collider loses only the path
        // concerned.
        if (!IsFiniteVector2D(p))
        {
            SetShapeInvalid();
            return;
        }
        // Measured from the last point kept, not the previous one in the list, so small steps add
        // up. For x = 0, 0.005, 0.01 the second is dropped (0.000025) and the third is kept
        // (0.0001).
        if (kept.empty() || DistanceSquared2D(p, kept.back()) > kEdgeWeldSquared2D)
            kept.push_back(p);
    }
    // Points that all fall together leave no segment to build.
    if (kept.size() < 2)
    {
        SetShapeInvalid();
        return;
    }
    // Box2D 2.4's chains collide on one side only: each segment is its own two-sided edge.
    std::vector<b2EdgeShape> segments(kept.size() - 1);
    std::vector<const b2Shape*> shapes;
    for (size_t i = 0; i + 1 < kept.size(); ++i)
    {
        segments[i].SetTwoSided(b2Vec2(kept[i].x, kept[i].y), b2Vec2(kept[i + 1].x, kept[i + 1].y));
        // The segments vector has its full size already. Growing it after this point would leave
        // these pointers dangling.
        shapes.push_back(&segments[i]);
    }
    b2FixtureDef definition;
    CreateFixtures(definition, body, &shapes);
}

IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)
template void EdgeCollider2D::Transfer(BinaryWriteTransfer&);
template void EdgeCollider2D::Transfer(BinaryReadTransfer&);
template void EdgeCollider2D::Transfer(PPtrRemapTransfer&);
template void EdgeCollider2D::Transfer(TypeTreeBuildTransfer&);

// --- Polygon ------------------------------------------------------------------------------------

PolygonColliderBase2D::PolygonColliderBase2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

// Works in three steps: clean each path and add it as a contour, tessellate all contours together,
// then turn each piece that passes the checks into a shape. The shapes become separate fixtures of
// this one collider.
void PolygonColliderBase2D::Create(const Rigidbody2D* ignoreBody)
{
    if (!IsShapeColliderActive2D(*this))
        return;
    const PolygonPathList& paths = GetPaths();
    // No paths at all counts as an empty collider, not an invalid one, so the flag stays clear.
    if (paths.GetPathCount() == 0)
        return;
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndShapeMatrix(ignoreBody, matrix);
    PolygonTessellator tessellator;
    int contours = 0;
    std::vector<Vector2f> kept;
    // Each path on its own: a short or damaged path is left out, the others still count.
    for (const PolygonPathList::Path& path : paths.GetPaths())
    {
        if (path.size() < 3)
            continue;
        kept.clear();
        bool usable = true;
        for (const Vector2f& point : path)
        {
            const Vector2f p = TransformShapePoint2D(matrix, point);
            // The second test limits points to 1000000 units from the origin of the body's frame.
            if (!IsFiniteVector2D(p) || p.x * p.x + p.y * p.y > 1e12f)
            {
                usable = false;
                break;
            }
            if (kept.empty() || DistanceSquared2D(p, kept.back()) > kPolygonWeldSquared2D)
                kept.push_back(p);
        }
        if (!usable || kept.size() < 3)
            continue;
        // The vector is cleared and refilled for the next path, so AddContour has to copy the
        // points. The stride lets it read x and y straight from the Vector2f array.
        tessellator.AddContour(&kept[0].x, sizeof(Vector2f), static_cast<int>(kept.size()));
        ++contours;
    }
    std::vector<b2PolygonShape> pieces;
    // With the odd rule, an area counts as solid when an odd number of contours enclose it: a 2 by
    // 2 square inside a 4 by 4 one cuts a hole, whichever way either path winds. The vertex limit
    // keeps each piece within what a b2PolygonShape can hold.
    if (contours > 0 && tessellator.Tessellate(PolygonTessellator::kWindingOdd, b2_maxPolygonVertices))
    {
        const int size = tessellator.GetPolygonSize();
        const int* elements = tessellator.GetElements();
        const float* vertices = tessellator.GetVertices();
        pieces.reserve(static_cast<size_t>(tessellator.GetElementCount()));
        for (int e = 0; e < tessellator.GetElementCount(); ++e)
        {
            Vector2f corners[b2_maxPolygonVertices];
            int count = 0;
            for (int i = 0; i < size; ++i)
            {
                // Each piece owns size slots, and unused ones hold kUndefined. With size 8, piece
                // 2 starts at slot 16; if it is a triangle it fills 16 to 18 and the loop stops at
                // 19.
                const int index = elements[e * size + i];
                if (index == PolygonTessellator::kUndefined)
                    break;
                // Vertices are stored as x, y pairs: index 3 reads entries 6 and 7.
                const Vector2f p{vertices[index * 2], vertices[index * 2 + 1]};
                if (count == 0 || DistanceSquared2D(p, corners[count - 1]) > kPolygonWeldSquared2D)
                    corners[count++] = p;
            }
            // A sliver is skipped by itself; the collider becomes invalid only when no piece is
            // left.
            if (count <= 2 || !IsValidPolygon2D(corners, count))
                continue;
            b2Vec2 points[b2_maxPolygonVertices];
            for (int i = 0; i < count; ++i)
                points[i].Set(corners[i].x, corners[i].y);
            pieces.emplace_back();
            pieces.back().Set(points, count);
        }
    }
    if (pieces.empty())
    {
        SetShapeInvalid();
        return;
    }
    // The pointers are collected only now, when pieces no longer grows.
    std::vector<const b2Shape*> shapes;
    for (const b2PolygonShape& piece : pieces)
        shapes.push_back(&piece);
    b2FixtureDef definition;
    CreateFixtures(definition, body, &shapes);
}

PolygonCollider2D::PolygonCollider2D(MemoryLabel label, ObjectCreationMode mode) : PolygonColliderBase2D(label, mode)
{
    ReplacePaths2D(m_Poly, Pentagon2D(1.0f, {}));
}

template <class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // Works on a copy, because new paths enter m_Poly through ReplacePaths2D. Only a reading
    // transfer puts the copy back.
    std::vector<std::vector<Vector2f>> paths = m_Poly.GetPaths();
    Polygon2DTransfer poly{paths};
    transfer.Transfer(poly, "m_Poly");
    if constexpr (TransferFunction::IsReading())
        ReplacePaths2D(m_Poly, paths);
}

void PolygonCollider2D::Reset()
{
    Super::Reset();
    ReplacePaths2D(m_Poly, Pentagon2D(1.0f, {}));
}

// Tries three sources in turn: the outline of the sprite, a pentagon around the bounds of the
// sprite or mesh, and a unit pentagon.
void PolygonCollider2D::ResetFittedToObject()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr)
        if (auto* renderer = static_cast<SpriteRenderer*>(gameObject->GetComponentDerivedFrom(SpriteRenderer::kClassID)))
            if (const Sprite* sprite = renderer->GetSprite())
            {
                PolygonPathList outline;
                outline.GenerateFromSprite(*sprite, {}, 0.25f, 200, true);
                // An empty outline is thrown away, so the collider is not left without paths.
                if (outline.GetPathCount() > 0)
                {
                    m_Poly = outline;
                    return;
                }
            }
    AABB bounds;
    if (LocalBoundsForFitting2D(*this, bounds))
    {
        const float radius = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
        // A zero radius would put all five corners on one point, so 1 is used instead. Extents (3,
        // 1) around (1, 0) give radius 3 and a first corner at (1, 3).
        ReplacePaths2D(m_Poly, Pentagon2D(radius > 0.0f ? radius : 1.0f, {bounds.m_Center.x, bounds.m_Center.y}));
    }
    else
        ReplacePaths2D(m_Poly, Pentagon2D(1.0f, {}));
}

// Paths are stored unchecked, and Create later skips those it can't use. An empty list removes the
// fixtures without marking the shape invalid.
void PolygonCollider2D::SetPaths(const std::vector<PolygonPathList::Path>& paths)
{
    ReplacePaths2D(m_Poly, paths);
    Recreate(true, nullptr);
}

IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)
template void PolygonCollider2D::Transfer(BinaryWriteTransfer&);
template void PolygonCollider2D::Transfer(BinaryReadTransfer&);
template void PolygonCollider2D::Transfer(PPtrRemapTransfer&);
template void PolygonCollider2D::Transfer(TypeTreeBuildTransfer&);

// --- Registration -------------------------------------------------------------------------------

void BoxCollider2D::RegisterClass()
{
    // Each class here makes sure its base is registered before itself, so the order in which the
    // classes are registered doesn't matter.
    if (Object::ClassIDToClassRecord(Collider2D::kClassID) == nullptr)
        Collider2D::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider2D::kClassID, kClassName, sizeof(BoxCollider2D), &ProduceObjectOfClass<BoxCollider2D>, false);
}
void BoxCollider2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &BoxCollider2D::RegisterClass, nullptr, nullptr, nullptr); }

void CircleCollider2D::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Collider2D::kClassID) == nullptr)
        Collider2D::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider2D::kClassID, kClassName, sizeof(CircleCollider2D),
                              &ProduceObjectOfClass<CircleCollider2D>, false);
}
void CircleCollider2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &CircleCollider2D::RegisterClass, nullptr, nullptr, nullptr); }

void EdgeCollider2D::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Collider2D::kClassID) == nullptr)
        Collider2D::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider2D::kClassID, kClassName, sizeof(EdgeCollider2D), &ProduceObjectOfClass<EdgeCollider2D>, false);
}
void EdgeCollider2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &EdgeCollider2D::RegisterClass, nullptr, nullptr, nullptr); }

void PolygonColliderBase2D::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Collider2D::kClassID) == nullptr)
        Collider2D::RegisterClass();
    // Registered as abstract with ProduceNothing, so no object of this class itself can be made.
    Object::RegisterClassInfo(kClassID, Collider2D::kClassID, kClassName, sizeof(PolygonColliderBase2D), &ProduceNothing, true);
}

void PolygonCollider2D::RegisterClass()
{
    // May set off a chain: the polygon base registers Collider2D if needed, which in turn
    // registers Behaviour.
    if (Object::ClassIDToClassRecord(PolygonColliderBase2D::kClassID) == nullptr)
        PolygonColliderBase2D::RegisterClass();
    Object::RegisterClassInfo(kClassID, PolygonColliderBase2D::kClassID, kClassName, sizeof(PolygonCollider2D),
                              &ProduceObjectOfClass<PolygonCollider2D>, false);
}
void PolygonCollider2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &PolygonCollider2D::RegisterClass, nullptr, nullptr, nullptr); }
