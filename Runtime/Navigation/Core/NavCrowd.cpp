// The crowd's members, move requests and obstacles: set-up, storage and the operations called
// between updates (the update itself is in NavCrowdUpdate.cpp).

#include "Runtime/Navigation/Core/NavCrowd.h"

#include "Runtime/Navigation/Core/NavGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// Holds crowd members and obstacles in parallel arrays indexed by slot, and carries out the
// changes made to them between updates. Free member slots form a linked list through nextFree,
// while obstacle slots are found by their active flag. Move requests sit packed in an array of
// their own and name their member. initCrowd comes first, then setCrowdMesh, because addMember
// needs the query it creates. Adding a member or obstacle can move the arrays, so indices stay
// usable where pointers do not.
inline namespace orvelnav
{
namespace
{
bool usableParams(const dtCrowdMemberParams& p)
{
    // A member without size or speed cannot be steered or avoided (divisions by both follow).
    return std::isfinite(p.radius) && p.radius > 0.0f && std::isfinite(p.maxSpeed) && p.maxSpeed > 0.0f && std::isfinite(p.height) &&
           p.height >= 0.0f && std::isfinite(p.maxAcceleration) && p.maxAcceleration >= 0.0f && p.avoidancePreset < kAvoidancePresetCount;
}

// The pointer is replaced only on success, so on failure the caller still has the old one. New
// elements are raw memory that the caller must initialise.
template <typename T> bool growArray(T*& array, int from, int to)
{
    void* p = navRealloc(array, sizeof(T) * size_t(to));
    if (!p)
        return false;
    array = static_cast<T*>(p);
    (void)from;
    return true;
}

// Builds the new grid before freeing the old one, so a failed allocation leaves a usable grid.
// Contents are not carried over. The size covers members and obstacles together, which is why
// growing either one calls this.
void rebuildGridStorage(dtCrowdSystem& crowd)
{
    dtAgentHashGrid grid = {};
    if (!initHashGrid(grid, std::max(1, hashGridCapacityFor(crowd.memberCapacity + crowd.obstacleCapacity))))
        return; // the old grid stays
    freeHashGrid(crowd.grid);
    crowd.grid = grid;
}

// Grows every per-member array to n slots and never shrinks. memberCapacity is raised only at the
// end, so a failure part way leaves the count, and with it the range of valid indices, as it was.
bool growMembers(dtCrowdSystem& crowd, int n)
{
    const int old = crowd.memberCapacity;
    if (n <= old)
        return true;
    if (!growArray(crowd.members, old, n) || !growArray(crowd.requests, old, n) || !growArray(crowd.filters, old, n) ||
        !growArray(crowd.traversals, old, n) || !growArray(crowd.activeMembers, old, n) || !growArray(crowd.snapshots, old, n) ||
        !growArray(crowd.memberBodies, old, n))
        return false;
    // Each member has nine floats in this array, so it is sized apart from the
    // one-element-per-member arrays.
    void* steered = navRealloc(crowd.steered, sizeof(float) * 9 * size_t(n));
    if (!steered)
        return false;
    crowd.steered = static_cast<float*>(steered);
    for (int i = old; i < n; ++i)
    {
        // Filters and snapshots are constructed in place because the memory from growArray is raw;
        // the plain records around them are zeroed instead.
        new (&crowd.filters[i]) dtQueryFilter();
        dtCrowdMember& m = crowd.members[i];
        std::memset(static_cast<void*>(&m), 0, sizeof(m));
        resetWalls(m.walls);
        // Chains the new slots in order and ends with -1: growing from 4 to 8 gives 4, 5, 6, 7,
        // then -1.
        m.nextFree = i + 1 < n ? i + 1 : -1;
        std::memset(&crowd.traversals[i], 0, sizeof(dtLinkTraversal));
        std::memset(&crowd.requests[i], 0, sizeof(dtMoveRequest));
        new (&crowd.snapshots[i]) dtSearchSnapshot();
        crowd.snapshots[i].memberIndex = i;
    }
    // The new slots join the free list in index order, after the free slots already there.
    if (crowd.firstFree < 0)
        crowd.firstFree = old;
    else
    {
        int last = crowd.firstFree;
        while (crowd.members[last].nextFree >= 0)
            last = crowd.members[last].nextFree;
        crowd.members[last].nextFree = old;
    }
    crowd.memberCapacity = n;
    rebuildGridStorage(crowd);
    return true;
}

// Obstacles need no free list: a cleared active flag marks a slot as free, and addObstacle
// searches for it.
bool growObstacles(dtCrowdSystem& crowd, int n)
{
    const int old = crowd.obstacleCapacity;
    if (n <= old)
        return true;
    if (!growArray(crowd.obstacles, old, n) || !growArray(crowd.obstacleActive, old, n) || !growArray(crowd.activeObstacles, old, n) ||
        !growArray(crowd.obstacleBodies, old, n))
        return false;
    for (int i = old; i < n; ++i)
    {
        std::memset(&crowd.obstacles[i], 0, sizeof(dtCrowdObstacle));
        crowd.obstacleActive[i] = 0;
    }
    crowd.obstacleCapacity = n;
    rebuildGridStorage(crowd);
    return true;
}

// The common gate for operations on a member: an index out of range or a freed slot gives null,
// which callers turn into doing nothing or a failure result.
dtCrowdMember* liveMember(dtCrowdSystem& crowd, int index)
{
    if (index < 0 || index >= crowd.memberCapacity || !crowd.members[index].active)
        return nullptr;
    return &crowd.members[index];
}

// Requests are stored in order of arrival and not by member index, so finding one takes a linear
// search over requestCount entries.
dtMoveRequest* findRequest(dtCrowdSystem& crowd, int index)
{
    for (int i = 0; i < crowd.requestCount; ++i)
        if (crowd.requests[i].member == index)
            return &crowd.requests[i];
    return nullptr;
}

// The member's request, reused or appended and zeroed; null when none is left.
dtMoveRequest* takeRequest(dtCrowdSystem& crowd, int index, bool& isNew)
{
    dtMoveRequest* r = findRequest(crowd, index);
    isNew = r == nullptr;
    if (!r)
    {
        // An existing entry is reused, so a member index has at most one request and
        // memberCapacity slots are enough.
        if (crowd.requestCount >= crowd.memberCapacity)
            return nullptr;
        r = &crowd.requests[crowd.requestCount++];
    }
    std::memset(r, 0, sizeof(*r));
    r->member = index;
    return r;
}
} // namespace

// Sums the way from the position through all corners, but only when the last corner is the path's
// end; otherwise the rest of the way is unknown and the result is infinity. From (0,0,0) with
// corners (3,0,0) and (3,0,4), the last flagged as end, the result is 3 + 4 = 7.
float distanceAlongCorners(const dtCrowdMember& m)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (m.cornerCount > 0)
    {
        if (!(m.cornerFlags[m.cornerCount - 1] & kStraightEnd))
            return kInf;
        float d = vdist(m.position, m.cornerPoints);
        for (int i = 1; i < m.cornerCount; ++i)
            d += vdist(&m.cornerPoints[(i - 1) * 3], &m.cornerPoints[i * 3]);
        return d;
    }
    // Without corners, a single polygon means position and target share it, so the straight
    // distance serves.
    if (m.corridor.count == 1)
        return vdist(m.position, m.corridor.target);
    return kInf;
}

// Read-only counterpart of liveMember for callers outside this file; the pointer lasts only until
// the member array grows.
const dtCrowdMember* crowdMember(const dtCrowdSystem& crowd, int index)
{
    if (index < 0 || index >= crowd.memberCapacity || !crowd.members[index].active)
        return nullptr;
    return &crowd.members[index];
}

// Starts by freeing what the crowd holds, so the struct must be default-constructed or previously
// initialised, never raw memory. After a failure the parts already allocated remain in the crowd,
// and clearCrowd releases them.
bool initCrowd(dtCrowdSystem& crowd, int memberCount, int queueIterations)
{
    clearCrowd(crowd);
    crowd.queueIterations = queueIterations;
    // A minimal grid exists before any growth, since growing returns early for a member count of 0
    // and would then build none.
    if (!initHashGrid(crowd.grid, 1))
        return false;
    for (dtAvoidanceSettings& p : crowd.presets)
        p = dtAvoidanceSettings();
    // Obstacles start with as many slots as members; both can grow later.
    if (!growMembers(crowd, memberCount) || !growObstacles(crowd, memberCount))
        return false;
    crowd.pathBuffer = static_cast<dtPolyHandle*>(navAlloc(sizeof(dtPolyHandle) * kMemberPathCapacity));
    return crowd.pathBuffer != nullptr;
}

// Corridors and snapshots own memory of their own, so they are released before the arrays that
// contain them. The loop covers all slots, used or not.
void clearCrowd(dtCrowdSystem& crowd)
{
    for (int i = 0; i < crowd.memberCapacity; ++i)
    {
        freeCorridor(crowd.members[i].corridor);
        freeSearchSnapshot(crowd.snapshots[i]);
    }
    navFree(crowd.members);
    navFree(crowd.requests);
    navFree(crowd.filters);
    navFree(crowd.traversals);
    navFree(crowd.activeMembers);
    navFree(crowd.snapshots);
    navFree(crowd.memberBodies);
    navFree(crowd.steered);
    navFree(crowd.obstacles);
    navFree(crowd.obstacleActive);
    navFree(crowd.activeObstacles);
    navFree(crowd.obstacleBodies);
    navFree(crowd.pathBuffer);
    freeHashGrid(crowd.grid);
    freeOccupiedLinks(crowd.occupiedLinks);
    freePathQueue(crowd.queue);
    freeNavMeshQuery(crowd.query);
    for (dtNavMeshQuery*& q : crowd.jobQueries)
        freeNavMeshQuery(q);
    // Resets every pointer and count to its default, so a second call finds no stale pointers. It
    // also resets settings such as queueIterations, which initCrowd therefore assigns after
    // calling this.
    crowd = dtCrowdSystem();
}

bool setCrowdMesh(dtCrowdSystem& crowd, const dtNavMesh* mesh, float radius)
{
    if (!mesh)
        return false;
    if (!initPathQueue(crowd.queue, kMemberPathCapacity, kCrowdQueueNodes, mesh))
        return false;
    // The new query is allocated before the old one is freed, so if this fails the crowd keeps its
    // previous query.
    dtNavMeshQuery* query = allocNavMeshQuery(mesh, kCrowdQueryNodes);
    if (!query)
        return false;
    freeNavMeshQuery(crowd.query);
    crowd.query = query;
    for (dtNavMeshQuery*& q : crowd.jobQueries)
    {
        freeNavMeshQuery(q);
        q = allocNavMeshQuery(mesh, 0);
        if (!q)
            return false;
    }
    crowd.mesh = mesh;
    // Half-size of the box in which addMember and replaceMember look for the nearest polygon. A
    // radius of 0.5 gives 1.0 sideways and 0.75 up and down.
    crowd.halfExtents[0] = 2.0f * radius;
    crowd.halfExtents[1] = 1.5f * radius;
    crowd.halfExtents[2] = 2.0f * radius;
    // Members placed on an earlier mesh keep their polygons only until they are checked again.
    for (int i = 0; i < crowd.memberCapacity; ++i)
        if (crowd.members[i].active && crowd.members[i].corridor.mesh != mesh)
        {
            crowd.members[i].corridor.mesh = mesh;
            markCorridorStale(crowd.members[i].corridor);
        }
    return true;
}

// The source is stored in the query objects, which setCrowdMesh replaces, so it has to be set
// again after a mesh change. Queries that do not exist yet are skipped.
void setCrowdHeightQuery(dtCrowdSystem& crowd, const dtHeightQuery* source)
{
    if (crowd.query)
        crowd.query->setHeightQuery(source);
    for (dtNavMeshQuery* q : crowd.jobQueries)
        if (q)
            q->setHeightQuery(source);
    if (crowd.queue.query)
        crowd.queue.query->setHeightQuery(source);
}

bool getAvoidancePreset(const dtCrowdSystem& crowd, int index, dtAvoidanceSettings* out)
{
    if (index < 0 || index >= kAvoidancePresetCount || !out)
        return false;
    *out = crowd.presets[index];
    return true;
}

// Members refer to a preset by the index in their params, and usableParams checks that index
// against the same limit.
bool setAvoidancePreset(dtCrowdSystem& crowd, int index, const dtAvoidanceSettings& settings)
{
    if (index < 0 || index >= kAvoidancePresetCount)
        return false;
    crowd.presets[index] = settings;
    return true;
}

// Everything that can fail comes before the slot leaves the free list, so a refused member uses up
// no slot. The position is snapped to the nearest polygon the member's filter accepts, and without
// one the member is refused.
bool addMember(dtCrowdSystem& crowd, const float* position, const dtCrowdMemberParams& params, int* outIndex)
{
    if (outIndex)
        *outIndex = -1;
    if (!crowd.query || !usableParams(params))
        return false;
    dtQueryFilter filter;
    filter.includeMask = params.includeMask;
    dtPolyHandle handle = 0;
    float nearest[3];
    if (navFailed(crowd.query->findNearestPoly(position, crowd.halfExtents, filter, &handle, nearest)) || handle == 0)
        return false;
    // Capacity doubles when no slot is free, from 4 to 8 for instance, and goes from 0 to 1.
    if (crowd.firstFree < 0 && !growMembers(crowd, std::max(1, crowd.memberCapacity * 2)))
        return false;
    const int index = crowd.firstFree;
    // This reference has to be taken after growth, which can move the member array.
    dtCrowdMember& m = crowd.members[index];
    dtAgentCorridor corridor = {};
    if (!initCorridor(corridor, crowd.mesh, kMemberPathCapacity))
        return false;
    // nextFree is read before the whole slot is zeroed below; the other order would lose the rest
    // of the free list.
    crowd.firstFree = m.nextFree;
    std::memset(static_cast<void*>(&m), 0, sizeof(m));
    m.corridor = corridor;
    resetCorridor(m.corridor, handle, nearest);
    resetWalls(m.walls);
    m.params = params;
    crowd.filters[index] = filter;
    std::memset(&crowd.traversals[index], 0, sizeof(dtLinkTraversal));
    vcopy(m.position, nearest);
    // A negative value means no distance is stored, which makes remainingDistance work it out.
    m.remaining = -1.0f;
    m.state = kMemberIdle;
    m.active = 1;
    if (outIndex)
        *outIndex = index;
    return true;
}

// The slot goes to the front of the free list, so the next addMember reuses this index. The
// caller's index becomes -1, which turns a repeated call into a no-op.
void removeMember(dtCrowdSystem& crowd, int* index)
{
    if (!index)
        return;
    dtCrowdMember* m = liveMember(crowd, *index);
    if (!m)
        return;
    // Has to run while the member is still active, because leaveLink ignores inactive members and
    // the link would stay occupied.
    leaveLink(crowd, *index);
    m->active = 0;
    m->requestPending = 0;
    freeCorridor(m->corridor);
    m->nextFree = crowd.firstFree;
    crowd.firstFree = *index;
    *index = -1;
}

// Only a changed include mask affects the route; the other values are just stored.
bool setMemberParams(dtCrowdSystem& crowd, int index, const dtCrowdMemberParams& params)
{
    dtCrowdMember* m = liveMember(crowd, index);
    if (!m || !usableParams(params))
        return false;
    m->params = params;
    dtQueryFilter& filter = crowd.filters[index];
    if (filter.includeMask != params.includeMask)
    {
        filter.includeMask = params.includeMask;
        // A path with corners, several polygons or a partial result may cross polygons the new
        // mask excludes, so it is marked for checking. A search already queued ran under the old
        // mask and is marked stale as well.
        if (m->cornerCount > 0 || m->corridor.count >= 2 || corridorPartial(m->corridor))
            markCorridorStale(m->corridor);
        if (m->requestPending)
            if (dtMoveRequest* r = findRequest(crowd, index); r && r->kind == kRequestQueued)
                markRequestStale(crowd.queue, r->queueHandle);
    }
    return true;
}

// A member that is not idle takes the position as given and keeps its corridor. An idle one is
// walked there from its old corridor position, then gets a one-polygon corridor at the point
// reached.
void placeMember(dtCrowdSystem& crowd, int index, const float* position)
{
    dtCrowdMember* m = liveMember(crowd, index);
    if (!m)
        return;
    vcopy(m->position, position);
    m->remaining = -1.0f;
    if (m->state != kMemberIdle || !crowd.query)
        return;
    moveCorridorStart(m->corridor, position, *crowd.query, crowd.filters[index]);
    resetCorridor(m->corridor, m->corridor.first(), m->corridor.position);
    vcopy(m->position, m->corridor.position);
    m->cornerCount = 0;
}

// Replaces any earlier request of the member as a whole, including a pending adjustment. A handle
// that is no longer live is refused before anything changes.
bool requestMove(dtCrowdSystem& crowd, int index, dtPolyHandle handle, const float* point)
{
    dtCrowdMember* m = liveMember(crowd, index);
    if (!m || !crowd.mesh || !crowd.mesh->isLiveHandle(handle))
        return false;
    bool isNew = false;
    dtMoveRequest* r = takeRequest(crowd, index, isNew);
    if (!r)
        return false;
    r->kind = kRequestWaiting;
    r->target = handle;
    vcopy(r->targetPoint, point);
    r->visited[0] = handle;
    r->visitedCount = 1;
    // A member on a link keeps that state, as the traversal is still running; leaveLink sets it to
    // moving later.
    if (m->state != kMemberOnLink)
        m->state = kMemberMoving;
    m->requestPending = 1;
    return true;
}

// Shifts the target without starting over: an existing request keeps its kind and original target
// and gains the adjusted one. Only a member without a request gets a new one of the adjust-only
// kind.
bool adjustMove(dtCrowdSystem& crowd, int index, dtPolyHandle handle, const float* point)
{
    dtCrowdMember* m = liveMember(crowd, index);
    if (!m || !crowd.mesh || !crowd.mesh->isLiveHandle(handle))
        return false;
    dtMoveRequest* r = findRequest(crowd, index);
    if (!r)
    {
        bool isNew = false;
        r = takeRequest(crowd, index, isNew);
        if (!r)
            return false;
        r->kind = kRequestAdjustOnly;
    }
    r->adjustedTarget = handle;
    vcopy(r->adjustedPoint, point);
    if (m->state != kMemberOnLink)
        m->state = kMemberMoving;
    m->requestPending = 1;
    return true;
}

void stopMember(dtCrowdSystem& crowd, int index)
{
    dtCrowdMember* m = liveMember(crowd, index);
    if (!m)
        return;
    // Comes first because it moves the member to the link's end and sets the moving state; the
    // corridor below is reset to that position, and the state is then set to idle.
    leaveLink(crowd, index);
    m->cornerCount = 0;
    m->requestPending = 0;
    resetCorridor(m->corridor, m->corridor.first(), m->position);
    m->state = kMemberIdle;
    m->remaining = -1.0f;
    m->desiredVelocity[0] = m->desiredVelocity[1] = m->desiredVelocity[2] = 0.0f;
}

// Puts the member back on the mesh with a fresh nearest-polygon search, not relying on the old
// corridor. If it had a corner, a provisional straight path towards that corner replaces the old
// route.
bool replaceMember(dtCrowdSystem& crowd, int index)
{
    dtCrowdMember* m = liveMember(crowd, index);
    if (!m || !crowd.query)
        return false;
    const dtQueryFilter& filter = crowd.filters[index];
    dtPolyHandle handle = 0;
    float nearest[3];
    if (navFailed(crowd.query->findNearestPoly(m->position, crowd.halfExtents, filter, &handle, nearest)) || handle == 0)
    {
        stopMember(crowd, index);
        // Must follow stopMember, whose corridor reset sets the valid flag again.
        setCorridorValid(m->corridor, false);
        return false;
    }
    vcopy(m->position, nearest);
    resetCorridor(m->corridor, handle, nearest);
    // resetCorridor has just marked the corridor fresh and dropped the partial flag, so both marks
    // are set after it. They record that this path still needs checking and may not reach the real
    // target.
    markCorridorStale(m->corridor);
    setCorridorPartial(m->corridor, true);
    if (m->cornerCount > 0)
    {
        const float corner[3] = {m->cornerPoints[0], m->cornerPoints[1], m->cornerPoints[2]};
        dtPolyHandle visited[32];
        int nv = 0;
        float t = 0.0f, normal[3];
        crowd.query->castRay(handle, nearest, corner, filter, &t, nullptr, normal, visited, &nv, 32);
        m->cornerCount = 1;
        m->cornerFlags[0] = kStraightEnd;
        if (nv > 0)
        {
            // The ray parameter is capped at 1 so the target cannot pass the corner. From x = 0
            // towards a corner at x = 10, t = 0.4 puts the target at x = 4.
            const float f = std::min(t, 1.0f);
            for (int k = 0; k < 3; ++k)
                m->corridor.target[k] = nearest[k] + (corner[k] - nearest[k]) * f;
            std::copy(visited, visited + std::min(nv, m->corridor.capacity), m->corridor.path);
            m->corridor.count = std::min(nv, m->corridor.capacity);
            vcopy(m->cornerPoints, m->corridor.target);
            m->cornerHandles[0] = visited[nv - 1];
        }
        else
        {
            // With no polygon visited there is no way forward, so the single corner is the
            // member's own position and the path stays at one polygon.
            vcopy(m->cornerPoints, nearest);
            m->cornerHandles[0] = handle;
        }
    }
    return true;
}

// Overwrites the first n area costs, 32 at most, and leaves the others. The corridor is not marked
// stale, so the present path stays until something else changes it.
void setMemberCosts(dtCrowdSystem& crowd, int index, const float* costs, int n)
{
    if (!liveMember(crowd, index) || !costs || n < 1)
        return;
    const int count = std::min(n, 32);
    std::copy(costs, costs + count, crowd.filters[index].areaCost);
}

// Sets a flag only; unlike stopMember it leaves the corridor, the request and the state untouched.
void setMemberStop(dtCrowdSystem& crowd, int index, bool stop)
{
    if (dtCrowdMember* m = liveMember(crowd, index))
        m->stop = stop ? 1 : 0;
}

// Ends a traversal early by placing the member at the link's far end. A link of 0 means none is
// being crossed, so calling this for any member is harmless.
void leaveLink(dtCrowdSystem& crowd, int index)
{
    dtCrowdMember* m = liveMember(crowd, index);
    if (!m)
        return;
    dtLinkTraversal& t = crowd.traversals[index];
    if (t.link == 0)
        return;
    // Needs the handle, so the entry is released before t.link is cleared.
    removeOccupiedLink(crowd.occupiedLinks, t.link);
    t.link = 0;
    m->state = kMemberMoving;
    vcopy(m->position, t.linkEnd);
}

// Returns the stored distance when there is one, and infinity for an unknown member or one on a
// link. Otherwise it recomputes the corners into the member, so the call changes cornerCount and
// the corner arrays, but it does not store the distance.
float remainingDistance(dtCrowdSystem& crowd, int index)
{
    dtCrowdMember* m = liveMember(crowd, index);
    if (!m)
        return std::numeric_limits<float>::infinity();
    if (m->remaining >= 0.0f)
        return m->remaining;
    if (crowd.traversals[index].link != 0)
        return std::numeric_limits<float>::infinity();
    if (crowd.query)
    {
        int count = 0;
        findCorridorCorners(m->corridor, m->cornerPoints, m->cornerFlags, m->cornerHandles, &count, kMaxMemberCorners, *crowd.query);
        m->cornerCount = count;
    }
    return distanceAlongCorners(*m);
}

// Reuses the lowest free slot and grows only when all are taken: with 4 of 4 in use the capacity
// becomes 8 and the new index is 4. The obstacle starts zeroed, without size or velocity until the
// setters are called.
int addObstacle(dtCrowdSystem& crowd)
{
    int index = -1;
    if (crowd.obstacleCount < crowd.obstacleCapacity)
    {
        for (int i = 0; i < crowd.obstacleCapacity; ++i)
            if (!crowd.obstacleActive[i])
            {
                index = i;
                break;
            }
    }
    if (index < 0)
    {
        const int old = crowd.obstacleCapacity;
        if (!growObstacles(crowd, std::max(1, old * 2)))
            return -1;
        index = old;
    }
    std::memset(&crowd.obstacles[index], 0, sizeof(dtCrowdObstacle));
    crowd.obstacleActive[index] = 1;
    ++crowd.obstacleCount;
    return index;
}

// Only clears the flag; the old data stays in the slot until addObstacle zeroes it for the next
// user.
void removeObstacle(dtCrowdSystem& crowd, int* index)
{
    if (!index || *index < 0 || *index >= crowd.obstacleCapacity || !crowd.obstacleActive[*index])
        return;
    crowd.obstacleActive[*index] = 0;
    --crowd.obstacleCount;
    *index = -1;
}

// Like the other obstacle setters, ignores an index that is out of range or not in use.
void setObstaclePosition(dtCrowdSystem& crowd, int index, const float* position)
{
    if (index >= 0 && index < crowd.obstacleCapacity && crowd.obstacleActive[index])
        vcopy(crowd.obstacles[index].position, position);
}

void setObstacleVelocity(dtCrowdSystem& crowd, int index, const float* velocity)
{
    if (index >= 0 && index < crowd.obstacleCapacity && crowd.obstacleActive[index])
        vcopy(crowd.obstacles[index].velocity, velocity);
}

// Radius and height are stored as given, with no check like the one usableParams makes for
// members.
void setObstacleShape(dtCrowdSystem& crowd, int index, float radius, float height)
{
    if (index >= 0 && index < crowd.obstacleCapacity && crowd.obstacleActive[index])
    {
        crowd.obstacles[index].radius = radius;
        crowd.obstacles[index].height = height;
    }
}
} // namespace orvelnav
