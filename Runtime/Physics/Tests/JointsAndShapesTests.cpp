// Joints, mesh shapes, the cooked-mesh stream, ray and wheel colliders, constant force and the
// character controller over the real kit.
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/PhysicsModule.h"

namespace
{
// Fixture for tests that build small meshes and bodies, run the real kit for a number of steps and
// then read the outcome back from the kit or the transforms. The helpers return the kit's own view
// (joint descriptions, cooked bytes), so a test checks what reached the kit and not just what a
// component stores. Component settings are written first and Create is called after them.
class JointsAndShapesTest : public PhysicsWorldTest
{
protected:
    // Works for a turn about Y alone, where the quaternion is (0, sin(a/2), 0, cos(a/2)): at 90
    // degrees y and w are both 0.7071, atan2 gives a quarter of pi, and doubling gives 90. With
    // any tilt in x or z the result is not the true angle.
    static float DegreesAboutY(Transform& transform)
    {
        const Quaternionf q = transform.GetRotation();
        return 2.0f * std::atan2(q.y, q.w) * 180.0f / kPi;
    }
    // Reads the description back out of the kit joint. With no kit joint the expectation fails,
    // but a default description is returned so that the test goes on instead of following a null
    // pointer.
    static PhysicsJointDesc KitDesc(Orvel::Joint& joint)
    {
        PhysicsJointDesc desc;
        EXPECT_NE(joint.GetKitJoint(), nullptr);
        if (joint.GetKitJoint() != nullptr)
            joint.GetKitJoint()->SaveToDesc(desc);
        return desc;
    }
    // The indices refer to positions in the vertex list. A caller passes another topology to reach
    // the strip and the refused line cases of cooking.
    Mesh& NewMesh(const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& indices, int topology = kMeshTopologyTriangles)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Assets.push_back(mesh->GetInstanceID());
        EXPECT_TRUE(mesh->SetVertices(vertices));
        EXPECT_TRUE(mesh->SetIndices(0, indices, topology));
        return *mesh;
    }
    // A floor of two triangles, 20 x 20 at y 0.
    Mesh& NewFloorMesh() { return NewMesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 2, 1, 0, 3, 2}); }
    // The cube is 2h wide and centred on the origin. Bits 0, 1 and 2 of a corner's number choose
    // the positive side in x, y and z, so corner 5 is (h, -h, h). The index list holds two
    // triangles for each of the six faces, all wound the same way as seen from outside.
    Mesh& NewCubeMesh(float h)
    {
        std::vector<Vector3f> v;
        for (int i = 0; i < 8; ++i)
            v.push_back({(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
        return NewMesh(v, {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3});
    }
    // Copies the cooked bytes out, as the stream ends with this function. A failed cooking gives
    // an empty vector, which callers use as the sign of refusal.
    static std::vector<uint8_t> Cooked(Mesh& mesh, int convex, const Matrix4x4f& m = Matrix4x4f::identity(), int flags = 0)
    {
        PhysicsCookedStream stream;
        if (!CookPhysicsMesh(mesh, convex, m, flags, stream))
            return {};
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
    }
    // Reads the two 32-bit counts at bytes 8 and 12 of the cooked data: 0 asks for vertices, 1 for
    // indices. From byte 16 come the vertices, 12 bytes each, then the 16-bit indices. Data too
    // short to hold the counts gives 0, so an empty result can be asked too.
    static uint32_t CookedCount(const std::vector<uint8_t>& cooked, int which)
    {
        uint32_t counts[2] = {0, 0};
        if (cooked.size() >= 16)
            std::memcpy(counts, cooked.data() + 8, sizeof(counts));
        return counts[which];
    }
};

// Reads the limits from the kit first and then pushes the door into both ends, so a fault in the
// conversion and one in the simulation show up separately.
TEST_F(JointsAndShapesTest, AHingeStopsAtTheEndsOfItsLimitsWhicheverWayTheyAreStored)
{
    struct Case
    {
        float min, max;
    };
    float x = 0;
    // The same range stored in both orders has to give the same kit limits and the same motion.
    for (const Case& c : {Case{-30, 90}, Case{90, -30}})
    {
        // The doors stand at x 3 and x 6, so the second does not touch the first, which stays in
        // the world.
        x += 3;
        GameObject& door = Make("Door", {x, 5, 0}, {BoxCollider::kClassID, Rigidbody::kClassID, HingeJoint::kClassID, ConstantForce::kClassID});
        auto& hinge = Get<HingeJoint>(door);
        hinge.SetAxis({0, 1, 0});
        hinge.m_UseLimits = true;
        hinge.m_Limits = {c.min, c.max, 0, 0};
        hinge.Create();
        const PhysicsJointDesc desc = KitDesc(hinge);
        // In radians the limits are about -0.5236 and 1.5708, whichever of the two was stored as
        // the minimum.
        EXPECT_NEAR(desc.limitLow.value, -30.0f / 180.0f * kPi, 1e-5f) << "low -30 degrees in radians";
        EXPECT_NEAR(desc.limitHigh.value, 90.0f / 180.0f * kPi, 1e-5f);
        EXPECT_EQ(desc.maxForce, 3.4028235e38f) << "an infinite break force reaches the kit as the largest float";
        auto& push = Get<ConstantForce>(door);
        push.m_Torque = {0, 5, 0};
        // The torque stays on during the steps, so the door is held against its upper stop when
        // the angle is read.
        Steps(150);
        EXPECT_NEAR(DegreesAboutY(*door.GetTransformPtr()), 90.0f, 4.0f) << c.min << " " << c.max;
        push.m_Torque = {0, -5, 0};
        // More steps than before, because the door now crosses the whole range of 120 degrees and
        // not just the 90 from its start.
        Steps(200);
        EXPECT_NEAR(DegreesAboutY(*door.GetTransformPtr()), -30.0f, 4.0f) << c.min << " " << c.max;
        // The hinge passes through the door's own position, so turning must not carry it away from
        // there.
        ExpectWorldNear(door.GetTransformPtr()->GetPosition(), {x, 5, 0}, 0.02f);
    }
    // Limits beyond a full turn are clamped and reported at every creation; the joint is still made.
    GameObject& wide = Make("Wide", {10, 5, 0}, {BoxCollider::kClassID, Rigidbody::kClassID, HingeJoint::kClassID});
    auto& hinge = Get<HingeJoint>(wide);
    hinge.m_UseLimits = true;
    hinge.m_Limits = {-400, 20, 0, 0};
    // Opened before Create, so that the message about the limits falls within its lifetime.
    CapturedReports reports;
    hinge.Create();
    EXPECT_NE(reports.Text().find("Joint limits for hinge joint out of bounds. Limits need to be between -360 and 360 degrees."),
              std::string::npos);
    // The minimum of -400 reaches the kit as -360 degrees, which is -2 pi.
    EXPECT_NEAR(KitDesc(hinge).limitLow.value, -2 * kPi, 1e-5f);
    EXPECT_EQ(hinge.m_Limits.min, -400.0f) << "the stored limits keep their values";
    // The bounce is the one value out of range now, as the minimum goes back to 0. Cleanup comes
    // before Create so that the joint made above cannot be mistaken for a new one.
    hinge.m_Limits.minBounce = 1.5f;
    hinge.m_Limits.min = 0;
    hinge.Cleanup();
    hinge.Create();
    EXPECT_EQ(hinge.GetKitJoint(), nullptr) << "a bounce above 1 is refused by the kit";
}

// Each case sets one limit low and leaves the other infinite, so just the limit under test can end
// the joint.
TEST_F(JointsAndShapesTest, AJointBreaksOverItsForceOrTorqueSendsOnJointBreakAndIsDestroyed)
{
    struct Case
    {
        const char* name;
        float breakForce, breakTorque;
        Vector3f anchor;
    };
    const Case cases[] = {
        {"ByForce", 10, INFINITY, {0, 0, 0}},  // 10 kg hang on it: about 98 N
        {"ByTorque", INFINITY, 1, {1, 0, 0}}, // held a metre to the side: about 98 N m
    };
    for (const Case& c : cases)
    {
        GameObject& weight = Make(c.name, {0, 5, 0}, {BoxCollider::kClassID, Rigidbody::kClassID, FixedJoint::kClassID, kContactRecorderClassID});
        Get<Rigidbody>(weight).SetMass(10);
        auto& joint = Get<FixedJoint>(weight);
        joint.SetAnchor(c.anchor);
        joint.SetBreakForce(c.breakForce);
        joint.SetBreakTorque(c.breakTorque);
        joint.Create();
        ASSERT_NE(joint.GetKitJoint(), nullptr) << c.name;
        // The ID is taken while the joint lives. After the break the reference `joint` must not be
        // used, and looking up the ID is the way to ask whether the object still exists.
        const int id = joint.GetInstanceID();
        Steps(10);
        const auto& events = Get<ContactRecorder>(weight).events;
        ASSERT_EQ(events.size(), 1u) << c.name;
        // rfind with start 0 can match at the beginning alone, so this tests the prefix.
        EXPECT_EQ(events[0].rfind("OnJointBreak ", 0), 0u) << events[0];
        // The prefix "OnJointBreak " is 13 characters long, so the number starts at index 13. The
        // bound sits a little under the 10 N limit of the first case.
        EXPECT_GE(std::stof(events[0].substr(13)), 9.5f) << "the force it bore: " << events[0];
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << c.name << ": the broken joint is destroyed";
        Steps(20);
        EXPECT_LT(weight.GetTransformPtr()->GetPosition().y, 4.8f) << c.name << ": the weight falls once free";
    }
    // Unbroken: a strong joint holds the same weight in place.
    GameObject& held = Make("Held", {5, 5, 0}, {BoxCollider::kClassID, Rigidbody::kClassID, FixedJoint::kClassID});
    Get<Rigidbody>(held).SetMass(10);
    Get<FixedJoint>(held).SetBreakForce(1000);
    Get<FixedJoint>(held).Create();
    Steps(30);
    ExpectWorldNear(held.GetTransformPtr()->GetPosition(), {5, 5, 0}, 0.02f);
    // Both weights count as breaks, and the joint of the held body is the one left: a broken joint
    // also leaves the count of joints.
    EXPECT_EQ(m_Manager->GetCounts().jointBreaks, 2);
    EXPECT_EQ(m_Manager->GetCounts().joints, 1);
}

// Takes the joint kinds in turn and compares the description each one hands to the kit. Most of
// the checks need no simulation, but the steps in the middle move the bodies used later.
TEST_F(JointsAndShapesTest, JointFramesBodiesAndEachKindsDescription)
{
    GameObject& other = Make("Other", {0, 3, 0}, {BoxCollider::kClassID, Rigidbody::kClassID});
    GameObject& body = Make("Body", {2, 3, 0}, {BoxCollider::kClassID, Rigidbody::kClassID, SpringJoint::kClassID});
    auto& spring = Get<SpringJoint>(body);
    spring.Reset();
    EXPECT_EQ(spring.m_Spring, 2.0f);
    EXPECT_EQ(spring.m_Damper, 0.2f);
    EXPECT_EQ(spring.m_MaxDistance, 0.5f);
    // The distances are stored the wrong way round on purpose; the kit has to receive 1 as the
    // minimum and 2 as the maximum.
    spring.m_MinDistance = 2;
    spring.m_MaxDistance = 1;
    spring.SetAnchor({0, 0.5f, 0});
    spring.Create();
    PhysicsJointDesc desc = KitDesc(spring);
    EXPECT_EQ(desc.minDistance, 1.0f);
    EXPECT_EQ(desc.maxDistance, 2.0f);
    EXPECT_EQ(desc.actors[1], nullptr) << "no connected body: the world";
    // With the world on the other side, the second anchor is a world position: the body at (2, 3,
    // 0) plus its anchor (0, 0.5, 0).
    ExpectWorldNear(FromKitVec(desc.localAnchor[1]), {2, 3.5f, 0});

    // The own body as connected body is cleared; a connected body on an inactive object is the world.
    spring.SetConnectedBody(&Get<Rigidbody>(body));
    // A joint cannot tie a body to itself, so the consistency check empties the reference.
    spring.CheckConsistency();
    EXPECT_TRUE(spring.GetConnectedBody().IsZero());
    spring.SetConnectedBody(&Get<Rigidbody>(other));
    spring.Cleanup();
    spring.Create();
    EXPECT_EQ(KitDesc(spring).actors[1], Get<Rigidbody>(other).GetActor());
    // Now the anchor is relative to the other body: (2, 3.5, 0) less (0, 3, 0) gives (2, 0.5, 0).
    // No step has run yet, so both bodies are still where they were made.
    ExpectWorldNear(spring.GetConnectedAnchor(), {2, 0.5f, 0});

    GameObject& ragdoll = Make("Limb", {6, 3, 0}, {BoxCollider::kClassID, Rigidbody::kClassID, CharacterJoint::kClassID});
    auto& limb = Get<CharacterJoint>(ragdoll);
    limb.Reset();
    // 200 is above the largest swing, and the consistency check brings it down to 180.
    limb.m_Swing1Limit.limit = 200;
    limb.CheckConsistency();
    EXPECT_EQ(limb.m_Swing1Limit.limit, 180.0f);
    limb.m_Swing1Limit.limit = 40;
    // The low limit of 50 lies above the high limit of 10. In the kit 10 degrees becomes the low
    // end and 50 the high end, and the bounce of 0.5 travels with the 50.
    limb.m_LowTwistLimit = {50, 0.5f, 0, 0};
    limb.m_HighTwistLimit = {10, 0, 0, 0};
    limb.Create();
    desc = KitDesc(limb);
    EXPECT_EQ(desc.xMotion, kPhysicsMotionLocked);
    EXPECT_EQ(desc.twistMotion, kPhysicsMotionLimited);
    EXPECT_NEAR(desc.twistLimitLow.value, 10.0f / 180.0f * kPi, 1e-5f) << "swapped, each keeping its own bounce";
    EXPECT_EQ(desc.twistLimitHigh.restitution, 0.5f);
    EXPECT_NEAR(desc.swing1Limit.value, 40.0f / 180.0f * kPi, 1e-5f);

    GameObject& free = Make("Free", {9, 3, 0}, {BoxCollider::kClassID, Rigidbody::kClassID, ConfigurableJoint::kClassID});
    auto& configurable = Get<ConfigurableJoint>(free);
    configurable.Reset();
    configurable.Create();
    desc = KitDesc(configurable);
    EXPECT_EQ(desc.twistMotion, kPhysicsMotionFree) << "a reset configurable joint constrains nothing";
    // 0.0873 radians is 5 degrees.
    EXPECT_NEAR(desc.projectionAngle, 0.0873f, 1e-4f);
    Steps(20);
    EXPECT_LT(free.GetTransformPtr()->GetPosition().y, 2.9f) << "it falls freely";
    configurable.m_RotationDriveMode = 1;
    configurable.m_AngularXMotion = 0;
    // The existing kit joint is dropped first, so the null after Create shows that the new
    // description was refused.
    configurable.Cleanup();
    {
        CapturedReports reports;
        configurable.Create();
        EXPECT_EQ(configurable.GetKitJoint(), nullptr) << "the slerp drive with a locked twist is refused";
    }
    // Swapped bodies: the connected body becomes the kit's first actor, each keeping its own frame.
    GameObject& swapped = Make("Swapped", {12, 3, 0}, {BoxCollider::kClassID, Rigidbody::kClassID, ConfigurableJoint::kClassID});
    auto& swap = Get<ConfigurableJoint>(swapped);
    swap.Reset();
    // Set before Create, as the order of the actors is fixed in the description the kit joint is
    // made from.
    swap.m_SwapBodies = true;
    swap.SetConnectedBody(&Get<Rigidbody>(other));
    swap.SetAnchor({0, 1, 0});
    swap.Create();
    desc = KitDesc(swap);
    EXPECT_EQ(desc.actors[0], Get<Rigidbody>(other).GetActor());
    ExpectWorldNear(FromKitVec(desc.localAnchor[1]), {0, 1, 0});
    // The joint's point in the world is (12, 3, 0) plus (0, 1, 0). The other body has been free to
    // fall during the steps above, so its present position is subtracted and not the one it was
    // made with.
    ExpectWorldNear(FromKitVec(desc.localAnchor[0]), Vector3f(12, 4, 0) - other.GetTransformPtr()->GetPosition());
}

// Follows the ownership of kit meshes: shared between unscaled colliders, private for a scaled
// one, and ending for the users when the source mesh is deleted.
TEST_F(JointsAndShapesTest, MeshCollidersShareTheCookedMeshAtScaleOneAndCookPrivatelyWhenScaled)
{
    Mesh& cube = NewCubeMesh(0.5f);
    PhysicsSDK& sdk = *GetPhysicsSDK();
    GameObject& a = Make("A", {0, 5, 0}, {MeshCollider::kClassID});
    GameObject& b = Make("B", {3, 5, 0}, {MeshCollider::kClassID});
    GameObject& c = Make("C", {6, 5, 0}, {MeshCollider::kClassID});
    c.GetTransformPtr()->SetLocalScale({2, 2, 2});
    for (GameObject* g : {&a, &b, &c})
        Get<MeshCollider>(*g).SetSharedMesh(&cube), Get<MeshCollider>(*g).Create(nullptr);
    auto& ma = Get<MeshCollider>(a);
    auto& mb = Get<MeshCollider>(b);
    auto& mc = Get<MeshCollider>(c);
    ASSERT_NE(ma.GetKitMesh(), nullptr);
    EXPECT_EQ(ma.GetKitMesh(), mb.GetKitMesh()) << "unscaled colliders share one kit mesh";
    EXPECT_TRUE(ma.UsesSharedKitMesh());
    EXPECT_FALSE(mc.UsesSharedKitMesh()) << "scale 2 cooks its own";
    ASSERT_NE(mc.GetKitMesh(), nullptr);
    EXPECT_NE(mc.GetKitMesh(), ma.GetKitMesh());
    // The cube's half width of 0.5 doubles to 1, and from x 6 that reaches 7.
    EXPECT_NEAR(mc.GetShape()->GetWorldBounds().max.x, 7.0f, 0.02f) << "the scale is in the private mesh's vertices";
    // Counted while the private mesh still exists, so that its release shows as one less.
    const int meshes = sdk.GetMeshCount();
    // Changing the scale is enough for the collider to change its mesh; Create is not called
    // again.
    c.GetTransformPtr()->SetLocalScale({1, 1, 1});
    EXPECT_TRUE(mc.UsesSharedKitMesh()) << "back at scale 1 it takes the shared mesh";
    EXPECT_EQ(sdk.GetMeshCount(), meshes - 1) << "and the private one is released";
    DestroyObjectChecked(&b);
    EXPECT_NE(ma.GetShape(), nullptr) << "destroying one user leaves the others' shapes";

    // A mirroring scale flips the winding of the cooked triangles.
    const std::vector<uint8_t> plain = Cooked(cube, kPhysicsTriangleMesh);
    Matrix4x4f mirror = Matrix4x4f::identity();
    // A scale of -1 on x alone mirrors the cube, which would turn its faces inside out if the
    // index order stayed the same.
    mirror.Get(0, 0) = -1;
    const std::vector<uint8_t> mirrored = Cooked(cube, kPhysicsTriangleMesh, mirror, 4);
    ASSERT_EQ(plain.size(), mirrored.size());
    // The indices follow the 16 bytes of header and the vertices: with 8 corners they start at 16
    // + 96 = 112. Each takes two bytes, so offset 2 is the second index of the first triangle and
    // offset 4 the third. For triangle 0, 1, 3 the mirrored copy holds 0, 3, 1, and both bytes
    // compared are 1.
    const size_t indexAt = 16 + CookedCount(plain, 0) * 12;
    EXPECT_EQ(plain[indexAt + 2], mirrored[indexAt + 4]) << "the second and third index of each triangle change places";

    // The mesh's deletion takes the shapes of its users.
    Object::DestroySingleObject(&cube);
    // The collider outlives the mesh, so it must keep neither a shape made from it nor a place on
    // its list of users.
    EXPECT_EQ(ma.GetShape(), nullptr);
    EXPECT_FALSE(ma.IsOnMeshUserList());
}

// Both bodies land on the same floor of triangles, which reaches from -10 to 10 and so lies under
// the rock at x 4 too. One is a plain sphere, the other a hull cooked from the cube mesh.
TEST_F(JointsAndShapesTest, BodiesRestOnAMeshFloorAndAConvexMeshBodyRestsOnTheBoxFloor)
{
    Mesh& floor = NewFloorMesh();
    GameObject& ground = Make("Ground", {0, 0, 0}, {MeshCollider::kClassID});
    Get<MeshCollider>(ground).SetSharedMesh(&floor);
    Get<MeshCollider>(ground).Create(nullptr);
    GameObject& ball = Make("Ball", {0, 3, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
    Mesh& cube = NewCubeMesh(0.5f);
    GameObject& rock = Make("Rock", {4, 3, 0}, {MeshCollider::kClassID, Rigidbody::kClassID});
    // Chosen before Create, which then makes a hull shape and not a triangle mesh.
    Get<MeshCollider>(rock).SetConvex(true);
    Get<MeshCollider>(rock).SetSharedMesh(&cube);
    Get<MeshCollider>(rock).Create(nullptr);
    ASSERT_NE(Get<MeshCollider>(rock).GetShape(), nullptr);
    EXPECT_EQ(Get<MeshCollider>(rock).GetShape()->GetKind(), kPhysicsShapeConvex);
    Steps(150);
    // The floor is at y 0, so a sphere of radius 0.5 and a cube of half width 0.5 both come to
    // rest with their centres at 0.5.
    EXPECT_NEAR(ball.GetTransformPtr()->GetPosition().y, 0.5f, 0.05f) << "the sphere rests on the triangles";
    EXPECT_NEAR(rock.GetTransformPtr()->GetPosition().y, 0.5f, 0.06f) << "the hull rests on its face";
}

TEST_F(JointsAndShapesTest, CookingDoublesASingleTriangleWeldsAndReadsStripsAsLists)
{
    Mesh& one = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
    EXPECT_EQ(CookedCount(Cooked(one, kPhysicsTriangleMesh), 1), 6u) << "one triangle cooks as two";
    // Vertices 1 and 3 share the position (1, 0, 0). Welding leaves four vertices, and the indices
    // 0 1 2 3 4 2 become 0 1 2 1 3 2.
    Mesh& twins = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}}, {0, 1, 2, 3, 4, 2});
    const std::vector<uint8_t> welded = Cooked(twins, kPhysicsTriangleMesh);
    EXPECT_EQ(CookedCount(welded, 0), 4u) << "two vertices at one position collapse";
    uint16_t fourth;
    // The fourth index lies after the header, four vertices of 12 bytes and three indices of 2
    // bytes, at byte 70.
    std::memcpy(&fourth, welded.data() + 16 + 4 * 12 + 3 * 2, 2);
    EXPECT_EQ(fourth, 1) << "and the indices follow";
    const std::vector<Vector3f> quad = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    // The strip 0 1 2 3 stands for the triangles 0 1 2 and 2 1 3: the second has its first two
    // indices exchanged to keep the winding.
    Mesh& list = NewMesh(quad, {0, 1, 2, 2, 1, 3});
    Mesh& strip = NewMesh(quad, {0, 1, 2, 3}, kMeshTopologyTriangleStrip);
    EXPECT_EQ(Cooked(list, kPhysicsTriangleMesh), Cooked(strip, kPhysicsTriangleMesh)) << "a strip cooks as its list";
    EXPECT_EQ(CookedCount(Cooked(strip, kPhysicsConvexMesh), 0), 4u) << "a flat set makes a flat hull";

    Mesh& lines = NewMesh(quad, {0, 1, 2, 3}, kMeshTopologyLines);
    CapturedReports reports;
    EXPECT_TRUE(Cooked(lines, kPhysicsTriangleMesh).empty());
    EXPECT_NE(reports.Text().find("Failed to extract collision data: non-triangle mesh."), std::string::npos) << reports.Text();
    IPhysics* physics = GetPhysicsModule();
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->CookAndCreateNxMesh(lines, 0, Matrix4x4f::identity(), 0), nullptr);
    physics->ReleaseStream(nullptr); // nothing happens
    // A stream that cooking left empty makes no mesh.
    PhysicsCookedStream* empty = physics->CookMeshToNewStream(lines, 0);
    // A failed cooking still hands back a stream, so the pointer does not tell success. The caller
    // returns it through ReleaseStream even when it is empty.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(physics->CreateNxMesh(0, *empty), nullptr);
    physics->ReleaseStream(empty);
}

// Separates the three lengths a stream has to keep apart: the capacity it reserved, the bytes
// actually stored and the position reached by reading.
TEST_F(JointsAndShapesTest, TheStreamGrowsInStepsAndNeverReadsPastWhatWasStored)
{
    PhysicsCookedStream small;
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    small.StoreBuffer(ten, 10);
    EXPECT_EQ(small.GetCapacity(), 4096);
    std::vector<uint8_t> big(5000, 7);
    PhysicsCookedStream large;
    large.StoreBuffer(big.data(), 5000);
    // Data beyond the first 4096 bytes: here the capacity comes out at twice the 5000 stored.
    EXPECT_EQ(large.GetCapacity(), 10000);
    // Ten bytes stored in a capacity of 4096: a read past the tenth fails, the value stays zero and
    // the position where it was.
    const uint64_t firstEight = small.ReadDouble() == 0.0 ? 0 : 1;
    // The bytes 1 to 8 read as a double are tiny but not zero, so 1 here means that the read
    // succeeded.
    EXPECT_EQ(firstEight, 1u);
    EXPECT_EQ(small.GetReadPosition(), 8);
    EXPECT_EQ(small.ReadDword(), 0u) << "only two bytes are left";
    EXPECT_EQ(small.GetReadPosition(), 8);
    // The failed read before took nothing, so the bytes 9 and 10 are still there and make 0x0A09
    // with the low byte first.
    EXPECT_EQ(small.ReadWord(), 0x0A09);
    // Borrowed bytes are read up to the caller's length.
    const uint8_t borrowed[3] = {9, 8, 7};
    // The view reads the caller's array in place and does not own it, so the array has to outlive
    // the view.
    PhysicsCookedStream view(borrowed, 3);
    EXPECT_FALSE(view.OwnsBuffer());
    EXPECT_EQ(view.ReadWord(), 0x0809);
    EXPECT_EQ(view.ReadWord(), 0) << "past the caller's length";
    // The word did not fit, but the one byte left can still be read, since the failure did not
    // move the position.
    EXPECT_EQ(view.ReadByte(), 7);
}

// The moves build on one another: the walker is set down first, then pushed against the wall, then
// placed before the step.
TEST_F(JointsAndShapesTest, AControllerSlidesAlongAWallReportsTheHitAndStandsOnTheFloor)
{
    MakeFloor();
    GameObject& wall = Make("Wall", {2, 1.5f, 0}, {BoxCollider::kClassID});
    Get<BoxCollider>(wall).SetSize({1, 2, 10});
    GameObject& walker = Make("Walker", {0, 1.6f, 0}, {CharacterController::kClassID, kContactRecorderClassID});
    auto& controller = Get<CharacterController>(walker);
    controller.Reset();
    controller.Create(nullptr);
    ASSERT_NE(controller.GetKitController(), nullptr);
    ASSERT_NE(controller.GetShape(), nullptr);
    int flags = controller.Move({0, -1, 0});
    EXPECT_TRUE((flags & CharacterController::kCollidedBelow) != 0) << flags;
    // Floor top 0.5, half the capsule's height 1.0 and skin 0.08 add up to 1.58, just under the
    // start at 1.6.
    EXPECT_NEAR(walker.GetTransformPtr()->GetPosition().y, 0.5f + 1.0f + 0.08f, 0.03f) << "on the floor, a skin width above it";
    // The move down may have recorded the floor; without clearing, the first hit below need not be
    // the wall.
    Get<ContactRecorder>(walker).hits.clear();
    flags = controller.Move({3, 0, 1});
    const Vector3f at = walker.GetTransformPtr()->GetPosition();
    EXPECT_TRUE((flags & CharacterController::kCollidedSides) != 0) << flags;
    // The wall's near face is at x 1.5, and a capsule of radius 0.3 can bring its centre no
    // further than 1.2.
    EXPECT_LT(at.x, 1.5f - 0.3f + 0.01f) << "stopped by the wall";
    EXPECT_GT(at.x, 1.0f);
    EXPECT_GT(at.z, 0.9f) << "and slid along it";
    const auto& hits = Get<ContactRecorder>(walker).hits;
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].collider, &Get<BoxCollider>(wall));
    EXPECT_EQ(hits[0].controller, &controller);
    ExpectWorldNear(hits[0].normal, {-1, 0, 0}, 0.02f);
    // A step lower than the step offset is climbed; a taller box is not.
    GameObject& step = Make("Step", {0, 0.6f, 3}, {BoxCollider::kClassID});
    // The box spans y 0.5 to 0.7 and z 2.5 to 3.5, so the walk of 1.5 from z 1.5 ends over its
    // middle.
    Get<BoxCollider>(step).SetSize({1, 0.2f, 1});
    walker.GetTransformPtr()->SetPosition({0, 1.6f, 1.5f});
    controller.Move({0, -1, 0});
    controller.Move({0, 0, 1.5f});
    // Climbing may leave the capsule above the step, so a last move down sets it on the surface
    // before the height is read.
    controller.Move({0, -1, 0});
    EXPECT_NEAR(walker.GetTransformPtr()->GetPosition().y, 0.7f + 1.08f, 0.05f) << "up on the step";
    // Placing the walker by its transform kept the one controller and did not add another.
    EXPECT_EQ(m_Manager->GetCounts().controllers, 1);
}

TEST_F(JointsAndShapesTest, AControllerClimbsAGentleRampButNotOneSteeperThanItsSlopeLimit)
{
    MakeFloor();
    struct Case
    {
        float degrees;
        bool climbs;
    };
    float z = -6;
    for (const Case& c : {Case{20, true}, Case{70, false}})
    {
        // The ramps lie at z -2 and 2 and are 2 wide, so neither walker meets the other's ramp.
        z += 4;
        const float radians = c.degrees * kPi / 180.0f;
        // The box is 4 long, so moving its centre 2 along the slope puts the lower end of its
        // middle line at x 1 on the floor's top, whatever the angle.
        GameObject& ramp = Make("Ramp", {1 + 2 * std::cos(radians), 0.5f + 2 * std::sin(radians), z}, {BoxCollider::kClassID});
        Get<BoxCollider>(ramp).SetSize({4, 0.2f, 2});
        ramp.GetTransformPtr()->SetRotation(AxisAngleToQuaternion({0, 0, 1}, radians));
        GameObject& walker = Make("Walker", {0, 1.6f, z}, {CharacterController::kClassID});
        auto& controller = Get<CharacterController>(walker);
        controller.Reset();
        controller.Create(nullptr);
        controller.Move({0, -1, 0});
        const float start = walker.GetTransformPtr()->GetPosition().y;
        // Twelve moves cover up to 2.4 in x, enough to reach the ramp and go some way up it. The
        // small downward part keeps the walker on the ground.
        for (int i = 0; i < 12; ++i)
            controller.Move({0.2f, -0.05f, 0});
        const float rise = walker.GetTransformPtr()->GetPosition().y - start;
        if (c.climbs)
            EXPECT_GT(rise, 0.4f) << c.degrees << " degrees: up the ramp";
        else
            EXPECT_LT(rise, 0.05f) << c.degrees << " degrees: steeper than the 45 degree limit";
    }
}

TEST_F(JointsAndShapesTest, ControllerBadInputAndRootMotionBlending)
{
    GameObject& walker = Make("Walker", {0, 10, 0}, {CharacterController::kClassID});
    auto& controller = Get<CharacterController>(walker);
    {
        CapturedReports reports;
        controller.SetIsTrigger(true);
        EXPECT_NE(reports.Text().find("A Character Controller cannot be a trigger."), std::string::npos);
        EXPECT_FALSE(controller.GetIsTrigger());
    }
    // Invalid for the kit. It is put right before the table of cases below, which needs a working
    // controller.
    controller.m_SkinWidth = -1;
    {
        CapturedReports reports;
        controller.Create(nullptr);
        EXPECT_NE(reports.Text().find("could not be created"), std::string::npos) << reports.Text();
    }
    EXPECT_EQ(controller.GetShape(), nullptr) << "a refused controller leaves no shape";
    // Without a kit controller a move reports no collision and leaves the transform alone.
    EXPECT_EQ(controller.Move({1, 0, 0}), 0);
    ExpectWorldNear(walker.GetTransformPtr()->GetPosition(), {0, 10, 0});
    Steps(2); // the step never takes a shape that is not there

    struct Case
    {
        float deltaY, weight, deltaTime, expectedY;
    };
    // The weight blends from the clip's vertical motion at 0 to the gathered fall at 1. One frame
    // of 0.02 gathers 0.1962 of speed and falls 0.0039, so the last decimals matter in the
    // comparison.
    const Case cases[] = {
        {0.3f, 0.0f, 0.02f, 10.3f},                          // the clip's own vertical motion
        {0.3f, 1.0f, 0.02f, 10.0f - 9.81f * 0.02f * 0.02f},  // the fall of one frame's gathered speed
        {0.3f, -1.0f, 0.02f, 10.3f},                         // clamped to 0
        {0.3f, 2.0f, 0.02f, 10.0f - 9.81f * 0.02f * 0.02f},  // clamped to 1
        {0.3f, 1.0f, 0.0f, 10.0f},                           // no time passed: no fall
    };
    controller.m_SkinWidth = 0.08f;
    for (const Case& c : cases)
    {
        // Each case starts from the same height, and placing the walker from outside also clears
        // the speed gathered by the case before.
        walker.GetTransformPtr()->SetPosition({0, 10, 0});
        controller.Create(nullptr);
        AnimatorMovePayload payload{{0.1f, c.deltaY, 0.0f}, Quaternionf::identity(), c.weight, false};
        controller.OnAnimatorMove(payload, c.deltaTime);
        // The payload goes in as not handled; the flag tells the sender that the controller has
        // applied the motion.
        EXPECT_TRUE(payload.m_Handled);
        EXPECT_NEAR(walker.GetTransformPtr()->GetPosition().y, c.expectedY, 1e-4f) << "weight " << c.weight << " dt " << c.deltaTime;
        EXPECT_NEAR(walker.GetTransformPtr()->GetPosition().x, 0.1f, 1e-4f);
        EXPECT_NEAR(controller.GetVerticalSpeed(), -9.81f * c.deltaTime, 1e-5f) << "the speed gathers gravity whatever the weight";
    }
    // The transform is set directly and not through Move, so the kit's capsule has to be brought
    // along.
    walker.GetTransformPtr()->SetPosition({0, 20, 0});
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f) << "a move from outside teleports the capsule and clears it";
    EXPECT_NEAR(controller.GetKitController()->GetPosition().y, 20.0f, 1e-4f);
    // Uniform scale 2 on a default controller.
    controller.Reset();
    walker.GetTransformPtr()->SetLocalScale({2, 2, 2});
    float radius, height;
    controller.GetKitRadiusAndHeight(radius, height);
    EXPECT_NEAR(radius, 0.6f, 1e-5f);
    // This height is the straight part between the two round ends: the default 2 scaled to 4, less
    // twice the radius of 0.6, gives 2.8.
    EXPECT_NEAR(height, 2.8f, 1e-5f);
}

TEST_F(JointsAndShapesTest, WheelsHoldABodyUpOnTheirSuspensionAndNeedABody)
{
    MakeFloor();
    GameObject& car = Make("Car", {0, 1.2f, 0}, {BoxCollider::kClassID, Rigidbody::kClassID});
    Get<BoxCollider>(car).SetSize({1, 0.2f, 2});
    Get<Rigidbody>(car).SetMass(10);
    for (const Vector3f& at : {Vector3f(0.5f, 0, 0.8f), Vector3f(-0.5f, 0, 0.8f), Vector3f(0.5f, 0, -0.8f), Vector3f(-0.5f, 0, -0.8f)})
    {
        // The wheels are children of the car at its own height, and find their body through that
        // parent.
        GameObject& wheel = Make("Wheel", at + Vector3f(0, 1.2f, 0), {WheelCollider::kClassID}, car.GetTransformPtr());
        auto& w = Get<WheelCollider>(wheel);
        w.Reset();
        w.SetRadius(0.3f);
        w.SetSuspensionDistance(0.3f);
        w.SetSuspensionSpring({2000, 200, 0});
        // Called once radius, travel and spring are set, so the shape starts with them.
        w.Create(nullptr);
        ASSERT_NE(w.GetShape(), nullptr);
        EXPECT_EQ(w.GetShape()->GetKind(), kPhysicsShapeWheel);
    }
    Steps(150);
    const float y = car.GetTransformPtr()->GetPosition().y;
    // The floor's top is 0.5 and the body is 0.1 thick below its centre, so this leaves at least
    // 0.2 of clearance under it.
    EXPECT_GT(y, 0.5f + 0.1f + 0.2f) << "the body hangs on its wheels above the floor";
    // The wheels sit at the height of the car's centre, so radius 0.3 plus travel 0.3 is the
    // highest they can carry it above the floor.
    EXPECT_LT(y, 0.5f + 0.6f + 0.01f);
    EXPECT_LT(Magnitude(Get<Rigidbody>(car).GetVelocity()), 0.1f) << "and comes to rest";

    GameObject& loose = Make("Loose", {5, 3, 0}, {WheelCollider::kClassID});
    auto& w = Get<WheelCollider>(loose);
    CapturedReports reports;
    w.Create(nullptr);
    EXPECT_NE(reports.Text().find("WheelCollider requires an attached Rigidbody to function."), std::string::npos);
    EXPECT_EQ(w.GetShape(), nullptr);
    w.SetMass(0);
    // A mass of 0 is raised to a small positive value.
    EXPECT_EQ(w.GetMass(), 0.00001f);
    loose.GetTransformPtr()->SetLocalScale({2, -3, 4});
    w.SetRadius(0.5f);
    // 0.5 times the size of the Y scale -3 gives 1.5; the 2 and 4 on the other axes play no part.
    EXPECT_NEAR(w.GetScaledRadius(), 1.5f, 1e-5f) << "only the Y scale, as a size";
}

TEST_F(JointsAndShapesTest, RayCollidersCarryNoMassAndConstantForceNeedsABody)
{
    GameObject& body = Make("Body", {0, 5, 0}, {BoxCollider::kClassID, Rigidbody::kClassID});
    // Taken before the ray exists, as the value to compare with once it is part of the body.
    const PhysicsVec3 before = Get<Rigidbody>(body).GetActor()->GetInertia();
    GameObject& ray = Make("Ray", {0, 5, 0}, {RaycastCollider::kClassID}, body.GetTransformPtr());
    auto& rc = Get<RaycastCollider>(ray);
    rc.SetLength(3);
    rc.Create(nullptr);
    ASSERT_NE(rc.GetShape(), nullptr);
    EXPECT_EQ(rc.GetAttachedRigidbody(), &Get<Rigidbody>(body));
    const PhysicsVec3 after = Get<Rigidbody>(body).GetActor()->GetInertia();
    EXPECT_NEAR(after.x, before.x, 1e-5f) << "the ray leaves the body's inertia alone";
    EXPECT_NEAR(after.y, before.y, 1e-5f);
    rc.SetLength(0);
    // A length of 0 is raised to a small positive one, and the existing shape takes it without a
    // new Create.
    EXPECT_EQ(rc.GetShape()->GetHeight(), 0.00001f);
    ray.GetTransformPtr()->SetLocalScale({1, -2, 1});
    rc.SetLength(1);
    // Length 1 times the size of the Y scale -2.
    EXPECT_NEAR(rc.GetShape()->GetHeight(), 2.0f, 1e-5f);

    // A constant force as large as the body's weight holds it where it is, step after step.
    GameObject& floating = Make("Floating", {20, 5, 0}, {SphereCollider::kClassID, Rigidbody::kClassID, ConstantForce::kClassID});
    // 9.81 upward balances gravity on a mass of 1. If the force were applied too strongly or for
    // too short a time, the sphere would leave its height within the 50 steps.
    Get<ConstantForce>(floating).m_Force = {0, 9.81f, 0};
    Get<ConstantForce>(floating).m_RelativeTorque = {0, 0.01f, 0};
    Steps(50);
    EXPECT_NEAR(floating.GetTransformPtr()->GetPosition().y, 5.0f, 0.01f) << "the force acts over each step, not over a second";
    EXPECT_GT(Get<Rigidbody>(floating).GetAngularVelocity().y, 0.0f) << "the relative torque turns it about its own Y";

    GameObject& lonely = Make("Lonely", {0, 0, 0}, {});
    auto* force = static_cast<ConstantForce*>(Object::Produce(ConstantForce::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    force->Reset();
    // The component is added by hand to an object without a body, with its defaults set first and
    // the wake last.
    lonely.AddComponentInternal(force);
    force->AwakeAfterLoad(kAwakeMadeFromCode);
    CapturedReports reports;
    Steps(2);
    const std::string text = reports.Text();
    const char* message = "ConstantForce requires a Rigidbody component, but non is present.";
    const size_t first = text.find(message);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching on from just after the first match finds a second one only if the second step
    // reported again.
    EXPECT_NE(text.find(message, first + 1), std::string::npos) << "once in every step";
    force->SetEnabled(false);
    // A fresh capture, opened after the component is disabled, so the messages of the two steps
    // above are not searched again.
    CapturedReports quiet;
    Steps(1);
    EXPECT_EQ(quiet.Text().find(message), std::string::npos) << "a disabled component does nothing";
}
} // namespace
