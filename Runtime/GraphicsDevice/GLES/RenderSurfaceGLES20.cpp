/*
 * Keeps OpenGL ES 2 render targets: it creates colour and depth surfaces, builds framebuffer
 * objects from combinations of them and switches between those. Switching has two steps:
 * SetRenderTargetsGLES2 records a pending set-up, and ApplyPendingRenderTargetGLES2 binds it,
 * clears what asked for clearing and regenerates the mipmaps of the target left behind. Both work
 * on one shared state holding the pending and active set-ups, the screen's own set-up and a cache
 * from set-up to framebuffer name. InitRenderTargetsGLES2 has to run first, since it gives the
 * screen's set-up its surfaces and its cache entry. Destroying a surface removes the cached
 * framebuffers that use it and falls back to the screen if it was in use.
 */
#include "Runtime/GraphicsDevice/GLES/RenderSurfaceGLES20.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

namespace
{
// Orders set-ups by their raw bytes for the cache map. Surfaces count by address, not by content,
// so two surfaces of equal size and format give two framebuffers, and a change inside a surface
// does not lead to a new one.
struct SetupLess
{
    bool operator()(const RenderTargetSetup& a, const RenderTargetSetup& b) const
    {
        return std::memcmp(&a, &b, sizeof(RenderTargetSetup)) < 0;
    }
};

// Uses the same byte comparison as the cache order, so two set-ups that are the same here also
// find the same cache entry.
bool SameSetup(const RenderTargetSetup& a, const RenderTargetSetup& b)
{
    return std::memcmp(&a, &b, sizeof(RenderTargetSetup)) == 0;
}

// The state shared by the functions below. The active set-up is the one last bound, and the
// pending one is what the next draw should use; they differ between a request and its application.
struct TargetStateGLES2
{
    // False means that the screen's framebuffer name and colour format have still to be read from
    // GL; until then its cache entry is the placeholder 0.
    bool backBufferKnown = false;
    // False makes the next ApplyPendingRenderTargetGLES2 bind the pending set-up, even when it
    // equals the active one.
    bool pendingApplied = false;
    int backBufferColorFormat = kRTFormatARGB32;
    std::map<RenderTargetSetup, unsigned, SetupLess> cache;
    // Points at backBufferColor and backBufferDepth below, whose addresses stay fixed. New screen
    // surfaces are copied into those records, so this key stays valid.
    RenderTargetSetup backBufferSetup;
    RenderTargetSetup active;
    RenderTargetSetup pending;
    ColorSurfaceGLES2 nullColor;
    DepthSurfaceGLES2 nullDepth;
    ColorSurfaceGLES2 backBufferColor;
    DepthSurfaceGLES2 backBufferDepth;
};

TargetStateGLES2& State()
{
    static TargetStateGLES2 s_State;
    return s_State;
}

// Each SetTexture call in this code passes this as its last argument; infinity cannot be confused
// with a finite bias.
const float kNoBias = std::numeric_limits<float>::infinity();

unsigned GLNameOf(TextureID texture)
{
    return static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
}

// Gives the texture id a GL name if it has none and records it in the id map, so later lookups
// find the same name. The new name has no storage until the caller uploads an image.
unsigned EnsureGLTexture(TextureID texture)
{
    unsigned name = GLNameOf(texture);
    if (name == 0)
    {
        g_GL.GenTextures(1, &name);
        TextureIdMap::UpdateTexture(texture, name);
    }
    return name;
}

// Asks GL instead of the shared state, because building a framebuffer or resolving can leave
// another one bound than the active set-up says.
GLint BoundFramebuffer()
{
    GLint name = 0;
    g_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

// A null surface matches nothing; without this test it would match each set-up with an empty slot.
// All four colour slots are compared, whatever colorCount says.
bool UsesSurface(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    if (setup.depth == surface)
        return true;
    for (int i = 0; i < 4; ++i)
    {
        if (setup.color[i] == surface)
            return true;
    }
    return false;
}

// The renderbuffer storage, multisampled when asked for and the device can.
void RenderbufferStorage(unsigned internalFormat, int width, int height, int samples)
{
    const GLESEntryPoints& entries = GLESEntries();
    // One sample takes the plain call, as does a device without multisampling. The storage goes to
    // the renderbuffer currently bound, so the caller binds it first.
    if (samples >= 2 && gGraphicsCaps.multisampleRenderTargets && entries.glRenderbufferStorageMultisample != nullptr)
        entries.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        g_GL.RenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
}

// Sends the device's stored viewport to GL again after a framebuffer switch, and the scissor
// rectangle when scissoring is on. Without a current device state nothing is sent.
void ApplyViewportAndScissor()
{
    GLESDeviceState* device = GetCurrentGLESDeviceState();
    if (device == nullptr)
        return;
    int rect[4];
    device->render.GetViewport(rect);
    g_GL.Viewport(rect[0], rect[1], rect[2], rect[3]);
    if (device->render.IsScissorEnabled())
        device->render.SendScissorRect();
}

GfxDeviceStats* DeviceStats()
{
    return IsGfxDevice() ? &GetRealGfxDevice().GetFrameStats() : nullptr;
}

// Clears the bound target through the device, to opaque black, depth 1 and stencil 0; flags choose
// the parts. Without a device nothing happens.
void ClearSurface(uint32_t flags)
{
    if (!IsGfxDevice())
        return;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GetRealGfxDevice().Clear(flags, black, 1.0f, 0);
}

// Tells the driver that the contents of the bound framebuffer are no longer needed, so they need
// not be written back to memory. For colour it names the first attachment alone.
void DiscardAttachments(bool color, bool depth)
{
    if (!(color || depth) || g_glDiscardFramebufferEXT == nullptr)
        return;
    TargetStateGLES2& s = State();
    // The window's own framebuffer names its buffers differently from an FBO's attachments.
    const bool defaultFramebuffer = s.pending.color[0] != nullptr && s.pending.color[0]->backBuffer && BoundFramebuffer() == 0;
    GLenum list[3];
    int count = 0;
    if (color)
        list[count++] = defaultFramebuffer ? GL_COLOR_EXT : GL_COLOR_ATTACHMENT0;
    if (depth)
    {
        // Stencil goes along with depth, so depth alone gives two entries and colour with depth
        // fills the list of three.
        list[count++] = defaultFramebuffer ? GL_DEPTH_EXT : GL_DEPTH_ATTACHMENT;
        list[count++] = defaultFramebuffer ? GL_STENCIL_EXT : GL_STENCIL_ATTACHMENT;
    }
    g_glDiscardFramebufferEXT(GL_FRAMEBUFFER, count, list);
}

// Detaches the renderbuffers before deleting the framebuffer, and keeps the caller's binding. Name
// 0 is the window's framebuffer and is left alone.
void DeleteCachedFramebuffer(unsigned name)
{
    if (name == 0)
        return;
    const GLint previous = BoundFramebuffer();
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, name);
    for (int i = 0; i < 4; ++i)
        g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, 0);
    g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // If the framebuffer to delete was itself bound, 0 is bound instead of a name about to vanish:
    // with 7 bound, deleting 7 leaves 0 and deleting 9 goes back to 7.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, previous == static_cast<GLint>(name) ? 0 : previous);
    g_GL.DeleteFramebuffers(1, &name);
}

// The name cached for the screen's set-up, or 0 when there is no entry. Clean-up code compares
// against it so that the screen's framebuffer is not deleted.
unsigned BackBufferFramebuffer()
{
    TargetStateGLES2& s = State();
    auto it = s.cache.find(s.backBufferSetup);
    return it != s.cache.end() ? it->second : 0;
}

// Resolves the bound multisampled framebuffer into the destination's texture. It leaves the read
// and draw bindings changed, so the callers bind a framebuffer again afterwards.
void ResolveMultisampleGLES2(ColorSurfaceGLES2* destination)
{
    if (!gGraphicsCaps.resolveMultisample || g_glResolveMultisampleFramebufferAPPLE == nullptr)
        return;
    TargetStateGLES2& s = State();
    // The resolve reads colour alone, so depth marked for discard can go now, while the
    // multisampled framebuffer is still bound. Resetting the flag keeps the next switch from
    // discarding it again.
    if (s.active.depth != nullptr && s.active.depth->shouldDiscard)
    {
        DiscardAttachments(false, true);
        s.active.depth->shouldDiscard = 0;
    }
    // Has to be read before GetFramebufferGLES2, which leaves a newly built framebuffer bound when
    // the target is not cached yet; the resolve would then read from its own destination.
    const GLint remembered = BoundFramebuffer();
    RenderTargetSetup target;
    target.color[0] = destination != nullptr ? destination : &s.nullColor;
    target.depth = &s.nullDepth;
    target.colorCount = 1;
    const unsigned drawFramebuffer = GetFramebufferGLES2(target);
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, drawFramebuffer);
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, remembered);
    g_glResolveMultisampleFramebufferAPPLE();
    // Drops the colour's discard request, so the next target switch does not act on it.
    if (s.active.color[0] != nullptr)
        s.active.color[0]->shouldDiscard = 0;
}
} // namespace

const char* FramebufferStatusText(unsigned status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
    default: return "unknown error";
    }
}

bool CheckFramebufferCompleteGLES(unsigned status)
{
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return true;
    ORVEL_ERROR("Framebuffer is not complete: %s", FramebufferStatusText(status));
    return false;
}

// Maps a render texture format to the GL triple for TexImage2D. ES 2 wants the internal format
// equal to the format, so both change together for sRGB, which applies to ARGB32 alone. Formats
// outside the list keep the default values of the record.
ColorFormatGLES2 GetColorFormatGLES2(int format, bool sRGB)
{
    ColorFormatGLES2 out;
    // The half-float type has different values in the ES 2 extension and in later GL versions, so
    // it comes from the capabilities.
    const unsigned half = gGraphicsCaps.halfFloatType;
    switch (format)
    {
    case kRTFormatARGB32: out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}; break;
    case kRTFormatARGBHalf: out = {GL_RGBA, GL_RGBA, half}; break;
    case kRTFormatRGB565: out = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; break;
    case kRTFormatARGB4444: out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}; break;
    case kRTFormatARGB1555: out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}; break;
    case kRTFormatARGBFloat: out = {GL_RGBA, GL_RGBA, GL_FLOAT}; break;
    case kRTFormatRGFloat: out = {GL_RG_EXT, GL_RG_EXT, GL_FLOAT}; break;
    case kRTFormatRGHalf: out = {GL_RG_EXT, GL_RG_EXT, half}; break;
    case kRTFormatRFloat: out = {GL_RED_EXT, GL_RED_EXT, GL_FLOAT}; break;
    case kRTFormatRHalf: out = {GL_RED_EXT, GL_RED_EXT, half}; break;
    case kRTFormatR8: out = {GL_RED_EXT, GL_RED_EXT, GL_UNSIGNED_BYTE}; break;
    default: break;
    }
    if (sRGB && format == kRTFormatARGB32)
        out.format = out.internalFormat = GL_SRGB_ALPHA_EXT;
    return out;
}

// Finds the format for the channel sizes the screen reports. A combination without a case counts
// as ARGB32: 5, 6, 5, 0 gives RGB565, while 8, 8, 8, 0 falls through to ARGB32.
int ColorFormatFromBitsGLES2(int red, int green, int blue, int alpha)
{
    if (red == 8 && green == 8 && blue == 8 && alpha == 8)
        return kRTFormatARGB32;
    if (red == 4 && green == 4 && blue == 4 && alpha == 4)
        return kRTFormatARGB4444;
    if (red == 5 && green == 6 && blue == 5 && alpha == 0)
        return kRTFormatRGB565;
    if (red == 5 && green == 5 && blue == 5 && alpha == 1)
        return kRTFormatARGB1555;
    return kRTFormatARGB32;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

ColorSurfaceGLES2* CreateColorSurfaceGLES2(TextureID texture, unsigned existingRenderBuffer, int width, int height,
                                           int dimension, uint32_t flags, int format, int samples)
{
    // The range test comes before the table lookup, so a format outside the table is refused
    // instead of read past its end. The caller gets null and no GL object has been made.
    if (!gGraphicsCaps.renderTextures || format < 0 || format >= kRTFormatCount || !gGraphicsCaps.renderTextureFormats[format])
        return nullptr;
    ColorSurfaceGLES2* surface = new ColorSurfaceGLES2();
    surface->textureID = texture;
    surface->renderBuffer = existingRenderBuffer;
    surface->width = width;
    surface->height = height;
    // Keeps the count between 1 and the device's maximum: with a maximum of 4, a request for 8
    // gives 4 and one for 0 gives 1. A reported maximum of 0 counts as 1.
    surface->samples = std::max(1, std::min(samples, std::max(gGraphicsCaps.maxSamples, 1)));
    surface->flags = flags;
    surface->format = format;
    surface->dimension = dimension;
    surface->colorSurface = 1;
    if (texture.IsValid() && existingRenderBuffer == 0)
        EnsureGLTexture(texture);

    // A depth render texture keeps its image in the depth surface; the colour record is empty.
    if (IsDepthRTFormat(format))
        return surface;

    const ColorFormatGLES2 gl = GetColorFormatGLES2(format, (flags & kSurfaceCreateSRGB) != 0);
    const bool cube = dimension == kTexDimCUBE;
    // Binds the texture to unit 0, because the TexImage2D and TexParameteri calls below work on
    // whatever is bound there.
    if (texture.IsValid())
        GetRealGfxDevice().SetTexture(kShaderFragment, 0, 0, texture, cube ? kTexDimCUBE : kTexDim2D, kNoBias);
    GLenum target = GL_TEXTURE_2D;
    if (cube)
    {
        target = GL_TEXTURE_CUBE_MAP;
        for (int face = 0; face < 6; ++face)
            g_GL.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, gl.internalFormat, width, height, 0, gl.format, gl.type,
                            nullptr);
    }
    else if (!texture.IsValid())
    {
        // Without a texture the image lives in a renderbuffer. One passed in keeps its storage;
        // otherwise a new one is made. Either way the function returns before the mipmap step, as
        // a renderbuffer has no levels.
        if (existingRenderBuffer == 0)
        {
            const unsigned internalFormat =
                format == kRTFormatARGB32 ? GL_RGBA8_OES : (format == kRTFormatRGB565 ? GL_RGB565 : 0);
            g_GL.GenRenderbuffers(1, &surface->renderBuffer);
            g_GL.BindRenderbuffer(GL_RENDERBUFFER, surface->renderBuffer);
            RenderbufferStorage(internalFormat, width, height, surface->samples);
        }
        return surface;
    }
    else
    {
        // GL's default minification filter expects mipmaps, and a texture without them would be
        // incomplete. ES 2 also needs edge clamping for sizes that are not powers of two.
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        g_GL.TexImage2D(GL_TEXTURE_2D, 0, gl.internalFormat, width, height, 0, gl.format, gl.type, nullptr);
    }
    // The levels are generated from an image with undefined contents; what counts here is that
    // they exist. ApplyPendingRenderTargetGLES2 fills them later for targets that also have the
    // automatic flag.
    if ((flags & kSurfaceCreateMipmap) != 0)
        g_GL.GenerateMipmap(target);
    return surface;
}

// Creates a depth surface backed by a texture when the id is valid, and by a renderbuffer
// otherwise. With kDepthFormatNone and no texture it is a record without any GL storage.
DepthSurfaceGLES2* CreateDepthSurfaceGLES2(TextureID texture, unsigned existingRenderBuffer, int width, int height,
                                           uint32_t flags, int depthFormat, int samples)
{
    if (!gGraphicsCaps.renderTextures)
        return nullptr;
    DepthSurfaceGLES2* surface = new DepthSurfaceGLES2();
    surface->textureID = texture;
    surface->renderBuffer = existingRenderBuffer;
    surface->width = width;
    surface->height = height;
    surface->samples = std::max(1, std::min(samples, std::max(gGraphicsCaps.maxSamples, 1)));
    surface->flags = flags;
    surface->depthFormat = depthFormat;

    unsigned internalFormat = GL_DEPTH_COMPONENT16;
    unsigned textureFormat = GL_DEPTH_COMPONENT;
    unsigned type = GL_UNSIGNED_SHORT;
    // A request for 24 bits takes packed depth and stencil first, then plain 24-bit depth, then 16
    // bits. withStencil is set in the packed case alone, and GetFramebufferGLES2 relies on it to
    // attach stencil.
    if (depthFormat == kDepthFormat24 && gGraphicsCaps.packedDepthStencil)
    {
        internalFormat = GL_DEPTH24_STENCIL8_OES;
        textureFormat = GL_DEPTH_STENCIL_OES;
        type = GL_UNSIGNED_INT_24_8_OES;
        surface->withStencil = 1;
    }
    else if (depthFormat == kDepthFormat24 && gGraphicsCaps.depth24)
    {
        internalFormat = GL_DEPTH_COMPONENT24_OES;
        type = GL_UNSIGNED_INT;
    }
    else if (gGraphicsCaps.depthNonlinear)
    {
        // Affects renderbuffers alone: the texture path uploads with textureFormat and does not
        // read internalFormat.
        internalFormat = GL_DEPTH_COMPONENT16_NONLINEAR_NV;
    }

    // A texture id that has no GL texture yet gets one, as colour surfaces do: otherwise the depth
    // of a depth render texture would go into a renderbuffer that nothing can sample.
    const unsigned glTexture = texture.IsValid() && existingRenderBuffer == 0 ? EnsureGLTexture(texture)
                               : texture.IsValid()                             ? GLNameOf(texture)
                                                                               : 0;
    if (glTexture != 0)
    {
        GfxDevice& device = GetRealGfxDevice();
        device.SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, kNoBias);
        g_GL.TexImage2D(GL_TEXTURE_2D, 0, textureFormat, width, height, 0, textureFormat, type, nullptr);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Sampling then returns the result of a comparison instead of the depth: it passes when
        // the reference is less than or equal to the stored value.
        if ((flags & kSurfaceCreateShadowmap) != 0)
        {
            g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT, GL_COMPARE_REF_TO_TEXTURE_EXT);
            g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_EXT, GL_LEQUAL);
        }
        // Takes the depth texture off unit 0 again, so it is not left bound for sampling while it
        // is being rendered into.
        device.SetTexture(kShaderFragment, 0, 0, TextureID(), kTexDim2D, kNoBias);
    }
    else if (depthFormat != kDepthFormatNone && existingRenderBuffer == 0)
    {
        g_GL.GenRenderbuffers(1, &surface->renderBuffer);
        g_GL.BindRenderbuffer(GL_RENDERBUFFER, surface->renderBuffer);
        RenderbufferStorage(internalFormat, width, height, surface->samples);
    }
    return surface;
}

// Frees a surface with its texture, its renderbuffer and the framebuffers built from it. Null and
// surfaces marked as back buffer are ignored, which also protects the static records.
void DestroyRenderSurfaceGLES2(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->backBuffer)
        return;
    TargetStateGLES2& s = State();
    if (surface->textureID.IsValid() && IsGfxDevice())
        GetRealGfxDevice().DeleteTexture(surface->textureID);

    const unsigned backBufferName = BackBufferFramebuffer();
    for (auto it = s.cache.begin(); it != s.cache.end();)
    {
        if (UsesSurface(it->first, surface))
        {
            // After SetBackBufferSurfacesGLES2 the screen's framebuffer can be cached under a
            // second key, the surfaces passed in. Such an entry is dropped, but the framebuffer
            // lives on because the screen's set-up still uses it.
            if (it->second != backBufferName)
                DeleteCachedFramebuffer(it->second);
            it = s.cache.erase(it);
        }
        else
        {
            ++it;
        }
    }

    // The set-ups hold raw pointers, so both must let go of the surface before it is deleted. If
    // the pending one uses it, both move to the screen, and nothing is left to apply.
    if (UsesSurface(s.pending, surface))
    {
        ORVEL_ERROR("RenderTexture warning: Destroying active render texture. Switching to main context.");
        s.pending = s.backBufferSetup;
        s.active = s.backBufferSetup;
        s.pendingApplied = true;
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, GetFramebufferGLES2(s.backBufferSetup));
        ApplyViewportAndScissor();
    }
    else if (UsesSurface(s.active, surface))
    {
        s.active = s.backBufferSetup;
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, GetFramebufferGLES2(s.backBufferSetup));
        // The pending set-up is still to be applied: it is bound at the next draw.
        s.pendingApplied = SameSetup(s.pending, s.active);
    }

    unsigned renderBuffer = 0;
    // The base record does not hold the renderbuffer name, so colorSurface decides which type to
    // cast to, here and for the delete.
    if (surface->colorSurface)
        renderBuffer = static_cast<ColorSurfaceGLES2*>(surface)->renderBuffer;
    else
        renderBuffer = static_cast<DepthSurfaceGLES2*>(surface)->renderBuffer;
    if (renderBuffer != 0)
        g_GL.DeleteRenderbuffers(1, &renderBuffer);
    if (surface->colorSurface)
        delete static_cast<ColorSurfaceGLES2*>(surface);
    else
        delete static_cast<DepthSurfaceGLES2*>(surface);
}

// ---------------------------------------------------------------------------------------------
// Framebuffers and switching

unsigned GetFramebufferGLES2(const RenderTargetSetup& setup)
{
    TargetStateGLES2& s = State();
    auto found = s.cache.find(setup);
    if (found != s.cache.end())
        return found->second;

    unsigned framebuffer = 0;
    g_GL.GenFramebuffers(1, &framebuffer);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLenum drawBuffers[4] = {};
    // At least one slot is handled even for a depth-only set-up: colorCount 0 becomes 1, the null
    // colour is attached with renderbuffer 0, and its draw buffer becomes GL_NONE.
    const int count = std::clamp(setup.colorCount, 1, 4);
    for (int i = 0; i < count; ++i)
    {
        const ColorSurfaceGLES2* color = setup.color[i] != nullptr ? setup.color[i] : &s.nullColor;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        const unsigned glTexture = color->textureID.IsValid() ? GLNameOf(color->textureID) : 0;
        // A colour record with a depth format has no colour image, although it may have a texture
        // id. It goes through the renderbuffer path, where name 0 means nothing is attached.
        if (glTexture == 0 || IsDepthRTFormat(color->format))
        {
            g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, color->renderBuffer);
            drawBuffers[i] = color->renderBuffer != 0 ? attachment : GL_NONE;
        }
        else if (color->dimension == kTexDimCUBE)
        {
            g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + ClampCubeFace(setup.cubeFace),
                                      glTexture, setup.mipLevel);
            drawBuffers[i] = attachment;
        }
        else
        {
            // With this extension the driver keeps the samples itself and resolves into the
            // texture, so no separate resolve step is needed.
            if (color->samples >= 2 && gGraphicsCaps.multisampleRenderToTextureExt && g_glFramebufferTexture2DMultisample != nullptr)
                g_glFramebufferTexture2DMultisample(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, glTexture, setup.mipLevel,
                                                    color->samples);
            else
                g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, glTexture, setup.mipLevel);
            drawBuffers[i] = attachment;
        }
    }
    if (gGraphicsCaps.nvDrawBuffers && g_glDrawBuffersNV != nullptr)
        g_glDrawBuffersNV(count, drawBuffers);

    const DepthSurfaceGLES2* depth = setup.depth != nullptr ? setup.depth : &s.nullDepth;
    const bool withStencil = gGraphicsCaps.packedDepthStencil && depth->withStencil;
    const unsigned depthTexture = depth->textureID.IsValid() ? GLNameOf(depth->textureID) : 0;
    if (depthTexture != 0)
    {
        // Depth is attached at level 0, whatever mipLevel the set-up has; that level applies to
        // the colour textures.
        g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
        if (withStencil && gGraphicsCaps.depthTextureStencilAttach)
            g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
        else
            g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    else
    {
        g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderBuffer);
        // ES 2 has no combined attachment point, so a packed renderbuffer is attached twice, once
        // for depth and once for stencil. Without stencil, 0 detaches that slot.
        g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, withStencil ? depth->renderBuffer : 0);
    }

    // An incomplete framebuffer is still cached and used (drawing into it does nothing), but it is
    // reported so that a wrong format or size combination does not go unnoticed.
    CheckFramebufferCompleteGLES(g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER));
    s.cache.emplace(setup, framebuffer);
    return framebuffer;
}

size_t GetFramebufferCacheSizeGLES2()
{
    return State().cache.size();
}

// Records the wanted targets without binding them. True means that the pending set-up changed and
// has to be applied before drawing; false means that it was already pending.
bool SetRenderTargetsGLES2(int count, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface, int mipLevel,
                           int cubeFace)
{
    TargetStateGLES2& s = State();
    RenderTargetSetup setup;
    const int colorCount = std::clamp(count, 0, 4);
    // A missing list gives empty colour slots. The casts rely on the caller passing colour
    // surfaces here and a depth surface below.
    for (int i = 0; i < colorCount; ++i)
        setup.color[i] = colorSurfaces != nullptr ? static_cast<ColorSurfaceGLES2*>(colorSurfaces[i]) : nullptr;
    setup.depth = static_cast<DepthSurfaceGLES2*>(depthSurface);
    setup.colorCount = colorCount;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    // The screen's surfaces stand for the display's own framebuffer, whatever level or face is
    // asked for; no other framebuffer can be built from them.
    if (setup.color[0] != nullptr && setup.color[0]->backBuffer)
        setup = s.backBufferSetup;
    // Compares with the pending set-up, not the active one. With A active, asking for B and then
    // for A before a draw counts as two changes, and A is simply bound again.
    if (SameSetup(setup, s.pending))
        return false;

    if (GfxDeviceStats* stats = DeviceStats())
        ++stats->stateChanges[GfxDeviceStats::kRenderTargetChanges];
    // Has to happen while the screen's framebuffer may still be bound: if it is not known yet, the
    // framebuffer bound now is taken for it.
    EnsureBackBufferKnownGLES2();

    // Leaving the active set-up: throw away what its surfaces said they no longer need.
    ColorSurfaceGLES2* activeColor = s.active.color[0];
    DepthSurfaceGLES2* activeDepth = s.active.depth;
    const bool discardColor = activeColor != nullptr && activeColor->shouldDiscard;
    const bool discardDepth = activeDepth != nullptr && activeDepth->shouldDiscard;
    if (discardColor || discardDepth)
    {
        // The discard works on the bound framebuffer and looks at the pending set-up to choose
        // attachment names, so it has to come before pending is replaced.
        DiscardAttachments(discardColor, discardDepth);
        if (discardColor)
            activeColor->shouldDiscard = 0;
        if (discardDepth)
            activeDepth->shouldDiscard = 0;
    }
    s.pending = setup;
    s.pendingApplied = false;
    return true;
}

// Binds the pending set-up if that has not been done and makes it active. Clears come after the
// bind, since they work on the bound framebuffer, and mipmaps of the old target come last.
void ApplyPendingRenderTargetGLES2()
{
    TargetStateGLES2& s = State();
    if (s.pendingApplied)
        return;
    // Set before the clears below, which go through the device; a call back into this function
    // from there would return at once.
    s.pendingApplied = true;
    // A copy, because active is overwritten next and the old colour surface is still needed for
    // its mipmaps.
    const RenderTargetSetup previous = s.active;
    s.active = s.pending;
    EnsureBackBufferKnownGLES2();
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, GetFramebufferGLES2(s.active));
    ApplyViewportAndScissor();

    ColorSurfaceGLES2* color = s.active.color[0];
    DepthSurfaceGLES2* depth = s.active.depth;
    if (color != nullptr && color->shouldClear)
    {
        // The request is reset before the clear is issued, so it is carried out once.
        color->shouldClear = 0;
        ClearSurface(kGfxClearColor);
    }
    if (depth != nullptr && depth->shouldClear)
    {
        depth->shouldClear = 0;
        ClearSurface(kGfxClearDepth | kGfxClearStencil);
    }
    if (s.pending.color[0] != nullptr)
        s.pending.color[0]->shouldClear = 0;
    if (s.pending.depth != nullptr)
        s.pending.depth->shouldClear = 0;

    ColorSurfaceGLES2* left = previous.color[0];
    const uint32_t regenerate = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
    // Both flags are needed: mipmaps must exist and be kept up to date automatically. It happens
    // on leaving the target, when drawing into its top level is finished for now.
    if (left != nullptr && (left->flags & regenerate) == regenerate && left->textureID.IsValid() && IsGfxDevice())
    {
        const int dimension = left->dimension == kTexDimCUBE ? kTexDimCUBE : kTexDim2D;
        GetRealGfxDevice().SetTexture(kShaderFragment, 0, 0, left->textureID, dimension, kNoBias);
        g_GL.GenerateMipmap(dimension == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
    }
}

bool IsPendingRenderTargetAppliedGLES2()
{
    return State().pendingApplied;
}

// Marks a surface whose contents are not needed. The discard is noted only if the surface is the
// first colour or the depth of the pending set-up, and SetRenderTargetsGLES2 carries it out on
// leaving. The clear request waits until the surface is next applied.
void DiscardContentsGLES2(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    TargetStateGLES2& s = State();
    const bool pending = surface->colorSurface ? s.pending.color[0] == surface : s.pending.depth == surface;
    surface->shouldDiscard = pending && gGraphicsCaps.discardFramebuffer;
    surface->shouldClear = gGraphicsCaps.clearTargetsBeforeUse;
}

// Resolves a multisampled colour renderbuffer into a colour texture. The pixels come from the
// framebuffer bound after applying the pending set-up; source is checked but not bound, so the
// caller must have made it the target.
void ResolveColorSurfaceGLES2(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        ORVEL_WARNING("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    ColorSurfaceGLES2* from = static_cast<ColorSurfaceGLES2*>(source);
    ColorSurfaceGLES2* to = static_cast<ColorSurfaceGLES2*>(destination);
    if (!to->textureID.IsValid() || GLNameOf(to->textureID) == 0 || from->renderBuffer == 0)
    {
        ORVEL_WARNING("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // The resolve reads the bound framebuffer: the source's set-up must be the one bound.
    ApplyPendingRenderTargetGLES2();
    const GLint remembered = BoundFramebuffer();
    ResolveMultisampleGLES2(to);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, remembered);
}

// Resolves the bound target into a new single-sample texture and leaves a framebuffer on that copy
// bound, so the next read sees plain pixels. The caller owns the copy and restores the binding.
// Null means that no copy was made.
ColorSurfaceGLES2* MakeResolvedCopyGLES2()
{
    TargetStateGLES2& s = State();
    ColorSurfaceGLES2* source = s.pending.color[0];
    if (source == nullptr || !gGraphicsCaps.resolveMultisample || !IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetRealGfxDevice();
    ColorSurfaceGLES2* copy =
        CreateColorSurfaceGLES2(device.CreateTextureID(), 0, source->width, source->height, kTexDim2D, 0, source->format, 1);
    if (copy == nullptr)
        return nullptr;
    ResolveMultisampleGLES2(copy);
    RenderTargetSetup setup;
    setup.color[0] = copy;
    setup.depth = &s.nullDepth;
    setup.colorCount = 1;
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, GetFramebufferGLES2(setup));
    return copy;
}

// Copies a rectangle of the current target to the lower left corner of the destination texture,
// whose storage must already exist.
void CopyFramebufferToTextureGLES2(RenderSurfaceBase* destination, int x, int y, int width, int height)
{
    if (destination == nullptr || !IsGfxDevice())
        return;
    ApplyPendingRenderTargetGLES2();
    TargetStateGLES2& s = State();
    const GLint remembered = BoundFramebuffer();
    ColorSurfaceGLES2* copy = nullptr;
    ColorSurfaceGLES2* pending = s.pending.color[0];
    if (pending != nullptr && pending->samples > 1 && gGraphicsCaps.resolveMultisample)
    {
        // A rectangle covering the whole target can be resolved straight into the destination. For
        // a 1024 by 768 target, a request for all of it takes this path, while 512 by 512 goes
        // through a temporary resolved copy.
        if (x == 0 && y == 0 && width == pending->width && height == pending->height && destination->colorSurface)
        {
            ResolveMultisampleGLES2(static_cast<ColorSurfaceGLES2*>(destination));
            g_GL.BindFramebuffer(GL_FRAMEBUFFER, remembered);
            return;
        }
        copy = MakeResolvedCopyGLES2();
    }
    GetRealGfxDevice().SetTexture(kShaderFragment, 0, 0, destination->textureID, kTexDim2D, kNoBias);
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_GL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    if (copy != nullptr)
    {
        // The old framebuffer is bound again before the copy is destroyed, so deleting the copy's
        // framebuffer does not touch the one in use.
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, remembered);
        DestroyRenderSurfaceGLES2(copy);
    }
}

RenderSurfaceBase* GetPendingColorSurface()
{
    return State().pending.color[0];
}

RenderSurfaceBase* GetPendingDepthSurface()
{
    return State().pending.depth;
}

const RenderTargetSetup& GetPendingRenderTargetSetupGLES2()
{
    return State().pending;
}

const RenderTargetSetup& GetActiveRenderTargetSetupGLES2()
{
    return State().active;
}

// Answers for the pending set-up, which the next draw will use, even if it is not bound yet. The
// two queries below do the same.
bool IsActiveTargetMultisampled()
{
    const ColorSurfaceGLES2* color = State().pending.color[0];
    return color != nullptr && color->samples > 1;
}

// False only when the first colour slot holds a record with a depth format, which has no colour
// image. An empty slot counts as writable.
bool IsColorTargetWritable()
{
    const ColorSurfaceGLES2* color = State().pending.color[0];
    return color == nullptr || color->backBuffer || !IsDepthRTFormat(color->format);
}

int GetActiveColorFormatGLES2()
{
    const ColorSurfaceGLES2* color = State().pending.color[0];
    if (color == nullptr || color->backBuffer)
        return State().backBufferColorFormat;
    return color->format;
}

// ---------------------------------------------------------------------------------------------
// Back buffer

BackBufferSurfacesGLES2 InitRenderTargetsGLES2()
{
    TargetStateGLES2& s = State();
    s.cache.clear();
    s.backBufferKnown = false;
    s.backBufferColorFormat = kRTFormatARGB32;

    s.nullColor = ColorSurfaceGLES2();
    s.nullColor.samples = 1;
    s.nullColor.colorSurface = 1;
    // Marked as back buffer so that DestroyRenderSurfaceGLES2 leaves these static records alone;
    // the screen's records copied from them below get the mark too.
    s.nullColor.backBuffer = 1;
    s.nullDepth = DepthSurfaceGLES2();
    s.nullDepth.samples = 1;
    s.nullDepth.backBuffer = 1;
    s.backBufferColor = s.nullColor;
    s.backBufferDepth = s.nullDepth;

    s.backBufferSetup = RenderTargetSetup();
    s.backBufferSetup.color[0] = &s.backBufferColor;
    s.backBufferSetup.depth = &s.backBufferDepth;
    s.backBufferSetup.colorCount = 1;
    s.pending = s.backBufferSetup;
    s.active = s.backBufferSetup;
    s.pendingApplied = true;
    // Framebuffer 0 is a placeholder until EnsureBackBufferKnownGLES2 reads the real name, which
    // can differ where the platform draws the screen through a framebuffer object.
    s.cache.emplace(s.backBufferSetup, 0u);
    return {&s.backBufferColor, &s.backBufferDepth};
}

void ShutdownRenderTargetsGLES2()
{
    TargetStateGLES2& s = State();
    // Read before the cache is emptied, because the name is found through the cache.
    const unsigned backBufferName = BackBufferFramebuffer();
    for (const auto& entry : s.cache)
    {
        if (entry.second != backBufferName && entry.second != 0)
            DeleteCachedFramebuffer(entry.second);
    }
    s.cache.clear();
    s.backBufferKnown = false;
    s.pending = s.active = s.backBufferSetup;
    s.pendingApplied = true;
}

namespace
{
// Sorts the depth bits of the bound framebuffer into 0 for none, 1 for 16 bits and 2 for any other
// size, so both 24 and 32 give 2.
int QueryBackBufferDepthKind()
{
    GLint depthBits = 0;
    g_GL.GetIntegerv(GL_DEPTH_BITS, &depthBits);
    return depthBits == 0 ? 0 : (depthBits == 16 ? 1 : 2);
}

int QueryBackBufferColorFormat()
{
    GLint r = 0, g = 0, b = 0, a = 0;
    g_GL.GetIntegerv(GL_RED_BITS, &r);
    g_GL.GetIntegerv(GL_GREEN_BITS, &g);
    g_GL.GetIntegerv(GL_BLUE_BITS, &b);
    g_GL.GetIntegerv(GL_ALPHA_BITS, &a);
    return ColorFormatFromBitsGLES2(r, g, b, a);
}
} // namespace

// Returns the depth kind of the screen. On the first call it registers the framebuffer bound at
// that moment as the screen's, so it must run before another one is bound.
int EnsureBackBufferKnownGLES2()
{
    TargetStateGLES2& s = State();
    if (s.backBufferKnown)
        return IsGfxDevice() ? GetRealGfxDevice().GetBackBufferDepthKind() : 0;
    return RegisterBackBufferFramebufferGLES2(static_cast<unsigned>(BoundFramebuffer()));
}

// Records the framebuffer as the screen's and reads its colour format and depth kind. GL reports
// these sizes for the bound framebuffer, so it is bound for the queries and the earlier binding is
// restored.
int RegisterBackBufferFramebufferGLES2(unsigned framebuffer)
{
    TargetStateGLES2& s = State();
    const GLint previous = BoundFramebuffer();
    if (previous != static_cast<GLint>(framebuffer))
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    s.backBufferColorFormat = QueryBackBufferColorFormat();
    const int depthKind = QueryBackBufferDepthKind();
    if (previous != static_cast<GLint>(framebuffer))
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, previous);
    s.cache[s.backBufferSetup] = framebuffer;
    s.backBufferKnown = true;
    return depthKind;
}

// Fills the given record in place, or a new one that the caller then owns. A texture id already in
// the record is kept, and one is created only if there is none and a device exists.
ColorSurfaceGLES2* CreateBackBufferColorSurfaceGLES2(ColorSurfaceGLES2* record, unsigned renderBuffer, int width,
                                                     int height, bool is32Bit, int samples, bool backBuffer)
{
    ColorSurfaceGLES2* surface = record != nullptr ? record : new ColorSurfaceGLES2();
    TextureID texture = surface->textureID;
    if (!texture.IsValid() && IsGfxDevice())
        texture = GetRealGfxDevice().CreateTextureID();
    TextureIdMap::UpdateTexture(texture, renderBuffer);
    surface->textureID = texture;
    surface->renderBuffer = renderBuffer;
    surface->width = width;
    surface->height = height;
    surface->samples = std::max(samples, 1);
    surface->flags = 0;
    surface->format = is32Bit ? kRTFormatARGB32 : kRTFormatRGB565;
    surface->dimension = kTexDim2D;
    surface->colorSurface = 1;
    surface->backBuffer = backBuffer ? 1 : 0;
    return surface;
}

DepthSurfaceGLES2* CreateBackBufferDepthSurfaceGLES2(DepthSurfaceGLES2* record, unsigned renderBuffer, int width,
                                                     int height, bool is24Bit, int samples, bool backBuffer)
{
    DepthSurfaceGLES2* surface = record != nullptr ? record : new DepthSurfaceGLES2();
    surface->renderBuffer = renderBuffer;
    surface->width = width;
    surface->height = height;
    surface->samples = std::max(samples, 1);
    surface->flags = 0;
    surface->depthFormat = is24Bit ? kDepthFormat24 : kDepthFormat16;
    surface->withStencil = is24Bit && gGraphicsCaps.packedDepthStencil ? 1 : 0;
    surface->colorSurface = 0;
    surface->backBuffer = backBuffer ? 1 : 0;
    return surface;
}

// Frees a record made by the two functions above. The four static records are skipped, as they
// were not allocated with new, and no GL object is deleted here.
void DestroyBackBufferSurface(RenderSurfaceBase* surface)
{
    TargetStateGLES2& s = State();
    if (surface == nullptr || surface == &s.backBufferColor || surface == &s.backBufferDepth || surface == &s.nullColor ||
        surface == &s.nullDepth)
        return;
    if (surface->colorSurface)
        delete static_cast<ColorSurfaceGLES2*>(surface);
    else
        delete static_cast<DepthSurfaceGLES2*>(surface);
}

// Makes the given surfaces the screen. A framebuffer is built from them, their values are copied
// into the static records, and the framebuffer is cached under the screen's set-up. A null
// argument leaves the old record's values in place.
void SetBackBufferSurfacesGLES2(ColorSurfaceGLES2* color, DepthSurfaceGLES2* depth)
{
    TargetStateGLES2& s = State();
    RenderTargetSetup given;
    given.color[0] = color != nullptr ? color : &s.nullColor;
    given.depth = depth != nullptr ? depth : &s.nullDepth;
    given.colorCount = 1;
    const unsigned name = GetFramebufferGLES2(given);
    s.cache.erase(s.backBufferSetup);
    if (color != nullptr)
        s.backBufferColor = *color;
    if (depth != nullptr)
        s.backBufferDepth = *depth;
    // The copies above overwrite whole records, so the back buffer mark and the clear request
    // below have to be set after them.
    s.backBufferColor.backBuffer = s.backBufferDepth.backBuffer = 1;
    s.cache[s.backBufferSetup] = name;
    // Keeps EnsureBackBufferKnownGLES2 from replacing this framebuffer with whichever one happens
    // to be bound later.
    s.backBufferKnown = true;
    s.backBufferColor.shouldClear = s.backBufferDepth.shouldClear = 1;
    s.pending = s.backBufferSetup;
    s.pendingApplied = false;
}

// Sets or cancels the clear of the screen's colour and depth and makes the screen pending. It is
// marked as not applied even if already bound, since the clear is carried out only when a set-up
// is applied.
void SetBackBufferClearFlag(bool flag)
{
    TargetStateGLES2& s = State();
    s.backBufferColor.shouldClear = s.backBufferDepth.shouldClear = flag ? 1 : 0;
    s.pending = s.backBufferSetup;
    s.pendingApplied = false;
}

// Forgets the framebuffer names without deleting them in GL. The screen gets its placeholder again
// and its real name is read anew; other set-ups are rebuilt when next needed.
void ClearFramebufferCacheGLES2()
{
    TargetStateGLES2& s = State();
    s.cache.clear();
    s.backBufferKnown = false;
    s.cache.emplace(s.backBufferSetup, 0u);
    s.pendingApplied = false;
}

// Discards at once from the bound framebuffer, unlike DiscardContentsGLES2, which leaves a mark
// for the next switch.
void DiscardSurfacesGLES2(bool color, bool depth)
{
    if (gGraphicsCaps.discardFramebuffer)
        DiscardAttachments(color, depth);
}
