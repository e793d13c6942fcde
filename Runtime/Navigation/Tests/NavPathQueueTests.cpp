/*
 * Drives a queue of path requests that are searched in slices. A request returns a handle,
 * runPathQueue spends a budget of iterations on the requests in order, the status is polled by
 * handle, and takePathResult copies the path out and frees the slot. The cases cover a full queue,
 * handles that wrap around, results left untaken, and a request marked stale while its search
 * runs. A finished result has to be taken within a few runs, because later runs drop it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Core/NavPathQueue.h"
#include "Runtime/Navigation/Tests/NavTestMeshes.h"

using namespace navtest;

namespace
{
struct Queue
{
    dtPathRequestQueue q;
    Queue(const dtNavMesh* mesh, int nodes = 1024) { EXPECT_TRUE(initPathQueue(q, 256, nodes, mesh)); }
    ~Queue() { freePathQueue(q); }
};

// A 40 m tile of 20 by 20 polygons: a corner-to-corner search takes dozens of iterations.
struct Field
{
    OwnedMesh m;
    dtPolyHandle base = 0;
    Field()
    {
        EXPECT_TRUE(makeMesh(m, {gridTile(0, 0, 40, 20, 20)}, 40));
        base = m.mesh->tileHandle(m.mesh->tileAtCell(0, 0, 0));
    }
    dtPolyHandle at(float x, float z) const { return polyAt(m, x, 0, z); }
};
} // namespace

TEST(NavPathQueue, EightSlotsAtOnceAndHandlesSkipZero)
{
    Field f;
    Queue q(f.m.mesh);
    const float a[3] = {1, 0, 1}, b[3] = {39, 0, 39};
    const dtQueryFilter filter;
    std::vector<dtPathRequestHandle> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(queuePathRequest(q.q, f.at(1, 1), f.at(39, 39), a, b, filter, false));
    EXPECT_EQ((std::vector<dtPathRequestHandle>{1, 2, 3, 4, 5, 6, 7, 8}), handles);
    // With all eight slots held, the ninth request gets 0. Since 0 means refused, real handles
    // have to skip it.
    EXPECT_EQ(0u, queuePathRequest(q.q, f.at(1, 1), f.at(39, 39), a, b, filter, false));
    EXPECT_EQ(kNavFailure, pathRequestStatus(q.q, 99));
    dtPolyHandle path[256];
    int n = 0;
    uint32_t snap = 0;
    EXPECT_EQ(kNavFailure, takePathResult(q.q, 99, path, &n, &snap, nullptr, 256));
    // Request 3 can be taken before the queue has run at all. This frees its slot, which the next
    // request needs because the other seven are still held.
    EXPECT_TRUE(navSucceeded(takePathResult(q.q, 3, path, &n, &snap, nullptr, 256)));
    // Puts the counter at its largest value: the next request takes 0xFFFFFFFF, the increment
    // would wrap to 0, and the queue goes on to 1 instead.
    q.q.nextHandle = 0xFFFFFFFFu;
    EXPECT_EQ(0xFFFFFFFFu, queuePathRequest(q.q, f.at(1, 1), f.at(39, 39), a, b, filter, false));
    EXPECT_EQ(1u, q.q.nextHandle);
}

TEST(NavPathQueue, ServesInOrderWithinTheBudgetAndDropsUntakenResults)
{
    Field f;
    Queue q(f.m.mesh);
    const float a[3] = {1, 0, 1}, b[3] = {39, 0, 39}, c[3] = {39, 0, 1}, d[3] = {1, 0, 39};
    const dtQueryFilter filter;
    const dtPathRequestHandle first = queuePathRequest(q.q, f.at(1, 1), f.at(39, 39), a, b, filter, false);
    const dtPathRequestHandle second = queuePathRequest(q.q, f.at(39, 1), f.at(1, 39), c, d, filter, false);

    // How many iterations the first search takes alone.
    int total = 0;
    {
        // This borrows the queue's own query, so it has to happen before the first runPathQueue;
        // later it would replace the search the queue has under way.
        dtNavMeshQuery& query = *q.q.query;
        query.beginPathSearch(f.at(1, 1), f.at(39, 39), a, b, filter);
        query.stepPathSearch(1 << 20, &total);
    }
    ASSERT_GT(total, 20);
    // Half the total makes the first search span two runs, so the state between them can be
    // observed.
    const int budget = total / 2;

    runPathQueue(q.q, budget);
    EXPECT_TRUE(navInProgress(pathRequestStatus(q.q, first)));
    EXPECT_EQ(0u, pathRequestStatus(q.q, second)) << "the second waits while the first uses the budget";
    runPathQueue(q.q, budget);
    EXPECT_TRUE(navSucceeded(pathRequestStatus(q.q, first)));
    EXPECT_EQ(0u, pathRequestStatus(q.q, second)) << "the first used the whole budget";
    runPathQueue(q.q, budget); // the first's result waits (1), the second begins
    EXPECT_TRUE(navInProgress(pathRequestStatus(q.q, second)));
    // The status is read after each run, so the second result is noticed as soon as it is ready,
    // before further runs could drop it.
    while (!navSucceeded(pathRequestStatus(q.q, second)))
        runPathQueue(q.q, budget);
    dtPolyHandle path[256];
    int n = 0;
    uint32_t snap = 0;
    ASSERT_TRUE(navSucceeded(takePathResult(q.q, second, path, &n, &snap, nullptr, 256)));
    EXPECT_EQ(f.at(39, 1), path[0]);
    EXPECT_EQ(f.at(1, 39), path[n - 1]);
    // The mesh did not change in the meantime, so the counter stored with the result still equals
    // the current one.
    EXPECT_EQ(f.m.mesh->changeCounter(), snap);
    EXPECT_EQ(kNavFailure, pathRequestStatus(q.q, second)) << "taken: the slot is free";

    // A finished result nobody takes stays for two further runs, not a third.
    Queue r(f.m.mesh);
    const dtPathRequestHandle lone = queuePathRequest(r.q, f.at(1, 1), f.at(39, 39), a, b, filter, false);
    // This budget finishes the search in a single run, so the runs counted below all start with a
    // completed result.
    runPathQueue(r.q, 1 << 20);
    for (int run = 1; run <= 2; ++run)
    {
        runPathQueue(r.q, 1 << 20);
        EXPECT_TRUE(navSucceeded(pathRequestStatus(r.q, lone))) << run;
    }
    runPathQueue(r.q, 1 << 20);
    EXPECT_EQ(kNavFailure, pathRequestStatus(r.q, lone));
}

TEST(NavPathQueue, StaleMarkAndDebugSnapshot)
{
    Field f;
    Queue q(f.m.mesh);
    const float a[3] = {1, 0, 1}, b[3] = {21, 0, 9};
    const dtQueryFilter filter;
    const dtPathRequestHandle h = queuePathRequest(q.q, f.at(1, 1), f.at(21, 9), a, b, filter, true);
    // The goal is ten columns and four rows of 2 m polygons away, so three iterations cannot reach
    // it and the stale mark falls on a running search.
    runPathQueue(q.q, 3);
    ASSERT_TRUE(navInProgress(pathRequestStatus(q.q, h)));
    markRequestStale(q.q, h);
    while (!navSucceeded(pathRequestStatus(q.q, h)))
        runPathQueue(q.q, 3);
    dtPolyHandle path[256];
    int n = 0;
    // The non-zero start value shows that the 0 checked below was written by the call.
    uint32_t snap = 1234;
    dtSearchSnapshot snapshot;
    ASSERT_TRUE(navSucceeded(takePathResult(q.q, h, path, &n, &snap, &snapshot, 256)));
    EXPECT_EQ(0u, snap) << "marked stale while it ran";
    EXPECT_EQ(f.at(1, 1), snapshot.start);
    EXPECT_EQ(f.at(21, 9), snapshot.end);
    // Each polygon of the path was a node of the search, so the snapshot holds at least n nodes.
    ASSERT_GT(snapshot.nodeCount, n - 1);
    int roots = 0;
    for (int i = 0; i < snapshot.nodeCount; ++i)
    {
        // Parents are indices into the same node array, and a negative index means no parent.
        EXPECT_LT(snapshot.nodes[i].parent, snapshot.nodeCount);
        roots += snapshot.nodes[i].parent < 0;
    }
    EXPECT_EQ(1, roots) << "only the start node has no parent";
    dtSearchSnapshot copy;
    // Both snapshots are freed below, so the copy must have node storage of its own.
    ASSERT_TRUE(copySearchSnapshot(copy, snapshot));
    EXPECT_EQ(snapshot.nodeCount, copy.nodeCount);
    EXPECT_EQ(snapshot.nodes[snapshot.nodeCount - 1].parent, copy.nodes[copy.nodeCount - 1].parent);
    freeSearchSnapshot(copy);
    freeSearchSnapshot(snapshot);

    // Not marked: the result carries the mesh's change counter of when the search began.
    const dtPathRequestHandle k = queuePathRequest(q.q, f.at(1, 1), f.at(21, 9), a, b, filter, false);
    while (!navSucceeded(pathRequestStatus(q.q, k)))
        runPathQueue(q.q, 100);
    ASSERT_TRUE(navSucceeded(takePathResult(q.q, k, path, &n, &snap, nullptr, 256)));
    EXPECT_EQ(f.m.mesh->changeCounter(), snap);
    // A counter of 0 is what a stale result carries, so an unmarked one must differ from it.
    EXPECT_NE(0u, snap);
}
