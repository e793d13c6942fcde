#pragma once
// The render loops' shared part. Every camera owns one RenderLoop. DoRenderLoop, the one entry of
// the render loops (called by Camera::DoRender with the camera's resolved rendering path), turns
// the culling results into render entries (one RenderObjectData per visible renderer and material
// slot), splits them at render queue 2500 into an opaque and a transparent list, and runs the
// loop of the rendering path over each list, with the sky and the after-opaque image filters
// between the two. Replacement-shader rendering (a scene or a list drawn with another shader,
// subshaders chosen by a tag) serves the camera depth textures and the deferred loop.
//
// Main thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Rendering/ImageFilters.h"

class Camera;
class GfxDevice;
class Material;
class RenderTexture;
class Renderable;
class Shader;
struct CullResults;
struct ShadowCullState;
struct VisibleNode;

struct RenderObjectData
{
    Material* material = nullptr; // never null: the default material for a slot without one
    int16_t queue = 0;
    uint16_t subMeshIndex = 0;
    int16_t subShaderIndex = -1; // -1: the shader's own choice; else that replacement subshader
    uint16_t materialIndex = 0;
    uint16_t lightmapIndex = 255; // 255 none
    int32_t staticBatchIndex = 0;
    float sortDepth = 0.0f;    // larger is nearer
    float viewDistance = 0.0f; // along the view direction, positive in front
    const VisibleNode* visibleNode = nullptr;
    Shader* shader = nullptr; // the replacement shader, else the material's
    int16_t sortingLayerValue = 0;
    int16_t sortingOrder = 0;
};
using RenderObjectDataList = std::vector<RenderObjectData>;

class RenderLoop;
struct ActiveLight;

// A directional light's shadow map one loop of a camera render made and another loop of the same
// render may sample instead of drawing the map again: the deferred loop's main light, kept for the
// forward loop that draws the deferred loop's leftovers. The texture is the render loop's
// temporary texture (given back at the end of the camera render).
struct SharedLightShadowMap
{
    const ActiveLight* activeLight = nullptr;
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    float splitSpheres[4][4] = {};
};

struct RenderLoopContext
{
    Camera* camera = nullptr;
    const CullResults* cullResults = nullptr;
    ShadowCullState* shadowCullState = nullptr;
    Matrix4x4f worldToCamera = Matrix4x4f::identity();
    float cameraTargetRect[4] = {0, 0, 0, 0};
    float cameraPosition[3] = {0, 0, 0};
    bool sortByViewAxis = false;
    int32_t queueStart = 0; // inclusive
    int32_t queueEnd = 0;   // exclusive
    RenderLoop* renderLoop = nullptr;
    // Set by the deferred loop while its main light's map may serve the forward loop of its
    // leftovers; emptied when the camera's loop starts.
    SharedLightShadowMap sharedMainShadow;
    // The render manager's camera renderables (queue, renderable) already invoked during this
    // camera render, so that the loops of its parts invoke each entry once; emptied when a camera
    // render starts.
    std::vector<std::pair<int, const Renderable*>> invokedRenderables;
};

// Makes the texture the active target: alone when ownDepth, else its colour surface with the depth
// surface of the camera's target (its target texture's, else the back buffer's).
void SetRenderLoopActiveTarget(Camera& camera, RenderTexture* texture, bool ownDepth);

// One camera's render-loop state: the context, the two render-object lists (0 opaque: queue 2500
// and below, 1 transparent: above 2500), the image filters and the frame's temporary textures. The
// lists keep their storage from frame to frame; only their size is reset.
class RenderLoop
{
public:
    explicit RenderLoop(Camera& camera);
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // The context filled from the camera (matrix, position, target rect, sort axis), both lists
    // emptied, and textures left from a render that did not finish given back.
    void PrepareFrame();
    // Records a texture to give back at the end of the camera render. The list grows as needed:
    // no fixed number of slots caps what a render may take.
    void AddTempBuffer(RenderTexture* texture);
    // Gives every recorded texture back to the render buffer manager (in the order they came),
    // empties the list, then returns the frame's grab-pass textures.
    void ReleaseTempBuffers();
    int GetTempBufferCount() const { return static_cast<int>(m_TempBuffers.size()); }

    RenderLoopContext& GetContext() { return m_Context; }
    // 0 opaque, 1 transparent: the entries of the last render until the next one starts.
    RenderObjectDataList& GetObjects(int index) { return m_Objects[index]; }
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

private:
    void ReleaseRecordedTempBuffers();

    RenderLoopContext m_Context;
    RenderObjectDataList m_Objects[2];
    ImageFilters m_ImageFilters;
    std::vector<RenderTexture*> m_TempBuffers;
};

RenderLoop* CreateRenderLoop(Camera& camera);
// Null allowed.
void DeleteRenderLoop(RenderLoop* renderLoop);
ImageFilters& GetRenderLoopImageFilters(RenderLoop& renderLoop);
// The frame's temporary render textures, given back at the end of the camera render.
void AddTempBuffer(RenderLoop& renderLoop, RenderTexture* texture);
void ReleaseTempBuffers(RenderLoop& renderLoop);

// The path is the one recorded in the culling results (0 vertex-lit, 1 forward, 2 deferred). Builds
// the render entries into the camera's render loop, then draws the opaque list, the sky, the
// after-opaque image filters and the transparent list; the render manager's camera render function,
// when one is set, draws last.
void DoRenderLoop(GfxDevice& device, Camera& camera, const CullResults& results);

// The shadow maps a forward camera's opaque part draws first, drawn now from culling results of
// its own (see SetDrawingShadowMapsAhead): the frame draws every camera's maps before the first
// camera draws. Nothing for the other paths.
void DrawShadowMapsAheadOfRender(Camera& camera, const CullResults& results);

// Runs the image filters of one stage (afterOpaque: those after the opaque part, else those at the
// end of the camera render) into targetTexture (null: the camera's own buffers). A camera that
// draws straight into the back buffer first grabs its pixels into the stage's source; after the
// opaque stage the camera goes on drawing into the filters' current target.
void RenderImageFilters(RenderLoop& renderLoop, RenderTexture* targetTexture, bool afterOpaque);

// The list drawn into the deferred loop's depth and depth-normals textures with the camera
// depth shaders; nothing without a depth texture (outside the deferred path) or entries.
void RenderForwardObjectsIntoDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                           const RenderObjectDataList& list, bool depthTextureHasOwnDepth, bool skipDepth,
                                           bool afterForwardOpaque);

// One item of a replacement-shader render.
struct ReplacementItem
{
    float depth = 0.0f; // larger is nearer
    int32_t subShaderIndex = 0;
    Material* material = nullptr;
    const VisibleNode* visibleNode = nullptr;
    Shader* replacementShader = nullptr;
    int32_t materialIndex = 0;
    int16_t sortingLayerValue = 0;
    int16_t sortingOrder = 0;
};
using ReplacementItems = std::vector<ReplacementItem>;
// Sorting layer value, sorting order and subshader index ascending, then depth descending (front
// to back).
bool ReplacementItemLess(const ReplacementItem& a, const ReplacementItem& b);
// Appends one item for the material (null: the default material) unless, with useTag, its shader
// lacks the tag or no subshader of the replacement shader carries the tag's value.
void AddReplacementItem(ReplacementItems& items, Material* material, Shader* replacementShader, bool useTag, int tagID,
                        const VisibleNode& node, int materialIndex, int16_t sortingLayerValue, int16_t sortingOrder,
                        float depth);
// Sorts the items and draws every pass of each item's replacement subshader, never batched.
void RenderReplacementItems(ReplacementItems& items, const Matrix4x4f& viewMatrix);

// Replacement-shader rendering over visible nodes and over a render-object list.
void RenderSceneShaderReplacement(const std::vector<const VisibleNode*>& nodes, Shader* replacementShader,
                                  const char* tagName);
void RenderObjectsShaderReplacement(const RenderObjectDataList& list, Shader* replacementShader, const char* tagName);

// The forward loop over one render-object list (opaque: the opaque ordering and shadows;
// noDynamicBatching: only static batches merge; clearFirst: clear the camera target before the
// first draw). Lights come from the culling results' active lights and per-object light lists.
void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataList& list, bool opaque,
                               bool noDynamicBatching, RenderTexture* givenShadowTexture, bool clearFirst);

// The forward loop's shadow maps of one opaque list, drawn ahead and kept for its render.
void DrawForwardShadowMapsAhead(RenderLoopContext& context, RenderObjectDataList& list);

struct ActiveLights;
// The vertex-lit loop over one render-object list (both parts of a vertex-lit camera): each entry
// with its shader's vertex-lit subshader, lit by per-vertex lights and lightmaps.
void DoVertexLitRenderLoop(RenderLoopContext& context, RenderObjectDataList& list, bool opaque,
                           const ActiveLights& activeLights, bool clearFirst);
