#pragma once
// The vertex-lit loop's render-state key: what decides whether consecutive pass items share one
// light, lightmap and pass set-up. The loop itself is DoVertexLitRenderLoop (RenderLoop.h).
//
// Main thread only.

#include <cstdint>

class Material;
class Shader;

struct VertexLitRenderStateKey
{
    // The key before the first item: empty references and -1 values, equal to no item's key.
    int32_t rendererKind = -1;
    int32_t transformType = -1;
    float invScale = -1.0f;
    float lodFade = -1.0f;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int32_t subShaderIndex = -1;
    int32_t passIndex = -1;
    // The object's vertex-light list (ForwardLights.h: a count, then light references), or null.
    const uint8_t* vertexLights = nullptr;
    int32_t lightmapIndex = -1;
    // Scale x, y and offset x, y; (1, 1, 0, 0) for a statically batched renderer.
    float lightmapTilingOffset[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    uint32_t customPropertiesHash = 0;
};

// True for the same key object; otherwise when renderer kind, transform type, material, shader,
// subshader and pass index, lightmap index, tiling-offset words and custom-properties hash are
// equal, both keys have vertex-light lists with the same lights, the inverse scales lie within
// 1e-6 and the LOD fades within 0.0625.
bool VertexLitRenderStateEquals(const VertexLitRenderStateKey& a, const VertexLitRenderStateKey& b);
