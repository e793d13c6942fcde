/*
 * Wraps the GL storage a render target can use (2D texture, cube texture, renderbuffer, six
 * renderbuffers acting as a cube, or nothing at all) behind two calls that hook it onto the bound
 * framebuffer. A constructor allocates the storage, or adopts storage that exists, and the
 * matching destructor releases it. The attach calls change only whichever framebuffer is bound to
 * GL_FRAMEBUFFER, so the caller binds it first. Texture surfaces keep a TextureID and look up the
 * GL name at each use, while renderbuffer surfaces hold their name directly. The format functions
 * at the end choose the internal format to construct with, and supply the format and type that
 * texture allocation needs.
 */
#include "Runtime/GraphicsDevice/GLES/RenderSurfaceGLES30.h"

#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"

#include <limits>

namespace
{
const float kNoBias = std::numeric_limits<float>::infinity();

// Makes sure the ID has a GL name. A name of 0 in the map means none has been generated yet, so
// one is created and registered; an existing name is reused, and its storage is then redefined by
// the constructor that called this.
unsigned EnsureGLTexture(TextureID texture)
{
    unsigned name = static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
    if (name == 0)
    {
        g_GL.GenTextures(1, &name);
        TextureIdMap::UpdateTexture(texture, name);
    }
    return name;
}

void DeleteSurfaceTexture(TextureID texture)
{
    // A surface can outlive the device. Without one there is nothing to delete through, and an ID
    // that was never valid has no texture.
    if (texture.IsValid() && IsGfxDevice())
        GetRealGfxDevice().DeleteTexture(texture);
}

// Pure lookup that never generates a name. Asking at each attach, not at construction, means a
// name changed in the map is picked up. Attaching name 0 detaches whatever was at that attachment
// point.
unsigned GLNameOf(TextureID texture)
{
    return static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
}

void AttachDepthTexture(unsigned internalFormat, GLenum target, unsigned name)
{
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, name, 0);
    // A packed format holds depth and stencil in one image, so the same image goes on both
    // attachment points. With a depth-only format the stencil point is left as it was.
    if (IsPackedDepthStencilFormatGLES30(internalFormat))
        g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target, name, 0);
}
} // namespace

RenderSurfaceGLES30::RenderSurfaceGLES30(int kind, unsigned internalFormat) : m_Kind(kind), m_InternalFormat(internalFormat)
{
}

// ---------------------------------------------------------------------------------------------

RenderTexture2DGLES30::RenderTexture2DGLES30(TextureID texture, unsigned internalFormat, int width, int height,
                                             bool createStorage)
    : RenderSurfaceGLES30(kSurfaceTexture2D, internalFormat)
{
    textureID = texture;
    this->width = width;
    this->height = height;
    samples = 1;
    // Wrapping stops here: the texture is neither bound nor reallocated, so its existing contents
    // survive.
    if (!createStorage)
        return;
    // The order matters. The ID needs a GL name before SetTexture can bind it, and glTexImage2D
    // allocates for whatever texture is bound at that moment.
    EnsureGLTexture(texture);
    GetRealGfxDevice().SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, kNoBias);
    unsigned format = 0, type = 0;
    // glTexImage2D checks format and type against the internal format even when no pixels are
    // passed, so the internal format has to be one the table knows. GL_RGBA16F, for example, gives
    // GL_RGBA and GL_HALF_FLOAT.
    GetFormatAndTypeForInternalFormat(internalFormat, format, type);
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
}

RenderTexture2DGLES30::~RenderTexture2DGLES30()
{
    // The surface owns its texture, including one that was only wrapped by passing createStorage
    // as false.
    DeleteSurfaceTexture(textureID);
}

void RenderTexture2DGLES30::AttachColor(int index, int)
{
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_TEXTURE_2D, GLNameOf(textureID), 0);
}

void RenderTexture2DGLES30::AttachDepth(int)
{
    AttachDepthTexture(m_InternalFormat, GL_TEXTURE_2D, GLNameOf(textureID));
}

// ---------------------------------------------------------------------------------------------

RenderTextureCubeGLES30::RenderTextureCubeGLES30(TextureID texture, unsigned internalFormat, int width, int height)
    : RenderSurfaceGLES30(kSurfaceTextureCube, internalFormat)
{
    textureID = texture;
    this->width = width;
    this->height = height;
    samples = 1;
    EnsureGLTexture(texture);
    GetRealGfxDevice().SetTexture(kShaderFragment, 0, 0, texture, kTexDimCUBE, kNoBias);
    unsigned format = 0, type = 0;
    GetFormatAndTypeForInternalFormat(internalFormat, format, type);
    // The six face targets are consecutive GL constants, so +X plus 0 to 5 reaches them all. Every
    // face gets the same size and format, without which the cube map would be incomplete and
    // unusable as an attachment.
    for (int face = 0; face < 6; ++face)
        g_GL.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internalFormat, width, height, 0, format, type, nullptr);
}

RenderTextureCubeGLES30::~RenderTextureCubeGLES30()
{
    DeleteSurfaceTexture(textureID);
}

void RenderTextureCubeGLES30::AttachColor(int index, int face)
{
    // The attachment takes a single face, so drawing to a whole cube means attaching again for
    // each face.
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_TEXTURE_CUBE_MAP_POSITIVE_X + ClampCubeFace(face),
                              GLNameOf(textureID), 0);
}

void RenderTextureCubeGLES30::AttachDepth(int face)
{
    AttachDepthTexture(m_InternalFormat, GL_TEXTURE_CUBE_MAP_POSITIVE_X + ClampCubeFace(face), GLNameOf(textureID));
}

// ---------------------------------------------------------------------------------------------

RenderBufferGLES30::RenderBufferGLES30(unsigned internalFormat, int width, int height, int samples, unsigned existingName)
    : RenderSurfaceGLES30(kSurfaceRenderBuffer, internalFormat)
{
    this->width = width;
    this->height = height;
    // The stored count is at least 1, so a request for 0 samples and one for 1 both mean no
    // multisampling.
    this->samples = samples < 1 ? 1 : samples;
    m_RenderBuffer = existingName;
    // An adopted renderbuffer already has storage. The size, samples and format given here only
    // describe it and are not applied to it.
    if (existingName != 0)
        return;
    // The new renderbuffer stays bound to GL_RENDERBUFFER after construction, because the storage
    // calls work on the binding and nothing here restores the previous one.
    g_GL.GenRenderbuffers(1, &m_RenderBuffer);
    g_GL.BindRenderbuffer(GL_RENDERBUFFER, m_RenderBuffer);
    if (this->samples < 2)
        g_GL.RenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    else
        g_GL.RenderbufferStorageMultisample(GL_RENDERBUFFER, this->samples, internalFormat, width, height);
}

RenderBufferGLES30::~RenderBufferGLES30()
{
    // The name is 0 after ForgetRenderBuffer, and then no delete is issued: in a new context the
    // old number could belong to another object.
    if (m_RenderBuffer != 0)
        g_GL.DeleteRenderbuffers(1, &m_RenderBuffer);
}

void RenderBufferGLES30::AttachColor(int index, int)
{
    g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_RENDERBUFFER, m_RenderBuffer);
}

void RenderBufferGLES30::AttachDepth(int)
{
    g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_RenderBuffer);
    if (IsPackedDepthStencilFormatGLES30(m_InternalFormat))
        g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_RenderBuffer);
}

// ---------------------------------------------------------------------------------------------

RenderBufferCubeGLES30::RenderBufferCubeGLES30(unsigned internalFormat, int width, int height, int samples)
    : RenderSurfaceGLES30(kSurfaceRenderBufferCube, internalFormat)
{
    this->width = width;
    this->height = height;
    this->samples = samples < 1 ? 1 : samples;
    // GL has no cube renderbuffer, so each face is a separate one, owned by this surface and
    // deleted with it. They share one size, format and sample count, so changing face never
    // changes the framebuffer's layout.
    for (RenderBufferGLES30*& face : m_Faces)
        face = new RenderBufferGLES30(internalFormat, width, height, this->samples);
}

RenderBufferCubeGLES30::~RenderBufferCubeGLES30()
{
    for (RenderBufferGLES30* face : m_Faces)
        delete face;
}

void RenderBufferCubeGLES30::AttachColor(int index, int face)
{
    // The face picks the renderbuffer, which then ignores its own face argument, hence the 0. The
    // index is clamped first because one outside 0 to 5 would read past m_Faces.
    m_Faces[ClampCubeFace(face)]->AttachColor(index, 0);
}

void RenderBufferCubeGLES30::AttachDepth(int face)
{
    m_Faces[ClampCubeFace(face)]->AttachDepth(0);
}

// ---------------------------------------------------------------------------------------------

DummyRenderSurfaceGLES30::DummyRenderSurfaceGLES30(int width, int height) : RenderSurfaceGLES30(kSurfaceDummy, 0)
{
    this->width = width;
    this->height = height;
    samples = 1;
}

RenderSurfaceGLES30* CreateDummyColorSurfaceGLES30()
{
    DummyRenderSurfaceGLES30* surface = new DummyRenderSurfaceGLES30(0, 0);
    surface->colorSurface = 1;
    surface->backBuffer = 1;
    return surface;
}

RenderSurfaceGLES30* CreateDummyDepthSurfaceGLES30()
{
    DummyRenderSurfaceGLES30* surface = new DummyRenderSurfaceGLES30(0, 0);
    // Unlike the colour version this leaves colorSurface alone, which is what tells the two
    // dummies apart.
    surface->backBuffer = 1;
    return surface;
}

// ---------------------------------------------------------------------------------------------
// Formats

unsigned GetColorInternalFormatGLES30(int colorFormat)
{
    switch (colorFormat)
    {
    case kRTFormatDepth:
    // Depth-only targets have no colour storage, so callers must treat 0 as no format and not hand
    // it to GL.
    case kRTFormatShadowMap: return 0;
    case kRTFormatARGBHalf: return GL_RGBA16F;
    case kRTFormatRGB565: return GL_RGB565;
    case kRTFormatARGB4444: return GL_RGBA4;
    case kRTFormatARGB1555: return GL_RGB5_A1;
    case kRTFormatA2R10G10B10: return GL_RGB10_A2;
    // Packs three floats into 32 bits, half the size of GL_RGBA16F, but has no alpha channel.
    case kRTFormatDefaultHDR: return GL_R11F_G11F_B10F;
    case kRTFormatARGBFloat: return GL_RGBA32F;
    case kRTFormatRGFloat: return GL_RG32F;
    case kRTFormatRGHalf: return GL_RG16F;
    case kRTFormatRFloat: return GL_R32F;
    case kRTFormatRHalf: return GL_R16F;
    case kRTFormatR8: return GL_R8;
    case kRTFormatARGBInt: return GL_RGBA32I;
    case kRTFormatRGInt: return GL_RG32I;
    case kRTFormatRInt: return GL_R32I;
    default: return GL_RGBA8;
    }
}

unsigned GetDepthInternalFormatGLES30(int depthFormat)
{
    // Everything except the 24-bit request gets 16 bits, kDepthFormatNone included.
    return depthFormat == kDepthFormat24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
}

unsigned GetDepthStencilInternalFormatGLES30(int depthFormat)
{
    // Any request with depth gets the 24-bit packed format, so asking for 16 bits here yields 24
    // bits of depth plus 8 of stencil.
    return depthFormat == kDepthFormatNone ? GL_STENCIL_INDEX8 : GL_DEPTH24_STENCIL8;
}

bool IsPackedDepthStencilFormatGLES30(unsigned internalFormat)
{
    return internalFormat == GL_DEPTH24_STENCIL8 || internalFormat == GL_DEPTH32F_STENCIL8;
}

void GetFormatAndTypeForInternalFormat(unsigned internalFormat, unsigned& format, unsigned& type)
{
    struct Entry
    {
        unsigned internalFormat, format, type;
    };
    // Each sized format appears once with one accepted pair. Integer formats need the _INTEGER
    // variants, and packed formats such as GL_RGB565 use a type that describes the whole pixel,
    // not one component.
    static const Entry kTable[] = {
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
        {GL_R8_SNORM, GL_RED, GL_BYTE},
        {GL_R16F, GL_RED, GL_HALF_FLOAT},
        {GL_R32F, GL_RED, GL_FLOAT},
        {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE},
        {GL_R8I, GL_RED_INTEGER, GL_BYTE},
        {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT},
        {GL_R16I, GL_RED_INTEGER, GL_SHORT},
        {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT},
        {GL_R32I, GL_RED_INTEGER, GL_INT},
        {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
        {GL_RG8_SNORM, GL_RG, GL_BYTE},
        {GL_RG16F, GL_RG, GL_HALF_FLOAT},
        {GL_RG32F, GL_RG, GL_FLOAT},
        {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE},
        {GL_RG8I, GL_RG_INTEGER, GL_BYTE},
        {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT},
        {GL_RG16I, GL_RG_INTEGER, GL_SHORT},
        {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT},
        {GL_RG32I, GL_RG_INTEGER, GL_INT},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {GL_RGB8_SNORM, GL_RGB, GL_BYTE},
        {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
        {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
        {GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
        {GL_RGB32F, GL_RGB, GL_FLOAT},
        {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE},
        {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE},
        {GL_RGB16UI, GL_RGB_INTEGER, GL_UNSIGNED_SHORT},
        {GL_RGB16I, GL_RGB_INTEGER, GL_SHORT},
        {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT},
        {GL_RGB32I, GL_RGB_INTEGER, GL_INT},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
        {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT},
        {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
        {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE},
        {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
        {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT},
        {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
        {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT},
        {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
        {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
        {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
        {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
    };
    for (const Entry& entry : kTable)
    {
        if (entry.internalFormat == internalFormat)
        {
            format = entry.format;
            type = entry.type;
            return;
        }
    }
    // Both outputs are written even when nothing matches, so a caller never keeps stale values.
    format = type = 0;
}
