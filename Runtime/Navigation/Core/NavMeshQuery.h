/*
 * Declares polygon queries that path finding and steering run on a navigation mesh: nearest
 * points, heights, paths, rays and walls. Search nodes live in arrays of a set capacity and name
 * their parent by index plus one, so a path can be read back from its last node to its first. A
 * path search spreads over several calls and keeps what it needs between them in dtSlicedSearch.
 * Lists are written to arrays the caller owns, with a maximum passed alongside.
 */
#pragma once
// dtNavMeshQuery: searches over one dtNavMesh. It owns a small node pool (local searches) and a
// main one (path searches), the open list, the state of one sliced path search and an optional
// height source; dtQueryFilter says which polygons a search may enter and what each area costs.

#include "Runtime/Navigation/Core/NavMesh.h"

inline namespace orvelnav
{

struct dtQueryFilter
{
    float areaCost[32];
    uint32_t includeMask;

    // A fresh filter charges 1 for each of the 32 areas and has all mask bits set, so it favours
    // no area and leaves no mask bit out.
    dtQueryFilter()
        : includeMask(0xFFFFFFFFu)
    {
        for (float& c : areaCost)
            c = 1.0f;
    }
};

// Heights from outside the tiles (a height mesh); success means the height was written.
class dtHeightQuery
{
public:
    virtual ~dtHeightQuery() = default;
    virtual dtNavStatus getHeight(const dtMeshTile* tile, const dtMeshPoly* poly, const float* point, float* height) const = 0;
};

// The three masks share no bit and together fill the 32-bit word, so parent and flags can change
// independently.
inline constexpr uint32_t kNodeParentMask = 0x3FFFFFFFu;
inline constexpr uint32_t kNodeOpen = 0x40000000u;
inline constexpr uint32_t kNodeClosed = 0x80000000u;

struct dtSearchNode
{
    float pos[3];
    float cost;
    float total;
    uint32_t parentAndFlags; // parent index + 1 in bits 0-29, bit 30 open, bit 31 closed
    dtPolyHandle handle;

    uint32_t parent() const { return parentAndFlags & kNodeParentMask; }
    // Keeps both flag bits: with 0x40000005 stored, setParent(9) gives 0x40000009, still open.
    // Bits of p above bit 29 are dropped.
    void setParent(uint32_t p) { parentAndFlags = (parentAndFlags & ~kNodeParentMask) | (p & kNodeParentMask); }
};

struct dtSearchNodePool
{
    dtSearchNode* nodes;
    uint16_t* buckets;
    uint16_t* chain;
    int capacity;
    int bucketCount;
    int used;

    // Undoes parentValueOf: 0 gives null, 1 gives nodes[0]. The value isn't checked against used
    // or capacity, so it has to come from this same pool.
    dtSearchNode* nodeAt(uint32_t parentValue) const { return parentValue ? &nodes[parentValue - 1] : nullptr; }
    // The index comes from pointer subtraction, so node must point into this pool's array; null
    // becomes 0, the value for no parent.
    uint32_t parentValueOf(const dtSearchNode* node) const { return node ? uint32_t(node - nodes) + 1 : 0; }
};

struct dtSearchOpenList
{
    // Entries point at nodes stored elsewhere, so those nodes must stay in place while they are
    // listed.
    dtSearchNode** heap;
    int capacity;
    int size;
};

dtNavStatus initSearchNodePool(dtSearchNodePool& pool, int capacity, int bucketCount);
void freeSearchNodePool(dtSearchNodePool& pool);
dtSearchNode* getSearchNode(dtSearchNodePool& pool, dtPolyHandle handle);
dtSearchNode* findSearchNode(const dtSearchNodePool& pool, dtPolyHandle handle);
void clearSearchNodes(dtSearchNodePool& pool);
void pushOpen(dtSearchOpenList& list, dtSearchNode* node);
dtSearchNode* popOpen(dtSearchOpenList& list);
void modifyOpen(dtSearchOpenList& list, dtSearchNode* node);
uint32_t navHashHandle(uint32_t a);

struct dtSlicedSearch
{
    dtNavStatus status;
    dtSearchNode* best;
    float bestEstimate;
    dtPolyHandle start;
    dtPolyHandle end;
    float startPos[3];
    float endPos[3];
    // Held by pointer, unlike the positions above, so the filter has to stay alive until the
    // search no longer uses it.
    const dtQueryFilter* filter;
};

// No constructor or destructor is declared, so a plain object has unset pointers until init runs,
// and going out of scope doesn't call release.
class dtNavMeshQuery
{
public:
    dtNavStatus init(const dtNavMesh* mesh, int capacity);
    void release();
    const dtNavMesh* mesh() const { return m_Mesh; }
    void setHeightQuery(const dtHeightQuery* source) { m_Height = source; }
    dtSearchNodePool& smallPool() { return m_Small; }
    dtSearchNodePool& mainPool() { return m_Main; }

    // Filter.
    bool passesFilter(dtPolyHandle handle, const dtQueryFilter& filter) const;
    float areaCostOf(const dtQueryFilter& filter, dtPolyHandle handle) const;

    // Nearest, closest and height.
    dtNavStatus findNearestPoly(const float* centre, const float* halfExtents, const dtQueryFilter& filter, dtPolyHandle* outHandle,
                                float* nearest) const;
    dtNavStatus closestPointOnPoly(dtPolyHandle handle, const float* point, float* closest) const;
    void closestPointOnGroundPoly(const dtMeshTile* tile, const dtMeshPoly* poly, dtPolyHandle handle, const float* point, float* closest) const;
    dtNavStatus closestPointOnBoundary(dtPolyHandle handle, const float* point, float* closest) const;
    dtNavStatus getPolyHeight(dtPolyHandle handle, const float* point, float* height) const;
    // Static, so it works from the tile and polygon given and can't consult m_Height.
    static dtNavStatus detailHeight(const dtMeshTile* tile, const dtMeshPoly* poly, const float* point, float* height);
    static dtNavStatus fanHeight(const dtMeshTile* tile, const dtMeshPoly* poly, const float* point, float* height);

    // Sliced path search.
    dtNavStatus beginPathSearch(dtPolyHandle start, dtPolyHandle end, const float* startPos, const float* endPos, const dtQueryFilter& filter);
    dtNavStatus stepPathSearch(int maxIterations, int* iterationsDone);
    dtNavStatus finishPathSearch(dtPolyHandle* path, int* count, int max);
    dtNavStatus finishPathSearchFrom(const dtPolyHandle* existing, int existingCount, dtPolyHandle* path, int* count, int max);
    // begin, step until done, finish: a whole search in one call.
    dtNavStatus findPath(dtPolyHandle start, dtPolyHandle end, const float* startPos, const float* endPos, const dtQueryFilter& filter,
                         dtPolyHandle* path, int* count, int max);
    const dtSlicedSearch& searchState() const { return m_Search; }
    dtNavStatus portalPoints(dtPolyHandle from, dtPolyHandle to, float* left, float* right, uint8_t* fromKind, uint8_t* toKind) const;

    // Straight path.
    dtNavStatus straightenPath(const float* startPos, const float* endPos, const dtPolyHandle* path, int pathCount, float* points,
                               uint8_t* flags, dtPolyHandle* handles, int* count, int maxPoints) const;

    // Surface walking and local queries.
    dtNavStatus walkSurface(dtPolyHandle start, const float* startPos, const float* endPos, const dtQueryFilter& filter, float* result,
                            dtPolyHandle* visited, int* visitedCount, int maxVisited);
    dtNavStatus castRay(dtPolyHandle start, const float* startPos, const float* endPos, const dtQueryFilter& filter, float* t,
                        float* hitPos, float* hitNormal, dtPolyHandle* visited, int* visitedCount, int maxVisited) const;
    dtNavStatus castCostRay(dtPolyHandle start, const float* startPos, const float* endPos, const dtQueryFilter& filter, float* t,
                            float* hitNormal, uint32_t* stopFlags, float* cost, float* stopHeight) const;
    // parents is optional: updateWalls passes null for it. The call isn't const, so callers need a
    // query they may modify.
    dtNavStatus gatherLocalPolys(dtPolyHandle start, const float* centre, float radius, const dtQueryFilter& filter, dtPolyHandle* handles,
                                 dtPolyHandle* parents, int* count, int max);
    // Each segment takes six floats, start then end, so segments needs room for max * 6.
    // updateWalls takes a zero segment handle as a wall outright and puts a nonzero one through
    // the filter.
    dtNavStatus polyWallSegments(dtPolyHandle handle, const dtQueryFilter& filter, float* segments, dtPolyHandle* segmentHandles, int* count,
                                 int max) const;

private:
    dtNavStatus portalPointsOf(dtPolyHandle from, const dtMeshPoly* fromPoly, const dtMeshTile* fromTile, dtPolyHandle to,
                               const dtMeshPoly* toPoly, const dtMeshTile* toTile, float* left, float* right) const;
    void expandNeighbour(dtPolyHandle neighbour, dtPolyHandle parent, dtPolyHandle current, dtSearchNode* currentNode);
    dtNavStatus writePathTo(dtSearchNode* node, dtPolyHandle* path, int* count, int max) const;

    const dtNavMesh* m_Mesh;
    const dtHeightQuery* m_Height;
    dtSlicedSearch m_Search;
    dtSearchNodePool m_Small;
    dtSearchNodePool m_Main;
    dtSearchOpenList m_Open;
};

dtNavMeshQuery* allocNavMeshQuery(const dtNavMesh* mesh, int capacity);
void freeNavMeshQuery(dtNavMeshQuery* query);
} // namespace orvelnav
