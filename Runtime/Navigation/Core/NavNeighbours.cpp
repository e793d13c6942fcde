// Nearby walls, the members' hash grid, neighbour gathering and the set of links in use.

#include "Runtime/Navigation/Core/NavNeighbours.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavGeometry.h"

inline namespace orvelnav
{
// The very large centre makes the distance test in refreshNearbyWalls pass, so walls are gathered
// afresh once they are wanted again.
void resetWalls(dtNearbyWalls& walls)
{
    walls.count = 0;
    vset(walls.centre, kNavFloatMax, kNavFloatMax, kNavFloatMax);
}

// Keeps the list sorted by squared distance, nearest first; when it is full, the farthest wall
// gives way to a nearer one.
void addWall(dtNearbyWalls& walls, float distanceSqr, const float* segment)
{
    dtWallSegment s;
    vcopy(s.start, segment);
    vcopy(s.end, segment + 3);
    s.distanceSqr = distanceSqr;
    if (walls.count == 0)
    {
        walls.segments[0] = s;
        walls.count = 1;
        return;
    }
    // The last entry is the farthest, so a wall no nearer goes at the end, or is dropped if the
    // list is full.
    if (distanceSqr >= walls.segments[walls.count - 1].distanceSqr)
    {
        if (walls.count < kMaxNearbyWalls)
            walls.segments[walls.count++] = s;
        return;
    }
    int at = 0;
    while (at < walls.count && walls.segments[at].distanceSqr < distanceSqr)
        ++at;
    // Starting no higher than the last slot makes a full list lose its farthest wall instead of
    // writing past the end. With room to spare, adding 2 to distances 1, 4, 9 gives at = 1 and
    // keep = 3: 9 and 4 move up and 2 lands in slot 1.
    const int keep = std::min(walls.count, kMaxNearbyWalls - 1);
    for (int i = keep; i > at; --i)
        walls.segments[i] = walls.segments[i - 1];
    walls.segments[at] = s;
    walls.count = std::min(walls.count + 1, kMaxNearbyWalls);
}

void updateWalls(dtNearbyWalls& walls, dtPolyHandle handle, const float* position, float range, dtNavMeshQuery& query,
                 const dtQueryFilter& filter)
{
    if (!handle)
    {
        resetWalls(walls);
        return;
    }
    walls.count = 0;
    vcopy(walls.centre, position);
    constexpr int kMaxLocal = 16, kMaxSegments = 18;
    dtPolyHandle polys[kMaxLocal];
    int np = 0;
    query.gatherLocalPolys(handle, position, range, filter, polys, nullptr, &np, kMaxLocal);
    const float rangeSqr = range * range;
    for (int i = 0; i < np; ++i)
    {
        float segs[kMaxSegments * 6];
        dtPolyHandle hs[kMaxSegments];
        int ns = 0;
        query.polyWallSegments(polys[i], filter, segs, hs, &ns, kMaxSegments);
        for (int k = 0; k < ns; ++k)
        {
            // An edge into a polygon the filter admits can be crossed, so it is no wall; an edge
            // with no neighbour, or one the filter bars, counts.
            if (hs[k] && query.passesFilter(hs[k], filter))
                continue;
            float t;
            const float d = distToSegmentXZ(position, &segs[k * 6], &segs[k * 6 + 3], t);
            if (d <= rangeSqr)
                addWall(walls, d, &segs[k * 6]);
        }
    }
}

void refreshNearbyWalls(dtNearbyWalls& walls, const dtAgentCorridor& corridor, int cornerCount, uint8_t firstCornerFlags,
                        const float* velocity, float radius, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    // The empty test must come first, since first() and last() are read next.
    if (corridor.count == 0 || corridor.first() == corridor.last() ||
        (cornerCount > 0 && (firstCornerFlags & (kStraightEnd | kStraightOffMesh))))
    {
        resetWalls(walls);
        return;
    }
    // Two time units of travel plus the radius: speed 3 and radius 0.5 give 6.5, so walls are
    // gathered again once the agent is 1.625 from the last centre. Until then the old list and its
    // distances stay.
    const float range = 2.0f * std::sqrt(vdot(velocity, velocity)) + radius;
    const float quarter = range * 0.25f;
    if (vdistSqrXZ(walls.centre, corridor.position) >= quarter * quarter)
        updateWalls(walls, corridor.first(), corridor.position, range, query, filter);
}

// Overwrites the pointers without freeing them, so a grid already holding buffers must go through
// freeHashGrid first.
bool initHashGrid(dtAgentHashGrid& grid, int capacity)
{
    std::memset(&grid, 0, sizeof(grid));
    capacity = std::clamp(capacity, 1, 65535);
    // A power of two lets bucketOf use a mask: capacity 100 gives 128 buckets.
    int buckets = 1;
    while (buckets < capacity)
        buckets <<= 1;
    grid.items = static_cast<dtHashGridItem*>(navAlloc(size_t(capacity) * sizeof(dtHashGridItem)));
    grid.buckets = static_cast<uint16_t*>(navAlloc(size_t(buckets) * sizeof(uint16_t)));
    if (!grid.items || !grid.buckets)
    {
        freeHashGrid(grid);
        return false;
    }
    grid.capacity = capacity;
    grid.bucketCount = buckets;
    resetHashGrid(grid, 1.0f, 1.0f);
    return true;
}

void freeHashGrid(dtAgentHashGrid& grid)
{
    navFree(grid.items);
    navFree(grid.buckets);
    grid.items = nullptr;
    grid.buckets = nullptr;
    grid.capacity = grid.bucketCount = grid.used = 0;
}

void resetHashGrid(dtAgentHashGrid& grid, float cellX, float cellZ)
{
    // A cell of no size (members of zero radius standing still) would divide by zero: one unit.
    if (!(cellX > 0.0f) || !std::isfinite(cellX))
        cellX = 1.0f;
    if (!(cellZ > 0.0f) || !std::isfinite(cellZ))
        cellZ = 1.0f;
    std::fill(grid.buckets, grid.buckets + grid.bucketCount, kHashGridEmpty);
    grid.used = 0;
    // Inverted bounds: a query on an empty grid gets x0 = 65535 and x1 = -65535 and returns 0 at
    // once.
    grid.minX = grid.minZ = 0xFFFF;
    grid.maxX = grid.maxZ = -0xFFFF;
    grid.invCellX = 1.0f / cellX;
    grid.invCellZ = 1.0f / cellZ;
}

namespace
{
// Floors rather than truncates, so -0.5 with inverse 1 is cell -1, not 0. The limits keep the
// result within the int16_t that hashGridInsert casts it to.
int cellOf(float v, float inverse)
{
    const float c = std::floor(v * inverse);
    if (!(c > -32767.0f)) // also catches NaN
        return -32767;
    return c < 32767.0f ? int(c) : 32767;
}

uint32_t bucketOf(const dtAgentHashGrid& grid, int x, int z)
{
    return ((uint32_t(x) * 73856093u) ^ (uint32_t(z) * 19349663u)) & uint32_t(grid.bucketCount - 1);
}
} // namespace

void hashGridInsert(dtAgentHashGrid& grid, uint16_t id, float minX, float minZ, float maxX, float maxZ)
{
    const int x0 = cellOf(minX, grid.invCellX), x1 = cellOf(maxX, grid.invCellX);
    const int z0 = cellOf(minZ, grid.invCellZ), z1 = cellOf(maxZ, grid.invCellZ);
    grid.minX = std::min(grid.minX, x0);
    grid.minZ = std::min(grid.minZ, z0);
    grid.maxX = std::max(grid.maxX, x1);
    grid.maxZ = std::max(grid.maxZ, z1);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            // When the items run out, the remaining cells are skipped without a report, so the
            // body is found only through cells already stored.
            if (grid.used >= grid.capacity)
                return;
            const uint16_t i = uint16_t(grid.used++);
            dtHashGridItem& item = grid.items[i];
            const uint32_t b = bucketOf(grid, x, z);
            item.id = id;
            item.cellX = int16_t(x);
            item.cellZ = int16_t(z);
            item.next = grid.buckets[b];
            grid.buckets[b] = i;
        }
}

// Bit 0 of directions scans x from high to low, bit 1 does the same for z. The order matters
// because the scan stops once max ids are found.
int hashGridQuery(const dtAgentHashGrid& grid, float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int max, uint32_t directions)
{
    const int x0 = std::max(cellOf(minX, grid.invCellX), grid.minX), x1 = std::min(cellOf(maxX, grid.invCellX), grid.maxX);
    const int z0 = std::max(cellOf(minZ, grid.invCellZ), grid.minZ), z1 = std::min(cellOf(maxZ, grid.invCellZ), grid.maxZ);
    if (x0 > x1 || z0 > z1 || max <= 0)
        return 0;
    int n = 0;
    // A body is stored once per cell, so repeats arise only when several cells are read; a single
    // cell needs no search for them.
    const bool single = x0 == x1 && z0 == z1;
    for (int zi = 0; zi <= z1 - z0; ++zi)
    {
        const int z = (directions & 2) ? z1 - zi : z0 + zi;
        for (int xi = 0; xi <= x1 - x0; ++xi)
        {
            const int x = (directions & 1) ? x1 - xi : x0 + xi;
            for (uint16_t i = grid.buckets[bucketOf(grid, x, z)]; i != kHashGridEmpty; i = grid.items[i].next)
            {
                const dtHashGridItem& item = grid.items[i];
                if (item.cellX != x || item.cellZ != z) // another cell sharing the bucket
                    continue;
                if (!single && std::find(ids, ids + n, item.id) != ids + n)
                    continue;
                ids[n++] = item.id;
                if (n >= max)
                    return n;
            }
        }
    }
    return n;
}

namespace
{
// Bounds the body's path over two time units, the same horizon gatherNeighbours applies. Position
// 1, velocity 3 and radius 0.5 give 0.5 to 7.5.
void sweptBox(const dtNeighbourBody& b, float* lo, float* hi)
{
    const float ex = b.position[0] + 2.0f * b.velocity[0], ez = b.position[2] + 2.0f * b.velocity[2];
    lo[0] = std::min(b.position[0], ex) - b.radius;
    lo[1] = std::min(b.position[2], ez) - b.radius;
    hi[0] = std::max(b.position[0], ex) + b.radius;
    hi[1] = std::max(b.position[2], ez) + b.radius;
}
} // namespace

void buildHashGrid(dtAgentHashGrid& grid, const dtNeighbourBody* members, int memberCount, const dtNeighbourBody* obstacles,
                   int obstacleCount)
{
    // Cells are as wide as the widest swept box, so apart from rounding a box meets at most two
    // cells along an axis, four in all. Radius 0.5 with x speed 3 asks for a width of 7.
    float cellX = 0.0f, cellZ = 0.0f;
    auto widen = [&](const dtNeighbourBody& b) {
        cellX = std::max(cellX, 2.0f * b.radius + 2.0f * std::fabs(b.velocity[0]));
        cellZ = std::max(cellZ, 2.0f * b.radius + 2.0f * std::fabs(b.velocity[2]));
    };
    for (int i = 0; i < memberCount; ++i)
        widen(members[i]);
    for (int j = 0; j < obstacleCount; ++j)
        widen(obstacles[j]);
    resetHashGrid(grid, cellX, cellZ);
    float lo[2], hi[2];
    for (int i = 0; i < memberCount; ++i)
    {
        sweptBox(members[i], lo, hi);
        hashGridInsert(grid, uint16_t(i), lo[0], lo[1], hi[0], hi[1]);
    }
    for (int j = 0; j < obstacleCount; ++j)
    {
        sweptBox(obstacles[j], lo, hi);
        // Obstacle ids follow the members': with 10 members, obstacle 2 is id 12. Ids are 16-bit,
        // so both counts together must not exceed 65536, and gatherNeighbours needs the same
        // memberCount to decode them.
        hashGridInsert(grid, uint16_t(memberCount + j), lo[0], lo[1], hi[0], hi[1]);
    }
}

void gatherNeighbours(int self, const dtAgentHashGrid& grid, const dtNeighbourBody* members, int memberCount,
                      const dtNeighbourBody* obstacles, int obstacleCount, dtNeighbourList& out)
{
    out.count = 0;
    const dtNeighbourBody& a = members[self];
    float lo[2], hi[2];
    sweptBox(a, lo, hi);
    constexpr int kMaxIds = 64;
    uint16_t ids[kMaxIds];
    // The scan runs the way the body moves, so if the 64 ids fill up, far cells are the ones left
    // unread.
    const uint32_t directions = (a.velocity[0] < 0.0f ? 1u : 0u) | (a.velocity[2] < 0.0f ? 2u : 0u);
    const int n = hashGridQuery(grid, lo[0], lo[1], hi[0], hi[1], ids, kMaxIds, directions);

    dtNeighbour kept[kMaxIds];
    int nk = 0;
    for (int i = 0; i < n; ++i)
    {
        const int id = ids[i];
        const dtNeighbourBody* o;
        if (id < memberCount)
        {
            // Members with a lower priority value are ignored; equal values see each other.
            if (id == self || members[id].priority < a.priority)
                continue;
            o = &members[id];
        }
        else if (id - memberCount < obstacleCount)
            o = &obstacles[id - memberCount];
        else
            continue;
        if (o->position[1] > a.position[1] + a.height || o->position[1] + o->height < a.position[1])
            continue;
        const float dx = o->position[0] - a.position[0], dz = o->position[2] - a.position[2];
        const float d = std::sqrt(dx * dx + dz * dz);
        const float gap = d - o->radius - a.radius;
        float time = 0.0f;
        if (gap > 1e-5f)
        {
            // This is gap over closing speed, as the divisor is that speed times d. Distance 5,
            // radii 0.5 each and closing at 2 give 5 * 4 / 10 = 2, just kept. Bodies already
            // touching skip this and keep time 0.
            time = d * gap / (dz * (a.velocity[2] - o->velocity[2]) + dx * (a.velocity[0] - o->velocity[0]));
            // The negated test also rejects NaN; bodies moving apart give a negative time, and a
            // zero divisor an infinite one.
            if (!(time >= 0.0f && time <= 2.0f))
                continue;
        }
        // Insert by time, after entries of the same time (query order breaks ties).
        int at = nk;
        while (at > 0 && kept[at - 1].time > time)
        {
            kept[at] = kept[at - 1];
            --at;
        }
        kept[at] = {uint16_t(id), time};
        ++nk;
    }
    // Cutting after the sort means the earliest contacts survive.
    out.count = std::min(nk, kMaxNeighbours);
    std::copy(kept, kept + out.count, out.items);
}

// Empties the set even when the buffer is kept. After a failed allocation capacity is 0, so
// insertOccupiedLink adds nothing.
bool resizeOccupiedLinks(dtOccupiedLinks& set, int capacity)
{
    set.count = 0;
    if (capacity == set.capacity && (set.links || capacity == 0))
        return true;
    navFree(set.links);
    set.links = nullptr;
    set.capacity = 0;
    if (capacity <= 0)
        return true;
    set.links = static_cast<dtPolyHandle*>(navAlloc(size_t(capacity) * sizeof(dtPolyHandle)));
    if (!set.links)
        return false;
    set.capacity = capacity;
    return true;
}

void freeOccupiedLinks(dtOccupiedLinks& set)
{
    navFree(set.links);
    set.links = nullptr;
    set.count = set.capacity = 0;
}

bool containsOccupiedLink(const dtOccupiedLinks& set, dtPolyHandle link) { return std::find(set.links, set.links + set.count, link) != set.links + set.count; }

// A duplicate link or a full set changes nothing, and the caller isn't told.
void insertOccupiedLink(dtOccupiedLinks& set, dtPolyHandle link)
{
    if (set.count < set.capacity && !containsOccupiedLink(set, link))
        set.links[set.count++] = link;
}

// Fills the gap with the last link, so order isn't kept: removing A from A, B, C leaves C, B. An
// unknown link changes nothing.
void removeOccupiedLink(dtOccupiedLinks& set, dtPolyHandle link)
{
    dtPolyHandle* at = std::find(set.links, set.links + set.count, link);
    if (at == set.links + set.count)
        return;
    *at = set.links[--set.count];
}
} // namespace orvelnav
