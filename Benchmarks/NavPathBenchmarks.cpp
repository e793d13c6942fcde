// 10,000 path searches with their straight paths on a baked 100 x 100 m stage (a floor with a
// grid of pillars and walls), ours against Detour (findPath, findStraightPath) on a mesh that
// dtCreateNavMeshData builds from the same Recast polygon and detail meshes. Both snap the same
// start and end points with their nearest-polygon query first. One iteration runs all 10,000;
// the items are paths (paths per second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Benchmarks/NavPathPeer.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Navigation/Core/NavCrowd.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Tools/NavBake/NavMeshBake.h"

namespace
{
constexpr int kPaths = 10000;
// This limit and the next match the buffers in RunNavPathPeer, so long paths are cut at the same
// length on both sides.
constexpr int kMaxPath = 256;
constexpr int kMaxStraight = 64;

// Shared by the path and crowd benchmarks below and built once. The crowds borrow ours and peer,
// so tearing a crowd down must leave both meshes in place.
struct NavStage
{
    dtNavMesh* ours = nullptr;
    dtNavMeshQuery* ourQuery = nullptr;
    NavPathPeer* peer = nullptr;
    std::vector<float> points; // start and end pairs
    bool ready = false;
};

NavBakeInput StageGeometry()
{
    NavBakeInput input;
    input.verts = {0, 0, 0, 0, 0, 100, 100, 0, 100, 100, 0, 0};
    input.tris = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 9; ++k)
        {
            const float c[3] = {10.0f * i + 10, 1, 10.0f * k + 10};
            // Pillars, with a wall every third one so that paths bend.
            const float pillar[3] = {1.5f, 1, 1.5f}, wall[3] = {4.5f, 1, 0.5f};
            // The sum of the indices picks the shape: (0, 0) and (1, 2) give walls, (1, 0) a
            // pillar, which makes 27 walls among 81 obstacles. A wall is 9 m long in x, and as its
            // neighbours in x are pillars, a gap of 10 - 4.5 - 1.5 = 4 m stays open beside it.
            AddNavBakeBox(input, c, (i + k) % 3 == 0 ? wall : pillar);
        }
    return input;
}

NavStage& Stage()
{
    static NavStage stage = [] {
        NavStage s;
        NavBakeSettings settings;
        settings.cellSize = 0.25f;
        settings.cellHeight = 0.1f;
        settings.agentRadius = 0.5f;
        NavBakedPolys baked;
        std::string error;
        bool peerBuilt = false;
        // The bake hands its Recast meshes to this callback, and the peer is built from them
        // there. Both sides therefore search the same polygons. Its success is kept apart from the
        // bake's own, and both are required below.
        auto seen = [&](const rcPolyMesh& pm, const rcPolyMeshDetail& dm) {
            s.peer = CreateNavPathPeer(pm, dm, settings.agentHeight, settings.agentRadius, settings.agentClimb);
            peerBuilt = s.peer != nullptr;
        };
        if (!BakeNavPolys(StageGeometry(), settings, baked, error, seen) || !peerBuilt)
        {
            std::fprintf(stderr, "navigation benchmark: the stage could not be baked (%s)\n", error.c_str());
            return s;
        }
        const NavTileSource tile = NavTileFromBake(baked, settings);
        dtNavMeshSetup setup{{baked.boundsMin[0], baked.boundsMin[1], baked.boundsMin[2]},
                             baked.boundsMax[0] - baked.boundsMin[0],
                             baked.boundsMax[2] - baked.boundsMin[2],
                             1,
                             int32_t(tile.polys.size() + 64)};
        // The handle bit is derived from the same polyLimit that goes into the setup. The 64 spare
        // polygons are enough here because nothing carves this mesh.
        const std::vector<uint8_t> set =
            buildTileSetBlob(setup, {{dtPolyHandle(1u << navLog2NextPow2(uint32_t(setup.polyLimit))), buildTileBlob(tile)}});
        s.ours = createNavMeshFromTileSet(set.data(), set.size());
        // The same 2048 that the peer's query is initialised with, so neither search has a larger
        // node budget.
        s.ourQuery = allocNavMeshQuery(s.ours, 2048);
        if (!s.ours || !s.ourQuery)
            return s;
        // Start and end points in the open, away from the obstacles, the same for both.
        std::mt19937 random(96);
        // Keeps points at least 2 m from the stage's edge. With the fixed seed above, repeated
        // runs of one build search the same pairs; another standard library may map the same
        // random numbers to other coordinates.
        std::uniform_real_distribution<float> coordinate(2.0f, 98.0f);
        const dtQueryFilter filter;
        const float ext[3] = {0.5f, 1.0f, 0.5f};
        // Points are collected singly and two successive ones make a pair, so 60,000 floats are
        // 20,000 points or 10,000 paths. Rejected points are simply drawn again.
        while (int(s.points.size()) < kPaths * 6)
        {
            const float p[3] = {coordinate(random), 0.0f, coordinate(random)};
            dtPolyHandle h = 0;
            float nearest[3];
            s.ourQuery->findNearestPoly(p, ext, filter, &h, nearest);
            // A point inside an obstacle or its eroded margin is moved sideways by the
            // nearest-polygon query and so fails the 1 mm test. Height is left out, because the
            // mesh surface need not lie at exactly 0.
            if (h && std::fabs(nearest[0] - p[0]) < 1e-3f && std::fabs(nearest[2] - p[2]) < 1e-3f)
                s.points.insert(s.points.end(), p, p + 3);
        }
        s.ready = true;
        return s;
    }();
    return stage;
}

// Snapping both ends, the polygon search and the straightening are all inside the timed loop, as
// they are in the peer's row. The buffers are set up once outside it.
void BM_NavPath_Ours(benchmark::State& state)
{
    NavStage& s = Stage();
    if (!s.ready)
    {
        state.SkipWithError("the stage could not be baked");
        return;
    }
    const dtQueryFilter filter;
    const float ext[3] = {0.5f, 1.0f, 0.5f};
    dtPolyHandle path[kMaxPath];
    float straight[kMaxStraight * 3];
    uint8_t flags[kMaxStraight];
    long corners = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kPaths; ++i)
        {
            const float* a = &s.points[i * 6];
            const float* b = a + 3;
            dtPolyHandle start = 0, end = 0;
            float sa[3], sb[3];
            s.ourQuery->findNearestPoly(a, ext, filter, &start, sa);
            s.ourQuery->findNearestPoly(b, ext, filter, &end, sb);
            // Both counts start at zero for each path, so a search that writes nothing leaves an
            // empty corridor and adds no points from the path before.
            int count = 0, points = 0;
            s.ourQuery->findPath(start, end, sa, sb, filter, path, &count, kMaxPath);
            s.ourQuery->straightenPath(sa, sb, path, count, straight, flags, nullptr, &points, kMaxStraight);
            corners += points;
        }
    }
    // Using the sum keeps the compiler from dropping the searches as unused work.
    benchmark::DoNotOptimize(corners);
    state.SetItemsProcessed(state.iterations() * kPaths);
    // The sum runs over every iteration, hence the division by both counts. Comparing this value
    // with the peer's row shows whether the two sides return paths of similar shape; a large
    // difference would make the times hard to compare.
    state.counters["points_per_path"] = double(corners) / double(state.iterations() * kPaths);
}
BENCHMARK(BM_NavPath_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_NavPath_DetourPeer(benchmark::State& state)
{
    NavStage& s = Stage();
    if (!s.ready)
    {
        state.SkipWithError("the stage could not be baked");
        return;
    }
    long corners = 0;
    // RunNavPathPeer snaps the ends itself, so the raw points go in here exactly as they go into
    // our row.
    for (auto _ : state)
        for (int i = 0; i < kPaths; ++i)
            corners += RunNavPathPeer(s.peer, &s.points[i * 6], &s.points[i * 6 + 3]);
    benchmark::DoNotOptimize(corners);
    state.SetItemsProcessed(state.iterations() * kPaths);
    state.counters["points_per_path"] = double(corners) / double(state.iterations() * kPaths);
}
BENCHMARK(BM_NavPath_DetourPeer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// 1,000 agents crossing the stage with avoidance: they start in rows on its west side and each
// walks to the mirrored point on the east side. One iteration builds a fresh crowd, asks every
// agent to move and lets it walk for 150 updates of 50 ms while the path queues serve everyone
// (not timed: ours takes its paths whole, eight a frame, where Detour's agents set off on a short
// first search), then times 100 updates of the crossing; the items are agent updates. Ours runs
// its update phases on a scheduler of 1, 2 and 8 workers; Detour's dtCrowd on the same mesh,
// agents and path-queue budget (100 iterations per update) is single-threaded, the peer of each.
constexpr int kCrowdAgents = 1000;
constexpr int kCrowdSteps = 100;
// The warm-up is 150 * 0.05 = 7.5 s of walking and the timed part another 5 s. At 3.5 m/s that is
// at most 43.75 m, less than the shortest crossing of 51.8 m from x = 24.1 to 75.9, so agents are
// still under way while the clock runs.
constexpr int kCrowdWarmUp = 150;
constexpr float kCrowdStep = 0.05f;

// Picks the pairs on the first call and keeps them for both crowd benchmarks. If the stage failed
// the list is empty, and callers must compare its size with kCrowdAgents * 6 before indexing it.
const std::vector<float>& CrowdPoints() // start and target pairs
{
    static const std::vector<float> points = [] {
        std::vector<float> out;
        NavStage& s = Stage();
        if (!s.ready)
            return out;
        const dtQueryFilter filter;
        const float ext[3] = {0.5f, 1.0f, 0.5f};
        auto open = [&](const float* p) {
            dtPolyHandle h = 0;
            float nearest[3];
            s.ourQuery->findNearestPoly(p, ext, filter, &h, nearest);
            return h && std::fabs(nearest[0] - p[0]) < 1e-3f && std::fabs(nearest[2] - p[2]) < 1e-3f;
        };
        // Offers 18 * 74 = 1332 places for 1000 agents, 1.3 m apart so that agents of 0.5 m radius
        // start with 0.3 m between them. A place is used only if its mirrored target is open too.
        for (int col = 0; col < 18 && int(out.size()) < kCrowdAgents * 6; ++col)
            for (int row = 0; row < 74 && int(out.size()) < kCrowdAgents * 6; ++row)
            {
                const float a[3] = {2.0f + 1.3f * float(col), 0.0f, 2.0f + 1.3f * float(row)};
                const float b[3] = {100.0f - a[0], 0.0f, a[2]};
                if (open(a) && open(b))
                {
                    out.insert(out.end(), a, a + 3);
                    out.insert(out.end(), b, b + 3);
                }
            }
        return out;
    }();
    return points;
}

// Averages the signed advance in x, the direction of the crossing: an agent that began at x = 2
// and stands at 30 adds 28, and one pushed backwards subtracts. Position i must belong to pair i,
// so agents have to be added in the order of the points.
float MeanProgress(const std::vector<float>& points, const float* positions, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += positions[i * 3] - points[size_t(i) * 6];
    return n > 0 ? float(sum / n) : 0.0f;
}

void BM_NavCrowd_Ours(benchmark::State& state)
{
    NavStage& s = Stage();
    const std::vector<float>& points = CrowdPoints();
    if (!s.ready || int(points.size()) < kCrowdAgents * 6)
    {
        state.SkipWithError("the stage could not be baked or has no room for the agents");
        return;
    }
    JobScheduler scheduler(int(state.range(0)));
    // Radius, height, acceleration and top speed repeat the values in AddNavCrowdPeerAgent. Change
    // them in both places or the two crowds no longer do the same work.
    dtCrowdMemberParams params;
    params.radius = 0.5f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    const dtQueryFilter filter;
    const float ext[3] = {1.0f, 1.5f, 1.0f};
    std::vector<float> positions(size_t(kCrowdAgents) * 3);
    float progress = 0.0f;
    int slices = 0;
    for (auto _ : state)
    {
        // Building the crowd, the warm-up and the teardown are all outside the clock; only the 100
        // updates between resume and pause are measured.
        state.PauseTiming();
        dtCrowdSystem crowd;
        bool ok = initCrowd(crowd, kCrowdAgents, 100) && setCrowdMesh(crowd, s.ours, 0.5f);
        for (int i = 0; ok && i < kCrowdAgents; ++i)
        {
            int index = -1;
            dtPolyHandle target = 0;
            float nearest[3];
            s.ourQuery->findNearestPoly(&points[size_t(i) * 6 + 3], ext, filter, &target, nearest);
            ok = addMember(crowd, &points[size_t(i) * 6], params, &index) && requestMove(crowd, index, target, nearest);
        }
        if (!ok)
        {
            clearCrowd(crowd);
            state.SkipWithError("the crowd could not be set up");
            return;
        }
        // The large budget of 1,048,576 lets the queue finish paths during the warm-up without
        // holding agents back. It must return to 100 before the clock starts, as the timed updates
        // are compared under that budget.
        crowd.queueIterations = 1 << 20;
        for (int step = 0; step < kCrowdWarmUp; ++step)
            updateCrowd(crowd, kCrowdStep, nullptr, &scheduler);
        crowd.queueIterations = 100;
        state.ResumeTiming();
        // Each update overwrites slices, so the counter reports the last update and not a sum.
        for (int step = 0; step < kCrowdSteps; ++step)
            slices = updateCrowd(crowd, kCrowdStep, nullptr, &scheduler);
        state.PauseTiming();
        // Positions are copied out before clearCrowd, after which the members are gone.
        for (int i = 0; i < kCrowdAgents; ++i)
            std::memcpy(&positions[size_t(i) * 3], crowdMember(crowd, i)->position, sizeof(float) * 3);
        progress = MeanProgress(points, positions.data(), kCrowdAgents);
        clearCrowd(crowd);
        // The timer must be running again when the loop turns over, because the next pass begins
        // by pausing it and the library also stops it after the last pass.
        state.ResumeTiming();
    }
    // One iteration counts 1000 * 100 = 100,000 agent updates; the warm-up is not among them.
    state.SetItemsProcessed(state.iterations() * kCrowdAgents * kCrowdSteps);
    state.counters["slices"] = slices;
    state.counters["mean_progress_m"] = progress;
}
BENCHMARK(BM_NavCrowd_Ours)->ArgName("workers")->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NavCrowd_DetourPeer(benchmark::State& state)
{
    NavStage& s = Stage();
    const std::vector<float>& points = CrowdPoints();
    if (!s.ready || int(points.size()) < kCrowdAgents * 6)
    {
        state.SkipWithError("the stage could not be baked or has no room for the agents");
        return;
    }
    float progress = 0.0f;
    int arrived = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new crowd each time on the shared peer mesh, so every iteration times the same stretch
        // of the crossing and not an ever later one.
        NavCrowdPeer* crowd = CreateNavCrowdPeer(s.peer, kCrowdAgents);
        bool ok = crowd != nullptr;
        for (int i = 0; ok && i < kCrowdAgents; ++i)
            ok = AddNavCrowdPeerAgent(crowd, &points[size_t(i) * 6], &points[size_t(i) * 6 + 3]);
        if (!ok)
        {
            DestroyNavCrowdPeer(crowd);
            state.SkipWithError("the peer crowd could not be set up");
            return;
        }
        for (int step = 0; step < kCrowdWarmUp; ++step)
            UpdateNavCrowdPeer(crowd, kCrowdStep);
        state.ResumeTiming();
        for (int step = 0; step < kCrowdSteps; ++step)
            UpdateNavCrowdPeer(crowd, kCrowdStep);
        state.PauseTiming();
        arrived = CountNavCrowdPeerArrived(crowd, 1.0f);
        // NavCrowdPeerPositions writes three floats for every slot of the crowd, so the buffer
        // must match the agent limit given at creation. Both are kCrowdAgents here.
        std::vector<float> positions(size_t(kCrowdAgents) * 3);
        NavCrowdPeerPositions(crowd, positions.data());
        // The same measure as in our row. Similar values mean that both crowds were equally far
        // across when they were timed.
        progress = MeanProgress(points, positions.data(), kCrowdAgents);
        DestroyNavCrowdPeer(crowd);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCrowdAgents * kCrowdSteps);
    state.counters["mean_progress_m"] = progress;
    state.counters["arrived"] = arrived;
}
BENCHMARK(BM_NavCrowd_DetourPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
