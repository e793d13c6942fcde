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

NavPathPeer* CreateNavPathPeer(const rcPolyMesh& pm, const rcPolyMeshDetail& dm, float agentHeight, float agentRadius, float agentClimb)
{
    std::vector<unsigned short> flags(static_cast<size_t>(pm.npolys), 1);
    dtNavMeshCreateParams params;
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
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size))
        return nullptr;
    NavPathPeer* peer = new NavPathPeer;
    peer->mesh = dtAllocNavMesh();
    peer->query = dtAllocNavMeshQuery();
    if (!peer->mesh || dtStatusFailed(peer->mesh->init(data, size, DT_TILE_FREE_DATA)) || !peer->query ||
        dtStatusFailed(peer->query->init(peer->mesh, 2048)))
    {
        DestroyNavPathPeer(peer);
        return nullptr;
    }
    return peer;
}

void DestroyNavPathPeer(NavPathPeer* peer)
{
    if (!peer)
        return;
    dtFreeNavMeshQuery(peer->query);
    dtFreeNavMesh(peer->mesh);
    delete peer;
}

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
