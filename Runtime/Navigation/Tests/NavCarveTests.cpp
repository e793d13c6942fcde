// Carving a tile: obstacle hulls, the cut of the ground polygons, the swap under the same handle,
// and the restore of the stored tile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavCarve.h"
#include "Runtime/Navigation/Tests/NavTestMeshes.h"

using namespace navtest;

namespace
{
// A box at (x, y, z) with half-extents e, turned by angle (radians) about y.
struct CarveBox
{
    float matrix[16];
    float extents[3];
    float bounds[6];
    CarveBox(float x, float y, float z, float ex, float ey, float ez, float angle = 0.0f)
    {
        std::memset(matrix, 0, sizeof(matrix));
        const float c = std::cos(angle), s = std::sin(angle);
        matrix[0] = c;
        matrix[2] = -s;
        matrix[5] = 1.0f;
        matrix[8] = s;
        matrix[10] = c;
        matrix[12] = x;
        matrix[13] = y;
        matrix[14] = z;
        matrix[15] = 1.0f;
        extents[0] = ex;
        extents[1] = ey;
        extents[2] = ez;
        const float hx = std::fabs(c) * ex + std::fabs(s) * ez, hz = std::fabs(s) * ex + std::fabs(c) * ez;
        const float b[6] = {x - hx, y - ey, z - hz, x + hx, y + ey, z + hz};
        std::memcpy(bounds, b, sizeof(b));
    }
};

// One 10 x 10 tile of 2 x 2 squares, stored under the handle of slot 0 with salt 1.
struct CarveFixture
{
    std::vector<uint8_t> set;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    explicit CarveFixture(NavTileSource tile = gridTile(0, 0, 10, 2, 2), dtNavMeshSetup setup = {{0, 0, 0}, 10, 10, 1, 1 << 20})
    {
        dtNavMesh* probe = allocNavMesh();
        probe->initFromSetup(setup, 1);
        const dtPolyHandle handle = probe->encodeHandle(1, 0, 0);
        freeNavMesh(probe);
        set = buildTileSetBlob(setup, {{handle, buildTileBlob(tile)}});
        mesh = createNavMeshFromTileSet(set.data(), set.size());
        query = allocNavMeshQuery(mesh, 256);
    }
    ~CarveFixture()
    {
        freeNavMeshQuery(query);
        freeNavMesh(mesh);
    }
    dtMeshTile* tile() const { return mesh->tileAtCell(0, 0, 0); }
    dtCarveResult carve(const CarveBox& box) { return carveTile(*mesh, tile(), 1, box.matrix, box.extents, box.bounds); }
    bool onMesh(float x, float z) const
    {
        const float c[3] = {x, 0.0f, z}, ext[3] = {0.05f, 1.0f, 0.05f};
        dtPolyHandle h = 0;
        float nearest[3];
        query->findNearestPoly(c, ext, dtQueryFilter(), &h, nearest);
        return h != 0 && std::fabs(nearest[0] - x) < 1e-3f && std::fabs(nearest[2] - z) < 1e-3f;
    }
    int groundPolys() const
    {
        int n = 0;
        const dtMeshTile* t = tile();
        for (int i = 0; t && i < t->header->polyCount; ++i)
            n += t->polys[i].isOffMesh() ? 0 : 1;
        return n;
    }
};
} // namespace

TEST(NavCarve, HullHasFacePlanesAndBevelsForUncoveredAxes)
{
    const float c[3] = {0, 0, 0};
    const struct
    {
        float angle;
        size_t planes;
    } cases[] = {{0.0f, 6}, {0.7853982f, 10}, {0.1f, 6}};
    for (const auto& k : cases)
    {
        const CarveBox box(0, 0, 0, 1, 1, 1, k.angle);
        EXPECT_EQ(k.planes, buildCarveHull(box.matrix, box.extents, box.bounds, c, 0.5f, 2.0f).size()) << k.angle;
    }
    // A degenerate axis gives no hull.
    CarveBox flat(0, 0, 0, 1, 1, 1);
    flat.matrix[5] = 0.0f;
    EXPECT_TRUE(buildCarveHull(flat.matrix, flat.extents, flat.bounds, c, 0.5f, 2.0f).empty());
}

TEST(NavCarve, ObstacleInsideAPolygonLeavesAHoleUnderTheSameHandle)
{
    CarveFixture f;
    const dtPolyHandle before = f.mesh->tileHandle(f.tile());
    ASSERT_TRUE(f.onMesh(2.5f, 2.5f));
    ASSERT_EQ(kCarveSwapped, f.carve(CarveBox(2.5f, 0.0f, 2.5f, 0.5f, 1.0f, 0.5f)));
    EXPECT_EQ(before, f.mesh->tileHandle(f.tile())) << "the salt and slot stay";
    EXPECT_FALSE(f.onMesh(2.5f, 2.5f));
    // The hull is the box grown by the agent radius 0.5: 1.5 .. 3.5.
    EXPECT_FALSE(f.onMesh(1.6f, 2.5f));
    EXPECT_TRUE(f.onMesh(1.3f, 2.5f));
    EXPECT_TRUE(f.onMesh(0.5f, 0.5f));
    EXPECT_TRUE(f.onMesh(7.5f, 7.5f));
    EXPECT_EQ(nullptr, f.tile()->boundsNodes);
    EXPECT_GT(f.groundPolys(), 4);

    // A path still goes from one side of the hole to the other, around it.
    const float a[3] = {2.5f, 0, 0.5f}, b[3] = {2.5f, 0, 4.8f}, ext[3] = {0.1f, 1, 0.1f};
    dtPolyHandle start = 0, end = 0;
    f.query->findNearestPoly(a, ext, dtQueryFilter(), &start, nullptr);
    f.query->findNearestPoly(b, ext, dtQueryFilter(), &end, nullptr);
    dtPolyHandle path[64];
    int count = 0;
    EXPECT_TRUE(navSucceeded(f.query->findPath(start, end, a, b, dtQueryFilter(), path, &count, 64)));
    EXPECT_EQ(end, path[count - 1]);

    // Restoring the stored tile gives the baked polygons back under the stored handle.
    EXPECT_EQ(kNavSuccess, restoreStoredTile(*f.mesh, f.set.data(), f.set.size(), 0));
    EXPECT_EQ(before, f.mesh->tileHandle(f.tile()));
    EXPECT_EQ(4, f.groundPolys());
    EXPECT_TRUE(f.onMesh(2.5f, 2.5f));
}

TEST(NavCarve, ObstaclesThatTouchNothingOrCoverTheTile)
{
    // Above the tile by more than its top: nothing is cut.
    CarveFixture above;
    EXPECT_EQ(kCarveUnchanged, above.carve(CarveBox(5, 3.0f, 5, 1, 0.5f, 1)));
    EXPECT_EQ(4, above.groundPolys());
    // Larger than the tile: every ground polygon goes, the tile stays in its slot and loads.
    CarveFixture covered;
    const dtPolyHandle handle = covered.mesh->tileHandle(covered.tile());
    EXPECT_EQ(kCarveSwapped, covered.carve(CarveBox(5, 0, 5, 20, 1, 20)));
    ASSERT_NE(nullptr, covered.tile());
    EXPECT_EQ(handle, covered.mesh->tileHandle(covered.tile()));
    EXPECT_EQ(0, covered.groundPolys());
    EXPECT_FALSE(covered.onMesh(5, 5));
}

TEST(NavCarve, OffMeshConnectionsSurviveTheCut)
{
    NavTileSource tile = gridTile(0, 0, 10, 2, 2);
    NavOffMeshSource a{{1, 0, 1}, {8, 0, 8}};
    NavOffMeshSource b{{1, 0, 8}, {8, 0, 1}};
    tile.offMesh = {a, b};
    CarveFixture f(tile);
    ASSERT_EQ(kCarveSwapped, f.carve(CarveBox(2.5f, 0.0f, 7.5f, 0.3f, 1.0f, 0.3f)));
    const dtMeshTile* t = f.tile();
    ASSERT_EQ(2, t->header->offMeshCount);
    for (int g = 0; g < 2; ++g)
    {
        const dtMeshPoly& poly = t->polys[t->header->firstOffMeshPoly + g];
        EXPECT_TRUE(poly.isOffMesh());
        EXPECT_EQ(t->header->firstOffMeshPoly + g, t->offMesh[g].poly);
        const float* start = &t->verts[3 * poly.verts[0]];
        EXPECT_FLOAT_EQ(g == 0 ? 1.0f : 1.0f, start[0]);
        EXPECT_FLOAT_EQ(g == 0 ? 1.0f : 8.0f, start[2]);
    }
}

TEST(NavCarve, AFailedSwapKeepsTheBakedTile)
{
    // No memory for the carved blob: the tile is left as it was.
    {
        CarveFixture f;
        navFailAllocationAfter(0);
        EXPECT_EQ(kCarveRefused, f.carve(CarveBox(2.5f, 0.0f, 2.5f, 0.5f, 1.0f, 0.5f)));
        navFailAllocationAfter(-1);
        ASSERT_NE(nullptr, f.tile());
        EXPECT_EQ(4, f.groundPolys());
        EXPECT_TRUE(f.onMesh(2.5f, 2.5f));
    }
    // More carved polygons than the handle's polygon bits address (4 polygons): refused, baked kept.
    {
        CarveFixture f(gridTile(0, 0, 10, 2, 2), {{0, 0, 0}, 10, 10, 1, 4});
        ASSERT_NE(nullptr, f.tile());
        EXPECT_EQ(kCarveRefused, f.carve(CarveBox(2.5f, 0.0f, 2.5f, 0.5f, 1.0f, 0.5f)));
        ASSERT_NE(nullptr, f.tile());
        EXPECT_EQ(4, f.groundPolys());
    }
}

TEST(NavCarve, StoredEntriesMapToTheSlotsTheirHandlesName)
{
    // Two tiles stored in reverse slot order: entry 0 holds slot 1's tile.
    const dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 2, 1024};
    dtNavMesh* probe = allocNavMesh();
    probe->initFromSetup(setup, 2);
    const dtPolyHandle slot0 = probe->encodeHandle(1, 0, 0), slot1 = probe->encodeHandle(1, 1, 0);
    freeNavMesh(probe);
    const std::vector<uint8_t> set =
        buildTileSetBlob(setup, {{slot1, buildTileBlob(gridTile(1, 0, 10, 1, 1))}, {slot0, buildTileBlob(gridTile(0, 0, 10, 2, 2))}});
    dtNavMesh* mesh = createNavMeshFromTileSet(set.data(), set.size());
    ASSERT_NE(nullptr, mesh);
    const std::vector<int> entries = storedTileEntries(*mesh, set.data(), set.size());
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(1, entries[0]);
    EXPECT_EQ(0, entries[1]);
    EXPECT_EQ(kNavSuccess, restoreStoredTile(*mesh, set.data(), set.size(), entries[0]));
    EXPECT_EQ(slot0, mesh->tileHandle(mesh->tileAtCell(0, 0, 0)));
    EXPECT_EQ(4, mesh->tileAtCell(0, 0, 0)->header->polyCount);
    EXPECT_EQ(slot1, mesh->tileHandle(mesh->tileAtCell(1, 0, 0)));
    freeNavMesh(mesh);
}

TEST(NavCarve, SubtractionAndMergeOfConvexPieces)
{
    // A square minus a smaller square inside it: pieces cover the ring, merged to at most 6 corners.
    const std::vector<dtCarveVec> square = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}};
    const std::vector<dtCarveVec> inner = {{1, 0, 1}, {1, 0, 3}, {3, 0, 3}, {3, 0, 1}};
    std::vector<std::vector<dtCarveVec>> pieces = subtractConvex(square, inner);
    float area = 0.0f;
    for (const auto& piece : pieces)
        for (size_t k = 1; k + 1 < piece.size(); ++k)
            area += 0.5f * ((piece[k].z - piece[0].z) * (piece[k + 1].x - piece[0].x) - (piece[k].x - piece[0].x) * (piece[k + 1].z - piece[0].z));
    EXPECT_NEAR(12.0f, area, 1e-4f);
    const size_t triangles = pieces.size();
    mergeConvexPieces(pieces);
    EXPECT_LT(pieces.size(), triangles);
    for (const auto& piece : pieces)
    {
        EXPECT_LE(piece.size(), 6u);
        EXPECT_TRUE(carveIsValidPolygon(piece.data(), int(piece.size())));
    }
    // A hull touching the square in one corner re-triangulates it into a fan around that point.
    EXPECT_EQ(2u, subtractConvex(square, {{0, 0, 0}}).size());
    // Covered entirely: nothing is left.
    EXPECT_TRUE(subtractConvex(inner, square).empty());
}

// The cut can leave a sliver along an edge between two pieces, walking the edge the same way as the
// piece it lies against (the stage's floor beside a carved crate): the edge links the two pieces on
// either side, not the sliver, or the floor beyond it is cut off.
TEST(NavCarve, ASliverAlongAnEdgeDoesNotTakeTheLinkBetweenThePiecesBesideIt)
{
    dtCarveMesh carve;
    // 0 (-2.08, 7.0) and 1 (-1.5, 9.6) end the shared edge; west piece, sliver and east piece.
    carve.verts = {{-2.08f, 0, 7.0f}, {-1.5f, 0, 9.6f}, {-4.6f, 0, 9.6f}, {-2.4f, 0, 7.0f}, {-2.1f, 0, 6.9f}, {-1.5f, 0, 7.0f}};
    auto poly = [](std::initializer_list<uint16_t> v) {
        dtCarvePoly p = {};
        for (uint16_t i : v)
            p.verts[p.vertCount++] = i;
        return p;
    };
    carve.polys = {poly({0, 3, 2, 1}), poly({4, 0, 1}), poly({5, 0, 1})};
    carve.source = {0, 0, 0};
    carve.buildAdjacency();
    EXPECT_EQ(3, carve.polys[0].neighbours[3]) << "the west piece links the east one over the edge 1-0";
    EXPECT_EQ(1, carve.polys[2].neighbours[1]) << "the east piece links the west one over the edge 0-1";
    EXPECT_EQ(0, carve.polys[1].neighbours[1]);
}
