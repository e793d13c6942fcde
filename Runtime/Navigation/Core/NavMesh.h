#pragma once
// dtNavMesh: the walkable surface as a grid of tiles, each one stored blob of polygons. Tiles are
// looked up by cell, addressed by 32-bit polygon handles (polygon index, slot index, salt), linked
// to each other on insertion, and carry run-time off-mesh links in per-slot pools.

#include "Runtime/Navigation/Core/NavTypes.h"

inline namespace orvelnav
{

struct dtMeshTile
{
    uint32_t salt;
    uint32_t freeLink;
    dtTileHeader* header;
    float* verts;
    dtMeshPoly* polys;
    dtPolyLink* links;
    dtDetailRange* details;
    float* detailVerts;
    dtDetailTri* detailTris;
    dtBoundsNode* boundsNodes;
    dtOffMeshRecord* offMesh;
    uint8_t* data;
    int32_t dataSize;
    int32_t flags; // bit 0: the mesh owns the blob
    dtMeshTile* next;
};

inline constexpr int32_t kTileOwnsData = 1;

// A run-time off-mesh link between two arbitrary points.
struct dtDynamicLink
{
    float requestedStart[3];
    float requestedEnd[3];
    float radius;
    float costOverride;
    uint16_t poly;
    uint8_t bidirectional;
    uint8_t endDirection;
    uint32_t userValue;
    uint32_t firstLink;
    float snappedStart[3];
    float snappedEnd[3];
    uint16_t reserved;
    uint32_t flags;
    uint8_t area;
    uint32_t nextLive;
};

// The run-time links of one tile slot: per-polygon entry lists, link entries and records.
struct dtTileLinkPool
{
    int32_t polyCount;
    uint32_t* heads;
    uint32_t linkFree;
    uint32_t linkCapacity;
    dtPolyLink* links;
    uint32_t recordFree;
    uint32_t recordCapacity;
    dtDynamicLink* records;
    uint32_t liveHead;
};

// Receives the polygons of a box query in batches (valid during the call only).
class dtQueryCallback
{
public:
    virtual ~dtQueryCallback() = default;
    virtual void visitPolys(const dtMeshTile* tile, const dtPolyHandle* handles, const dtMeshPoly* const* polys, int count) = 0;
};

class dtNavMesh
{
public:
    // Set-up and tiles.
    dtNavStatus initFromSetup(const dtNavMeshSetup& setup, int slotCount);
    dtNavStatus initFromTileSet(const uint8_t* blob, size_t size);
    dtNavStatus reloadTileFromSet(const uint8_t* blob, size_t size, int n);
    dtNavStatus insertTile(uint8_t* data, int32_t size, int32_t flags, dtPolyHandle requested, dtPolyHandle* outHandle);
    dtNavStatus eraseTile(dtPolyHandle handle, uint8_t** outData, int32_t* outSize);

    // Lookup.
    dtMeshTile* tileAtCell(int x, int y, int layer) const;
    int tilesAtCell(int x, int y, dtMeshTile** out, int max) const;
    int tilesBesideCell(int x, int y, int direction, dtMeshTile** out, int max) const;
    int slotCount() const { return m_SlotCount; }
    int tileCount() const { return m_TileCount; }
    dtMeshTile* slot(int i) const { return i >= 0 && i < m_SlotCount ? &m_Tiles[i] : nullptr; }
    const float* origin() const { return m_Origin; }
    float tileWidth() const { return m_TileWidth; }
    float tileDepth() const { return m_TileDepth; }
    uint32_t changeCounter() const { return m_ChangeCounter; }

    // Handles.
    dtPolyHandle tileHandle(const dtMeshTile* tile) const;
    dtPolyHandle encodeHandle(uint32_t salt, uint32_t slot, uint32_t poly) const;
    void decodeHandle(dtPolyHandle h, uint32_t& salt, uint32_t& slot, uint32_t& poly) const;
    uint32_t polyIndexOf(dtPolyHandle h) const { return h & m_PolyMask; }
    uint32_t slotIndexOf(dtPolyHandle h) const { return (h >> m_TileShift) & m_TileMask; }
    uint32_t saltOf(dtPolyHandle h) const { return (h >> m_SaltShift) & m_SaltMask; }
    dtMeshTile* tileOfHandle(dtPolyHandle h) const;
    dtNavStatus resolveHandle(dtPolyHandle h, const dtMeshTile** tile, const dtMeshPoly** poly) const;
    void resolveHandleUnchecked(dtPolyHandle h, const dtMeshTile** tile, const dtMeshPoly** poly) const;
    bool isLiveHandle(dtPolyHandle h) const;
    int saltBits() const { return m_SaltBits; }
    int tileBits() const { return m_TileBits; }
    int polyBits() const { return m_PolyBits; }

    // Box queries.
    void collectPolysInTile(const dtMeshTile* tile, const float* centre, const float* halfExtents, dtQueryCallback& callback) const;
    dtNavStatus collectPolys(const float* centre, const float* halfExtents, dtQueryCallback& callback) const;
    dtPolyHandle findNearestPolyInTile(const dtMeshTile* tile, const float* centre, const float* halfExtents, float* nearest) const;
    void closestPointInTilePoly(const dtMeshTile* tile, const dtMeshPoly* poly, const float* p, float* closest) const;

    // Run-time off-mesh links.
    dtPolyHandle addRuntimeLink(const float* start, const float* end, uint32_t userValue, bool bidirectional, int area);
    void removeRuntimeLink(dtPolyHandle handle);
    void resetAllRuntimeLinks();
    dtDynamicLink* runtimeLinkOfHandle(dtPolyHandle handle) const;
    bool splitRuntimeHandle(dtPolyHandle handle, uint32_t& slot, uint32_t& record) const;
    dtTileLinkPool* poolOfSlot(uint32_t slot) const { return slot < uint32_t(m_SlotCount) ? &m_Pools[slot] : nullptr; }
    // The first run-time entry of a stored polygon or of a run-time link (null when none); next.
    const dtPolyLink* firstRuntimeLink(const dtMeshTile* tile, dtPolyHandle handle) const;
    const dtPolyLink* nextRuntimeLink(const dtMeshTile* tile, const dtPolyLink* entry) const;
    bool hasRuntimeLinkTo(dtPolyHandle polyHandle, dtPolyHandle linkHandle) const;
    dtNavStatus offMeshEndPoints(dtPolyHandle previous, dtPolyHandle handle, float* start, float* end) const;

    // Settings of baked off-mesh connections.
    dtNavStatus setOffMeshActive(dtPolyHandle handle, int active);
    dtNavStatus setOffMeshCost(dtPolyHandle handle, float cost);
    dtNavStatus setOffMeshUserValue(dtPolyHandle handle, uint32_t value);
    dtNavStatus getOffMeshUserValue(dtPolyHandle handle, uint32_t* value) const;
    int offMeshIndexOfHandle(dtPolyHandle handle) const;
    dtPolyHandle offMeshHandle(int slot, int index) const;
    const dtOffMeshRecord* offMeshRecordOf(dtPolyHandle handle) const;

    // Linking (run by insertTile; public for the tests that check each step).
    void linkInnerEdges(dtMeshTile* tile);
    void anchorJumps(dtMeshTile* tile);
    void linkTileEdges(dtMeshTile* tile, dtMeshTile* target, int direction);
    void linkTileJumps(dtMeshTile* tile, dtMeshTile* target, int direction);
    void unlinkTileEdges(dtMeshTile* tile, dtMeshTile* target);
    int findEdgeNeighbours(const float* a, const float* b, const dtMeshTile* tile, int direction, dtPolyHandle* handles, float* spans, int max) const;

    void releaseAll();

private:
    friend dtNavMesh* allocNavMesh();
    void bumpChangeCounter();
    dtNavStatus resetTileLinkPool(uint32_t slot, int polyCount);
    void dropTileRuntimeLinks(uint32_t slot);
    void dropLinksTo(dtPolyHandle polyHandle, dtPolyHandle target);
    void releaseRuntimeLink(uint32_t slot, uint32_t record);

    dtTileLinkPool* m_Pools;
    float m_Origin[3];
    float m_TileWidth;
    float m_TileDepth;
    int m_SlotCount;
    int m_LookupSize;
    int m_LookupMask;
    int m_TileCount;
    dtMeshTile** m_Lookup;
    dtMeshTile* m_FreeTiles;
    dtMeshTile* m_Tiles;
    int m_SaltBits;
    int m_TileBits;
    int m_PolyBits;
    uint32_t m_ChangeCounter;
    // The decode of a handle, fixed at set-up: a field of width 0 (or shifted by 32) has mask 0.
    uint32_t m_PolyMask;
    uint32_t m_TileMask;
    uint32_t m_SaltMask;
    int m_TileShift;
    int m_SaltShift;
};

dtNavMesh* allocNavMesh();
void freeNavMesh(dtNavMesh* mesh);
// A mesh from a stored tile set, or null with "Creating NavMesh failed" reported; status to outStatus.
dtNavMesh* createNavMeshFromTileSet(const uint8_t* blob, size_t size, dtNavStatus* outStatus = nullptr);

// Checks a tile blob's size and every index it holds against its own counts.
dtNavStatus validateTileBlob(const uint8_t* data, size_t size);
int directionOfPoint(const float* p, const float* boundsMin, const float* boundsMax);
// log2 of the next power of two.
int navLog2NextPow2(uint32_t v);
uint32_t navNextPow2(uint32_t v);
// A tile's polygon vertex i as a pointer into its vertex array.
inline const float* polyVertex(const dtMeshTile* tile, const dtMeshPoly* poly, int i)
{
    return &tile->verts[poly->verts[i] * 3];
}
} // namespace orvelnav
