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
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Tools/NavBake/NavMeshBake.h"

namespace
{
constexpr int kPaths = 10000;
constexpr int kMaxPath = 256;
constexpr int kMaxStraight = 64;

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
        const std::vector<uint8_t> set =
            buildTileSetBlob(setup, {{dtPolyHandle(1u << navLog2NextPow2(uint32_t(setup.polyLimit))), buildTileBlob(tile)}});
        s.ours = createNavMeshFromTileSet(set.data(), set.size());
        s.ourQuery = allocNavMeshQuery(s.ours, 2048);
        if (!s.ours || !s.ourQuery)
            return s;
        // Start and end points in the open, away from the obstacles, the same for both.
        std::mt19937 random(96);
        std::uniform_real_distribution<float> coordinate(2.0f, 98.0f);
        const dtQueryFilter filter;
        const float ext[3] = {0.5f, 1.0f, 0.5f};
        while (int(s.points.size()) < kPaths * 6)
        {
            const float p[3] = {coordinate(random), 0.0f, coordinate(random)};
            dtPolyHandle h = 0;
            float nearest[3];
            s.ourQuery->findNearestPoly(p, ext, filter, &h, nearest);
            if (h && std::fabs(nearest[0] - p[0]) < 1e-3f && std::fabs(nearest[2] - p[2]) < 1e-3f)
                s.points.insert(s.points.end(), p, p + 3);
        }
        s.ready = true;
        return s;
    }();
    return stage;
}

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
            int count = 0, points = 0;
            s.ourQuery->findPath(start, end, sa, sb, filter, path, &count, kMaxPath);
            s.ourQuery->straightenPath(sa, sb, path, count, straight, flags, nullptr, &points, kMaxStraight);
            corners += points;
        }
    }
    benchmark::DoNotOptimize(corners);
    state.SetItemsProcessed(state.iterations() * kPaths);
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
    for (auto _ : state)
        for (int i = 0; i < kPaths; ++i)
            corners += RunNavPathPeer(s.peer, &s.points[i * 6], &s.points[i * 6 + 3]);
    benchmark::DoNotOptimize(corners);
    state.SetItemsProcessed(state.iterations() * kPaths);
    state.counters["points_per_path"] = double(corners) / double(state.iterations() * kPaths);
}
BENCHMARK(BM_NavPath_DetourPeer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
} // namespace
