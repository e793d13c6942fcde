// Colliders: the body and frame the fixtures go on, the material, degenerate shapes (no fixture,
// the invalid flag, no log), the tessellated polygon and its damaged paths.
#include <cmath>

#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
class Collider2DTest : public Physics2DTest
{
};

using Path2D = PolygonPathList::Path;

// The C of the contact tests too: an outline of 8 corners with two reflex corners.
Path2D CShape2D() { return {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {3, 2}, {3, 3}, {0, 3}}; }

// Sums the areas of the pieces: a shape's mass at density 1 equals its area, so the total can be
// compared however many pieces a collider was cut into. Pieces that overlap or leave a gap would
// show as a wrong sum.
float FixtureArea2D(const Collider2D& collider)
{
    float area = 0.0f;
    for (b2Fixture* fixture : collider.GetFixtures())
    {
        b2MassData mass;
        fixture->GetShape()->ComputeMass(&mass, 1.0f);
        area += mass.mass;
    }
    return area;
}
} // namespace

TEST_F(Collider2DTest, FixturesGoOnTheNearestBodyInItsFrame)
{
    GameObject& loose = Make("Loose", {BoxCollider2D::kClassID}, 3.0f, 4.0f);
    BoxCollider2D& box = Get<BoxCollider2D>(loose);
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    EXPECT_EQ(box.GetFixtures()[0]->GetBody(), GetPhysics2DGroundBody());
    EXPECT_EQ(box.GetAttachedRigidbody(), nullptr);
    // The point is 0.2 from the centre (3, 4) on each axis, within the box's half size of 0.5.
    EXPECT_TRUE(box.OverlapPoint({3.2f, 4.2f})) << "on the ground body in world coordinates";
    EXPECT_FLOAT_EQ(box.GetFixtures()[0]->GetFriction(), 0.4f) << "no material anywhere";
    EXPECT_FLOAT_EQ(box.GetFixtures()[0]->GetRestitution(), 0.0f);

    // A body added to the object takes the collider over, the shape scaled by the world scale.
    loose.GetTransformPtr()->SetLocalScale({2.0f, 1.0f, 1.0f});
    AddComponent(loose, Rigidbody2D::kClassID);
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    EXPECT_EQ(box.GetAttachedRigidbody(), &Get<Rigidbody2D>(loose));
    // The unit box under the world scale (2, 1) covers 2 x 1 = 2.
    EXPECT_NEAR(FixtureArea2D(box), 2.0f, 1e-4f);

    // A child collider is expressed in the body's frame with its full world size.
    GameObject& child = Make("Child", {CircleCollider2D::kClassID}, 5.0f, 4.0f);
    child.GetTransformPtr()->SetParent(loose.GetTransformPtr());
    // The local scale is set after the parent, so the child's world scale is the parent's (2, 1)
    // whatever SetParent made of the local one.
    child.GetTransformPtr()->SetLocalScale({1.0f, 1.0f, 1.0f}); // world scale (2, 1)
    CircleCollider2D& circle = Get<CircleCollider2D>(child);
    ASSERT_EQ(circle.GetFixtures().size(), 1u);
    EXPECT_EQ(circle.GetAttachedRigidbody(), &Get<Rigidbody2D>(loose));
    const auto* shape = static_cast<const b2CircleShape*>(circle.GetFixtures()[0]->GetShape());
    // The child's centre is at x = 5 and the body at x = 3, so the circle sits at 5 - 3 = 2 in the
    // body's frame.
    EXPECT_NEAR(shape->m_p.x, 2.0f, 1e-4f);
    EXPECT_NEAR(shape->m_radius, 1.0f, 1e-4f) << "radius times the larger world scale";

    // The material decides friction and bounciness, clamped as stored.
    auto* material = static_cast<PhysicsMaterial2D*>(Object::Produce(PhysicsMaterial2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    material->Reset();
    material->SetFriction(-1.0f);
    material->SetBounciness(1.5f);
    box.SetMaterial(material);
    EXPECT_FLOAT_EQ(box.GetFixtures()[0]->GetFriction(), 0.0f);
    EXPECT_FLOAT_EQ(box.GetFixtures()[0]->GetRestitution(), 1.0f);
    // The box lets go of the material before it is destroyed, so the collider is not left
    // referring to a dead object when it is rebuilt below.
    box.SetMaterial(nullptr);
    Object::DestroySingleObject(material);

    // Disabled: no fixtures; enabled again: fixtures.
    box.SetEnabled(false);
    EXPECT_TRUE(box.GetFixtures().empty());
    box.SetEnabled(true);
    EXPECT_EQ(box.GetFixtures().size(), 1u);
}

TEST_F(Collider2DTest, DegenerateShapesMakeNoFixtureSetTheFlagAndLogNothing)
{
    // Declared before the first shape is made, so the check at the end covers the box, the edge
    // and the polygon together.
    CapturedReports reports;
    GameObject& box = Make("Box", {BoxCollider2D::kClassID});
    // The width is raised tenfold to 0.0001 and is still too thin for a fixture: the clamp alone
    // does not make a size usable.
    Get<BoxCollider2D>(box).SetSize({0.00001f, 1.0f});
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(box).GetSize().x, 0.0001f) << "raised by the check";
    EXPECT_TRUE(Get<BoxCollider2D>(box).GetFixtures().empty());
    EXPECT_TRUE(Get<BoxCollider2D>(box).IsShapeInvalid());

    GameObject& edge = Make("Edge", {EdgeCollider2D::kClassID});
    // Two equal points pass the count check, so SetPoints accepts them, but their segment has no
    // length.
    const Vector2f same[2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
    EXPECT_TRUE(Get<EdgeCollider2D>(edge).SetPoints(same, 2));
    EXPECT_TRUE(Get<EdgeCollider2D>(edge).GetFixtures().empty());
    EXPECT_TRUE(Get<EdgeCollider2D>(edge).IsShapeInvalid());
    EXPECT_FALSE(Get<EdgeCollider2D>(edge).SetPoints(same, 1)) << "fewer than 2 points are refused";

    GameObject& polygon = Make("Polygon", {PolygonCollider2D::kClassID});
    // The legs are 0.03 and the long side about 0.042, so each pair of corners is closer than
    // 0.05.
    Get<PolygonCollider2D>(polygon).SetPaths({{{0.0f, 0.0f}, {0.03f, 0.0f}, {0.0f, 0.03f}}});
    EXPECT_TRUE(Get<PolygonCollider2D>(polygon).GetFixtures().empty()) << "a triangle within 0.05";
    EXPECT_TRUE(Get<PolygonCollider2D>(polygon).IsShapeInvalid());
    EXPECT_TRUE(reports.Empty()) << reports.Text();

    // A valid shape clears the flag.
    Get<BoxCollider2D>(box).SetSize({1.0f, 1.0f});
    EXPECT_FALSE(Get<BoxCollider2D>(box).IsShapeInvalid());
    EXPECT_EQ(Get<BoxCollider2D>(box).GetFixtures().size(), 1u);
}

TEST_F(Collider2DTest, EdgeSegmentsCollideFromBothSides)
{
    GameObject& edge = Make("Edge", {EdgeCollider2D::kClassID});
    const Vector2f points[3] = {{-5.0f, 0.0f}, {0.0f, 0.0f}, {5.0f, 0.0f}};
    Get<EdgeCollider2D>(edge).SetPoints(points, 3);
    // Three points make two segments, with one fixture each.
    EXPECT_EQ(Get<EdgeCollider2D>(edge).GetFixtures().size(), 2u);
    // A ball below the edge thrown upwards stops under it.
    GameObject& ball = Make("Ball", {Rigidbody2D::kClassID, CircleCollider2D::kClassID}, 0.0f, -2.0f);
    // Without gravity the edge is what can stop the ball. It has 2 units to climb at 10 per
    // second, so over 30 steps it would pass y = 0 with any step longer than about 0.007 s. At x =
    // 0 it meets the point the two segments share.
    Get<Rigidbody2D>(ball).SetGravityScale(0.0f);
    Get<Rigidbody2D>(ball).SetVelocity({0.0f, 10.0f});
    Step(30);
    EXPECT_LT(ball.GetTransformPtr()->GetPosition().y, 0.0f);
}

TEST_F(Collider2DTest, PolygonsTessellateUnderTheOddRuleIntoConvexPieces)
{
    struct Case
    {
        const char* what;
        std::vector<Path2D> paths;
        // A lower bound, so the test does not depend on exactly how the outline is cut.
        size_t minFixtures;
        float area;
        Vector2f inside, outside;
    };
    // The triangle contains (0.1, 0.1), the outside point of its case, so a path that was kept
    // instead of dropped would be noticed. The NaN path uses the same point.
    const Path2D far = {{0.0f, 0.0f}, {2000000.0f, 0.0f}, {0.0f, 1.0f}};
    const Path2D nan = {{0.0f, 0.0f}, {NAN, 0.0f}, {0.0f, 1.0f}};
    const Path2D square = {{10, 10}, {11, 10}, {11, 11}, {10, 11}};
    // The C is 3 x 3 less its 2 x 1 notch, 7; the holed square is 16 - 4 = 12. Its point (2, 2)
    // lies within two outlines, an even number, and so counts as outside although both wind the
    // same way. In the last three cases the bad path is dropped and the unit square beside it
    // still gives area 1.
    const std::vector<Case> cases = {
        {"a C", {CShape2D()}, 2, 7.0f, {0.5f, 1.5f}, {2.0f, 1.5f}},
        {"a square with a hole wound the same way", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, 2, 12.0f, {0.5f, 0.5f}, {2.0f, 2.0f}},
        {"a first path of two points", {{{0, 0}, {1, 0}}, square}, 1, 1.0f, {10.5f, 10.5f}, {0.5f, 0.1f}},
        {"a path with a point 2,000,000 away", {far, square}, 1, 1.0f, {10.5f, 10.5f}, {0.1f, 0.1f}},
        {"a path with a NaN", {nan, square}, 1, 1.0f, {10.5f, 10.5f}, {0.1f, 0.1f}},
    };
    for (const Case& c : cases)
    {
        GameObject& polygon = Make(c.what, {PolygonCollider2D::kClassID});
        PolygonCollider2D& collider = Get<PolygonCollider2D>(polygon);
        collider.SetPaths(c.paths);
        EXPECT_GE(collider.GetFixtures().size(), c.minFixtures) << c.what;
        // Box2D allows a polygon 8 vertices by default, so bigger pieces have to be split further.
        for (b2Fixture* fixture : collider.GetFixtures())
            EXPECT_LE(static_cast<const b2PolygonShape*>(fixture->GetShape())->m_count, 8) << c.what;
        EXPECT_NEAR(FixtureArea2D(collider), c.area, 1e-3f) << c.what;
        EXPECT_TRUE(collider.OverlapPoint(c.inside)) << c.what;
        EXPECT_FALSE(collider.OverlapPoint(c.outside)) << c.what;
        // The object's id stays in m_Objects; TearDown finds no object for it and passes on.
        DestroyObjectChecked(&polygon);
    }
    // With no usable path at all, nothing is made.
    GameObject& none = Make("None", {PolygonCollider2D::kClassID});
    Get<PolygonCollider2D>(none).SetPaths({far});
    EXPECT_TRUE(Get<PolygonCollider2D>(none).GetFixtures().empty());
    EXPECT_TRUE(Get<PolygonCollider2D>(none).IsShapeInvalid());
}

// A plain TEST without the fixture class: the function works on points alone and needs no world.
TEST(PolygonValidity2DTest, MirrorsTheHullBox2DBuilds)
{
    const Vector2f square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vector2f line[3] = {{0, 0}, {1, 0}, {2, 0}};
    // Both other points are 0.04 from the first and merge into it, although they are about 0.057
    // from each other.
    const Vector2f close[3] = {{0, 0}, {0.04f, 0}, {0, 0.04f}};
    // The hull of these points has just 4 corners, so it is the number of points passed in that is
    // refused, not the number left after the hull is built.
    const Vector2f nine[9] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {1, 1}};
    EXPECT_TRUE(IsValidPolygon2D(square, 4));
    EXPECT_FALSE(IsValidPolygon2D(line, 3)) << "no area";
    EXPECT_FALSE(IsValidPolygon2D(close, 3)) << "welded to one point";
    EXPECT_FALSE(IsValidPolygon2D(nine, 9)) << "more than 8";
    EXPECT_FALSE(IsValidPolygon2D(square, 2));
}
