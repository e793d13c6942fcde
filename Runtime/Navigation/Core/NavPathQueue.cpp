/*
 * Runs path requests from many callers through one shared mesh query, spending a limited number of
 * search iterations per run. A request takes a free slot and gets a handle; runs step the searches
 * from the cursor onward, and the caller polls the status and takes the finished path, which frees
 * the slot. Since the query holds a single search, an unfinished one keeps the cursor on its slot.
 * Path buffers are allocated at initialisation and reused between requests, while debug snapshots
 * own their node arrays and pass them on when the result is taken.
 */
#include "Runtime/Navigation/Core/NavPathQueue.h"

#include <algorithm>
#include <cstring>

inline namespace orvelnav
{
namespace
{
dtPathRequestSlot* slotOf(dtPathRequestQueue& queue, dtPathRequestHandle handle)
{
    // Free slots hold handle 0, so looking it up would match one of them.
    if (handle == 0)
        return nullptr;
    for (dtPathRequestSlot& slot : queue.slots)
        if (slot.handle == handle)
            return &slot;
    return nullptr;
}

// Resets just the handle and the status. The path buffer, counters and snapshot stay, which lets
// takePathResult read the slot after freeing it and the next request reuse the buffer.
void freeSlot(dtPathRequestSlot& slot)
{
    slot.handle = 0;
    slot.status = 0;
}
} // namespace

// The request fields and the member index survive; clearing pointer and count together keeps the
// released array from being read or freed again.
void freeSearchSnapshot(dtSearchSnapshot& snapshot)
{
    navFree(snapshot.nodes);
    snapshot.nodes = nullptr;
    snapshot.nodeCount = 0;
}

bool captureSearchSnapshot(dtSearchSnapshot& snapshot, dtPolyHandle start, dtPolyHandle end, const float* startPos, const float* endPos,
                           dtNavMeshQuery& query)
{
    freeSearchSnapshot(snapshot);
    snapshot.start = start;
    snapshot.end = end;
    std::memcpy(snapshot.startPos, startPos, sizeof(snapshot.startPos));
    std::memcpy(snapshot.endPos, endPos, sizeof(snapshot.endPos));
    const dtSearchNodePool& pool = query.mainPool();
    // An empty pool counts as success: the snapshot then describes the request alone.
    if (pool.used == 0)
        return true;
    snapshot.nodes = static_cast<dtSnapshotNode*>(navAlloc(sizeof(dtSnapshotNode) * size_t(pool.used)));
    int* order = static_cast<int*>(navAlloc(sizeof(int) * size_t(pool.used))); // pool index -> snapshot index
    if (!snapshot.nodes || !order)
    {
        navFree(order);
        freeSearchSnapshot(snapshot);
        return false;
    }
    // Pool nodes that no bucket chain reaches keep -1, so a child of such a node is recorded as
    // having no parent.
    std::fill(order, order + pool.used, -1);
    int n = 0;
    // 0xFFFF ends a chain, and the bound on n keeps writes inside the array of pool.used entries.
    for (int b = 0; b < pool.bucketCount; ++b)
        for (uint16_t i = pool.buckets[b]; i != 0xFFFF && n < pool.used; i = pool.chain[i])
        {
            order[i] = n;
            std::memcpy(snapshot.nodes[n].position, pool.nodes[i].pos, sizeof(float) * 3);
            snapshot.nodes[n].parent = int(i); // translated below
            ++n;
        }
    // A second pass is needed because a parent may come later in bucket order than its child. Pool
    // parents are stored as index plus one, with 0 for none: parent value 4 means pool index 3,
    // and if order[3] is 7 the snapshot parent becomes 7.
    for (int k = 0; k < n; ++k)
    {
        const uint32_t parent = pool.nodes[snapshot.nodes[k].parent].parent();
        snapshot.nodes[k].parent = parent && int(parent - 1) < pool.used ? order[parent - 1] : -1;
    }
    snapshot.nodeCount = n;
    navFree(order);
    return true;
}

bool copySearchSnapshot(dtSearchSnapshot& to, const dtSearchSnapshot& from)
{
    // Copying onto itself must stop here, since the next step frees the target's nodes.
    if (&to == &from)
        return true;
    freeSearchSnapshot(to);
    to.memberIndex = from.memberIndex;
    to.start = from.start;
    to.end = from.end;
    std::memcpy(to.startPos, from.startPos, sizeof(to.startPos));
    std::memcpy(to.endPos, from.endPos, sizeof(to.endPos));
    if (from.nodeCount == 0)
        return true;
    to.nodes = static_cast<dtSnapshotNode*>(navAlloc(sizeof(dtSnapshotNode) * size_t(from.nodeCount)));
    // The count is still 0 from the freeing above, so a failed copy holds the request fields and
    // no nodes.
    if (!to.nodes)
        return false;
    std::memcpy(to.nodes, from.nodes, sizeof(dtSnapshotNode) * size_t(from.nodeCount));
    to.nodeCount = from.nodeCount;
    return true;
}

// Releases whatever the queue held, then allocates the query and one path buffer per slot. A
// failure part way releases everything again, so the queue is either fully usable or has no query,
// which the other functions test.
bool initPathQueue(dtPathRequestQueue& queue, int pathCapacity, int nodeCapacity, const dtNavMesh* mesh)
{
    freePathQueue(queue);
    queue.query = allocNavMeshQuery(mesh, nodeCapacity);
    if (!queue.query || pathCapacity <= 0)
    {
        freePathQueue(queue);
        return false;
    }
    queue.pathCapacity = pathCapacity;
    for (dtPathRequestSlot& slot : queue.slots)
    {
        slot.path = static_cast<dtPolyHandle*>(navAlloc(sizeof(dtPolyHandle) * size_t(pathCapacity)));
        if (!slot.path)
        {
            freePathQueue(queue);
            return false;
        }
    }
    queue.cursor = 0;
    return true;
}

// nextHandle is left as it is, so after a new initialisation the numbering goes on and old handles
// do not match new requests at once.
void freePathQueue(dtPathRequestQueue& queue)
{
    freeNavMeshQuery(queue.query);
    queue.query = nullptr;
    for (dtPathRequestSlot& slot : queue.slots)
    {
        navFree(slot.path);
        freeSearchSnapshot(slot.snapshot);
        slot = dtPathRequestSlot{};
    }
    queue.pathCapacity = 0;
    queue.cursor = 0;
}

dtPathRequestHandle queuePathRequest(dtPathRequestQueue& queue, dtPolyHandle start, dtPolyHandle end, const float* startPos,
                                     const float* endPos, const dtQueryFilter& filter, bool debug)
{
    if (!queue.query)
        return 0;
    dtPathRequestSlot* slot = nullptr;
    for (dtPathRequestSlot& s : queue.slots)
        if (s.handle == 0)
        {
            slot = &s;
            break;
        }
    if (!slot)
        return 0;
    // Handles count upwards and skip 0 when the counter wraps, because 0 means both a free slot
    // and a refused request.
    const dtPathRequestHandle handle = queue.nextHandle++;
    if (queue.nextHandle == 0)
        queue.nextHandle = 1;
    slot->handle = handle;
    std::memcpy(slot->startPos, startPos, sizeof(slot->startPos));
    std::memcpy(slot->endPos, endPos, sizeof(slot->endPos));
    slot->start = start;
    slot->end = end;
    slot->pathCount = 0;
    // Status 0 is what makes runPathQueue begin the search on its next visit.
    slot->status = 0;
    slot->untakenRuns = 0;
    slot->changeSnapshot = 0;
    slot->markedStale = false;
    // The slot needs its own copy: the query keeps a pointer to this filter for as long as the
    // search lasts.
    slot->filter = filter;
    slot->debug = debug;
    freeSearchSnapshot(slot->snapshot);
    return handle;
}

void runPathQueue(dtPathRequestQueue& queue, int iterationBudget)
{
    if (!queue.query)
        return;
    int budget = iterationBudget;
    for (int visited = 0; visited < kPathQueueSlots; ++visited)
    {
        // The cursor grows without being reset and the modulo picks the slot: cursor 10 gives slot
        // 2. As 8 divides the range of a 32-bit counter, the order stays unbroken when it wraps.
        dtPathRequestSlot& slot = queue.slots[queue.cursor % kPathQueueSlots];
        if (slot.handle != 0)
        {
            // A finished or failed slot waits here for its result to be taken. Two visits leave it
            // alone and the third frees it, after which its handle reads as a failure.
            if (!navSucceeded(slot.status) && !navFailed(slot.status))
            {
                dtNavMeshQuery& query = *queue.query;
                if (slot.status == 0)
                {
                    // One sliced search at a time lives in the query: a slot that was stepped
                    // before is carried to its end before the cursor moves on (see below).
                    slot.status = query.beginPathSearch(slot.start, slot.end, slot.startPos, slot.endPos, slot.filter);
                    // The mesh's change counter is recorded when the search begins, so changes
                    // made while it runs show up as a difference. A request marked stale
                    // beforehand gets 0 instead.
                    slot.changeSnapshot = query.mesh() && !slot.markedStale ? query.mesh()->changeCounter() : 0;
                }
                if (navInProgress(slot.status))
                {
                    int done = 0;
                    slot.status = query.stepPathSearch(budget, &done);
                    budget -= done;
                }
                if (navSucceeded(slot.status))
                {
                    slot.status = query.finishPathSearch(slot.path, &slot.pathCount, queue.pathCapacity);
                    // Finishing resets the search state but leaves the node pool, so the visited
                    // nodes can still be read. This must happen before another slot begins a
                    // search, which clears the pool.
                    if (slot.debug)
                        captureSearchSnapshot(slot.snapshot, slot.start, slot.end, slot.startPos, slot.endPos, query);
                }
                // With budget left over the search has ended, because a step stops early just when
                // it succeeds, fails or runs out of open nodes. The query is then free for the
                // next slot.
                if (budget <= 0)
                    return; // the cursor stays: this slot goes on first at the next run
            }
            else if (++slot.untakenRuns > 2)
                freeSlot(slot);
        }
        ++queue.cursor;
    }
}

dtNavStatus pathRequestStatus(const dtPathRequestQueue& queue, dtPathRequestHandle handle)
{
    if (handle != 0)
        for (const dtPathRequestSlot& slot : queue.slots)
            if (slot.handle == handle)
                return slot.status;
    return kNavFailure;
}

dtNavStatus takePathResult(dtPathRequestQueue& queue, dtPathRequestHandle handle, dtPolyHandle* path, int* count, uint32_t* changeSnapshot,
                           dtSearchSnapshot* debugOut, int max)
{
    dtPathRequestSlot* slot = slotOf(queue, handle);
    if (!slot)
        return kNavFailure;
    // Freeing first does no harm to the reads below, since it touches neither the path, the
    // counters nor the snapshot.
    freeSlot(*slot);
    // A path longer than the caller's buffer is cut at its far end, and a negative max copies
    // nothing.
    const int n = std::min(slot->pathCount, std::max(0, max));
    std::copy(slot->path, slot->path + n, path);
    if (count)
        *count = n;
    if (changeSnapshot)
        *changeSnapshot = slot->changeSnapshot;
    if (debugOut)
    {
        // The caller's member index is saved, because the structure copy below would overwrite it
        // with the slot's.
        const int member = debugOut->memberIndex;
        freeSearchSnapshot(*debugOut);
        *debugOut = slot->snapshot;
        debugOut->memberIndex = member;
        // The node array now belongs to the caller; emptying the slot's snapshot keeps it from
        // being freed twice.
        slot->snapshot = dtSearchSnapshot{};
    }
    return kNavSuccess;
}

void markRequestStale(dtPathRequestQueue& queue, dtPathRequestHandle handle)
{
    dtPathRequestSlot* slot = slotOf(queue, handle);
    // A search not yet begun runs with the old filter copy too, so its result is stale as well.
    if (slot && (slot->status == 0 || navInProgress(slot->status)))
    {
        // The flag serves a search not yet begun, whose start would otherwise record the current
        // counter; the zero serves one already under way. Finished results are left as they are.
        slot->markedStale = true;
        slot->changeSnapshot = 0;
    }
}
} // namespace orvelnav
