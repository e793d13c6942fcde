// Queries: raycasts from inside a collider, order along the segment, triggers, layers, depth and
// the ray intersection into a caller's buffer.
#include <cmath>

#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
// The fixture adds nothing to Physics2DTest but a suite name. Each test builds its scene with Make
// and queries the manager without calling Step, so a collider, and a later change to its layer,
// depth or trigger flag, must show up in queries at once.
class Queries2DTest : public Physics2DTest
{
};
} // namespace

TEST_F(Queries2DTest, ARaycastFromInsideABoxReportsItFirstWithFractionZero)
{
    // Far is made before Near, so the order checked below can only come from sorting by fraction,
    // not from the order of creation.
    Make("Inside", {BoxCollider2D::kClassID}, 0.0f, 0.0f);
    Make("Far", {BoxCollider2D::kClassID}, 6.0f, 0.0f);
    Make("Near", {CircleCollider2D::kClassID}, 3.0f, 0.0f);
    std::vector<RaycastHit2DRecord> hits;
    Physics2DManager& manager = *GetPhysics2DManager();
    ASSERT_EQ(manager.Raycast({0.0f, 0.0f}, {10.0f, 0.0f}, 0xFFFFFFFFu, -INFINITY, INFINITY, hits), 3);
    EXPECT_STREQ(hits[0].collider->GetGameObjectPtr()->GetName(), "Inside");
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_FLOAT_EQ(hits[0].normal.x, -1.0f) << "back along the segment";
    EXPECT_STREQ(hits[1].collider->GetGameObjectPtr()->GetName(), "Near");
    // The circle at x = 3 is first met at x = 2.5, which is 2.5 / 10 = 0.25 of the segment.
    // Fraction is relative to the segment, distance is in world units.
    EXPECT_NEAR(hits[1].fraction, 0.25f, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 2.5f, 1e-4f);
    EXPECT_STREQ(hits[2].collider->GetGameObjectPtr()->GetName(), "Far");

    // A zero-length segment: only what contains the point, normal (0, 0).
    ASSERT_EQ(manager.Raycast({3.0f, 0.0f}, {3.0f, 0.0f}, 0xFFFFFFFFu, -INFINITY, INFINITY, hits), 1);
    // With no length there is no direction to point back along, so the normal is zero instead of
    // the result of normalising a zero vector.
    EXPECT_EQ(hits[0].normal, (Vector2f{0.0f, 0.0f}));
}

TEST_F(Queries2DTest, TriggersLayersAndDepthFilterTheHits)
{
    GameObject& trigger = Make("Trigger", {BoxCollider2D::kClassID}, 2.0f, 0.0f);
    Get<BoxCollider2D>(trigger).SetIsTrigger(true);
    GameObject& layered = Make("Layered", {BoxCollider2D::kClassID}, 4.0f, 0.0f);
    layered.SetLayer(31);
    GameObject& deep = Make("Deep", {BoxCollider2D::kClassID}, 6.0f, 0.0f);
    deep.GetTransformPtr()->SetPosition({6.0f, 0.0f, 5.0f});
    std::vector<RaycastHit2DRecord> hits;
    Physics2DManager& manager = *GetPhysics2DManager();
    // All three lie inside the depth range -1 to 10: two at z = 0 and Deep at z = 5.
    EXPECT_EQ(manager.Raycast({0.0f, 0.0f}, {10.0f, 0.0f}, 0xFFFFFFFFu, -1.0f, 10.0f, hits), 3);
    EXPECT_EQ(manager.Raycast({0.0f, 0.0f}, {10.0f, 0.0f}, 1u << 31, -1.0f, 10.0f, hits), 1) << "layer 31 matches bit 31";
    // Taken literally, no depth is both above 1 and below -1. The bounds are put in order first,
    // giving -1 to 1, which keeps the two colliders at z = 0 and drops Deep at z = 5.
    EXPECT_EQ(manager.Raycast({0.0f, 0.0f}, {10.0f, 0.0f}, 0xFFFFFFFFu, 1.0f, -1.0f, hits), 2) << "the depth range, swapped";
    m_Settings->SetRaycastsHitTriggers(false);
    EXPECT_EQ(manager.Raycast({0.0f, 0.0f}, {10.0f, 0.0f}, 0xFFFFFFFFu, -1.0f, 10.0f, hits), 2);
    std::vector<Collider2D*> colliders;
    // The point is the trigger's own centre, so the raycast setting hides triggers from overlap
    // queries too.
    EXPECT_EQ(manager.OverlapPoint({2.0f, 0.0f}, 0xFFFFFFFFu, -INFINITY, INFINITY, colliders), 0);
}

TEST_F(Queries2DTest, TheRayIntersectionReturnsTheNearestAlongTheRay)
{
    for (float z : {1.0f, 2.0f, 3.0f})
    {
        GameObject& sprite = Make("Sprite", {BoxCollider2D::kClassID});
        sprite.GetTransformPtr()->SetPosition({0.0f, 0.0f, z});
    }
    Physics2DManager& manager = *GetPhysics2DManager();
    RaycastHit2DRecord one[1];
    // Three colliders lie on the ray but the buffer holds one. The nearest must be kept, whatever
    // order they are found in: from z = -10 to the sprite at z = 1 is a distance of 11.
    ASSERT_EQ(manager.GetRayIntersectionNonAlloc({0.1f, 0.1f, -10.0f}, {0.0f, 0.0f, 1.0f}, INFINITY, 0xFFFFFFFFu, one, 1), 1);
    EXPECT_FLOAT_EQ(one[0].collider->GetGameObjectPtr()->GetTransformPtr()->GetPosition().z, 1.0f);
    EXPECT_NEAR(one[0].distance, 11.0f, 1e-3f);
    std::vector<RaycastHit2DRecord> hits;
    ASSERT_EQ(manager.GetRayIntersection({0.1f, 0.1f, 10.0f}, {0.0f, 0.0f, -1.0f}, INFINITY, 0xFFFFFFFFu, hits), 3);
    EXPECT_FLOAT_EQ(hits[0].collider->GetGameObjectPtr()->GetTransformPtr()->GetPosition().z, 3.0f) << "from +z the largest z first";
    EXPECT_EQ(manager.GetRayIntersection({0.1f, 0.1f, 10.0f}, {1.0f, 0.0f, 0.0f}, INFINITY, 0xFFFFFFFFu, hits), 0) << "parallel to the plane";
    // A capacity of zero yields zero hits although the ray crosses all three sprites; the count
    // returned is what was written, not what was found.
    EXPECT_EQ(manager.GetRayIntersectionNonAlloc({0.1f, 0.1f, 10.0f}, {0.0f, 0.0f, -1.0f}, INFINITY, 0xFFFFFFFFu, one, 0), 0);
}
