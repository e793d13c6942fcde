#pragma once
// dtPathRequestQueue: up to 8 sliced path searches advanced round-robin under an iteration budget
// per run, so that many members asking for paths at once spread the cost over updates; with a
// debug byte a search also keeps a dtSearchSnapshot of the nodes it visited.

#include "Runtime/Navigation/Core/NavMeshQuery.h"

inline namespace orvelnav
{

inline constexpr int kPathQueueSlots = 8;
using dtPathRequestHandle = uint32_t;

struct dtSnapshotNode
{
    float position[3];
    int parent; // index in the snapshot, -1 = none
};

struct dtSearchSnapshot
{
    int memberIndex = -1;
    dtPolyHandle start = 0;
    dtPolyHandle end = 0;
    float startPos[3] = {0, 0, 0};
    float endPos[3] = {0, 0, 0};
    int nodeCount = 0;
    dtSnapshotNode* nodes = nullptr;
};

void freeSearchSnapshot(dtSearchSnapshot& snapshot);
// Records the request and every node of the query's main pool (bucket order, chain order) with
// its parent as a snapshot index; the member index is kept. False when memory runs out (the
// snapshot then holds no nodes).
bool captureSearchSnapshot(dtSearchSnapshot& snapshot, dtPolyHandle start, dtPolyHandle end, const float* startPos, const float* endPos,
                           dtNavMeshQuery& query);
bool copySearchSnapshot(dtSearchSnapshot& to, const dtSearchSnapshot& from);

struct dtPathRequestSlot
{
    dtPathRequestHandle handle;
    float startPos[3];
    float endPos[3];
    dtPolyHandle start;
    dtPolyHandle end;
    dtPolyHandle* path;
    int pathCount;
    dtNavStatus status; // 0 = not started
    int untakenRuns;
    uint32_t changeSnapshot;
    bool markedStale; // the result reads as stale whenever the search begins
    dtQueryFilter filter;
    bool debug;
    dtSearchSnapshot snapshot;
};

struct dtPathRequestQueue
{
    dtPathRequestSlot slots[kPathQueueSlots] = {};
    dtPathRequestHandle nextHandle = 1;
    int pathCapacity = 0;
    uint32_t cursor = 0;
    dtNavMeshQuery* query = nullptr;
};

bool initPathQueue(dtPathRequestQueue& queue, int pathCapacity, int nodeCapacity, const dtNavMesh* mesh);
void freePathQueue(dtPathRequestQueue& queue);
// 0 when every slot is busy.
dtPathRequestHandle queuePathRequest(dtPathRequestQueue& queue, dtPolyHandle start, dtPolyHandle end, const float* startPos,
                                     const float* endPos, const dtQueryFilter& filter, bool debug);
void runPathQueue(dtPathRequestQueue& queue, int iterationBudget);
dtNavStatus pathRequestStatus(const dtPathRequestQueue& queue, dtPathRequestHandle handle);
// Frees the slot; the debug snapshot (when one was asked for) is moved into *debugOut.
dtNavStatus takePathResult(dtPathRequestQueue& queue, dtPathRequestHandle handle, dtPolyHandle* path, int* count, uint32_t* changeSnapshot,
                           dtSearchSnapshot* debugOut, int max);
void markRequestStale(dtPathRequestQueue& queue, dtPathRequestHandle handle);
} // namespace orvelnav
