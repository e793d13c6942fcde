#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Core/NavCorridor.h"
#include "Runtime/Navigation/Tests/NavTestMeshes.h"

using namespace navtest;

namespace
{
using Handles = std::vector<dtPolyHandle>;

struct Corridor
{
    dtAgentCorridor c;
    explicit Corridor(const dtNavMesh* mesh, int capacity = 256) { EXPECT_TRUE(initCorridor(c, mesh, capacity)); }
    ~Corridor() { freeCorridor(c); }
    Handles path() const { return Handles(c.path, c.path + c.count); }
};

struct Corners
{
    dtNavStatus status;
    std::vector<float> points;
    std::vector<uint8_t> flags;
    Handles handles;
};

Corners corners(const dtAgentCorridor& c, const dtNavMeshQuery& q, int max = 8)
{
    Corners out;
    out.points.resize(size_t(max) * 3);
    out.flags.resize(size_t(max));
    out.handles.resize(size_t(max));
    int n = 0;
    out.status = findCorridorCorners(c, out.points.data(), out.flags.data(), out.handles.data(), &n, max, q);
    out.points.resize(size_t(n) * 3);
    out.flags.resize(size_t(n));
    out.handles.resize(size_t(n));
    return out;
}

// Two 3.33 m polygons across a 10 m cell with a gap between them (x 3.33-6.67).
NavTileSource splitTile() { return gridTile(0, 0, 10, 3, 1, 0.0f, [](int i, int) { return i == 1; }); }
} // namespace

TEST(NavCorridor, MergesFollowTheFurthestCommonPolygon)
{
    struct Case
    {
        const char* name;
        int (*merge)(dtPolyHandle*, int, int, const dtPolyHandle*, int);
        Handles path;
        int capacity;
        Handles visited;
        Handles expected;
    };
    const Case cases[] = {
        // The start moved from 1 over 2 into 3: 1 and 2 are left behind.
        {"start forward", mergeMovedStart, {1, 2, 3, 4}, 8, {1, 2, 3}, {3, 4}},
        // The start moved backwards off the path into 9: 9 goes in front.
        {"start backward", mergeMovedStart, {1, 2, 3}, 8, {1, 9}, {9, 1, 2, 3}},
        {"start no match", mergeMovedStart, {1, 2, 3}, 8, {7, 8}, {1, 2, 3}},
        // A full path keeps the visited polygons and loses its tail.
        {"start full", mergeMovedStart, {1, 2, 3, 4}, 4, {1, 8, 9}, {9, 8, 1, 2}},
        {"end forward", mergeMovedEnd, {1, 2}, 8, {2, 5, 6}, {1, 2, 5, 6}},
        // The end walked back into 2: what lay beyond is cut.
        {"end backward", mergeMovedEnd, {1, 2, 3, 4}, 8, {4, 3, 2}, {1, 2}},
        {"end capacity", mergeMovedEnd, {1, 2, 3}, 4, {3, 5, 6, 7}, {1, 2, 3, 5}},
        {"end no match", mergeMovedEnd, {1, 2}, 8, {5, 6}, {1, 2}},
        {"shortcut", mergeShortcut, {1, 2, 3, 4, 5}, 8, {1, 9, 4}, {1, 9, 4, 5}},
        {"shortcut no match", mergeShortcut, {1, 2, 3}, 8, {7, 8}, {1, 2, 3}},
    };
    for (const Case& k : cases)
    {
        Handles path = k.path;
        path.resize(size_t(k.capacity));
        const int n = k.merge(path.data(), int(k.path.size()), k.capacity, k.visited.data(), int(k.visited.size()));
        path.resize(size_t(n));
        EXPECT_EQ(k.expected, path) << k.name;
    }
}

TEST(NavCorridor, SetPathResetAndCollapse)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 4, 1, 1.5f)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    Corridor k(m.mesh);
    EXPECT_TRUE(corridorValid(k.c));
    EXPECT_FALSE(corridorStale(k.c));

    const float p[3] = {1, 1.5f, 5};
    resetCorridor(k.c, base | 0, p);
    EXPECT_EQ(Handles{base | 0}, k.path());

    const Handles path{base | 0, base | 1, base | 2};
    const float target[3] = {6, 9, 5};
    setCorridorPath(k.c, target, *m.query, path.data(), 3, true);
    EXPECT_EQ(path, k.path());
    EXPECT_EQ(kCorridorValid | kCorridorPartial, k.c.flags);
    EXPECT_FLOAT_EQ(1.5f, k.c.target[1]); // snapped to the last polygon's height

    collapseCorridor(k.c);
    EXPECT_EQ(Handles{base | 2}, k.path());
    EXPECT_FLOAT_EQ(6, k.c.position[0]);

    setCorridorPath(k.c, target, *m.query, path.data(), 0, false);
    EXPECT_EQ(0u, k.c.flags);
    // A path longer than the corridor holds is cut to its capacity.
    Corridor small(m.mesh, 2);
    setCorridorPath(small.c, target, *m.query, path.data(), 3, false);
    EXPECT_EQ((Handles{base | 0, base | 1}), small.path());

    dtAgentCorridor none;
    EXPECT_FALSE(initCorridor(none, m.mesh, 0));
}

TEST(NavCorridor, CornersSkipWhatTheMemberStandsOnAndStopAtAConnection)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {lCorridorTile()}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    Corridor k(m.mesh);
    const Handles path{base | 0, base | 1, base | 2};
    const float target[3] = {9, 0, 9};

    const float p[3] = {1, 0, 1};
    resetCorridor(k.c, base | 0, p);
    setCorridorPath(k.c, target, *m.query, path.data(), 3, false);
    Corners c = corners(k.c, *m.query);
    EXPECT_EQ(kNavSuccess, c.status);
    EXPECT_EQ((std::vector<float>{2, 0, 8, 9, 0, 9}), c.points);
    EXPECT_EQ(kStraightEnd, c.flags.back());

    // Within 0.01 of the inner corner: it is behind the member already.
    const float near[3] = {1.995f, 0, 7.995f};
    resetCorridor(k.c, base | 0, near);
    setCorridorPath(k.c, target, *m.query, path.data(), 3, false);
    c = corners(k.c, *m.query);
    EXPECT_EQ((std::vector<float>{9, 0, 9}), c.points);

    // On the target polygon: the target alone, as the end.
    const float onTarget[3] = {5, 0, 9};
    resetCorridor(k.c, base | 2, onTarget);
    setCorridorPath(k.c, target, *m.query, path.data() + 2, 1, false);
    c = corners(k.c, *m.query);
    EXPECT_EQ((std::vector<float>{9, 0, 9}), c.points);
    EXPECT_EQ(std::vector<uint8_t>{kStraightEnd}, c.flags);

    // An empty corridor has no corners.
    k.c.count = 0;
    c = corners(k.c, *m.query);
    EXPECT_EQ(kNavSuccess, c.status);
    EXPECT_TRUE(c.points.empty());
}

TEST(NavCorridor, ConnectionsCutTheCornersEnterAndValidity)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {splitTile()}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    const float s[3] = {2, 0, 5}, e[3] = {8, 0, 5};
    const dtPolyHandle link = m.mesh->addRuntimeLink(s, e, 0, true, 0);
    ASSERT_NE(0u, link);
    Corridor k(m.mesh);
    const float p[3] = {1, 0, 5}, target[3] = {9, 0, 5};
    resetCorridor(k.c, base | 0, p);
    const Handles path{base | 0, link, base | 1};
    setCorridorPath(k.c, target, *m.query, path.data(), 3, false);

    Corners c = corners(k.c, *m.query);
    ASSERT_EQ(1u, c.flags.size()); // cut right after the connection's start
    EXPECT_EQ(kStraightOffMesh, c.flags[0]);
    EXPECT_EQ(link, c.handles[0]);
    EXPECT_FLOAT_EQ(2, c.points[0]);

    dtQueryFilter filter;
    checkCorridorPath(k.c, *m.query, c.handles[0], filter);
    EXPECT_TRUE(corridorValid(k.c));

    float a[3], b[3];
    EXPECT_FALSE(enterCorridorLink(k.c, base | 7, a, b, *m.mesh));
    ASSERT_TRUE(enterCorridorLink(k.c, link, a, b, *m.mesh));
    EXPECT_EQ((Handles{link, base | 1}), k.path());
    EXPECT_FLOAT_EQ(2, a[0]);
    EXPECT_FLOAT_EQ(8, b[0]);
    EXPECT_FLOAT_EQ(8, k.c.position[0]);

    // The link turned off: a member whose next corner is the link is no longer valid.
    resetCorridor(k.c, base | 0, p);
    setCorridorPath(k.c, target, *m.query, path.data(), 3, false);
    m.mesh->removeRuntimeLink(link);
    EXPECT_TRUE(corridorStale(k.c));
    checkCorridorPath(k.c, *m.query, link, filter);
    EXPECT_FALSE(corridorValid(k.c));
    markCorridorFresh(k.c);
    EXPECT_FALSE(corridorStale(k.c));
}

TEST(NavCorridor, CheckRefusesFilteredPolygonsAndStaysFreshUntilTheMeshChanges)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 4, 1)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    Corridor k(m.mesh);
    const float p[3] = {1, 0, 5}, target[3] = {9, 0, 5};
    resetCorridor(k.c, base | 0, p);
    const Handles path{base | 0, base | 1, base | 2, base | 3};
    setCorridorPath(k.c, target, *m.query, path.data(), 4, false);

    dtQueryFilter none;
    none.includeMask = 0;
    // The end of the test is path[1] when no corner handle is given: a filtered path fails.
    checkCorridorPath(k.c, *m.query, 0, none);
    EXPECT_FALSE(corridorValid(k.c));
    // An invalid corridor is not checked again.
    checkCorridorPath(k.c, *m.query, 0, dtQueryFilter());
    EXPECT_FALSE(corridorValid(k.c));
    setCorridorValid(k.c, true);
    checkCorridorPath(k.c, *m.query, 0, dtQueryFilter());
    EXPECT_TRUE(corridorValid(k.c));

    EXPECT_FALSE(corridorStale(k.c));
    const float s[3] = {1, 0, 5}, e[3] = {9, 0, 5};
    ASSERT_NE(0u, m.mesh->addRuntimeLink(s, e, 0, true, 0)); // moves the change counter
    EXPECT_TRUE(corridorStale(k.c));
    markCorridorFresh(k.c);
    EXPECT_FALSE(corridorStale(k.c));
    markCorridorStale(k.c);
    EXPECT_TRUE(corridorStale(k.c));
}

TEST(NavCorridor, MovingTheEndsWalksTheSurface)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 4, 1)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    dtQueryFilter filter;
    Corridor k(m.mesh);
    const float p[3] = {1, 0, 5};
    resetCorridor(k.c, base | 0, p);
    const Handles path{base | 0, base | 1, base | 2, base | 3};
    const float target[3] = {9, 0, 5};
    setCorridorPath(k.c, target, *m.query, path.data(), 4, false);

    const float ahead[3] = {6, 3, 5}; // into the third polygon; y from the mesh
    moveCorridorStart(k.c, ahead, *m.query, filter);
    EXPECT_EQ((Handles{base | 2, base | 3}), k.path());
    EXPECT_EQ((std::vector<float>{6, 0, 5}), std::vector<float>(k.c.position, k.c.position + 3));

    // Beyond the mesh: the walk stops at its border.
    const float off[3] = {6, 0, 14};
    moveCorridorStart(k.c, off, *m.query, filter);
    EXPECT_FLOAT_EQ(10, k.c.position[2]);
    EXPECT_TRUE(corridorValid(k.c));

    const float back[3] = {6, 0, 5};
    moveCorridorStart(k.c, back, *m.query, filter);
    const float nearer[3] = {1, 0, 5};
    moveCorridorEnd(k.c, nearer, *m.query, filter);
    // Walked back from the last polygon: the path ends where the walk did.
    EXPECT_EQ((Handles{base | 2, base | 1, base | 0}), k.path());
    EXPECT_FLOAT_EQ(1, k.c.target[0]);

    // A corridor whose start polygon is gone (the tile erased) turns invalid on the next move.
    ASSERT_EQ(kNavSuccess, m.mesh->eraseTile(base, nullptr, nullptr));
    const float step[3] = {5, 0, 5};
    moveCorridorStart(k.c, step, *m.query, filter);
    EXPECT_FALSE(corridorValid(k.c));
}

TEST(NavCorridor, ShortcutAndReshapeDropADetour)
{
    // 2 by 2 polygons: a path 0 -> 2 -> 3 -> 1 goes around where 0 -> 1 is straight.
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 2, 2)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    dtQueryFilter filter;
    const Handles detour{base | 0, base | 2, base | 3, base | 1};
    const float p[3] = {2, 0, 2}, target[3] = {8, 0, 2};

    Corridor k(m.mesh);
    resetCorridor(k.c, base | 0, p);
    setCorridorPath(k.c, target, *m.query, detour.data(), 4, false);
    shortcutCorridor(k.c, target, *m.query, filter);
    EXPECT_EQ((Handles{base | 0, base | 1}), k.path());

    // A ray that crosses into the next polygon but stops short (t <= 0.99) changes nothing.
    setCorridorPath(k.c, target, *m.query, detour.data(), 4, false);
    const float outside[3] = {14, 0, 2};
    shortcutCorridor(k.c, outside, *m.query, filter);
    EXPECT_EQ(detour, k.path());

    EXPECT_TRUE(reshapeCorridor(k.c, *m.query, filter));
    EXPECT_EQ((Handles{base | 0, base | 1}), k.path());
    EXPECT_FALSE(reshapeCorridor(k.c, *m.query, filter)) << "two polygons are left alone";
}
