// The agent corridor: moving its ends, corners, shortcuts, local re-search and validity checks.

#include "Runtime/Navigation/Core/NavCorridor.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Keeps an agent's polygon path and its two end points consistent while either end moves, the path
// is shortened or the mesh changes. Surface walks, rays and local searches each yield a list of
// visited polygons, and the merge functions splice that list into the path around a polygon both
// share. Corridor functions then update position, target and flags to match the new path. path[0]
// is taken as the polygon of the position and path[count - 1] as that of the target, so the merge
// comes before any height lookup on an end polygon.
inline namespace orvelnav
{
namespace
{
void copy3(float* d, const float* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

// Scanning the path in the given direction, the first element found anywhere in v; fv is its
// lowest index in v. False when no element is shared.
bool furthestCommon(const dtPolyHandle* path, int np, const dtPolyHandle* v, int nv, bool fromEnd, int& fp, int& fv)
{
    // The outer loop runs over the path, so its scan direction decides which shared polygon wins;
    // the order of v only settles fv.
    for (int k = 0; k < np; ++k)
    {
        const int i = fromEnd ? np - 1 - k : k;
        for (int j = 0; j < nv; ++j)
            if (path[i] == v[j])
            {
                fp = i;
                fv = j;
                return true;
            }
    }
    return false;
}
} // namespace

// The walk began at v[0] and ended at v[nv - 1], so its tail goes in reversed: the new first
// polygon is where the walk ended. With path A B C D and v = A B E the last shared polygon is B
// (fp 1, fv 1), req is 2, and the result is E B C D.
int mergeMovedStart(dtPolyHandle* path, int np, int m, const dtPolyHandle* v, int nv)
{
    int fp = 0, fv = 0;
    if (!furthestCommon(path, np, v, nv, true, fp, fv))
        return np;
    const int req = std::min(nv - fv, m);
    const int orig = std::min(fp + 1, np);
    // The kept tail is cut to what still fits in m after the req new polygons, so a long walk
    // drops polygons at the target end.
    const int size = std::max(0, std::min(np - orig, m - req));
    if (size > 0)
        std::memmove(path + req, path + orig, size_t(size) * sizeof(dtPolyHandle));
    for (int i = 0; i < req; ++i)
        path[i] = v[nv - 1 - i];
    return req + size;
}

// Scans from the front, so a walk that backtracks along the path cuts it at the earliest shared
// polygon. With path A B C and v = C B D, B is shared at fp 1 and fv 1, one polygon is appended,
// and the result is A B D.
int mergeMovedEnd(dtPolyHandle* path, int np, int m, const dtPolyHandle* v, int nv)
{
    int fp = 0, fv = 0;
    if (!furthestCommon(path, np, v, nv, false, fp, fv))
        return np;
    const int n = std::max(0, std::min(nv - (fv + 1), m - (fp + 1)));
    if (n > 0)
        std::memcpy(path + fp + 1, v + fv + 1, size_t(n) * sizeof(dtPolyHandle));
    return fp + 1 + n;
}

// Here v starts at the path's own start, so it goes in unreversed up to the shared polygon. Path A
// B C D with v = A E D gives fp 3 and fv 2, hence A E followed by the old tail D. When the shared
// polygon is v[0] nothing lies before it to insert, and the path stays.
int mergeShortcut(dtPolyHandle* path, int np, int m, const dtPolyHandle* v, int nv)
{
    int fp = 0, fv = 0;
    if (!furthestCommon(path, np, v, nv, true, fp, fv) || fv <= 0)
        return np;
    const int req = std::min(fv, m);
    // The tail moves before the front is written, because writing v first could overwrite polygons
    // that are still to be kept.
    const int size = std::max(0, std::min(np - fp, m - req));
    if (size > 0)
        std::memmove(path + req, path + fp, size_t(size) * sizeof(dtPolyHandle));
    std::memcpy(path, v, size_t(req) * sizeof(dtPolyHandle));
    return req + size;
}

// Clears the struct without freeing it, so a corridor that already owns a path must go through
// freeCorridor first. On success the path is still empty; resetCorridor or setCorridorPath fills
// it.
bool initCorridor(dtAgentCorridor& c, const dtNavMesh* mesh, int capacity)
{
    std::memset(&c, 0, sizeof(c));
    c.mesh = mesh;
    if (capacity <= 0)
        return false;
    c.path = static_cast<dtPolyHandle*>(navAlloc(size_t(capacity) * sizeof(dtPolyHandle)));
    if (!c.path)
        return false;
    c.capacity = capacity;
    c.flags = kCorridorValid;
    markCorridorFresh(c);
    return true;
}

void freeCorridor(dtAgentCorridor& c)
{
    navFree(c.path);
    c.path = nullptr;
    c.count = 0;
    c.capacity = 0;
}

// Leaves a one-polygon path with both ends at the same point. Assigning the flags outright also
// drops the partial mark, so a caller that wants it sets it afterwards.
void resetCorridor(dtAgentCorridor& c, dtPolyHandle handle, const float* position)
{
    copy3(c.position, position);
    copy3(c.target, position);
    if (c.capacity > 0)
    {
        c.path[0] = handle;
        c.count = 1;
    }
    c.flags = kCorridorValid;
    markCorridorFresh(c);
}

// Jumps to the end of the path: the last polygon becomes the only one and the position takes over
// the target. Flags and snapshot stay as they were.
void collapseCorridor(dtAgentCorridor& c)
{
    copy3(c.position, c.target);
    if (c.count > 0)
    {
        c.path[0] = c.path[c.count - 1];
        c.count = 1;
    }
}

// Copies at most capacity polygons, and memmove allows the source to overlap the corridor's own
// buffer. An empty path clears the valid flag. The snapshot is left alone.
void setCorridorPath(dtAgentCorridor& c, const float* target, const dtNavMeshQuery& query, const dtPolyHandle* path, int count, bool partial)
{
    copy3(c.target, target);
    count = std::max(0, std::min(count, c.capacity));
    if (count > 0)
        std::memmove(c.path, path, size_t(count) * sizeof(dtPolyHandle));
    c.count = count;
    c.flags = (count > 0 ? kCorridorValid : 0) | (partial ? kCorridorPartial : 0);
    // The target's height is taken from the last polygon kept; if that lookup fails, the y passed
    // in stays.
    float y = 0;
    if (count > 0 && navSucceeded(query.getPolyHeight(c.path[count - 1], c.target, &y)))
        c.target[1] = y;
}

dtNavStatus findCorridorCorners(const dtAgentCorridor& c, float* points, uint8_t* flags, dtPolyHandle* handles, int* count, int max,
                                const dtNavMeshQuery& query)
{
    *count = 0;
    // The corners are counted locally, and the caller's count stays 0 until trimming is done. The
    // arrays must hold max entries, since trimming happens in place after they are filled.
    int n = 0;
    const dtNavStatus status = query.straightenPath(c.position, c.target, c.path, c.count, points, flags, handles, &n, max);
    if (n == 0)
        return kNavSuccess;
    // Drop leading points the member already stands on, unless they enter a connection.
    int skip = 0;
    while (skip < n && !(flags[skip] & kStraightOffMesh))
    {
        const float dx = points[skip * 3] - c.position[0], dz = points[skip * 3 + 2] - c.position[2];
        // The limit is a squared horizontal distance, so points within 0.01 units are dropped
        // whatever their height.
        if (dx * dx + dz * dz > 1e-4f)
            break;
        ++skip;
    }
    if (skip > 0)
    {
        n -= skip;
        std::memmove(points, points + skip * 3, size_t(n) * 3 * sizeof(float));
        std::memmove(flags, flags + skip, size_t(n));
        std::memmove(handles, handles + skip, size_t(n) * sizeof(dtPolyHandle));
    }
    // Stop right after the first off-mesh point: what lies beyond is decided on arrival.
    for (int i = 0; i < n; ++i)
        if (flags[i] & kStraightOffMesh)
        {
            n = i + 1;
            break;
        }
    *count = n;
    return kNavSuccess | (status & kNavPartialResult);
}

void shortcutCorridor(dtAgentCorridor& c, const float* next, const dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    if (c.count == 0)
        return;
    dtPolyHandle visited[32];
    int nv = 0;
    float t = 0, normal[3];
    query.castRay(c.path[0], c.position, next, filter, &t, nullptr, normal, visited, &nv, 32);
    // The ray must get practically all the way to next before its polygons may replace the front
    // of the path; one stopped earlier would not justify the shortcut.
    if (nv > 1 && t > 0.99f)
        c.count = mergeShortcut(c.path, c.count, c.capacity, visited, nv);
}

// Runs a search of at most 8 steps towards the target and splices in up to 8 polygons of its
// result. Paths of one or two polygons have nothing in between to improve.
bool reshapeCorridor(dtAgentCorridor& c, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    if (c.count <= 2)
        return false;
    query.beginPathSearch(c.path[0], c.path[c.count - 1], c.position, c.target, filter);
    query.stepPathSearch(8, nullptr);
    dtPolyHandle res[8];
    int nres = 0;
    const dtNavStatus status = query.finishPathSearchFrom(c.path, c.count, res, &nres, 8);
    if (!navSucceeded(status) || nres <= 0)
        return false;
    const int before = c.count;
    // The old path is copied because a replacement can have the same length but different
    // polygons, which the count alone would not show.
    std::vector<dtPolyHandle> old(c.path, c.path + before);
    c.count = mergeShortcut(c.path, c.count, c.capacity, res, nres);
    return c.count != before || !std::equal(old.begin(), old.end(), c.path);
}

bool enterCorridorLink(dtAgentCorridor& c, dtPolyHandle link, float* start, float* end, const dtNavMesh& mesh)
{
    int i = 0;
    while (i < c.count && c.path[i] != link)
        ++i;
    if (i == c.count)
        return false;
    // The polygon before the link has to be read before the move overwrites it. For path A B L C
    // and link L, previous is B and the path becomes L C. If the end points cannot be found the
    // path stays trimmed, but the position does not change.
    const dtPolyHandle previous = i > 0 ? c.path[i - 1] : 0;
    std::memmove(c.path, c.path + i, size_t(c.count - i) * sizeof(dtPolyHandle));
    c.count -= i;
    if (navFailed(mesh.offMeshEndPoints(previous, link, start, end)))
        return false;
    copy3(c.position, end);
    return true;
}

void moveCorridorStart(dtAgentCorridor& c, const float* newPosition, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    // Only x and z are compared, so a purely vertical move does nothing.
    if (c.count == 0 || (newPosition[0] == c.position[0] && newPosition[2] == c.position[2]))
        return;
    float result[3];
    dtPolyHandle visited[16];
    int nv = 0;
    if (navFailed(query.walkSurface(c.path[0], c.position, newPosition, filter, result, visited, &nv, 16)))
    {
        setCorridorValid(c, false);
        return;
    }
    // Once merged, path[0] is the polygon the walk ended on, which the height lookup below needs.
    // If that lookup fails, the old height is kept.
    c.count = mergeMovedStart(c.path, c.count, c.capacity, visited, nv);
    float y = c.position[1];
    if (navFailed(query.getPolyHeight(c.path[0], result, &y)))
        y = c.position[1];
    c.position[0] = result[0];
    c.position[1] = y;
    c.position[2] = result[2];
}

// Mirrors moveCorridorStart at the other end, walking from the last polygon. A failed walk only
// clears the valid flag; path and target stay.
void moveCorridorEnd(dtAgentCorridor& c, const float* newTarget, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    if (c.count == 0)
        return;
    float result[3];
    dtPolyHandle visited[16];
    int nv = 0;
    if (navFailed(query.walkSurface(c.path[c.count - 1], c.target, newTarget, filter, result, visited, &nv, 16)))
    {
        setCorridorValid(c, false);
        return;
    }
    c.count = mergeMovedEnd(c.path, c.count, c.capacity, visited, nv);
    float y = c.target[1];
    if (navFailed(query.getPolyHeight(c.path[c.count - 1], result, &y)))
        y = c.target[1];
    c.target[0] = result[0];
    c.target[1] = y;
    c.target[2] = result[2];
}

void checkCorridorPath(dtAgentCorridor& c, const dtNavMeshQuery& query, dtPolyHandle firstCornerHandle, const dtQueryFilter& filter)
{
    if (!corridorValid(c) || c.count == 0)
        return;
    // Checking reaches only as far as the first corner's polygon, or the second polygon when there
    // is no corner; what lies beyond is not examined.
    const dtPolyHandle end = firstCornerHandle ? firstCornerHandle : (c.count > 1 ? c.path[1] : c.path[0]);
    if (end == 0)
        return;
    bool ok = true;
    for (int i = 0; i < c.count; ++i)
    {
        if (!query.passesFilter(c.path[i], filter))
        {
            ok = false;
            break;
        }
        if (c.path[i] == end)
        {
            // The polygon at the limit must also still be linked from the one before it, since
            // both can pass the filter after their connection has gone.
            if (i > 0 && !c.mesh->hasRuntimeLinkTo(c.path[i - 1], end))
                ok = false;
            break;
        }
    }
    setCorridorValid(c, ok);
}
} // namespace orvelnav
