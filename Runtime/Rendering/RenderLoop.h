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
    // The render manager's camera renderables (queue, renderable) already invoked during this
    // camera render, so that the loops of its parts invoke each entry once; emptied when a camera
    // render starts.
    std::vector<std::pair<int, const Renderable*>> invokedRenderables;
};

// One camera's render-loop state; see RenderLoop.cpp.
class RenderLoop;
RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* renderLoop);
// The frame's temporary render textures, given back at the end of the camera render.
void AddTempBuffer(RenderLoop& renderLoop, RenderTexture* texture);
void ReleaseTempBuffers(RenderLoop& renderLoop);

// The path is the one recorded in the culling results (0 vertex-lit, 1 forward, 2 deferred).
void DoRenderLoop(GfxDevice& device, Camera& camera, const CullResults& results);

// Replacement-shader rendering over visible nodes and over a render-object list.
void RenderSceneShaderReplacement(const std::vector<const VisibleNode*>& nodes, Shader* replacementShader,
                                  const char* tagName);
void RenderObjectsShaderReplacement(const RenderObjectDataList& list, Shader* replacementShader, const char* tagName);

// The forward loop over one render-object list (opaque: the opaque ordering and shadows;
// noDynamicBatching: only static batches merge; clearFirst: clear the camera target before the
// first draw). Lights come with the lighting: until then the base pass draws with ambient only.
void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataList& list, bool opaque,
                               bool noDynamicBatching, RenderTexture* givenShadowTexture, bool clearFirst);
