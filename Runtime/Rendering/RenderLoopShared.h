#pragma once
// Helpers the forward and vertex-lit loops share: the camera renderables at their queues, an
// entry's run of the per-object light lists, and which passes of a vertex-lit subshader draw.
//
// Main thread only.

#include <cstdint>

struct CullResults;
struct RenderLoopContext;
struct VisibleNode;

// Invokes, in queue order, every camera renderable of the render manager in [minQueue, maxQueue]
// not yet invoked during this camera render (the context records them). Nothing without a render
// manager or culling results. Answers how many were invoked.
int InvokeCameraRenderables(RenderLoopContext& context, int minQueue, int maxQueue);

// The active-light indices that touch the node: its run of the culling results' per-object light
// lists. Null and count 0 when the results hold no lists, the node is not one of the results'
// nodes, or its run lies outside the index array.
const int32_t* FindObjectLightIndices(const CullResults* results, const VisibleNode* node, int& outCount);

// Whether a pass of a vertex-lit subshader draws: never when it requires options that are not
// available; ALWAYS always; VERTEX unlit by lightmaps; VERTEXLM lightmapped without RGBM decoding;
// VERTEXLMRGBM lightmapped with it; every other light mode never.
bool VertexLitShouldRenderPass(uint32_t availableOptions, uint32_t requiredOptions, int lightMode, bool lightmapped,
                               bool rgbm);
