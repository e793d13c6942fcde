#pragma once
// The OpenGL ES 2.0 render surfaces: plain colour and depth records around RenderSurfaceBase, the
// framebuffer-object cache keyed by the exact target set-up, and the deferred render-target
// switch. The engine asks for targets (SetRenderTargetsGLES2 makes a set-up pending); GL is told
// only at the next draw, clear, state invalidation or frame end (ApplyPendingRenderTargetGLES2),
// so that several target changes between draws cost one bind. Leaving a set-up discards the
// contents its surfaces marked as not needed, and entering one clears the surfaces that ask for
// it: tile-based GPUs then neither load nor store what is thrown away.
//
// The state is process-wide (there is one ES 2.0 device); InitRenderTargetsGLES2 resets it when
// the device is made and ShutdownRenderTargetsGLES2 deletes the cached framebuffers when it goes.
// The device calls these through its render-target operations (GfxDeviceGLES); they use the
// process's device (GetRealGfxDevice) for texture binding, clears and statistics.
//
// Main thread only.

#include "Runtime/GraphicsDevice/RenderSurface.h"

#include <cstddef>
#include <cstdint>

struct ColorSurfaceGLES2 : RenderSurfaceBase
{
    unsigned renderBuffer = 0;
    int32_t format = kRTFormatARGB32; // RenderTextureFormat
    int32_t dimension = kTexDim2D;
};

struct DepthSurfaceGLES2 : RenderSurfaceBase
{
    unsigned renderBuffer = 0;
    int32_t depthFormat = kDepthFormatNone;
    uint8_t withStencil = 0;
};

// Compared and ordered byte for byte, so every byte (the padding word included) is set.
struct RenderTargetSetup
{
    ColorSurfaceGLES2* color[4] = {};
    DepthSurfaceGLES2* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t padding = 0;
};
static_assert(sizeof(RenderTargetSetup) == 5 * sizeof(void*) + 4 * sizeof(int32_t), "RenderTargetSetup has hidden padding");

// --- Surfaces ---
// Null when the device cannot render to textures or does not render the format.
ColorSurfaceGLES2* CreateColorSurfaceGLES2(TextureID texture, unsigned existingRenderBuffer, int width, int height,
                                           int dimension, uint32_t flags, int format, int samples);
// Null without render-texture support.
DepthSurfaceGLES2* CreateDepthSurfaceGLES2(TextureID texture, unsigned existingRenderBuffer, int width, int height,
                                           uint32_t flags, int depthFormat, int samples);
// Back-buffer surfaces are never destroyed. Every cached framebuffer that uses the surface goes;
// when it is a current target, rendering falls back to the back buffer.
void DestroyRenderSurfaceGLES2(RenderSurfaceBase* surface);

// --- Target switching ---
// Makes the set-up pending; false (nothing counted) when it equals the pending one.
bool SetRenderTargetsGLES2(int count, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                           int mipLevel, int cubeFace);
void ApplyPendingRenderTargetGLES2();
bool IsPendingRenderTargetAppliedGLES2();
// The GL framebuffer of a set-up (made and cached on first use; binds it when made).
unsigned GetFramebufferGLES2(const RenderTargetSetup& setup);
size_t GetFramebufferCacheSizeGLES2();

void DiscardContentsGLES2(RenderSurfaceBase* surface);
// Source: a multisampled colour renderbuffer; destination: a colour surface with a texture.
void ResolveColorSurfaceGLES2(RenderSurfaceBase* source, RenderSurfaceBase* destination);
// Copies a rectangle of the pending target into the destination's texture (level 0 at 0, 0).
void CopyFramebufferToTextureGLES2(RenderSurfaceBase* destination, int x, int y, int width, int height);
// A one-sample copy of the multisampled pending colour, its framebuffer bound; destroy it with
// DestroyRenderSurfaceGLES2. Null when the device cannot resolve.
ColorSurfaceGLES2* MakeResolvedCopyGLES2();

RenderSurfaceBase* GetPendingColorSurface();
RenderSurfaceBase* GetPendingDepthSurface();
const RenderTargetSetup& GetPendingRenderTargetSetupGLES2();
const RenderTargetSetup& GetActiveRenderTargetSetupGLES2();
bool IsActiveTargetMultisampled();
bool IsColorTargetWritable();
int GetActiveColorFormatGLES2();

// --- Back buffer ---
struct BackBufferSurfacesGLES2
{
    ColorSurfaceGLES2* color = nullptr;
    DepthSurfaceGLES2* depth = nullptr;
};
// Resets the process-wide state (device construction) and returns the back-buffer records.
BackBufferSurfacesGLES2 InitRenderTargetsGLES2();
// Deletes the cached framebuffers that are not the back buffer's (device destruction; the context
// is still current).
void ShutdownRenderTargetsGLES2();
// Reads the bound framebuffer as the back buffer's, once (or again after ClearFramebufferCache).
// Returns the back buffer's depth kind (0 none, 1 16-bit, 2 deeper).
int EnsureBackBufferKnownGLES2();
// Makes framebuffer the back buffer's (the display surface's FBO) and reads its formats.
int RegisterBackBufferFramebufferGLES2(unsigned framebuffer);
ColorSurfaceGLES2* CreateBackBufferColorSurfaceGLES2(ColorSurfaceGLES2* record, unsigned renderBuffer, int width,
                                                     int height, bool is32Bit, int samples, bool backBuffer);
DepthSurfaceGLES2* CreateBackBufferDepthSurfaceGLES2(DepthSurfaceGLES2* record, unsigned renderBuffer, int width,
                                                     int height, bool is24Bit, int samples, bool backBuffer);
void DestroyBackBufferSurface(RenderSurfaceBase* surface);
void SetBackBufferSurfacesGLES2(ColorSurfaceGLES2* color, DepthSurfaceGLES2* depth);
// Makes the back buffer pending with both its should-clear flags set to flag.
void SetBackBufferClearFlag(bool flag);
// After a lost context: the cached names mean nothing any more.
void ClearFramebufferCacheGLES2();
// Discards the depth (and stencil) contents of the bound framebuffer.
void DiscardSurfacesGLES2(bool color, bool depth);

// Render-texture format to GL format, internal format and pixel type (0 for formats the ES 2.0
// device cannot render); sRGB applies to format 0 only.
struct ColorFormatGLES2
{
    unsigned format = 0;
    unsigned internalFormat = 0;
    unsigned type = 0;
};
ColorFormatGLES2 GetColorFormatGLES2(int format, bool sRGB);
// The back buffer's render-texture format from its bit counts.
int ColorFormatFromBitsGLES2(int red, int green, int blue, int alpha);

// The text of a framebuffer status for "Framebuffer is not complete: %s" (both devices).
const char* FramebufferStatusText(unsigned status);
// Reports an incomplete framebuffer status; true when complete.
bool CheckFramebufferCompleteGLES(unsigned status);
