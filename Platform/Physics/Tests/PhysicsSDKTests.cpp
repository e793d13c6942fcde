/*
 * Drives a physics scene through its public interface and checks what comes out: resting heights,
 * query hits, contact and trigger events, and refused input. Each test runs in a fresh fixture
 * that owns an SDK and one scene, adds floors and spheres with two helpers, then advances time in
 * fixed steps. Reports reach the tests through callback objects registered on the scene before the
 * steps run. Expected numbers follow from the helper shapes: a floor top at 0.5 and a sphere of
 * radius 0.5 put a resting centre at y 1.0.
 */
#include "Platform/Physics/PhysicsSDK.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"

namespace
{
constexpr float kStep = 0.02f;

struct World : ::testing::Test
{
    // Must stay above the scene: members initialise in declaration order, and the scene's
    // initialiser calls through this pointer.
    std::unique_ptr<PhysicsSDK> sdk = PhysicsSDK::Create();
    PhysicsScene* scene = sdk->CreateScene({});

    // A static box floor whose top is at y 0.5.
    PhysicsActor* AddFloor(uint16_t group = 0)
    {
        PhysicsActorDesc d;
        PhysicsShapeDesc box;
        box.halfExtents = {10, 0.5f, 10};
        box.group = group;
        d.shapes.push_back(box);
        return scene->CreateActor(d);
    }

    // The sphere has radius 0.5 and falls unless dynamic is false. The group and flags go to the
    // shape, not to the actor.
    PhysicsActor* AddSphere(PhysicsVec3 at, uint16_t group = 0, uint32_t flags = 0, bool dynamic = true)
    {
        PhysicsActorDesc d;
        d.globalPose.position = at;
        d.dynamic = dynamic;
        PhysicsShapeDesc sphere;
        sphere.kind = kPhysicsShapeSphere;
        sphere.radius = 0.5f;
        sphere.group = group;
        sphere.flags = flags;
        d.shapes.push_back(sphere);
        return scene->CreateActor(d);
    }

    void Run(float seconds)
    {
        // Adding a half before the cast rounds to the nearest step count. Without it, 0.3 / 0.02
        // could come out just under 15 and lose a step.
        for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
        {
            // Every step is paired with a fetch before the next one starts.
            scene->Simulate(kStep);
            scene->FetchResults();
        }
    }
};

// Keeps the order of events but folds repeats: start, touch, touch, touch, end is logged as three
// entries. That lets a test compare the whole list without knowing how many steps a contact
// lasted.
struct ContactLog : PhysicsContactReport
{
    std::vector<uint32_t> events;
    void OnContact(const PhysicsContactPair& pair) override
    {
        if (events.empty() || events.back() != pair.events)
            events.push_back(pair.events);
    }
};

// Folds repeats as the contact log does, and ignores which shapes met, so it suits a scene with
// one trigger and one visitor.
struct TriggerLog : PhysicsTriggerReport
{
    std::vector<uint32_t> events;
    void OnTrigger(PhysicsShape*, PhysicsShape*, uint32_t event) override
    {
        if (events.empty() || events.back() != event)
            events.push_back(event);
    }
};

TEST_F(World, SphereDroppedOnTheFloorComesToRest)
{
    AddFloor();
    PhysicsActor* ball = AddSphere({0, 10, 0});
    Run(5);
    EXPECT_NEAR(ball->GetGlobalPose().position.y, 1.0f, 0.05f);
    EXPECT_NEAR(ball->GetLinearVelocity().y, 0.0f, 0.05f);
    EXPECT_GT(GetMemoryManager().GetLabelStats(kMemPhysics).bytes, 0); // Bullet allocates under the label
}

TEST_F(World, RaycastHitsTheFloorTopAndHonoursMasksAndBadDirections)
{
    AddFloor(3);
    PhysicsRaycastHit hit;
    // The direction has length 2 on purpose. The expected distance of 4.5 is 5 minus the floor top
    // at 0.5, so distances are in world units and not in multiples of the direction.
    PhysicsRaycastQuery down{{0, 5, 0}, {0, -2, 0}};
    ASSERT_TRUE(scene->RaycastClosest(down, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, 0, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    EXPECT_NEAR(hit.normal.z, 0, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        PhysicsRaycastQuery query;
    } misses[] = {
        {"zero direction", {{0, 5, 0}, {0, 0, 0}}},
        {"nan direction", {{0, 5, 0}, {0, nan, 0}}},
        {"group masked out", {{0, 5, 0}, {0, -1, 0}, 1e30f, ~(1u << 3)}},
        {"too short", {{0, 5, 0}, {0, -1, 0}, 4.0f}},
        {"pointing away", {{0, 5, 0}, {0, 1, 0}}},
    };
    for (const Case& c : misses)
        EXPECT_FALSE(scene->RaycastClosest(c.query, hit)) << c.name;
}

TEST_F(World, RaycastAllIsSortedAndSkipsUnraycastableShapes)
{
    AddFloor();
    // Both spheres are static, so the distances stay exact. This one has its top at 3.5, which is
    // 1.5 below the ray's start.
    AddSphere({0, 3, 0}, 0, 0, false);
    // Sits between the other two hits. If its flag were ignored it would add a hit at distance 2.5
    // and the count would be 3.
    PhysicsActor* hidden = AddSphere({0, 2, 0}, 0, kShapeDisableRaycasting, false);
    std::vector<PhysicsRaycastHit> hits = scene->RaycastAll({{0, 5, 0}, {0, -1, 0}});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].distance, 1.5f, 1e-3f);
    EXPECT_NEAR(hits[1].distance, 4.5f, 1e-3f);
    EXPECT_NE(hits[0].shape, hidden->GetShapes()[0]);
}

TEST_F(World, TouchesStartStayAndEndInOrder)
{
    ContactLog log;
    scene->SetContactReport(&log);
    // These are actor groups, which the helpers leave at their default, so the pair 0, 0 covers
    // the ball and the floor.
    scene->SetActorGroupPairFlags(0, 0, kNotifyOnStartTouch | kNotifyOnTouch | kNotifyOnEndTouch);
    AddFloor();
    PhysicsActor* ball = AddSphere({0, 2, 0});
    Run(1.5f);
    EXPECT_EQ(scene->GetContactPairCount(), 1);
    // Thrown up at 8 m/s, the ball is still in the air 0.3 s later, so no second start event can
    // follow the end event.
    ball->SetLinearVelocity({0, 8, 0}); // leaves the floor
    Run(0.3f);
    EXPECT_EQ(log.events, (std::vector<uint32_t>{kNotifyOnStartTouch, kNotifyOnTouch, kNotifyOnEndTouch}));
}

TEST_F(World, ReleasingATouchingShapeEndsItsTouchWithoutTheShape)
{
    // Counts end events and notes whether the latest one came with an empty shape slot.
    struct Ends : PhysicsContactReport
    {
        int ends = 0;
        bool nulled = false;
        void OnContact(const PhysicsContactPair& p) override
        {
            if (p.events == kNotifyOnEndTouch)
                ++ends, nulled = p.shapes[0] == nullptr || p.shapes[1] == nullptr;
        }
    } report;
    scene->SetContactReport(&report);
    scene->SetActorGroupPairFlags(0, 0, kNotifyOnEndTouch);
    AddFloor();
    // At y 1.0 the ball starts just touching the floor, so the contact exists well before the
    // release.
    PhysicsActor* ball = AddSphere({0, 1.0f, 0});
    Run(0.2f);
    scene->ReleaseActor(ball);
    // The counts are read after these further steps, so the test accepts an end event sent by the
    // release itself or by a later step.
    Run(0.1f);
    EXPECT_EQ(report.ends, 1);
    EXPECT_TRUE(report.nulled);
}

TEST_F(World, TriggerReportsButDoesNotStopABody)
{
    TriggerLog log;
    scene->SetTriggerReport(&log);
    PhysicsActorDesc d;
    PhysicsShapeDesc zone;
    // The zone spans y -1 to 1. A ball centre below -2 has its top below -1.5, so it has left the
    // zone and the end event is due.
    zone.halfExtents = {2, 1, 2};
    zone.flags = 4;
    d.shapes.push_back(zone);
    scene->CreateActor(d);
    PhysicsActor* ball = AddSphere({0, 3, 0});
    Run(1.5f);
    EXPECT_LT(ball->GetGlobalPose().position.y, -2.0f); // fell straight through
    EXPECT_EQ(log.events, (std::vector<uint32_t>{kNotifyOnStartTouch, kNotifyOnTouch, kNotifyOnEndTouch}));
}

TEST_F(World, LayerMatrixKeepsGroupsApartAndCanJoinThemAgain)
{
    scene->SetGroupCollisionFlag(1, 2, false);
    // Reads the pair in the opposite order to the one it was set in, so the flag has to be
    // symmetric.
    EXPECT_FALSE(scene->GetGroupCollisionFlag(2, 1));
    AddFloor(1);
    PhysicsActor* apart = AddSphere({0, 2, 0}, 2);
    // The control: a ball of group 0 over the same floor still has to land, which shows that only
    // the pair 1, 2 was switched off.
    PhysicsActor* together = AddSphere({3, 2, 0}, 0);
    Run(1);
    EXPECT_LT(apart->GetGlobalPose().position.y, -1.0f);
    EXPECT_NEAR(together->GetGlobalPose().position.y, 1.0f, 0.05f);

    scene->SetGroupCollisionFlag(1, 2, true);
    // The ball has been falling for a second, so both its place and its speed are reset before it
    // is dropped again.
    apart->SetGlobalPose({{0, 2, 0}, {}});
    apart->SetLinearVelocity({0, 0, 0});
    Run(1);
    EXPECT_NEAR(apart->GetGlobalPose().position.y, 1.0f, 0.05f);
}

TEST_F(World, CombinedBounceFollowsTheStrongerMode)
{
    // When the modes differ, one of them decides the result alone: 0.2 and 0.8 under Average and
    // Maximum give 0.8, not the mean of 0.5. The next two lines show Minimum beating Average, and
    // Multiply beating Minimum with 0.5 * 0.8 = 0.4.
    EXPECT_FLOAT_EQ(CombinePhysicsValues(0.2f, kCombineAverage, 0.8f, kCombineMaximum), 0.8f);
    EXPECT_FLOAT_EQ(CombinePhysicsValues(0.2f, kCombineMinimum, 0.8f, kCombineAverage), 0.2f);
    EXPECT_FLOAT_EQ(CombinePhysicsValues(0.5f, kCombineMultiply, 0.8f, kCombineMinimum), 0.4f);
    EXPECT_FLOAT_EQ(CombinePhysicsValues(0.2f, kCombineAverage, 0.8f, kCombineAverage), 0.5f);

    // A bouncy ball on a dead floor: Maximum keeps the bounce, Multiply kills it.
    PhysicsMaterial* bouncy = scene->CreateMaterial({0.5f, 0.5f, 1.0f, kCombineAverage, kCombineMaximum});
    ASSERT_NE(bouncy, nullptr);
    EXPECT_EQ(bouncy->GetIndex(), 1);
    AddFloor();
    PhysicsActor* ball = AddSphere({0, 3, 0});
    // A shape refers to its material by index, so the later SetDesc calls change this ball's
    // behaviour without assigning the material again.
    ball->GetShapes()[0]->SetMaterial(bouncy->GetIndex());
    Run(0.9f); // lands at about 0.71 s
    EXPECT_GT(ball->GetLinearVelocity().y, 2.0f);

    PhysicsMaterialDesc dead = bouncy->GetDesc();
    dead.restitutionCombine = kCombineMultiply;
    // With Multiply, a zero here makes the product zero whatever restitution the floor has.
    dead.restitution = 0;
    ASSERT_TRUE(bouncy->SetDesc(dead));
    ball->SetGlobalPose({{0, 3, 0}, {}});
    ball->SetLinearVelocity({0, 0, 0});
    Run(0.9f);
    EXPECT_LT(std::fabs(ball->GetLinearVelocity().y), 0.5f);

    // Bouncy again, but landing (at about 7 m/s) below the bounce threshold's speed: no bounce.
    ASSERT_TRUE(bouncy->SetDesc({0.5f, 0.5f, 1.0f, kCombineAverage, kCombineMaximum}));
    ASSERT_TRUE(sdk->SetParameter(kPhysicsBounceThreshold, -20));
    ball->SetGlobalPose({{0, 3, 0}, {}});
    ball->SetLinearVelocity({0, 0, 0});
    Run(0.9f);
    EXPECT_LT(std::fabs(ball->GetLinearVelocity().y), 0.5f);
}

TEST_F(World, BadInputIsRefusedAndChangesNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    PhysicsActor* ball = AddSphere({0, 2, 0});
    EXPECT_FALSE(ball->SetGlobalPose({{inf, 0, 0}, {}}));
    // An all-zero quaternion describes no rotation and cannot be normalised.
    EXPECT_FALSE(ball->SetGlobalPose({{0, 0, 0}, {0, 0, 0, 0}}));
    // No step has run, so the height must still be exactly what it was at creation.
    EXPECT_FLOAT_EQ(ball->GetGlobalPose().position.y, 2.0f);
    EXPECT_FALSE(ball->SetLinearVelocity({0, NAN, 0}));
    EXPECT_FALSE(ball->GetShapes()[0]->SetRadius(-1));
    EXPECT_FALSE(ball->GetShapes()[0]->SetRadius(inf));
    EXPECT_FLOAT_EQ(ball->GetShapes()[0]->GetRadius(), 0.5f);

    PhysicsActorDesc flat;
    PhysicsShapeDesc box;
    box.halfExtents = {1, 0, 1};
    flat.shapes.push_back(box);
    EXPECT_EQ(scene->CreateActor(flat), nullptr);
    PhysicsActorDesc massless;
    massless.dynamic = true;
    massless.body.mass = 0;
    EXPECT_EQ(scene->CreateActor(massless), nullptr);
    EXPECT_EQ(scene->CreateMaterial({-1, 0, 0}), nullptr);
    EXPECT_EQ(sdk->CreateScene({{0, -9.81f, 0}, 0.02f, 0}), nullptr);
    EXPECT_FALSE(sdk->SetParameter(kPhysicsBounceThreshold, 2));
    EXPECT_FALSE(sdk->SetParameter(PhysicsParameter(5), 1));
    EXPECT_TRUE(sdk->SetParameter(kPhysicsSkinWidth, 0.01f));
    EXPECT_FLOAT_EQ(sdk->GetParameter(kPhysicsSkinWidth), 0.01f);
    // Just the ball is left, so the refused descriptions added no actor to the scene.
    EXPECT_EQ(scene->GetActors().size(), 1u);
}

TEST_F(World, BodyFlagsFreezeAndKinematicBodiesPushButDoNotFall)
{
    AddFloor();
    PhysicsActor* frozen = AddSphere({0, 3, 0});
    frozen->SetBodyFlag(kBodyFrozenPosY, true);
    PhysicsActor* floating = AddSphere({3, 3, 0});
    floating->SetBodyFlag(kBodyDisableGravity, true);
    PhysicsActor* pusher = AddSphere({-3, 1, 0});
    pusher->SetBodyFlag(kBodyKinematic, true);
    PhysicsActor* pushed = AddSphere({-2, 1, 0});
    // Steps by hand instead of calling Run, because the kinematic target has to move before each
    // step. The targets go from -3 to -1.04 at 0.04 a step, which is 2 m/s.
    for (int i = 0; i < 50; ++i)
    {
        pusher->MoveGlobalPose({{-3 + i * 0.04f, 1, 0}, {}});
        scene->Simulate(kStep);
        scene->FetchResults();
    }
    EXPECT_FLOAT_EQ(frozen->GetGlobalPose().position.y, 3.0f);
    EXPECT_NEAR(floating->GetGlobalPose().position.y, 3.0f, 1e-4f);
    EXPECT_NEAR(pusher->GetGlobalPose().position.y, 1.0f, 1e-4f);
    // The two spheres start one diameter apart, so the pushed one is moved from the outset.
    // Standing still would leave it at -2.
    EXPECT_GT(pushed->GetGlobalPose().position.x, -1.2f);
    PhysicsBodyDesc saved;
    ASSERT_TRUE(pusher->SaveBodyToDesc(saved));
    // Exact equality also shows that moving the body left no other flag set.
    EXPECT_EQ(saved.flags, uint32_t(kBodyKinematic));
}

TEST_F(World, OverlapBoxFindsEveryShapeNoneLeftOut)
{
    for (int i = 0; i < 300; ++i)
        AddSphere({float(i % 20) * 1.5f, 0, float(i / 20) * 1.5f}, 0, 0, false);
    std::vector<PhysicsShape*> found = scene->OverlapBox({{14.25f, 0, 10.5f}, {}}, {20, 1, 20});
    EXPECT_EQ(found.size(), 300u);
    // Mask 2 has just bit 1 set, and the spheres are in group 0.
    EXPECT_EQ(scene->OverlapBox({{14.25f, 0, 10.5f}, {}}, {20, 1, 20}, 2u).size(), 0u);
}
} // namespace

// An actor of several shapes: hits and contacts name the shape they met, not the first one.
TEST_F(World, HitsAndContactsNameTheShapeOfACompoundActor)
{
    PhysicsActorDesc d;
    PhysicsShapeDesc left, right;
    left.halfExtents = right.halfExtents = {1, 0.5f, 1};
    // The boxes cover x -3 to -1 and 1 to 3, leaving a gap two units wide around x 0.
    left.localPose.position = {-2, 0, 0};
    right.localPose.position = {2, 0, 0};
    d.shapes = {left, right};
    PhysicsActor* floor = scene->CreateActor(d);
    ASSERT_NE(floor, nullptr);
    PhysicsShape* rightShape = floor->GetShapes()[1];

    PhysicsRaycastHit hit;
    ASSERT_TRUE(scene->RaycastClosest({{2, 5, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.shape, rightShape);
    EXPECT_FALSE(scene->RaycastClosest({{0, 5, 0}, {0, -1, 0}}, hit)); // the gap between them

    struct Met : PhysicsContactReport
    {
        std::vector<PhysicsShape*> shapes;
        void OnContact(const PhysicsContactPair& p) override
        {
            shapes.push_back(p.shapes[0]);
            shapes.push_back(p.shapes[1]);
        }
    } met;
    scene->SetContactReport(&met);
    scene->SetActorGroupPairFlags(0, 0, kNotifyOnStartTouch);
    AddSphere({2, 1.5f, 0});
    Run(0.5f);
    // One start report adds two entries, so this also checks that the sphere met one shape and not
    // both.
    ASSERT_EQ(met.shapes.size(), 2u);
    EXPECT_TRUE(met.shapes[0] == rightShape || met.shapes[1] == rightShape);
    EXPECT_NEAR(rightShape->GetWorldBounds().min.x, 1.0f, 1e-3f);
}

// A small fast ball against a thin wall: it tunnels through without continuous collision and is
// stopped with it (the shape's flag and the SDK's parameter both on).
TEST_F(World, ContinuousCollisionStopsAFastBallAtAThinWall)
{
    PhysicsActorDesc wall;
    PhysicsShapeDesc slab;
    // The slab is 0.1 thick. At 200 m/s a step of 0.02 s covers 4 units, so a ball from z -2 is at
    // z 2 after one step and is never found inside the slab.
    slab.halfExtents = {5, 5, 0.05f};
    wall.shapes.push_back(slab);
    scene->CreateActor(wall);
    scene->SetGravity({0, 0, 0});
    for (bool ccd : {false, true})
    {
        // The shape flag is set in both passes, so the SDK parameter is the one thing that differs
        // between them.
        PhysicsActor* ball = AddSphere({0, 0, -2}, 0, kShapeDynamicCCD);
        ball->GetShapes()[0]->SetRadius(0.1f);
        ASSERT_TRUE(sdk->SetParameter(kPhysicsContinuousCD, ccd ? 1.0f : 0.0f));
        ball->SetLinearVelocity({0, 0, 200});
        Run(0.1f);
        if (ccd)
            EXPECT_LT(ball->GetGlobalPose().position.z, 0.0f);
        else
            EXPECT_GT(ball->GetGlobalPose().position.z, 1.0f);
        scene->ReleaseActor(ball);
    }
}
