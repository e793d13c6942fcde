/*
 * Holds the working state of a path search and answers point queries against a mesh that it only
 * reads. Search nodes come from fixed pools, found by polygon handle through hashed chains, while
 * a binary heap of node pointers yields the node with the lowest total. The query object builds
 * two pools, and the heap too when given a non-zero capacity, so it must be initialised before use
 * and released once afterwards. The nearest-polygon search takes batches from the mesh's box
 * query, projects the centre onto each polygon the filter accepts and keeps the closest. Those
 * projections take their height from the installed height source or, without one, from the tile's
 * detail triangles, with a plain triangle fan as fallback for flagged tiles.
 */
#include "Runtime/Navigation/Core/NavMeshQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavGeometry.h"

inline namespace orvelnav
{

// ---------------------------------------------------------------------------------------------
// Search nodes and the open list.

uint32_t navHashHandle(uint32_t a)
{
    // The low bits of a handle are the polygon index, and buckets are picked by the low bits of
    // this result. Mixing the higher bits down keeps equal polygon indices in different tiles from
    // always sharing a bucket. Unsigned wrap-around is intended.
    a += ~(a << 15);
    a ^= (a >> 10);
    a += (a << 3);
    a ^= (a >> 6);
    a += ~(a << 11);
    a ^= (a >> 16);
    return a;
}

// bucketCount must be a power of two, because lookups mask with bucketCount - 1 instead of taking
// a remainder; this is not checked here. The pool must own no memory on entry, since its pointers
// are overwritten.
dtNavStatus initSearchNodePool(dtSearchNodePool& pool, int capacity, int bucketCount)
{
    std::memset(&pool, 0, sizeof(pool));
    // Node indices are 16-bit and 0xFFFF marks the end of a chain, so with 65535 nodes the highest
    // index is 65534 and never collides with the marker.
    if (capacity <= 0 || capacity > 65535 || bucketCount <= 0)
        return kNavFailure | kNavInvalidParam;
    pool.nodes = static_cast<dtSearchNode*>(navAlloc(sizeof(dtSearchNode) * size_t(capacity)));
    pool.buckets = static_cast<uint16_t*>(navAlloc(sizeof(uint16_t) * size_t(bucketCount)));
    pool.chain = static_cast<uint16_t*>(navAlloc(sizeof(uint16_t) * size_t(capacity)));
    if (!pool.nodes || !pool.buckets || !pool.chain)
    {
        freeSearchNodePool(pool);
        return kNavFailure | kNavOutOfMemory;
    }
    std::memset(pool.nodes, 0, sizeof(dtSearchNode) * size_t(capacity));
    pool.capacity = capacity;
    pool.bucketCount = bucketCount;
    clearSearchNodes(pool);
    return kNavSuccess;
}

void freeSearchNodePool(dtSearchNodePool& pool)
{
    navFree(pool.nodes);
    navFree(pool.buckets);
    navFree(pool.chain);
    std::memset(&pool, 0, sizeof(pool));
}

// Only the bucket heads and the count are reset. Old node contents and chain entries may stay,
// because getSearchNode rewrites them when it hands the slot out again. Node pointers from before
// the call must not be used afterwards, including those still in an open list.
void clearSearchNodes(dtSearchNodePool& pool)
{
    for (int i = 0; i < pool.bucketCount; ++i)
        pool.buckets[i] = 0xFFFF;
    pool.used = 0;
}

dtSearchNode* findSearchNode(const dtSearchNodePool& pool, dtPolyHandle handle)
{
    // A zeroed pool, as left when the query is created with capacity 0, has no bucket array to
    // read.
    if (!pool.bucketCount)
        return nullptr;
    const uint32_t bucket = navHashHandle(handle) & uint32_t(pool.bucketCount - 1);
    for (uint16_t i = pool.buckets[bucket]; i != 0xFFFF; i = pool.chain[i])
        if (pool.nodes[i].handle == handle)
            return &pool.nodes[i];
    return nullptr;
}

// Returns the existing node with its costs intact, or a fresh one with zero costs and no parent.
// Null means the pool is full. The node array never moves, so returned pointers stay good until
// the pool is cleared or freed.
dtSearchNode* getSearchNode(dtSearchNodePool& pool, dtPolyHandle handle)
{
    if (dtSearchNode* node = findSearchNode(pool, handle))
        return node;
    if (pool.used >= pool.capacity)
        return nullptr;
    const uint16_t i = uint16_t(pool.used++);
    dtSearchNode& node = pool.nodes[i];
    node.cost = 0.0f;
    node.total = 0.0f;
    node.parentAndFlags = 0;
    node.handle = handle;
    const uint32_t bucket = navHashHandle(handle) & uint32_t(pool.bucketCount - 1);
    // The new node goes in front of its bucket's chain; the old head must be saved in the chain
    // before the bucket is overwritten.
    pool.chain[i] = pool.buckets[bucket];
    pool.buckets[bucket] = i;
    return &node;
}

// Moves the empty place at i towards the root, pulling down each parent with a larger total, and
// stores the node once at the end. Equal totals stop the climb. Example: from i = 4 the parents
// visited are 1 and then 0.
static void siftUp(dtSearchOpenList& list, int i, dtSearchNode* node)
{
    while (i > 0)
    {
        const int parent = (i - 1) / 2;
        if (!(node->total < list.heap[parent]->total))
            break;
        list.heap[i] = list.heap[parent];
        i = parent;
    }
    list.heap[i] = node;
}

void pushOpen(dtSearchOpenList& list, dtSearchNode* node)
{
    // The heap array has capacity + 1 places, so a push at size == capacity still fits; beyond
    // that the node is silently dropped.
    if (list.size > list.capacity)
        return;
    siftUp(list, list.size++, node);
}

// Takes the root, then lets the last entry sink from the top, moving up the smaller child each
// time. With totals 1, 3, 2, 5 it returns 1; 5 is the entry to place, 2 moves to the root, and the
// heap becomes 2, 3, 5.
dtSearchNode* popOpen(dtSearchOpenList& list)
{
    if (list.size == 0)
        return nullptr;
    dtSearchNode* top = list.heap[0];
    dtSearchNode* last = list.heap[--list.size];
    int i = 0;
    for (;;)
    {
        int child = 2 * i + 1;
        if (child >= list.size)
            break;
        if (child + 1 < list.size && list.heap[child + 1]->total < list.heap[child]->total)
            ++child;
        if (!(list.heap[child]->total < last->total))
            break;
        list.heap[i] = list.heap[child];
        i = child;
    }
    // When the only entry was popped, last is the returned node itself and must not be put back.
    if (list.size > 0)
        list.heap[i] = last;
    return top;
}

// Restores heap order after a node's total was lowered; it only moves nodes towards the root, so a
// raised total would leave the order broken. The node is found by a linear scan, and one that is
// not in the list is ignored.
void modifyOpen(dtSearchOpenList& list, dtSearchNode* node)
{
    for (int i = 0; i < list.size; ++i)
        if (list.heap[i] == node)
        {
            siftUp(list, i, node);
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// The query object.

dtNavStatus dtNavMeshQuery::init(const dtNavMesh* mesh, int capacity)
{
    // Earlier pools are not freed here, so an object already in use needs release() first. On
    // failure, whatever was allocated stays in the members for release() to free.
    m_Mesh = mesh;
    m_Height = nullptr;
    std::memset(&m_Search, 0, sizeof(m_Search));
    dtNavStatus status = initSearchNodePool(m_Small, 64, 32);
    if (navFailed(status))
        return status;
    // Capacity 0 gives a query for point lookups only: the main pool and the open list keep the
    // zeroed state set by allocNavMeshQuery.
    if (capacity == 0)
        return kNavSuccess;
    // The bucket count is about a quarter of the node count, rounded to a power of two for the
    // mask. Capacities below 4 divide to 0, and the lower bound keeps at least one bucket.
    status = initSearchNodePool(m_Main, capacity, int(std::max(1u, navNextPow2(uint32_t(capacity / 4)))));
    if (navFailed(status))
        return status;
    m_Open.heap = static_cast<dtSearchNode**>(navAlloc(sizeof(dtSearchNode*) * size_t(capacity + 1)));
    if (!m_Open.heap)
        return kNavFailure | kNavOutOfMemory;
    m_Open.capacity = capacity;
    m_Open.size = 0;
    return kNavSuccess;
}

// Frees the pools and the heap only; the mesh and the height source are not owned.
void dtNavMeshQuery::release()
{
    freeSearchNodePool(m_Small);
    freeSearchNodePool(m_Main);
    navFree(m_Open.heap);
    std::memset(&m_Open, 0, sizeof(m_Open));
}

dtNavMeshQuery* allocNavMeshQuery(const dtNavMesh* mesh, int capacity)
{
    void* memory = navAlloc(sizeof(dtNavMeshQuery));
    if (!memory)
        return nullptr;
    // Zeroing first lets release() run after an init that stopped half way, as members not yet
    // reached read as null.
    std::memset(memory, 0, sizeof(dtNavMeshQuery));
    dtNavMeshQuery* query = static_cast<dtNavMeshQuery*>(memory);
    if (navFailed(query->init(mesh, capacity)))
    {
        freeNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

void freeNavMeshQuery(dtNavMeshQuery* query)
{
    if (!query)
        return;
    query->release();
    navFree(query);
}

// ---------------------------------------------------------------------------------------------
// Filter.

bool dtNavMeshQuery::passesFilter(dtPolyHandle handle, const dtQueryFilter& filter) const
{
    // Run-time links keep their flags in their own record, so they are tried before stored
    // polygons. One without any link entry is refused even if its flags match, as it is connected
    // to nothing.
    if (const dtDynamicLink* link = m_Mesh->runtimeLinkOfHandle(handle))
        return (filter.includeMask & link->flags) != 0 && link->firstLink != kNullLink;
    const dtMeshTile* tile;
    const dtMeshPoly* poly;
    if (navFailed(m_Mesh->resolveHandle(handle, &tile, &poly)))
        return false;
    return (filter.includeMask & poly->flags) != 0;
}

// Cost factor for a polygon or link: a non-negative override wins, and 0 counts as an override;
// otherwise the filter's cost for the area applies. The mask keeps the index within 0 to 31, so
// area 33 reads entry 1. A handle that resolves to neither costs kNavFloatMax.
float dtNavMeshQuery::areaCostOf(const dtQueryFilter& filter, dtPolyHandle handle) const
{
    const dtMeshTile* tile;
    const dtMeshPoly* poly;
    if (navSucceeded(m_Mesh->resolveHandle(handle, &tile, &poly)))
    {
        if (poly->kind() == kPolyKindOffMesh)
            if (const dtOffMeshRecord* record = m_Mesh->offMeshRecordOf(handle))
                if (record->costOverride >= 0.0f) // -1 (none); a negative or NaN stored value counts as none
                    return record->costOverride;
        return filter.areaCost[poly->area() & 31];
    }
    if (const dtDynamicLink* link = m_Mesh->runtimeLinkOfHandle(handle))
    {
        if (link->costOverride >= 0.0f)
            return link->costOverride;
        return filter.areaCost[link->area & 31];
    }
    return kNavFloatMax;
}

// ---------------------------------------------------------------------------------------------
// Nearest polygon, closest point and heights.

namespace
{
// Keeps the closest accepted polygon over all batches of one box query. It stores the handle and a
// copy of the point, since the batch pointers are valid only during the call. A handle of 0 means
// nothing was accepted.
class QueryNearest final : public dtQueryCallback
{
public:
    QueryNearest(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* centre) : m_Query(query), m_Filter(filter)
    {
        vcopy(m_Centre, centre);
    }
    void visitPolys(const dtMeshTile* tile, const dtPolyHandle* handles, const dtMeshPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            if ((m_Filter.includeMask & polys[i]->flags) == 0)
                continue;
            float c[3];
            m_Query.closestPointOnGroundPoly(tile, polys[i], handles[i], m_Centre, c);
            const float d = vdistSqr(m_Centre, c);
            // Strict comparison: of equally distant polygons, the first one visited is kept.
            if (d < m_Distance)
            {
                m_Distance = d;
                m_Nearest = handles[i];
                vcopy(m_Point, c);
            }
        }
    }
    const dtNavMeshQuery& m_Query;
    const dtQueryFilter& m_Filter;
    dtPolyHandle m_Nearest = 0;
    float m_Distance = kNavFloatMax;
    float m_Centre[3];
    float m_Point[3] = {0, 0, 0};
};

// The polygon's vertices as one flat array.
int gatherVerts(const dtMeshTile* tile, const dtMeshPoly* poly, float* out)
{
    for (int i = 0; i < poly->vertCount; ++i)
        vcopy(&out[i * 3], polyVertex(tile, poly, i));
    return poly->vertCount;
}
} // namespace

// Success is returned even if nothing was found, so callers must test the handle for 0; nearest is
// then left unwritten.
dtNavStatus dtNavMeshQuery::findNearestPoly(const float* centre, const float* ext, const dtQueryFilter& filter, dtPolyHandle* outHandle,
                                            float* nearest) const
{
    QueryNearest query(*this, filter, centre);
    m_Mesh->collectPolys(centre, ext, query);
    if (outHandle)
        *outHandle = query.m_Nearest;
    if (nearest && query.m_Nearest)
        vcopy(nearest, query.m_Point);
    return kNavSuccess;
}

// Works in the XZ plane first and sets the height afterwards. A point over the polygon keeps its X
// and Z; any other is moved to the closest edge.
void dtNavMeshQuery::closestPointOnGroundPoly(const dtMeshTile* tile, const dtMeshPoly* poly, dtPolyHandle handle, const float* point,
                                              float* closest) const
{
    float verts[kMaxPolyVerts * 3], d[kMaxPolyVerts], t[kMaxPolyVerts];
    const int n = gatherVerts(tile, poly, verts);
    if (n == 0)
    {
        vcopy(closest, point);
        return;
    }
    if (edgeDistancesXZ(point, verts, n, d, t))
        vcopy(closest, point);
    else
    {
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (d[i] < d[best])
                best = i;
        // The modulo closes the outline: with 4 vertices, edge 3 runs from vertex 3 back to vertex
        // 0.
        vlerp(closest, &verts[best * 3], &verts[((best + 1) % n) * 3], t[best]);
    }
    float h;
    // detailHeight refuses tiles with header flag bit 0, so those fall back to the fan over the
    // outline. If neither gives a height, Y stays as it was: the point's own, or the one
    // interpolated along the edge.
    if (navSucceeded(getPolyHeight(handle, closest, &h)))
        closest[1] = h;
    else if ((tile->header->flags & 1) && navSucceeded(fanHeight(tile, poly, closest, &h)))
        closest[1] = h;
}

dtNavStatus dtNavMeshQuery::closestPointOnPoly(dtPolyHandle handle, const float* point, float* closest) const
{
    const dtMeshTile* tile;
    const dtMeshPoly* poly;
    if (navFailed(m_Mesh->resolveHandle(handle, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    if (poly->isOffMesh())
    {
        const float* v0 = polyVertex(tile, poly, 0);
        const float* v1 = polyVertex(tile, poly, 1);
        // An off-mesh connection has no surface, so the answer is one of its two end points; a tie
        // picks the second.
        vcopy(closest, vdistSqr(point, v0) < vdistSqr(point, v1) ? v0 : v1);
        return kNavSuccess;
    }
    closestPointOnGroundPoly(tile, poly, handle, point, closest);
    return kNavSuccess;
}

// A point inside the outline comes back unchanged rather than pushed to an edge. Unlike
// closestPointOnPoly, no surface height is looked up, so Y is the point's own or the edge's.
dtNavStatus dtNavMeshQuery::closestPointOnBoundary(dtPolyHandle handle, const float* point, float* closest) const
{
    const dtMeshTile* tile;
    const dtMeshPoly* poly;
    if (navFailed(m_Mesh->resolveHandle(handle, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    float verts[kMaxPolyVerts * 3], d[kMaxPolyVerts], t[kMaxPolyVerts];
    const int n = gatherVerts(tile, poly, verts);
    if (n == 0)
        return kNavFailure | kNavInvalidParam;
    if (edgeDistancesXZ(point, verts, n, d, t))
        vcopy(closest, point);
    else
    {
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (d[i] < d[best])
                best = i;
        vlerp(closest, &verts[best * 3], &verts[((best + 1) % n) * 3], t[best]);
    }
    return kNavSuccess;
}

dtNavStatus dtNavMeshQuery::getPolyHeight(dtPolyHandle handle, const float* point, float* height) const
{
    const dtMeshTile* tile;
    const dtMeshPoly* poly;
    if (navFailed(m_Mesh->resolveHandle(handle, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    if (poly->isOffMesh())
    {
        const float* v0 = polyVertex(tile, poly, 0);
        const float* v1 = polyVertex(tile, poly, 1);
        const float d0 = vdist(point, v0), d1 = vdist(point, v1);
        // Blends the end heights by the share of 3D distance from the start: ends at heights 2 and
        // 6 with distances 1 and 3 give 2 + 4 * 1 / 4 = 3. The test avoids 0 / 0 when both ends
        // coincide with the point.
        if (height)
            *height = d0 + d1 > 0.0f ? v0[1] + (v1[1] - v0[1]) * d0 / (d0 + d1) : v0[1];
        return kNavSuccess;
    }
    if (m_Height)
        return m_Height->getHeight(tile, poly, point, height);
    return detailHeight(tile, poly, point, height);
}

// Finds the detail triangle under the point. poly must point into tile->polys, as its offset there
// selects the detail range. height may be null to ask only whether there is a hit.
dtNavStatus dtNavMeshQuery::detailHeight(const dtMeshTile* tile, const dtMeshPoly* poly, const float* point, float* height)
{
    if (tile->header->flags & 1)
        return kNavFailure;
    const int index = int(poly - tile->polys);
    if (index >= tile->header->detailCount || tile->details[index].triCount == 0)
        return kNavFailure | kNavInvalidParam;
    const dtDetailRange& range = tile->details[index];
    for (uint32_t t = 0; t < range.triCount; ++t)
    {
        const dtDetailTri& tri = tile->detailTris[range.firstTri + t];
        const float* v[3];
        // Corner numbers below vertCount name the polygon's own vertices; higher ones continue
        // into its detail vertices. With 6 vertices, corner 7 is detail vertex firstVert + 1.
        for (int k = 0; k < 3; ++k)
            v[k] = tri.v[k] < poly->vertCount ? polyVertex(tile, poly, tri.v[k])
                                              : &tile->detailVerts[(range.firstVert + (tri.v[k] - poly->vertCount)) * 3];
        float h;
        if (heightOnTriangle(point, v[0], v[1], v[2], h))
        {
            if (height)
                *height = h;
            return kNavSuccess;
        }
    }
    return kNavFailure | kNavInvalidParam;
}

dtNavStatus dtNavMeshQuery::fanHeight(const dtMeshTile* tile, const dtMeshPoly* poly, const float* point, float* height)
{
    if (!height)
        return kNavFailure | kNavInvalidParam;
    // Fans out from vertex 0: five vertices give triangles 0-1-2, 0-2-3 and 0-3-4. Fewer than
    // three vertices give none, hence failure.
    for (int i = 2; i < poly->vertCount; ++i)
    {
        float h;
        if (heightOnTriangle(point, polyVertex(tile, poly, 0), polyVertex(tile, poly, i - 1), polyVertex(tile, poly, i), h))
        {
            *height = h;
            return kNavSuccess;
        }
    }
    return kNavFailure;
}
} // namespace orvelnav
