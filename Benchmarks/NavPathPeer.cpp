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

#include <DetourCrowd.h>

#include <cmath>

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

void DestroyNavCrowdPeer(NavCrowdPeer* peer)
{
    if (!peer)
        return;
    dtFreeCrowd(peer->crowd);
    delete peer;
}

bool AddNavCrowdPeerAgent(NavCrowdPeer* peer, const float* position, const float* target)
{
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof(p));
    p.radius = 0.5f;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = 3.5f;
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
    peer->targets.resize(size_t(index + 1) * 3);
    std::memcpy(&peer->targets[size_t(index) * 3], nearest, sizeof(nearest));
    return true;
}

void UpdateNavCrowdPeer(NavCrowdPeer* peer, float dt) { peer->crowd->update(dt, nullptr); }

int CountNavCrowdPeerArrived(NavCrowdPeer* peer, float within)
{
    int n = 0;
    for (int i = 0; i < peer->crowd->getAgentCount(); ++i)
    {
        const dtCrowdAgent* a = peer->crowd->getAgent(i);
        if (!a || !a->active || size_t(i) * 3 + 2 >= peer->targets.size())
            continue;
        const float* t = &peer->targets[size_t(i) * 3];
        n += std::hypot(a->npos[0] - t[0], a->npos[2] - t[2]) <= within;
    }
    return n;
}

void NavCrowdPeerPositions(NavCrowdPeer* peer, float* out)
{
    for (int i = 0; i < peer->crowd->getAgentCount(); ++i)
        if (const dtCrowdAgent* a = peer->crowd->getAgent(i))
            std::memcpy(out + size_t(i) * 3, a->npos, sizeof(float) * 3);
}
