// Bodies: the mass stays m_Mass whatever resets it, gravity pulls, the write-back order, a
// non-finite body is reset, sleeping bodies are not written, root motion.
#include <cmath>

#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
// Tests look at both sides of the link: the b2Body that Box2D simulates and the Transform it is
// written back to. Some change the b2Body directly to reach states that the component's own
// setters would not produce.
class Rigidbody2DTest : public Physics2DTest
{
};

Quaternionf AxisAngle2D(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
}
} // namespace

TEST_F(Rigidbody2DTest, ABoxOfMassTwoFallsWithItsMassKept)
{
    GameObject& box = Make("Box", {Rigidbody2D::kClassID}, 0.0f, 5.0f);
    Rigidbody2D& body = Get<Rigidbody2D>(box);
    // The mass is set while the body has no collider, so it has to survive the fixtures that are
    // added later.
    body.SetMass(2.0f);
    AddComponent(box, BoxCollider2D::kClassID);
    Get<BoxCollider2D>(box).SetSize({2.0f, 1.0f});
    ASSERT_EQ(Get<BoxCollider2D>(box).GetFixtures().size(), 1u);
    // This pointer is used to the end of the test, so the setters below must change the existing
    // b2Body and not replace it.
    b2Body* b2 = body.GetBody();
    EXPECT_FLOAT_EQ(b2->GetMass(), 2.0f) << "the fixture's area (2) does not decide the mass";
    // Inertia of a 2 x 1 box of mass 2 about its centre: m (w^2 + h^2) / 12.
    EXPECT_NEAR(b2->GetInertia(), 2.0f * 5.0f / 12.0f, 1e-4f);
    // Every call that resets the mass in Box2D: the mass comes back.
    body.SetIsKinematic(true);
    // Box2D gives a kinematic body no mass and recomputes it from the fixtures on the way back to
    // dynamic, so the stored mass has to be applied again after the switch.
    body.SetIsKinematic(false);
    EXPECT_FLOAT_EQ(b2->GetMass(), 2.0f);
    body.SetFixedAngle(true);
    EXPECT_FLOAT_EQ(b2->GetMass(), 2.0f);
    EXPECT_FLOAT_EQ(b2->GetInertia(), 0.0f) << "fixed rotation has no inertia";
    body.SetFixedAngle(false);
    // Box2D recomputes the mass when a fixture with density is attached; without a correction the
    // circle would add its share.
    AddComponent(box, CircleCollider2D::kClassID);
    EXPECT_FLOAT_EQ(b2->GetMass(), 2.0f) << "a second collider";

    // 25 steps of 0.02 s are half a second: the box falls about 1.3 units, from 5 to roughly 3.7,
    // and reaches about -4.9 units per second.
    Step(25);
    EXPECT_LT(box.GetTransformPtr()->GetPosition().y, 4.0f) << "the transform follows the falling body";
    EXPECT_NEAR(body.GetVelocity().y, -9.81f * 0.5f, 0.2f);
}

TEST_F(Rigidbody2DTest, AChildBodyIsWrittenAfterItsParentAndAResetBodyIsAtTheOrigin)
{
    GameObject& parent = Make("Parent", {Rigidbody2D::kClassID, BoxCollider2D::kClassID}, 0.0f, 10.0f);
    GameObject& child = Make("Child", {Rigidbody2D::kClassID, CircleCollider2D::kClassID}, 3.0f, 10.0f);
    child.GetTransformPtr()->SetParent(parent.GetTransformPtr());
    Get<Rigidbody2D>(child).SetGravityScale(0.0f);
    // Ten steps drop the parent by about 0.2. Were the child written first, the parent's later
    // move would carry it down by the same amount.
    Step(10);
    // The parent fell, the child did not: written after the parent, it keeps its own pose.
    EXPECT_LT(parent.GetTransformPtr()->GetPosition().y, 9.9f);
    EXPECT_NEAR(child.GetTransformPtr()->GetPosition().y, 10.0f, 1e-4f);

    b2Body* b2 = Get<Rigidbody2D>(parent).GetBody();
    // Set on the b2Body directly, so the bad value reaches the next step without passing through
    // the Transform.
    b2->SetTransform(b2Vec2(NAN, 1.0f), 0.0f);
    Step();
    EXPECT_EQ(parent.GetTransformPtr()->GetPosition().x, 0.0f);
    // Only x was not a number, yet y goes back to 0 as well: the whole pose is reset, and the
    // falling speed with it.
    EXPECT_EQ(parent.GetTransformPtr()->GetPosition().y, 0.0f);
    EXPECT_EQ(b2->GetLinearVelocity().y, 0.0f);
}

TEST_F(Rigidbody2DTest, ASleepingBodyFollowsItsTransformAndIsNotOverwritten)
{
    GameObject& box = Make("Box", {Rigidbody2D::kClassID, BoxCollider2D::kClassID}, 1.0f, 2.0f);
    Rigidbody2D& body = Get<Rigidbody2D>(box);
    body.GetBody()->SetAwake(false);
    Step();
    // No Step follows before the checks, so the change of the Transform must reach the body
    // immediately.
    box.GetTransformPtr()->SetPosition({4.0f, 5.0f, 0.0f});
    EXPECT_FLOAT_EQ(body.GetBody()->GetPosition().x, 4.0f) << "moved from outside, the body follows";
    EXPECT_TRUE(body.GetBody()->IsAwake()) << "and wakes";
    body.SetSleepingMode(Rigidbody2D::kNeverSleep);
    // Putting the body to sleep by hand is separate from Box2D's permission to let it fall asleep;
    // the mode governs the permission, and that is what is checked.
    body.GetBody()->SetAwake(false);
    EXPECT_FALSE(body.GetBody()->IsSleepingAllowed());
}

TEST_F(Rigidbody2DTest, RootMotionMovesAKinematicBodyAndNeverGivesAnInfiniteVelocity)
{
    GameObject& kinematic = Make("Kinematic", {Rigidbody2D::kClassID}, 1.0f, 2.0f);
    Get<Rigidbody2D>(kinematic).SetIsKinematic(true);
    const Quaternionf tilted = AxisAngle2D(0.0f, 0.0f, 1.0f, 1.5707963f) * AxisAngle2D(1.0f, 0.0f, 0.0f, 0.4f);
    AnimatorMovePayload payload{{0.5f, -1.0f, 7.0f}, tilted, 1.0f, false};
    MessageData data;
    data.SetPointer(&payload, kMessageParameterRootMotion);
    kinematic.SendBuiltinMessage(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(payload.m_Handled);
    const b2Body* b2 = Get<Rigidbody2D>(kinematic).GetBody();
    // A kinematic body is placed at its target at once, 1 + 0.5 and 2 - 1, without a step. The z
    // part of the delta has no place in the plane.
    EXPECT_NEAR(b2->GetPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(b2->GetPosition().y, 1.0f, 1e-5f);
    EXPECT_NEAR(b2->GetAngle(), 1.5707963f, 1e-4f) << "only the turn about z is kept";

    // A dynamic body with no frame time (no time manager: the guarded inverse is 0).
    GameObject& dynamic = Make("Dynamic", {Rigidbody2D::kClassID});
    AnimatorMovePayload move{{0.5f, 0.0f, 0.0f}, Quaternionf::identity(), 0.0f, false};
    data.SetPointer(&move, kMessageParameterRootMotion);
    dynamic.SendBuiltinMessage(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(move.m_Handled);
    EXPECT_TRUE(std::isfinite(Get<Rigidbody2D>(dynamic).GetBody()->GetLinearVelocity().x));
    // A dynamic body gets the move as a velocity, delta times inverse frame time: 0.5 * 0 = 0,
    // where 0.5 / 0 would be infinite. The payload still counts as handled.
    EXPECT_EQ(Get<Rigidbody2D>(dynamic).GetBody()->GetLinearVelocity().x, 0.0f);

    AnimatorMovePayload taken{{5.0f, 5.0f, 0.0f}, Quaternionf::identity(), 0.0f, true};
    data.SetPointer(&taken, kMessageParameterRootMotion);
    kinematic.SendBuiltinMessage(kAnimatorMoveBuiltin, data);
    EXPECT_NEAR(b2->GetPosition().x, 1.5f, 1e-5f) << "a move already handled is not taken twice";
}

TEST_F(Rigidbody2DTest, RotateTowardsTakesTheShortWayAndRestoresTheSpin)
{
    GameObject& box = Make("Box", {Rigidbody2D::kClassID, BoxCollider2D::kClassID});
    Rigidbody2D& body = Get<Rigidbody2D>(box);
    // Without gravity, the requested turn is the only motion in the step.
    m_Settings->SetGravity({0.0f, 0.0f});
    body.GetBody()->SetAngularVelocity(0.5f);
    body.RotateTowards(350.0f * 0.017453292f);
    // From 0 to 350 degrees the short way is -10 degrees. Covering it in one step of 0.02 s takes
    // -0.1745 / 0.02, about -8.73 radians per second.
    EXPECT_NEAR(body.GetBody()->GetAngularVelocity(), -10.0f * 0.017453292f / 0.02f, 1e-3f);
    Step();
    EXPECT_NEAR(body.GetBody()->GetAngle(), -10.0f * 0.017453292f, 1e-3f);
    // One step of damping at 0.05 would already lower 0.5 to about 0.4995, outside the tolerance,
    // so the old spin must be put back after the step and not simulated through it.
    EXPECT_NEAR(body.GetBody()->GetAngularVelocity(), 0.5f, 1e-5f) << "the spin of before comes back";
    EXPECT_NEAR(body.GetBody()->GetAngularDamping(), 0.05f, 1e-6f);
}

TEST(Rigidbody2DRotationTest, AHalfTurnInThePlaneHasNoTurnAboutZ)
{
    EXPECT_EQ(RotationAboutZ(AxisAngle2D(1.0f, 0.0f, 0.0f, 3.14159265f)), Quaternionf::identity());
    const Quaternionf z = RotationAboutZ(AxisAngle2D(0.0f, 0.0f, 1.0f, 0.6f) * 2.0f);
    EXPECT_NEAR(z.z * z.z + z.w * z.w, 1.0f, 1e-6f) << "normalised";
    // The quaternion stores half the angle, sin(0.3) and cos(0.3), so the recovered angle has to
    // be doubled.
    EXPECT_NEAR(AngleAboutZ(AxisAngle2D(0.0f, 0.0f, 1.0f, 0.6f)), 0.6f, 1e-5f);
}
