#pragma once
// OpenGL ES 3.0 framebuffer objects and their per-device cache. A framebuffer is made once for
// each distinct set of surfaces (and cube face) and kept until a surface it uses is destroyed or
// the cache is cleared. Activating one invalidates the attachments whose surfaces were marked for
// discard, so that tile-based GPUs do not load contents that will be overwritten. The cache also
// keeps single-sample renderbuffers shared by size and format for read-back and grab resolves.
//
// The back buffer is the display surface's framebuffer (not GL's 0): it is registered with its
// existing name and bound through BindBackBufferFramebufferGLES30. Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>

class RenderSurfaceGLES30;
class RenderBufferGLES30;

struct FramebufferKeyGLES30
{
    int32_t colorCount = 0;
    RenderSurfaceGLES30* color[4] = {};
    RenderSurfaceGLES30* depth = nullptr;
    int32_t cubeFace = -1;

    bool operator<(const FramebufferKeyGLES30& other) const;
    bool Uses(const RenderSurfaceGLES30* surface) const;
};

class FramebufferGLES30
{
public:
    FramebufferGLES30() = default;
    ~FramebufferGLES30();
    FramebufferGLES30(const FramebufferGLES30&) = delete;
    FramebufferGLES30& operator=(const FramebufferGLES30&) = delete;

    // With existingName 0 makes and fills a framebuffer (an incomplete one is reported as
    // "Framebuffer is not complete: %s" and kept); otherwise wraps that name, which it never
    // deletes. The bound framebuffer is unchanged afterwards.
    void Create(const FramebufferKeyGLES30& key, unsigned existingName = 0);
    // Binds it with its draw buffers and invalidates the attachments marked for discard.
    void Activate();
    // After a lost context: the name is gone with it.
    void Forget() { m_Name = 0; }

    unsigned GetName() const { return m_Name; }
    const FramebufferKeyGLES30& GetKey() const { return m_Key; }
    RenderSurfaceGLES30* GetColorAttachment(int index) const;
    RenderSurfaceGLES30* GetDepthAttachment() const { return m_Key.depth; }
    // The first non-null colour attachment and its index (-1 when none).
    RenderSurfaceGLES30* GetFirstColorAttachment(int* index) const;
    bool OwnsName() const { return m_OwnsName; }

private:
    unsigned m_Name = 0;
    bool m_OwnsName = false;
    FramebufferKeyGLES30 m_Key;
};

class FramebufferCacheGLES30
{
public:
    FramebufferCacheGLES30() = default;
    // Deletes every framebuffer and shared renderbuffer.
    ~FramebufferCacheGLES30();
    FramebufferCacheGLES30(const FramebufferCacheGLES30&) = delete;
    FramebufferCacheGLES30& operator=(const FramebufferCacheGLES30&) = delete;

    FramebufferGLES30* GetFramebuffer(const FramebufferKeyGLES30& key);
    // Caches a framebuffer for key with an existing GL name (the back buffer's).
    FramebufferGLES30* RegisterFramebuffer(const FramebufferKeyGLES30& key, unsigned existingName);
    // A single-sample renderbuffer of that internal format and size, made once and shared.
    RenderBufferGLES30* GetSharedRenderBuffer(unsigned internalFormat, int width, int height);
    // A framebuffer on shared renderbuffers (a format of 0 leaves that attachment out).
    FramebufferGLES30* GetFramebufferForRenderBuffers(unsigned colorFormat, unsigned depthFormat, int width, int height);
    // Deletes every cached framebuffer whose key has the surface as a colour or as depth.
    void RemoveFramebuffersUsing(const RenderSurfaceGLES30* surface);
    // Deletes all framebuffers and shared renderbuffers; forgetNames first drops the names without
    // deleting them (after a lost context).
    void Clear(bool forgetNames = false);

    size_t GetFramebufferCount() const { return m_Framebuffers.size(); }
    size_t GetSharedRenderBufferCount() const { return m_SharedRenderBuffers.size(); }

private:
    std::map<FramebufferKeyGLES30, FramebufferGLES30*> m_Framebuffers;
    std::map<std::tuple<unsigned, int, int>, RenderBufferGLES30*> m_SharedRenderBuffers;
};

// The back buffer: the framebuffer the display surface owns, and its draw buffer. Set through
// SetBackBufferFramebufferGLES30 (the device's SetBackBuffer) or SetBackBufferSurfacesGLES30.
void SetBackBufferFramebufferGLES30(unsigned name);
unsigned GetBackBufferFramebufferGLES30();
void BindBackBufferFramebufferGLES30();
void RegisterBackBufferFramebufferGLES30(FramebufferCacheGLES30& cache, RenderSurfaceGLES30* color,
                                         RenderSurfaceGLES30* depth, unsigned name);
void SetBackBufferSurfacesGLES30(FramebufferCacheGLES30& cache, RenderSurfaceGLES30* color, RenderSurfaceGLES30* depth);
// Wrap the shell's back buffer: a texture (glTexture not 0, no storage made) or a renderbuffer.
RenderSurfaceGLES30* CreateBackBufferColorSurfaceGLES30(RenderSurfaceGLES30* surface, unsigned glTexture,
                                                        unsigned renderBuffer, int width, int height, bool is32Bit,
                                                        int samples, bool backBuffer);
RenderSurfaceGLES30* CreateBackBufferDepthSurfaceGLES30(RenderSurfaceGLES30* surface, unsigned glTexture,
                                                        unsigned renderBuffer, int width, int height, bool is24Bit,
                                                        int samples, bool backBuffer);
// The bound framebuffer's colour bits as a sized internal format (0 for unusual bit counts).
unsigned QueryBackBufferInternalFormatGLES30();
