#pragma once
// dtCrowdSystem: every navigation agent of a scene simulated together. Members follow corridors
// toward their targets, ask for their paths through the path request queue, see their neighbours
// through the hash grid and avoid them with the velocity sampler; obstacles are moving circles
// that members avoid but that do not move themselves. updateCrowd advances all members by one
// frame: a serial preparation (move requests, path searches, the hash grid), then phases over
// slices of the active members, each phase one group of jobs on the engine's job scheduler.

#include "Runtime/Navigation/Core/NavAvoidance.h"
#include "Runtime/Navigation/Core/NavNeighbours.h"
#include "Runtime/Navigation/Core/NavPathQueue.h"

class JobScheduler;

inline namespace orvelnav
{

inline constexpr uint8_t kCrowdAvoidance = 1;
inline constexpr uint8_t kCrowdTraverseLinks = 2;
inline constexpr uint8_t kCrowdBrake = 4;

inline constexpr uint8_t kMemberIdle = 0;
inline constexpr uint8_t kMemberMoving = 1;
inline constexpr uint8_t kMemberOnLink = 2;
inline constexpr uint8_t kMemberWaitingForLink = 3;

inline constexpr int kMemberPathCapacity = 256;
inline constexpr int kMaxMemberCorners = 4;
inline constexpr int kMaxRequestVisited = 32;
inline constexpr int kCrowdJobSlices = 16;
inline constexpr int kCrowdQueryNodes = 512;
inline constexpr int kCrowdQueueNodes = 4096;

struct dtCrowdMemberParams
{
    float radius = 0.5f;
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    int32_t priority = 0;
    uint8_t updateFlags = kCrowdAvoidance | kCrowdTraverseLinks | kCrowdBrake;
    uint8_t avoidancePreset = 0;
    uint32_t includeMask = 0xFFFFFFFFu;
};

struct dtCrowdMember
{
    dtAgentCorridor corridor;
    dtNearbyWalls walls;
    dtCrowdMemberParams params;
    int nextFree; // the free-list link while the slot is free
    dtNeighbourList neighbours; // ids: active-list index of a member, active members + index of an obstacle
    dtPolyHandle cornerHandles[kMaxMemberCorners];
    float cornerPoints[kMaxMemberCorners * 3];
    uint8_t cornerFlags[kMaxMemberCorners];
    int cornerCount;
    float position[3];
    float correction[3];
    float desiredVelocity[3];
    float velocity[3];
    float newVelocity[3];
    float startPosition[3]; // the position at the start of the update, then the actual velocity
    float remaining;        // cached remaining distance: -1 not computed, +infinity on a link
    float topologyTimer;
    float desiredSpeed;
    uint8_t state;
    uint8_t active;
    uint8_t stop;
    uint8_t braking;
    uint8_t requestPending;
};

struct dtLinkTraversal
{
    float beganAt[3];
    float linkStart[3];
    float linkEnd[3];
    dtPolyHandle link;
    float travelled;
    float length;
};

inline constexpr uint8_t kRequestDone = 0;
inline constexpr uint8_t kRequestFinished = 1;
inline constexpr uint8_t kRequestWaiting = 2;
inline constexpr uint8_t kRequestQueued = 3;
inline constexpr uint8_t kRequestAdjustOnly = 4;

struct dtMoveRequest
{
    uint8_t kind;
    int member;
    dtPolyHandle target;
    float targetPoint[3];
    dtPathRequestHandle queueHandle;
    dtPolyHandle adjustedTarget; // 0 = none
    float adjustedPoint[3];
    dtPolyHandle visited[kMaxRequestVisited];
    int visitedCount;
};

struct dtCrowdObstacle
{
    float position[3];
    float velocity[3];
    float radius;
    float height;
};

// Timer begin and end calls around two steps of the preparation (6: move requests and path
// searches, 4: the hash grid); called on the main thread only.
class dtCrowdProfiler
{
public:
    virtual ~dtCrowdProfiler() = default;
    virtual bool enabled() const { return true; }
    virtual void beginTimer(int timer) = 0;
    virtual void endTimer(int timer) = 0;
};

struct dtCrowdSystem
{
    dtCrowdMember* members = nullptr;
    dtMoveRequest* requests = nullptr;
    dtQueryFilter* filters = nullptr;
    dtLinkTraversal* traversals = nullptr;
    int* activeMembers = nullptr;
    int memberCapacity = 0;
    int firstFree = -1;
    int requestCount = 0;
    int activeMemberCount = 0;

    dtCrowdObstacle* obstacles = nullptr;
    uint8_t* obstacleActive = nullptr;
    int* activeObstacles = nullptr;
    int obstacleCapacity = 0;
    int obstacleCount = 0;
    int activeObstacleCount = 0;

    dtAvoidanceSettings presets[kAvoidancePresetCount];
    dtAgentHashGrid grid = {};
    dtOccupiedLinks occupiedLinks = {};
    dtPolyHandle* pathBuffer = nullptr;
    dtPathRequestQueue queue;
    dtNavMeshQuery* query = nullptr;
    dtNavMeshQuery* jobQueries[kCrowdJobSlices] = {};
    const dtNavMesh* mesh = nullptr;
    float halfExtents[3] = {0, 0, 0};
    int queueIterations = 0;
    bool debug = false;
    dtSearchSnapshot* snapshots = nullptr; // one per member slot while the debug flag is set
    // The update's views of the active members and obstacles as neighbour gathering and the
    // other members see them (active-list order).
    dtNeighbourBody* memberBodies = nullptr;
    dtNeighbourBody* obstacleBodies = nullptr;
    int bodyCapacity = 0;
    int obstacleBodyCapacity = 0;
    // Position, velocity and desired velocity of every active member after steering, read by
    // the avoidance of the other slices while each slice moves its own members.
    float* steered = nullptr;
};

bool initCrowd(dtCrowdSystem& crowd, int memberCount, int queueIterations);
void clearCrowd(dtCrowdSystem& crowd);
bool setCrowdMesh(dtCrowdSystem& crowd, const dtNavMesh* mesh, float radius);
void setCrowdHeightQuery(dtCrowdSystem& crowd, const dtHeightQuery* source);
bool getAvoidancePreset(const dtCrowdSystem& crowd, int index, dtAvoidanceSettings* out);
bool setAvoidancePreset(dtCrowdSystem& crowd, int index, const dtAvoidanceSettings& settings);

// False (and nothing added) when the position is not within the search half extents of the mesh,
// when the parameters are unusable (radius or speed not above 0) or when memory runs out.
bool addMember(dtCrowdSystem& crowd, const float* position, const dtCrowdMemberParams& params, int* outIndex);
void removeMember(dtCrowdSystem& crowd, int* index);
bool setMemberParams(dtCrowdSystem& crowd, int index, const dtCrowdMemberParams& params);
void placeMember(dtCrowdSystem& crowd, int index, const float* position);
bool requestMove(dtCrowdSystem& crowd, int index, dtPolyHandle handle, const float* point);
bool adjustMove(dtCrowdSystem& crowd, int index, dtPolyHandle handle, const float* point);
void stopMember(dtCrowdSystem& crowd, int index);
bool replaceMember(dtCrowdSystem& crowd, int index);
void setMemberCosts(dtCrowdSystem& crowd, int index, const float* costs, int n);
void setMemberStop(dtCrowdSystem& crowd, int index, bool stop);
void leaveLink(dtCrowdSystem& crowd, int index);
float remainingDistance(dtCrowdSystem& crowd, int index);
// The member of a slot, null for an index outside the slots or a free slot.
const dtCrowdMember* crowdMember(const dtCrowdSystem& crowd, int index);

int addObstacle(dtCrowdSystem& crowd);
void removeObstacle(dtCrowdSystem& crowd, int* index);
void setObstaclePosition(dtCrowdSystem& crowd, int index, const float* position);
void setObstacleVelocity(dtCrowdSystem& crowd, int index, const float* velocity);
void setObstacleShape(dtCrowdSystem& crowd, int index, float radius, float height);

// The number of slices for the active member count with the scheduler's worker count.
int crowdJobCount(int activeMembers, int workers);
// Advances every active member by dt seconds; the phases run as job groups of the scheduler
// (null: the engine's scheduler when it exists, else everything inline). Returns the number
// of slices used (0 when no member is active).
int updateCrowd(dtCrowdSystem& crowd, float dt, dtCrowdProfiler* profiler = nullptr, JobScheduler* scheduler = nullptr);
} // namespace orvelnav

inline namespace orvelnav
{
// The 3D length from the member's position through its corners, +infinity when the last corner
// does not end the path; without corners the distance to the corridor target for a single
// polygon, else +infinity.
float distanceAlongCorners(const dtCrowdMember& member);
} // namespace orvelnav
