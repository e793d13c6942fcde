#pragma once
// The path-search peer (Detour over the same Recast meshes), behind names of its own: its
// translation unit sees Detour's headers only, never ours (the two share class names).

struct rcPolyMesh;
struct rcPolyMeshDetail;
struct NavPathPeer;

NavPathPeer* CreateNavPathPeer(const rcPolyMesh& polys, const rcPolyMeshDetail& detail, float agentHeight, float agentRadius,
                               float agentClimb);
void DestroyNavPathPeer(NavPathPeer* peer);
// Snaps both points (nearest polygon), finds the path and its straight path; returns the number of
// straight-path points.
int RunNavPathPeer(NavPathPeer* peer, const float* a, const float* b);

// The crowd peer (Detour's dtCrowd) on the path peer's mesh: agents of radius 0.5, height 2,
// acceleration 8 and speed 3.5 with avoidance, separation and both path optimisations; its
// avoidance samples as many candidates as ours (7 divisions, 3 rings, 3 passes).
struct NavCrowdPeer;
NavCrowdPeer* CreateNavCrowdPeer(NavPathPeer* path, int maxAgents);
void DestroyNavCrowdPeer(NavCrowdPeer* crowd);
// Adds an agent at the point and asks it to move to the target; false when either is off the mesh.
bool AddNavCrowdPeerAgent(NavCrowdPeer* crowd, const float* position, const float* target);
void UpdateNavCrowdPeer(NavCrowdPeer* crowd, float dt);
// How many agents are within the distance of their targets (xz).
int CountNavCrowdPeerArrived(NavCrowdPeer* crowd, float within);
// The agents' positions in the order they were added (3 floats each).
void NavCrowdPeerPositions(NavCrowdPeer* crowd, float* out);

// The carving peer: Detour's tile cache over the same triangles baked as heightfield layers in
// square tiles of tileCells cells (its navigation mesh built from them), with a crowd of the crowd
// peer's settings on that mesh, and box obstacles that the cache cuts out of the touched tiles.
struct NavTileCachePeerSettings
{
    float cellSize = 0.25f;
    float cellHeight = 0.1f;
    float agentHeight = 2.0f;
    float agentRadius = 0.5f;
    float agentClimb = 0.4f;
    int tileCells = 48;
    int maxAgents = 200;
    int maxObstacles = 20;
};
struct NavTileCachePeer;
NavTileCachePeer* CreateNavTileCachePeer(const float* verts, int vertCount, const int* tris, int triCount,
                                         const NavTileCachePeerSettings& settings);
void DestroyNavTileCachePeer(NavTileCachePeer* peer);
NavCrowdPeer* NavTileCachePeerCrowd(NavTileCachePeer* peer);
// Moves obstacle n (0 .. maxObstacles - 1) to the axis-aligned box: the old one is removed, the
// new one added (the tile cache has no move).
bool PlaceNavTileCachePeerBox(NavTileCachePeer* peer, int n, const float* bmin, const float* bmax);
// Runs the tile cache's update until every touched tile is rebuilt; the number of calls (one
// rebuilt tile each, beyond the first).
int UpdateNavTileCachePeerTiles(NavTileCachePeer* peer, float dt);
