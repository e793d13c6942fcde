#pragma once
// dtAgentCorridor: the polygons a crowd member walks, from the polygon under its position to the
// polygon of its target, with both points. Moving either end merges the polygons a surface walk
// visited; a ray or a short local search may shorten the path; a snapshot of the mesh's change
// counter tells when the polygons must be checked again.

#include "Runtime/Navigation/Core/NavMeshQuery.h"

inline namespace orvelnav
{

inline constexpr uint32_t kCorridorValid = 1;
inline constexpr uint32_t kCorridorPartial = 2;

// Flags of straight-path points.
inline constexpr uint8_t kStraightStart = 1;
inline constexpr uint8_t kStraightEnd = 2;
inline constexpr uint8_t kStraightOffMesh = 4;

struct dtAgentCorridor
{
    float position[3];
    float target[3];
    const dtNavMesh* mesh;
    dtPolyHandle* path;
    int count;
    int capacity;
    uint32_t flags;
    uint32_t snapshot; // the mesh's change counter when last checked; 0 = stale

    dtPolyHandle first() const { return count > 0 ? path[0] : 0; }
    dtPolyHandle last() const { return count > 0 ? path[count - 1] : 0; }
};

bool initCorridor(dtAgentCorridor& c, const dtNavMesh* mesh, int capacity);
void freeCorridor(dtAgentCorridor& c);
void resetCorridor(dtAgentCorridor& c, dtPolyHandle handle, const float* position);
void collapseCorridor(dtAgentCorridor& c);
void setCorridorPath(dtAgentCorridor& c, const float* target, const dtNavMeshQuery& query, const dtPolyHandle* path, int count, bool partial);

inline bool corridorValid(const dtAgentCorridor& c) { return (c.flags & kCorridorValid) != 0; }
inline void setCorridorValid(dtAgentCorridor& c, bool on) { c.flags = on ? (c.flags | kCorridorValid) : (c.flags & ~kCorridorValid); }
inline bool corridorPartial(const dtAgentCorridor& c) { return (c.flags & kCorridorPartial) != 0; }
inline void setCorridorPartial(dtAgentCorridor& c, bool on) { c.flags = on ? (c.flags | kCorridorPartial) : (c.flags & ~kCorridorPartial); }
inline bool corridorStale(const dtAgentCorridor& c) { return c.snapshot == 0 || !c.mesh || c.snapshot != c.mesh->changeCounter(); }
inline void markCorridorStale(dtAgentCorridor& c) { c.snapshot = 0; }
inline void markCorridorFresh(dtAgentCorridor& c) { c.snapshot = c.mesh ? c.mesh->changeCounter() : 0; }

dtNavStatus findCorridorCorners(const dtAgentCorridor& c, float* points, uint8_t* flags, dtPolyHandle* handles, int* count, int max,
                                const dtNavMeshQuery& query);
void shortcutCorridor(dtAgentCorridor& c, const float* next, const dtNavMeshQuery& query, const dtQueryFilter& filter);
bool reshapeCorridor(dtAgentCorridor& c, dtNavMeshQuery& query, const dtQueryFilter& filter);
bool enterCorridorLink(dtAgentCorridor& c, dtPolyHandle link, float* start, float* end, const dtNavMesh& mesh);
void moveCorridorStart(dtAgentCorridor& c, const float* newPosition, dtNavMeshQuery& query, const dtQueryFilter& filter);
void moveCorridorEnd(dtAgentCorridor& c, const float* newTarget, dtNavMeshQuery& query, const dtQueryFilter& filter);
// firstCornerHandle: the handle of the member's first corner, 0 when it has none.
void checkCorridorPath(dtAgentCorridor& c, const dtNavMeshQuery& query, dtPolyHandle firstCornerHandle, const dtQueryFilter& filter);

// Merging a visited list v[0..nv-1] (v[0] where the walk started) into path[0..np-1] (capacity m);
// each returns the new count.
int mergeMovedStart(dtPolyHandle* path, int np, int m, const dtPolyHandle* v, int nv);
int mergeMovedEnd(dtPolyHandle* path, int np, int m, const dtPolyHandle* v, int nv);
int mergeShortcut(dtPolyHandle* path, int np, int m, const dtPolyHandle* v, int nv);
} // namespace orvelnav
