#pragma once
// What a crowd member looks at before it steers: its nearby walls (dtNearbyWalls, nearest first),
// the hash grid of members and obstacles rebuilt at every crowd update (dtAgentHashGrid), the
// neighbours it may meet within two seconds, and the set of off-mesh links in use.

#include "Runtime/Navigation/Core/NavCorridor.h"

inline namespace orvelnav
{

inline constexpr int kMaxNearbyWalls = 8;
inline constexpr int kMaxNeighbours = 8;

struct dtWallSegment
{
    float start[3];
    float end[3];
    float distanceSqr;
};

struct dtNearbyWalls
{
    float centre[3];
    dtWallSegment segments[kMaxNearbyWalls];
    int count;
};

void resetWalls(dtNearbyWalls& walls);
void addWall(dtNearbyWalls& walls, float distanceSqr, const float* segment);
void updateWalls(dtNearbyWalls& walls, dtPolyHandle handle, const float* position, float range, dtNavMeshQuery& query,
                 const dtQueryFilter& filter);
// The refresh run before steering: reset when the corridor is empty, a single polygon long or its
// first corner ends it or enters a connection; otherwise rebuilt around the corridor's first
// polygon once the member moved a quarter of the range from the walls' centre.
void refreshNearbyWalls(dtNearbyWalls& walls, const dtAgentCorridor& corridor, int cornerCount, uint8_t firstCornerFlags,
                        const float* velocity, float radius, dtNavMeshQuery& query, const dtQueryFilter& filter);

struct dtHashGridItem
{
    uint16_t id;
    uint16_t next;
    int16_t cellX;
    int16_t cellZ;
};

struct dtAgentHashGrid
{
    float invCellX;
    float invCellZ;
    dtHashGridItem* items;
    int capacity;
    int used;
    uint16_t* buckets;
    int bucketCount;
    int minX, minZ, maxX, maxZ;
};

inline constexpr uint16_t kHashGridEmpty = 0xFFFF;

// Items for the given number of members and obstacles: the cells are at least as large as any
// box inserted, so a box covers at most 2 by 2 cells and four items each keep every body found.
inline int hashGridCapacityFor(int bodies) { return bodies > 65535 / 4 ? 65535 : bodies * 4; }
// capacity: items in the pool (1 .. 65535).
bool initHashGrid(dtAgentHashGrid& grid, int capacity);
void freeHashGrid(dtAgentHashGrid& grid);
void resetHashGrid(dtAgentHashGrid& grid, float cellX, float cellZ);
void hashGridInsert(dtAgentHashGrid& grid, uint16_t id, float minX, float minZ, float maxX, float maxZ);
// Direction flags: bit 0 visits columns from high x, bit 1 rows from high z.
int hashGridQuery(const dtAgentHashGrid& grid, float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int max, uint32_t directions);

// A member or an obstacle as neighbour gathering sees it.
struct dtNeighbourBody
{
    float position[3];
    float velocity[3];
    float radius;
    float height;
    float priority; // members only: neighbours with a lower value are not seen
};

// Members get ids 0 .. memberCount-1 in list order, obstacles the ids after them.
void buildHashGrid(dtAgentHashGrid& grid, const dtNeighbourBody* members, int memberCount, const dtNeighbourBody* obstacles,
                   int obstacleCount);

struct dtNeighbour
{
    uint16_t id;
    float time;
};

struct dtNeighbourList
{
    dtNeighbour items[kMaxNeighbours];
    int count;
};

void gatherNeighbours(int self, const dtAgentHashGrid& grid, const dtNeighbourBody* members, int memberCount,
                      const dtNeighbourBody* obstacles, int obstacleCount, dtNeighbourList& out);

struct dtOccupiedLinks
{
    dtPolyHandle* links;
    int count;
    int capacity;
};

// Reallocated to the given capacity (count 0); false when that fails.
bool resizeOccupiedLinks(dtOccupiedLinks& set, int capacity);
void freeOccupiedLinks(dtOccupiedLinks& set);
void insertOccupiedLink(dtOccupiedLinks& set, dtPolyHandle link);
bool containsOccupiedLink(const dtOccupiedLinks& set, dtPolyHandle link);
void removeOccupiedLink(dtOccupiedLinks& set, dtPolyHandle link);
} // namespace orvelnav
