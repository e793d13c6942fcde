// Contacts and their messages: one Enter and one Exit for a pair touching through several
// fixtures, triggers on kinematic bodies against static colliders, the normal each side sees,
// disabling without exits, and callbacks that disable the partner.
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

    // A second box in the C's notch, pushed into its corner: it touches the lower arm and the
    // spine, two pieces, as one contact.
    GameObject& notch = Make("Notch", {Rigidbody2D::kClassID, BoxCollider2D::kClassID, ContactRecorder2D::kClassID}, 2.2f, 1.5f);
    Get<BoxCollider2D>(notch).SetSize({0.9f, 0.9f});
    Get<Rigidbody2D>(notch).SetVelocity({-4.0f, 0.0f});
    Step(40);
    const ContactRecord2D* record = GetCollisionListener2D()->Find(&Get<PolygonCollider2D>(c), &Get<BoxCollider2D>(notch));
    ASSERT_NE(record, nullptr);
    EXPECT_GE(record->touchCount, 2) << "both pieces touch";
    EXPECT_EQ(Count("Notch:OnCollisionEnter2D C"), 1);
    EXPECT_EQ(Count("Notch:OnCollisionExit2D C"), 0);
    Get<Rigidbody2D>(notch).SetGravityScale(0.0f);
    Get<Rigidbody2D>(notch).SetVelocity({10.0f, 0.0f});
    Step(20);
    EXPECT_EQ(Count("Notch:OnCollisionExit2D C"), 1) << "out of the open side: one exit";
    EXPECT_EQ(Count("Notch:OnCollisionEnter2D C"), 1);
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
    // Each side's callback disables the other side's collider (destruction is deferred during the
    // messages; disabling acts at once): whichever side is told first, the other is not told.
    GameObject& floor = Make("Floor", {BoxCollider2D::kClassID, ContactRecorder2D::kClassID});
    Get<BoxCollider2D>(floor).SetSize({10.0f, 1.0f});
    GameObject& box = Make("Box", {Rigidbody2D::kClassID, BoxCollider2D::kClassID, ContactRecorder2D::kClassID}, 0.0f, 1.2f);
    static Collider2D* s_Colliders[2];
    s_Colliders[0] = &Get<BoxCollider2D>(floor);
    s_Colliders[1] = &Get<BoxCollider2D>(box);
    const auto disableOther = [](ContactRecorder2D& self) {
        for (Collider2D* collider : s_Colliders)
            if (collider->GetGameObjectPtr() != self.GetGameObjectPtr())
                collider->SetEnabled(false);
    };
    Get<ContactRecorder2D>(floor).m_OnMessage = disableOther;
    Get<ContactRecorder2D>(box).m_OnMessage = disableOther;
    Step(20);
    EXPECT_EQ(Count("Box:OnCollisionEnter2D Floor") + Count("Floor:OnCollisionEnter2D Box"), 1);
    EXPECT_EQ(Contact2DEvents().size(), 1u) << "and no exit follows";

    // Without the setting the other side is told as well.
    Contact2DEvents().clear();
    m_Settings->SetDeleteStopsCallbacks(false);
    for (Collider2D* collider : s_Colliders)
        collider->SetEnabled(true);
    box.GetTransformPtr()->SetPosition({0.0f, 1.2f, 0.0f});
    Step(20);
    EXPECT_EQ(Count("Box:OnCollisionEnter2D Floor") + Count("Floor:OnCollisionEnter2D Box"), 2);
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
