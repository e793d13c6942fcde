// The sliced A* search over polygons, the portals between neighbours, and the straight path
// pulled through them.

#include <algorithm>
#include <cstring>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"

inline namespace orvelnav
{

// Resolves both handles, reports their polygon kinds and leaves the geometry to portalPointsOf. A
// handle that names no polygon but whose tile has a header is taken as a run-time link and
// reported as off-mesh.
dtNavStatus dtNavMeshQuery::portalPoints(dtPolyHandle from, dtPolyHandle to, float* left, float* right, uint8_t* fromKind,
                                         uint8_t* toKind) const
{
    const dtMeshTile* fromTile = nullptr;
    const dtMeshPoly* fromPoly = nullptr;
    const dtMeshTile* toTile = nullptr;
    const dtMeshPoly* toPoly = nullptr;
    uint8_t fk, tk;
    if (navSucceeded(m_Mesh->resolveHandle(from, &fromTile, &fromPoly)))
        fk = fromPoly->kind();
    else if ((fromTile = m_Mesh->tileOfHandle(from)) != nullptr && fromTile->header)
        fk = kPolyKindOffMesh;
    else
        return kNavFailure | kNavInvalidParam;
    if (navSucceeded(m_Mesh->resolveHandle(to, &toTile, &toPoly)))
        tk = toPoly->kind();
    else if ((toTile = m_Mesh->tileOfHandle(to)) != nullptr && toTile->header)
        tk = kPolyKindOffMesh;
    else
        return kNavFailure | kNavInvalidParam;
    if (fromKind)
        *fromKind = fk;
    if (toKind)
        *toKind = tk;
    return portalPointsOf(from, fromPoly, fromTile, to, toPoly, toTile, left, right);
}

// Finds the segment through which a path passes from one polygon to the next. Connections and
// run-time links are entered and left at a point, so left and right are then equal.
dtNavStatus dtNavMeshQuery::portalPointsOf(dtPolyHandle from, const dtMeshPoly* fromPoly, const dtMeshTile* fromTile, dtPolyHandle to,
                                           const dtMeshPoly* toPoly, const dtMeshTile* toTile, float* left, float* right) const
{
    if (!fromPoly || !toPoly)
    {
        // A run-time link on either side: the portal is the link's requested end point.
        for (const dtPolyLink* e = m_Mesh->firstRuntimeLink(fromTile, from); e; e = m_Mesh->nextRuntimeLink(fromTile, e))
        {
            if (e->target != to)
                continue;
            // The record belongs to whichever side is not a polygon: the target when leaving a
            // polygon, the source otherwise. Its edge value 0 selects the requested start, other
            // values the requested end.
            const dtDynamicLink* record = m_Mesh->runtimeLinkOfHandle(fromPoly ? to : from);
            if (!record)
                return kNavFailure;
            const float* p = e->edge == 0 ? record->requestedStart : record->requestedEnd;
            vcopy(left, p);
            vcopy(right, p);
            return kNavSuccess;
        }
        return kNavFailure;
    }
    const dtPolyLink* link = nullptr;
    for (uint32_t i = fromPoly->firstLink; i != kNullLink; i = fromTile->links[i].next)
        if (fromTile->links[i].target == to)
        {
            link = &fromTile->links[i];
            break;
        }
    if (!link)
        return kNavFailure | kNavInvalidParam;
    // A link into an off-mesh polygon carries edge 255; every other names an edge of its polygon.
    if (link->edge >= fromPoly->vertCount && !toPoly->isOffMesh())
        return kNavFailure | kNavInvalidParam;
    // Leaving a connection, the link's edge is the index of the connection's end vertex, which
    // serves as both portal points.
    if (fromPoly->isOffMesh())
    {
        const float* v = polyVertex(fromTile, fromPoly, link->edge);
        vcopy(left, v);
        vcopy(right, v);
        return kNavSuccess;
    }
    // The link into a connection does not say which end is used, so the link leading back is
    // looked up and its edge names the vertex.
    if (toPoly->isOffMesh())
    {
        for (uint32_t i = toPoly->firstLink; i != kNullLink; i = toTile->links[i].next)
            if (toTile->links[i].target == from && toTile->links[i].edge < toPoly->vertCount)
            {
                const float* v = polyVertex(toTile, toPoly, toTile->links[i].edge);
                vcopy(left, v);
                vcopy(right, v);
                return kNavSuccess;
            }
        return kNavFailure | kNavInvalidParam;
    }
    const int n = fromPoly->vertCount;
    const float* v0 = polyVertex(fromTile, fromPoly, link->edge);
    // The modulo closes the polygon: in one with 4 vertices, edge 3 runs from vertex 3 to vertex
    // 0.
    const float* v1 = polyVertex(fromTile, fromPoly, (link->edge + 1) % n);
    // Links inside a tile, and border links spanning 0 to 255, use the whole edge and skip the
    // interpolation.
    if (link->side == kSideInTile || (link->portalStart == 0 && link->portalEnd == 255))
    {
        vcopy(left, v0);
        vcopy(right, v1);
        return kNavSuccess;
    }
    // A border link may cover just a part of the edge, given in 255ths of its length: start 51 and
    // end 204 give the stretch from 0.2 to 0.8 between v0 and v1.
    vlerp(left, v0, v1, std::max(0.0f, link->portalStart / 255.0f));
    vlerp(right, v0, v1, std::min(1.0f, link->portalEnd / 255.0f));
    return kNavSuccess;
}

// ---------------------------------------------------------------------------------------------
// Sliced search.

dtNavStatus dtNavMeshQuery::beginPathSearch(dtPolyHandle start, dtPolyHandle end, const float* startPos, const float* endPos,
                                            const dtQueryFilter& filter)
{
    std::memset(&m_Search, 0, sizeof(m_Search));
    // Failure is stored first, so an early return below leaves a state that the step and finish
    // methods report as failed.
    m_Search.status = kNavFailure;
    m_Search.start = start;
    m_Search.end = end;
    vcopy(m_Search.startPos, startPos);
    vcopy(m_Search.endPos, endPos);
    // Just the address is kept, so the caller's filter must outlive the search and stay unchanged
    // until it is finished.
    m_Search.filter = &filter;
    if (!start || !end || !m_Mesh->isLiveHandle(start) || !m_Mesh->isLiveHandle(end))
        return kNavFailure | kNavInvalidParam;
    // A negative (or NaN) area cost would let costs fall around a loop and the search never end.
    for (float cost : filter.areaCost)
        if (!(cost >= 0.0f))
            return kNavFailure | kNavInvalidParam;
    // The end is not tested here. If the filter rejects it, expandNeighbour never enters it and
    // the search ends with a partial path.
    if (!passesFilter(start, filter))
        return kNavFailure;
    // No nodes are needed for this case; the finish methods recognise equal handles and return the
    // single polygon.
    if (start == end)
    {
        m_Search.status = kNavSuccess;
        return kNavSuccess;
    }
    if (!m_Main.capacity)
        return kNavFailure | kNavInvalidParam; // a query made without a main pool serves local searches only
    clearSearchNodes(m_Main);
    m_Open.size = 0;
    dtSearchNode* node = getSearchNode(m_Main, start);
    vcopy(node->pos, startPos);
    node->cost = 0.0f;
    float closest[3];
    closestPointOnPoly(start, endPos, closest);
    // The factor keeps the estimate slightly under the straight distance: 10 units are counted as
    // 9.99.
    node->total = 0.999f * vdist(endPos, closest);
    // Open with parent value 0, which is where writePathTo stops when it follows the chain back.
    node->parentAndFlags = kNodeOpen;
    pushOpen(m_Open, node);
    m_Search.best = node;
    m_Search.bestEstimate = node->total;
    m_Search.status = kNavInProgress;
    return kNavInProgress;
}

// Tries to reach one neighbour from the node just taken off the open list. It places a new node on
// the shared portal, works out cost and estimate, and enters the node or gives it a better parent.
// The caller passes the parent's handle so that the search does not step straight back.
void dtNavMeshQuery::expandNeighbour(dtPolyHandle neighbour, dtPolyHandle parent, dtPolyHandle current, dtSearchNode* currentNode)
{
    const dtQueryFilter& filter = *m_Search.filter;
    if (!neighbour || neighbour == parent || !passesFilter(neighbour, filter))
        return;
    dtSearchNode* node = getSearchNode(m_Main, neighbour);
    // A full pool does not stop the search: this neighbour is dropped, and the flag stays in the
    // status until the path is delivered, as it may not be the best one.
    if (!node)
    {
        m_Search.status |= kNavOutOfNodes;
        return;
    }
    // The position is set while the node is neither open nor closed, and later visits from other
    // polygons reuse it, so costs to one node are compared at one point.
    if (!(node->parentAndFlags & (kNodeOpen | kNodeClosed)))
    {
        float left[3], right[3];
        if (navFailed(portalPoints(current, neighbour, left, right, nullptr, nullptr)))
            return;
        float d[3];
        vsub(d, right, left);
        const float lengthSqr = vdot(d, d);
        // On a portal longer than 0.01 the node goes where the current position projects onto it,
        // held between 5 and 95 percent to stay off the corners. With left at x 0, right at x 4
        // and the current position at x 5, t is 1.25, is cut to 0.95 and gives x 3.8.
        if (lengthSqr > 1e-4f)
        {
            float rel[3];
            vsub(rel, currentNode->pos, left);
            const float t = std::min(std::max(vdot(rel, d) / lengthSqr, 0.05f), 0.95f);
            vmad(node->pos, left, d, t);
        }
        else
            vcopy(node->pos, left);
    }
    // The step crosses the current polygon, so it is charged at that polygon's area cost and not
    // the neighbour's.
    float cost = currentNode->cost + vdist(node->pos, currentNode->pos) * areaCostOf(filter, current);
    float estimate;
    // Reaching the end polygon adds the last leg to the end position at that polygon's own cost.
    // Nothing is left to estimate, so its total is the full path cost.
    if (neighbour == m_Search.end)
    {
        cost += vdist(m_Search.endPos, node->pos) * areaCostOf(filter, neighbour);
        estimate = 0.0f;
    }
    else
    {
        float closest[3];
        // A run-time link is no polygon, so when the closest point fails the nearer of its two
        // requested ends stands in for it.
        if (navSucceeded(closestPointOnPoly(neighbour, m_Search.endPos, closest)))
            estimate = 0.999f * vdist(m_Search.endPos, closest);
        else if (const dtDynamicLink* record = m_Mesh->runtimeLinkOfHandle(neighbour))
            estimate = std::min(vdist(m_Search.endPos, record->requestedStart), vdist(m_Search.endPos, record->requestedEnd));
        else
            estimate = 0.0f;
    }
    // Remembers the node that came nearest to the goal, which is where a partial path leads. The
    // strict comparison keeps the earlier node on a tie.
    if (estimate < m_Search.bestEstimate)
    {
        m_Search.bestEstimate = estimate;
        m_Search.best = node;
    }
    const float total = cost + estimate;
    // A total that is no number (far-flung coordinates overflowing) would compare as better than
    // any other for ever: such a neighbour is not entered.
    if (total != total)
        return;
    // An equal total is turned away as well, here and for closed nodes, so equally good routes do
    // not keep re-entering nodes.
    if ((node->parentAndFlags & kNodeOpen) && total >= node->total)
        return;
    if ((node->parentAndFlags & kNodeClosed) && total >= node->total)
        return;
    node->setParent(m_Main.parentValueOf(currentNode));
    // A closed node that is reached more cheaply is opened again, so that its neighbours are
    // reconsidered with the lower cost.
    node->parentAndFlags &= ~kNodeClosed;
    node->handle = neighbour;
    node->cost = cost;
    node->total = total;
    // A node already in the open list has to be re-sorted for its new total; pushing it again
    // would list it twice.
    if (node->parentAndFlags & kNodeOpen)
        modifyOpen(m_Open, node);
    else
    {
        node->parentAndFlags |= kNodeOpen;
        pushOpen(m_Open, node);
    }
}

// Takes the open node with the lowest total, closes it and expands its links, up to maxIterations
// times. Between calls the state stays in m_Search, m_Main and m_Open, so no other search may use
// those until this one is finished. A search that has ended returns its status unchanged.
dtNavStatus dtNavMeshQuery::stepPathSearch(int maxIterations, int* iterationsDone)
{
    int iterations = 0;
    if (iterationsDone)
        *iterationsDone = 0;
    if (!navInProgress(m_Search.status))
        return m_Search.status;
    // The mesh may have changed since the last call, so both ends are checked again at every step.
    if (!m_Mesh->isLiveHandle(m_Search.start) || !m_Mesh->isLiveHandle(m_Search.end))
    {
        m_Search.status = kNavFailure;
        return kNavFailure;
    }
    while (iterations < maxIterations && m_Open.size > 0)
    {
        dtSearchNode* node = popOpen(m_Open);
        node->parentAndFlags = (node->parentAndFlags & ~kNodeOpen) | kNodeClosed;
        ++iterations;
        const dtPolyHandle current = node->handle;
        // Success is declared when the end is taken from the open list and not when it is first
        // reached, because until then a cheaper route may still replace its parent.
        if (current == m_Search.end)
        {
            m_Search.best = node;
            // Detail bits gathered on the way, such as running out of nodes, are carried over into
            // the success.
            m_Search.status = kNavSuccess | (m_Search.status & kNavStatusDetailMask);
            if (iterationsDone)
                *iterationsDone = iterations;
            return m_Search.status;
        }
        const dtMeshTile* tile = nullptr;
        const dtMeshPoly* poly = nullptr;
        // Resolving fails for a run-time link too. It is expanded through its tile's run-time
        // links alone, whereas a tile that is gone ends the whole search.
        if (navFailed(m_Mesh->resolveHandle(current, &tile, &poly)))
        {
            poly = nullptr;
            tile = m_Mesh->tileOfHandle(current);
            if (!tile || !tile->header)
            {
                m_Search.status = kNavFailure;
                return kNavFailure;
            }
        }
        dtPolyHandle parent = 0;
        if (const dtSearchNode* parentNode = m_Main.nodeAt(node->parent()))
        {
            parent = parentNode->handle;
            const dtMeshTile* parentTile = m_Mesh->tileOfHandle(parent);
            // A parent index below polyCount names a polygon and must still be live. A higher one
            // names a run-time link, for which just the tile is checked.
            if (!parentTile || !parentTile->header ||
                (m_Mesh->polyIndexOf(parent) < uint32_t(parentTile->header->polyCount) && !m_Mesh->isLiveHandle(parent)))
            {
                m_Search.status = kNavFailure;
                return kNavFailure;
            }
        }
        for (const dtPolyLink* e = m_Mesh->firstRuntimeLink(tile, current); e; e = m_Mesh->nextRuntimeLink(tile, e))
            expandNeighbour(e->target, parent, current, node);
        if (poly)
            for (uint32_t i = poly->firstLink; i != kNullLink; i = tile->links[i].next)
                expandNeighbour(tile->links[i].target, parent, current, node);
    }
    // An exhausted open list also counts as success; the finish method then flags the path as
    // partial if the best node is not the end. If nodes remain, the search stays in progress for
    // the next call.
    if (m_Open.size == 0)
        m_Search.status = kNavSuccess | (m_Search.status & kNavStatusDetailMask);
    if (iterationsDone)
        *iterationsDone = iterations;
    return m_Search.status;
}

dtNavStatus dtNavMeshQuery::writePathTo(dtSearchNode* node, dtPolyHandle* path, int* count, int max) const
{
    // A chain can hold each node once; negative costs (a filter's, or damaged data's) could
    // re-parent nodes into a loop, which this bound cuts.
    int length = 0;
    for (dtSearchNode* it = node; it && length < m_Main.used; it = m_Main.nodeAt(it->parent()))
        ++length;
    // Reversed: the start first. A path longer than max keeps its first max polygons.
    dtNavStatus detail = 0;
    int skip = 0;
    if (length > max)
    {
        detail |= kNavBufferTooSmall;
        skip = length - max;
    }
    // The chain runs from the goal back to the start, so indices count down and those at or above
    // max are passed over. With length 5 and max 3, i goes 4, 3, 2, 1, 0 and the last three are
    // written.
    int i = length - 1;
    for (dtSearchNode* it = node; it && i >= 0; it = m_Main.nodeAt(it->parent()), --i)
        if (i < max)
            path[i] = it->handle;
    (void)skip;
    *count = std::min(length, max);
    return detail;
}

// Turns the search state into a path and clears it. It may be called while the search is still in
// progress, in which case it delivers the way to the best node found so far.
dtNavStatus dtNavMeshQuery::finishPathSearch(dtPolyHandle* path, int* count, int max)
{
    *count = 0;
    if (navFailed(m_Search.status))
    {
        std::memset(&m_Search, 0, sizeof(m_Search));
        return kNavFailure;
    }
    if (m_Search.start == m_Search.end)
    {
        if (max > 0)
        {
            path[0] = m_Search.start;
            *count = 1;
        }
        std::memset(&m_Search, 0, sizeof(m_Search));
        return max > 0 ? kNavSuccess : (kNavSuccess | kNavBufferTooSmall);
    }
    dtNavStatus detail = m_Search.status & kNavStatusDetailMask;
    if (!m_Search.best)
    {
        std::memset(&m_Search, 0, sizeof(m_Search));
        return kNavFailure;
    }
    if (m_Search.best->handle != m_Search.end)
        detail |= kNavPartialResult;
    detail |= writePathTo(m_Search.best, path, count, max);
    std::memset(&m_Search, 0, sizeof(m_Search));
    return kNavSuccess | detail;
}

// Like finishPathSearch, but aims for a polygon of an existing path instead of the node nearest to
// the goal, which suits joining a new search onto a corridor already in use.
dtNavStatus dtNavMeshQuery::finishPathSearchFrom(const dtPolyHandle* existing, int existingCount, dtPolyHandle* path, int* count, int max)
{
    *count = 0;
    if (existingCount <= 0)
        return kNavFailure;
    if (navFailed(m_Search.status))
    {
        std::memset(&m_Search, 0, sizeof(m_Search));
        return kNavFailure;
    }
    if (m_Search.start == m_Search.end)
    {
        if (max > 0)
        {
            path[0] = m_Search.start;
            *count = 1;
        }
        std::memset(&m_Search, 0, sizeof(m_Search));
        return kNavSuccess;
    }
    dtSearchNode* node = nullptr;
    // The existing path is scanned from its far end, so the furthest polygon the search visited
    // wins. With A, B, C, D and a search that visited A, B and C, the new path leads to C.
    for (int i = existingCount - 1; i >= 0 && !node; --i)
        node = findSearchNode(m_Main, existing[i]);
    if (!node)
        return kNavFailure;
    dtNavStatus detail = m_Search.status & kNavStatusDetailMask;
    if (node->handle != m_Search.end)
        detail |= kNavPartialResult;
    detail |= writePathTo(node, path, count, max);
    std::memset(&m_Search, 0, sizeof(m_Search));
    return kNavSuccess | detail;
}

dtNavStatus dtNavMeshQuery::findPath(dtPolyHandle start, dtPolyHandle end, const float* startPos, const float* endPos,
                                     const dtQueryFilter& filter, dtPolyHandle* path, int* count, int max)
{
    *count = 0;
    dtNavStatus status = beginPathSearch(start, end, startPos, endPos, filter);
    // Returned directly, because finishPathSearch would reduce the status to a plain failure and
    // lose the invalid-parameter bit.
    if (navFailed(status))
    {
        std::memset(&m_Search, 0, sizeof(m_Search));
        return status;
    }
    // Each round allows about a million iterations, and the loop repeats until the search succeeds
    // or fails, so this call blocks for the whole search.
    while (navInProgress(status))
        status = stepPathSearch(1 << 20, nullptr);
    return finishPathSearch(path, count, max);
}

// ---------------------------------------------------------------------------------------------
// Straight path.

namespace
{
// Collects the corners for straightenPath; flags and handles may be null. Callers must stop as
// soon as append returns anything but in progress, since the next write could fall outside the
// arrays.
struct PointWriter
{
    float* points;
    uint8_t* flags;
    dtPolyHandle* handles;
    int count;
    int max;

    // In progress while more may be written; else the status to return.
    dtNavStatus append(const float* p, uint8_t f, dtPolyHandle h)
    {
        // A point equal to the last one replaces its flag and handle instead of being added, so a
        // corner lying on the start position does not appear twice.
        if (count > 0 && vequal(&points[(count - 1) * 3], p))
        {
            if (flags)
                flags[count - 1] = f;
            if (handles)
                handles[count - 1] = h;
        }
        else
        {
            vcopy(&points[count * 3], p);
            if (flags)
                flags[count] = f;
            if (handles)
                handles[count] = h;
            ++count;
            if (count >= max)
                return kNavSuccess | kNavBufferTooSmall;
        }
        // Flag 2 is kPointEnd: the goal itself came up as a corner and nothing may follow it.
        if (f == 2)
            return kNavSuccess | (count >= max ? kNavBufferTooSmall : 0);
        return kNavInProgress;
    }
};

inline constexpr uint8_t kPointStart = 1;
inline constexpr uint8_t kPointEnd = 2;
inline constexpr uint8_t kPointOffMesh = 4;
} // namespace

// Pulls a string through the portals. A funnel from the apex to a left and a right point narrows
// portal by portal; when one side crosses the other, the crossed side's point becomes a corner and
// the new apex. The scan then resumes behind the portal that point came from.
dtNavStatus dtNavMeshQuery::straightenPath(const float* startPos, const float* endPos, const dtPolyHandle* path, int pathCount,
                                           float* points, uint8_t* flags, dtPolyHandle* handles, int* count, int maxPoints) const
{
    *count = 0;
    if (!path || pathCount <= 0 || !path[0] || maxPoints <= 0)
        return kNavFailure | kNavInvalidParam;
    PointWriter out{points, flags, handles, 0, maxPoints};
    dtNavStatus status = out.append(startPos, kPointStart, path[0]);
    if (status != kNavInProgress)
    {
        *count = out.count;
        return status;
    }
    if (pathCount > 1)
    {
        float apex[3], portalLeft[3], portalRight[3];
        // The funnel starts closed, with both sides on the apex, so the first portal opens it
        // through the equality tests below.
        vcopy(apex, startPos);
        vcopy(portalLeft, startPos);
        vcopy(portalRight, startPos);
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        dtPolyHandle leftHandle = path[0], rightHandle = path[0];
        uint8_t leftKind = 0, rightKind = 0;
        // Each restart moves the apex on along the path or writes a point; positions that are no
        // numbers (NaN) could make it restart in place, which this budget ends.
        long budget = long(pathCount) * (long(pathCount) + maxPoints + 2);
        // If the budget runs out the loop simply ends, and the end point is still written below.
        for (int i = 0; i < pathCount && budget-- > 0; ++i)
        {
            float left[3], right[3];
            uint8_t toKind = 0;
            if (i + 1 < pathCount)
            {
                uint8_t fromKind;
                // The path is broken between these two polygons. The result stops at the point on
                // the last reachable polygon's boundary closest to the goal, and is marked
                // partial.
                if (navFailed(portalPoints(path[i], path[i + 1], left, right, &fromKind, &toKind)))
                {
                    float closest[3];
                    if (navFailed(closestPointOnBoundary(path[i], endPos, closest)))
                    {
                        *count = 0;
                        return kNavFailure | kNavInvalidParam;
                    }
                    // There is room for this point, because append reports a full buffer by ending
                    // the walk.
                    vcopy(&points[out.count * 3], closest);
                    if (flags)
                        flags[out.count] = 0;
                    if (handles)
                        handles[out.count] = path[i];
                    ++out.count;
                    *count = out.count;
                    return kNavSuccess | kNavPartialResult | (out.count >= maxPoints ? kNavBufferTooSmall : 0);
                }
                if (i == 0)
                {
                    float t;
                    // A start lying practically on the first portal would see it edge-on and get
                    // no usable funnel from it, so that portal is skipped.
                    if (distToSegmentXZ(apex, left, right, t) < 1e-6f)
                        continue;
                }
            }
            else
            {
                // After the last polygon the goal acts as a portal of zero width, which forces the
                // funnel to decide its last corners.
                vcopy(left, endPos);
                vcopy(right, endPos);
            }
            // Handle 0 stands for the goal, and a corner carrying it is written with the end flag.
            const dtPolyHandle nextHandle = i + 1 < pathCount ? path[i + 1] : 0;

            // The right side is handled when the new right point does not widen the funnel. It
            // moves in if the funnel is still closed on that side or the point has not crossed the
            // left side.
            if (triArea2D(apex, portalRight, right) <= 0.0f)
            {
                if (vequal(apex, portalRight) || triArea2D(apex, portalLeft, right) > 0.0f)
                {
                    vcopy(portalRight, right);
                    rightHandle = nextHandle;
                    rightKind = toKind;
                    rightIndex = i;
                }
                else
                {
                    // The right side has crossed the left one, so the path must bend at the left
                    // point. That point is written with the polygon entered there, flagged if it
                    // is a connection.
                    vcopy(apex, portalLeft);
                    apexIndex = leftIndex;
                    const uint8_t f = leftHandle == 0 ? kPointEnd : (leftKind == kPolyKindOffMesh ? kPointOffMesh : 0);
                    status = out.append(apex, f, leftHandle);
                    if (status != kNavInProgress)
                    {
                        *count = out.count;
                        return status;
                    }
                    // Both sides collapse onto the new apex, and the right side takes over the
                    // left's handle and kind so that they describe the same point.
                    vcopy(portalLeft, apex);
                    vcopy(portalRight, apex);
                    leftIndex = rightIndex = apexIndex;
                    rightHandle = leftHandle;
                    rightKind = leftKind;
                    // The loop's increment then continues with the portal after the corner's own.
                    // Portals already passed are looked at again, now from the new apex.
                    i = apexIndex;
                    continue;
                }
            }
            // The mirror image for the left side, with the signs of the area tests reversed.
            if (triArea2D(apex, portalLeft, left) >= 0.0f)
            {
                if (vequal(apex, portalLeft) || triArea2D(apex, portalRight, left) < 0.0f)
                {
                    vcopy(portalLeft, left);
                    leftHandle = nextHandle;
                    leftKind = toKind;
                    leftIndex = i;
                }
                else
                {
                    // Here the left side has crossed the right one, so the right point becomes the
                    // corner and the left side takes over its handle and kind.
                    vcopy(apex, portalRight);
                    apexIndex = rightIndex;
                    const uint8_t f = rightHandle == 0 ? kPointEnd : (rightKind == kPolyKindOffMesh ? kPointOffMesh : 0);
                    status = out.append(apex, f, rightHandle);
                    if (status != kNavInProgress)
                    {
                        *count = out.count;
                        return status;
                    }
                    vcopy(portalLeft, apex);
                    vcopy(portalRight, apex);
                    leftIndex = rightIndex = apexIndex;
                    leftHandle = rightHandle;
                    leftKind = rightKind;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }
    // If the last corner already lies on the goal it is taken back, so that the goal is written
    // once with the end flag and handle 0. When start and goal coincide in a single polygon, the
    // result is one point flagged as the end.
    if (out.count > 0 && vequal(&points[(out.count - 1) * 3], endPos))
        --out.count;
    if (out.count < maxPoints)
    {
        vcopy(&points[out.count * 3], endPos);
        if (flags)
            flags[out.count] = kPointEnd;
        if (handles)
            handles[out.count] = 0;
        ++out.count;
    }
    *count = out.count;
    // The too-small bit is also set when the goal fills the last free place: two points with
    // maxPoints 2 carry it. The end flag on the last point tells whether the goal was reached.
    return kNavSuccess | (out.count >= maxPoints ? kNavBufferTooSmall : 0);
}
} // namespace orvelnav
