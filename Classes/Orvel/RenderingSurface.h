#pragma once
// RenderingSurface: the OpenGL ES objects behind one display. The engine renders into the
// surface's target: the system buffer itself (the display layer's framebuffer), or, when the
// engine wants another resolution, an offscreen texture of that size copied to the system buffer
// at present time; optionally through a multisampled buffer resolved first; with one shared depth
// buffer. On Linux the layer is the display's DisplaySurface (Platform/Display): its framebuffer
// object is the system buffer and its EGL context the surface's context, so "attaching the
// layer's storage" sizes that framebuffer to the system size.
//
// Every GL call of the creation and destruction is followed by CheckGLESError with its source
// location: a GL error prints "OpenGLES error 0x%04X in %s:%i" on the console, and the work goes
// on. The operations other than CreateEngineRenderBuffers run inside a context guard for the
// surface's context.
//
// Main thread only.

#include <cstdint>

class DisplaySurface;

// Internal formats of the record (the OES names' values).
inline constexpr unsigned kGLColorFormatRGBA8 = 0x8058;      // GL_RGBA8_OES
inline constexpr unsigned kGLColorFormatRGB565 = 0x8D62;     // GL_RGB565
inline constexpr unsigned kGLDepthFormat16 = 0x81A5;         // GL_DEPTH_COMPONENT16
inline constexpr unsigned kGLDepthFormat24 = 0x81A6;         // GL_DEPTH_COMPONENT24_OES
inline constexpr unsigned kGLDepthFormat24Stencil8 = 0x88F0; // GL_DEPTH24_STENCIL8_OES

struct RenderingSurface
{
    DisplaySurface* layer = nullptr;   // the display's drawable
    DisplaySurface* context = nullptr; // its context (the same DisplaySurface on Linux); null: never set up
    bool ownsContext = false;          // a context this surface made (CreateContext) is destroyed with it
    // The video texture cache's objects: no video cache exists on Linux, so they stay null.
    void* cvTextureCache = nullptr;
    void* cvColorTexture = nullptr;
    void* cvPixelBuffer = nullptr;

    // The engine's side: the framebuffer the engine draws into and its size (given to the device
    // as its back buffer), and that of the system buffer when the engine draws elsewhere.
    unsigned engineColorBuffer = 0; // the colour attachment of the engine's framebuffer
    unsigned engineDepthBuffer = 0; // the depth attachment of the engine's framebuffer
    unsigned engineFB = 0;
    unsigned systemColorBuffer = 0; // only when the target is not the system buffer
    unsigned systemDepthBuffer = 0; // idem (0: the system buffer has no depth of its own)
    bool systemBuffersSet = false;

    unsigned systemFB = 0;
    unsigned systemColorRB = 0;
    unsigned targetFB = 0;
    unsigned targetColorRT = 0;
    unsigned msaaFB = 0;
    unsigned msaaColorRB = 0;
    unsigned depthRB = 0;

    unsigned systemW = 0, systemH = 0;
    unsigned targetW = 0, targetH = 0;
    unsigned colorFormat = 0;
    unsigned depthFormat = 0;
    int msaaSamples = 0;

    bool use32bitColor = false;
    bool use24bitDepth = false;
    bool allowScreenshot = false;
    bool useCVTextureCache = false;
};

// What a display asks of its surface.
struct RenderingSurfaceParams
{
    int msaaSamples = 0;
    int renderW = -1; // 0 or less: the system size
    int renderH = -1;
    bool use32bitColor = true;
    bool use24bitDepth = true;
    bool useCVTextureCache = false;
};

// Capability flags, set by InitGLESExtensions.
struct GLESCapabilityFlags
{
    bool discard = false;       // framebuffer discard / invalidate
    bool multisample = false;   // multisampled renderbuffers and their resolve
    bool packedDepthStencil = false;
};
const GLESCapabilityFlags& GetGLESCapabilityFlags();
// API 3: all three; API 2: each by its extension in the extension string.
void InitGLESExtensions(int api);
// Test seam: sets the flags as given.
void SetGLESCapabilityFlagsForTests(const GLESCapabilityFlags& flags);

// Reads the GL error and prints "OpenGLES error 0x%04X in %s:%i" when there is one; true when
// there was.
bool CheckGLESError(const char* file, int line);

void CreateSystemRenderingSurface(RenderingSurface& surface);
void DestroySystemRenderingSurface(RenderingSurface& surface);
void CreateRenderingSurface(RenderingSurface& surface);
void DestroyRenderingSurface(RenderingSurface& surface);
void CreateSharedDepthbuffer(RenderingSurface& surface);
void DestroySharedDepthbuffer(RenderingSurface& surface);
void CreateEngineRenderBuffers(RenderingSurface& surface);
void DestroyEngineRenderBuffers(RenderingSurface& surface);
// Destroys all four groups and the context (when the surface made it), then zeroes the record.
void DestroyAllRenderingSurface(RenderingSurface& surface);

// Readies the frame for presentation: resolve, the render delegate's onFrameResolved, the copy of
// an offscreen target to the system buffer, the discard of what need not be kept.
void PreparePresentRenderingSurface(RenderingSurface& surface, DisplaySurface* mainContext);
// Draws an RGBA image (premultiplied alpha, rows top first: the window's overlay) over the
// surface's system buffer, blended ONE, ONE_MINUS_SRC_ALPHA; the texture is uploaded again only
// when changed (or the size differs).
void DrawOverlayOnRenderingSurface(RenderingSurface& surface, const uint8_t* rgba, int width, int height, bool changed);
// The same over another framebuffer of the surface's context (the engine's back buffer, at the
// present, so that the frame's screenshots hold the overlay); 0 names the system buffer.
void DrawOverlayIntoFramebuffer(RenderingSurface& surface, const uint8_t* rgba, int width, int height, bool changed, unsigned framebuffer,
                                int framebufferWidth, int framebufferHeight);
// Whether the last overlay draw uploaded the texture (it does only when the overlay changed).
bool IsOverlayUploadOfLastDraw();
// The picture of the frames presented while the engine is paused: a copy of the framebuffer's
// colour (width × height; 0 names the system buffer) into a texture of the surface's context,
// taken on the GPU; false when it could not be taken (then none is kept). DrawKeptPicture draws
// it back over the whole framebuffer of that size (false when none of that size is kept).
bool KeepFramebufferPicture(RenderingSurface& surface, unsigned framebuffer, int width, int height);
bool DrawKeptPicture(RenderingSurface& surface, unsigned framebuffer, int width, int height);
void ForgetKeptPicture();
// Makes the surface's engine framebuffer the graphics device's back buffer (when a device exists).
void SetRenderingSurfaceAsBackBuffer(RenderingSurface& surface);

// A new context (a DisplaySurface of the size) for API 3, then 2 (3 only when the player
// settings' targetGlesGraphics is -1 or above 1); with a share context, one of its API. Null when
// none could be made.
DisplaySurface* CreateContext(DisplaySurface* share, int width, int height);
// The layer's storage for the bound system buffer: sizes the layer's framebuffer to w x h.
bool AttachDrawableStorage(DisplaySurface* context, DisplaySurface* layer, unsigned width, unsigned height);
void DetachDrawableStorage(DisplaySurface* context);

// Remembers the current context and makes the given one current when it differs; restores the
// remembered one at the end of the scope.
class ContextGuard
{
public:
    explicit ContextGuard(DisplaySurface* context);
    ~ContextGuard();
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

private:
    DisplaySurface* m_Previous = nullptr;
    bool m_Changed = false;
};
// The DisplaySurface whose context was last made current through a guard or SetCurrentContext.
DisplaySurface* GetCurrentContext();
void SetCurrentContext(DisplaySurface* context);
