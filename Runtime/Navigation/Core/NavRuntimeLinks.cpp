// Run-time off-mesh links (kept outside the tile blobs, in one pool per tile slot) and the run-time
// settings of baked off-mesh connections.

#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMesh.h"

// Keeps links added at run time in one pool per tile slot, beside the tile's own data. A pool has
// a list head per polygon, an array of link entries and an array of records, the last two recycled
// through index-based free lists. Adding a link snaps both ends to polygons, fills a record, and
// hangs entries on the record and on the polygons it joins; removal follows the record's own
// entries back to those polygons. A record's handle is the tile handle with a polygon index past
// the tile's last polygon, so path code can treat it like a polygon. The rest reads and alters
// settings of run-time and baked connections through such handles.
inline namespace orvelnav
{

// The step after the highest value gives 1, not 0, so zero can't appear after a bump.
void dtNavMesh::bumpChangeCounter()
{
    ++m_ChangeCounter;
    if (m_ChangeCounter == 0)
        m_ChangeCounter = 1;
}

// Grows an array of entries that chain through a "next" field to twice its capacity (4 at first).
template <typename T, typename NextOf>
static bool growPool(T*& array, uint32_t& capacity, uint32_t& freeHead, NextOf nextOf)
{
    // Capacities run 0, 4, 8, 16; the first test also catches a doubling that wraps round to a
    // smaller number.
    const uint32_t newCapacity = capacity ? capacity * 2 : 4;
    if (newCapacity <= capacity || newCapacity > 0x10000000u)
        return false;
    T* grown = static_cast<T*>(navRealloc(array, sizeof(T) * size_t(newCapacity)));
    if (!grown)
        return false;
    std::memset(grown + capacity, 0, sizeof(T) * size_t(newCapacity - capacity));
    // Growing from 4 to 8 chains the new entries 4, 5, 6, 7 and ends the chain after 7.
    for (uint32_t i = capacity; i < newCapacity; ++i)
        nextOf(grown[i]) = i + 1 < newCapacity ? i + 1 : kNullLink;
    array = grown;
    // The old free head is overwritten, so growth is right only when the free list is empty, as
    // both callers check first. Array, head and capacity change only once the memory is there.
    freeHead = capacity;
    capacity = newCapacity;
    return true;
}

// Takes the head of the free list, growing the array if there is none, and gives kNullLink when
// that fails. Growth may move the array, so callers must hold indices, not pointers, across this
// call.
static uint32_t takeEntry(dtTileLinkPool& pool)
{
    if (pool.linkFree == kNullLink && !growPool(pool.links, pool.linkCapacity, pool.linkFree, [](dtPolyLink& l) -> uint32_t& { return l.next; }))
        return kNullLink;
    const uint32_t i = pool.linkFree;
    pool.linkFree = pool.links[i].next;
    pool.links[i].next = kNullLink;
    return i;
}

static uint32_t takeRecord(dtTileLinkPool& pool)
{
    if (pool.recordFree == kNullLink &&
        !growPool(pool.records, pool.recordCapacity, pool.recordFree, [](dtDynamicLink& r) -> uint32_t& { return r.nextLive; }))
        return kNullLink;
    const uint32_t i = pool.recordFree;
    pool.recordFree = pool.records[i].nextLive;
    pool.records[i].nextLive = kNullLink;
    return i;
}

// Puts the whole of both arrays on the free lists while keeping their memory. Polygon heads are
// not touched here, so a caller has to clear them too, or they would lead into free entries.
static void rebuildFreeLists(dtTileLinkPool& pool)
{
    for (uint32_t i = 0; i < pool.linkCapacity; ++i)
        pool.links[i].next = i + 1 < pool.linkCapacity ? i + 1 : kNullLink;
    pool.linkFree = pool.linkCapacity ? 0 : kNullLink;
    for (uint32_t i = 0; i < pool.recordCapacity; ++i)
    {
        pool.records[i].nextLive = i + 1 < pool.recordCapacity ? i + 1 : kNullLink;
        pool.records[i].firstLink = kNullLink;
    }
    pool.recordFree = pool.recordCapacity ? 0 : kNullLink;
    pool.liveHead = kNullLink;
}

dtNavStatus dtNavMesh::resetTileLinkPool(uint32_t slotIndex, int polyCount)
{
    dtTileLinkPool& pool = m_Pools[slotIndex];
    // Asks for at least one element, so a tile without polygons doesn't make a zero-byte request
    // whose null result would read as out of memory.
    uint32_t* heads = static_cast<uint32_t*>(navRealloc(pool.heads, sizeof(uint32_t) * size_t(polyCount > 0 ? polyCount : 1)));
    if (!heads)
        return kNavFailure | kNavOutOfMemory;
    pool.heads = heads;
    // This count must equal the one in the tile's header: handles of run-time links are built from
    // this one but taken apart with the header's.
    pool.polyCount = polyCount;
    for (int i = 0; i < polyCount; ++i)
        pool.heads[i] = kNullLink;
    rebuildFreeLists(pool);
    return kNavSuccess;
}

void dtNavMesh::resetAllRuntimeLinks()
{
    for (int s = 0; s < m_SlotCount; ++s)
    {
        dtTileLinkPool& pool = m_Pools[s];
        for (int i = 0; i < pool.polyCount; ++i)
            pool.heads[i] = kNullLink;
        rebuildFreeLists(pool);
    }
    bumpChangeCounter();
}

// Undoes the handle arithmetic of addRuntimeLink: with 120 polygons in the tile, polygon index 123
// is record 3. It tests the range only, not whether the record is in use.
bool dtNavMesh::splitRuntimeHandle(dtPolyHandle handle, uint32_t& slotIndex, uint32_t& record) const
{
    const dtMeshTile* tile = tileOfHandle(handle);
    if (!tile || !tile->header)
        return false;
    slotIndex = slotIndexOf(handle);
    const uint32_t poly = polyIndexOf(handle);
    const dtTileLinkPool& pool = m_Pools[slotIndex];
    if (poly < uint32_t(tile->header->polyCount))
        return false;
    record = poly - uint32_t(tile->header->polyCount);
    return record < pool.recordCapacity;
}

// The pointer holds until the slot's record array next grows.
dtDynamicLink* dtNavMesh::runtimeLinkOfHandle(dtPolyHandle handle) const
{
    uint32_t slotIndex, record;
    if (!splitRuntimeHandle(handle, slotIndex, record))
        return nullptr;
    return &m_Pools[slotIndex].records[record];
}

// Returns 0 on any failure, with no link left behind. The start decides which tile owns the
// record; the end may lie in that tile or in a neighbouring cell, on layer 0 in both cases.
dtPolyHandle dtNavMesh::addRuntimeLink(const float* start, const float* end, uint32_t userValue, bool bidirectional, int area)
{
    if (m_TileCount == 0 || m_TileWidth <= 0.0f || m_TileDepth <= 0.0f)
        return 0;
    // Rounding down matters left of the origin: a quotient of -0.5 is cell -1, while a plain cast
    // to int would give 0.
    const float cx = std::floor((start[0] - m_Origin[0]) / m_TileWidth);
    const float cz = std::floor((start[2] - m_Origin[2]) / m_TileDepth);
    // Written as a negated "less than" so that NaN fails as well; the bound keeps the casts below
    // inside the range of int.
    if (!(std::fabs(cx) < 2.0e9f) || !(std::fabs(cz) < 2.0e9f))
        return 0;
    dtMeshTile* startTile = tileAtCell(int(cx), int(cz), 0);
    if (!startTile)
        return 0;
    const int endDirection = directionOfPoint(end, startTile->header->boundsMin, startTile->header->boundsMax);
    dtMeshTile* endTile = startTile;
    // 255 means the end is inside the start tile's bounds. Otherwise only the next cell in that
    // direction is tried, so an end farther away fails the snapping tests below.
    if (endDirection != 255)
    {
        dtMeshTile* beside[32];
        const int count = tilesBesideCell(startTile->header->x, startTile->header->y, endDirection, beside, 32);
        endTile = nullptr;
        for (int i = 0; i < count && !endTile; ++i)
            if (beside[i]->header->layer == 0)
                endTile = beside[i];
        if (!endTile)
            return 0;
    }
    const float r = startTile->header->agentRadius;
    const float c = startTile->header->agentClimb;
    const float ext[3] = {r, c, r};
    float snappedStart[3], snappedEnd[3];
    const dtPolyHandle startPoly = findNearestPolyInTile(startTile, start, ext, snappedStart);
    const dtPolyHandle endPoly = findNearestPolyInTile(endTile, end, ext, snappedEnd);
    if (!startPoly || !endPoly)
        return 0;
    // The search box is square but the permitted offset is a circle. With a radius of 0.5, an
    // offset of 0.4 in both x and z is inside the box, yet 0.32 exceeds 0.25 and the link is
    // refused.
    if (vdistSqrXZ(start, snappedStart) > r * r || std::fabs(start[1] - snappedStart[1]) > c)
        return 0;
    if (vdistSqrXZ(end, snappedEnd) > r * r || std::fabs(end[1] - snappedEnd[1]) > c)
        return 0;

    const uint32_t startSlot = uint32_t(startTile - m_Tiles);
    const uint32_t endSlot = uint32_t(endTile - m_Tiles);
    dtTileLinkPool& pool = m_Pools[startSlot];
    dtTileLinkPool& endPool = m_Pools[endSlot];
    const uint32_t record = takeRecord(pool);
    if (record == kNullLink)
        return 0;
    // The record's handle must fit the polygon bits of a handle.
    if (m_PolyBits < 32 && uint64_t(pool.polyCount) + record >= (1ull << m_PolyBits))
    {
        // The record is not yet live and has no entries, so handing it back to the free list is
        // enough. With 10 polygon bits and 1020 polygons, record 4 would need index 1024 and ends
        // up here.
        pool.records[record].nextLive = pool.recordFree;
        pool.recordFree = record;
        return 0;
    }
    dtDynamicLink& link = pool.records[record];
    // A recycled record still holds its former values. Zero is a valid entry index, so firstLink
    // needs its explicit kNullLink below.
    std::memset(&link, 0, sizeof(link));
    vcopy(link.requestedStart, start);
    vcopy(link.requestedEnd, end);
    link.radius = r;
    link.costOverride = -1.0f;
    link.bidirectional = bidirectional ? 1 : 0;
    link.endDirection = uint8_t(endDirection);
    link.userValue = userValue;
    link.firstLink = kNullLink;
    vcopy(link.snappedStart, snappedStart);
    vcopy(link.snappedEnd, snappedEnd);
    // Area 3 gives flag bit 8; an area outside 0 to 31 gives no flags, as the shift would be
    // undefined there.
    link.flags = area >= 0 && area < 32 ? (1u << area) : 0u;
    link.area = uint8_t(area);
    // From here on the record is on the live list, which releaseRuntimeLink needs in order to undo
    // a later failure.
    link.nextLive = pool.liveHead;
    pool.liveHead = record;
    const dtPolyHandle handle = tileHandle(startTile) | dtPolyHandle(uint32_t(pool.polyCount) + record);

    // Puts a new entry in front of a list. The entry is taken before the head is changed, so a
    // failure leaves the list as it was.
    auto push = [](dtTileLinkPool& into, uint32_t& head, dtPolyHandle target, uint8_t endByte, uint8_t side) {
        const uint32_t i = takeEntry(into);
        if (i == kNullLink)
            return false;
        dtPolyLink& e = into.links[i];
        e.target = target;
        e.edge = endByte;
        e.side = side;
        e.portalStart = e.portalEnd = 0;
        e.next = head;
        head = i;
        return true;
    };
    // A pool that cannot grow fails the whole link: what was added is taken back.
    // (The record's entries are re-read through the pool each time: growth may move the array.)
    bool ok = push(pool, pool.records[record].firstLink, startPoly, 0, kSideInTile);
    if (ok)
    {
        // The record's own list names both ends, even for a one-way link, because removal and
        // offMeshEndPoints depend on it.
        uint32_t head = pool.records[record].firstLink;
        ok = push(pool, head, endPoly, 1, kSideInTile);
        pool.records[record].firstLink = head;
    }
    if (ok)
    {
        // This entry leads from the start polygon to the link; without it the link could not be
        // entered.
        uint32_t head = pool.heads[polyIndexOf(startPoly)];
        ok = push(pool, head, handle, 0, kSideInTile);
        pool.heads[polyIndexOf(startPoly)] = head;
    }
    if (ok && bidirectional)
    {
        // An end in the start tile keeps the in-tile side, so erasing a neighbour never drops it.
        const uint8_t side = endDirection == 255 ? kSideInTile : uint8_t((endDirection + 4) % 8);
        // A one-way link gets no entry on its end polygon and so can't be entered from there. Here
        // the side points back to the start tile: an end in direction 2 stores side 6, which
        // dropTileRuntimeLinks looks for when the start tile goes.
        uint32_t head = endPool.heads[polyIndexOf(endPoly)];
        ok = push(endPool, head, handle, 1, side);
        endPool.heads[polyIndexOf(endPoly)] = head;
    }
    if (!ok)
    {
        // Works on a half-built link too, since it follows only the entries that exist and finds
        // nothing to drop on a polygon not yet joined.
        releaseRuntimeLink(startSlot, record);
        return 0;
    }
    bumpChangeCounter();
    return handle;
}

// Removes every entry of the polygon that leads to the target, not just the first, so a link with
// both ends on one polygon is cleared in one pass.
void dtNavMesh::dropLinksTo(dtPolyHandle polyHandle, dtPolyHandle target)
{
    const dtMeshTile* tile = tileOfHandle(polyHandle);
    if (!tile || !tile->header)
        return;
    dtTileLinkPool& pool = m_Pools[slotIndexOf(polyHandle)];
    const uint32_t poly = polyIndexOf(polyHandle);
    // A slot whose tile was dropped has a count of 0 and no heads array, and is turned away here.
    if (poly >= uint32_t(pool.polyCount))
        return;
    uint32_t previous = kNullLink;
    uint32_t i = pool.heads[poly];
    while (i != kNullLink)
    {
        // Read first, because freeing the entry reuses its next field for the free list.
        const uint32_t next = pool.links[i].next;
        if (pool.links[i].target == target)
        {
            if (previous == kNullLink)
                pool.heads[poly] = next;
            else
                pool.links[previous].next = next;
            pool.links[i].next = pool.linkFree;
            pool.linkFree = i;
        }
        else
            previous = i;
        i = next;
    }
}

void dtNavMesh::releaseRuntimeLink(uint32_t slotIndex, uint32_t record)
{
    dtTileLinkPool& pool = m_Pools[slotIndex];
    // Must match the handle stored in the polygons' entries, so the pool's polygon count may not
    // change before its links are released.
    const dtPolyHandle handle = tileHandle(&m_Tiles[slotIndex]) | dtPolyHandle(uint32_t(pool.polyCount) + record);
    uint32_t i = pool.records[record].firstLink;
    while (i != kNullLink)
    {
        const dtPolyHandle target = pool.links[i].target;
        const uint32_t next = pool.links[i].next;
        // The end polygon may be in another tile; dropLinksTo finds that pool from the target and
        // returns the entry there, while the record's own entry goes back to this pool.
        dropLinksTo(target, handle);
        pool.links[i].next = pool.linkFree;
        pool.linkFree = i;
        i = next;
    }
    pool.records[record].firstLink = kNullLink;
    uint32_t previous = kNullLink;
    for (uint32_t r = pool.liveHead; r != kNullLink; previous = r, r = pool.records[r].nextLive)
    {
        if (r != record)
            continue;
        if (previous == kNullLink)
            pool.liveHead = pool.records[r].nextLive;
        else
            pool.records[previous].nextLive = pool.records[r].nextLive;
        break;
    }
    // nextLive also chains the free records, so the record has to leave the live list before this
    // write.
    pool.records[record].nextLive = pool.recordFree;
    pool.recordFree = record;
}

void dtNavMesh::removeRuntimeLink(dtPolyHandle handle)
{
    uint32_t slotIndex, record;
    if (!splitRuntimeHandle(handle, slotIndex, record))
        return;
    if (m_Pools[slotIndex].records[record].firstLink == kNullLink)
        return; // already removed (or never made)
    releaseRuntimeLink(slotIndex, record);
    bumpChangeCounter();
}

// Needs the tile's header still in place, since its cell coordinates lead to the neighbours that
// hold entries for links starting here.
void dtNavMesh::dropTileRuntimeLinks(uint32_t slotIndex)
{
    const dtMeshTile* tile = &m_Tiles[slotIndex];
    if (tile->header)
    {
        dtMeshTile* beside[32];
        for (int d = 0; d < 8; ++d)
        {
            // Seen from a neighbour in direction d, this tile lies the opposite way: for d = 1 the
            // entries to drop carry side 5. In-tile entries carry 255 and stay.
            const uint8_t side = uint8_t((d + 4) % 8);
            const int count = tilesBesideCell(tile->header->x, tile->header->y, d, beside, 32);
            for (int k = 0; k < count; ++k)
            {
                dtTileLinkPool& pool = m_Pools[beside[k] - m_Tiles];
                for (int p = 0; p < pool.polyCount; ++p)
                {
                    uint32_t previous = kNullLink;
                    uint32_t i = pool.heads[p];
                    while (i != kNullLink)
                    {
                        const uint32_t next = pool.links[i].next;
                        if (pool.links[i].side == side)
                        {
                            if (previous == kNullLink)
                                pool.heads[p] = next;
                            else
                                pool.links[previous].next = next;
                            pool.links[i].next = pool.linkFree;
                            pool.linkFree = i;
                        }
                        else
                            previous = i;
                        i = next;
                    }
                }
            }
        }
    }
    // The entry and record arrays stay allocated for the slot's next tile; resetTileLinkPool
    // rebuilds their free lists.
    dtTileLinkPool& pool = m_Pools[slotIndex];
    pool.polyCount = 0;
    navFree(pool.heads);
    pool.heads = nullptr;
    pool.liveHead = kNullLink;
}

// Serves both kinds of handle: a tile polygon gives its links, a run-time link gives its two ends.
// The handle must belong to the given tile, as only its polygon index is used.
const dtPolyLink* dtNavMesh::firstRuntimeLink(const dtMeshTile* tile, dtPolyHandle handle) const
{
    if (!tile || !tile->header)
        return nullptr;
    const dtTileLinkPool& pool = m_Pools[tile - m_Tiles];
    const uint32_t poly = polyIndexOf(handle);
    uint32_t first = kNullLink;
    if (poly < uint32_t(pool.polyCount))
        first = pool.heads[poly];
    else if (poly < uint32_t(tile->header->polyCount))
        return nullptr;
    else
    {
        const uint32_t record = poly - uint32_t(tile->header->polyCount);
        if (record >= pool.recordCapacity)
            return nullptr;
        first = pool.records[record].firstLink;
    }
    return first == kNullLink ? nullptr : &pool.links[first];
}

// Entries chain by index within one pool, so the tile must be the one the entry came from.
const dtPolyLink* dtNavMesh::nextRuntimeLink(const dtMeshTile* tile, const dtPolyLink* entry) const
{
    if (!tile || !entry || entry->next == kNullLink)
        return nullptr;
    return &m_Pools[tile - m_Tiles].links[entry->next];
}

bool dtNavMesh::hasRuntimeLinkTo(dtPolyHandle polyHandle, dtPolyHandle linkHandle) const
{
    // True also when the question doesn't apply: only a tile polygon paired with a run-time link
    // handle can give false.
    if (!runtimeLinkOfHandle(linkHandle) || runtimeLinkOfHandle(polyHandle))
        return true;
    const dtMeshTile* tile = tileOfHandle(polyHandle);
    for (const dtPolyLink* e = firstRuntimeLink(tile, polyHandle); e; e = nextRuntimeLink(tile, e))
        if (e->target == linkHandle)
            return true;
    return false;
}

// Orders the end points by direction of travel, judged by the polygon the path comes from.
dtNavStatus dtNavMesh::offMeshEndPoints(dtPolyHandle previous, dtPolyHandle handle, float* start, float* end) const
{
    if (const dtDynamicLink* link = runtimeLinkOfHandle(handle))
    {
        const dtMeshTile* tile = tileOfHandle(handle);
        for (const dtPolyLink* e = firstRuntimeLink(tile, handle); e; e = nextRuntimeLink(tile, e))
        {
            // The entry that leads back to the previous polygon tells which end is entered: edge 0
            // is the start, edge 1 the end and so the reverse order.
            if (e->target != previous)
                continue;
            if (e->edge == 0)
            {
                vcopy(start, link->snappedStart);
                vcopy(end, link->snappedEnd);
                return kNavSuccess;
            }
            if (e->edge == 1)
            {
                vcopy(start, link->snappedEnd);
                vcopy(end, link->snappedStart);
                return kNavSuccess;
            }
            return kNavFailure;
        }
        return kNavFailure;
    }
    const dtMeshTile* tile;
    const dtMeshPoly* poly;
    if (navFailed(resolveHandle(handle, &tile, &poly)) || !poly->isOffMesh())
        return kNavFailure;
    int first = 0, second = 1;
    for (uint32_t i = poly->firstLink; i != kNullLink; i = tile->links[i].next)
    {
        if (tile->links[i].edge != 0)
            continue;
        // The link with edge 0 leads to the polygon at vertex 0. If the path didn't come from
        // there, it entered at vertex 1 and the ends swap; with no such link the stored order
        // stands.
        if (tile->links[i].target != previous)
        {
            first = 1;
            second = 0;
        }
        break;
    }
    vcopy(start, polyVertex(tile, poly, first));
    vcopy(end, polyVertex(tile, poly, second));
    return kNavSuccess;
}

const dtOffMeshRecord* dtNavMesh::offMeshRecordOf(dtPolyHandle handle) const
{
    const dtMeshTile* tile;
    const dtMeshPoly* poly;
    if (navFailed(resolveHandle(handle, &tile, &poly)) || !poly->isOffMesh())
        return nullptr;
    // Off-mesh polygons follow the ground polygons in the order of their records: if the first is
    // polygon 10, polygon 12 has record 2.
    const int index = int(polyIndexOf(handle)) - tile->header->firstOffMeshPoly;
    if (index < 0 || index >= tile->header->offMeshCount)
        return nullptr;
    return &tile->offMesh[index];
}

dtNavStatus dtNavMesh::setOffMeshActive(dtPolyHandle handle, int active)
{
    if (!offMeshRecordOf(handle))
        return kNavFailure;
    dtMeshPoly* poly = &tileOfHandle(handle)->polys[polyIndexOf(handle)];
    const int area = poly->area();
    // Only the value 1 activates; anything else clears the flags. Area 5 gives 0x20, and areas
    // from 32 up have no bit.
    poly->flags = active == 1 && area < 32 ? (1u << area) : 0u;
    bumpChangeCounter();
    return kNavSuccess;
}

dtNavStatus dtNavMesh::setOffMeshCost(dtPolyHandle handle, float cost)
{
    // A negative cost or NaN fails the comparison and becomes -1, the mark for no override.
    const float stored = cost >= 0.0f ? cost : -1.0f;
    if (dtDynamicLink* link = runtimeLinkOfHandle(handle))
    {
        link->costOverride = stored;
        bumpChangeCounter();
        return kNavSuccess;
    }
    const dtOffMeshRecord* record = offMeshRecordOf(handle);
    if (!record)
        return kNavFailure;
    const_cast<dtOffMeshRecord*>(record)->costOverride = stored;
    bumpChangeCounter();
    return kNavSuccess;
}

dtNavStatus dtNavMesh::setOffMeshUserValue(dtPolyHandle handle, uint32_t value)
{
    const dtOffMeshRecord* record = offMeshRecordOf(handle);
    if (!record)
        return kNavFailure;
    const_cast<dtOffMeshRecord*>(record)->userValue = value;
    return kNavSuccess;
}

dtNavStatus dtNavMesh::getOffMeshUserValue(dtPolyHandle handle, uint32_t* value) const
{
    if (const dtDynamicLink* link = runtimeLinkOfHandle(handle))
    {
        if (value)
            *value = link->userValue;
        return kNavSuccess;
    }
    const dtOffMeshRecord* record = offMeshRecordOf(handle);
    if (!record)
        return kNavFailure;
    if (value)
        *value = record->userValue;
    return kNavSuccess;
}

int dtNavMesh::offMeshIndexOfHandle(dtPolyHandle handle) const
{
    if (!offMeshRecordOf(handle))
        return -1;
    return int(polyIndexOf(handle)) - tileOfHandle(handle)->header->firstOffMeshPoly;
}

// The reverse of offMeshIndexOfHandle. Only the slot is checked, so the index must be below the
// tile's off-mesh count.
dtPolyHandle dtNavMesh::offMeshHandle(int slotIndex, int index) const
{
    const dtMeshTile* tile = slot(slotIndex);
    if (!tile || !tile->header)
        return 0;
    return encodeHandle(tile->salt, uint32_t(slotIndex), uint32_t(index + tile->header->firstOffMeshPoly));
}
} // namespace orvelnav
