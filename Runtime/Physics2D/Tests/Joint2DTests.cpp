// Joints: what reaches Box2D (radians, swapped limits, scaled anchors, rope), the self-joint
// warning, non-finite anchors, rebuilds that keep the hinge's zero angle, the wheel's body.
#include <cmath>

#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
class Joint2DTest : public Physics2DTest
{
};
constexpr float kPi2D = 3.14159265f;
} // namespace

TEST_F(Joint2DTest, AHingeWithLower90AndUpperMinus90ReachesBox2DInRadians)
{
    GameObject& door = Make("Door", {Rigidbody2D::kClassID, BoxCollider2D::kClassID});
    door.GetTransformPtr()->SetLocalScale({2.0f, 3.0f, 1.0f});
    AddComponent(door, HingeJoint2D::kClassID);
    HingeJoint2D& hinge = Get<HingeJoint2D>(door);
    // Writing these fields directly rebuilds nothing. SetAnchor comes last, and the joint read
    // after it carries the limits and the motor too.
    hinge.m_UseLimits = true;
    hinge.m_AngleLimits = {90.0f, -90.0f};
    hinge.m_UseMotor = true;
    hinge.m_Motor = {180.0f, 50.0f};
    hinge.SetAnchor({1.0f, 0.0f});
    ASSERT_NE(hinge.GetJoint(), nullptr);
    auto* revolute = static_cast<b2RevoluteJoint*>(hinge.GetJoint());
    // The limits were given as 90 to -90; Box2D needs lower <= upper, so they arrive swapped, as
    // -pi/2 and pi/2.
    EXPECT_NEAR(revolute->GetLowerLimit(), -kPi2D / 2.0f, 1e-5f);
    EXPECT_NEAR(revolute->GetUpperLimit(), kPi2D / 2.0f, 1e-5f);
    EXPECT_NEAR(revolute->GetMotorSpeed(), kPi2D, 1e-4f);
    EXPECT_NEAR(revolute->GetLocalAnchorA().x, 2.0f, 1e-5f) << "the anchor times the world scale";
    // With no connected body set, the other end is held by the ground body.
    EXPECT_EQ(revolute->GetBodyB(), GetPhysics2DGroundBody());

    // A rebuild keeps the zero angle; disable and enable measures it anew.
    Rigidbody2D& body = Get<Rigidbody2D>(door);
    // Turns the Box2D body directly, without going through the Transform, so the joint is off its
    // zero angle when it is rebuilt.
    body.GetBody()->SetTransform(body.GetBody()->GetPosition(), 0.5f);
    hinge.ReCreate();
    // The joint is fetched again after each rebuild, since revolute points to the earlier one.
    EXPECT_NEAR(static_cast<b2RevoluteJoint*>(hinge.GetJoint())->GetReferenceAngle(), 0.0f, 1e-5f);
    hinge.SetEnabled(false);
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    hinge.SetEnabled(true);
    ASSERT_NE(hinge.GetJoint(), nullptr);
    // The reference angle is body B's angle less body A's: 0 for the ground minus 0.5 for the
    // door.
    EXPECT_NEAR(static_cast<b2RevoluteJoint*>(hinge.GetJoint())->GetReferenceAngle(), -0.5f, 1e-5f);
}

TEST_F(Joint2DTest, AJointToItselfWarnsAndAWheelNeedsAConnectedBody)
{
    GameObject& self = Make("Selfish", {Rigidbody2D::kClassID});
    AddComponent(self, DistanceJoint2D::kClassID);
    DistanceJoint2D& joint = Get<DistanceJoint2D>(self);
    {
        // The block ends the capture before the wheel's part of the test.
        CapturedReports reports;
        joint.SetConnectedRigidbody(&Get<Rigidbody2D>(self));
        EXPECT_TRUE(reports.Contains("Cannot create 2D joint on 'Selfish' as it connects to itself.")) << reports.Text();
        EXPECT_EQ(joint.GetJoint(), nullptr);
    }
    GameObject& wheel = Make("Wheel", {Rigidbody2D::kClassID, CircleCollider2D::kClassID});
    AddComponent(wheel, WheelJoint2D::kClassID);
    EXPECT_EQ(Get<WheelJoint2D>(wheel).GetJoint(), nullptr) << "never on the ground body";
    GameObject& car = Make("Car", {Rigidbody2D::kClassID, BoxCollider2D::kClassID}, 0.0f, 1.0f);
    Get<WheelJoint2D>(wheel).SetConnectedRigidbody(&Get<Rigidbody2D>(car));
    ASSERT_NE(Get<WheelJoint2D>(wheel).GetJoint(), nullptr);
    // A spring of frequency f on a mass m has stiffness m(2 pi f)^2, about 158 m at 2 Hz. Asking
    // for more than zero keeps the test free of which mass is used.
    EXPECT_GT(static_cast<b2WheelJoint*>(Get<WheelJoint2D>(wheel).GetJoint())->GetStiffness(), 0.0f) << "frequency 2 as stiffness";
}

TEST_F(Joint2DTest, NonFiniteAnchorsBecomeZeroAndValuesAreClamped)
{
    GameObject& body = Make("Body", {Rigidbody2D::kClassID});
    AddComponent(body, SpringJoint2D::kClassID);
    SpringJoint2D& spring = Get<SpringJoint2D>(body);
    // One bad coordinate clears the whole anchor: the result is (0, 0), not (0, 1).
    spring.SetAnchor({NAN, 1.0f});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(spring.GetAnchor(), (Vector2f{0.0f, 0.0f}));
    // Written past the setter, so it is CheckConsistency that has to repair these values, as it
    // would after loading.
    spring.m_ConnectedAnchor = {INFINITY, 2.0f};
    spring.m_DampingRatio = 2.0f;
    spring.m_Distance = 0.0f;
    spring.CheckConsistency();
    EXPECT_EQ(spring.GetConnectedAnchor(), (Vector2f{0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(spring.m_DampingRatio, 1.0f);
    EXPECT_FLOAT_EQ(spring.m_Distance, 0.005f);
}

TEST_F(Joint2DTest, ADistanceJointHoldsItsLengthAndARopeOnlyItsMaximum)
{
    m_Settings->SetGravity({0.0f, 0.0f});
    for (const bool rope : {false, true})
    {
        GameObject& a = Make("A", {Rigidbody2D::kClassID, CircleCollider2D::kClassID}, 0.0f, 0.0f);
        GameObject& b = Make("B", {Rigidbody2D::kClassID, CircleCollider2D::kClassID}, 3.0f, 0.0f);
        AddComponent(a, DistanceJoint2D::kClassID);
        DistanceJoint2D& joint = Get<DistanceJoint2D>(a);
        // The length and the rope flag are set before the connection is made, so the joint is
        // built with them.
        joint.m_Distance = 3.0f;
        joint.m_MaxDistanceOnly = rope;
        joint.SetConnectedRigidbody(&Get<Rigidbody2D>(b));
        ASSERT_NE(joint.GetJoint(), nullptr);
        // B is thrown at A. A rigid joint passes the push on and the gap stays 3; a rope goes
        // slack and lets B approach.
        Get<Rigidbody2D>(b).SetVelocity({-3.0f, 0.0f});
        Step(20);
        const float gap = Get<Rigidbody2D>(b).GetBody()->GetPosition().x - Get<Rigidbody2D>(a).GetBody()->GetPosition().x;
        if (rope)
            EXPECT_LT(gap, 2.5f) << "a rope lets them come closer";
        else
            EXPECT_NEAR(gap, 3.0f, 0.05f);
        // The next pass puts a new pair in the same places, where leftover circles would collide
        // with it.
        DestroyObjectChecked(&a);
        DestroyObjectChecked(&b);
    }
}
