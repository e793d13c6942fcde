// Contacts and their messages: one Enter and one Exit for a pair touching through several
// fixtures, triggers on kinematic bodies against static colliders, the normal each side sees,
// disabling without exits, and callbacks that disable the partner.
#include <algorithm>

#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
class Contacts2DTest : public Physics2DTest
{
};
} // namespace

TEST_F(Contacts2DTest, ACPolygonGivesOneEnterAndOneExitAgainstAPartner)
{
    // The C lies open to the right on the ground; a box falls into its upper arm and then off.
    GameObject& c = Make("C", {PolygonCollider2D::kClassID, ContactRecorder2D::kClassID});
    Get<PolygonCollider2D>(c).SetPaths({{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {3, 2}, {3, 3}, {0, 3}}});
    ASSERT_GE(Get<PolygonCollider2D>(c).GetFixtures().size(), 2u);
    GameObject& box = Make("Box", {Rigidbody2D::kClassID, BoxCollider2D::kClassID, ContactRecorder2D::kClassID}, 1.5f, 3.6f);
    Get<BoxCollider2D>(box).SetSize({2.6f, 1.0f}); // rests on the top of the C across several pieces
    Step(60);
    EXPECT_EQ(Count("Box:OnCollisionEnter2D C"), 1);
    EXPECT_EQ(Count("C:OnCollisionEnter2D Box"), 1);
    EXPECT_GT(Count("Box:OnCollisionStay2D C"), 0);
    EXPECT_GT(Get<ContactRecorder2D>(box).m_LastPointCount, 0);
    // The receiver sees the normal pointing from the other collider towards itself.
    EXPECT_GT(Get<ContactRecorder2D>(box).m_LastNormal.y, 0.5f);
    EXPECT_LT(Get<ContactRecorder2D>(c).m_LastNormal.y, -0.5f);

    Get<Rigidbody2D>(box).SetVelocity({0.0f, 30.0f});
    Get<Rigidbody2D>(box).SetGravityScale(0.0f);
    Step(20);
    EXPECT_EQ(Count("Box:OnCollisionExit2D C"), 1);
    EXPECT_EQ(Count("C:OnCollisionExit2D Box"), 1);
    EXPECT_EQ(Count("Box:OnCollisionEnter2D C"), 1) << "no second enter";
}

TEST_F(Contacts2DTest, AKinematicTriggerReportsAStaticBody)
{
    GameObject& wall = Make("Wall", {BoxCollider2D::kClassID, ContactRecorder2D::kClassID}, 0.0f, 0.0f);
    GameObject& sensor = Make("Sensor", {Rigidbody2D::kClassID, CircleCollider2D::kClassID, ContactRecorder2D::kClassID}, -3.0f, 0.0f);
    Get<Rigidbody2D>(sensor).SetIsKinematic(true);
    Get<CircleCollider2D>(sensor).SetIsTrigger(true);
    // A kinematic solid next to the wall never touches it.
    GameObject& pusher = Make("Pusher", {Rigidbody2D::kClassID, BoxCollider2D::kClassID, ContactRecorder2D::kClassID}, 0.5f, 0.0f);
    Get<Rigidbody2D>(pusher).SetIsKinematic(true);
    Step();
    EXPECT_TRUE(Contact2DEvents().empty());

    sensor.GetTransformPtr()->SetPosition({0.2f, 0.0f, 0.0f});
    Step();
    EXPECT_TRUE(Has("Sensor:OnTriggerEnter2D Wall"));
    EXPECT_TRUE(Has("Wall:OnTriggerEnter2D Sensor"));
    EXPECT_TRUE(Has("Pusher:OnTriggerEnter2D Sensor")) << "kinematic and kinematic too";
    Step();
    EXPECT_TRUE(Has("Sensor:OnTriggerStay2D Wall"));
    sensor.GetTransformPtr()->SetPosition({-5.0f, 0.0f, 0.0f});
    Step();
    EXPECT_TRUE(Has("Sensor:OnTriggerExit2D Wall"));
    EXPECT_TRUE(Has("Wall:OnTriggerExit2D Sensor"));
    EXPECT_FALSE(Has("Wall:OnCollisionEnter2D Pusher"));
}

TEST_F(Contacts2DTest, DisablingEndsContactsWithoutExitAndLayersFilter)
{
    GameObject& floor = Make("Floor", {BoxCollider2D::kClassID, ContactRecorder2D::kClassID});
    Get<BoxCollider2D>(floor).SetSize({10.0f, 1.0f});
    GameObject& box = Make("Box", {Rigidbody2D::kClassID, BoxCollider2D::kClassID, ContactRecorder2D::kClassID}, 0.0f, 1.0f);
    Step(10);
    ASSERT_TRUE(Has("Box:OnCollisionEnter2D Floor"));
    Contact2DEvents().clear();
    Get<BoxCollider2D>(floor).SetEnabled(false);
    Step(2);
    EXPECT_FALSE(Has("Box:OnCollisionExit2D Floor"));

    // Layers that do not collide: the box falls through a floor on another layer.
    Get<BoxCollider2D>(floor).SetEnabled(true);
    box.GetTransformPtr()->SetPosition({0.0f, 3.0f, 0.0f});
    box.SetLayer(8);
    m_Settings->IgnoreLayerCollision(0, 8, true);
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(8, 0));
    Step(60);
    EXPECT_LT(box.GetTransformPtr()->GetPosition().y, -1.0f);
}

TEST_F(Contacts2DTest, ACallbackThatDisablesThePartnerStopsTheRestOfThatContact)
{
    GameObject& floor = Make("Floor", {BoxCollider2D::kClassID, ContactRecorder2D::kClassID});
    Get<BoxCollider2D>(floor).SetSize({10.0f, 1.0f});
    GameObject& box = Make("Box", {Rigidbody2D::kClassID, BoxCollider2D::kClassID, ContactRecorder2D::kClassID}, 0.0f, 1.2f);
    static Collider2D* s_Victim;
    s_Victim = &Get<BoxCollider2D>(floor);
    Get<ContactRecorder2D>(box).m_OnMessage = [](ContactRecorder2D&) {
        // Destruction is deferred during the messages; disabling acts at once.
        if (s_Victim != nullptr)
            s_Victim->SetEnabled(false);
        s_Victim = nullptr;
    };
    Step(20);
    // Whichever side comes first, nothing reaches the floor after the box's callback disabled
    // its collider, and the contact ends without an exit.
    const std::vector<std::string>& events = Contact2DEvents();
    const auto boxEnter = std::find(events.begin(), events.end(), "Box:OnCollisionEnter2D Floor");
    ASSERT_NE(boxEnter, events.end());
    EXPECT_EQ(boxEnter + 1, events.end()) << events.back();
}

TEST_F(Contacts2DTest, BadLayerNumbersAreReported)
{
    struct Case
    {
        int a, b;
    };
    for (const Case c : {Case{32, 0}, Case{-1, 5}, Case{0, 32}})
    {
        CapturedReports reports;
        EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(c.a, c.b));
        EXPECT_TRUE(reports.Contains("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31")) << c.a << "," << c.b;
    }
    CapturedReports quiet;
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(31, 0));
    EXPECT_TRUE(quiet.Empty());
}
