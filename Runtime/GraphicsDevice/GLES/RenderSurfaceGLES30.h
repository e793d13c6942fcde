#pragma once
// The OpenGL ES 3.0 render surfaces: one class per kind of GL storage, each able to attach itself
// to the bound framebuffer. The device picks the class for a request (GfxDeviceGLES's render-target
// operations); the framebuffers that combine surfaces are in FramebufferGLES30.h.
//
// Only mip level 0 is ever rendered to on ES 3.0. Main thread only.

#include "Runtime/GraphicsDevice/RenderSurface.h"

#include <cstdint>

enum RenderSurfaceKindGLES30 : int32_t
{
    kSurfaceTexture2D = 0,
    kSurfaceTextureCube = 1,
    kSurfaceRenderBuffer = 2,
    kSurfaceRenderBufferCube = 3,
    kSurfaceDummy = 4
};

class RenderSurfaceGLES30 : public RenderSurfaceBase
{
public:
    virtual ~RenderSurfaceGLES30() = default;
    RenderSurfaceGLES30(const RenderSurfaceGLES30&) = delete;
    RenderSurfaceGLES30& operator=(const RenderSurfaceGLES30&) = delete;

    // Attach to the bound GL_FRAMEBUFFER as colour attachment index, or as depth (and stencil for
    // the packed formats). face matters for cube kinds only.
    virtual void AttachColor(int index, int face) = 0;
    virtual void AttachDepth(int face) = 0;

    int GetKind() const { return m_Kind; }
    unsigned GetInternalFormat() const { return m_InternalFormat; }
    bool IsDummy() const { return m_Kind == kSurfaceDummy; }

    // Bit 0: invalidate the contents at the next activation of a framebuffer that uses it.
    uint32_t pendingInvalidate = 0;

protected:
    RenderSurfaceGLES30(int kind, unsigned internalFormat);

    int32_t m_Kind;
    unsigned m_InternalFormat;
};

class RenderTexture2DGLES30 final : public RenderSurfaceGLES30
{
public:
    // createStorage false wraps a texture whose storage exists (the back buffer's).
    RenderTexture2DGLES30(TextureID texture, unsigned internalFormat, int width, int height, bool createStorage = true);
    ~RenderTexture2DGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepth(int face) override;
};

class RenderTextureCubeGLES30 final : public RenderSurfaceGLES30
{
public:
    RenderTextureCubeGLES30(TextureID texture, unsigned internalFormat, int width, int height);
    ~RenderTextureCubeGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepth(int face) override;
};

class RenderBufferGLES30 final : public RenderSurfaceGLES30
{
public:
    // existingName 0 makes the renderbuffer; another name is wrapped and deleted with the surface.
    RenderBufferGLES30(unsigned internalFormat, int width, int height, int samples, unsigned existingName = 0);
    ~RenderBufferGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepth(int face) override;
    unsigned GetRenderBuffer() const { return m_RenderBuffer; }
    // After a lost context: the name is gone with it.
    void ForgetRenderBuffer() { m_RenderBuffer = 0; }

private:
    unsigned m_RenderBuffer = 0;
};

class RenderBufferCubeGLES30 final : public RenderSurfaceGLES30
{
public:
    RenderBufferCubeGLES30(unsigned internalFormat, int width, int height, int samples);
    ~RenderBufferCubeGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepth(int face) override;

private:
    RenderBufferGLES30* m_Faces[6] = {};
};

class DummyRenderSurfaceGLES30 final : public RenderSurfaceGLES30
{
public:
    DummyRenderSurfaceGLES30(int width, int height);
    void AttachColor(int, int) override {}
    void AttachDepth(int) override {}
};

// Internal formats. Colour: by render-texture format (0 for the depth formats 1 and 3, RGBA8 for
// unknown ones). Depth textures: 24 or 16 bits. Depth renderbuffers: packed depth-stencil, or
// stencil only for no depth.
unsigned GetColorInternalFormatGLES30(int colorFormat);
unsigned GetDepthInternalFormatGLES30(int depthFormat);
unsigned GetDepthStencilInternalFormatGLES30(int depthFormat);
// The format and type that go with a sized internal format in glTexImage2D; 0, 0 when unknown.
void GetFormatAndTypeForInternalFormat(unsigned internalFormat, unsigned& format, unsigned& type);
bool IsPackedDepthStencilFormatGLES30(unsigned internalFormat);

RenderSurfaceGLES30* CreateDummyColorSurfaceGLES30();
RenderSurfaceGLES30* CreateDummyDepthSurfaceGLES30();
