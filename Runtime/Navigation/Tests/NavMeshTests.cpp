/*
 * Builds tile blobs in memory and checks how the mesh loads, refuses, links, erases and queries
 * them. Damage tests patch bytes at offsets worked out from the blob's layout, so a change to the
 * stored format must be carried over to the offsets here. Handles pack salt, slot and polygon
 * index, and erasing a tile changes the slot's salt so that old handles go stale. Link tests count
 * the entries in a polygon's link list to see which edges and connections were joined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Tests/NavTestMeshes.h"

using namespace navtest;

namespace
{
// Wraps one tile in a set. The handle has to agree with the bit split of these limits, since
// loading keeps it: the first test reads 0x100000 back from the loaded tile.
std::vector<uint8_t> oneTileSet(const NavTileSource& tile, dtPolyHandle handle = 0x100000u)
{
    // Tile limit 1 (no tile bits) and polygon limit 2^20: the handle 0x100000 is salt 1, slot 0.
    dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 1, 1 << 20};
    return buildTileSetBlob(setup, {{handle, buildTileBlob(tile)}});
}

// Writes in the host's byte order; memcpy allows an offset that is not aligned. The four bytes
// must lie inside the blob, as nothing here checks it.
void patch32(std::vector<uint8_t>& blob, size_t offset, uint32_t value) { std::memcpy(&blob[offset], &value, 4); }
} // namespace

TEST(NavMesh, StoredTileSetInitialisesAndNearestPolyLandsOnTheSurface)
{
    const std::vector<uint8_t> set = oneTileSet(gridTile(0, 0, 10, 2, 2));
    ASSERT_EQ(0, std::memcmp(set.data(), "TESM", 4));
    dtNavStatus status = 0;
    dtNavMesh* mesh = createNavMeshFromTileSet(set.data(), set.size(), &status);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(kNavSuccess, status);
    EXPECT_EQ(1, mesh->tileCount());
    EXPECT_EQ(0x100000u, mesh->tileHandle(mesh->tileAtCell(0, 0, 0)));

    dtNavMeshQuery* query = allocNavMeshQuery(mesh, 64);
    // The box spans y -3 to 5 and so includes the surface at 0; the nearest point comes back on
    // the surface, not at the centre's height of 1. With the centre at y 50 the box starts at 46
    // and touches nothing.
    const float centre[3] = {5, 1, 5}, ext[3] = {2, 4, 2};
    dtPolyHandle h = 0;
    float nearest[3];
    EXPECT_EQ(kNavSuccess, query->findNearestPoly(centre, ext, dtQueryFilter(), &h, nearest));
    EXPECT_TRUE(mesh->isLiveHandle(h));
    EXPECT_FLOAT_EQ(0.0f, nearest[1]);
    EXPECT_FLOAT_EQ(5.0f, nearest[0]);

    // A box touching no polygon: success and handle 0.
    const float away[3] = {5, 50, 5};
    EXPECT_EQ(kNavSuccess, query->findNearestPoly(away, ext, dtQueryFilter(), &h, nearest));
    EXPECT_EQ(0u, h);
    freeNavMeshQuery(query);
    freeNavMesh(mesh);
}

TEST(NavMesh, EmptyTileSetSucceedsWithNoSlots)
{
    const std::vector<uint8_t> set = buildTileSetBlob(setupFor(10), {});
    dtNavMesh* mesh = allocNavMesh();
    EXPECT_EQ(kNavSuccess, mesh->initFromTileSet(set.data(), set.size()));
    EXPECT_EQ(0, mesh->slotCount());
    EXPECT_EQ(nullptr, mesh->tileAtCell(0, 0, 0));
    EXPECT_FALSE(mesh->isLiveHandle(0x100000u));
    freeNavMesh(mesh);
}

TEST(NavMesh, HandleBitsSplitPolygonSlotAndSalt)
{
    struct Case
    {
        int tileLimit, polyLimit;
        dtNavStatus status;
        int tileBits, polyBits, saltBits;
    };
    // The salt gets what 32 bits leave after slot and polygon index: 11 + 12 leaves 9, which is
    // refused, and 10 + 12 leaves 10, which is accepted. With both limits at 1 all 32 are left,
    // and the cap makes it 31.
    const Case cases[] = {
        {1 << 11, 1 << 12, kNavFailure | kNavInvalidParam, 0, 0, 0}, // 9 salt bits
        {1 << 10, 1 << 12, kNavSuccess, 10, 12, 10},
        {1000, 3000, kNavSuccess, 10, 12, 10}, // rounded up to powers of two
        {1, 1, kNavSuccess, 0, 0, 31},         // salt capped at 31 bits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tileLimit);
        dtNavMesh* mesh = allocNavMesh();
        dtNavMeshSetup setup{{0, 0, 0}, 10, 10, c.tileLimit, c.polyLimit};
        EXPECT_EQ(c.status, mesh->initFromSetup(setup, 1));
        if (navSucceeded(c.status))
        {
            EXPECT_EQ(c.tileBits, mesh->tileBits());
            EXPECT_EQ(c.polyBits, mesh->polyBits());
            EXPECT_EQ(c.saltBits, mesh->saltBits());
        }
        freeNavMesh(mesh);
    }

    dtNavMesh* mesh = allocNavMesh();
    dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 1 << 10, 1 << 12};
    ASSERT_EQ(kNavSuccess, mesh->initFromSetup(setup, 4));
    const dtPolyHandle h = mesh->encodeHandle(0x2AB, 3, 0x123);
    EXPECT_EQ((0x2ABu << 22) | (3u << 12) | 0x123u, h);
    EXPECT_EQ(0x123u, mesh->polyIndexOf(h));
    EXPECT_EQ(3u, mesh->slotIndexOf(h));
    EXPECT_EQ(0x2ABu, mesh->saltOf(h));
    // Fields wider than their bits are masked, not carried into the next field.
    EXPECT_EQ(mesh->encodeHandle(1, 0, 0), mesh->encodeHandle(1, 0, 1u << 12));
    freeNavMesh(mesh);
}

TEST(NavMesh, TilesInsertEraseAndSalts)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 2, 2)}, 10));
    dtMeshTile* first = m.mesh->tileAtCell(0, 0, 0);
    const dtPolyHandle oldHandle = m.mesh->tileHandle(first);
    // Kept to compare pointers: the refused insert must leave the very same data in place, not an
    // equal copy.
    const uint8_t* firstData = first->data;

    // The same (x, y, layer) again: failure, the first tile stays.
    EXPECT_EQ(kNavFailure, insertCopy(m.mesh, buildTileBlob(gridTile(0, 0, 10, 1, 1))));
    EXPECT_EQ(firstData, m.mesh->tileAtCell(0, 0, 0)->data);
    EXPECT_EQ(1, m.mesh->tileCount());

    // Erase and insert again: the slot is reused with a new salt; the old handle is stale.
    EXPECT_EQ(kNavSuccess, m.mesh->eraseTile(oldHandle, nullptr, nullptr));
    // The first erase moved the slot to another salt, so the same handle no longer matches.
    EXPECT_EQ(kNavFailure | kNavInvalidParam, m.mesh->eraseTile(oldHandle, nullptr, nullptr));
    dtPolyHandle newHandle = 0;
    ASSERT_EQ(kNavSuccess, insertCopy(m.mesh, buildTileBlob(gridTile(0, 0, 10, 2, 2)), &newHandle));
    EXPECT_EQ(m.mesh->slotIndexOf(oldHandle), m.mesh->slotIndexOf(newHandle));
    EXPECT_NE(m.mesh->saltOf(oldHandle), m.mesh->saltOf(newHandle));
    EXPECT_FALSE(m.mesh->isLiveHandle(oldHandle | 1));
    EXPECT_EQ(kNavFailure | kNavInvalidParam, m.mesh->resolveHandle(oldHandle | 1, nullptr, nullptr));
    EXPECT_TRUE(m.mesh->isLiveHandle(newHandle | 1));
    // The polygon index equal to the stored count is no stored polygon.
    EXPECT_FALSE(m.mesh->isLiveHandle(newHandle | 4));
    EXPECT_EQ(kNavFailure, m.mesh->resolveHandle(0, nullptr, nullptr));
}

TEST(NavMesh, SaltWrapsToOneNeverZero)
{
    dtNavMesh* mesh = allocNavMesh();
    // 2^10 slots and 2^12 polygons leave 10 salt bits.
    dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 1 << 10, 1 << 12};
    ASSERT_EQ(kNavSuccess, mesh->initFromSetup(setup, 1));
    const std::vector<uint8_t> blob = buildTileBlob(gridTile(0, 0, 10, 1, 1));
    dtPolyHandle h = 0;
    // Each erase moves the slot to its next salt. The first tile gets salt 1 and the 1023rd gets
    // 1023, the largest that 10 bits hold. The next would be 1024, which masks to 0, so the salt
    // goes back to 1. A zero salt would turn polygon 0 of slot 0 into handle 0, which names
    // nothing.
    for (int i = 0; i < 1023; ++i)
    {
        ASSERT_EQ(kNavSuccess, insertCopy(mesh, blob, &h));
        ASSERT_EQ(kNavSuccess, mesh->eraseTile(h, nullptr, nullptr));
    }
    EXPECT_EQ(1023u, mesh->saltOf(h));
    EXPECT_EQ(1u, mesh->slot(0)->salt);
    freeNavMesh(mesh);
}

TEST(NavMesh, DamagedBlobsFailWithoutReadingPastThem)
{
    const std::vector<uint8_t> good = oneTileSet(gridTile(0, 0, 10, 2, 2));
    constexpr size_t kTile = 48; // tile set header 40, entry handle and size 8
    // A 2 by 2 grid has 3 x 3 = 9 vertices of 12 bytes. They follow the 104-byte tile header, and
    // the polygons come next.
    const size_t polys = kTile + 104 + 9 * 12;
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        dtNavStatus status;
    };
    // Each row makes one kind of damage to a good set and names the exact status. The bad indices
    // are out of range for 9 vertices and 4 polygons. Offset 44 holds the entry's size, right
    // after its handle; a size equal to the whole blob overruns the end, because the tile starts
    // at 48.
    const Case cases[] = {
        {"set magic", [](auto& b) { b[0] = 'X'; }, kNavFailure | kNavWrongMagic},
        {"set version", [](auto& b) { patch32(b, 4, 2); }, kNavFailure | kNavWrongVersion},
        {"tile magic", [](auto& b) { b[kTile] = 'X'; }, kNavFailure | kNavWrongMagic},
        {"tile version", [](auto& b) { patch32(b, kTile + 4, 7); }, kNavFailure | kNavWrongVersion},
        {"truncated entry", [](auto& b) { b.resize(b.size() - 1); }, kNavFailure | kNavInvalidParam},
        {"entry larger than the blob", [](auto& b) { patch32(b, 44, uint32_t(b.size())); }, kNavFailure | kNavInvalidParam},
        {"counts past the tile", [](auto& b) { patch32(b, kTile + 28, 5000); }, kNavFailure | kNavInvalidParam},
        {"negative count", [](auto& b) { patch32(b, kTile + 36, 0xFFFFFFFFu); }, kNavFailure | kNavInvalidParam},
        {"vertex index", [polys](auto& b) { b[polys + 4] = 200; }, kNavFailure | kNavInvalidParam},
        {"neighbour index", [polys](auto& b) { b[polys + 16] = 77; b[polys + 17] = 0; }, kNavFailure | kNavInvalidParam},
        {"vertex count", [polys](auto& b) { b[polys + 32] = 9; }, kNavFailure | kNavInvalidParam},
        {"more tiles than entries", [](auto& b) { patch32(b, 8, 2); }, kNavFailure | kNavInvalidParam},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blob = good;
        c.damage(blob);
        // Read from a buffer of exactly its size, so that the sanitizers see any read past it.
        std::vector<uint8_t> exact(blob);
        dtNavStatus status = 0;
        dtNavMesh* mesh = createNavMeshFromTileSet(exact.data(), exact.size(), &status);
        EXPECT_EQ(nullptr, mesh);
        EXPECT_EQ(c.status, status);
    }
}

TEST(NavMesh, DamagedDetailTreeAndOffMeshIndicesFail)
{
    NavTileSource source = gridTile(0, 0, 10, 1, 1);
    source.offMesh.push_back({{5, 0, 5}, {6, 0, 6}});
    const std::vector<uint8_t> good = buildTileBlob(source);
    dtTileHeader h;
    std::memcpy(&h, good.data(), sizeof(h));
    // The sections follow one another: header, vertices, polygons, links, detail records, detail
    // vertices, detail triangles, tree nodes, off-mesh records. The counts are read from the built
    // header, so the offsets follow whatever the builder stored.
    const size_t details = 104 + 12 * size_t(h.vertCount) + 36 * size_t(h.polyCount) + 12 * size_t(h.linkCapacity);
    const size_t tris = details + 12 * size_t(h.detailCount) + 12 * size_t(h.detailVertCount);
    const size_t nodes = tris + 8 * size_t(h.detailTriCount);
    const size_t offMesh = nodes + 16 * size_t(h.boundsNodeCount);
    const size_t edits[][2] = {
        {details + 4, 99},     // first detail triangle past the triangles
        {tris, 40},            // detail vertex past the detail vertices
        {nodes + 12, 7},       // tree leaf naming a polygon that is not there
        {offMesh + 32, 0},     // off-mesh record pointing at a ground polygon
    };
    // The unedited blob has to pass first, or the refusals below would not show what the edits
    // did.
    EXPECT_EQ(kNavSuccess, validateTileBlob(good.data(), good.size()));
    // A vertex coordinate that is no number.
    std::vector<uint8_t> nan = good;
    const float notANumber = std::nanf("");
    std::memcpy(&nan[104 + 4], &notANumber, 4);
    EXPECT_EQ(kNavFailure | kNavInvalidParam, validateTileBlob(nan.data(), nan.size()));
    for (const auto& e : edits)
    {
        SCOPED_TRACE(e[0]);
        std::vector<uint8_t> blob = good;
        blob[e[0]] = uint8_t(e[1]);
        EXPECT_EQ(kNavFailure | kNavInvalidParam, validateTileBlob(blob.data(), blob.size()));
        dtNavMesh* mesh = allocNavMesh();
        ASSERT_EQ(kNavSuccess, mesh->initFromSetup(setupFor(10), 1));
        EXPECT_EQ(kNavFailure | kNavInvalidParam, insertCopy(mesh, blob));
        EXPECT_EQ(0, mesh->tileCount());
        freeNavMesh(mesh);
    }
}

TEST(NavMesh, TileWithMorePolygonsThanHandlesHoldIsRefused)
{
    dtNavMesh* mesh = allocNavMesh();
    dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 1, 4}; // 2 polygon bits: 4 polygons
    ASSERT_EQ(kNavSuccess, mesh->initFromSetup(setup, 1));
    // Six polygons do not fit 2 index bits, four just do. The mesh has room for one tile, so the
    // second insert also shows that the refused one kept no slot.
    EXPECT_EQ(kNavFailure | kNavInvalidParam, insertCopy(mesh, buildTileBlob(gridTile(0, 0, 10, 3, 2))));
    EXPECT_EQ(kNavSuccess, insertCopy(mesh, buildTileBlob(gridTile(0, 0, 10, 2, 2))));
    freeNavMesh(mesh);
}

TEST(NavMesh, ReloadTileFromSetRestoresTheStoredTile)
{
    const std::vector<uint8_t> set = oneTileSet(gridTile(0, 0, 10, 2, 2));
    dtNavMesh* mesh = createNavMeshFromTileSet(set.data(), set.size());
    ASSERT_NE(nullptr, mesh);
    const dtPolyHandle before = mesh->tileHandle(mesh->tileAtCell(0, 0, 0));
    EXPECT_EQ(kNavSuccess, mesh->reloadTileFromSet(set.data(), set.size(), 0));
    const dtPolyHandle after = mesh->tileHandle(mesh->tileAtCell(0, 0, 0));
    // The reload replaces the tile, so the count stays 1 but handles taken before it are stale.
    EXPECT_NE(before, after);
    EXPECT_EQ(1, mesh->tileCount());
    EXPECT_EQ(kNavFailure, mesh->reloadTileFromSet(set.data(), set.size(), 1));
    freeNavMesh(mesh);
}

namespace
{
struct BatchCounter final : dtQueryCallback
{
    std::vector<int> batches;
    void visitPolys(const dtMeshTile*, const dtPolyHandle*, const dtMeshPoly* const*, int count) override { batches.push_back(count); }
};

// Follows the list from the polygon's first link until kNullLink, by indices into the tile's own
// link array. A negative side counts the links of every side.
int linkCount(const dtMeshTile* tile, int poly, int side = -1)
{
    int n = 0;
    for (uint32_t i = tile->polys[poly].firstLink; i != kNullLink; i = tile->links[i].next)
        if (side < 0 || tile->links[i].side == side)
            ++n;
    return n;
}
} // namespace

TEST(NavMesh, BoxQueriesHandPolygonsOverInBatchesOf32)
{
    // The 11 by 3 grid gives 33 polygons, one more than a batch holds. The batches must be the
    // same with the bounds tree and without it.
    for (bool tree : {true, false})
    {
        SCOPED_TRACE(tree);
        NavTileSource source = gridTile(0, 0, 11, 11, 3);
        source.boundsTree = tree;
        OwnedMesh m;
        ASSERT_TRUE(makeMesh(m, {source}, 11));
        BatchCounter counter;
        const float centre[3] = {5.5f, 0, 5.5f}, ext[3] = {6, 1, 6};
        m.mesh->collectPolys(centre, ext, counter);
        EXPECT_EQ((std::vector<int>{32, 1}), counter.batches);
    }
}

TEST(NavMesh, BorderEdgesLinkOnlyWhenTheyMeet)
{
    struct Case
    {
        const char* name;
        float xOffset, zOffset, height;
        bool linked;
    };
    // The rows stand on either side of the limits for offset and height. A slide of 9.985 m along
    // a 10 m edge leaves an overlap of 0.015 m, below the 0.02 needed.
    const Case cases[] = {
        {"flush", 0, 0, 0, true},
        {"offset below 0.01", 0.009f, 0, 0, true},
        {"offset 0.01 or more", 0.011f, 0, 0, false},
        {"overlap at most 0.02", 0, 9.985f, 0, false},
        {"higher within twice the climb", 0, 0, 0.9f, true},
        {"higher beyond twice the climb", 0, 0, 1.1f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavTileSource left = gridTile(0, 0, 10, 1, 1);
        NavTileSource right = gridTile(1, 0, 10, 1, 1, c.height);
        // Move the right tile's west edge off the border line, or slide it along z.
        for (size_t i = 0; i < right.verts.size(); i += 3)
        {
            // The exact comparison picks out the west vertices, which lie on the cell's limit at x
            // 10. Only they move; the rest of the tile stays.
            if (right.verts[i] == 10.0f)
            {
                right.verts[i] += c.xOffset;
                right.verts[i + 2] += c.zOffset;
            }
        }
        // The border edge keeps its direction even when it no longer lies on the cell's limit.
        right.boundsMin[0] = 10.0f + c.xOffset;
        OwnedMesh m;
        ASSERT_TRUE(makeMesh(m, {left, right}, 10));
        const dtMeshTile* a = m.mesh->tileAtCell(0, 0, 0);
        const dtMeshTile* b = m.mesh->tileAtCell(1, 0, 0);
        // Side 0 faces +x and side 4 faces -x. The link must exist in both tiles or in neither.
        EXPECT_EQ(c.linked ? 1 : 0, linkCount(a, 0, 0));
        EXPECT_EQ(c.linked ? 1 : 0, linkCount(b, 0, 4));
    }
}

TEST(NavMesh, ErasingATileDropsItsNeighboursLinksIntoIt)
{
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {gridTile(0, 0, 10, 1, 1), gridTile(1, 0, 10, 1, 1)}, 10));
    const dtMeshTile* a = m.mesh->tileAtCell(0, 0, 0);
    ASSERT_EQ(1, linkCount(a, 0));
    // Half of the west edge covered: the portal limits are 0 and 127 of the edge.
    ASSERT_EQ(kNavSuccess, m.mesh->eraseTile(m.mesh->tileHandle(m.mesh->tileAtCell(1, 0, 0)), nullptr, nullptr));
    EXPECT_EQ(0, linkCount(a, 0));
    NavTileSource half = gridTile(1, 0, 10, 1, 2, 0.0f, [](int, int k) { return k == 1; });
    ASSERT_EQ(kNavSuccess, insertCopy(m.mesh, buildTileBlob(half)));
    ASSERT_EQ(1, linkCount(a, 0));
    // The limits count 255ths of the edge: half is 127.5, kept as 127, and 255 is the edge's end.
    const dtPolyLink& link = a->links[a->polys[0].firstLink];
    EXPECT_EQ(0, link.side);
    // The edge runs from z 10 to z 0 (vertex 2 to 3): z 0..5 is the far half.
    EXPECT_EQ(127, link.portalStart);
    EXPECT_EQ(255, link.portalEnd);
}

TEST(NavMesh, OffMeshConnectionsAnchorToTheGround)
{
    NavTileSource source = gridTile(0, 0, 10, 2, 1);
    source.offMesh.push_back({{2, 0.2f, 5}, {8, 0, 5}, 0.5f, false}); // one way, both ends reachable
    source.offMesh.push_back({{2, 0, 2}, {5, 0, 20}, 0.5f, true});    // end outside: side 2, no anchor here
    // The start is 0.4 m outside on each axis, less than the radius of 0.5, but 0.57 m from the
    // tile's corner at the origin.
    source.offMesh.push_back({{-0.4f, 0, -0.4f}, {8, 0, 5}, 0.5f, true}); // start beyond its radius (diagonally)
    OwnedMesh m;
    ASSERT_TRUE(makeMesh(m, {source}, 10));
    const dtMeshTile* tile = m.mesh->tileAtCell(0, 0, 0);
    EXPECT_EQ(2, tile->offMesh[1].side);
    // The first record's start was snapped onto the surface; the one-way end has no way back in.
    const dtMeshPoly& jump = tile->polys[2];
    EXPECT_FLOAT_EQ(0.0f, tile->verts[jump.verts[0] * 3 + 1]);
    // The jump links to the ground at both ends. Its direction shows on the ground side: polygon 0
    // links into it, polygon 1 does not.
    EXPECT_EQ(2, linkCount(tile, 2));
    const dtPolyHandle base = m.mesh->tileHandle(tile);
    auto linksTo = [&](int from, dtPolyHandle to) {
        int n = 0;
        for (uint32_t i = tile->polys[from].firstLink; i != kNullLink; i = tile->links[i].next)
            n += tile->links[i].target == to;
        return n;
    };
    EXPECT_EQ(1, linksTo(0, base | 2));
    EXPECT_EQ(0, linksTo(1, base | 2));
    EXPECT_EQ(1, linkCount(tile, 3)); // start only
    EXPECT_EQ(1, linkCount(tile, 4)); // its end only
    // An end that found no ground must keep its stored position, byte for byte.
    const float stored[3] = {-0.4f, 0, -0.4f};
    EXPECT_EQ(0, std::memcmp(stored, &tile->verts[tile->polys[4].verts[0] * 3], sizeof(stored)));

    // The second record's end links once the tile beside it in direction 2 arrives.
    ASSERT_EQ(kNavSuccess, insertCopy(m.mesh, buildTileBlob(gridTile(0, 1, 10, 1, 1))));
    EXPECT_EQ(2, linkCount(tile, 3));
    // The new tile covers z 10-20, so the end at z 20 lies on its far edge. The record is two-way,
    // so the ground polygon there links back, through side 6, the opposite of side 2.
    const dtMeshTile* north = m.mesh->tileAtCell(0, 1, 0);
    int back = 0;
    for (uint32_t i = north->polys[0].firstLink; i != kNullLink; i = north->links[i].next)
        back += north->links[i].target == (base | 3) && north->links[i].side == 6;
    EXPECT_EQ(1, back);
}

TEST(NavMesh, TreeLeavesNamingOffMeshPolygonsArePassedOver)
{
    NavTileSource source = gridTile(0, 0, 10, 1, 1);
    source.offMesh.push_back({{5, 0, 5}, {6, 0, 6}});
    std::vector<uint8_t> blob = buildTileBlob(source);
    dtTileHeader h;
    std::memcpy(&h, blob.data(), sizeof(h));
    ASSERT_EQ(1, h.boundsNodeCount);
    // Byte 12 of the only tree node holds its polygon index. The new value 1 still names a stored
    // polygon, so the insert accepts the tile and the query has to pass the leaf over.
    const size_t leaf = 104 + 12 * size_t(h.vertCount) + 36 * size_t(h.polyCount) + 12 * size_t(h.linkCapacity) +
                        12 * size_t(h.detailCount) + 12 * size_t(h.detailVertCount) + 8 * size_t(h.detailTriCount) + 12;
    blob[leaf] = 1; // the off-mesh polygon
    OwnedMesh m;
    m.mesh = allocNavMesh();
    ASSERT_EQ(kNavSuccess, m.mesh->initFromSetup(setupFor(10), 1));
    ASSERT_EQ(kNavSuccess, insertCopy(m.mesh, blob));
    BatchCounter counter;
    const float centre[3] = {5, 0, 5}, ext[3] = {6, 1, 6};
    m.mesh->collectPolys(centre, ext, counter);
    EXPECT_TRUE(counter.batches.empty());
    // Nothing was anchored to the off-mesh polygon itself.
    const dtMeshTile* tile = m.mesh->tileAtCell(0, 0, 0);
    EXPECT_EQ(0, linkCount(tile, 1));
}
