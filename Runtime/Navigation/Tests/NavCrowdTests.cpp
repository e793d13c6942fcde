/*
 * Runs the crowd system on small generated meshes and checks member storage, movement, arrival,
 * path requests, links and the push between overlapping members. Each test builds a mesh, then a
 * fixture that owns the crowd, adds members, requests moves and steps the simulation. A request is
 * only queued until an update takes it, so paths are read after at least one step. The crowd works
 * on the mesh it was given, so it is declared after the mesh and destroyed before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Navigation/Core/NavCrowd.h"
#include "Runtime/Navigation/Tests/NavTestMeshes.h"

using namespace navtest;

namespace
{
// Ties a crowd's storage to a scope: the destructor clears it even when an ASSERT leaves the test
// early. The expectations in the constructor record a failure but let the test run on.
struct Crowd
{
    dtCrowdSystem c;
    Crowd(const dtNavMesh* mesh, int members = 8, float radius = 0.5f, int iterations = 1000)
    {
        EXPECT_TRUE(initCrowd(c, members, iterations));
        EXPECT_TRUE(setCrowdMesh(c, mesh, radius));
    }
    ~Crowd() { clearCrowd(c); }
    int add(float x, float z, dtCrowdMemberParams p = dtCrowdMemberParams())
    {
        const float pos[3] = {x, 0, z};
        int i = -1;
        EXPECT_TRUE(addMember(c, pos, p, &i)) << x << ", " << z;
        return i;
    }
    // The target polygon is looked up at height 0, so a target on a raised tile has to go to
    // requestMove directly with its own height.
    bool moveTo(int i, const OwnedMesh& m, float x, float z)
    {
        const float t[3] = {x, 0, z};
        return requestMove(c, i, polyAt(m, x, 0, z), t);
    }
    // Only for an index in use: crowdMember gives null for a removed member, and this dereferences
    // the result.
    const dtCrowdMember& at(int i) const { return *crowdMember(c, i); }
};

// A 20 m tile of 1 m polygons with a wall across x 10-11 and a 4 m gap in it (z 8-12).
NavTileSource wallWithGapTile()
{
    return gridTile(0, 0, 20, 20, 20, 0.0f, [](int i, int k) { return i == 10 && (k < 8 || k >= 12); });
}

// Compares centres in the x-z plane over every pair and ignores height. Two members touch when the
// result equals the sum of their radii. With fewer than two ids it stays at the largest float.
float minSeparation(const dtCrowdSystem& c, const std::vector<int>& ids)
{
    float best = std::numeric_limits<float>::max();
    for (size_t a = 0; a < ids.size(); ++a)
        for (size_t b = a + 1; b < ids.size(); ++b)
        {
            const float* p = crowdMember(c, ids[a])->position;
            const float* q = crowdMember(c, ids[b])->position;
            best = std::min(best, std::hypot(p[0] - q[0], p[2] - q[2]));
        }
    return best;
}
} // namespace

TEST(NavCrowd, SlicesFollowTheMembersAndWorkers)
{
    struct Case
    {
        int members, workers, slices;
    };
    // The expected counts fit one slice per full 50 members, no more than two per worker and at
    // least one: 1000 members give 20, which 8 workers cap at 16, while 120 members and 1 worker
    // give 2.
    for (const Case& k : {Case{49, 8, 1}, Case{100, 2, 2}, Case{1000, 8, 16}, Case{1000, 0, 1}, Case{120, 1, 2}, Case{50, 3, 1}})
        EXPECT_EQ(k.slices, crowdJobCount(k.members, k.workers)) << k.members << " members, " << k.workers << " workers";

    // The update itself splits that way on a real scheduler.
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 40, 8, 8)}, 40));
    for (const Case& k : {Case{49, 8, 1}, Case{100, 2, 2}, Case{1000, 8, 16}})
    {
        Crowd crowd(m.mesh, k.members, 0.1f);
        dtCrowdMemberParams p;
        p.radius = 0.1f;
        for (int i = 0; i < k.members; ++i)
            crowd.add(0.5f + 1.2f * float(i % 32), 0.5f + 1.2f * float(i / 32), p);
        JobScheduler scheduler(k.workers);
        EXPECT_EQ(k.slices, updateCrowd(crowd.c, 0.1f, nullptr, &scheduler)) << k.members;
    }
}

TEST(NavCrowd, BadMembersAreRefusedAndAFullCrowdGrows)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 2, 2)}, 10));
    Crowd crowd(m.mesh, 2);
    const float off[3] = {30, 0, 30};
    int i = 7;
    EXPECT_FALSE(addMember(crowd.c, off, dtCrowdMemberParams(), &i));
    EXPECT_EQ(-1, i);
    const float onMesh[3] = {5, 0, 5};
    // Not-a-number makes every ordered comparison false, so a plain test for radius <= 0 would let
    // it in.
    for (float radius : {0.0f, -1.0f, std::nanf("")})
    {
        dtCrowdMemberParams p;
        p.radius = radius;
        EXPECT_FALSE(addMember(crowd.c, onMesh, p, &i)) << radius;
    }
    dtCrowdMemberParams still;
    still.maxSpeed = 0.0f;
    EXPECT_FALSE(addMember(crowd.c, onMesh, still, &i));
    EXPECT_EQ(2, crowd.c.memberCapacity) << "nothing was added";

    // Declarators are initialised left to right, so the indices come out as 0, 1, 2. The third
    // member exceeds the capacity of 2 and forces the growth.
    const int a = crowd.add(1, 1), b = crowd.add(9, 9), third = crowd.add(5, 5);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), (std::vector<int>{a, b, third}));
    EXPECT_EQ(4, crowd.c.memberCapacity) << "the storage doubled";
    EXPECT_FALSE(setMemberParams(crowd.c, a, still));
    // Member 1 was added at x 9 before the storage grew, and its position must survive the growth.
    EXPECT_FLOAT_EQ(1.0f, crowd.at(1).position[0] - 8.0f);
    // removeMember writes -1 through the pointer, so it gets a copy and b still names the freed
    // slot below.
    int removed = b;
    removeMember(crowd.c, &removed);
    EXPECT_EQ(-1, removed);
    EXPECT_EQ(nullptr, crowdMember(crowd.c, b));
    EXPECT_EQ(b, crowd.add(2, 2)) << "the freed slot is taken first";
    const float far[3] = {99, 0, 99};
    EXPECT_FALSE(requestMove(crowd.c, a, 0, far)) << "no polygon";
}

TEST(NavCrowd, TwentyMembersThroughAGapKeepApartAndArrive)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {wallWithGapTile()}, 20));
    Crowd crowd(m.mesh, 20, 0.4f);
    dtCrowdMemberParams p;
    p.radius = 0.4f;
    p.maxSpeed = 2.0f;
    p.maxAcceleration = 8.0f;
    std::vector<int> ids;
    // Five rows of four, 1.5 m apart in x and 3 m in z. Each target is 12 m further east at the
    // same z, so the rows at z 3, 6 and 15 find the wall in their way and must bend towards the
    // gap.
    for (int k = 0; k < 20; ++k)
    {
        const int row = k / 4, col = k % 4;
        ids.push_back(crowd.add(2.0f + 1.5f * float(col), 3.0f + 3.0f * float(row), p));
        EXPECT_TRUE(crowd.moveTo(ids.back(), m, 14.0f + 1.5f * float(col), 3.0f + 3.0f * float(row)));
    }
    float closest = minSeparation(crowd.c, ids);
    bool allArrived = false;
    int steps = 0;
    // Frames of the player's rate. The push apart after a step is soft (an average over the
    // overlapping neighbours, four rounds), so in the crush at the gap a pair may come within a
    // fraction of a per cent of touching; larger steps leave more.
    const float dt = 1.0f / 60.0f;
    // At most 25 simulated seconds. The separation is sampled after every step, because a brief
    // overlap in the crush would be gone by the end.
    for (; steps < 1500 && !allArrived; ++steps)
    {
        updateCrowd(crowd.c, dt);
        closest = std::min(closest, minSeparation(crowd.c, ids));
        allArrived = std::all_of(ids.begin(), ids.end(), [&](int i) { return remainingDistance(crowd.c, i) < 0.3f; });
    }
    EXPECT_TRUE(allArrived) << "after " << steps << " steps";
    EXPECT_GE(closest, 2.0f * p.radius * 0.99f);
    for (int i : ids)
        EXPECT_GT(crowd.at(i).position[0], 11.0f) << "through the gap";
}

TEST(NavCrowd, ArrivalBrakesThenStopsWithinAStep)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 20, 4, 4)}, 20));
    Crowd crowd(m.mesh);
    dtCrowdMemberParams p;
    p.updateFlags = kCrowdBrake;
    p.maxAcceleration = 100.0f;
    const int i = crowd.add(2, 10, p);
    ASSERT_TRUE(crowd.moveTo(i, m, 12, 10));
    const float dt = 0.05f;
    int braked = 0;
    for (int step = 0; step < 200; ++step)
    {
        // Speed and distance are copied before the step, since at() refers to the live member,
        // which the update changes. The path runs straight along x, so the distance left is 12
        // minus x.
        const float v0 = std::hypot(crowd.at(i).velocity[0], crowd.at(i).velocity[2]);
        const float d0 = 12.0f - crowd.at(i).position[0];
        updateCrowd(crowd.c, dt);
        const dtCrowdMember& a = crowd.at(i);
        const float speed = std::hypot(a.velocity[0], a.velocity[2]);
        // A constant deceleration of v^2 / (2 d) comes to rest exactly at the target. With v 2
        // m/s, d 1 m and dt 0.05 s the speed falls by 0.1 to 1.9 m/s. The step that sets the speed
        // to zero does not follow this formula and is left out.
        if (a.braking && speed > 0.0f)
        {
            // Within 2 r of the end: v - v^2 dt / (2 d), taken at once (it is slower).
            EXPECT_NEAR(v0 - v0 * v0 * dt / (2.0f * d0), speed, 1e-3f) << "step " << step;
            ++braked;
        }
        if (a.braking && speed == 0.0f)
            break;
    }
    EXPECT_GT(braked, 0);
    EXPECT_NEAR(12.0f, crowd.at(i).position[0], 0.2f) << "stopped within a step of travel";
    EXPECT_EQ(0.0f, crowd.at(i).velocity[0]);
    EXPECT_NEAR(0.0f, remainingDistance(crowd.c, i), 1e-3f);
}

TEST(NavCrowd, RequestsReuseMasksReplanAndUnreachableTargetsEndShort)
{
    // Two tiles side by side, not linked (their shared edge stays open: different heights).
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 5, 5), gridTile(1, 0, 10, 5, 5, 3.0f)}, 10));
    Crowd crowd(m.mesh);
    const int i = crowd.add(1, 5);
    // Both requests come before any update. The corridor checked below ends in the polygon of the
    // second, so the newer target replaces the older one in the same request.
    ASSERT_TRUE(crowd.moveTo(i, m, 8, 5));
    ASSERT_TRUE(crowd.moveTo(i, m, 9, 9));
    EXPECT_EQ(1, crowd.c.requestCount) << "the second request reuses the first";
    updateCrowd(crowd.c, 0.05f);
    EXPECT_EQ(0, crowd.c.requestCount);
    EXPECT_EQ(polyAt(m, 9, 0, 9), crowd.at(i).corridor.last());
    EXPECT_FALSE(corridorStale(crowd.at(i).corridor));

    // Costs alone do not re-plan; a new include mask makes the path stale.
    const float costs[2] = {5, 5};
    setMemberCosts(crowd.c, i, costs, 2);
    EXPECT_FALSE(corridorStale(crowd.at(i).corridor));
    EXPECT_FLOAT_EQ(5.0f, crowd.c.filters[i].areaCost[1]);
    dtCrowdMemberParams p;
    p.includeMask = 0xFFu;
    ASSERT_TRUE(setMemberParams(crowd.c, i, p));
    EXPECT_TRUE(corridorStale(crowd.at(i).corridor));
    // A mask its polygons no longer pass: the next check finds the path invalid.
    p.includeMask = 0x2u;
    ASSERT_TRUE(setMemberParams(crowd.c, i, p));
    updateCrowd(crowd.c, 0.05f);
    EXPECT_FALSE(corridorValid(crowd.at(i).corridor));

    // A target on the other, unlinked tile: the path ends short and so does the target.
    const float far[3] = {15, 3, 5};
    const int j = crowd.add(1, 2);
    ASSERT_TRUE(requestMove(crowd.c, j, polyAt(m, 15, 3, 5), far));
    for (int step = 0; step < 200; ++step)
        updateCrowd(crowd.c, 0.05f);
    const dtCrowdMember& b = crowd.at(j);
    EXPECT_TRUE(corridorPartial(b.corridor));
    EXPECT_NEAR(10.0f, b.corridor.target[0], 1e-3f);
    EXPECT_NEAR(10.0f, b.position[0], 0.6f) << "stops at the edge of its own tile";
}

TEST(NavCrowd, ATileRemovedUnderACorridorInvalidatesItAndReplacingFindsTheMesh)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 5, 5), gridTile(1, 0, 10, 5, 5)}, 10));
    Crowd crowd(m.mesh);
    const int i = crowd.add(2, 5);
    ASSERT_TRUE(crowd.moveTo(i, m, 18, 5));
    updateCrowd(crowd.c, 0.05f);
    ASSERT_EQ(polyAt(m, 18, 0, 5), crowd.at(i).corridor.last());
    ASSERT_TRUE(navSucceeded(m.mesh->eraseTile(m.mesh->tileHandle(m.mesh->tileAtCell(1, 0, 0)), nullptr, nullptr)));
    // The updates do not plan a new path around the erased tile: after five steps the corridor is
    // still invalid. Recovery is the caller's task, here through replaceMember, which starts a
    // partial corridor at the polygon under the member.
    for (int step = 0; step < 5; ++step)
        updateCrowd(crowd.c, 0.05f);
    EXPECT_FALSE(corridorValid(crowd.at(i).corridor));
    EXPECT_TRUE(replaceMember(crowd.c, i));
    EXPECT_TRUE(corridorPartial(crowd.at(i).corridor));
    EXPECT_EQ(polyAt(m, crowd.at(i).position[0], 0, crowd.at(i).position[2]), crowd.at(i).corridor.first());
}

TEST(NavCrowd, OneMemberOnALinkAtATime)
{
    // Two 3.33 m polygons with a gap between them, joined by a run-time link.
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 3, 1, 0.0f, [](int i, int) { return i == 1; })}, 10));
    // Grid cells 0 and 2 remain, covering x 0-3.33 and 6.67-10, so each end of the link stands on
    // a polygon and the link is the only way across.
    const float s[3] = {2.5f, 0, 5}, e[3] = {7.5f, 0, 5};
    const dtPolyHandle link = m.mesh->addRuntimeLink(s, e, 0, true, 0);
    ASSERT_NE(0u, link);
    Crowd crowd(m.mesh);
    dtCrowdMemberParams p;
    p.updateFlags = kCrowdTraverseLinks; // no avoidance: both head straight for the link
    p.radius = 0.3f;
    const int a = crowd.add(1.0f, 4.5f, p), b = crowd.add(1.0f, 5.5f, p);
    ASSERT_TRUE(crowd.moveTo(a, m, 9, 5));
    ASSERT_TRUE(crowd.moveTo(b, m, 9, 5));
    bool sawWait = false;
    for (int step = 0; step < 120; ++step)
    {
        updateCrowd(crowd.c, 0.05f);
        // Each comparison adds 0 or 1. Waiting is a passing state, so it has to be caught during
        // the steps; by the end both members have crossed.
        const int onLink = (crowd.at(a).state == kMemberOnLink) + (crowd.at(b).state == kMemberOnLink);
        EXPECT_LE(onLink, 1);
        EXPECT_LE(crowd.c.occupiedLinks.count, 1);
        if (onLink == 1 && (crowd.at(a).state == kMemberWaitingForLink || crowd.at(b).state == kMemberWaitingForLink))
            sawWait = true;
    }
    EXPECT_TRUE(sawWait) << "the second waits while the first crosses";
    EXPECT_GT(crowd.at(a).position[0], 6.6f);
    EXPECT_GT(crowd.at(b).position[0], 6.6f);

    // Without automatic traversal a member stays at the link's start.
    dtCrowdMemberParams manual = p;
    manual.updateFlags = 0;
    const int c = crowd.add(1.0f, 5.0f, manual);
    ASSERT_TRUE(crowd.moveTo(c, m, 9, 5));
    for (int step = 0; step < 60; ++step)
        updateCrowd(crowd.c, 0.05f);
    EXPECT_EQ(kMemberOnLink, crowd.at(c).state);
    // Reaching the link puts the member in the on-link state without carrying it over: it stays on
    // the near polygon, which ends at x 3.33, and its remaining distance reads as infinite.
    EXPECT_LT(crowd.at(c).position[0], 3.34f);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), remainingDistance(crowd.c, c));

    // The link turned off under a member heading for it: its path is no longer valid.
    const int d = crowd.add(1.0f, 5.0f, p);
    ASSERT_TRUE(crowd.moveTo(d, m, 9, 5));
    updateCrowd(crowd.c, 0.05f);
    ASSERT_TRUE(corridorValid(crowd.at(d).corridor));
    // The last corner must be the link itself, or removing it below would say nothing about a path
    // that uses it.
    ASSERT_EQ(link, crowd.at(d).cornerHandles[crowd.at(d).cornerCount - 1]);
    m.mesh->removeRuntimeLink(link);
    updateCrowd(crowd.c, 0.05f);
    EXPECT_FALSE(corridorValid(crowd.at(d).corridor));
}

TEST(NavCrowd, OverlappingMembersArePushedApartByPriority)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 2, 2)}, 10));
    // Four rounds each close 0.7 of what is left of the overlap: 0.5 m of it leaves 0.5 x 0.3^4.
    {
        Crowd crowd(m.mesh);
        const int a = crowd.add(4.75f, 3), b = crowd.add(5.25f, 3);
        // Neither member has a target, so all movement comes from the push. The radii sum to 1 m
        // and the centres start 0.5 m apart; the 0.5 x 0.0081 left over gives a final distance of
        // about 0.996 m.
        updateCrowd(crowd.c, 0.1f);
        EXPECT_NEAR(1.0f - 0.5f * 0.0081f, crowd.at(b).position[0] - crowd.at(a).position[0], 1e-4f);
        EXPECT_NEAR(10.0f, crowd.at(a).position[0] + crowd.at(b).position[0], 1e-4f) << "each moves half";
    }
    // The lower priority value gives way alone (weight 1; the other does not see it): 0.7 a round.
    {
        Crowd crowd(m.mesh);
        dtCrowdMemberParams low, high;
        low.priority = 1;
        high.priority = 2;
        const int a = crowd.add(4.75f, 3, low), b = crowd.add(5.25f, 3, high);
        updateCrowd(crowd.c, 0.1f);
        EXPECT_FLOAT_EQ(5.25f, crowd.at(b).position[0]);
        const float left = 0.5f * std::pow(1.0f - 0.7f, 4.0f);
        EXPECT_NEAR(1.0f - left, crowd.at(b).position[0] - crowd.at(a).position[0], 1e-4f);
    }
}
