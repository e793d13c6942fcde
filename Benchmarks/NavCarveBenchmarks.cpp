// The navigation frame with carving: 200 agents crossing a baked 40 x 40 m stage while 20 carving
// obstacles (1 m boxes) circle through it, each frame moving every obstacle, re-carving the tiles
// they touch (restore from the stored tile set, then the cut), re-placing the agents on the
// changed mesh and stepping the crowd. The peer is Detour's tile cache on the same triangles
// (baked as heightfield layers in 12 m tiles, 16 of them, where ours is one 40 m tile): each frame
// it removes and re-adds the same 20 boxes, rebuilds every tile they touch (its update, run until
// the cache is up to date) and steps dtCrowd with the same agents. A second peer row steps that
// dtCrowd alone on the Recast mesh of our bake, without obstacles (the crowd's share of a frame).
// One iteration is one frame; the items are agent updates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/NavPathPeer.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Navigation/Core/NavCarve.h"
#include "Runtime/Navigation/Core/NavCrowd.h"
#include "Runtime/Navigation/Components/NavMeshCarving.h"
#include "Tools/NavBake/NavMeshBake.h"

namespace
{
constexpr int kCarveAgents = 200;
constexpr int kCarveObstacles = 20;
// Simulated seconds per frame. Both crowds and the tile cache get this same step, so a frame
// covers the same stretch of walking in each of the three rows.
constexpr float kCarveStep = 0.05f;

// Built once and shared by the three benchmarks below. The stored bytes in set are the starting
// point of our carved mesh, peer carries the Recast mesh for the crowd-only row, and input keeps
// the triangles for the tile cache, which bakes them again in its own way.
struct CarveStage
{
    NavBakeInput input;
    std::vector<uint8_t> set;
    // Serves only to test the candidate points below. Our benchmark creates a second mesh from set
    // and carves that one, so this one stays as baked.
    dtNavMesh* mesh = nullptr;
    NavPathPeer* peer = nullptr;
    std::vector<float> points; // start and target pairs
    bool ready = false;
};

CarveStage& TheCarveStage()
{
    // The lambda runs on the first call and its result stays for the life of the process. An early
    // return leaves ready false, and each benchmark checks that before it touches the peer or the
    // points.
    static CarveStage stage = [] {
        CarveStage s;
        NavBakeInput& input = s.input;
        input.verts = {0, 0, 0, 0, 0, 40, 40, 0, 40, 40, 0, 0};
        input.tris = {0, 1, 2, 0, 2, 3};
        // Nine pillars stand at 10, 20 and 30 m on both axes, 3 m wide and reaching from the floor
        // at 0 to 2 m. The middle one shares its centre with the circles of the moving obstacles.
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
            {
                const float c[3] = {10.0f * i + 10, 1, 10.0f * k + 10}, half[3] = {1.5f, 1, 1.5f};
                AddNavBakeBox(input, c, half);
            }
        NavBakeSettings settings;
        settings.cellSize = 0.25f;
        settings.cellHeight = 0.1f;
        settings.agentRadius = 0.5f;
        NavBakedPolys baked;
        std::string error;
        auto seen = [&](const rcPolyMesh& pm, const rcPolyMeshDetail& dm) {
            s.peer = CreateNavPathPeer(pm, dm, settings.agentHeight, settings.agentRadius, settings.agentClimb);
        };
        if (!BakeNavPolys(input, settings, baked, error, seen) || s.peer == nullptr)
        {
            std::fprintf(stderr, "carving benchmark: the stage could not be baked (%s)\n", error.c_str());
            return s;
        }
        const NavTileSource tile = NavTileFromBake(baked, settings);
        // Room in the handle for the carved polygons: the cut adds many.
        dtNavMeshSetup setup{{baked.boundsMin[0], baked.boundsMin[1], baked.boundsMin[2]},
                             baked.boundsMax[0] - baked.boundsMin[0],
                             baked.boundsMax[2] - baked.boundsMin[2],
                             1,
                             int32_t(tile.polys.size() * 16 + 1024)};
        // The tile's handle is a single bit whose position follows from polyLimit, so the two must
        // come from the same setup. With 100 baked polygons the limit is 100 * 16 + 1024 = 2624;
        // changing the room for carved polygons also moves the handle bit.
        s.set = buildTileSetBlob(setup, {{dtPolyHandle(1u << navLog2NextPow2(uint32_t(setup.polyLimit))), buildTileBlob(tile)}});
        s.mesh = createNavMeshFromTileSet(s.set.data(), s.set.size());
        if (s.mesh == nullptr)
            return s;
        dtNavMeshQuery* query = allocNavMeshQuery(s.mesh, 256);
        const dtQueryFilter filter;
        const float ext[3] = {0.5f, 1.0f, 0.5f};
        // The grid offers 10 * 30 = 300 candidates for 200 agents, and both loops stop as soon as
        // 1200 floats are stored. Starts lie between x = 1.5 and 12.3 m, and each target is
        // mirrored about x = 20 at the same z, so a start at 1.5 walks to 38.5.
        for (int col = 0; col < 10 && int(s.points.size()) < kCarveAgents * 6; ++col)
            for (int row = 0; row < 30 && int(s.points.size()) < kCarveAgents * 6; ++row)
            {
                const float a[3] = {1.5f + 1.2f * float(col), 0.0f, 2.0f + 1.2f * float(row)};
                const float b[3] = {40.0f - a[0], 0.0f, a[2]};
                dtPolyHandle ha = 0, hb = 0;
                float na[3], nb[3];
                query->findNearestPoly(a, ext, filter, &ha, na);
                query->findNearestPoly(b, ext, filter, &hb, nb);
                // A pair counts only if both ends find a polygon and neither nearest point shifts
                // by a millimetre or more in x. Start and target go in together, which keeps pair
                // i at offset i * 6 with its target three floats later.
                if (ha && hb && std::fabs(na[0] - a[0]) < 1e-3f && std::fabs(nb[0] - b[0]) < 1e-3f)
                {
                    s.points.insert(s.points.end(), a, a + 3);
                    s.points.insert(s.points.end(), b, b + 3);
                }
            }
        freeNavMeshQuery(query);
        // Too few accepted pairs also leave the stage unready, because the benchmarks index 200
        // pairs without a further check.
        s.ready = int(s.points.size()) == kCarveAgents * 6;
        return s;
    }();
    return stage;
}

// Obstacle i of the frame: a 1 m box on a circle about the stage centre, turning at its own rate.
void PlaceCarveObstacle(NavCarveRecord& record, int i, int frame)
{
    // The 20 obstacles start 18 degrees apart and all advance by 0.02 radians a frame. On the four
    // radii from 6 to 7.5 m that is 0.12 to 0.15 m a frame. Even a box corner, at most about 0.71
    // m from its centre, stays between 5.2 and 8.3 m from the stage centre, clear of the pillars.
    const float angle = 6.2831853f * float(i) / kCarveObstacles + 0.02f * float(frame);
    const float radius = 6.0f + 0.5f * float(i % 4);
    std::memset(record.matrix.m_Data, 0, sizeof(record.matrix.m_Data));
    // Identity rotation with the translation in elements 12 to 14, so the box moves along its
    // circle but keeps its sides parallel to the axes. A centre height of 0.5 with a half extent
    // of 0.5 stands it on the floor.
    record.matrix.m_Data[0] = record.matrix.m_Data[5] = record.matrix.m_Data[10] = record.matrix.m_Data[15] = 1.0f;
    record.matrix.m_Data[12] = 20.0f + radius * std::cos(angle);
    record.matrix.m_Data[13] = 0.5f;
    record.matrix.m_Data[14] = 20.0f + radius * std::sin(angle);
    record.extents = Vector3f(0.5f, 0.5f, 0.5f);
    // Comes last because the bounds depend on the matrix and extents set above. The tile cache row
    // takes its box from these bounds alone.
    NavMeshCarving::ComputeBounds(record);
}

void BM_NavCarveFrame_Ours(benchmark::State& state)
{
    CarveStage& s = TheCarveStage();
    if (!s.ready)
    {
        state.SkipWithError("the stage could not be baked or has no room for the agents");
        return;
    }
    JobScheduler scheduler(1);
    // Carving changes the mesh, so every run starts from a fresh one made from the stored set
    // instead of sharing the stage's mesh.
    dtNavMesh* mesh = createNavMeshFromTileSet(s.set.data(), s.set.size());
    dtCrowdSystem crowd;
    dtCrowdMemberParams params;
    params.radius = 0.5f;
    // The chain stops at the first failure, so the crowd is never given a null mesh, and the loop
    // below does not run unless the setup succeeded.
    bool ok = mesh != nullptr && initCrowd(crowd, kCarveAgents, 100) && setCrowdMesh(crowd, mesh, 0.5f);
    const dtQueryFilter filter;
    for (int i = 0; ok && i < kCarveAgents; ++i)
    {
        int index = -1;
        dtPolyHandle target = 0;
        float nearest[3];
        crowd.query->findNearestPoly(&s.points[size_t(i) * 6 + 3], crowd.halfExtents, filter, &target, nearest);
        ok = addMember(crowd, &s.points[size_t(i) * 6], params, &index) && requestMove(crowd, index, target, nearest);
    }
    if (!ok)
    {
        // The crowd refers to the mesh, so it is cleared first, here and at the end of the run.
        clearCrowd(crowd);
        freeNavMesh(mesh);
        state.SkipWithError("the crowd could not be set up");
        return;
    }
    NavMeshCarving carving;
    carving.Records().resize(kCarveObstacles);
    int frame = 0;
    int rebuilt = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCarveObstacles; ++i)
        {
            NavCarveRecord& record = carving.Records()[size_t(i)];
            // The bounds the obstacle is about to leave must be noted before PlaceCarveObstacle
            // overwrites them; afterwards nothing would tell where the old hole was.
            carving.DirtyBounds().emplace_back(record.bounds, record.bounds + 6);
            PlaceCarveObstacle(record, i, frame);
        }
        rebuilt += carving.RebuildTiles(*mesh, s.set.data(), s.set.size());
        // Agents stand on polygons that the rebuild may have replaced. They are placed again after
        // the carve and before the crowd steps, so that the update starts from polygons of the
        // current mesh.
        for (int i = 0; i < kCarveAgents; ++i)
            replaceMember(crowd, i);
        updateCrowd(crowd, kCarveStep, nullptr, &scheduler);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kCarveAgents);
    state.counters["tiles_rebuilt_per_frame"] = double(rebuilt) / double(std::max<int64_t>(1, state.iterations()));
    // Taken once after the last frame, so it shows the size of the final carved tile and not an
    // average. A tile without a header reports 0.
    state.counters["polygons"] = mesh->slot(0)->header ? mesh->slot(0)->header->polyCount : 0;
    clearCrowd(crowd);
    freeNavMesh(mesh);
}
// Wall time is reported because the scheduler may do part of the work off the calling thread,
// which the default CPU time of the main thread would not count.
BENCHMARK(BM_NavCarveFrame_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NavCarveFrame_DetourCrowdPeer(benchmark::State& state)
{
    CarveStage& s = TheCarveStage();
    if (!s.ready)
    {
        state.SkipWithError("the stage could not be baked or has no room for the agents");
        return;
    }
    // The crowd borrows the stage's peer mesh and does not own it, so destroying the crowd leaves
    // the stage usable for later runs.
    NavCrowdPeer* crowd = CreateNavCrowdPeer(s.peer, kCarveAgents);
    bool ok = crowd != nullptr;
    for (int i = 0; ok && i < kCarveAgents; ++i)
        ok = AddNavCrowdPeerAgent(crowd, &s.points[size_t(i) * 6], &s.points[size_t(i) * 6 + 3]);
    if (!ok)
    {
        DestroyNavCrowdPeer(crowd);
        state.SkipWithError("the peer crowd could not be set up");
        return;
    }
    for (auto _ : state)
        UpdateNavCrowdPeer(crowd, kCarveStep);
    state.SetItemsProcessed(state.iterations() * kCarveAgents);
    DestroyNavCrowdPeer(crowd);
}
BENCHMARK(BM_NavCarveFrame_DetourCrowdPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NavCarveFrame_DetourTileCachePeer(benchmark::State& state)
{
    CarveStage& s = TheCarveStage();
    if (!s.ready)
    {
        state.SkipWithError("the stage could not be baked or has no room for the agents");
        return;
    }
    NavTileCachePeerSettings settings;
    settings.maxAgents = kCarveAgents;
    settings.maxObstacles = kCarveObstacles;
    NavTileCachePeer* peer = CreateNavTileCachePeer(s.input.verts.data(), int(s.input.verts.size() / 3), s.input.tris.data(),
                                                    int(s.input.tris.size() / 3), settings);
    // The crowd belongs to the tile cache peer and goes with it, so this function destroys only
    // the peer. That call accepts null, which covers a failed creation as well.
    NavCrowdPeer* crowd = peer != nullptr ? NavTileCachePeerCrowd(peer) : nullptr;
    bool ok = crowd != nullptr;
    for (int i = 0; ok && i < kCarveAgents; ++i)
        ok = AddNavCrowdPeerAgent(crowd, &s.points[size_t(i) * 6], &s.points[size_t(i) * 6 + 3]);
    if (!ok)
    {
        DestroyNavTileCachePeer(peer);
        state.SkipWithError("the tile cache peer could not be set up");
        return;
    }
    int frame = 0;
    int64_t updates = 0;
    // One record is enough for all boxes, since the peer needs just the bounds: the minimum corner
    // in the first three floats and the maximum corner in the next three.
    NavCarveRecord record;
    for (auto _ : state)
    {
        for (int i = 0; i < kCarveObstacles; ++i)
        {
            PlaceCarveObstacle(record, i, frame);
            if (!PlaceNavTileCachePeerBox(peer, i, record.bounds, record.bounds + 3))
            {
                state.SkipWithError("the tile cache refused an obstacle");
                break;
            }
        }
        // The box changes above are only queued. This call works them into the mesh, so it has to
        // come before the crowd's step for the agents to meet the boxes of the same frame.
        updates += UpdateNavTileCachePeerTiles(peer, kCarveStep);
        UpdateNavCrowdPeer(crowd, kCarveStep);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kCarveAgents);
    state.counters["cache_updates_per_frame"] = double(updates) / double(std::max<int64_t>(1, state.iterations()));
    DestroyNavTileCachePeer(peer);
}
BENCHMARK(BM_NavCarveFrame_DetourTileCachePeer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
