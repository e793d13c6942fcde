#pragma once
// Per-object light selection and set-up for the forward and vertex-lit loops. For every visible
// object the forward loop turns the object's light index list (LightCulling.h) into a
// ForwardLightBlock: one main directional light for the base pass, a budget of additional per-pixel
// lights, at most four per-vertex lights and nine-coefficient spherical harmonics (SH) collecting
// the ambient colour, the remaining lights and the light probes. The vertex-lit loop gets the most
// important lights for the device's fixed-function slots. One importance ranking serves both.
//
// Blocks and lists are appended to a byte buffer the caller owns and hold pointers into the
// camera's ActiveLights, valid while the camera renders.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"

struct ActiveLight;
struct ActiveLights;
struct VisibleNode;
class GfxDevice;
class BuiltinParamValues;
class Light;

struct ForwardLightBlock
{
    float sh[27] = {};
    const ActiveLight* mainLight = nullptr;
    int32_t numPixelLights = 0;
    int32_t numVertexLights = 0;
    float pixelFade = 1.0f;
    float vertexFade = 1.0f;

    // The pixel lights, then the vertex lights; they follow the block in its buffer.
    const ActiveLight* const* GetLights() const
    {
        return reinterpret_cast<const ActiveLight* const*>(reinterpret_cast<const uint8_t*>(this) + sizeof(ForwardLightBlock));
    }
    size_t GetByteSize() const
    {
        return sizeof(ForwardLightBlock) + sizeof(const ActiveLight*) * static_cast<size_t>(numPixelLights + numVertexLights);
    }
};

struct LightImportance
{
    int32_t lightIndex = 0;
    float importance = 0.0f;
};

// The importance of each listed light for an object centred at c, highest first.
void SortLightsByImportance(dynamic_array<LightImportance>& out, const int32_t* lightIndices, int count,
                            const ActiveLights& activeLights, const Vector3f& c);

struct ForwardLightBlockArgs
{
    const int32_t* lightIndices = nullptr;
    int lightCount = 0;
    const ActiveLights* activeLights = nullptr;
    const VisibleNode* node = nullptr;
    bool lightmapped = false;
    bool dualLightmaps = false;
    bool vertexOnly = false;
    int pixelLightBudget = 4;
    bool noAddPass = false;
    // The render settings' ambient, linearised by the caller in linear colour space.
    ColorRGBAf ambient{0.2f, 0.2f, 0.2f, 1.0f};
};

// The current quality level's pixel light count; 4 without quality settings.
int GetPixelLightBudget();

// Appends one block to buffer at its next pointer-aligned offset (padding zeroed); returns that
// offset.
size_t ComputeForwardLightBlock(dynamic_array<uint8_t>& buffer, const ForwardLightBlockArgs& args);

// SH built-ins, vertex lights with "VERTEXLIGHT_ON", and the main light's values.
void SetupForwardBaseLights(GfxDevice& device, const ForwardLightBlock& block);
// One additional light's values for a FORWARDADD pass.
void SetupForwardAddLight(GfxDevice& device, const Light& light, float scale);
// The values of a second point light (unshadowed, without a cookie) that the same FORWARDADD draw
// adds under "LIGHT1_POINT": "_WorldSpaceLightPos1" (position, w one over the range),
// "_LightColor1" (scaled) and "_LightTexture1" (its distance falloff) in the global property sheet.
void SetupForwardAddSecondPointLight(const Light& light, float scale);
// The steps of a target's colour channels, that the additive draw of two lights rounds each
// light's part to as the blending of two draws would: 255 for 8 bits a channel and the back buffer
// (colorFormat -1), the steps of the 16-bit and 10-bit formats, none (0) for floating-point and
// integer targets and for sRGB ones (which blend in linear at a finer step).
void GetTargetChannelSteps(int colorFormat, bool srgb, float steps[3]);

void AddLightToSH(const VisibleNode& node, const Light& light, float sh[27], float weight);
void SetSHConstants(const float sh[27], BuiltinParamValues& values);

// Appends an int count n, then n ActiveLight pointers: the most important lights (offscreen ones
// included), at most min(device light count, 8), at the buffer's next pointer-aligned offset;
// returns the offset. The count takes a slot of
// kVertexLitLightListHeaderSize bytes, so that the pointers after it stay aligned; read a list
// with GetVertexLitLights.
constexpr size_t kVertexLitLightListHeaderSize = sizeof(void*);
size_t ComputeVertexLitLights(dynamic_array<uint8_t>& buffer, const int32_t* lightIndices, int count,
                              const ActiveLights& activeLights, const VisibleNode& node);
// The lights of the list at list (buffer data + the offset ComputeVertexLitLights returned).
const ActiveLight* const* GetVertexLitLights(const uint8_t* list, int& outCount);
// Loads up to the device's light count into the fixed-function slots, each scaled by its record's
// fade, and disables the rest.
void SetupVertexLights(GfxDevice& device, int count, const ActiveLight* const* lights);

// The light's screen rectangle in viewport pixels (plus the viewport's origin unless noOffset),
// flipped for the device, as the scissor rectangle.
void SetLightScissorRect(GfxDevice& device, const float screenRect[4], float viewportX, float viewportY,
                         float viewportWidth, float viewportHeight, bool noOffset);
void SetOrDisableScissor(GfxDevice& device, bool enable, const int rect[4]);

// Where a local light can change an object's pixels: the light's screen rectangle (viewport
// coordinates 0..1, as screenRect) narrowed to the projection of the part of the object's world
// box that the light's box reaches, widened by a pixel on every side (viewportWidth and
// viewportHeight in pixels) so that rounding the rectangle to pixels loses none. A point or spot
// light adds nothing beyond its range, so an additive pass drawn under the narrowed rectangle
// leaves the same picture while shading fewer pixels: the light's rectangle is the projection of
// its whole box, which for a lamp near the camera covers the screen. The rectangle stays the
// light's when a corner of that part lies behind the eye (its projection is unbounded). Returns
// false, with nothing to draw, when the boxes do not meet or the rectangles do not overlap.
// The box a point light's sphere (centre, range) reaches within an object's world box: along each
// axis, the sphere's extent at the least distance the object's box keeps on the other two axes.
// False when the sphere does not reach the box.
bool GetPointLightReach(const Vector3f& centre, float range, const Vector3f& objectMin, const Vector3f& objectMax,
                        Vector3f& outMin, Vector3f& outMax);

bool NarrowLightRectToObject(const float lightRect[4], const float worldToClip[16], const Vector3f& objectMin,
                             const Vector3f& objectMax, const Vector3f& lightMin, const Vector3f& lightMax,
                             float viewportWidth, float viewportHeight, float outRect[4]);
