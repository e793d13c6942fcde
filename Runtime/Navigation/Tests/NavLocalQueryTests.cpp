/*
 * Runs local queries on flat 10 m tiles whose results can be worked out by hand: walking along the
 * surface, casting rays, gathering polygons within a radius and listing wall segments. The tests
 * name polygons by the tile's handle with the polygon index in its low bits, or look them up by
 * position. Output counts and buffers are reused between calls, so each check has to follow its
 * own call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Navigation/Tests/NavTestMeshes.h"

using namespace navtest;

TEST(NavLocalQuery, WalkSurfaceSlidesToTheClosestReachablePoint)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 2, 1)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    dtQueryFilter filter;
    const float start[3] = {2, 0, 5};
    float result[3];
    dtPolyHandle visited[4];
    int n = 0;

    // The end lies past the east edge at x 10. The straight line would cross that edge at z 5.6,
    // but the expected result has z 6: the point of the mesh nearest to the end, not the first
    // hit.
    const float beyond[3] = {15, 0, 6};
    EXPECT_EQ(kNavSuccess, m.query->walkSurface(base, start, beyond, filter, result, visited, &n, 4));
    EXPECT_FLOAT_EQ(10, result[0]);
    EXPECT_FLOAT_EQ(6, result[2]);
    ASSERT_EQ(2, n);
    EXPECT_EQ(base | 0, visited[0]);
    EXPECT_EQ(base | 1, visited[1]);

    const float inside[3] = {3, 0, 7};
    EXPECT_EQ(kNavSuccess, m.query->walkSurface(base, start, inside, filter, result, visited, &n, 4));
    EXPECT_EQ((std::vector<float>{3, 0, 7}), std::vector<float>(result, result + 3));
    EXPECT_EQ(1, n);

    // One slot for visited polygons: the buffer-too-small bit.
    EXPECT_EQ(kNavSuccess | kNavBufferTooSmall, m.query->walkSurface(base, start, beyond, filter, result, visited, &n, 1));
    EXPECT_EQ(kNavFailure | kNavInvalidParam, m.query->walkSurface(0, start, beyond, filter, result, visited, &n, 4));
}

TEST(NavLocalQuery, WalkSurfaceKeepsToTheCircleThroughStartAndEnd)
{
    // A 5 by 5 grid of 2 m cells; a short move east inside the middle row visits the middle row only.
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 5, 5)}, 10));
    // The circle has its middle at (3, 5) and a radius of 2, so it spans z 3-7. Row 2 covers z
    // 4-6; the inner edges of rows 0 and 4 lie at z 2 and 8, 3 m from the middle and out of reach.
    const float start[3] = {1, 0, 5}, end[3] = {5, 0, 5};
    dtPolyHandle from = polyAt(m, 1, 0, 5);
    float result[3];
    dtPolyHandle visited[16];
    int n = 0;
    ASSERT_EQ(kNavSuccess, m.query->walkSurface(from, start, end, dtQueryFilter(), result, visited, &n, 16));
    EXPECT_EQ(3, n);
    EXPECT_FLOAT_EQ(5, result[0]);
    // Every polygon the walk closed had its entry edge within the circle: none of rows 0 or 4.
    for (int i = 0; i < m.query->smallPool().used; ++i)
    {
        const dtSearchNode& node = m.query->smallPool().nodes[i];
        if (!(node.parentAndFlags & kNodeClosed))
            continue;
        // Polygons are numbered along x first, five to a row, so the index divided by 5 is the
        // row.
        const int index = int(m.mesh->polyIndexOf(node.handle));
        EXPECT_NE(0, index / 5) << index;
        EXPECT_NE(4, index / 5) << index;
    }
}

TEST(NavLocalQuery, RaysWalkPolygonsAndStopAtWalls)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 2, 1, 0.0f, nullptr, [](int i, int) { return uint8_t(i); })}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    dtQueryFilter filter;
    const float start[3] = {1, 0, 5};
    float t = 0, hit[3], normal[3];
    dtPolyHandle visited[4];
    int n = 0;

    const float near[3] = {3, 0, 6};
    EXPECT_EQ(kNavSuccess, m.query->castRay(base, start, near, filter, &t, hit, normal, visited, &n, 4));
    // A ray that meets no wall reports kNavFloatMax; castCostRay below reports 1 when it reaches
    // the end.
    EXPECT_EQ(kNavFloatMax, t);
    EXPECT_EQ(1, n);

    const float far[3] = {21, 0, 5};
    EXPECT_EQ(kNavSuccess, m.query->castRay(base, start, far, filter, &t, hit, normal, visited, &n, 4));
    // The ray is 20 m long and meets the wall at x 10 after 9 m: 9 / 20 = 0.45. The normal points
    // back towards the start.
    EXPECT_FLOAT_EQ(0.45f, t);
    EXPECT_EQ(2, n);
    EXPECT_FLOAT_EQ(10, hit[0]);
    EXPECT_EQ((std::vector<float>{-1, 0, 0}), std::vector<float>(normal, normal + 3));

    // Polygon 1 filtered out: the ray stops at the edge between them.
    dtQueryFilter onlyArea0;
    onlyArea0.includeMask = 1;
    EXPECT_EQ(kNavSuccess, m.query->castRay(base, start, far, onlyArea0, &t, hit, normal, visited, &n, 4));
    EXPECT_FLOAT_EQ(0.2f, t);
    EXPECT_EQ(1, n);

    // The cost ray sums cost x length: 4 m at cost 1 and 4 m at cost 3.
    filter.areaCost[1] = 3;
    const float end[3] = {9, 0, 5};
    float cost = 0, height = -1;
    uint32_t flags = 0;
    EXPECT_EQ(kNavSuccess, m.query->castCostRay(base, start, end, filter, &t, normal, &flags, &cost, &height));
    EXPECT_FLOAT_EQ(1, t);
    EXPECT_FLOAT_EQ(16, cost);
    EXPECT_EQ(2u, flags);
    EXPECT_FLOAT_EQ(0, height);
    EXPECT_EQ(kNavSuccess, m.query->castCostRay(base, start, end, onlyArea0, &t, normal, &flags, &cost, &height));
    // A blocked ray reports kNavFloatMax and not the cost up to the wall, so a caller cannot take
    // it for a cheap route.
    EXPECT_EQ(kNavFloatMax, cost);
    EXPECT_EQ(kNavFailure | kNavInvalidParam, m.query->castCostRay(base | 7, start, end, filter, &t, normal, &flags, &cost, &height));
}

TEST(NavLocalQuery, GatherLocalPolysWithinTheRadius)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 5, 1)}, 10));
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    // The strips are 2 m wide. From x 1 the shared edges at x 2, 4 and 6 are 1, 3 and 5 m away, so
    // a radius of 3.5 reaches polygons 0, 1 and 2, the last one through polygon 1.
    const float centre[3] = {1, 0, 5};
    dtPolyHandle found[8], parents[8];
    int n = 0;
    EXPECT_EQ(kNavSuccess, m.query->gatherLocalPolys(base, centre, 3.5f, dtQueryFilter(), found, parents, &n, 8));
    EXPECT_EQ((std::vector<dtPolyHandle>{base | 0, base | 1, base | 2}), std::vector<dtPolyHandle>(found, found + n));
    EXPECT_EQ(0u, parents[0]);
    EXPECT_EQ(base | 1, parents[2]);
    EXPECT_EQ(kNavSuccess | kNavBufferTooSmall, m.query->gatherLocalPolys(base, centre, 3.5f, dtQueryFilter(), found, parents, &n, 0));
    EXPECT_EQ(0, n);
}

TEST(NavLocalQuery, WallSegmentsSplitAHalfCoveredBorderEdge)
{
    // Only the cell at z 0-5 exists, so the east edge of the first tile is a portal over that half
    // and a wall over the other. With its three whole edges that makes five segments.
    NavTileSource half = gridTile(1, 0, 10, 1, 2, 0.0f, [](int, int k) { return k == 1; });
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 1, 1), half}, 10));
    const dtPolyHandle a = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    const dtPolyHandle b = m.mesh->tileHandle(m.mesh->tileAtCell(1, 0, 0));
    float segments[6 * 8];
    dtPolyHandle handles[8];
    int n = 0;
    EXPECT_EQ(kNavSuccess, m.query->polyWallSegments(a, dtQueryFilter(), segments, handles, &n, 8));
    ASSERT_EQ(5, n);
    int portals = 0;
    for (int i = 0; i < n; ++i)
        if (handles[i])
        {
            ++portals;
            EXPECT_EQ(b, handles[i]);
            EXPECT_FLOAT_EQ(10, segments[i * 6]);
            // Portal limits are stored in 255ths of the edge: 127 / 255 puts this end at z 5.02,
            // hence the tolerance.
            EXPECT_NEAR(5, segments[i * 6 + 2], 0.03f);
            EXPECT_FLOAT_EQ(0, segments[i * 6 + 5]);
        }
    EXPECT_EQ(1, portals);
    // Without handles only the walls: three whole edges and the uncovered half.
    EXPECT_EQ(kNavSuccess, m.query->polyWallSegments(a, dtQueryFilter(), segments, nullptr, &n, 8));
    EXPECT_EQ(4, n);
    EXPECT_EQ(kNavSuccess | kNavBufferTooSmall, m.query->polyWallSegments(a, dtQueryFilter(), segments, nullptr, &n, 2));
}

TEST(NavLocalQuery, RayWalkOverLoopingLinksEnds)
{
    // Damaged data: the east edge of the east polygon leads back into the west one, so a ray east
    // would go round the two for ever.
    std::vector<uint8_t> blob = buildTileBlob(gridTile(0, 0, 10, 2, 1));
    dtTileHeader h;
    std::memcpy(&h, blob.data(), sizeof(h));
    // Skips the header, the vertices and polygon 0, then goes to the neighbour entry of edge 2 in
    // polygon 1. Entries are two bytes and hold the polygon index plus one, so the value 1 means
    // polygon 0.
    const size_t eastEdge = 104 + 12 * size_t(h.vertCount) + 36 + 16 + 2 * 2;
    const uint16_t west = 1;
    std::memcpy(&blob[eastEdge], &west, 2);
    OwnedMesh m;
    m.mesh = allocNavMesh();
    ASSERT_EQ(kNavSuccess, m.mesh->initFromSetup(setupFor(10), 1));
    // The altered neighbour is still an index in range, so the insert accepts the tile and it is
    // left to the ray to stop.
    ASSERT_EQ(kNavSuccess, insertCopy(m.mesh, blob));
    m.query = allocNavMeshQuery(m.mesh, 16);
    const dtPolyHandle base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    const float start[3] = {1, 0, 5}, end[3] = {30, 0, 5};
    float t = 0, hit[3], normal[3], cost = 0;
    dtPolyHandle visited[4];
    int n = 0;
    // The full visited buffer ends this walk. castCostRay below is given no such buffer and must
    // stop by itself, short of the end.
    EXPECT_EQ(kNavSuccess | kNavBufferTooSmall, m.query->castRay(base, start, end, dtQueryFilter(), &t, hit, normal, visited, &n, 4));
    EXPECT_EQ(4, n);
    uint32_t flags = 0;
    EXPECT_EQ(kNavSuccess, m.query->castCostRay(base, start, end, dtQueryFilter(), &t, normal, &flags, &cost, nullptr));
    EXPECT_LT(t, 1.0f);
}
