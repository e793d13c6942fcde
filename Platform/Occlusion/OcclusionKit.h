#pragma once
// OcclusionKit: the calls the engine makes of an occlusion-culling kit: loading and releasing
// baked occlusion data, the query object, the portal visibility query of a camera, the box test
// against the occlusion buffer a query leaves, and the shadow-caster query of a directional light.
//
// The kit in use is process-wide (GetOcclusionKit). The default is the null kit: it interprets no
// data (LoadOcclusionData gives none), so scenes are culled by their frustum planes everywhere and
// whoever holds baked data keeps its bytes as they were stored. Tests install kits of their own
// with SetOcclusionKit.
//
// Light culling asks the kit too: a light's box against the occlusion buffer, then the local-light
// query over the lights that pass.
//
// Data, queries and buffers are the kit's own objects, reached through opaque pointers and given
// back to the kit that made them. Plain floats and ints only: this layer sits below the engine.
//
// Main thread only, like the culling that calls it.

#include <cstddef>
#include <cstdint>

struct OcclusionData;
struct OcclusionQuery;
struct OcclusionBuffer;

// A list of indices a query writes into; the storage belongs to the caller.
struct OcclusionIndexList
{
    int* indices = nullptr;
    int capacity = 0;
    int count = 0;
};

// What a portal visibility query fills: the visible occlusion objects (indices of the data's
// objects), the visible clusters, and the occlusion buffer the box test reads afterwards.
struct OcclusionVisibility
{
    OcclusionIndexList* objects = nullptr;
    OcclusionIndexList* clusters = nullptr;
    OcclusionBuffer* buffer = nullptr;
};

// The camera of a query: column-major world-to-clip matrix, world position, and culling planes
// beyond the frustum's six (each normal x, y, z and distance; inside at non-negative distance).
struct OcclusionCamera
{
    float worldToClip[16] = {};
    float position[3] = {};
    const float* extraPlanes = nullptr;
    int extraPlaneCount = 0;
};

// An axis-aligned box by its corners.
struct OcclusionBox
{
    float min[3];
    float max[3];
};

enum OcclusionQueryResult : int
{
    kOcclusionQueryOK = 0,
    // The kit could not answer for this camera: the caller culls by planes instead.
    kOcclusionQueryFailed = 5
};

// What a shadow-caster query reads and fills: the boxes of the dynamic objects and the indices of
// those to consider, and the static and dynamic casters found.
struct OcclusionShadowCasterQuery
{
    float lightDirection[3] = {};
    const OcclusionBox* boxes = nullptr;
    const int* inputIndices = nullptr;
    int inputCount = 0;
    OcclusionIndexList* staticCasters = nullptr;
    OcclusionIndexList* dynamicCasters = nullptr;
    // Scratch memory of the query, 16-byte aligned.
    void* workMemory = nullptr;
    size_t workMemorySize = 0;
};

class OcclusionKit
{
public:
    virtual ~OcclusionKit() = default;

    // Loads data from the stored bytes (the kit copies what it keeps); null when the kit refuses or
    // does not interpret them.
    virtual OcclusionData* LoadOcclusionData(const uint8_t* bytes, size_t size) = 0;
    // 0 when the loaded data is usable (another value: data of another format version).
    virtual int GetOcclusionDataStatus(const OcclusionData* data) const = 0;
    // The bytes the data is stored as, and their count.
    virtual const uint8_t* GetOcclusionDataBytes(const OcclusionData* data) const = 0;
    virtual size_t GetOcclusionDataSize(const OcclusionData* data) const = 0;
    virtual void ReleaseOcclusionData(OcclusionData* data) = 0;

    // The data's objects, each standing for a renderer by its user index, and its clusters.
    virtual int GetObjectCount(const OcclusionData* data) const = 0;
    virtual int GetObjectUserIndex(const OcclusionData* data, int object) const = 0;
    virtual int GetClusterCount(const OcclusionData* data) const = 0;

    virtual OcclusionQuery* CreateQuery() = 0;
    virtual void ReleaseQuery(OcclusionQuery* query) = 0;
    virtual OcclusionBuffer* CreateBuffer() = 0;
    virtual void ReleaseBuffer(OcclusionBuffer* buffer) = 0;

    // Fills the visibility for the camera; kOcclusionQueryFailed when it cannot.
    virtual int QueryPortalVisibility(OcclusionQuery* query, const OcclusionData* data, uint32_t flags, OcclusionVisibility& visibility,
                                      const OcclusionCamera& camera) = 0;
    // Whether the box may be seen, by the buffer of the last query that filled it.
    virtual bool IsBoxVisible(const OcclusionBuffer* buffer, const OcclusionBox& box) const = 0;
    // Fills the casters' lists; kOcclusionQueryFailed when it cannot.
    virtual int QueryShadowCasters(OcclusionQuery* query, const OcclusionData* data, const OcclusionVisibility& cameraVisibility,
                                   OcclusionShadowCasterQuery& casters) = 0;
    // Of the local lights a camera's planes and boxes let through (lightIndices, indices into the
    // spheres: centre x, y, z and radius, four floats each), keeps in place and in order those
    // whose light may reach what the camera's last portal query saw, and returns how many it kept.
    // A kit that cannot tell keeps them all (the default).
    virtual int QueryLocalLights(OcclusionQuery* query, const OcclusionData* data, const OcclusionVisibility& cameraVisibility,
                                 const float* spheres, int sphereCount, int* lightIndices, int lightCount)
    {
        (void)query;
        (void)data;
        (void)cameraVisibility;
        (void)spheres;
        (void)sphereCount;
        (void)lightIndices;
        return lightCount;
    }
};

// The kit in use (the null kit unless one was installed).
OcclusionKit& GetOcclusionKit();
// Installs a kit (owned by the caller, outliving its use); null puts the null kit back.
void SetOcclusionKit(OcclusionKit* kit);
// The null kit, whatever is installed.
OcclusionKit& GetNullOcclusionKit();
