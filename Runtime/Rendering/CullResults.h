#pragma once
// The culling results of one camera render: what a caller asks culling for (CullArgs), the
// parameters culling works from (CullingParameters), and what it finds (CullResults): per source
// the indices of the visible nodes, the visible nodes in hand-over order with their transforms
// frozen for the frame, the lights the camera sees with the per-object light lists, the shadowed
// lights, the LOD selection of the camera, and the replacement shader of the render.
//
// The five sources, in order: the static scene nodes (placed by the occlusion data), the dynamic
// scene nodes, the scene-wide intermediate renderers, the camera's own intermediate renderers and
// the terrain's tree renderers. A source is a run of nodes with their world bounds; the visible
// lists index into it.
//
// A CullResults is made empty, filled by Camera::Cull (Culling.h) and read by the camera render.
// Its arrays keep their storage when the same record culls again, so a caller that keeps one
// record per camera allocates nothing once the arrays have grown to the scene's size.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/Vector3f.h"
#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/SceneNode.h"

class BaseRenderer;
class Camera;
class Shader;
struct CullResults;
struct ShadowCullState;

enum CullingSourceIndex
{
    kStaticRenderers = 0,
    kDynamicRenderers,
    kSceneIntermediateRenderers,
    kCameraIntermediateRenderers,
    kTreeRenderers,
    kVisibleListCount
};

// The bits of CullArgs::cullFlags.
enum CullFlag : uint32_t
{
    // Cull even when the camera or its game object is not active (a script's one-off render).
    kCullFlagStandalone = 1,
    // Cull through the occlusion kit when the scene has occlusion data.
    kCullFlagOcclusionCull = 2,
    // Cull the lights and build the shadow-culling data.
    kCullFlagNeedsLighting = 4,
    // A look without consequences for scripts (the shadow maps drawn ahead of the frame's
    // cameras): no "OnPreCull" or "OnWillRenderObject" messages, no visibility marks. Terrains
    // are culled as always (their patches join the camera's one-frame renderers).
    kCullFlagQuiet = 8,
};

// How CullingParameters::layerCullDistances are read.
enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    // Per layer the distance of a plane with the far plane's normal (base + the layer's distance).
    kLayerCullPlanar = 1,
    // Per layer a sphere radius around the camera; 0 = never culled by distance.
    kLayerCullSpherical = 2,
};

struct CullArgs
{
    Camera* camera = nullptr;
    // Recorded in the results for a replacement-shader render.
    Shader* replacementShader = nullptr;
    // The tag id of the replacement tag (ShaderTagIDs.h).
    int32_t replacementTagID = 0;
    // The replacement tag text is not empty.
    bool replacementTagSet = false;
    uint32_t cullFlags = 0;
    // Handed to the occlusion query as they are.
    uintptr_t occlusionQueryInput = 0;
    uint32_t occlusionQueryFlags = 0;
};

// One run of nodes to cull with their world bounds.
struct CullingSource
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int count = 0;
};

// The indices of one source's visible nodes; storage 16-byte aligned, capacity the source's count.
struct IndexList
{
    int* indices = nullptr;
    int size = 0;
    int reservedSize = 0;
};

struct CullingParameters
{
    static constexpr int kMaxPlanes = 10;
    static constexpr int kLayerCount = 32;

    // What LOD selection reads of the camera.
    Vector3f lodPosition;
    float lodFieldOfView = 60.0f;
    float lodOrthoSize = 5.0f;
    int32_t cameraPixelHeight = 0;
    // Inside at non-negative distance; 6 for a camera (left, right, bottom, top, near, far).
    Plane cullingPlanes[kMaxPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    float layerCullDistances[kLayerCount] = {};
    int32_t layerCull = kLayerCullNone;
    bool isOrthographic = false;
    // The direction of a directional light for the shadow-caster query.
    Vector3f lightDir;
    Matrix4x4f worldToClipMatrix = Matrix4x4f::identity();
    // The camera's world position, for sphere distances and the occlusion query.
    Vector3f position;
    CullingSource sources[kVisibleListCount];
    // The selected LOD level mask per LOD group.
    const uint8_t* lodMasks = nullptr;
    int32_t lodMaskCount = 0;
    // Occlusion data present and asked for.
    bool useOcclusionCulling = false;
    bool occlusionForStaticObjects = false;
    // Read by light culling.
    bool occlusionForLights = false;
    // Forward path: lightmapped objects cast no shadows (read by shadow-caster culling).
    bool lightmappedObjectsCastNoShadows = false;
    bool needsPerObjectLightLists = false;
    bool cullLightsAndShadows = false;
    // False for a quiet cull (kCullFlagQuiet): the scene's visibility marks and the will-render
    // messages are left out.
    bool visibilityCallbacks = true;
    // The camera's resolved rendering path (0 vertex-lit, 1 forward, 2 deferred lighting).
    int32_t renderPath = 1;
    CullResults* owner = nullptr;
    // The scene's occlusion data (two words identifying it), null when occlusion culling is off.
    OcclusionData* occlusionData = nullptr;
    uintptr_t occlusionDataSecondWord = 0;
    uintptr_t occlusionQueryInput = 0;
    OcclusionQuery* occlusionQuery = nullptr;
    uint32_t occlusionQueryFlags = 0;
};

// One visible renderer. The first five fields are a copy of the renderer's transform info taken
// after the renderer refreshed it, so the render loops never touch the renderer's transform.
struct VisibleNode
{
    Matrix4x4f worldMatrix = Matrix4x4f::identity();
    AABB worldAABB;
    AABB localAABB;
    float invScale = 1.0f;
    int32_t transformType = 0;
    BaseRenderer* renderer = nullptr;
    // The node's LOD group's cross-fade value while the group cross-fades (0 < fade < 1), else 0.
    float lodFade = 0.0f;
};

// What an occlusion query of the camera fills: the visible static objects (written straight into
// the static visible list), the visible clusters and the kit's occlusion buffer, which the box test
// of the other sources reads afterwards. Made by the kit installed when culling prepared it.
struct CullingOcclusionVisibility
{
    CullingOcclusionVisibility();
    ~CullingOcclusionVisibility();
    CullingOcclusionVisibility(const CullingOcclusionVisibility&) = delete;
    CullingOcclusionVisibility& operator=(const CullingOcclusionVisibility&) = delete;

    OcclusionIndexList objects;
    OcclusionIndexList clusters;
    dynamic_array<int> clusterStorage;
    OcclusionKit* kit = nullptr;
    OcclusionBuffer* buffer = nullptr;
    OcclusionVisibility visibility;
};

struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    IndexList visibleLists[kVisibleListCount];
    // The kit's visibility of the static nodes with its lists and buffer; null without occlusion.
    CullingOcclusionVisibility* occlusionVisibility = nullptr;
    dynamic_array<VisibleNode> nodes;
    ActiveLights activeLights;
    // What light culling reads of the camera and its shadow range (Camera::Cull fills it).
    LightCullCamera lightCullCamera;
    // Per visible node the active lights touching it: entries offsets[i] .. offsets[i + 1] - 1.
    dynamic_array<int32_t> objectLightIndices;
    dynamic_array<int32_t> objectLightOffsets;
    // Indices into the active lights of the lights that get a shadow record.
    dynamic_array<int32_t> shadowedLights;
    CullingParameters sceneCullParameters;
    dynamic_array<uint8_t> lodMasks;
    dynamic_array<float> lodFades;
    // Filled by the terrain manager.
    dynamic_array<SceneNode> treeSceneNodes;
    dynamic_array<AABB> treeBoundingBoxes;
    // The camera's shadow-culling state (owned), or null.
    ShadowCullState* shadowCullData = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTagID = 0;
    bool replacementTagSet = false;
    // Culling completed; a camera renders nothing from results that are not valid.
    bool isValid = false;
};
