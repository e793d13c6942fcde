/*
 * Runs Recast and Detour as the reference side of the navigation benchmarks, behind plain
 * functions and opaque structs. The path peer holds a mesh and a query, a crowd peer steps dtCrowd
 * on a borrowed path peer, and the tile cache peer owns one of each plus the cache that refills
 * the mesh. Creation returns null on failure after handing the half-built peer to its destroy
 * function, so those functions must cope with members that were never set. In a carving frame
 * boxes are placed first, then the tiles are updated, then the crowd steps.
 */
#include "Benchmarks/NavPathPeer.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <cstring>
#include <vector>

struct NavPathPeer
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
};

// Turns the Recast meshes into a single-tile Detour mesh with a query on it. The input is only
// read, so the caller keeps ownership of both meshes.
NavPathPeer* CreateNavPathPeer(const rcPolyMesh& pm, const rcPolyMeshDetail& dm, float agentHeight, float agentRadius, float agentClimb)
{
    // Every polygon gets flag 1, because Detour's default filter accepts a polygon only if it has
    // at least one included flag; with zero flags no query would find anything.
    std::vector<unsigned short> flags(static_cast<size_t>(pm.npolys), 1);
    dtNavMeshCreateParams params;
    // Clearing the struct leaves the fields not set below, such as the off-mesh connections and
    // the tile position, at zero.
    std::memset(&params, 0, sizeof(params));
    params.verts = pm.verts;
    params.vertCount = pm.nverts;
    params.polys = pm.polys;
    params.polyAreas = pm.areas;
    params.polyFlags = flags.data();
    params.polyCount = pm.npolys;
    params.nvp = pm.nvp;
    params.detailMeshes = dm.meshes;
    params.detailVerts = dm.verts;
    params.detailVertsCount = dm.nverts;
    params.detailTris = dm.tris;
    params.detailTriCount = dm.ntris;
    params.walkableHeight = agentHeight;
    params.walkableRadius = agentRadius;
    params.walkableClimb = agentClimb;
    rcVcopy(params.bmin, pm.bmin);
    rcVcopy(params.bmax, pm.bmax);
    params.cs = pm.cs;
    params.ch = pm.ch;
    // The bounding volume tree lets nearest-polygon queries skip most of the tile instead of
    // testing each polygon.
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size))
        return nullptr;
    NavPathPeer* peer = new NavPathPeer;
    peer->mesh = dtAllocNavMesh();
    peer->query = dtAllocNavMeshQuery();
    // The order matters: the mesh must be initialised before the query that refers to it. With
    // DT_TILE_FREE_DATA an initialised mesh owns the data block and frees it with the tile.
    if (!peer->mesh || dtStatusFailed(peer->mesh->init(data, size, DT_TILE_FREE_DATA)) || !peer->query ||
        dtStatusFailed(peer->query->init(peer->mesh, 2048)))
    {
        DestroyNavPathPeer(peer);
        return nullptr;
    }
    return peer;
}

// Accepts null and a partly built peer. The query goes before the mesh it points into.
void DestroyNavPathPeer(NavPathPeer* peer)
{
    if (!peer)
        return;
    dtFreeNavMeshQuery(peer->query);
    dtFreeNavMesh(peer->mesh);
    delete peer;
}

// Does the whole unit of work that one path costs in our benchmark: two nearest-polygon queries,
// the corridor and its corners. Returns the number of corners, or 0 if no corridor was found,
// since both counts start at zero.
int RunNavPathPeer(NavPathPeer* peer, const float* a, const float* b)
{
    constexpr int kMaxPath = 256, kMaxStraight = 64;
    const float ext[3] = {0.5f, 1.0f, 0.5f};
    dtPolyRef start = 0, end = 0, path[kMaxPath], refs[kMaxStraight];
    float sa[3], sb[3], straight[kMaxStraight * 3];
    unsigned char flags[kMaxStraight];
    peer->query->findNearestPoly(a, ext, &peer->filter, &start, sa);
    peer->query->findNearestPoly(b, ext, &peer->filter, &end, sb);
    int count = 0, points = 0;
    peer->query->findPath(start, end, sa, sb, &peer->filter, path, &count, kMaxPath);
    peer->query->findStraightPath(sa, sb, path, count, straight, flags, refs, &points, kMaxStraight);
    return points;
}

#include <DetourCrowd.h>

#include <cmath>

// The path peer is borrowed and must outlive the crowd. The targets array holds three floats per
// agent index, snapped to the mesh, and is what arrival is measured against.
struct NavCrowdPeer
{
    NavPathPeer* path = nullptr;
    dtCrowd* crowd = nullptr;
    std::vector<float> targets;
};

NavCrowdPeer* CreateNavCrowdPeer(NavPathPeer* path, int maxAgents)
{
    if (!path)
        return nullptr;
    NavCrowdPeer* peer = new NavCrowdPeer;
    peer->path = path;
    peer->crowd = dtAllocCrowd();
    if (!peer->crowd || !peer->crowd->init(maxAgents, 0.5f, path->mesh))
    {
        DestroyNavCrowdPeer(peer);
        return nullptr;
    }
    // Copies configuration 0, overrides the weights and the sampling pattern, and writes it back,
    // so a field not named here keeps Detour's default. Agents select this set through
    // obstacleAvoidanceType 0.
    dtObstacleAvoidanceParams params = *peer->crowd->getObstacleAvoidanceParams(0);
    params.velBias = 0.7f;
    params.weightDesVel = 0.2f;
    params.weightCurVel = 0.1f;
    params.weightSide = 0.8f;
    params.weightToi = 1.0f;
    params.horizTime = 2.0f;
    params.adaptiveDivs = 7;
    params.adaptiveRings = 3;
    params.adaptiveDepth = 3;
    peer->crowd->setObstacleAvoidanceParams(0, &params);
    return peer;
}

// Leaves the path peer alone, because several crowds can follow one another on the same mesh.
void DestroyNavCrowdPeer(NavCrowdPeer* peer)
{
    if (!peer)
        return;
    dtFreeCrowd(peer->crowd);
    delete peer;
}

// Adds one agent and sends it off at once. It fails if the crowd is full, if no polygon lies near
// the target or if the move is refused; in the last two cases the agent is already in the crowd,
// and the callers here give up the whole crowd.
bool AddNavCrowdPeerAgent(NavCrowdPeer* peer, const float* position, const float* target)
{
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof(p));
    p.radius = 0.5f;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = 3.5f;
    // The ranges scale with the radius: 0.5 * 12 = 6 m for neighbours and walls, 0.5 * 30 = 15 m
    // for shortening the path.
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS |
                    DT_CROWD_OPTIMIZE_TOPO;
    p.obstacleAvoidanceType = 0;
    const int index = peer->crowd->addAgent(position, &p);
    if (index < 0)
        return false;
    const float ext[3] = {1.0f, 1.5f, 1.0f};
    dtPolyRef ref = 0;
    float nearest[3];
    peer->path->query->findNearestPoly(target, ext, &peer->path->filter, &ref, nearest);
    if (!ref || !peer->crowd->requestMoveTarget(index, ref, nearest))
        return false;
    // Agents are never removed here, so indices rise with each call and the resize only grows the
    // array.
    peer->targets.resize(size_t(index + 1) * 3);
    std::memcpy(&peer->targets[size_t(index) * 3], nearest, sizeof(nearest));
    return true;
}

void UpdateNavCrowdPeer(NavCrowdPeer* peer, float dt) { peer->crowd->update(dt, nullptr); }

// Counts active agents within the given horizontal distance of their snapped target; height is
// ignored.
int CountNavCrowdPeerArrived(NavCrowdPeer* peer, float within)
{
    int n = 0;
    for (int i = 0; i < peer->crowd->getAgentCount(); ++i)
    {
        const dtCrowdAgent* a = peer->crowd->getAgent(i);
        // getAgentCount gives the crowd's capacity and not the number of agents in use, so idle
        // slots and slots without a stored target are passed over.
        if (!a || !a->active || size_t(i) * 3 + 2 >= peer->targets.size())
            continue;
        const float* t = &peer->targets[size_t(i) * 3];
        n += std::hypot(a->npos[0] - t[0], a->npos[2] - t[2]) <= within;
    }
    return n;
}

// Covers the full capacity, so out needs room for three floats per slot, not just per added agent.
void NavCrowdPeerPositions(NavCrowdPeer* peer, float* out)
{
    for (int i = 0; i < peer->crowd->getAgentCount(); ++i)
        if (const dtCrowdAgent* a = peer->crowd->getAgent(i))
            std::memcpy(out + size_t(i) * 3, a->npos, sizeof(float) * 3);
}

// ---------------------------------------------------------------------------------------------
// The carving peer: Detour's tile cache over the stage's compressed heightfield layers, with its
// navigation mesh under a dtCrowd of the crowd peer's settings.

#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>

namespace
{
// The layers are kept as they are: Debian's package ships no compressor, and a plain copy gives
// the peer no decompression cost of its own.
struct PlainLayerCompressor final : dtTileCacheCompressor
{
    // A copy never grows, so the input size is also the worst case. Both directions below refuse a
    // destination that is too small before they write to it.
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed, const int maxCompressedSize,
                      int* compressedSize) override
    {
        if (bufferSize > maxCompressedSize)
            return DT_FAILURE;
        std::memcpy(compressed, buffer, size_t(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer, const int maxBufferSize,
                        int* bufferSize) override
    {
        if (compressedSize > maxBufferSize)
            return DT_FAILURE;
        std::memcpy(buffer, compressed, size_t(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Every rebuilt polygon walkable (area 0, flag 1), as the path peer's.
struct WalkableMeshProcess final : dtTileCacheMeshProcess
{
    // Detour calls this for each tile it builds, before the mesh data is made. Without the flag
    // the rebuilt polygons would be rejected by the default filter, and agents would lose the
    // ground under them after a carve.
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override
    {
        for (int i = 0; i < params->polyCount; ++i)
        {
            polyAreas[i] = 0;
            polyFlags[i] = 1;
        }
    }
};
} // namespace

// The allocator, compressor and mesh process live inside the struct because the cache keeps
// pointers to them. They must stay at the same address until the cache is freed.
struct NavTileCachePeer
{
    NavPathPeer* path = nullptr; // owns the navigation mesh the tile cache fills
    NavCrowdPeer* crowd = nullptr;
    dtTileCache* cache = nullptr;
    dtTileCacheAlloc alloc;
    PlainLayerCompressor compressor;
    WalkableMeshProcess process;
    // One reference per box number, where 0 means that no obstacle is placed.
    std::vector<dtObstacleRef> obstacles;
};

// Bakes the triangles tile by tile into heightfield layers, stores them in the cache and builds
// the first mesh from them. The crowd comes last, once every tile has succeeded.
NavTileCachePeer* CreateNavTileCachePeer(const float* verts, int vertCount, const int* tris, int triCount, const NavTileCachePeerSettings& s)
{
    rcContext context(false);
    float bmin[3], bmax[3];
    rcCalcBounds(verts, vertCount, bmin, bmax);
    int gw = 0, gh = 0;
    rcCalcGridSize(bmin, bmax, s.cellSize, &gw, &gh);
    const int ts = s.tileCells;
    // Rounds up so that a partly filled tile at the far edge is still covered: a grid 160 cells
    // wide with tiles of 48 gives (160 + 47) / 48 = 4.
    const int tw = (gw + ts - 1) / ts, th = (gh + ts - 1) / ts;
    const float tcs = float(ts) * s.cellSize;

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = 45.0f;
    // Height and radius round up and climb rounds down, so the voxel agent is never smaller or
    // more agile than the real one. A radius of 0.5 m on 0.3 m cells becomes 2 cells.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxSimplificationError = 1.3f;
    cfg.tileSize = ts;
    // Each tile is rasterised with a margin, so that erosion and the filters at its edge see the
    // neighbouring geometry. Without it every seam would look like a ledge and be eroded. A radius
    // of 2 cells gives a border of 5, and a 48-cell tile is processed as 58 by 58.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.height = ts + cfg.borderSize * 2;

    NavTileCachePeer* peer = new NavTileCachePeer;
    dtTileCacheParams tcp;
    std::memset(&tcp, 0, sizeof(tcp));
    rcVcopy(tcp.orig, bmin);
    tcp.cs = cfg.cs;
    tcp.ch = cfg.ch;
    tcp.width = ts;
    tcp.height = ts;
    tcp.walkableHeight = s.agentHeight;
    tcp.walkableRadius = s.agentRadius;
    tcp.walkableClimb = s.agentClimb;
    tcp.maxSimplificationError = cfg.maxSimplificationError;
    // Leaves room for four layers in every tile column, so 4 by 4 tiles give a limit of 64.
    tcp.maxTiles = tw * th * 4;
    // A removed obstacle keeps its slot until an update has processed the removal, so moving every
    // box in one frame needs two slots for each. With 20 boxes this reserves 48.
    tcp.maxObstacles = s.maxObstacles * 2 + 8;
    peer->cache = dtAllocTileCache();
    peer->path = new NavPathPeer;
    peer->path->mesh = dtAllocNavMesh();
    peer->path->query = dtAllocNavMeshQuery();
    dtNavMeshParams nmp;
    std::memset(&nmp, 0, sizeof(nmp));
    rcVcopy(nmp.orig, bmin);
    nmp.tileWidth = tcs;
    nmp.tileHeight = tcs;
    // Tile and polygon indices share 22 bits of a 32-bit reference, and the rest is left for the
    // salt that exposes stale references. A limit of 64 tiles takes 6 bits and leaves 16, or
    // 65,536 polygons a tile; the cap of 14 always leaves at least 8.
    const int tileBits = std::min(int(std::ceil(std::log2(double(tcp.maxTiles)))), 14);
    nmp.maxTiles = 1 << tileBits;
    nmp.maxPolys = 1 << (22 - tileBits);
    if (!peer->cache || dtStatusFailed(peer->cache->init(&tcp, &peer->alloc, &peer->compressor, &peer->process)) ||
        !peer->path->mesh || dtStatusFailed(peer->path->mesh->init(&nmp)) || !peer->path->query ||
        dtStatusFailed(peer->path->query->init(peer->path->mesh, 2048)))
    {
        DestroyNavTileCachePeer(peer);
        return nullptr;
    }

    std::vector<unsigned char> areas(static_cast<size_t>(triCount), 0);
    bool ok = true;
    for (int ty = 0; ok && ty < th; ++ty)
        for (int tx = 0; ok && tx < tw; ++tx)
        {
            rcVcopy(cfg.bmin, bmin);
            rcVcopy(cfg.bmax, bmax);
            cfg.bmin[0] = bmin[0] + float(tx) * tcs - float(cfg.borderSize) * cfg.cs;
            cfg.bmin[2] = bmin[2] + float(ty) * tcs - float(cfg.borderSize) * cfg.cs;
            cfg.bmax[0] = bmin[0] + float(tx + 1) * tcs + float(cfg.borderSize) * cfg.cs;
            cfg.bmax[2] = bmin[2] + float(ty + 1) * tcs + float(cfg.borderSize) * cfg.cs;
            rcHeightfield* solid = rcAllocHeightfield();
            rcCompactHeightfield* compact = rcAllocCompactHeightfield();
            rcHeightfieldLayerSet* layers = rcAllocHeightfieldLayerSet();
            // rcMarkWalkableTriangles only sets the walkable ones and clears nothing, so the
            // shared array is reset for each tile.
            std::fill(areas.begin(), areas.end(), 0);
            ok = solid && compact && layers &&
                 rcCreateHeightfield(&context, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
            if (ok)
            {
                rcMarkWalkableTriangles(&context, cfg.walkableSlopeAngle, verts, vertCount, tris, triCount, areas.data());
                ok = rcRasterizeTriangles(&context, verts, vertCount, tris, areas.data(), triCount, *solid, cfg.walkableClimb);
            }
            if (ok)
            {
                // The filters work on the solid spans and must run before the compact field is
                // built from them. Erosion then takes off the agent's radius before the layers are
                // cut, so the stored layers already hold the margin.
                rcFilterLowHangingWalkableObstacles(&context, cfg.walkableClimb, *solid);
                rcFilterLedgeSpans(&context, cfg.walkableHeight, cfg.walkableClimb, *solid);
                rcFilterWalkableLowHeightSpans(&context, cfg.walkableHeight, *solid);
                ok = rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact) &&
                     rcErodeWalkableArea(&context, cfg.walkableRadius, *compact) &&
                     rcBuildHeightfieldLayers(&context, *compact, cfg.borderSize, cfg.walkableHeight, *layers);
            }
            for (int i = 0; ok && i < layers->nlayers; ++i)
            {
                const rcHeightfieldLayer& layer = layers->layers[i];
                dtTileCacheLayerHeader header;
                std::memset(&header, 0, sizeof(header));
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                header.ty = ty;
                header.tlayer = i;
                rcVcopy(header.bmin, layer.bmin);
                rcVcopy(header.bmax, layer.bmax);
                // The layer header stores its sizes and used range in single bytes, so tileCells
                // must not exceed 255.
                header.width = static_cast<unsigned char>(layer.width);
                header.height = static_cast<unsigned char>(layer.height);
                header.minx = static_cast<unsigned char>(layer.minx);
                header.maxx = static_cast<unsigned char>(layer.maxx);
                header.miny = static_cast<unsigned char>(layer.miny);
                header.maxy = static_cast<unsigned char>(layer.maxy);
                header.hmin = static_cast<unsigned short>(layer.hmin);
                header.hmax = static_cast<unsigned short>(layer.hmax);
                unsigned char* data = nullptr;
                int size = 0;
                // Once addTile succeeds the cache owns the block and frees it. If either call
                // fails the block is still ours and is released below; it may be null then, which
                // dtFree accepts.
                ok = dtStatusSucceed(dtBuildTileCacheLayer(&peer->compressor, &header, layer.heights, layer.areas, layer.cons, &data, &size)) &&
                     dtStatusSucceed(peer->cache->addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr));
                if (!ok)
                    dtFree(data);
            }
            // Released on every pass, whichever step failed, since the cache works from its own
            // layer data.
            rcFreeHeightfieldLayerSet(layers);
            rcFreeCompactHeightfield(compact);
            rcFreeHeightField(solid);
            ok = ok && dtStatusSucceed(peer->cache->buildNavMeshTilesAt(tx, ty, peer->path->mesh));
        }
    peer->crowd = ok ? CreateNavCrowdPeer(peer->path, s.maxAgents) : nullptr;
    if (!peer->crowd)
    {
        DestroyNavTileCachePeer(peer);
        return nullptr;
    }
    peer->obstacles.assign(size_t(s.maxObstacles), 0);
    return peer;
}

// The crowd goes first because it uses the mesh, and the mesh goes with the path peer after the
// cache. The struct is deleted last, as freeing the cache still needs the allocator inside it.
void DestroyNavTileCachePeer(NavTileCachePeer* peer)
{
    if (!peer)
        return;
    DestroyNavCrowdPeer(peer->crowd);
    dtFreeTileCache(peer->cache);
    DestroyNavPathPeer(peer->path);
    delete peer;
}

NavCrowdPeer* NavTileCachePeerCrowd(NavTileCachePeer* peer) { return peer->crowd; }

// Moves box n by removing its old obstacle and adding a new one. Both are requests that take
// effect in UpdateNavTileCachePeerTiles, and false means the cache refused one of them. The number
// n must be below maxObstacles.
bool PlaceNavTileCachePeerBox(NavTileCachePeer* peer, int n, const float* bmin, const float* bmax)
{
    dtObstacleRef& ref = peer->obstacles[size_t(n)];
    if (ref != 0 && dtStatusFailed(peer->cache->removeObstacle(ref)))
        return false;
    // Cleared before adding, so that a refused box does not leave the removed reference behind to
    // be removed again.
    ref = 0;
    return dtStatusSucceed(peer->cache->addBoxObstacle(bmin, bmax, &ref));
}

// Returns how many updates succeeded, which the benchmark reports per frame. It must run after the
// boxes are placed and before the crowd steps.
int UpdateNavTileCachePeerTiles(NavTileCachePeer* peer, float dt)
{
    // One call takes the queued obstacle requests and rebuilds one touched tile; it runs until
    // every touched tile is rebuilt, as our frame re-carves all of them at once.
    bool upToDate = false;
    int calls = 0;
    // The limit of 1000 calls ends the loop even if the cache never reports itself up to date. A
    // failed update ends it too and is not counted.
    while (!upToDate && calls < 1000)
    {
        if (dtStatusFailed(peer->cache->update(dt, peer->path->mesh, &upToDate)))
            break;
        ++calls;
    }
    return calls;
}
