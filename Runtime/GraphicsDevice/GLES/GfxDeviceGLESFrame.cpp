// The GLES devices' frame cycle, immediate-mode drawing, read-back, grabs and render-target
// operations. ES 2.0 drives the process-wide deferred target switch of RenderSurfaceGLES20; ES 3.0
// its own framebuffer cache and current framebuffer record (FramebufferGLES30).
//
// The back buffer is the display surface's framebuffer object, which the device binds where a
// window system would bind its default framebuffer: frame begin binds it on both devices, so a
// binding another layer left behind never receives the frame.
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"
#include "Runtime/GraphicsDevice/GLES/DynamicVBOGLES.h"
#include "Runtime/GraphicsDevice/GLES/FramebufferGLES30.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/RenderSurfaceGLES20.h"
#include "Runtime/GraphicsDevice/GLES/RenderSurfaceGLES30.h"
#include "Runtime/GraphicsDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GraphicsDevice/GLES/VBOGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A single process-wide callback, not one per device. While it is null, PresentFrame just flushes
// and counts.
GfxDeviceGLES::PresentCallback s_PresentCallback = nullptr;

const float kNoBias = std::numeric_limits<float>::infinity();

// Immediate-mode batches are drawn in chunks below this many vertices, so that the quad index
// buffers (1024 quads on ES 2.0, 512 on ES 3.0) always hold enough quads.
constexpr int kImmediateFlushVertices = 2044;
// Slots stored in every vertex. ImmediateTexCoord accepts units 0 to 7, while ImmediateTexCoordAll
// can fill all sixteen.
constexpr int kImmediateTexCoords = 16;
constexpr int kES2QuadTableQuads = 2048; // 0x6000 bytes of indices
constexpr int kES2QuadBufferQuads = 1024; // the first 0x3000 bytes go to GL
constexpr int kES3QuadBufferQuads = 512;  // 6144 bytes
// On ES 3.0, vertex data of at least this size goes through a pooled buffer. At 220 bytes a
// vertex, nine vertices (1980 bytes) are still drawn from client memory and ten (2200 bytes) are
// uploaded.
constexpr int kES3ClientImmediateBytes = 2048;

// A byte offset as an attribute pointer: into the bound buffer, or into client memory at base.
const void* AttributePointer(const uint8_t* base, size_t offset)
{
    // The sum is done on integers because base is null when a buffer is bound, and adding to a
    // null pointer is undefined. Offset 24 with a null base gives the pointer value 24, which GL
    // takes as a byte offset.
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset);
}

// An unchecked downcast, valid only on the ES 3.0 path, where the device creates surfaces of this
// type. Null stays null.
RenderSurfaceGLES30* AsGLES30(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES30*>(surface);
}

// ReadPixels asks GL for RGBA unsigned bytes, so formats outside this list, such as floating-point
// ones, are refused before the read.
bool IsScreenshotFormatGLES30(unsigned internalFormat)
{
    switch (internalFormat)
    {
    case GL_RGB8:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_RGB10_A2:
    case GL_R8:
    case GL_RG8:
    case GL_SRGB8:
    case GL_SRGB8_ALPHA8:
    case GL_RGB565:
        return true;
    default:
        return false;
    }
}

// Asks GL about whichever framebuffer is bound, so the caller must have the intended one bound. A
// non-zero sample-buffer count settles it; otherwise more than one sample is required.
bool BoundFramebufferMultisampled()
{
    GLint sampleBuffers = 0;
    g_GL.GetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (sampleBuffers > 0)
        return true;
    GLint samples = 0;
    g_GL.GetIntegerv(GL_SAMPLES, &samples);
    return samples > 1;
}

// A requested size the device can make: positive and within its render-texture limit. Asking for
// more would leave a GL error and an incomplete framebuffer behind.
bool CheckSurfaceSize(int width, int height)
{
    if (width > 0 && height > 0 && width <= gGraphicsCaps.maxRenderTextureSize && height <= gGraphicsCaps.maxRenderTextureSize)
        return true;
    ORVEL_ERROR("RenderTexture: size %dx%d is not supported (the device allows 1 to %d)", width, height,
                gGraphicsCaps.maxRenderTextureSize);
    return false;
}
} // namespace

// The immediate-mode buffer: the current vertex and the collected ones.
struct GfxDeviceGLES::ImmediateModeGLES
{
    // ImmediateEnd passes the byte offsets of this interleaved layout to GL by hand: position at
    // 0, normal at 12, colour at 24, texture coordinates from 28 in steps of 12. Sixteen sets take
    // 192 bytes, and 28 + 192 = 220.
    struct Vertex
    {
        float position[3];
        float normal[3];
        uint8_t color[4];
        float texCoords[kImmediateTexCoords][3];
    };
    // Catches a change of size but not of field order; either one means changing the attribute
    // offsets in ImmediateEnd too.
    static_assert(sizeof(Vertex) == 220, "the immediate vertex layout is 220 bytes");

    // Colour, normal and texture coordinates persist here from vertex to vertex and from batch to
    // batch, since ImmediateBegin does not reset them.
    Vertex current{};
    std::vector<Vertex> vertices;
    int topology = kPrimitiveTriangles;
    std::vector<uint16_t> quadIndices; // ES 2.0 table
    unsigned quadIndexBuffer = 0;      // ES 2.0 element buffer
    DataBufferGLES30* quadBuffer = nullptr; // ES 3.0
    // Never reset, so a lasting memory shortage is logged once and not for every skipped batch.
    bool reportedNoMemory = false;
};

// ---------------------------------------------------------------------------------------------
// Set-up and tear-down (called from the device's constructor, destructor, SetBackBuffer and
// ReloadResources)

void GfxDeviceGLES::InitRenderSurfaces()
{
    m_Immediate = new ImmediateModeGLES();
    // Vertices are opaque white until ImmediateColor is called; the zeroed vertex alone would give
    // transparent black.
    m_Immediate->current.color[0] = m_Immediate->current.color[1] = m_Immediate->current.color[2] =
        m_Immediate->current.color[3] = 255;
    if (m_ES3)
    {
        // Whatever framebuffer is bound at set-up counts as the back buffer until
        // NoteBackBufferChanged supplies another.
        GLint bound = 0;
        g_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        SetBackBufferFramebufferGLES30(static_cast<unsigned>(bound));
        m_DummyColorSurface = CreateDummyColorSurfaceGLES30();
        m_DummyDepthSurface = CreateDummyDepthSurfaceGLES30();
        // These handles alias the dummies, so ShutdownRenderSurfaces deletes the dummies and
        // merely clears the handles.
        m_BackBufferColor = m_DummyColorSurface;
        m_BackBufferDepth = m_DummyDepthSurface;
    }
    else
    {
        // Six indices make a quad out of two triangles, so 2048 quads need 12288 indices. The
        // table stays in memory after its first part is uploaded, which lets ImmediateEnd rebuild
        // the element buffer after a context loss.
        m_Immediate->quadIndices.resize(6 * kES2QuadTableQuads);
        FillQuadIndices(m_Immediate->quadIndices.data(), kES2QuadTableQuads);
        const BackBufferSurfacesGLES2 backBuffer = InitRenderTargetsGLES2();
        m_BackBufferColor = backBuffer.color;
        m_BackBufferDepth = backBuffer.depth;
    }
}

// Deletes GL objects, so it expects their context to be current. Names already zeroed by
// ForgetRenderSurfacesAfterContextLoss are skipped by the tests for 0 and null.
void GfxDeviceGLES::ShutdownRenderSurfaces()
{
    if (m_Immediate != nullptr)
    {
        if (m_Immediate->quadIndexBuffer != 0)
            g_GL.DeleteBuffers(1, &m_Immediate->quadIndexBuffer);
        if (m_Immediate->quadBuffer != nullptr)
            DataBufferGLES30::Release(m_Immediate->quadBuffer);
        delete m_Immediate;
        m_Immediate = nullptr;
    }
    if (m_ES3)
    {
        // The back buffer must be bound before the cache is deleted, because m_CurrentFramebuffer
        // points at an object obtained from that cache.
        if (m_CurrentFramebuffer != nullptr)
            BindBackBufferGLES30();
        delete m_FramebufferCache;
        m_FramebufferCache = nullptr;
        delete m_DummyColorSurface;
        delete m_DummyDepthSurface;
        m_DummyColorSurface = m_DummyDepthSurface = nullptr;
    }
    else
    {
        ShutdownRenderTargetsGLES2();
        for (unsigned& name : m_AuxFramebuffers)
        {
            if (name != 0)
                g_GL.DeleteFramebuffers(1, &name);
            name = 0;
        }
    }
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

void GfxDeviceGLES::NoteBackBufferChanged()
{
    if (m_ES3)
    {
        SetBackBufferFramebufferGLES30(m_BackBufferFramebuffer);
        // Rebinds only if the back buffer is the current target. An offscreen target stays bound,
        // and the new name takes effect at the next switch to the back buffer.
        if (m_CurrentFramebuffer == nullptr)
            g_GL.BindFramebuffer(GL_FRAMEBUFFER, m_BackBufferFramebuffer);
    }
    else
    {
        m_BackBufferDepthKind = RegisterBackBufferFramebufferGLES2(m_BackBufferFramebuffer);
    }
}

// The GL names died with the old context, so they are forgotten and not deleted: the same numbers
// could belong to unrelated objects in the new one. The quad buffers are made again by the next
// quad batch.
void GfxDeviceGLES::ForgetRenderSurfacesAfterContextLoss()
{
    if (m_Immediate != nullptr)
    {
        m_Immediate->quadIndexBuffer = 0;
        if (m_Immediate->quadBuffer != nullptr)
        {
            // ForgetBuffer has to precede Release, so that dropping the reference does not involve
            // a buffer name from the lost context.
            m_Immediate->quadBuffer->ForgetBuffer();
            DataBufferGLES30::Release(m_Immediate->quadBuffer);
            m_Immediate->quadBuffer = nullptr;
        }
    }
    if (m_ES3)
    {
        // Cleared before the cache it leads into. Null also makes the back buffer the recorded
        // target again.
        m_CurrentFramebuffer = nullptr;
        if (m_FramebufferCache != nullptr)
            m_FramebufferCache->Clear(true);
    }
    else
    {
        ClearFramebufferCacheGLES2();
        m_AuxFramebuffers[0] = m_AuxFramebuffers[1] = 0;
        RegisterBackBufferFramebufferGLES2(m_BackBufferFramebuffer);
    }
}

// Made on first use. Clean-up code tests the pointer instead of calling this, which would create a
// cache only to empty it.
FramebufferCacheGLES30& GfxDeviceGLES::GetFramebufferCacheGLES30()
{
    if (m_FramebufferCache == nullptr)
        m_FramebufferCache = new FramebufferCacheGLES30();
    return *m_FramebufferCache;
}

// Any non-zero slot selects the second framebuffer. A name is generated once and reused; without
// render-texture support nothing is generated, so callers can get 0.
unsigned GfxDeviceGLES::EnsureAuxFramebuffer(int slot)
{
    unsigned& name = m_AuxFramebuffers[slot != 0 ? 1 : 0];
    if (name == 0 && gGraphicsCaps.renderTextures)
        g_GL.GenFramebuffers(1, &name);
    return name;
}

void GfxDeviceGLES::ApplyPendingRenderTarget()
{
    if (!m_ES3)
        ApplyPendingRenderTargetGLES2();
}

bool GfxDeviceGLES::IsRenderTargetBound() const
{
    return m_ES3 || IsPendingRenderTargetAppliedGLES2();
}

// On ES 3.0 a null current framebuffer stands for the back buffer, which takes colour. An
// offscreen one must have a colour attachment, so a depth-only target returns false.
bool GfxDeviceGLES::ColorTargetTakesColor() const
{
    if (!m_ES3)
        return IsColorTargetWritable();
    return m_CurrentFramebuffer == nullptr || m_CurrentFramebuffer->GetFirstColorAttachment(nullptr) != nullptr;
}

// The binding and the pointer change together, because a null m_CurrentFramebuffer is how the
// other ES 3.0 methods recognise the back buffer.
void GfxDeviceGLES::BindBackBufferGLES30()
{
    BindBackBufferFramebufferGLES30();
    m_CurrentFramebuffer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Frame cycle

void GfxDeviceGLES::SetPresentCallback(PresentCallback callback)
{
    s_PresentCallback = callback;
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    // Without a known back-buffer size the previous viewport is kept.
    if (m_BackBufferWidth > 0 && m_BackBufferHeight > 0)
        SetViewport(0, 0, m_BackBufferWidth, m_BackBufferHeight);
    if (!m_ES3)
    {
        // Raised before the pending target is applied below, so that the switch to the back buffer
        // already sees the request.
        SetBackBufferClearFlag(true);
        // Bound now rather than at the first draw: the display surface's framebuffer must be the
        // one bound while the frame runs, whatever another layer left bound.
        ApplyPendingRenderTargetGLES2();
        return;
    }
    BindBackBufferGLES30();
    if (!gGraphicsCaps.clearTargetsBeforeUse)
        return;
    // The scissor test limits glClear, so it is switched off to clear the whole target. These
    // direct GL calls bypass m_State.render, which is why the scissor test and viewport are then
    // restored from it: its record must match GL again.
    const bool scissor = m_State.render.IsScissorEnabled();
    if (scissor)
        g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.Viewport(0, 0, 4096, 4096);
    g_GL.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    g_GL.ClearStencil(0);
    g_GL.ClearDepthf(1.0f);
    g_GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    int viewport[4];
    m_State.render.GetViewport(viewport);
    g_GL.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor)
        g_GL.Enable(GL_SCISSOR_TEST);
}

void GfxDeviceGLES::EndFrame()
{
    if (!m_ES3)
    {
        if (gGraphicsCaps.discardFramebuffer)
        {
            // Lowered before the target is applied, so that the clear request from the start of
            // the frame does not act on a finished image.
            SetBackBufferClearFlag(false);
            ApplyPendingRenderTargetGLES2();
            DiscardSurfacesGLES2(false, true);
            SetBackBufferClearFlag(false);
        }
        m_InsideFrame = false;
        return;
    }
    // glInvalidateFramebuffer acts on the bound framebuffer, so an offscreen target left current
    // has to give way first. Only depth is given up, as the colour image is still to be presented.
    if (m_CurrentFramebuffer != nullptr)
        BindBackBufferGLES30();
    const GLenum depth = GL_DEPTH_ATTACHMENT;
    g_GL.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, &depth);
    GetDataBufferPool().EndFrame();
    m_InsideFrame = false;
}

void GfxDeviceGLES::PresentFrame()
{
    // The flush and the count both come before the callback, which therefore finds the frame's
    // commands submitted and the frame already counted.
    g_GL.Flush();
    ++m_PresentedFrames;
    if (s_PresentCallback != nullptr)
        s_PresentCallback(*this);
}

// ---------------------------------------------------------------------------------------------
// Render targets

RenderSurfaceHandle GfxDeviceGLES::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int,
                                                            int dimension, int colorFormat, uint32_t createFlags)
{
    if (!CheckSurfaceSize(width, height))
        return nullptr;
    if (!m_ES3)
    {
        // Both default markers are replaced by real formats before the ES 2.0 creator runs; the
        // HDR choice can itself fall back to the ordinary default.
        if (colorFormat == kRTFormatDefault)
            colorFormat = GetDefaultRenderTextureFormat();
        else if (colorFormat == kRTFormatDefaultHDR)
            colorFormat = GetDefaultHDRRenderTextureFormat();
        return CreateColorSurfaceGLES2(texture, 0, width, height, dimension, createFlags, colorFormat, samples);
    }

    RenderSurfaceGLES30* surface = nullptr;
    // The sRGB flag overrides colorFormat: the surface becomes 8-bit sRGB with alpha, whatever
    // format was requested.
    const unsigned internalFormat =
        (createFlags & kSurfaceCreateSRGB) != 0 ? GL_SRGB8_ALPHA8 : GetColorInternalFormatGLES30(colorFormat);
    // A depth render texture keeps its image in its depth surface: its colour surface is a dummy.
    if ((createFlags & kSurfaceCreateNeverUsed) != 0 || internalFormat == 0)
    {
        // Even a surface without an image is limited to 2D and cube; other dimensions return null.
        if (dimension != kTexDim2D && dimension != kTexDimCUBE)
            return nullptr;
        surface = new DummyRenderSurfaceGLES30(width, height);
    }
    else if (texture.IsValid() && samples < 2)
    {
        // A single-sampled surface with a valid texture renders straight into that texture. Any
        // dimension other than 2D or cube leaves surface null, which is returned below.
        if (dimension == kTexDimCUBE)
            surface = new RenderTextureCubeGLES30(texture, internalFormat, width, height);
        else if (dimension == kTexDim2D)
            surface = new RenderTexture2DGLES30(texture, internalFormat, width, height);
    }
    else
    {
        // Brings the request into the supported range: 8 samples with a limit of 4 become 4, and 0
        // becomes 1. The inner max keeps the upper bound from falling below the lower one, for
        // which std::clamp is undefined.
        const int clamped = std::clamp(samples, 1, std::max(gGraphicsCaps.maxSamples, 1));
        if (dimension == kTexDimCUBE)
            surface = new RenderBufferCubeGLES30(internalFormat, width, height, clamped);
        else if (dimension == kTexDim2D)
            surface = new RenderBufferGLES30(internalFormat, width, height, clamped);
        // The image lives in a renderbuffer here, but the surface still records which texture it
        // belongs to.
        if (surface != nullptr)
            surface->textureID = texture;
    }
    if (surface == nullptr)
        return nullptr;
    surface->colorSurface = 1;
    surface->flags = createFlags;
    return surface;
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                            int dimension, int depthFormat, uint32_t createFlags)
{
    if (!CheckSurfaceSize(width, height))
        return nullptr;
    if (!m_ES3)
        return CreateDepthSurfaceGLES2(texture, 0, width, height, createFlags, depthFormat, samples);

    RenderSurfaceGLES30* surface = nullptr;
    // A request without depth still yields a surface of the given size, so null keeps meaning
    // failure.
    if (depthFormat == kDepthFormatNone || (createFlags & kSurfaceCreateNeverUsed) != 0)
    {
        surface = new DummyRenderSurfaceGLES30(width, height);
    }
    else
    {
        // Shadow maps take a depth-only format, and other depth surfaces one that includes
        // stencil.
        const bool compare = (createFlags & kSurfaceCreateShadowmap) != 0;
        const unsigned internalFormat =
            compare ? GetDepthInternalFormatGLES30(depthFormat) : GetDepthStencilInternalFormatGLES30(depthFormat);
        // As for colour, a renderbuffer is used when there is no texture to render into or when
        // several samples are wanted.
        if (!texture.IsValid() || samples >= 2)
        {
            const int clamped = std::clamp(samples, 1, std::max(gGraphicsCaps.maxSamples, 1));
            if (dimension == kTexDimCUBE)
                surface = new RenderBufferCubeGLES30(internalFormat, width, height, clamped);
            else if (dimension == kTexDim2D)
                surface = new RenderBufferGLES30(internalFormat, width, height, clamped);
        }
        else
        {
            GLenum target = GL_TEXTURE_2D;
            if (dimension == kTexDimCUBE)
            {
                surface = new RenderTextureCubeGLES30(texture, internalFormat, width, height);
                target = GL_TEXTURE_CUBE_MAP;
            }
            else if (dimension == kTexDim2D)
            {
                surface = new RenderTexture2DGLES30(texture, internalFormat, width, height);
            }
            // glTexParameteri changes the texture bound to target, so this relies on the new
            // surface's texture being the bound one. A shadow sampler then passes where the
            // reference depth is at most the stored depth: 0.4 against 0.5 passes, 0.6 does not.
            if (surface != nullptr && compare)
            {
                g_GL.TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
                g_GL.TexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            }
        }
    }
    if (surface == nullptr)
        return nullptr;
    surface->colorSurface = 0;
    surface->flags = createFlags;
    return surface;
}

void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    if (handle == nullptr)
        return;
    if (!m_ES3)
    {
        DestroyRenderSurfaceGLES2(handle);
        handle = nullptr;
        // Cached state is dropped after the destruction, so that later calls set GL again and do
        // not rely on bindings from before it.
        InvalidateState();
        return;
    }
    // The back buffer's stand-ins live as long as the device.
    if (handle->backBuffer)
        return;
    // The order matters: leave the current framebuffer if it uses the surface, drop the cached
    // ones that refer to it, then delete. The keys hold raw pointers, so a new surface at the same
    // address could otherwise match a stale entry.
    RenderSurfaceGLES30* surface = AsGLES30(handle);
    if (m_CurrentFramebuffer != nullptr && m_CurrentFramebuffer->GetKey().Uses(surface))
        BindBackBufferGLES30();
    if (m_FramebufferCache != nullptr)
        m_FramebufferCache->RemoveFramebuffersUsing(surface);
    delete surface;
    handle = nullptr;
}

void GfxDeviceGLES::SetRenderTargets(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface,
                                     int mipLevel, int cubeFace)
{
    // At most four colour targets are handled: a larger count is cut to 4 and a negative one
    // becomes 0.
    count = std::clamp(count, 0, 4);
    if (!m_ES3)
    {
        if (SetRenderTargetsGLES2(count, colorSurfaces, depthSurface, mipLevel, cubeFace))
        {
            // The next blend state re-evaluates the colour mask for the new target.
            m_State.render.SetBlendState(nullptr, m_State.render.GetAlphaTestReference(), gGraphicsCaps, true);
        }
        return;
    }
    RenderSurfaceBase* color0 = count > 0 && colorSurfaces != nullptr ? colorSurfaces[0] : nullptr;
    if (color0 != nullptr && color0->backBuffer && depthSurface != nullptr && depthSurface->backBuffer)
    {
        // Already on the back buffer, so the request costs no bind and is not counted as a target
        // change.
        if (m_CurrentFramebuffer == nullptr)
            return;
        BindBackBufferGLES30();
        ++m_Stats.stateChanges[GfxDeviceStats::kRenderTargetChanges];
        // The colour mask follows the target (none for a depth-only one): the next blend state
        // sets it again, even when it is the state already applied.
        m_State.render.SetBlendState(nullptr, m_State.render.GetAlphaTestReference(), gGraphicsCaps, true);
        return;
    }
    FramebufferKeyGLES30 key;
    key.colorCount = count;
    for (int i = 0; i < count; ++i)
        key.color[i] = colorSurfaces != nullptr ? AsGLES30(colorSurfaces[i]) : nullptr;
    key.depth = AsGLES30(depthSurface);
    key.cubeFace = cubeFace;
    // The cache finds or makes the framebuffer for this set of attachments. Comparing the result
    // with the current one turns a repeated request into no work.
    FramebufferGLES30* framebuffer = GetFramebufferCacheGLES30().GetFramebuffer(key);
    if (framebuffer == m_CurrentFramebuffer)
        return;
    framebuffer->Activate();
    m_CurrentFramebuffer = framebuffer;
    ++m_Stats.stateChanges[GfxDeviceStats::kRenderTargetChanges];
    m_State.render.SetBlendState(nullptr, m_State.render.GetAlphaTestReference(), gGraphicsCaps, true);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_ES3)
    {
        // Both auxiliary framebuffers are prepared before the ES 2.0 resolve is called.
        EnsureAuxFramebuffer(0);
        EnsureAuxFramebuffer(1);
        ResolveColorSurfaceGLES2(source, destination);
        return;
    }
    if (source == nullptr || destination == nullptr)
        return;
    FramebufferCacheGLES30& cache = GetFramebufferCacheGLES30();
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.color[0] = AsGLES30(source);
    FramebufferGLES30* from = cache.GetFramebuffer(key);
    key.color[0] = AsGLES30(destination);
    FramebufferGLES30* to = cache.GetFramebuffer(key);
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, from->GetName());
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, to->GetName());
    // Both rectangles are the same, as GL requires when the source is multisampled. The size comes
    // from the destination, and nothing is scaled.
    g_GL.BlitFramebuffer(0, 0, destination->width, destination->height, 0, 0, destination->width, destination->height,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The blit needed separate read and draw bindings. Binding GL_FRAMEBUFFER joins them again on
    // the target the device still records as current.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER,
                         m_CurrentFramebuffer != nullptr ? m_CurrentFramebuffer->GetName() : GetBackBufferFramebufferGLES30());
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& handle)
{
    if (handle == nullptr)
        return;
    if (!m_ES3)
    {
        DiscardContentsGLES2(handle);
        return;
    }
    RenderSurfaceGLES30* surface = AsGLES30(handle);
    if (m_CurrentFramebuffer != nullptr && m_CurrentFramebuffer->GetKey().Uses(surface))
    {
        const FramebufferKeyGLES30& key = m_CurrentFramebuffer->GetKey();
        // Room for four colour attachments and one depth-stencil entry. The loop does not stop at
        // the first match, because a surface may fill more than one slot.
        GLenum list[5];
        int count = 0;
        for (int i = 0; i < 4 && i < key.colorCount; ++i)
        {
            if (key.color[i] == surface)
                list[count++] = GL_COLOR_ATTACHMENT0 + i;
        }
        if (key.depth == surface)
            list[count++] = GL_DEPTH_STENCIL_ATTACHMENT;
        g_GL.InvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
        return;
    }
    // The surface is not part of the current framebuffer, so invalidating now would hit the wrong
    // attachments. The request is noted on the surface instead.
    surface->pendingInvalidate |= 1u;
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface)
{
    // Does nothing on ES 2.0 or without a depth surface.
    if (!m_ES3 || depthSurface == nullptr)
        return;
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.color[0] = AsGLES30(colorSurface);
    key.depth = AsGLES30(depthSurface);
    FramebufferGLES30* target = GetFramebufferCacheGLES30().GetFramebuffer(key);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, target->GetName());
    // The read buffer is stored per framebuffer, so the target must be bound for this call. Only
    // depth is copied, so it needs no colour source.
    g_GL.ReadBuffer(GL_NONE);
    const unsigned current = m_CurrentFramebuffer != nullptr ? m_CurrentFramebuffer->GetName() : GetBackBufferFramebufferGLES30();
    // From here depth is read from the current target and written to the destination's
    // framebuffer. GL allows only GL_NEAREST for depth and requires matching depth formats on both
    // sides.
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, current);
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target->GetName());
    g_GL.BlitFramebuffer(0, 0, depthSurface->width, depthSurface->height, 0, 0, depthSurface->width, depthSurface->height,
                         GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, current);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    if (!m_ES3)
        return index == 0 ? GetPendingColorSurface() : GetPendingRenderTargetSetupGLES2().color[std::clamp(index, 0, 3)];
    return m_CurrentFramebuffer != nullptr ? m_CurrentFramebuffer->GetColorAttachment(index) : nullptr;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    if (!m_ES3)
        return GetPendingDepthSurface();
    return m_CurrentFramebuffer != nullptr ? m_CurrentFramebuffer->GetDepthAttachment() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Immediate mode

int GfxDeviceGLES::GetImmediateVertexCount() const
{
    return m_Immediate != nullptr ? static_cast<int>(m_Immediate->vertices.size()) : 0;
}

// Vertices left over from a batch that was never ended are dropped, not drawn.
void GfxDeviceGLES::ImmediateBegin(int topology)
{
    m_Immediate->topology = topology;
    m_Immediate->vertices.clear();
}

void GfxDeviceGLES::ImmediateNormal(float x, float y, float z)
{
    float* n = m_Immediate->current.normal;
    n[0] = x;
    n[1] = y;
    n[2] = z;
}

void GfxDeviceGLES::ImmediateColor(float r, float g, float b, float a)
{
    const float rgba[4] = {r, g, b, a};
    // Clamping comes first because converting an out-of-range float to uint8_t is undefined. The
    // conversion truncates: 0.5 becomes 127.5 and is stored as 127.
    for (int i = 0; i < 4; ++i)
        m_Immediate->current.color[i] = static_cast<uint8_t>(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f);
}

void GfxDeviceGLES::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // An invalid unit is reported and leaves the current coordinates unchanged.
    if (unit < 0 || unit >= 8)
    {
        ORVEL_ERROR("Invalid unit for texcoord");
        return;
    }
    float* t = m_Immediate->current.texCoords[unit];
    t[0] = x;
    t[1] = y;
    t[2] = z;
}

void GfxDeviceGLES::ImmediateTexCoordAll(float x, float y, float z)
{
    // The clamp also protects the array: a device reporting 32 units fills the 16 slots, and one
    // reporting 8 fills the first 8.
    const int units = std::clamp(gGraphicsCaps.maxTextureImageUnits, 0, kImmediateTexCoords);
    for (int unit = 0; unit < units; ++unit)
    {
        float* t = m_Immediate->current.texCoords[unit];
        t[0] = x;
        t[1] = y;
        t[2] = z;
    }
}

void GfxDeviceGLES::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeGLES& im = *m_Immediate;
    const size_t count = im.vertices.size();
    if (count >= static_cast<size_t>(kImmediateFlushVertices))
    {
        const int topology = im.topology;
        const size_t group = topology == kPrimitiveTriangles ? 3 : 4;
        // The flush waits for a whole triangle or quad. Quads are flushed at 2044 vertices, which
        // is 511 quads. Triangles go on to 2046, because 2044 leaves a remainder of 1 when divided
        // by 3.
        if (count % group == 0)
        {
            ImmediateEnd();
            ImmediateBegin(topology);
        }
    }
    // The position goes into a copy, so the current vertex carries only the attributes that later
    // vertices inherit.
    ImmediateModeGLES::Vertex vertex = im.current;
    vertex.position[0] = x;
    vertex.position[1] = y;
    vertex.position[2] = z;
    im.vertices.push_back(vertex);
}

// Places the collected vertices in a buffer or client memory, points the attributes at them, lets
// the device prepare its state, draws, and then undoes the bindings. Every exit leaves the vertex
// list empty, so a skipped batch cannot leak into the next one.
void GfxDeviceGLES::ImmediateEnd()
{
    ImmediateModeGLES& im = *m_Immediate;
    if (im.vertices.empty())
        return;
    const int n = static_cast<int>(im.vertices.size());
    const int bytes = n * static_cast<int>(sizeof(ImmediateModeGLES::Vertex));
    const bool quads = im.topology == kPrimitiveQuads;
    const uint8_t* base = nullptr;
    DataBufferGLES30* vertexBuffer = nullptr;

    if (!m_ES3)
    {
        DisableAllVertexAttribArraysGLES2();
        DynamicGLES2VBO& dynamic = static_cast<DynamicGLES2VBO&>(GetDynamicVBO());
        void* memory = dynamic.GetTemporaryMemory(GL_ARRAY_BUFFER, bytes, false);
        if (memory == nullptr)
        {
            if (!im.reportedNoMemory)
                ORVEL_ERROR("Immediate mode: the dynamic buffer has no memory for the vertices; the batch is skipped");
            im.reportedNoMemory = true;
            im.vertices.clear();
            return;
        }
        std::memcpy(memory, im.vertices.data(), static_cast<size_t>(bytes));
        const unsigned buffer = dynamic.FinishTemporaryMemory(bytes, false);
        // Buffer name 0 is expected when the dynamic buffer works from client memory. Otherwise it
        // means the upload gave no buffer, and the batch is dropped.
        if (buffer == 0 && !dynamic.UsesClientMemory())
        {
            im.vertices.clear();
            return;
        }
        // With a real buffer base stays null, which turns the attribute pointers below into
        // offsets.
        base = buffer == 0 ? dynamic.GetClientVertexMemory() : nullptr;
        // Made once, by the first quad batch. The first 1024 quads of the table take 6 * 1024 * 2
        // = 12288 bytes and cover the 511 quads of a full chunk.
        if (quads && im.quadIndexBuffer == 0)
        {
            g_GL.GenBuffers(1, &im.quadIndexBuffer);
            g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, im.quadIndexBuffer);
            g_GL.BufferData(GL_ELEMENT_ARRAY_BUFFER, 6 * kES2QuadBufferQuads * sizeof(uint16_t), im.quadIndices.data(),
                            GL_STATIC_DRAW);
        }
        g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer);
        if (quads)
            g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, im.quadIndexBuffer);
    }
    else
    {
        // Vertex array 0 has to be bound first. ES 3.0 accepts client-memory attribute pointers
        // only there, and the element buffer binding belongs to the vertex array, so another one
        // left bound would be altered.
        g_GL.BindVertexArray(0);
        DisableAllVertexAttribArraysGLES3();
        if (bytes >= kES3ClientImmediateBytes)
        {
            vertexBuffer = GetDataBufferPool().Acquire(bytes, kDataBufferVertexDynamic);
            vertexBuffer->Upload(0, bytes, im.vertices.data());
            g_GL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer->GetBuffer());
        }
        else
        {
            // GL reads these vertices at the draw call, so the vector must not be changed or
            // cleared before it.
            base = reinterpret_cast<const uint8_t*>(im.vertices.data());
            g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
        }
        if (quads)
        {
            // Kept for later quad batches, unlike the vertex buffer, which is released after the
            // draw.
            if (im.quadBuffer == nullptr)
            {
                std::vector<uint16_t> indices(6 * kES3QuadBufferQuads);
                FillQuadIndices(indices.data(), kES3QuadBufferQuads);
                im.quadBuffer = GetDataBufferPool().Acquire(static_cast<int>(indices.size() * sizeof(uint16_t)), kDataBufferIndexStatic);
                im.quadBuffer->Upload(0, static_cast<int>(indices.size() * sizeof(uint16_t)), indices.data());
            }
            g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, im.quadBuffer->GetBuffer());
        }
    }

    const GLsizei stride = static_cast<GLsizei>(sizeof(ImmediateModeGLES::Vertex));
    // Attribute locations are fixed: 0 position, 1 colour, 2 normal, and texture coordinates from
    // 3 upwards. Colour is normalised, so the bytes 0 to 255 reach the shader as 0.0 to 1.0.
    g_GL.EnableVertexAttribArray(0);
    g_GL.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, AttributePointer(base, 0));
    g_GL.EnableVertexAttribArray(2);
    g_GL.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, AttributePointer(base, 12));
    g_GL.EnableVertexAttribArray(1);
    g_GL.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, AttributePointer(base, 24));
    int texCoords = m_ES3 ? 8 : std::min(gGraphicsCaps.maxTextureCoords, kImmediateTexCoords);
    // Three locations are already taken, so a device with 8 attributes gets at most 5
    // texture-coordinate sets.
    texCoords = std::min(texCoords, gGraphicsCaps.maxVertexAttributes - 3);
    for (int i = 0; i < texCoords; ++i)
    {
        g_GL.EnableVertexAttribArray(3 + i);
        g_GL.VertexAttribPointer(3 + i, 3, GL_FLOAT, GL_FALSE, stride, AttributePointer(base, 28 + 12 * static_cast<size_t>(i)));
    }

    // Colour supply and topology are set before BeforeDrawCall so that it can take them into
    // account. Quads reach GL as indexed triangles, so triangles are what the device is told.
    SetFFVertexColorSupplied(true);
    SetDrawTopology(quads ? kPrimitiveTriangles : im.topology);
    BeforeDrawCall(true);
    int primitives = 0;
    switch (im.topology)
    {
    case kPrimitiveTriangles:
        g_GL.DrawArrays(GL_TRIANGLES, 0, n);
        primitives = n / 3;
        break;
    case kPrimitiveTriangleStrip:
        g_GL.DrawArrays(GL_TRIANGLE_STRIP, 0, n);
        primitives = std::max(n - 2, 0);
        break;
    case kPrimitiveQuads:
        // The division comes first, so an incomplete last quad is not drawn. Eight vertices give
        // 12 indices, which are 8 / 2 = 4 triangles. The null pointer means offset 0 in the bound
        // element buffer.
        g_GL.DrawElements(GL_TRIANGLES, n / 4 * 6, GL_UNSIGNED_SHORT, nullptr);
        primitives = n / 2;
        break;
    case kPrimitiveLines:
        g_GL.DrawArrays(GL_LINES, 0, n);
        primitives = n / 2;
        break;
    default:
        break;
    }
    if (primitives > 0 || im.topology <= kPrimitiveLines)
        m_Stats.AddDrawCall(primitives, n, primitives);

    // A buffer left bound would make GL treat a later draw's client-memory pointers as offsets.
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
    if (quads)
        g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (!m_ES3)
    {
        DisableAllVertexAttribArraysGLES2();
    }
    else
    {
        DisableAllVertexAttribArraysGLES3();
        if (vertexBuffer != nullptr)
        {
            // Marked while this function still holds its reference; after Release the pointer must
            // not be used here.
            vertexBuffer->MarkUsed();
            DataBufferGLES30::Release(vertexBuffer);
        }
        if (quads)
            im.quadBuffer->MarkUsed();
    }
    im.vertices.clear();
}

// ---------------------------------------------------------------------------------------------
// Read-back

bool GfxDeviceGLES::ReadPixels(int x, int y, int width, int height, uint8_t* destination)
{
    // The destination must hold width * height * 4 bytes, because the output is RGBA bytes: a 100
    // by 50 read fills 20000.
    if (destination == nullptr || width <= 0 || height <= 0)
        return false;
    if (!m_ES3)
    {
        // A deferred target switch has to take effect first, or the pixels would come from the
        // framebuffer bound before it.
        ApplyPendingRenderTargetGLES2();
        g_GL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        return true;
    }
    FramebufferCacheGLES30& cache = GetFramebufferCacheGLES30();
    const GLenum colorAttachment0 = GL_COLOR_ATTACHMENT0;
    if (m_CurrentFramebuffer != nullptr)
    {
        int index = -1;
        RenderSurfaceGLES30* color = m_CurrentFramebuffer->GetFirstColorAttachment(&index);
        if (color == nullptr || !IsScreenshotFormatGLES30(color->GetInternalFormat()))
        {
            ORVEL_ERROR("Active FBO is not compatible with screenshots");
            return false;
        }
        if (color->samples < 2)
        {
            // The first colour attachment need not be number 0, so its index selects what is read.
            g_GL.ReadBuffer(GL_COLOR_ATTACHMENT0 + index);
            g_GL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
            return true;
        }
        // GL refuses glReadPixels on a multisampled framebuffer, so the image is first resolved
        // into a single-sampled one. Only the draw side is rebound here, which keeps the current
        // framebuffer as the source of the blit.
        FramebufferGLES30* resolve = cache.GetFramebufferForRenderBuffers(color->GetInternalFormat(), 0, color->width, color->height);
        g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve->GetName());
        g_GL.DrawBuffers(1, &colorAttachment0);
        g_GL.ReadBuffer(GL_COLOR_ATTACHMENT0 + index);
        // A multisample resolve requires equal rectangles, so the copy starts at the origin and
        // keeps pixel positions. With x = 10 and width = 100 it covers columns 0 to 109, and the
        // read below can use x unchanged.
        g_GL.BlitFramebuffer(0, 0, x + width, y + height, 0, 0, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, resolve->GetName());
        g_GL.ReadBuffer(GL_COLOR_ATTACHMENT0);
        g_GL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        // Puts the bindings back on the target that the device still records as current.
        m_CurrentFramebuffer->Activate();
        return true;
    }
    // The current framebuffer is null here, so the query is about the back buffer, which must be
    // the one bound.
    if (!BoundFramebufferMultisampled())
    {
        g_GL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        return true;
    }
    // The resolve target reaches only to the far corner of the requested region, so the full
    // back-buffer size is not needed.
    FramebufferGLES30* resolve = cache.GetFramebufferForRenderBuffers(QueryBackBufferInternalFormatGLES30(), 0, x + width, y + height);
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve->GetName());
    g_GL.DrawBuffers(1, &colorAttachment0);
    g_GL.BlitFramebuffer(0, 0, x + width, y + height, 0, 0, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, resolve->GetName());
    g_GL.ReadBuffer(GL_COLOR_ATTACHMENT0);
    g_GL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    BindBackBufferGLES30();
    g_GL.ReadBuffer(GL_COLOR_ATTACHMENT0);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    if (width <= 0 || height <= 0 || image.GetImageData() == nullptr)
        return false;
    // Only the part of the rectangle that lies inside the image is written.
    if (destX < 0 || destY < 0 || destX >= image.GetWidth() || destY >= image.GetHeight())
        return false;
    // Trims the far edges: destX = 200 and width = 100 in an image 256 wide leave 56 columns. The
    // source x and y need no shift, because negative destinations were refused above.
    width = std::min(width, image.GetWidth() - destX);
    height = std::min(height, image.GetHeight() - destY);

    if (!m_ES3)
    {
        EnsureAuxFramebuffer(0);
        EnsureAuxFramebuffer(1);
        ApplyPendingRenderTargetGLES2();
        GLint remembered = 0;
        // The binding is noted before a resolved copy is made and put back before that copy is
        // destroyed. The copy is needed only for a multisampled target, which cannot be read
        // directly.
        g_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &remembered);
        ColorSurfaceGLES2* copy = IsActiveTargetMultisampled() ? MakeResolvedCopyGLES2() : nullptr;
        const bool read = ReadbackImageGLES2(image, x, y, width, height, destX, destY);
        if (copy != nullptr)
        {
            g_GL.BindFramebuffer(GL_FRAMEBUFFER, remembered);
            DestroyRenderSurfaceGLES2(copy);
        }
        return read;
    }

    // Pixels can go straight into the image if it has the same RGBA byte layout and its rows are
    // exactly as wide as the region. ReadPixels packs rows tightly, so a narrower region would
    // land in the wrong places.
    if (image.GetFormat() == 4 && destX == 0 && image.GetRowBytes() == width * 4)
        return ReadPixels(x, y, width, height, image.GetRowPtr(destY));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * 4 * static_cast<size_t>(height), 0);
    const bool read = ReadPixels(x, y, width, height, pixels.data());
    if (read)
    {
        const ImageReference source(width, height, width * 4, 4, pixels.data());
        // The byte offset of column destX makes target a window onto the image's own memory, with
        // the image's row pitch. The blit then converts the RGBA pixels to the image's format.
        const int offset = GetRowBytesFromWidthAndFormat(destX, image.GetFormat());
        ImageReference target(width, height, image.GetRowBytes(), image.GetFormat(), image.GetRowPtr(destY) + offset);
        target.BlitImage(source);
    }
    return read;
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle colorSurface, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    if (colorSurface == nullptr)
        return;
    if (!m_ES3)
    {
        EnsureAuxFramebuffer(0);
        EnsureAuxFramebuffer(1);
        CopyFramebufferToTextureGLES2(colorSurface, x, y, width, height);
        return;
    }
    // glBlitFramebuffer in ES 3.0 cannot write to a multisampled framebuffer, so such a
    // destination is reported and skipped.
    if (colorSurface->samples >= 2)
    {
        ORVEL_ERROR("GrabIntoRenderTexture(): Grabbing to MSAA RenderSurfaces is not supported");
        return;
    }
    RenderSurfaceGLES30* destination = AsGLES30(colorSurface);
    int sourceIndex = -1;
    RenderSurfaceGLES30* sourceColor =
        m_CurrentFramebuffer != nullptr ? m_CurrentFramebuffer->GetFirstColorAttachment(&sourceIndex) : nullptr;
    // An offscreen target knows its sample count from its surface; for the back buffer GL has to
    // be asked.
    const bool multisampled = m_CurrentFramebuffer != nullptr ? (sourceColor != nullptr && sourceColor->samples > 1)
                                                              : BoundFramebufferMultisampled();

    // The short way for a single-sampled back buffer. glCopyTexSubImage2D writes to the bound
    // texture, so the destination is bound first, and it cannot read a multisampled framebuffer.
    if (destination->GetKind() == kSurfaceTexture2D && m_CurrentFramebuffer == nullptr && !multisampled)
    {
        SetTexture(kShaderFragment, 0, 0, destination->textureID, kTexDim2D, kNoBias);
        g_GL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        return;
    }
    // A target without a colour attachment offers nothing to grab.
    if (m_CurrentFramebuffer != nullptr && sourceColor == nullptr)
        return;

    FramebufferCacheGLES30& cache = GetFramebufferCacheGLES30();
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.color[0] = destination;
    FramebufferGLES30* target = cache.GetFramebuffer(key);

    unsigned sourceFormat = 0;
    // For the back buffer it is enough to reach the far corner of the region: x = 16 and width =
    // 64 give 80. An offscreen source replaces these with its full size below.
    int sourceWidth = x + width;
    int sourceHeight = y + height;
    GLenum readBuffer = GL_COLOR_ATTACHMENT0;
    if (sourceColor != nullptr)
    {
        readBuffer = GL_COLOR_ATTACHMENT0 + sourceIndex;
        sourceFormat = sourceColor->GetInternalFormat();
        sourceWidth = sourceColor->width;
        sourceHeight = sourceColor->height;
    }
    else
    {
        sourceFormat = QueryBackBufferInternalFormatGLES30();
    }
    // Changes the framebuffer bound for reading, which must still be the source at this point.
    g_GL.ReadBuffer(readBuffer);
    const GLenum colorAttachment0 = GL_COLOR_ATTACHMENT0;
    // A multisampled source can be blitted only between equal formats and equal rectangles. If the
    // formats differ or the region is offset, a single-sampled copy in the source's own format is
    // made first, and the conversion and shift are left to the second blit.
    if (sourceFormat != destination->GetInternalFormat() || x != 0 || y != 0)
    {
        FramebufferGLES30* resolve = cache.GetFramebufferForRenderBuffers(sourceFormat, 0, sourceWidth, sourceHeight);
        g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve->GetName());
        g_GL.DrawBuffers(1, &colorAttachment0);
        g_GL.BlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, sourceWidth, sourceHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, resolve->GetName());
        g_GL.ReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target->GetName());
    g_GL.DrawBuffers(1, &colorAttachment0);
    // Moves the region to the destination's origin: with x = 16 and width = 64, columns 16 to 79
    // land on 0 to 63.
    g_GL.BlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);

    // The grab changed both bindings, so the recorded target is bound again before returning.
    if (m_CurrentFramebuffer != nullptr)
        m_CurrentFramebuffer->Activate();
    else
        BindBackBufferGLES30();
    // The read buffer belongs to the framebuffer and may have been set to another attachment
    // above, so it is put back to the first one.
    g_GL.ReadBuffer(GL_COLOR_ATTACHMENT0);
}
