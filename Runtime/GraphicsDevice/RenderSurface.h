#pragma once
// RenderSurfaceBase: the part of a render surface that the rest of the engine sees. A surface is a
// colour or depth target: a render texture's image, a renderbuffer, or a stand-in for the screen's
// back buffer. The device hands out the address of this part as the surface handle
// (RenderSurfaceHandle, GfxDevice.h); each back end keeps its own record around it.
//
// The vocabulary below (render-texture formats, depth formats, creation flags, cube faces) is
// shared with the texture code, which asks the device for surfaces in these terms.

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"

#include <cstdint>

// Render-texture colour formats.
enum RenderTextureFormat : int32_t
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
    kRTFormatA2R10G10B10 = 8,
    kRTFormatDefaultHDR = 9,
    kRTFormatARGBFloat = 11,
    kRTFormatRGFloat = 12,
    kRTFormatRGHalf = 13,
    kRTFormatRFloat = 14,
    kRTFormatRHalf = 15,
    kRTFormatR8 = 16,
    kRTFormatARGBInt = 17,
    kRTFormatRGInt = 18,
    kRTFormatRInt = 19,
    kRTFormatCount = 20
};

// Depth formats of depth surfaces: none, 16-bit, 24-bit (with stencil where available).
enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2
};

// Surface creation flags (bits).
enum SurfaceCreateFlags : uint32_t
{
    kSurfaceCreateMipmap = 2,
    kSurfaceCreateSRGB = 4,
    kSurfaceCreateShadowmap = 8,
    kSurfaceCreateNeverUsed = 0x40, // no GL storage: a dummy colour surface
    kSurfaceCreateAutoGenMips = 0x80 // regenerate mip maps when rendering to it ends
};

inline bool IsDepthRTFormat(int format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowMap;
}

// The formats a render texture samples with point filtering whatever its filter mode: depth,
// shadow maps and the half-float colour formats (1, 2, 3, 13 and 15).
inline bool IsPointFilteredRTFormat(int format)
{
    return format == kRTFormatDepth || format == kRTFormatARGBHalf || format == kRTFormatShadowMap || format == kRTFormatRGHalf ||
           format == kRTFormatRHalf;
}

// A cube face index as GL addresses it: below 0 is face 0, above 5 is face 5.
inline int ClampCubeFace(int face)
{
    return face < 0 ? 0 : (face > 5 ? 5 : face);
}

class RenderSurfaceBase
{
public:
    RenderSurfaceBase() = default;
    // The back ends' records are destroyed through their own types; this part has no virtual
    // destructor so that the ES 2.0 records stay plain.

    TextureID textureID; // the texture that receives the rendering; 0 for a pure renderbuffer
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1; // 1, or the multisample count
    uint32_t flags = 0; // SurfaceCreateFlags
    uint8_t colorSurface = 0; // 1 for colour surfaces
    uint8_t backBuffer = 0; // 1 for surfaces standing for the screen
    uint8_t shouldDiscard = 0; // contents may be thrown away when rendering to it ends
    uint8_t shouldClear = 0; // clear it when it next becomes the target
};
