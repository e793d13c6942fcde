/*
 * Wraps OpenGL ES framebuffer objects and caches them by the set of surfaces they draw to. A key
 * of colour surfaces, depth surface and cube face is looked up in the cache; on a miss a
 * framebuffer is created, filled with attachments and checked for completeness. Activate later
 * binds it, sets its draw buffers and spends the invalidations pending on its surfaces. The back
 * buffer is tracked apart, as one file-wide GL name that is bound again when the currently bound
 * framebuffer is deleted. Keys hold raw surface pointers, so entries using a surface have to be
 * removed before that surface's address can be reused.
 */
#include "Runtime/GraphicsDevice/GLES/FramebufferGLES30.h"

#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/RenderSurfaceGLES20.h"
#include "Runtime/GraphicsDevice/GLES/RenderSurfaceGLES30.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"

#include <vector>

namespace
{
// Zero, the window's own framebuffer, until a setter below changes it. The framebuffer destructor
// depends on it too, through BindBackBufferFramebufferGLES30.
unsigned s_BackBufferFramebuffer = 0;

GLint BoundFramebuffer()
{
    // Starts at 0 so that a failed query reads as the window's framebuffer rather than garbage.
    GLint name = 0;
    g_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}
} // namespace

// Strict ordering for the cache map. Surfaces compare by address, so two surfaces of equal size
// and format still give different keys.
bool FramebufferKeyGLES30::operator<(const FramebufferKeyGLES30& other) const
{
    if (colorCount != other.colorCount)
        return colorCount < other.colorCount;
    if (depth != other.depth)
        return depth < other.depth;
    if (cubeFace != other.cubeFace)
        return cubeFace < other.cubeFace;
    // All four slots count, even those at or beyond colorCount, so unused slots must hold the same
    // value in keys meant to match.
    for (int i = 0; i < 4; ++i)
    {
        if (color[i] != other.color[i])
            return color[i] < other.color[i];
    }
    return false;
}

bool FramebufferKeyGLES30::Uses(const RenderSurfaceGLES30* surface) const
{
    // Empty slots are null, so without this test a null argument would match nearly every key.
    if (surface == nullptr)
        return false;
    if (depth == surface)
        return true;
    for (RenderSurfaceGLES30* c : color)
    {
        if (c == surface)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

FramebufferGLES30::~FramebufferGLES30()
{
    if (m_OwnsName && m_Name != 0)
    {
        // GL falls back to framebuffer 0 when the bound one is deleted, but the back buffer may
        // have a nonzero name, so it is bound explicitly first.
        if (BoundFramebuffer() == static_cast<GLint>(m_Name))
            BindBackBufferFramebufferGLES30();
        g_GL.DeleteFramebuffers(1, &m_Name);
    }
}

// Call once per object: a second call would overwrite m_Name without releasing the earlier name. A
// zero existingName means a new framebuffer is generated and owned.
void FramebufferGLES30::Create(const FramebufferKeyGLES30& key, unsigned existingName)
{
    m_Key = key;
    if (existingName != 0)
    {
        // An adopted framebuffer already has its attachments, so nothing is bound or attached
        // here, and the destructor leaves the GL object alone.
        m_Name = existingName;
        m_OwnsName = false;
        return;
    }
    // Creation can happen in the middle of rendering, so the caller's binding is saved here and
    // put back at the end.
    const GLint remembered = BoundFramebuffer();
    g_GL.GenFramebuffers(1, &m_Name);
    m_OwnsName = true;
    // Attachment calls and the status check act on the bound framebuffer, so this must precede
    // them.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, m_Name);
    for (int i = 0; i < 4 && i < key.colorCount; ++i)
    {
        RenderSurfaceGLES30* color = key.color[i];
        if (color != nullptr && !color->IsDummy())
            color->AttachColor(i, key.cubeFace);
    }
    if (key.depth != nullptr)
        key.depth->AttachDepth(key.cubeFace);
    CheckFramebufferCompleteGLES(g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER));
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, remembered);
}

void FramebufferGLES30::Activate()
{
    GLenum drawBuffers[4];
    int drawCount = 0;
    // Room for the worst case: four colours plus separate depth and stencil entries.
    GLenum invalidate[6];
    int invalidateCount = 0;
    const bool defaultFramebuffer = m_Name == 0;
    // Each slot yields one entry, even when empty. With colorCount 3 and a null slot 1, the list
    // is attachment 0, none, attachment 2.
    for (int i = 0; i < 4 && i < m_Key.colorCount; ++i)
    {
        RenderSurfaceGLES30* color = m_Key.color[i];
        // Draw buffer i must name attachment i (or none): ES 3.0 allows no other pairing.
        drawBuffers[drawCount++] = color != nullptr && !color->IsDummy() ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (color != nullptr && (color->pendingInvalidate & 1u) != 0)
        {
            invalidate[invalidateCount++] = defaultFramebuffer ? GL_COLOR : GL_COLOR_ATTACHMENT0 + i;
            // The request is spent once. If the bit stayed set, the next Activate would discard
            // what had been drawn in between.
            color->pendingInvalidate &= ~1u;
        }
    }
    RenderSurfaceGLES30* depth = m_Key.depth;
    if (depth != nullptr && !depth->IsDummy() && (depth->pendingInvalidate & 1u) != 0)
    {
        // One pending bit on the depth surface covers both depth and stencil; GL ignores an
        // attachment the framebuffer doesn't have.
        invalidate[invalidateCount++] = defaultFramebuffer ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        invalidate[invalidateCount++] = defaultFramebuffer ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
        depth->pendingInvalidate &= ~1u;
    }
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, m_Name);
    if (drawCount == 0)
    {
        // A new framebuffer object draws to colour attachment 0 by default, so a depth-only one
        // has to turn colour output off explicitly.
        const GLenum none = GL_NONE;
        g_GL.DrawBuffers(1, &none);
    }
    else
    {
        g_GL.DrawBuffers(drawCount, drawBuffers);
    }
    // Must follow the bind, as it acts on the bound framebuffer. The listed contents become
    // undefined, which spares tile-based GPUs from loading them.
    if (invalidateCount > 0)
        g_GL.InvalidateFramebuffer(GL_FRAMEBUFFER, invalidateCount, invalidate);
}

RenderSurfaceGLES30* FramebufferGLES30::GetColorAttachment(int index) const
{
    // Only an index out of range is caught here; a valid slot may still return null or a dummy
    // surface.
    if (index < 0 || index >= 4 || index >= m_Key.colorCount)
        return nullptr;
    return m_Key.color[index];
}

RenderSurfaceGLES30* FramebufferGLES30::GetFirstColorAttachment(int* index) const
{
    // Skips empty and dummy slots, so the reported index can be above 0; it is -1 when no real
    // colour surface exists.
    for (int i = 0; i < 4 && i < m_Key.colorCount; ++i)
    {
        if (m_Key.color[i] != nullptr && !m_Key.color[i]->IsDummy())
        {
            if (index != nullptr)
                *index = i;
            return m_Key.color[i];
        }
    }
    if (index != nullptr)
        *index = -1;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

FramebufferCacheGLES30::~FramebufferCacheGLES30()
{
    // The maps hold raw pointers, so destroying them alone would leak the objects.
    Clear();
}

// The cache keeps ownership of the result. The pointer is good until its entry is removed,
// replaced or cleared.
FramebufferGLES30* FramebufferCacheGLES30::GetFramebuffer(const FramebufferKeyGLES30& key)
{
    auto it = m_Framebuffers.find(key);
    if (it != m_Framebuffers.end())
        return it->second;
    FramebufferGLES30* framebuffer = new FramebufferGLES30();
    framebuffer->Create(key);
    m_Framebuffers.emplace(key, framebuffer);
    return framebuffer;
}

FramebufferGLES30* FramebufferCacheGLES30::RegisterFramebuffer(const FramebufferKeyGLES30& key, unsigned existingName)
{
    auto it = m_Framebuffers.find(key);
    if (it != m_Framebuffers.end())
    {
        // emplace leaves an existing entry untouched, so the old one must go first. Pointers
        // handed out earlier for this key become invalid.
        delete it->second;
        m_Framebuffers.erase(it);
    }
    FramebufferGLES30* framebuffer = new FramebufferGLES30();
    framebuffer->Create(key, existingName);
    m_Framebuffers.emplace(key, framebuffer);
    return framebuffer;
}

// Equal format and size return the same buffer, so users share its contents as well as its
// storage.
RenderBufferGLES30* FramebufferCacheGLES30::GetSharedRenderBuffer(unsigned internalFormat, int width, int height)
{
    const auto key = std::make_tuple(internalFormat, width, height);
    auto it = m_SharedRenderBuffers.find(key);
    if (it != m_SharedRenderBuffers.end())
        return it->second;
    RenderBufferGLES30* buffer = new RenderBufferGLES30(internalFormat, width, height, 1);
    const bool depth = internalFormat == GL_DEPTH24_STENCIL8 || internalFormat == GL_DEPTH32F_STENCIL8 ||
                       internalFormat == GL_DEPTH_COMPONENT16 || internalFormat == GL_DEPTH_COMPONENT24 ||
                       internalFormat == GL_DEPTH_COMPONENT32F || internalFormat == GL_STENCIL_INDEX8;
    buffer->colorSurface = depth ? 0 : 1;
    m_SharedRenderBuffers.emplace(key, buffer);
    return buffer;
}

FramebufferGLES30* FramebufferCacheGLES30::GetFramebufferForRenderBuffers(unsigned colorFormat, unsigned depthFormat,
                                                                         int width, int height)
{
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.cubeFace = -1;
    if (colorFormat != 0)
        key.color[0] = GetSharedRenderBuffer(colorFormat, width, height);
    if (depthFormat != 0)
        key.depth = GetSharedRenderBuffer(depthFormat, width, height);
    // Sharing makes this lookup work: a second request for the same formats at 256 by 256 gets the
    // same buffer pointers, hence an equal key and the same framebuffer.
    return GetFramebuffer(key);
}

void FramebufferCacheGLES30::RemoveFramebuffersUsing(const RenderSurfaceGLES30* surface)
{
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (it->first.Uses(surface))
        {
            delete it->second;
            // erase returns the next entry, which keeps the loop valid while removing.
            it = m_Framebuffers.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// Unless names are forgotten, deleting owned framebuffers issues GL calls, so the context must
// still be current.
void FramebufferCacheGLES30::Clear(bool forgetNames)
{
    // Framebuffers go before the shared buffers, because their keys point at those buffers.
    for (auto& entry : m_Framebuffers)
    {
        if (forgetNames)
            entry.second->Forget();
        delete entry.second;
    }
    m_Framebuffers.clear();
    for (auto& entry : m_SharedRenderBuffers)
    {
        if (forgetNames)
            entry.second->ForgetRenderBuffer();
        delete entry.second;
    }
    m_SharedRenderBuffers.clear();
}

// ---------------------------------------------------------------------------------------------
// Back buffer

void SetBackBufferFramebufferGLES30(unsigned name)
{
    s_BackBufferFramebuffer = name;
}

unsigned GetBackBufferFramebufferGLES30()
{
    return s_BackBufferFramebuffer;
}

void BindBackBufferFramebufferGLES30()
{
    // The name is bound first because draw buffer state belongs to the bound framebuffer.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, s_BackBufferFramebuffer);
    // The window's own framebuffer (0) names its colour buffer GL_BACK; an FBO its attachment.
    const GLenum drawBuffer = s_BackBufferFramebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0;
    g_GL.DrawBuffers(1, &drawBuffer);
}

// A nonzero name is adopted, not owned, so dropping the cache entry leaves the GL object alive.
void RegisterBackBufferFramebufferGLES30(FramebufferCacheGLES30& cache, RenderSurfaceGLES30* color,
                                         RenderSurfaceGLES30* depth, unsigned name)
{
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.color[0] = color;
    key.depth = depth;
    cache.RegisterFramebuffer(key, name);
}

void SetBackBufferSurfacesGLES30(FramebufferCacheGLES30& cache, RenderSurfaceGLES30* color, RenderSurfaceGLES30* depth)
{
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.color[0] = color;
    key.depth = depth;
    // Finds the wrapper registered earlier for the same pair of surfaces, if there is one;
    // otherwise a new framebuffer is created for them.
    FramebufferGLES30* framebuffer = cache.GetFramebuffer(key);
    s_BackBufferFramebuffer = framebuffer->GetName();
    BindBackBufferFramebufferGLES30();
}

RenderSurfaceGLES30* CreateBackBufferColorSurfaceGLES30(RenderSurfaceGLES30* surface, unsigned glTexture,
                                                        unsigned renderBuffer, int width, int height, bool is32Bit,
                                                        int samples, bool backBuffer)
{
    // The ID is read before the old surface is deleted, so whatever refers to that texture ID
    // keeps working with the replacement. The passed pointer is dead afterwards; use the returned
    // one.
    TextureID texture = surface != nullptr ? surface->textureID : TextureID();
    delete surface;
    if (!texture.IsValid() && IsGfxDevice())
        texture = GetRealGfxDevice().CreateTextureID();
    if (glTexture != 0)
        TextureIdMap::UpdateTexture(texture, glTexture);
    const unsigned internalFormat = GetColorInternalFormatGLES30(is32Bit ? kRTFormatARGB32 : kRTFormatRGB565);
    RenderSurfaceGLES30* made = nullptr;
    // A texture takes precedence: renderBuffer and samples are then ignored.
    if (glTexture != 0)
        made = new RenderTexture2DGLES30(texture, internalFormat, width, height, false);
    else
        made = new RenderBufferGLES30(internalFormat, width, height, samples, renderBuffer);
    made->textureID = texture;
    made->colorSurface = 1;
    made->backBuffer = backBuffer ? 1 : 0;
    return made;
}

RenderSurfaceGLES30* CreateBackBufferDepthSurfaceGLES30(RenderSurfaceGLES30* surface, unsigned glTexture,
                                                        unsigned renderBuffer, int width, int height, bool is24Bit,
                                                        int samples, bool backBuffer)
{
    TextureID texture = surface != nullptr ? surface->textureID : TextureID();
    delete surface;
    const unsigned internalFormat = GetDepthStencilInternalFormatGLES30(is24Bit ? kDepthFormat24 : kDepthFormat16);
    RenderSurfaceGLES30* made = nullptr;
    if (glTexture != 0)
    {
        // Unlike the colour version, a new ID is allocated only when there is a texture to map it
        // to.
        if (!texture.IsValid() && IsGfxDevice())
            texture = GetRealGfxDevice().CreateTextureID();
        TextureIdMap::UpdateTexture(texture, glTexture);
        made = new RenderTexture2DGLES30(texture, internalFormat, width, height, false);
    }
    else
    {
        made = new RenderBufferGLES30(internalFormat, width, height, samples, renderBuffer);
    }
    made->backBuffer = backBuffer ? 1 : 0;
    return made;
}

unsigned QueryBackBufferInternalFormatGLES30()
{
    // Zeros make a failed query end in the default case below.
    GLint r = 0, g = 0, b = 0, a = 0;
    g_GL.GetIntegerv(GL_RED_BITS, &r);
    g_GL.GetIntegerv(GL_GREEN_BITS, &g);
    g_GL.GetIntegerv(GL_BLUE_BITS, &b);
    g_GL.GetIntegerv(GL_ALPHA_BITS, &a);
    // One byte per channel, red highest. Bits 5, 6, 5, 0 pack to 0x05060500 and give GL_RGB565;
    // 10, 10, 10, 2 pack to 0x0A0A0A02, which isn't listed, and give 0.
    const uint32_t packed = (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) |
                            (static_cast<uint32_t>(b) << 8) | static_cast<uint32_t>(a);
    switch (packed)
    {
    case 0x04040404u: return GL_RGBA4;
    case 0x05050501u: return GL_RGB5_A1;
    case 0x05060500u: return GL_RGB565;
    case 0x08080800u: return GL_RGB8;
    case 0x08080808u: return GL_RGBA8;
    default: return 0;
    }
}
