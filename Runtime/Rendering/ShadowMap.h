#pragma once
// Shadow-map rendering: RenderLightShadowMap renders one light's shadow map for the camera being
// rendered (size and format chosen from the screen, the quality level, the memory budget and the
// device; the casters culled and gathered, the cascades fitted, the casters drawn with their
// shaders' shadow-caster passes) into a temporary render texture, with the world-to-shadow
// matrices. ApplyCascadeShaderParams publishes the cascade values to the shaders.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Rendering/ShadowCulling.h"

class Camera;
class RenderTexture;
struct ActiveLight;

// The next power of two at or above x (x itself when it is one); 0 for 0.
uint32_t NextPowerOfTwo(uint32_t x);
// The map size of a light kind (0 spot, 1 directional, 2 point, others 128) before the memory
// budget: video memory in MB, viewport size in pixels, the light's screen rectangle as viewport
// fractions, the resolution shift (3 − the light's resolution level), the device's maximum
// render-buffer and cube-map sizes.
int CalculateShadowMapSize(int lightKind, float videoMemoryMB, float viewportWidth, float viewportHeight,
                           float rectWidth, float rectHeight, int resolutionShift, int maxRenderBufferSize,
                           int maxCubemapSize);
// The map's width and height for its size: a directional light's map of 2 cascades is half as
// high (the cascades side by side), every other map square.
void GetShadowMapExtent(int lightKind, int size, int cascadeCount, int& outWidth, int& outHeight);
// The cascade atlas: 1 → 1 × 1, 2 → 2 columns × 1 row, 4 → 2 × 2, any other count 1 × 1;
// cascades are numbered row by row.
void GetCascadeAtlasLayout(int cascadeCount, int& outColumns, int& outRows);
// Shrinks the map to the memory budget: 0.3 of the video memory left over by the device's memory
// in use. While the pool's estimate of the texture (depth format 16, dimension 2 or 4) in KB is at
// least the budget, width and height are halved, and the halving stops after one made from a side
// below 10. False when a side ends below 5 pixels: no shadow map.
bool FitShadowMapToMemoryBudget(int& width, int& height, int colorFormat, int dimension, float videoMemoryMB,
                                int64_t usedBytes);
// The quantised depth bits of a caster (bits 0..13 of its sort key).
uint32_t QuantizeShadowCasterDepth(float depth);

// Null when the light casts nothing visible (empty receiver bounds, no cube render textures for a
// point light, the memory budget shrinking the map below 5 pixels, no surfaces, no casters).
RenderTexture* RenderLightShadowMap(ShadowCullState& state, const ActiveLight& light, const MinMaxAABB& receiverBounds,
                                    bool unused, Matrix4x4f outWorldToShadow[4]);

// Shadow maps drawn ahead of the cameras that sample them. The software rasteriser finishes a map
// before the first draw that samples it, and a frame that draws each camera's maps just before
// the camera waits once per camera; drawing every camera's maps first waits once. While drawing
// ahead, RenderLightShadowMap keeps each map it draws (the caller gives it up); afterwards a call
// with the same inputs (camera, light and its place, receiver bounds, camera matrix, viewport,
// shadow settings) takes the kept map and the shadow state its drawing left, instead of drawing
// it again. What no render took goes back to the pool with ReleaseShadowMapsDrawnAhead, at the
// end of the frame.
void SetDrawingShadowMapsAhead(bool ahead);
bool IsDrawingShadowMapsAhead();
void ReleaseShadowMapsDrawnAhead();
int GetShadowMapsDrawnAheadCount();
struct ShadowMapAheadStats
{
    int drawn = 0;  // maps kept while drawing ahead
    int taken = 0;  // of them, taken by a render
    int unused = 0; // given back untaken
};
ShadowMapAheadStats GetShadowMapAheadStats();
void ResetShadowMapAheadStats();

// Draws the casters of the slice. A caster whose world bounds are narrower than smallestCasterSize
// along every axis is left out: a directional map passes the size of its texel, and a caster
// smaller than a texel writes at most a speck of a texel or two that comes and goes as it moves,
// for the cost of every vertex of its mesh (0: every caster is drawn).
void DrawShadowCasters(int sliceIndex, const ShadowCasterEntries& entries, const ShadowCasterPasses& passes,
                       const ShadowCullState& state, float smallestCasterSize = 0.0f);
// True while DrawShadowCasters draws: the draws write the light's depth only, so what a mesh may
// leave out is bounded by its silhouette and depth alone, not by its shading.
bool IsDrawingShadowCasters();
// The receiver-side values of one shadowed light: "_World2Shadow", "_ShadowMapTexture", for a
// point light "_LightPositionRange", the fade values ("orvel_LightmapFade", "_LightShadowData",
// "orvel_ShadowFadeCenterAndType") and the four soft-shadow tap offsets "_ShadowOffsets0..3".
void SetLightShadowProps(const Camera& camera, const ActiveLight& light, RenderTexture& shadowMap,
                         const Matrix4x4f& shadowMatrix);
void ApplyCascadeShaderParams(const Matrix4x4f worldToShadow[4], const float splitDistances[5],
                              const float splitSpheres[4][4]);
