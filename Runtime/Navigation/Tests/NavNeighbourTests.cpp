/*
 * Tests what is kept about an agent's surroundings: nearby walls, bodies it may run into, and
 * occupied links. Wall lists are filled by hand, from a small mesh, and through a corridor that
 * decides when they are collected again. For neighbours, the bodies first go into a hash grid and
 * are then gathered from it, so both calls must get the same arrays and counts. The expected
 * numbers follow from positions, radii and speeds, so moving a body or a polygon means working
 * them out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Navigation/Core/NavNeighbours.h"
#include "Runtime/Navigation/Tests/NavTestMeshes.h"

using namespace navtest;

namespace
{
// Entries past count hold no wall, so the copy stops there. Comparing the whole vector then checks
// order and length at once.
std::vector<float> wallDistances(const dtNearbyWalls& w)
{
    std::vector<float> d;
    for (int i = 0; i < w.count; ++i)
        d.push_back(w.segments[i].distanceSqr);
    return d;
}

struct Grid
{
    dtAgentHashGrid g;
    explicit Grid(int capacity) { EXPECT_TRUE(initHashGrid(g, capacity)); }
    ~Grid() { freeHashGrid(g); }
    // The buffer has room for one id even when max is 0, and is then cut to the number
    // hashGridQuery returned, so comparing vectors also checks the count.
    std::vector<uint16_t> query(float x0, float z0, float x1, float z1, uint32_t dirs = 0, int max = 64) const
    {
        std::vector<uint16_t> ids(size_t(std::max(max, 1)));
        ids.resize(size_t(hashGridQuery(g, x0, z0, x1, z1, ids.data(), max, dirs)));
        return ids;
    }
};

// Velocity is horizontal, and the value after the radius is fixed at 2. The cases below that are
// 2.5 apart in y rely on this to pass clear of each other.
dtNeighbourBody body(float x, float z, float vx = 0, float vz = 0, float radius = 0.5f, float y = 0, float priority = 0)
{
    return dtNeighbourBody{{x, y, z}, {vx, 0, vz}, radius, 2.0f, priority};
}
} // namespace

TEST(NavNeighbours, WallsStayNearestFirstAndKeepTheEightNearest)
{
    dtNearbyWalls w;
    resetWalls(w);
    EXPECT_EQ(kNavFloatMax, w.centre[0]);
    const float seg[6] = {0, 0, 0, 1, 0, 0};
    // Eight unsorted distances fill the list exactly. The repeated 3 shows that walls at equal
    // distance are both kept.
    for (float d : {5.0f, 3.0f, 7.0f, 3.0f, 1.0f, 9.0f, 8.0f, 6.0f})
        addWall(w, d, seg);
    EXPECT_EQ((std::vector<float>{1, 3, 3, 5, 6, 7, 8, 9}), wallDistances(w));
    addWall(w, 9.5f, seg); // not nearer than the last of a full list: dropped
    addWall(w, 0.5f, seg); // nearer than all: the farthest falls off
    EXPECT_EQ((std::vector<float>{0.5f, 1, 3, 3, 5, 6, 7, 8}), wallDistances(w));
}

TEST(NavNeighbours, WallsAreEdgesWithoutAPassableNeighbourWithinRange)
{
    // Two 5 m polygons side by side, the right one of area 1.
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 2, 1, 0.0f, nullptr, [](int i, int) { return uint8_t(i); })}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    dtQueryFilter all;
    dtNearbyWalls w;
    resetWalls(w);
    // From (4, 0, 1) the left polygon's z = 0 edge is 1 away, and the right one's is nearest at
    // its corner: 1 + 1 = 2 squared. The side at x = 0 has a squared distance of 16, beyond 2.5 x
    // 2.5 = 6.25.
    const float p[3] = {4, 0, 1};
    updateWalls(w, base | 0, p, 2.5f, *m.query, all);
    // The z = 0 edges of both polygons (the right one from its corner at (5, 0)); the shared
    // edge is no wall.
    EXPECT_EQ((std::vector<float>{1, 2}), wallDistances(w));
    EXPECT_EQ(4, w.centre[0]);

    dtQueryFilter leftOnly;
    leftOnly.includeMask = 1; // area 0 only: the shared edge becomes a wall
    // The shared edge at x = 5 is 1 away and now counts. The right polygon is no longer entered,
    // so its own edge at squared distance 2 disappears.
    updateWalls(w, base | 0, p, 2.5f, *m.query, leftOnly);
    EXPECT_EQ((std::vector<float>{1, 1}), wallDistances(w));

    // Handle 0 names no polygon: the old walls are dropped and the centre returns to its reset
    // value, so no earlier result lingers.
    updateWalls(w, 0, p, 2.5f, *m.query, all);
    EXPECT_EQ(0, w.count);
    EXPECT_EQ(kNavFloatMax, w.centre[2]);
}

TEST(NavNeighbours, WallRefreshFollowsTheCorridor)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 2, 1)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    dtQueryFilter filter;
    dtAgentCorridor c;
    ASSERT_TRUE(initCorridor(c, m.mesh, 8));
    const float p[3] = {4, 0, 1}, target[3] = {8, 0, 5}, v[3] = {0.5f, 0, 0};
    resetCorridor(c, base | 0, p);
    const dtPolyHandle path[2] = {base | 0, base | 1};
    setCorridorPath(c, target, *m.query, path, 2, false);

    dtNearbyWalls w;
    resetWalls(w);
    refreshNearbyWalls(w, c, 1, 0, v, 0.5f, *m.query, filter); // range 2 x 0.5 + 0.5 = 1.5
    EXPECT_EQ((std::vector<float>{1, 2}), wallDistances(w));
    // Moved less than a quarter of the range: the walls stay as they were.
    c.position[2] = 1.3f;
    refreshNearbyWalls(w, c, 1, 0, v, 0.5f, *m.query, filter);
    EXPECT_FLOAT_EQ(1, w.centre[2]);
    // A quarter of 1.5 is 0.375. The centre is still at z = 1, so going to 1.3 was a move of 0.3
    // and changed nothing, while 1.4 is 0.4 away and makes the walls be collected again.
    c.position[2] = 1.4f;
    refreshNearbyWalls(w, c, 1, 0, v, 0.5f, *m.query, filter);
    EXPECT_FLOAT_EQ(1.4f, w.centre[2]);
    EXPECT_FLOAT_EQ(1.4f * 1.4f, w.segments[0].distanceSqr);

    refreshNearbyWalls(w, c, 1, kStraightEnd, v, 0.5f, *m.query, filter);
    EXPECT_EQ(0, w.count) << "the first corner ends the path";
    // Fills the list again, so that the zero after the collapse comes from the one-polygon
    // corridor and not from the clearing just before.
    refreshNearbyWalls(w, c, 1, 0, v, 0.5f, *m.query, filter);
    collapseCorridor(c);
    refreshNearbyWalls(w, c, 1, 0, v, 0.5f, *m.query, filter);
    EXPECT_EQ(0, w.count) << "a single polygon";
    freeCorridor(c);
}

TEST(NavNeighbours, HashGridQueriesVisitCellsOnceInTheAskedOrder)
{
    // Each covered cell takes one item from the pool, so the three inserts below use 3 + 1 + 1 = 5
    // of the 16.
    Grid grid(16);
    resetHashGrid(grid.g, 1, 1);
    hashGridInsert(grid.g, 7, 0.5f, 0.5f, 2.5f, 0.5f); // cells (0..2, 0)
    hashGridInsert(grid.g, 3, 0.2f, 0.2f, 0.4f, 0.4f); // cell (0, 0)
    hashGridInsert(grid.g, 5, 2.2f, 1.2f, 2.4f, 1.4f); // cell (2, 1)
    EXPECT_EQ((std::vector<uint16_t>{3, 7}), grid.query(0.1f, 0.1f, 0.2f, 0.2f)) << "one cell: its chain, newest first";
    EXPECT_EQ((std::vector<uint16_t>{3, 7, 5}), grid.query(0, 0, 3, 1.5f)) << "7 sits in three cells, returned once";
    // Row z = 1 comes first and gives 5. Row z = 0 is then walked from high x down, meeting 7 in
    // cell 2 and 3 not before cell 0.
    EXPECT_EQ((std::vector<uint16_t>{5, 7, 3}), grid.query(0, 0, 3, 1.5f, 3)) << "from high z and high x";
    EXPECT_EQ((std::vector<uint16_t>{3}), grid.query(0, 0, 3, 1.5f, 0, 1));
    EXPECT_TRUE(grid.query(-40, -40, -30, -30).empty()) << "outside the bounds touched";

    // Two buckets: cells (0, 0) and (2, 0) share one, and each query sees only its own cell.
    Grid two(2);
    resetHashGrid(two.g, 1, 1);
    hashGridInsert(two.g, 1, 0.5f, 0.5f, 0.5f, 0.5f);
    hashGridInsert(two.g, 2, 2.5f, 0.5f, 2.5f, 0.5f);
    EXPECT_EQ((std::vector<uint16_t>{1}), two.query(0.5f, 0.5f, 0.5f, 0.5f));
    // The range covers cells (0, 0) and (1, 0). Body 2 hangs in the shared bucket, but its cell
    // (2, 0) is outside the range, so it must not show up.
    EXPECT_EQ((std::vector<uint16_t>{1}), two.query(0.5f, 0.5f, 1.5f, 0.5f));

    // The pool holds 4 items: a box of 25 cells takes what is left and stops.
    Grid small(4);
    resetHashGrid(small.g, 1, 1);
    hashGridInsert(small.g, 1, 0, 0, 4.5f, 4.5f);
    EXPECT_EQ(4, small.g.used);
    EXPECT_EQ((std::vector<uint16_t>{1}), small.query(0, 0, 4.5f, 4.5f));
}

TEST(NavNeighbours, NeighboursWithinTwoSecondsOrderedByTime)
{
    struct Case
    {
        const char* name;
        dtNeighbourBody other;
        bool seen;
        float time;
    };
    // Member 0 at the origin moves +x at 0.5; the other closes at the rest.
    const Case cases[] = {
        {"closing at 1 from 3 away", body(3, 0, -0.5f), true, 2.0f},
        {"closing at 0.9", body(3, 0, -0.4f), false, 0},
        {"moving apart", body(3, 0, 1.0f), false, 0},
        {"overlapping", body(0.6f, 0), true, 0.0f},
        {"above the head", body(1, 0, -0.5f, 0, 0.5f, 2.5f), false, 0},
        {"below the feet", body(1, 0, -0.5f, 0, 0.5f, -2.5f), false, 0},
        {"lower priority", body(0.6f, 0, 0, 0, 0.5f, 0, -1), false, 0},
    };
    // The time is the gap between the two circles divided by the closing speed. At 3 apart with
    // radii of 0.5 the gap is 2: closing at 1 takes exactly 2 s, which still counts, and 0.9 takes
    // about 2.2 s, which does not. The bodies above and below are 1 apart in plan, so they already
    // touch there and height alone rules them out.
    for (const Case& k : cases)
    {
        const dtNeighbourBody members[2] = {body(0, 0, 0.5f), k.other};
        Grid grid(hashGridCapacityFor(2));
        buildHashGrid(grid.g, members, 2, nullptr, 0);
        dtNeighbourList out;
        gatherNeighbours(0, grid.g, members, 2, nullptr, 0, out);
        ASSERT_EQ(k.seen ? 1 : 0, out.count) << k.name;
        if (k.seen)
        {
            EXPECT_EQ(1, out.items[0].id) << k.name;
            EXPECT_NEAR(k.time, out.items[0].time, 1e-5f) << k.name;
        }
    }

    // Ten members around the first, the highest priority value of all: it sees only the obstacle,
    // whose id follows the members'. The others see it and each other, nearest in time first, at most 8.
    std::vector<dtNeighbourBody> members{body(0, 0, 0, 0, 0.5f, 0, 5)};
    for (int i = 1; i < 10; ++i)
        members.push_back(body(0.2f * i, 0.1f));
    // The obstacle has priority 0, below member 0's 5, and is seen all the same: the priority rule
    // leaves out members, not obstacles.
    const dtNeighbourBody obstacle = body(0.3f, -0.3f);
    Grid grid(hashGridCapacityFor(11));
    buildHashGrid(grid.g, members.data(), 10, &obstacle, 1);
    dtNeighbourList out;
    gatherNeighbours(0, grid.g, members.data(), 10, &obstacle, 1, out);
    ASSERT_EQ(1, out.count);
    EXPECT_EQ(10, out.items[0].id);
    // Member 3 at (0.6, 0.1) already touches members 0, 1, 2, 4, 5, 6, 7 and the obstacle, which
    // is enough to fill the list.
    gatherNeighbours(3, grid.g, members.data(), 10, &obstacle, 1, out);
    EXPECT_EQ(kMaxNeighbours, out.count);
    for (int i = 0; i < out.count; ++i)
        EXPECT_NE(3, out.items[i].id);

    // Moving members: times ascending.
    const dtNeighbourBody movers[3] = {body(0, 0, 1), body(3, 0), body(2.5f, 0)};
    Grid g3(hashGridCapacityFor(3));
    buildHashGrid(g3.g, movers, 3, nullptr, 0);
    gatherNeighbours(0, g3.g, movers, 3, nullptr, 0, out);
    ASSERT_EQ(2, out.count);
    EXPECT_EQ(2, out.items[0].id);
    EXPECT_NEAR(1.5f, out.items[0].time, 1e-5f);
    EXPECT_EQ(1, out.items[1].id);
    EXPECT_NEAR(2.0f, out.items[1].time, 1e-5f);
}

TEST(NavNeighbours, StillMembersOfNoSizeStillFormAGrid)
{
    // Without radius or speed there is nothing to derive a cell size from. The inverse cell size
    // of 1 checked below shows that the grid falls back to cells of one unit.
    const dtNeighbourBody members[2] = {body(0, 0, 0, 0, 0), body(0, 0, 0, 0, 0)};
    Grid grid(hashGridCapacityFor(2));
    buildHashGrid(grid.g, members, 2, nullptr, 0);
    EXPECT_FLOAT_EQ(1, grid.g.invCellX);
    dtNeighbourList out;
    gatherNeighbours(0, grid.g, members, 2, nullptr, 0, out);
    ASSERT_EQ(1, out.count); // standing on each other: touching, time 0
    EXPECT_EQ(0, out.items[0].time);
}

TEST(NavNeighbours, OccupiedLinksHoldEachLinkOnce)
{
    dtOccupiedLinks set{};
    ASSERT_TRUE(resizeOccupiedLinks(set, 2));
    insertOccupiedLink(set, 11);
    insertOccupiedLink(set, 11);
    insertOccupiedLink(set, 12);
    insertOccupiedLink(set, 13); // no room left
    EXPECT_EQ(2, set.count);
    EXPECT_FALSE(containsOccupiedLink(set, 13));
    removeOccupiedLink(set, 11);
    EXPECT_EQ(1, set.count);
    // Removal closes the gap: 12 moves from index 1 to index 0.
    EXPECT_EQ(12u, set.links[0]);
    EXPECT_FALSE(containsOccupiedLink(set, 11));
    // Resizing does not carry entries over: 12 is gone afterwards and would have to be inserted
    // again.
    ASSERT_TRUE(resizeOccupiedLinks(set, 5));
    EXPECT_EQ(0, set.count);
    EXPECT_EQ(5, set.capacity);
    freeOccupiedLinks(set);
}
