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
