#pragma once
// The navigation core's shared vocabulary: the status word, polygon handles, and the records of
// the stored tile blob, laid out byte for byte as they are stored (little-endian, read in place).

#include <cstddef>
#include <cstdint>

// The core's names live in an inline namespace of their own, so that their link symbols stay
// apart from those of any other library a program links beside it (the benchmarks' peer).
inline namespace orvelnav
{

using dtNavStatus = uint32_t;
using dtPolyHandle = uint32_t;

inline constexpr dtNavStatus kNavFailure = 0x80000000u;
inline constexpr dtNavStatus kNavSuccess = 0x40000000u;
inline constexpr dtNavStatus kNavInProgress = 0x20000000u;
inline constexpr dtNavStatus kNavStatusDetailMask = 0x00FFFFFFu;
inline constexpr dtNavStatus kNavWrongMagic = 0x00000001u;
inline constexpr dtNavStatus kNavWrongVersion = 0x00000002u;
inline constexpr dtNavStatus kNavOutOfMemory = 0x00000004u;
inline constexpr dtNavStatus kNavInvalidParam = 0x00000008u;
inline constexpr dtNavStatus kNavBufferTooSmall = 0x00000010u;
inline constexpr dtNavStatus kNavOutOfNodes = 0x00000020u;
inline constexpr dtNavStatus kNavPartialResult = 0x00000040u;

inline bool navFailed(dtNavStatus s) { return (s & kNavFailure) != 0; }
inline bool navSucceeded(dtNavStatus s) { return (s & kNavSuccess) != 0; }
inline bool navInProgress(dtNavStatus s) { return (s & kNavInProgress) != 0; }

inline constexpr uint32_t kTileSetMagic = 0x4D534554u; // "TESM" in file order
inline constexpr int32_t kTileSetVersion = 1;
inline constexpr uint32_t kTileMagic = 0x444E4156u; // "VAND" in file order
inline constexpr int32_t kTileVersion = 13;

inline constexpr uint32_t kNullLink = 0xFFFFFFFFu;
inline constexpr int kMaxPolyVerts = 6;
inline constexpr uint16_t kBorderEdge = 0x8000;
inline constexpr uint8_t kSideInTile = 255;
inline constexpr uint8_t kPolyKindOffMesh = 1;
inline constexpr float kNavFloatMax = 3.4028235e38f;

// The mesh set-up, also stored in the tile set header (28 bytes).
struct dtNavMeshSetup
{
    float origin[3];
    float tileWidth;
    float tileDepth;
    int32_t tileLimit;
    int32_t polyLimit;
};
static_assert(sizeof(dtNavMeshSetup) == 28);

struct dtTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    int32_t layer;
    uint32_t userValue;
    int32_t polyCount;
    int32_t vertCount;
    int32_t linkCapacity;
    int32_t detailCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t boundsNodeCount;
    int32_t offMeshCount;
    int32_t firstOffMeshPoly;
    uint32_t flags; // bit 0: the detail triangles are served by the height source; the core uses vertex fans
    float agentHeight;
    float agentRadius;
    float agentClimb;
    float boundsMin[3];
    float boundsMax[3];
    float quantFactor;
};
static_assert(sizeof(dtTileHeader) == 104);

struct dtMeshPoly
{
    uint32_t firstLink;
    uint16_t verts[kMaxPolyVerts];
    uint16_t neighbours[kMaxPolyVerts]; // 0 wall; bit 15 border (low byte its direction); else index + 1
    uint32_t flags;
    uint8_t vertCount;
    uint8_t areaAndKind; // area in bits 0-5, kind in bits 6-7
    uint8_t padding[2];

    uint8_t area() const { return areaAndKind & 0x3F; }
    uint8_t kind() const { return areaAndKind >> 6; }
    bool isOffMesh() const { return static_cast<int8_t>(areaAndKind) >= 64; }
};
static_assert(sizeof(dtMeshPoly) == 36);

struct dtPolyLink
{
    dtPolyHandle target;
    uint32_t next;
    uint8_t edge; // for run-time link entries: the end byte (0 start, 1 end)
    uint8_t side;
    uint8_t portalStart;
    uint8_t portalEnd;
};
static_assert(sizeof(dtPolyLink) == 12);

struct dtDetailRange
{
    uint32_t firstVert;
    uint32_t firstTri;
    uint16_t vertCount; // not read by the core
    uint16_t triCount;
};
static_assert(sizeof(dtDetailRange) == 12);

struct dtDetailTri
{
    uint16_t v[3];
    uint16_t unused;
};
static_assert(sizeof(dtDetailTri) == 8);

struct dtBoundsNode
{
    uint16_t qmin[3];
    uint16_t qmax[3];
    int32_t index; // >= 0 leaf polygon, < 0 skip distance of the subtree
};
static_assert(sizeof(dtBoundsNode) == 16);

struct dtOffMeshRecord
{
    float start[3];
    float end[3];
    float radius;
    float costOverride; // -1: the area cost applies
    uint16_t poly;
    uint8_t flags; // bit 0: both directions
    uint8_t side;  // 255: the end lies in this tile, else its direction 0-7
    uint32_t userValue;
};
static_assert(sizeof(dtOffMeshRecord) == 40);

// Memory of the navigation core: the engine allocator, label Navigation, 16-byte alignment.
void* navAlloc(size_t size);
void* navRealloc(void* p, size_t size);
void navFree(void* p);
// For tests: the allocation after n more succeeds fails (negative: none fails).
void navFailAllocationAfter(int n);
} // namespace orvelnav
