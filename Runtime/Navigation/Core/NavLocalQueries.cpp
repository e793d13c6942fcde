// Short-range queries: moving along the surface, ray walks through polygons, the polygons around a
// point and a polygon's walls. They use the small node pool and the stored links only.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"

inline namespace orvelnav
{

namespace
{
// Sizes the queue that both walkSurface and gatherLocalPolys use for their breadth-first spread.
constexpr int kLocalStack = 48;
// A ray crosses each polygon of a sound mesh once; damaged links could send it round in a loop,
// which this many steps end.
constexpr int kMaxRaySteps = 1 << 13;

// Copies the corners into one flat array, the form the geometry routines take. out needs room for
// vertCount * 3 floats, which callers cover with kMaxPolyVerts * 3.
int polyVerts(const dtMeshTile* tile, const dtMeshPoly* poly, float* out)
{
    for (int i = 0; i < poly->vertCount; ++i)
        vcopy(&out[i * 3], polyVertex(tile, poly, i));
    return poly->vertCount;
}

// A stack that hands out its first element (the rest shift down), holding at most 48 nodes.
struct NodeQueue
{
    dtSearchNode* items[kLocalStack];
    int size = 0;
    // When the queue is full the node is refused. The callers ignore the result, so such a polygon
    // stays marked as closed but is never expanded.
    bool push(dtSearchNode* n)
    {
        if (size >= kLocalStack)
            return false;
        items[size++] = n;
        return true;
    }
    // Must not be called on an empty queue: size - 1 would become a huge byte count for memmove.
    // Both loops check size first.
    dtSearchNode* take()
    {
        dtSearchNode* n = items[0];
        std::memmove(&items[0], &items[1], sizeof(items[0]) * size_t(size - 1));
        --size;
        return n;
    }
};

// True for a polygon that still resolves, is not an off-mesh connection and shares at least one
// flag with the filter. tile and poly may be null and are written only on success.
bool groundPassing(const dtNavMesh& mesh, dtPolyHandle h, const dtQueryFilter& filter, const dtMeshTile** tile, const dtMeshPoly** poly)
{
    const dtMeshTile* t;
    const dtMeshPoly* p;
    if (navFailed(mesh.resolveHandle(h, &t, &p)) || p->isOffMesh() || !(filter.includeMask & p->flags))
        return false;
    if (tile)
        *tile = t;
    if (poly)
        *poly = p;
    return true;
}
} // namespace

// Spreads breadth-first from start until a polygon contains endPos in xz, remembering the nearest
// edge point in case none does. result is then endPos unchanged, its y included, or that edge
// point. visited receives the chain of polygons from start to the one that supplied the result.
dtNavStatus dtNavMeshQuery::walkSurface(dtPolyHandle start, const float* startPos, const float* endPos, const dtQueryFilter& filter,
                                        float* result, dtPolyHandle* visited, int* visitedCount, int maxVisited)
{
    *visitedCount = 0;
    const dtMeshTile* startTile;
    const dtMeshPoly* startPoly;
    if (!start || navFailed(m_Mesh->resolveHandle(start, &startTile, &startPoly)))
        return kNavFailure | kNavInvalidParam;
    if (!(filter.includeMask & startPoly->flags))
        return kNavFailure;
    clearSearchNodes(m_Small);
    dtSearchNode* startNode = getSearchNode(m_Small, start);
    // Closed here means already queued, so no polygon enters the queue twice. The plain assignment
    // also clears any parent, which is what ends the walk back along the chain later.
    startNode->parentAndFlags = kNodeClosed;
    startNode->cost = 0.0f;
    NodeQueue stack;
    stack.push(startNode);

    float centre[3];
    vlerp(centre, startPos, endPos, 0.5f);
    // The spread stays within a circle around the midpoint that just covers both ends. For a move
    // of 4 units the radius is 2.001, the extra bit keeping edges at the very ends in reach.
    const float radius = vdist(startPos, endPos) * 0.5f + 0.001f;
    const float radiusSqr = radius * radius;
    float best[3];
    vcopy(best, startPos);
    float bestDistance = kNavFloatMax;
    dtSearchNode* bestNode = nullptr;

    while (stack.size > 0)
    {
        dtSearchNode* node = stack.take();
        const dtMeshTile* tile;
        const dtMeshPoly* poly;
        m_Mesh->resolveHandleUnchecked(node->handle, &tile, &poly);
        float verts[kMaxPolyVerts * 3];
        const int n = polyVerts(tile, poly, verts);
        if (pointInConvexXZ(endPos, verts, n))
        {
            bestNode = node;
            vcopy(best, endPos);
            break;
        }
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            const float* va = &verts[j * 3];
            const float* vb = &verts[i * 3];
            float t;
            const float d = distToSegmentXZ(endPos, va, vb, t);
            // Every edge competes here, open or not. The strict comparison keeps the first one
            // found when two are equally near, as with an edge seen from both of its polygons.
            if (d < bestDistance)
            {
                vlerp(best, va, vb, t);
                bestDistance = d;
                bestNode = node;
            }
            dtPolyHandle neighbours[8];
            int count = 0;
            const uint16_t nei = poly->neighbours[j];
            // A border edge can have several neighbours, so they are looked up in the polygon's
            // links; any other edge names at most one, stored directly.
            if (nei & kBorderEdge)
            {
                for (uint32_t k = poly->firstLink; k != kNullLink && count < 8; k = tile->links[k].next)
                {
                    const dtPolyLink& link = tile->links[k];
                    if (link.edge != j || !link.target)
                        continue;
                    const dtMeshTile* nt;
                    const dtMeshPoly* np;
                    if (navSucceeded(m_Mesh->resolveHandle(link.target, &nt, &np)) && (filter.includeMask & np->flags))
                        neighbours[count++] = link.target;
                }
            }
            else if (nei)
            {
                // The stored value is the polygon index plus one, leaving 0 to mean no neighbour:
                // a value of 5 is polygon 4 of this tile.
                const dtPolyHandle h = m_Mesh->tileHandle(tile) | dtPolyHandle(nei - 1);
                if (filter.includeMask & tile->polys[nei - 1].flags)
                    neighbours[count++] = h;
            }
            for (int k = 0; k < count; ++k)
            {
                dtSearchNode* next = getSearchNode(m_Small, neighbours[k]);
                // A null node means the small pool gave none; that neighbour is skipped and the
                // search goes on with what it has.
                if (!next || (next->parentAndFlags & kNodeClosed))
                    continue;
                float s;
                // A neighbour refused here is not closed, so it can still be entered through
                // another edge that lies within the circle.
                if (distToSegmentXZ(centre, va, vb, s) > radiusSqr)
                    continue;
                next->parentAndFlags |= kNodeClosed;
                next->setParent(m_Small.parentValueOf(node));
                stack.push(next);
            }
        }
    }

    dtNavStatus status = kNavSuccess;
    if (bestNode)
    {
        // The chain from the best node back to the start, written start first.
        dtSearchNode* previous = nullptr;
        // Reverses the parent links in place. With start A and best C, the chain C, B, A becomes
        // A, B, C and previous ends on A. The parents in the pool point the other way afterwards.
        dtSearchNode* node = bestNode;
        while (node)
        {
            dtSearchNode* next = m_Small.nodeAt(node->parent());
            node->setParent(m_Small.parentValueOf(previous));
            previous = node;
            node = next;
        }
        int n = 0;
        for (node = previous; node; node = m_Small.nodeAt(node->parent()))
        {
            // Truncation drops the far end of the chain: the polygons nearest the start are kept,
            // while result still lies at the full distance.
            if (n >= maxVisited)
            {
                status |= kNavBufferTooSmall;
                break;
            }
            visited[n++] = node->handle;
        }
        *visitedCount = n;
    }
    vcopy(result, best);
    return status;
}

// Walks from polygon to polygon across the exit edge of each. t ends as kNavFloatMax when endPos
// is reached, otherwise as the fraction of the segment covered. hitPos is written only at a wall,
// and hitNormal stays zero without one. The filter is applied to the polygons entered, not to
// start.
dtNavStatus dtNavMeshQuery::castRay(dtPolyHandle start, const float* startPos, const float* endPos, const dtQueryFilter& filter, float* t,
                                    float* hitPos, float* hitNormal, dtPolyHandle* visited, int* visitedCount, int maxVisited) const
{
    *t = 0.0f;
    if (visitedCount)
        *visitedCount = 0;
    if (!start || !m_Mesh->isLiveHandle(start))
        return kNavFailure | kNavInvalidParam;
    if (hitNormal)
        vset(hitNormal, 0, 0, 0);
    dtNavStatus status = kNavSuccess;
    int n = 0;
    dtPolyHandle current = start;
    for (int steps = 0; current && steps < kMaxRaySteps; ++steps)
    {
        const dtMeshTile* tile;
        const dtMeshPoly* poly;
        m_Mesh->resolveHandleUnchecked(current, &tile, &poly);
        float verts[kMaxPolyVerts * 3];
        const int nv = polyVerts(tile, poly, verts);
        float tmin, tmax;
        int entry, exit;
        // If the segment misses the polygon, the walk ends with the t reached so far and reports
        // no wall.
        if (!clipSegmentByPolygon(startPos, endPos, verts, nv, tmin, tmax, entry, exit))
            break;
        // t only ever grows, so a polygon clipped slightly short by rounding cannot move the ray
        // backwards.
        if (tmax > *t)
            *t = tmax;
        // A full or null visited array does not stop the walk; it only adds the flag to the
        // status.
        if (n < maxVisited && visited)
            visited[n++] = current;
        else
            status |= kNavBufferTooSmall;
        if (exit == -1)
        {
            // The ray ends inside this polygon.
            *t = kNavFloatMax;
            break;
        }
        dtPolyHandle next = 0;
        for (uint32_t k = poly->firstLink; k != kNullLink; k = tile->links[k].next)
        {
            const dtPolyLink& link = tile->links[k];
            if (link.edge != exit)
                continue;
            const dtMeshTile* nt;
            const dtMeshPoly* np;
            if (!groundPassing(*m_Mesh, link.target, filter, &nt, &np))
                continue;
            // The link spans the whole edge, so there is no need to check where on it the ray
            // leaves.
            if (link.side == kSideInTile || (link.portalStart == 0 && link.portalEnd == 255))
            {
                next = link.target;
                break;
            }
            const float* v0 = &verts[exit * 3];
            const float* v1 = &verts[((exit + 1) % nv) * 3];
            // Partial links lie on tile borders, which run along one axis: sides 0 and 4 are
            // compared in z, sides 2 and 6 in x. Links on other sides are passed over.
            int axis = -1;
            if (link.side == 0 || link.side == 4)
                axis = 2;
            else if (link.side == 2 || link.side == 6)
                axis = 0;
            if (axis < 0)
                continue;
            const float s = 1.0f / 255.0f;
            // Portal ends are stored as 0..255 along the edge. On an edge from 0 to 10, a portal
            // of 51 to 102 covers 2 to 4, so a ray leaving at 3 passes and one leaving at 5 does
            // not.
            float lmin = v0[axis] + (v1[axis] - v0[axis]) * (link.portalStart * s);
            float lmax = v0[axis] + (v1[axis] - v0[axis]) * (link.portalEnd * s);
            // The edge may run towards smaller coordinates, which would turn the range round and
            // fail every comparison.
            if (lmin > lmax)
                std::swap(lmin, lmax);
            const float x = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (x >= lmin && x <= lmax)
            {
                next = link.target;
                break;
            }
        }
        if (!next)
        {
            // A wall.
            const float* v0 = &verts[exit * 3];
            const float* v1 = &verts[((exit + 1) % nv) * 3];
            const float dx = v1[0] - v0[0], dz = v1[2] - v0[2];
            if (hitNormal)
            {
                // With the winding the clipping needs, this points back into the polygon: an edge
                // from (0,0) to (0,1) in x and z gives (1, 0, 0). An edge without length leaves
                // the normal zero.
                vset(hitNormal, dz, 0.0f, -dx);
                const float length = std::sqrt(dz * dz + dx * dx);
                if (length > 0.0f)
                    for (int k = 0; k < 3; ++k)
                        hitNormal[k] /= length;
            }
            if (hitPos)
            {
                float dir[3];
                vsub(dir, endPos, startPos);
                vmad(hitPos, startPos, dir, *t);
                float s;
                distToSegmentXZ(hitPos, v0, v1, s);
                // The height comes from the wall edge, because the straight line between the two
                // ends need not follow the surface.
                hitPos[1] = v0[1] + (v1[1] - v0[1]) * s;
            }
            break;
        }
        current = next;
    }
    if (visitedCount)
        *visitedCount = n;
    return status;
}

// Like castRay, but sums the cost of the ground crossed and gives t as 0..1, with 1 for arrival. A
// polygon the filter refuses ends the walk and sets the cost to kNavFloatMax; the status is still
// success. With an invalid start only t and stopFlags are written.
dtNavStatus dtNavMeshQuery::castCostRay(dtPolyHandle start, const float* startPos, const float* endPos, const dtQueryFilter& filter,
                                        float* t, float* hitNormal, uint32_t* stopFlags, float* cost, float* stopHeight) const
{
    *t = 0.0f;
    if (stopFlags)
        *stopFlags = 0;
    if (!start || !m_Mesh->isLiveHandle(start))
        return kNavFailure | kNavInvalidParam;
    const float lengthXZ = std::sqrt(vdistSqrXZ(startPos, endPos));
    float sum = 0.0f;
    float normal[3] = {0, 0, 0};
    dtPolyHandle current = start;
    dtPolyHandle stop = 0;
    float reached = 0.0f;
    constexpr float kTolerance = 1e-4f;
    for (int steps = 0; current && steps < kMaxRaySteps; ++steps)
    {
        const dtMeshTile* tile;
        const dtMeshPoly* poly;
        m_Mesh->resolveHandleUnchecked(current, &tile, &poly);
        // Recorded before the filter test, so stopFlags describes the refusing polygon when one
        // blocks the way.
        stop = current;
        if (!(filter.includeMask & poly->flags))
        {
            sum = kNavFloatMax;
            break;
        }
        float verts[kMaxPolyVerts * 3];
        const int nv = polyVerts(tile, poly, verts);
        float tmin, tmax;
        int entry, exit;
        if (!clipSegmentByPolygon(startPos, endPos, verts, nv, tmin, tmax, entry, exit))
            break; // numerically missed: the walk ends where it got to
        // Counting from the farthest point reached avoids charging a stretch twice. With length
        // 10, area cost 2, reached 0.25, tmin 0.2 and tmax 0.5, this adds 2 * 10 * 0.25 = 5.
        const float from = std::max(tmin, reached);
        sum += filter.areaCost[poly->area() & 31] * lengthXZ * std::max(0.0f, tmax - from);
        // Leaving within the tolerance of the end counts as arriving. Setting exactly 1 is what
        // makes the equality test on reached further down valid.
        if (tmax > 1.0f - kTolerance || exit == -1)
        {
            reached = 1.0f;
            break;
        }
        reached = tmax;
        dtPolyHandle next = 0;
        // Only the first link stored for the exit edge is considered, and portal ranges play no
        // part. The filter is left to the next round, which tests the polygon once it is current.
        for (uint32_t k = poly->firstLink; k != kNullLink; k = tile->links[k].next)
            if (tile->links[k].edge == exit)
            {
                const dtMeshTile* nt;
                const dtMeshPoly* np;
                if (navSucceeded(m_Mesh->resolveHandle(tile->links[k].target, &nt, &np)) && !np->isOffMesh())
                    next = tile->links[k].target;
                break;
            }
        const float* v0 = &verts[exit * 3];
        const float* v1 = &verts[((exit + 1) % nv) * 3];
        const float dx = v1[0] - v0[0], dz = v1[2] - v0[2];
        const float length = std::sqrt(dx * dx + dz * dz);
        // Kept for each edge crossed, so when the next polygon is refused the normal is that of
        // the edge leading into it.
        if (length > 0.0f)
            vset(normal, dz / length, 0.0f, -dx / length);
        if (!next)
        {
            reached = std::max(0.0f, tmax);
            break;
        }
        current = next;
    }
    *t = reached;
    if (hitNormal)
    {
        if (reached == 1.0f)
            vset(hitNormal, 0, 0, 0);
        else
            vcopy(hitNormal, normal);
    }
    if (cost)
        *cost = sum;
    if (stop)
    {
        const dtMeshTile* tile;
        const dtMeshPoly* poly;
        m_Mesh->resolveHandleUnchecked(stop, &tile, &poly);
        if (stopFlags)
            *stopFlags = poly->flags;
        if (stopHeight)
        {
            float dir[3], p[3], h;
            vsub(dir, endPos, startPos);
            vmad(p, startPos, dir, reached);
            // When no height is found, stopHeight keeps whatever the caller had put there.
            if (navSucceeded(getPolyHeight(stop, p, &h)))
                *stopHeight = h;
        }
    }
    return kNavSuccess;
}

// Collects polygons breadth-first whose connecting portals come within radius of centre in xz,
// keeping out those that would lie over others. start comes first, with parent 0 and without a
// filter test; each other entry has as parent the polygon it was reached from.
dtNavStatus dtNavMeshQuery::gatherLocalPolys(dtPolyHandle start, const float* centre, float radius, const dtQueryFilter& filter,
                                             dtPolyHandle* handles, dtPolyHandle* parents, int* count, int max)
{
    *count = 0;
    if (!start || !m_Mesh->isLiveHandle(start))
        return kNavFailure | kNavInvalidParam;
    clearSearchNodes(m_Small);
    dtSearchNode* startNode = getSearchNode(m_Small, start);
    startNode->parentAndFlags = kNodeClosed;
    NodeQueue stack;
    stack.push(startNode);
    dtNavStatus status = kNavSuccess;
    int n = 0;
    if (max > 0)
    {
        handles[n] = start;
        if (parents)
            parents[n] = 0;
        ++n;
    }
    else
        status |= kNavBufferTooSmall;
    const float radiusSqr = radius * radius;

    while (stack.size > 0)
    {
        dtSearchNode* node = stack.take();
        const dtPolyHandle current = node->handle;
        const dtMeshTile* tile;
        const dtMeshPoly* poly;
        m_Mesh->resolveHandleUnchecked(current, &tile, &poly);
        for (uint32_t k = poly->firstLink; k != kNullLink; k = tile->links[k].next)
        {
            const dtPolyHandle target = tile->links[k].target;
            if (!target)
                continue;
            dtSearchNode* next = getSearchNode(m_Small, target);
            if (!next || (next->parentAndFlags & kNodeClosed))
                continue;
            const dtMeshTile* nt;
            const dtMeshPoly* np;
            if (!groundPassing(*m_Mesh, target, filter, &nt, &np))
                continue;
            float left[3], right[3];
            if (navFailed(portalPoints(current, target, left, right, nullptr, nullptr)))
                continue;
            float s;
            // The portal's distance decides, not the polygon's, and a failure leaves the node open
            // for another portal.
            if (distToSegmentXZ(centre, left, right, s) > radiusSqr)
                continue;
            // Closing comes before the overlap test, so a polygon refused there is not tried again
            // from another neighbour.
            next->parentAndFlags |= kNodeClosed;
            next->setParent(m_Small.parentValueOf(node));

            // Refused when it overlaps a result the current polygon is not linked to.
            float verts[kMaxPolyVerts * 3];
            const int nv = polyVerts(nt, np, verts);
            bool overlaps = false;
            for (int r = 0; r < n && !overlaps; ++r)
            {
                bool linked = false;
                for (uint32_t q = poly->firstLink; q != kNullLink; q = tile->links[q].next)
                    if (tile->links[q].target == handles[r])
                    {
                        linked = true;
                        break;
                    }
                if (linked)
                    continue;
                const dtMeshTile* rt;
                const dtMeshPoly* rp;
                m_Mesh->resolveHandleUnchecked(handles[r], &rt, &rp);
                float other[kMaxPolyVerts * 3];
                const int no = polyVerts(rt, rp, other);
                // Heights are ignored, so a floor above another counts as overlapping it, while
                // polygons that merely touch do not.
                overlaps = polygonsOverlapXZ(verts, nv, other, no);
            }
            if (overlaps)
                continue;
            // With the array full the spread still goes on, but nothing more is stored. Later
            // overlap tests see only the stored results.
            if (n < max)
            {
                handles[n] = target;
                if (parents)
                    parents[n] = current;
                ++n;
            }
            else
                status |= kNavBufferTooSmall;
            stack.push(next);
        }
    }
    *count = n;
    return status;
}

namespace
{
// A stretch of a border edge in portal units of 0..255, with target 0 where nothing lies behind
// it.
struct Interval
{
    int16_t start;
    int16_t end;
    dtPolyHandle target;
};

void insertInterval(Interval* list, int& n, int max, int16_t start, int16_t end, dtPolyHandle target)
{
    if (n >= max)
        return;
    int at = 0;
    while (at < n && list[at].start < end)
        ++at;
    std::memmove(&list[at + 1], &list[at], sizeof(Interval) * size_t(n - at));
    list[at] = {start, end, target};
    ++n;
}
} // namespace

// Writes six floats per segment, its two end points. With segmentHandles, open stretches are
// returned too, along with the polygon behind them, and walls get 0; without it only walls are
// returned. A neighbour the filter refuses counts as a wall.
dtNavStatus dtNavMeshQuery::polyWallSegments(dtPolyHandle handle, const dtQueryFilter& filter, float* segments,
                                             dtPolyHandle* segmentHandles, int* count, int max) const
{
    *count = 0;
    const dtMeshTile* tile;
    const dtMeshPoly* poly;
    if (navFailed(m_Mesh->resolveHandle(handle, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    dtNavStatus status = kNavSuccess;
    int n = 0;
    // Past max the segment is dropped and the status marked, but the walk over the edges
    // continues.
    auto emit = [&](const float* a, const float* b, float t0, float t1, dtPolyHandle h) {
        if (n >= max)
        {
            status |= kNavBufferTooSmall;
            return;
        }
        vlerp(&segments[n * 6], a, b, t0);
        vlerp(&segments[n * 6 + 3], a, b, t1);
        if (segmentHandles)
            segmentHandles[n] = h;
        ++n;
    };
    const int nv = poly->vertCount;
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const float* a = polyVertex(tile, poly, j);
        const float* b = polyVertex(tile, poly, i);
        const uint16_t nei = poly->neighbours[j];
        if (nei & kBorderEdge)
        {
            constexpr int kMaxIntervals = 16;
            // Two places beyond the limit for links are reserved, so the end markers fit even when
            // the links fill theirs.
            Interval ints[kMaxIntervals + 2];
            int ni = 0;
            for (uint32_t k = poly->firstLink; k != kNullLink; k = tile->links[k].next)
            {
                const dtPolyLink& link = tile->links[k];
                if (link.edge != j || !passesFilter(link.target, filter))
                    continue;
                insertInterval(ints, ni, kMaxIntervals, link.portalStart, link.portalEnd, link.target);
            }
            // The markers end at 0 and start at 255, so the gaps before the first link and after
            // the last are found like those in between.
            insertInterval(ints, ni, kMaxIntervals + 2, -1, 0, 0);
            insertInterval(ints, ni, kMaxIntervals + 2, 255, 256, 0);
            // Starts at 1 because each step looks at the gap before its entry. A single link at
            // 51..102 gives the open stretch 0.2..0.4, then the walls 0..0.2 and 0.4..1. A link at
            // 0..255 leaves no gap and so no wall.
            for (int k = 1; k < ni; ++k)
            {
                if (segmentHandles && ints[k].target)
                    emit(a, b, ints[k].start / 255.0f, ints[k].end / 255.0f, ints[k].target);
                if (ints[k - 1].end != ints[k].start)
                    emit(a, b, ints[k - 1].end / 255.0f, ints[k].start / 255.0f, 0);
            }
            continue;
        }
        dtPolyHandle neighbour = 0;
        if (nei)
        {
            const dtPolyHandle h = m_Mesh->tileHandle(tile) | dtPolyHandle(nei - 1);
            if (passesFilter(h, filter))
                neighbour = h;
        }
        // An inner edge is wholly open or wholly wall, so it gives at most one segment.
        if (segmentHandles)
            emit(a, b, 0.0f, 1.0f, neighbour);
        else if (!neighbour)
            emit(a, b, 0.0f, 1.0f, 0);
    }
    *count = n;
    return status;
}
} // namespace orvelnav
