#pragma once
// The two capability routines of the OpenGL ES devices and the helpers they share. Each fills the
// process-wide GraphicsCaps (GraphicsCaps.h) from the current GL context; they run once, from
// CreateGfxDeviceGLES20 / CreateGfxDeviceGLES30, before the device object is constructed.
//
// Test seam: SetGLESCapsOverrides replaces the renderer string and the extension string that the
// routines read, so that vendor rules and extension-dependent flags can be checked on the one
// real driver. Every other query (limits, probes) still goes to GL.

#include <string>

struct GraphicsCaps;

struct GLESCapsOverrides
{
    // Null keeps the driver's answer.
    const char* renderer = nullptr;
    const char* extensions = nullptr;
};
void SetGLESCapsOverrides(const GLESCapsOverrides& overrides);
void ResetGLESCapsOverrides();

// Exact-word test of name in extensions (words separated by spaces). A null, empty or spaced
// name is never found; a hit inside a longer word does not count.
bool IsExtensionInString(const char* extensions, const char* name);

// The same test on the driver's extension string, which is fetched on first use and kept; a
// null fetch answers false and is tried again on the next call. The kept string is dropped by
// ForgetGLExtensionString (a new context) and by the override setters.
bool IsGLExtensionSupported(const char* name);
void ForgetGLExtensionString();

// The query shared by both paths: strings, memory, vertex limits, vendor flags, debug entry
// points, the creation lines on the console.
void QueryGLESDeviceInfo(GraphicsCaps& caps);

void InitGraphicsCapsGLES20(GraphicsCaps& caps);
void InitGraphicsCapsGLES30(GraphicsCaps& caps);

// ES 2.0 only: resolves the multisample entry points of the APPLE and IMG/EXT extensions.
void DetectMultisampleSupport(bool& resolveFlag, bool& renderToTextureFlag, unsigned& maxSamplesQuery);

// A scratch framebuffer for asking whether a colour format can be rendered to. Begin saves the
// current framebuffer and renderbuffer bindings, End restores them and deletes the scratch names.
struct RenderFormatProbe
{
    int savedFramebuffer = 0;
    int savedRenderbuffer = 0;
    unsigned framebuffer = 0;
    unsigned renderbuffer = 0;
    unsigned texture = 0;
};
void BeginRenderFormatProbe(RenderFormatProbe& probe);
bool ProbeRenderTextureFormat(RenderFormatProbe& probe, unsigned internalFormat, unsigned format, unsigned type);
void EndRenderFormatProbe(RenderFormatProbe& probe);
