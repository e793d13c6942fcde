/*
 * Tests path queries on small meshes: the node pool and open list, geometry helpers, polygon
 * heights, whole and sliced searches, corner points, filters, and connections that are baked into
 * a tile or added at run time. Most cases build a grid tile and then call findPath, which looks up
 * the polygons under two points and searches between them, and straighten, which reduces those
 * polygons to corner points. Expected handles are the tile's handle with the polygon index in the
 * low bits, so they depend on the order in which polygons are stored. Connections and links are
 * numbered after the ground polygons.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Tests/NavTestMeshes.h"

using namespace navtest;

TEST(NavQuery, NodePoolAndOpenList)
{
    dtSearchNodePool pool;
    // The pool has room for three nodes. getSearchNode creates a node for an unknown id and
    // returns the existing one for a known id, so 44 fails as a fourth id while 11 still works.
    // findSearchNode looks up without creating.
    ASSERT_EQ(kNavSuccess, initSearchNodePool(pool, 3, 2));
    dtSearchNode* a = getSearchNode(pool, 11);
    ASSERT_NE(nullptr, getSearchNode(pool, 22));
    ASSERT_NE(nullptr, getSearchNode(pool, 33));
    EXPECT_EQ(nullptr, getSearchNode(pool, 44));
    EXPECT_EQ(a, getSearchNode(pool, 11));
    EXPECT_EQ(a, findSearchNode(pool, 11));
    EXPECT_EQ(nullptr, findSearchNode(pool, 44));
    // Clearing forgets the ids but does not release the pool, so freeSearchNodePool still has to
    // follow.
    clearSearchNodes(pool);
    EXPECT_EQ(nullptr, findSearchNode(pool, 11));
    freeSearchNodePool(pool);

    dtSearchNode nodes[5] = {};
    const float totals[5] = {3, 1, 1, 2, 0.5f};
    dtSearchNode* heap[6];
    dtSearchOpenList open{heap, 5, 0};
    for (int i = 0; i < 5; ++i)
    {
        nodes[i].total = totals[i];
        pushOpen(open, &nodes[i]);
    }
    // A node whose total falls moves up.
    nodes[0].total = 0.1f;
    // Node 0 falls from 3, the largest total, to 0.1. The heap cannot notice a total changed from
    // outside, so modifyOpen has to run before the next pop, or node 4 with 0.5 would come out
    // first.
    modifyOpen(open, &nodes[0]);
    EXPECT_EQ(&nodes[0], popOpen(open));
    EXPECT_EQ(&nodes[4], popOpen(open));
    // Equal totals: the first pushed stays on top.
    EXPECT_EQ(&nodes[1], popOpen(open));
    EXPECT_EQ(&nodes[2], popOpen(open));
    EXPECT_EQ(&nodes[3], popOpen(open));
    EXPECT_EQ(nullptr, popOpen(open));
}

TEST(NavQuery, GeometryTolerances)
{
    const float square[] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    const float onEdge[3] = {0, 0, 0.5f}, outside[3] = {-0.01f, 0, 0.5f};
    // A point exactly on the boundary belongs to the polygon, while one 0.01 beyond it does not.
    EXPECT_TRUE(pointInConvexXZ(onEdge, square, 4));
    EXPECT_FALSE(pointInConvexXZ(outside, square, 4));

    const float a[3] = {0, 0, 0}, b[3] = {0, 0, 1}, c[3] = {1, 3, 0};
    struct Case
    {
        float x, z;
        bool inside;
    };
    // Seen from above, the triangle is bounded by x = 0, z = 0 and x + z = 1, so (0.6, 0.6) is
    // outside with a sum of 1.2. The two negative x values bracket the tolerance: 0.00005 beyond
    // the edge is accepted, 0.001 is not.
    const Case cases[] = {{0.25f, 0.25f, true}, {-0.00005f, 0.5f, true}, {-0.001f, 0.5f, false}, {0.6f, 0.6f, false}};
    for (const Case& k : cases)
    {
        // The y of 9 is far from the surface because the point's own height must not affect the
        // answer.
        const float p[3] = {k.x, 9, k.z};
        float h = -1;
        EXPECT_EQ(k.inside, heightOnTriangle(p, a, b, c, h)) << k.x << " " << k.z;
        // Corners a and b are at height 0 and c rises 3 over one unit of x, so the plane is y =
        // 3x: at x = 0.25 the height is 0.75.
        if (k.inside)
            EXPECT_NEAR(3 * k.x, h, 1e-3f);
    }

    // Two squares sharing only an edge do not overlap; shifted into each other they do.
    const float right[] = {1, 0, 0, 1, 0, 1, 2, 0, 1, 2, 0, 0};
    const float inside[] = {0.5f, 0, 0, 0.5f, 0, 1, 2, 0, 1, 2, 0, 0};
    EXPECT_FALSE(polygonsOverlapXZ(square, 4, right, 4));
    EXPECT_TRUE(polygonsOverlapXZ(square, 4, inside, 4));
}

namespace
{
// Answers with a height that the test's slope, which runs from 0 to 1, cannot produce. A 7 in a
// result therefore proves that this source was asked.
struct FixedHeight final : dtHeightQuery
{
    dtNavStatus getHeight(const dtMeshTile*, const dtMeshPoly*, const float*, float* h) const override
    {
        *h = 7.0f;
        return kNavSuccess;
    }
};
} // namespace

TEST(NavQuery, HeightsComeFromDetailFanOrSource)
{
    // A slope rising with x: y = x / 10.
    NavTileSource slope = gridTile(0, 0, 10, 1, 1);
    for (size_t i = 0; i < slope.verts.size(); i += 3)
        slope.verts[i + 1] = slope.verts[i] / 10;
    for (uint32_t flags : {0u, 1u})
    {
        SCOPED_TRACE(flags);
        slope.flags = flags;
        OwnedMesh m;
        ASSERT_TRUE(makeMesh(m, {slope}, 10));
        const dtPolyHandle h = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
        // The surface is at 0.5 under x = 5. The point starts at y = 3, so a height passed through
        // unchanged would be noticed.
        const float p[3] = {5, 3, 5};
        float height = 0, closest[3];
        // Bit 0 set: the detail triangles belong to a height source; without one the fan is used.
        EXPECT_EQ(flags ? kNavFailure : kNavSuccess, m.query->getPolyHeight(h, p, &height));
        // This succeeds in both passes, also where getPolyHeight has just failed. The slope is a
        // plane, so the fan gives the same 0.5 as the detail triangles.
        EXPECT_EQ(kNavSuccess, m.query->closestPointOnPoly(h, p, closest));
        EXPECT_NEAR(0.5f, closest[1], 1e-5f);
        FixedHeight source;
        m.query->setHeightQuery(&source);
        // Once set, the source takes precedence in both passes, even for the tile whose own detail
        // triangles gave a height before.
        EXPECT_EQ(kNavSuccess, m.query->closestPointOnPoly(h, p, closest));
        EXPECT_FLOAT_EQ(7.0f, closest[1]);
        // The tile has one polygon, index 0. Index 5 is reported as an invalid parameter, which
        // tells a bad handle apart from a height that could not be found.
        EXPECT_EQ(kNavFailure | kNavInvalidParam, m.query->getPolyHeight(h | 5, p, &height));
    }
}

namespace
{
// Two ground polygons with a gap between them (x 0-3.33 and 6.67-10), the right one at height
// rightY, and optionally a baked connection across the gap.
NavTileSource gapTile(float rightY, bool connection)
{
    // The callback leaves out the middle column, so the two outer ones are stored as polygons 0
    // and 1, and a connection, if present, becomes polygon 2.
    NavTileSource s = gridTile(0, 0, 10, 3, 1, 0.0f, [](int i, int) { return i == 1; });
    // The inner edges are at 3.33 and 6.67, so a limit of 6 picks the vertices of the right
    // polygon and no others.
    for (size_t i = 0; i < s.verts.size(); i += 3)
        if (s.verts[i] > 6)
            s.verts[i + 1] = rightY;
    // Each end lies about 1.33 inside its polygon, measured from the gap. The 0 is the
    // connection's area and 42 the user value that a later test reads back.
    if (connection)
        s.offMesh.push_back({{2, 0, 5}, {8, rightY, 5}, 0.5f, true, 0, 42});
    return s;
}

struct Path
{
    dtNavStatus status;
    std::vector<dtPolyHandle> polys;
};

// Looks up the polygon near each point under the same filter as the search. The handles start at
// 0, so a lookup that finds nothing hands 0 on to the search. The vector is cut to the number of
// polygons written, which lets tests compare size and contents directly.
Path findPath(OwnedMesh& m, const float* a, const float* b, const dtQueryFilter& filter = dtQueryFilter())
{
    Path p;
    p.polys.resize(64);
    int n = 0;
    const float ext[3] = {0.5f, 1, 0.5f};
    dtPolyHandle start = 0, end = 0;
    m.query->findNearestPoly(a, ext, filter, &start, nullptr);
    m.query->findNearestPoly(b, ext, filter, &end, nullptr);
    p.status = m.query->findPath(start, end, a, b, filter, p.polys.data(), &n, 64);
    p.polys.resize(size_t(n));
    return p;
}

struct Straight
{
    dtNavStatus status;
    std::vector<float> points;
    std::vector<uint8_t> flags;
};

// Allows max points, each with three floats and one flag byte. Both vectors are cut to the count
// written, so a result that ran out of room can still be compared. In the flags 1 marks the start,
// 2 the end, 4 the entry of a connection, and 0 a plain corner.
Straight straighten(OwnedMesh& m, const float* a, const float* b, const std::vector<dtPolyHandle>& path, int max = 16)
{
    Straight s;
    s.points.resize(3 * size_t(max));
    s.flags.resize(size_t(max));
    int n = 0;
    s.status = m.query->straightenPath(a, b, path.data(), int(path.size()), s.points.data(), s.flags.data(), nullptr, &n, max);
    s.points.resize(3 * size_t(n));
    s.flags.resize(size_t(n));
    return s;
}
} // namespace

TEST(NavQuery, LCorridorGivesThreePolygonsAndOneCorner)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {lCorridorTile()}, 10));
    const float a[3] = {1, 0, 1}, b[3] = {9, 0, 9};
    const Path path = findPath(m, a, b);
    EXPECT_EQ(kNavSuccess, path.status);
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    EXPECT_EQ((std::vector<dtPolyHandle>{base | 0, base | 1, base | 2}), path.polys);

    // The single turn is at (2, 0, 8). From there the line to (9, 0, 9) stays within the corridor,
    // so the middle polygon adds no further point.
    const Straight s = straighten(m, a, b, path.polys);
    EXPECT_EQ(kNavSuccess, s.status);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 2}), s.flags);
    EXPECT_EQ((std::vector<float>{1, 0, 1, 2, 0, 8, 9, 0, 9}), s.points);

    // Room for two points only: the start and the corner, and the buffer-too-small bit.
    const Straight cut = straighten(m, a, b, path.polys, 2);
    EXPECT_EQ(kNavSuccess | kNavBufferTooSmall, cut.status);
    EXPECT_EQ((std::vector<uint8_t>{1, 0}), cut.flags);

    // A start on the first portal: that portal makes no corner at its left end.
    const float onPortal[3] = {1, 0, 8};
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), straighten(m, onPortal, b, path.polys).flags);
    // A first handle of 0 is refused.
    EXPECT_EQ(kNavFailure | kNavInvalidParam, straighten(m, a, b, {0, base | 1}).status);
}

TEST(NavQuery, PathWithinOnePolygon)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 1, 1)}, 10));
    const float a[3] = {1, 0, 1}, b[3] = {9, 0, 9};
    const dtPolyHandle h = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    // Start and goal share a polygon, so the search is complete as soon as it begins and can be
    // finished without a step.
    EXPECT_EQ(kNavSuccess, m.query->beginPathSearch(h, h, a, b, dtQueryFilter()));
    dtPolyHandle out[4];
    int n = 0;
    EXPECT_EQ(kNavSuccess, m.query->finishPathSearch(out, &n, 4));
    ASSERT_EQ(1, n);
    EXPECT_EQ(h, out[0]);
    EXPECT_EQ((std::vector<float>{1, 0, 1, 9, 0, 9}), straighten(m, a, b, {h}).points);
    // When start and end coincide, a single point remains and it carries the end flag, not the
    // start flag.
    const Straight same = straighten(m, b, b, {h});
    EXPECT_EQ((std::vector<uint8_t>{2}), same.flags);
}

TEST(NavQuery, UnreachableGoalGivesThePartialPathToTheNearestPolygon)
{
    OwnedMesh m;
    // With column 2 missing, columns 0, 1 and 3 become polygons 0, 1 and 2. The goal is in polygon
    // 2, which no edge joins to the others, so the path stops at polygon 1.
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 4, 1, 0.0f, [](int i, int) { return i == 2; })}, 10));
    const float a[3] = {1, 0, 5}, b[3] = {9, 0, 5};
    const Path path = findPath(m, a, b);
    EXPECT_EQ(kNavSuccess | kNavPartialResult, path.status);
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    EXPECT_EQ((std::vector<dtPolyHandle>{base | 0, base | 1}), path.polys);
}

TEST(NavQuery, SmallMainPoolRunsOutOfNodesAndGoesOn)
{
    OwnedMesh m;
    // The last argument gives the query two search nodes for a route of five polygons. The search
    // carries on with those and returns two polygons. The out-of-nodes bit tells this partial path
    // apart from one whose goal cannot be reached.
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 5, 1)}, 10, 2));
    const float a[3] = {1, 0, 5}, b[3] = {9, 0, 5};
    const Path path = findPath(m, a, b);
    EXPECT_EQ(kNavSuccess | kNavOutOfNodes | kNavPartialResult, path.status);
    EXPECT_EQ(2u, path.polys.size());
}

TEST(NavQuery, SlicedSearchStepsAndStopsOnStaleHandles)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 5, 1)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    const float a[3] = {1, 0, 5}, b[3] = {9, 0, 5};
    dtQueryFilter filter;
    ASSERT_EQ(kNavInProgress, m.query->beginPathSearch(base | 0, base | 4, a, b, filter));
    int done = 0;
    // done receives the iterations this call used. Two are too few to cross five polygons, so the
    // search stays open, while the limit of 100 in the next call is more than it needs.
    EXPECT_EQ(kNavInProgress, m.query->stepPathSearch(2, &done));
    EXPECT_EQ(2, done);
    EXPECT_EQ(kNavSuccess, m.query->stepPathSearch(100, &done));
    dtPolyHandle out[8];
    int n = 0;
    EXPECT_EQ(kNavSuccess, m.query->finishPathSearch(out, &n, 8));
    EXPECT_EQ(5, n);

    // The tile goes away mid-search: the next step fails.
    ASSERT_EQ(kNavInProgress, m.query->beginPathSearch(base | 0, base | 4, a, b, filter));
    // Erasing the tile makes its handles stale. The running search notices at its next step, after
    // which no path can be finished, and a new search refuses the old handles as invalid
    // parameters.
    ASSERT_EQ(kNavSuccess, m.mesh->eraseTile(base, nullptr, nullptr));
    EXPECT_EQ(kNavFailure, m.query->stepPathSearch(10, &done));
    EXPECT_EQ(kNavFailure, m.query->finishPathSearch(out, &n, 8));
    EXPECT_EQ(kNavFailure | kNavInvalidParam, m.query->beginPathSearch(base | 0, base | 4, a, b, filter));
}

TEST(NavQuery, FilterMasksAndAreaCosts)
{
    // Two routes from the west to the east column: the middle row costs 10 (area 1).
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 9, 3, 3, 0.0f, nullptr, [](int, int k) { return uint8_t(k == 1 ? 1 : 0); })}, 9));
    const float a[3] = {1.5f, 0, 4.5f}, b[3] = {7.5f, 0, 4.5f};
    dtQueryFilter filter;
    EXPECT_EQ(3u, findPath(m, a, b, filter).polys.size());
    // Start and goal are themselves in the costly row, so the way around has their two polygons
    // plus three of a neighbouring row.
    filter.areaCost[1] = 10;
    EXPECT_EQ(5u, findPath(m, a, b, filter).polys.size()); // around through a cheap row
    dtQueryFilter none;
    none.includeMask = 0;
    const dtPolyHandle h = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    EXPECT_FALSE(m.query->passesFilter(h, none));
    // A mask of 0 admits no area. Both handles are valid, so the status is a plain failure without
    // the invalid-parameter bit.
    EXPECT_EQ(kNavFailure, m.query->beginPathSearch(h, h | 1, a, b, none));
    // Starts at 1, so the 0 checked below must have been written by the lookup.
    dtPolyHandle found = 1;
    const float ext[3] = {1, 1, 1};
    m.query->findNearestPoly(a, ext, none, &found, nullptr);
    EXPECT_EQ(0u, found);
}

TEST(NavQuery, BakedConnectionsJoinSearchesAndMakeCorners)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gapTile(2.0f, true)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    const dtPolyHandle jump = base | 2;
    const float a[3] = {1, 0, 5}, b[3] = {9, 2, 5};
    const Path path = findPath(m, a, b);
    EXPECT_EQ(kNavSuccess, path.status);
    EXPECT_EQ((std::vector<dtPolyHandle>{base | 0, jump, base | 1}), path.polys);
    const Straight s = straighten(m, a, b, path.polys);
    // The connection contributes two points: its entry at (2, 0, 5), flagged 4, and its exit at
    // (8, 2, 5), which counts as a plain corner.
    EXPECT_EQ((std::vector<uint8_t>{1, 4, 0, 2}), s.flags);
    const float expected[] = {1, 0, 5, 2, 0, 5, 8, 2, 5, 9, 2, 5};
    ASSERT_EQ(12u, s.points.size());
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(expected[i], s.points[i], 1e-5f) << i;

    // The middle of the connection lies halfway between its end heights.
    const float middle[3] = {5, 1, 5};
    float h = 0;
    EXPECT_EQ(kNavSuccess, m.query->getPolyHeight(jump, middle, &h));
    EXPECT_FLOAT_EQ(1.0f, h);
    float from[3], to[3];
    // The end points are ordered by the direction of travel. Coming from polygon 1, the connection
    // begins at its stored end, x = 8.
    EXPECT_EQ(kNavSuccess, m.mesh->offMeshEndPoints(base | 1, jump, from, to));
    EXPECT_FLOAT_EQ(8.0f, from[0]);

    // Switched off, no filter admits it; switched on, it is admitted once more.
    const uint32_t counter = m.mesh->changeCounter();
    // Each switch raises the change counter by one, so paths found earlier can be recognised as
    // outdated. The search and the filter checks in between leave it alone, which is why the sum
    // below is counter + 2.
    EXPECT_EQ(kNavSuccess, m.mesh->setOffMeshActive(jump, 0));
    EXPECT_FALSE(m.query->passesFilter(jump, dtQueryFilter()));
    EXPECT_EQ(kNavSuccess | kNavPartialResult, findPath(m, a, b).status);
    EXPECT_EQ(kNavSuccess, m.mesh->setOffMeshActive(jump, 1));
    EXPECT_TRUE(m.query->passesFilter(jump, dtQueryFilter()));
    EXPECT_EQ(counter + 2, m.mesh->changeCounter());

    // Cost override: -0.5 is stored as -1 and the area cost applies.
    dtQueryFilter filter;
    filter.areaCost[0] = 2;
    EXPECT_EQ(kNavSuccess, m.mesh->setOffMeshCost(jump, 5));
    // The override of 5 replaces the 2 that the filter asks for area 0.
    EXPECT_FLOAT_EQ(5, m.query->areaCostOf(filter, jump));
    EXPECT_EQ(kNavSuccess, m.mesh->setOffMeshCost(jump, -0.5f));
    EXPECT_FLOAT_EQ(-1, m.mesh->offMeshRecordOf(jump)->costOverride);
    EXPECT_FLOAT_EQ(2, m.query->areaCostOf(filter, jump));
    uint32_t value = 0;
    EXPECT_EQ(kNavSuccess, m.mesh->getOffMeshUserValue(jump, &value));
    EXPECT_EQ(42u, value);
    // Index and handle convert both ways: polygon 2 is the tile's connection 0, because two ground
    // polygons come before it.
    EXPECT_EQ(0, m.mesh->offMeshIndexOfHandle(jump));
    EXPECT_EQ(jump, m.mesh->offMeshHandle(0, 0));
    EXPECT_EQ(kNavFailure, m.mesh->setOffMeshActive(base | 0, 1)); // a ground polygon
}

TEST(NavQuery, RuntimeLinksCarrySearchesAcrossGaps)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gapTile(0.0f, false)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    const float a[3] = {1, 0, 5}, b[3] = {9, 0, 5};
    const float s[3] = {2, 0, 5}, e[3] = {8, 0, 5};
    EXPECT_EQ(kNavSuccess | kNavPartialResult, findPath(m, a, b).status);

    const uint32_t counter = m.mesh->changeCounter();
    const dtPolyHandle link = m.mesh->addRuntimeLink(s, e, 9, true, 0);
    ASSERT_EQ(base | 2, link); // after the two stored polygons
    EXPECT_EQ(counter + 1, m.mesh->changeCounter());
    EXPECT_EQ(255, m.mesh->runtimeLinkOfHandle(link)->endDirection);
    const Path path = findPath(m, a, b);
    EXPECT_EQ(kNavSuccess, path.status);
    EXPECT_EQ((std::vector<dtPolyHandle>{base | 0, link, base | 1}), path.polys);
    EXPECT_EQ((std::vector<uint8_t>{1, 4, 0, 2}), straighten(m, a, b, path.polys).flags);
    // Walked backwards too (both ways), entering at the requested end point.
    float left[3], right[3];
    // Coming from polygon 1, the link is entered at its end, so the portal is at x = 8 and not at
    // the start point's x = 2.
    EXPECT_EQ(kNavSuccess, m.query->portalPoints(base | 1, link, left, right, nullptr, nullptr));
    EXPECT_FLOAT_EQ(8.0f, left[0]);
    EXPECT_EQ(kNavSuccess, findPath(m, b, a).status);
    EXPECT_TRUE(m.mesh->hasRuntimeLinkTo(base | 0, link));

    // Removing the same handle again finds no link and leaves the counter alone, so a repeated
    // removal does not make current paths look outdated.
    m.mesh->removeRuntimeLink(link);
    const uint32_t afterRemove = m.mesh->changeCounter();
    m.mesh->removeRuntimeLink(link);
    EXPECT_EQ(afterRemove, m.mesh->changeCounter());
    EXPECT_FALSE(m.query->passesFilter(link, dtQueryFilter()));
    EXPECT_FALSE(m.mesh->hasRuntimeLinkTo(base | 0, link));
    EXPECT_EQ(kNavSuccess | kNavPartialResult, findPath(m, a, b).status);

    // Refused: a start above the surface by more than the climb; an area of 32 or more passes no filter.
    const float high[3] = {2, 1.0f, 5};
    EXPECT_EQ(0u, m.mesh->addRuntimeLink(high, e, 0, true, 0));
    // Unlike the start that was too high, the large area does not prevent the link: it gets a
    // handle, but its flags stay 0.
    const dtPolyHandle wide = m.mesh->addRuntimeLink(s, e, 0, true, 40);
    ASSERT_NE(0u, wide);
    EXPECT_EQ(0u, m.mesh->runtimeLinkOfHandle(wide)->flags);
    EXPECT_FALSE(m.query->passesFilter(wide, dtQueryFilter()));
}

TEST(NavQuery, RuntimeLinkEdgeCasesOfPoolsAndHandles)
{
    // A pool that cannot grow: no link, nothing changed.
    {
        OwnedMesh m;
        ASSERT_TRUE(makeMesh(m, {gapTile(0.0f, false)}, 10));
        const float s[3] = {2, 0, 5}, e[3] = {8, 0, 5};
        const uint32_t counter = m.mesh->changeCounter();
        // The first link's pool grows twice: its records, then its link entries.
        for (int failAt = 0; failAt < 2; ++failAt)
        {
            SCOPED_TRACE(failAt);
            // Lets failAt allocations succeed and makes the next one fail. The -1 switches this
            // off before the checks, so later allocations behave normally again.
            navFailAllocationAfter(failAt);
            const dtPolyHandle h = m.mesh->addRuntimeLink(s, e, 0, true, 0);
            navFailAllocationAfter(-1);
            EXPECT_EQ(0u, h);
            EXPECT_EQ(counter, m.mesh->changeCounter());
            const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
            // In the second round the records have already grown when the link entries fail. This
            // makes sure that no half-made link stays attached to the start polygon.
            EXPECT_EQ(nullptr, m.mesh->firstRuntimeLink(m.mesh->tileAtCell(0, 0, 0), base | 0));
        }
        // After both failures the same request succeeds, so a failed attempt has to leave the
        // pools usable.
        EXPECT_NE(0u, m.mesh->addRuntimeLink(s, e, 0, true, 0));
    }
    // Handles that the polygon bits cannot hold are refused: 3 stored polygons and 2 bits.
    {
        dtNavMesh* mesh = allocNavMesh();
        // Room for 4 polygons means indices 0 to 3. The tile stores 0 to 2 and the first link
        // takes 3. A second link would need index 4, which would spill into the other bits of the
        // handle.
        dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 1, 4};
        ASSERT_EQ(kNavSuccess, mesh->initFromSetup(setup, 1));
        ASSERT_EQ(kNavSuccess, insertCopy(mesh, buildTileBlob(gridTile(0, 0, 10, 3, 1))));
        const float s[3] = {2, 0, 5}, e[3] = {8, 0, 5};
        const dtPolyHandle first = mesh->addRuntimeLink(s, e, 0, false, 0);
        EXPECT_EQ(3u, mesh->polyIndexOf(first));
        EXPECT_EQ(0u, mesh->addRuntimeLink(s, e, 0, false, 0));
        freeNavMesh(mesh);
    }
    // An end in the start tile keeps its entry when the tile beside it in direction 3 is erased.
    {
        OwnedMesh m;
        // The extra tile at (-1, 1) meets the link's tile at a corner. The link does not reach
        // into it, so erasing that tile must leave the link as it is.
        ASSERT_TRUE(makeMesh(m, {gapTile(0.0f, false), gridTile(-1, 1, 10, 1, 1)}, 10));
        const float s[3] = {2, 0, 5}, e[3] = {8, 0, 5};
        const dtPolyHandle link = m.mesh->addRuntimeLink(s, e, 0, true, 0);
        ASSERT_NE(0u, link);
        dtMeshTile* tile = m.mesh->tileAtCell(0, 0, 0);
        const dtPolyHandle base = m.mesh->tileHandle(tile);
        // The link can be walked both ways, so its end polygon has an entry too, for the way back
        // to the start.
        ASSERT_NE(nullptr, m.mesh->firstRuntimeLink(tile, base | 1));
        ASSERT_EQ(kNavSuccess, m.mesh->eraseTile(m.mesh->tileHandle(m.mesh->tileAtCell(-1, 1, 0)), nullptr, nullptr));
        EXPECT_NE(nullptr, m.mesh->firstRuntimeLink(tile, base | 1));
        // The search goes from right to left and depends on that entry. Without it the result
        // would be a partial path.
        const float a[3] = {9, 0, 5}, b[3] = {1, 0, 5};
        EXPECT_EQ(kNavSuccess, findPath(m, a, b).status);
    }
}

TEST(NavQuery, NegativeCostsAreRefusedOrIgnored)
{
    // A stored connection whose cost override reads -5 (damaged data) costs its area's cost, and
    // searches over it end.
    NavTileSource source = gapTile(0.0f, true);
    std::vector<uint8_t> blob = buildTileBlob(source);
    const float damaged = -5.0f;
    // The arithmetic takes the connection's record to be the last 40 bytes of the blob, with the
    // cost override at offset 28. A change to the record's layout or to the order of the blob's
    // parts means changing these numbers. The bytes are copied because the blob is a plain byte
    // array.
    std::memcpy(&blob[blob.size() - 40 + 28], &damaged, 4);
    OwnedMesh m;
    m.mesh = allocNavMesh();
    ASSERT_EQ(kNavSuccess, m.mesh->initFromSetup(setupFor(10), 4));
    // The mesh accepts the altered blob, so the negative value has to be dealt with where the cost
    // is read, as the next checks show.
    ASSERT_EQ(kNavSuccess, insertCopy(m.mesh, blob));
    m.query = allocNavMeshQuery(m.mesh, 64);
    const dtPolyHandle jump = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0)) | 2;
    dtQueryFilter filter;
    filter.areaCost[0] = 2;
    EXPECT_FLOAT_EQ(2, m.query->areaCostOf(filter, jump));
    const float a[3] = {1, 0, 5}, b[3] = {9, 0, 5};
    EXPECT_EQ(kNavSuccess, findPath(m, a, b, filter).status);
    // A filter with a negative area cost is refused.
    filter.areaCost[5] = -1;
    // The negative entry belongs to area 5, not to the connection's area 0, and the filter is
    // refused as a whole all the same.
    EXPECT_EQ(kNavFailure | kNavInvalidParam, findPath(m, a, b, filter).status);
}
