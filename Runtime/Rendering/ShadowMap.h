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
void DrawShadowCasters(int sliceIndex, const ShadowCasterEntries& entries, const ShadowCasterPasses& passes,
                       const ShadowCullState& state);
// The receiver-side values of one shadowed light: "_World2Shadow", "_ShadowMapTexture", for a
// point light "_LightPositionRange", the fade values ("orvel_LightmapFade", "_LightShadowData",
// "orvel_ShadowFadeCenterAndType") and the four soft-shadow tap offsets "_ShadowOffsets0..3".
void SetLightShadowProps(const Camera& camera, const ActiveLight& light, RenderTexture& shadowMap,
                         const Matrix4x4f& shadowMatrix);
void ApplyCascadeShaderParams(const Matrix4x4f worldToShadow[4], const float splitDistances[5],
                              const float splitSpheres[4][4]);
