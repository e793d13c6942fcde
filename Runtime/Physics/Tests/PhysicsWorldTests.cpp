// The 3D physics world over the real kit: bodies fall and rest on colliders, rays hit them, the
// fixed step writes poses back and dispatches contact and trigger messages in order, the manager's
// settings reach the kit and come back when written, materials, collider sizes and bad input.
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
// Covers the whole path from the solver to the Transform: the ball is moved only by the kit, while
// the checks read the game object's position.
TEST_F(PhysicsWorldTest, ADroppedSphereRestsOnTheFloorAndItsTransformFollows)
{
    MakeFloor();
    GameObject& ball = Make("Ball", {0, 10, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
    Rigidbody& body = Get<Rigidbody>(ball);
    ASSERT_NE(body.GetActor(), nullptr);
    ASSERT_EQ(Get<SphereCollider>(ball).GetAttachedRigidbody(), &body);
    // 25 steps of 0.02 s are half a second. With gravity at 9.81 a free fall covers about 1.2 in
    // that time, which puts the ball near 8.8, clear of the bound of 9.
    Steps(25);
    EXPECT_LT(ball.GetTransformPtr()->GetPosition().y, 9.0f) << "the fixed step writes the fall back";
    Steps(225); // 5 s of 0.02 s steps
    // The floor's top at 0.5 plus a sphere radius of 0.5 puts the resting centre at 1.0. The
    // tolerance leaves room for the slight overlap a resting contact may keep.
    ExpectWorldNear(ball.GetTransformPtr()->GetPosition(), {0, 1.0f, 0}, 0.03f);
    EXPECT_LT(Magnitude(body.GetVelocity()), 0.2f);
    // The floor has no Rigidbody, so only the ball counts as a body.
    EXPECT_EQ(m_Manager->GetCounts().bodies, 1);
    EXPECT_GT(m_Manager->GetCounts().contacts, 0);
}

TEST_F(PhysicsWorldTest, RaysHitTheFloorFromAboveAndHonourMaskDistanceAndTriggers)
{
    GameObject& floor = MakeFloor();
    const PhysicsRay down{{0, 5, 0}, {0, -1, 0}};
    ColliderRaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(down, INFINITY, 0xFFFFFFFF, hit)) << "an infinite distance reaches any distance";
    // From y 5 down to the floor's top at y 0.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ExpectWorldNear(hit.normal, {0, 1, 0});
    ExpectWorldNear(hit.point, {0, 0.5f, 0});
    EXPECT_EQ(hit.collider, &Get<BoxCollider>(floor));
    // A ray of length 4 ends at y 1, half a unit above the floor.
    EXPECT_FALSE(m_Manager->Raycast(down, 4.0f, 0xFFFFFFFF, hit)) << "too short";
    EXPECT_FALSE(m_Manager->Raycast(down, 10.0f, 0, hit)) << "a layer mask of 0 finds nothing";
    // The mask holds one bit per layer, so after this move bit 0 has to miss the floor and bit 4
    // has to find it.
    floor.SetLayer(4);
    EXPECT_FALSE(m_Manager->Raycast(down, 10.0f, 1u << 0, hit)) << "the layer change moved the shape's group";
    EXPECT_TRUE(m_Manager->Raycast(down, 10.0f, 1u << 4, hit));

    // The engine's IRaycast answers the same with instance ids.
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    RaycastHit engineHit;
    ASSERT_TRUE(raycast->Raycast({0, 5, 0}, {0, -1, 0}, 100.0f, 0xFFFFFFFF, engineHit));
    EXPECT_EQ(engineHit.colliderInstanceID, Get<BoxCollider>(floor).GetInstanceID());

    // A trigger above the floor: hit while raycasts hit triggers, invisible when they do not.
    GameObject& trigger = Make("Trigger", {0, 3, 0}, {BoxCollider::kClassID});
    floor.SetLayer(0);
    Get<BoxCollider>(trigger).SetIsTrigger(true);
    // This is a reference to the manager's own list, not a copy. Its entries must be checked
    // before the next RaycastAll, which changes what this name shows.
    const std::vector<ColliderRaycastHit>& all = m_Manager->RaycastAll(down, 10.0f, 0xFFFFFFFF);
    ASSERT_EQ(all.size(), 2u);
    // The trigger is centred at y 3 and the floor's top is at 0.5, so the ray from y 5 meets the
    // trigger first.
    EXPECT_EQ(all[0].collider, &Get<BoxCollider>(trigger));
    m_Manager->SetRaycastsHitTriggers(false);
    // The flag is set again although its value stays the same, so that the collider is updated
    // under the manager's new setting.
    Get<BoxCollider>(trigger).SetIsTrigger(true);
    const std::vector<ColliderRaycastHit>& again = m_Manager->RaycastAll(down, 10.0f, 0xFFFFFFFF);
    EXPECT_EQ(&again, &all) << "one list, overwritten by each call";
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].collider, &Get<BoxCollider>(floor));
}

// The ball's lower edge starts at 0.7, only 0.2 above the floor, so 30 steps are enough for it to
// land and stay in touch for many steps. The recorder tries to destroy the ball as soon as it
// lands.
TEST_F(PhysicsWorldTest, ABodyGetsCollisionEnterStayAndExitInOrderAndCannotBeDestroyedMidDispatch)
{
    GameObject& floor = MakeFloor();
    GameObject& ball = Make("Ball", {0, 1.2f, 0}, {SphereCollider::kClassID, Rigidbody::kClassID, kContactRecorderClassID});
    GameObject& floorRecorder = floor;
    AddComponent(floorRecorder, kContactRecorderClassID);
    auto& ballEvents = Get<ContactRecorder>(ball);
    ballEvents.destroyOnEnter = true;
    CapturedReports reports;
    Steps(30);
    EXPECT_NE(Object::IDToPointer(ball.GetInstanceID()), nullptr) << "immediate destruction is refused during dispatch";
    // The block on immediate destruction holds only while messages are dispatched. Left on after
    // the step, it would also refuse the destruction in TearDown.
    EXPECT_FALSE(Object::GetDisableImmediateDestroy());
    // Lift it away: the touch ends.
    Get<Rigidbody>(ball).SetPosition({0, 5, 0});
    Get<Rigidbody>(ball).SetVelocity({0, 0, 0});
    // Two steps from y 5 at zero velocity cannot bring the ball back to the floor, so the exit is
    // the only new event.
    Steps(2);
    // One Stay stands for the many that were sent, because the recorder folds repeats.
    const std::vector<std::string> expected = {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"};
    EXPECT_EQ(ballEvents.events, expected);
    EXPECT_EQ(Get<ContactRecorder>(floor).events, expected) << "the static party is told too";
}

TEST_F(PhysicsWorldTest, AJointBreakSendsTheForceToTheJointsGameObjectThenDestroysTheJoint)
{
    // Kit joints come later: a box collider stands in for the joint component that broke.
    GameObject& holder = Make("Holder", {0, 5, 0}, {BoxCollider::kClassID, kContactRecorderClassID});
    GameObject& sleeper = Make("Sleeper", {5, 5, 0}, {BoxCollider::kClassID, kContactRecorderClassID});
    const int joint = Get<BoxCollider>(holder).GetInstanceID();
    const int inactiveJoint = Get<BoxCollider>(sleeper).GetInstanceID();
    sleeper.Deactivate();
    // Recording only queues the break. The message and the destruction of the joint follow in the
    // next fixed step.
    m_Manager->RecordJointBreak(2.5f, joint);
    m_Manager->RecordJointBreak(1.0f, inactiveJoint);
    // Id 0 belongs to no object, so this entry has to be passed over without a message.
    m_Manager->RecordJointBreak(3.0f, 0);
    Steps(1);
    EXPECT_EQ(Get<ContactRecorder>(holder).events, std::vector<std::string>{"OnJointBreak 2.5"});
    EXPECT_EQ(Object::IDToPointer(joint), nullptr) << "the broken joint is destroyed";
    EXPECT_TRUE(Get<ContactRecorder>(sleeper).events.empty()) << "an inactive game object is not told";
    EXPECT_EQ(Object::IDToPointer(inactiveJoint), nullptr) << "but its joint is destroyed";
    EXPECT_FALSE(Object::GetDisableImmediateDestroy());
    // The id still names the component destroyed in the step before, so the event count has to
    // stay at 1.
    m_Manager->RecordJointBreak(2.5f, joint); // no longer exists: skipped
    Steps(1);
    EXPECT_EQ(Get<ContactRecorder>(holder).events.size(), 1u);
}

TEST_F(PhysicsWorldTest, ATriggerTellsBothPartiesOnEnterAndExit)
{
    GameObject& trigger = Make("Trigger", {0, 5, 0}, {BoxCollider::kClassID, kContactRecorderClassID});
    Get<BoxCollider>(trigger).SetIsTrigger(true);
    GameObject& ball = Make("Ball", {0, 7, 0}, {SphereCollider::kClassID, Rigidbody::kClassID, kContactRecorderClassID});
    // The trigger box reaches from y 4.5 to 5.5, so a ball of radius 0.5 overlaps it while its
    // centre is between 6 and 4. 100 steps are 2 s, far more than the fall from 7 needs to pass
    // that range.
    Steps(100); // falls through and out below
    EXPECT_LT(ball.GetTransformPtr()->GetPosition().y, 3.0f) << "a trigger has no contact response";
    const std::vector<std::string> expected = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
    EXPECT_EQ(Get<ContactRecorder>(trigger).events, expected);
    EXPECT_EQ(Get<ContactRecorder>(ball).events, expected);
}

// Each round writes the manager out, alters the bytes, changes the kit behind the manager's back
// and reads the bytes in again. Both directions of the unit conversion between stored form and kit
// are therefore covered.
TEST_F(PhysicsWorldTest, TheManagersKitSettingsAreReadIntoTheKitAndWrittenBack)
{
    PhysicsSDK& sdk = *GetPhysicsSDK();
    // A stored form with bounce threshold 2, sleep velocity 0.15 and the given solver iterations.
    struct Case
    {
        int storedIterations, expectedIterations;
    };
    // Reading limits the count to 1 to 100: a stored 0 comes back as 1, 250 as 100, and 12 passes
    // unchanged.
    for (const Case& c : {Case{0, 1}, Case{250, 100}, Case{12, 12}})
    {
        // The kit holds the threshold negated and the sleep velocity squared, so a stored 2 and
        // 0.15 are -2 and 0.0225 here.
        sdk.SetParameter(kPhysicsBounceThreshold, -2.0f);
        sdk.SetParameter(kPhysicsDefaultSleepLinVelSquared, 0.15f * 0.15f);
        // A marker value: finding 7 again in the stored bytes proves the computed offset before
        // anything is overwritten.
        m_Manager->SetSolverIterationCount(7);
        dynamic_array<uint8_t> stored = WriteObject(*m_Manager, 0);
        // Damage the iteration count in place: it follows the five kit floats.
        const size_t iterationsAt = stored.size() - 4 - 32 * 4 - 4 - 4;
        // The offset counts back from the end: 32 matrix rows of 4 bytes (128), the row count (4),
        // 4 bytes in between and the iteration count itself (4), 140 bytes in all. A field added
        // behind the iteration count shifts it.
        int32_t iterations = 0;
        std::memcpy(&iterations, stored.data() + iterationsAt, 4);
        ASSERT_EQ(iterations, 7) << "the layout of the stored manager";
        // Goes around SetSolverIterationCount, so the limit has to be applied while reading and
        // not only in the setter.
        std::memcpy(stored.data() + iterationsAt, &c.storedIterations, 4);
        // Other values than the stored ones, so the checks below pass only if the read has really
        // written to the kit.
        sdk.SetParameter(kPhysicsBounceThreshold, -5.0f);
        sdk.SetParameter(kPhysicsDefaultSleepLinVelSquared, 1.0f);
        ReadObject(*m_Manager, stored, 0);
        EXPECT_EQ(m_Manager->GetSolverIterationCount(), c.expectedIterations);
        EXPECT_FLOAT_EQ(sdk.GetParameter(kPhysicsBounceThreshold), -2.0f);
        EXPECT_NEAR(sdk.GetParameter(kPhysicsDefaultSleepLinVelSquared), 0.0225f, 1e-6f);
        // Written back: bounce 2 as 2, the sleep velocity as 0.15.
        dynamic_array<uint8_t> again = WriteObject(*m_Manager, 0);
        float bounce = 0, sleep = 0;
        // The five floats take the 20 bytes before the iteration count. The bounce threshold is
        // the first of them, at -20, and the sleep velocity the second, at -16.
        std::memcpy(&bounce, again.data() + iterationsAt - 20, 4);
        std::memcpy(&sleep, again.data() + iterationsAt - 16, 4);
        EXPECT_FLOAT_EQ(bounce, 2.0f);
        EXPECT_NEAR(sleep, 0.15f, 1e-6f);
    }
}

TEST_F(PhysicsWorldTest, AStoredLayerMatrixOfAnotherLengthIsKeptAndMissingRowsMeetEveryLayer)
{
    dynamic_array<uint8_t> stored = WriteObject(*m_Manager, 0);
    // Cut the matrix (the last field) to 6 rows; row 3 without bit 5, row 5 with bit 3.
    const size_t countAt = stored.size() - 32 * 4 - 4;
    // Keeps the 4-byte row count and six rows of 4 bytes, so the last 132 bytes shrink to 28.
    stored.resize_uninitialized(countAt + 4 + 6 * 4);
    const int32_t rows = 6;
    std::memcpy(stored.data() + countAt, &rows, 4);
    // The two rows contradict each other about the pair 3 and 5: row 3 has bit 5 cleared, while
    // row 5 has every bit set, bit 3 included. The result shows which row decides.
    const uint32_t row3 = ~(1u << 5), row5 = 0xFFFFFFFFu;
    std::memcpy(stored.data() + countAt + 4 + 3 * 4, &row3, 4);
    std::memcpy(stored.data() + countAt + 4 + 5 * 4, &row5, 4);
    ReadObject(*m_Manager, stored, 0);
    // After the manager wakes, the scene's group flags are compared too, so the manager and the
    // kit have to give the same answer for each pair.
    m_Manager->AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(m_Manager->GetLayerCollisionMatrix().size(), 6u) << "kept for the write-back";
    EXPECT_FALSE(m_Manager->GetLayerCollision(3, 5)) << "only the lower layer's row counts";
    EXPECT_FALSE(GetMainScene()->GetGroupCollisionFlag(3, 5));
    EXPECT_TRUE(m_Manager->GetLayerCollision(20, 31)) << "a missing row meets every layer";
    EXPECT_TRUE(GetMainScene()->GetGroupCollisionFlag(20, 31));
    // The same size as the shortened data: a missing row is treated as full when asked for but is
    // not added when written.
    EXPECT_EQ(WriteObject(*m_Manager, 0).size(), stored.size());

    // Layers 3 and 5 do not meet: a ball on layer 3 falls through a floor on layer 5.
    GameObject& floor = MakeFloor();
    floor.SetLayer(5);
    GameObject& ball = Make("Ball", {0, 2, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
    ball.SetLayer(3);
    // 60 steps are 1.2 s, enough to fall about 7 units from y 2. A ball the floor had stopped
    // would rest at y 1 instead.
    Steps(60);
    EXPECT_LT(ball.GetTransformPtr()->GetPosition().y, 0.0f);
}

// The ball starts at its resting height of 1.0 and is put to sleep by hand, so the gravity setter
// is the only thing that can wake it here; no step is run.
TEST_F(PhysicsWorldTest, GravityChangesWakeSleepersAndAnUnchangedGravityDoesNot)
{
    MakeFloor();
    GameObject& ball = Make("Ball", {0, 1.0f, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
    Rigidbody& body = Get<Rigidbody>(ball);
    body.Sleep();
    m_Manager->SetGravity(m_Manager->GetGravity());
    EXPECT_TRUE(body.IsSleeping());
    m_Manager->SetGravity({0, -5, 0});
    EXPECT_FALSE(body.IsSleeping());
    // Read from the kit's scene as well, since the manager could hold the new value without
    // passing it on.
    const PhysicsVec3 gravity = GetMainScene()->GetGravity();
    ExpectWorldNear({gravity.x, gravity.y, gravity.z}, {0, -5, 0});
}

TEST_F(PhysicsWorldTest, MaterialsClampBounceNormaliseAnisotropyAndRenewTheDefault)
{
    // Belongs to no game object, so its id goes into m_Assets for TearDown to destroy.
    auto* material = static_cast<PhysicMaterial*>(Object::Produce(PhysicMaterial::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Assets.push_back(material->GetInstanceID());
    material->Reset();
    struct Case
    {
        float bounciness, restitution;
        Vector3f direction, expectedDirection;
    };
    // Bounciness is limited to 0 to 1, so 1.5 gives 1 and -0.3 gives 0. NaN needs its own case
    // because comparisons with it are false, and it has to end as 0. A direction of length 2 is
    // scaled to 1, while one of length 0.05 counts as too short and becomes zero, which turns
    // anisotropy off.
    for (const Case& c : {Case{1.5f, 1.0f, {0, 2, 0}, {0, 1, 0}}, Case{-0.3f, 0.0f, {0, 0.05f, 0}, {0, 0, 0}},
                          Case{NAN, 0.0f, {0, 0, 0}, {0, 0, 0}}})
    {
        material->SetBounciness(c.bounciness);
        material->SetFrictionDirection2(c.direction);
        material->AwakeAfterLoad(kAwakeMadeFromCode);
        ASSERT_TRUE(material->HasKitMaterial());
        const int index = material->GetMaterialIndex();
        EXPECT_GE(index, 3) << "0 is the default, 1 and 2 the frictionless ones";
        EXPECT_FLOAT_EQ(GetMainScene()->GetMaterialFromIndex(static_cast<uint16_t>(index))->GetDesc().restitution, c.restitution);
        ExpectWorldNear(material->GetAnisotropyDirection(), c.expectedDirection);
        EXPECT_EQ(material->IsAnisotropic(), Magnitude(c.expectedDirection) > 0);
    }
    // A collider carries its index; editing the project's default renews index 0.
    GameObject& box = Make("Box", {0, 0, 0}, {BoxCollider::kClassID});
    Get<BoxCollider>(box).SetMaterial(material);
    EXPECT_EQ(Get<BoxCollider>(box).GetShape()->GetMaterial(), material->GetMaterialIndex());
    EXPECT_FLOAT_EQ(GetMainScene()->GetMaterialFromIndex(0)->GetDesc().dynamicFriction, 0.6f) << "the built-in default";
    m_Manager->SetDefaultMaterial(material);
    // The material is already the project's default when it is edited, so waking it has to renew
    // index 0 as well as its own entry.
    material->SetDynamicFriction(0.1f);
    material->AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_FLOAT_EQ(GetMainScene()->GetMaterialFromIndex(0)->GetDesc().dynamicFriction, 0.1f);
    // Takes the material out of the manager before TearDown destroys it.
    m_Manager->SetDefaultMaterial(nullptr);
}

TEST_F(PhysicsWorldTest, PrimitiveSizesFollowTheScale)
{
    GameObject& box = Make("Box", {0, 0, 0}, {BoxCollider::kClassID});
    // Half extents are size times absolute scale, halved: 1 x 2 / 2 = 1, 2 x 1 / 2 = 1 and 3 x 0.5
    // / 2 = 0.75. The negative Y scale must not produce a negative extent.
    box.GetTransformPtr()->SetLocalScale({2, -1, 0.5f});
    Get<BoxCollider>(box).SetSize({1, 2, 3});
    const PhysicsVec3 half = Get<BoxCollider>(box).GetShape()->GetHalfExtents();
    ExpectWorldNear({half.x, half.y, half.z}, {1, 1, 0.75f});

    struct SphereCase
    {
        float radius;
        Vector3f scale;
        float expected;
    };
    // A sphere takes the largest absolute scale of the three axes: 0.5 x 3 = 1.5. A radius of 0 is
    // raised to 0.00001 instead of being rejected.
    for (const SphereCase& c : {SphereCase{0.5f, {1, 3, -2}, 1.5f}, SphereCase{0.0f, {1, 1, 1}, 0.00001f}})
    {
        GameObject& sphere = Make("Sphere", {5, 0, 0}, {SphereCollider::kClassID});
        sphere.GetTransformPtr()->SetLocalScale(c.scale);
        Get<SphereCollider>(sphere).SetRadius(c.radius);
        EXPECT_NEAR(Get<SphereCollider>(sphere).GetShape()->GetRadius(), c.expected, 1e-7f);
    }

    struct CapsuleCase
    {
        float radius, height;
        int direction;
        float expectedRadius, expectedHeight;
    };
    // The height is multiplied by the Y scale even when the capsule lies along X, and the two caps
    // are then taken off: 2 x 3 - 2 x 0.5 = 5. In the second case 0.3 x 3 - 1 is negative, so the
    // height is raised to 0.00001. The radius stays 0.5 because the X and Z scales are 1.
    for (const CapsuleCase& c : {CapsuleCase{0.5f, 2, 0, 0.5f, 5.0f}, CapsuleCase{0.5f, 0.3f, 1, 0.5f, 0.00001f}})
    {
        GameObject& capsule = Make("Capsule", {0, 0, 5}, {CapsuleCollider::kClassID});
        capsule.GetTransformPtr()->SetLocalScale({1, 3, 1});
        auto& collider = Get<CapsuleCollider>(capsule);
        collider.SetRadius(c.radius);
        collider.SetHeight(c.height);
        collider.SetDirection(c.direction);
        EXPECT_NEAR(collider.GetShape()->GetRadius(), c.expectedRadius, 1e-6f);
        EXPECT_NEAR(collider.GetShape()->GetHeight(), c.expectedHeight, 1e-6f);
        if (c.direction == 0)
        {
            // Laid along X: a ray along X meets the cap at half height plus radius.
            ColliderRaycastHit hit;
            // Half the height of 5 plus the radius of 0.5 is 3, so the ray coming from x -10 meets
            // the cap at x -3.
            ASSERT_TRUE(m_Manager->Raycast({{-10, 0, 5}, {1, 0, 0}}, 20, 0xFFFFFFFF, hit));
            EXPECT_NEAR(hit.point.x, -3.0f, 1e-3f);
        }
    }
}

TEST_F(PhysicsWorldTest, IllegalSizesAndNonFinitePosesAreReportedAndLeaveNoShape)
{
    {
        // Each block captures its own reports, so a message from the first cannot satisfy the
        // search in the second.
        CapturedReports reports;
        GameObject& flat = Make("Flat", {0, 0, 0}, {BoxCollider::kClassID});
        Get<BoxCollider>(flat).SetSize({0, 1, 1});
        Get<BoxCollider>(flat).ReCreate();
        EXPECT_EQ(Get<BoxCollider>(flat).GetShape(), nullptr);
        EXPECT_NE(reports.Text().find("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."),
                  std::string::npos)
            << reports.Text();
    }
    {
        CapturedReports reports;
        // The position is already NaN when the collider is added, so here the shape must never
        // come into being.
        GameObject& lost = Make("Lost", {NAN, 0, 0}, {SphereCollider::kClassID});
        EXPECT_EQ(Get<SphereCollider>(lost).GetShape(), nullptr);
        GameObject& ball = Make("Ball", {0, 3, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
        // An infinite position has to stop short of the kit: the body stays at its last finite
        // position.
        ball.GetTransformPtr()->SetPosition({INFINITY, 0, 0});
        ExpectWorldNear(Get<Rigidbody>(ball).GetPosition(), {0, 3, 0});
        EXPECT_NE(reports.Text().find("Invalid parameter because it was infinity or nan."), std::string::npos) << reports.Text();
    }
}

TEST_F(PhysicsWorldTest, BodyFieldsReachTheActor)
{
    GameObject& ball = Make("Ball", {0, 10, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
    Rigidbody& body = Get<Rigidbody>(ball);
    // Constraints: unfreezing the rotation keeps a frozen position axis.
    body.SetConstraints(2 | 32);
    // 2 stands for a position axis and 32 for a rotation axis, so clearing the rotation freeze
    // takes 34 back to 2.
    body.SetFreezeRotation(false);
    EXPECT_EQ(body.GetConstraints(), 2);
    // The mask 0x7E covers the bits 2 to 64, so other flags of the actor do not affect the
    // comparison.
    EXPECT_EQ(body.GetActor()->GetBodyFlags() & 0x7E, 2u);
    // Mass 0 is raised; a body with only trigger colliders keeps inertia 1.
    body.SetMass(0.0f);
    body.CheckConsistency();
    EXPECT_FLOAT_EQ(body.GetMass(), 1e-7f);
    body.SetMass(2.0f);
    Get<SphereCollider>(ball).SetIsTrigger(true);
    const PhysicsVec3 inertia = body.GetActor()->GetInertia();
    ExpectWorldNear({inertia.x, inertia.y, inertia.z}, {1, 1, 1});
    EXPECT_FLOAT_EQ(body.GetActor()->GetMass(), 2.0f);
    // A kinematic body takes no force.
    body.SetIsKinematic(true);
    body.AddForce({0, 100, 0}, Rigidbody::kVelocityChange);
    ExpectWorldNear(body.GetVelocity(), {0, 0, 0});
    body.SetIsKinematic(false);
    // A velocity change ignores the mass: 3 stays 3 although the mass is 2. No step runs in
    // between, so gravity adds nothing.
    body.AddForce({0, 3, 0}, Rigidbody::kVelocityChange);
    ExpectWorldNear(body.GetVelocity(), {0, 3, 0});
    // Deactivating moves the actor to the inactive scene with its velocity; activating brings it back.
    ball.Deactivate();
    EXPECT_FALSE(body.IsInMainScene());
    // The shape goes away with deactivation and has to exist again, attached to the same body,
    // after activation.
    EXPECT_EQ(Get<SphereCollider>(ball).GetShape(), nullptr);
    ball.Activate();
    EXPECT_TRUE(body.IsInMainScene());
    ExpectWorldNear(body.GetVelocity(), {0, 3, 0});
    EXPECT_NE(Get<SphereCollider>(ball).GetShape(), nullptr);
    EXPECT_EQ(Get<SphereCollider>(ball).GetAttachedRigidbody(), &body);
}

TEST_F(PhysicsWorldTest, ChildCollidersAttachToTheNearestActiveBody)
{
    GameObject& root = Make("Root", {0, 5, 0}, {Rigidbody::kClassID});
    // The positions are world positions, so root and middle share one place and the leaf is 1 to
    // the side of both.
    GameObject& middle = Make("Middle", {0, 5, 0}, {Rigidbody::kClassID}, root.GetTransformPtr());
    GameObject& leaf = Make("Leaf", {1, 5, 0}, {BoxCollider::kClassID}, middle.GetTransformPtr());
    BoxCollider& collider = Get<BoxCollider>(leaf);
    EXPECT_EQ(collider.GetAttachedRigidbody(), &Get<Rigidbody>(middle));
    // The collider sits one to the side of its body.
    EXPECT_NEAR(collider.GetShape()->GetLocalPose().position.x, 1.0f, 1e-5f);
    // Removing the middle body re-attaches the collider to the root's.
    DestroyObjectChecked(&Get<Rigidbody>(middle));
    // Only the Rigidbody component was destroyed. The middle game object stays, so the leaf keeps
    // its place in the hierarchy and the search for a body goes on up to the root.
    EXPECT_EQ(collider.GetAttachedRigidbody(), &Get<Rigidbody>(root));
    DestroyObjectChecked(&Get<Rigidbody>(root));
    EXPECT_EQ(collider.GetAttachedRigidbody(), nullptr) << "static now";
    ASSERT_NE(collider.GetShape(), nullptr);
    // With no body left above it, the shape still exists but hangs on an actor that is not
    // dynamic.
    EXPECT_FALSE(collider.GetShape()->GetActor().IsDynamic());
}

TEST_F(PhysicsWorldTest, TheBatchedRaycastTestsEveryShapeAndSkipsTriggersAndTinySegments)
{
    // 300 boxes in a row (more than a fixed candidate buffer of 256 would hold), one ray onto each.
    constexpr int kBoxes = 300;
    std::vector<BatchedRay> rays;
    for (int i = 0; i < kBoxes; ++i)
    {
        Make("Box", {static_cast<float>(i) * 2.0f, 0, 0}, {BoxCollider::kClassID});
        // The boxes stand 2 apart and are 1 wide, so each vertical ray meets exactly one box and
        // its index tells which.
        rays.push_back({static_cast<uint32_t>(i), {static_cast<float>(i) * 2.0f, 3, 0}, {static_cast<float>(i) * 2.0f, -3, 0}});
    }
    GameObject& trigger = Make("Trigger", {-10, 0, 0}, {BoxCollider::kClassID});
    Get<BoxCollider>(trigger).SetIsTrigger(true);
    // Both extra rays must add nothing to the count: 302 rays go in and 300 hits come out.
    rays.push_back({0, {-10, 3, 0}, {-10, -3, 0}});        // only a trigger
    rays.push_back({0, {0, 0.7f, 0}, {0, 0.7000001f, 0}}); // shorter than 1e-6
    // Room for one hit per ray, the most this call is expected to write.
    std::vector<BatchedRaycastHit> hits(rays.size());
    const int count = GetRaycastInterface()->BatchedRaycast(rays.data(), static_cast<int>(rays.size()), hits.data(), 0xFFFFFFFF, true);
    ASSERT_EQ(count, kBoxes);
    for (int i = 0; i < kBoxes; ++i)
    {
        // The hits are packed at the front in ray order, so entry i belongs to ray i.
        EXPECT_EQ(hits[static_cast<size_t>(i)].rayIndex, i);
        EXPECT_NEAR(hits[static_cast<size_t>(i)].point.y, 0.5f, 1e-4f);
    }
    const BatchedRaycastHit& last = hits[kBoxes - 1];
    EXPECT_EQ(last.colliderInstanceID, last.rigidbodyOrColliderInstanceID) << "no body: the collider's own id";
}

TEST_F(PhysicsWorldTest, InterpolatedBodiesShowThePreviousPoseUntilTheFrameCatchesUp)
{
    MakeFloor();
    GameObject& ball = Make("Ball", {0, 10, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
    Rigidbody& body = Get<Rigidbody>(ball);
    // 1 turns interpolation on and creates the record; 0, set at the end, removes it again.
    body.SetInterpolation(1);
    ASSERT_NE(body.GetInterpolationRecord(), nullptr);
    EXPECT_TRUE(body.GetInterpolationRecord()->skip) << "not interpolated before its first step";
    Steps(1);
    const Vector3f afterFirst = body.GetPosition();
    Steps(1);
    // The record keeps the position from before the latest step, so after the second step it
    // equals what the body had after the first.
    ExpectWorldNear(body.GetInterpolationRecord()->previousPosition, afterFirst);
    EXPECT_FALSE(body.GetInterpolationRecord()->skip);
    // Placing the body by code skips it in the next interpolation.
    ball.GetTransformPtr()->SetPosition({0, 8, 0});
    EXPECT_TRUE(body.GetInterpolationRecord()->skip);
    ExpectWorldNear(body.GetPosition(), {0, 8, 0});
    body.SetInterpolation(0);
    EXPECT_EQ(body.GetInterpolationRecord(), nullptr);
}

// Root motion is turned into a velocity by multiplying the movement with the inverse of the delta
// time, which has no finite value when the delta is 0.
TEST_F(PhysicsWorldTest, RootMotionOnAPausedFrameGivesAFiniteVelocity)
{
    // A paused frame: the game time set to where it is, delta time 0.
    auto* time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    time->SetTime(time->GetCurTime());
    m_Assets.push_back(time->GetInstanceID());
    SetManagerInContext(ManagerContext::kTimeManager, time);
    // A precondition: with a normal delta time the guarded branch would not be reached and the
    // test would prove nothing.
    ASSERT_LT(time->GetDeltaTime(), 1e-5f);
    GameObject& ball = Make("Ball", {0, 10, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
    Rigidbody& body = Get<Rigidbody>(ball);
    AnimatorMovePayload payload{{0.1f, 0.0f, 0.0f}, Quaternionf::identity(), 1.0f, false};
    body.OnAnimatorMove(payload);
    // The context must let go of this manager before TearDown destroys it through m_Assets.
    SetManagerInContext(ManagerContext::kTimeManager, nullptr);
    EXPECT_TRUE(payload.m_Handled);
    const Vector3f velocity = body.GetVelocity();
    EXPECT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z));
    // The movement of 0.1 times 1 gives 0.1, where a plain 1 / 0 would have given infinity.
    EXPECT_NEAR(velocity.x, 0.1f, 1e-5f) << "the guarded inverse of a paused frame is 1";
}

TEST_F(PhysicsWorldTest, WithoutAKitTheEngineRunsWithoutPhysics)
{
    // SetUp has already started the physics, so it must be stopped before the factory is swapped;
    // StartPhysics then finds no kit. TearDown removes the factory again.
    StopPhysics();
    SetPhysicsKitFactoryForTests(&NoPhysicsKit);
    {
        CapturedReports reports;
        StartPhysics();
        EXPECT_NE(reports.Text().find("Couldn't load physics"), std::string::npos) << reports.Text();
    }
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    EXPECT_EQ(GetMainScene(), nullptr);
    // Components can still be added without a kit: they only lack shapes, and the steps leave the
    // ball where it was.
    GameObject& ball = Make("Ball", {0, 10, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
    Steps(10);
    ExpectWorldNear(ball.GetTransformPtr()->GetPosition(), {0, 10, 0});
    EXPECT_EQ(Get<SphereCollider>(ball).GetShape(), nullptr);
    // The link to the body is kept between the components, so it does not depend on a shape or an
    // actor.
    EXPECT_EQ(Get<SphereCollider>(ball).GetAttachedRigidbody(), &Get<Rigidbody>(ball));
    ColliderRaycastHit hit;
    EXPECT_FALSE(m_Manager->Raycast({{0, 20, 0}, {0, -1, 0}}, 100, 0xFFFFFFFF, hit));
    // There is no scene to pass the value to, but the manager has to remember it all the same.
    m_Manager->SetGravity({0, -1, 0});
    ExpectWorldNear(m_Manager->GetGravity(), {0, -1, 0});
}
} // namespace
