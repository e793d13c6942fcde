#pragma once
// RenderBufferManager: the process's pool of temporary render textures (image filters, shadow
// maps, the render loops' depth, normals and light buffers, grab passes, scripts' temporaries). A
// request names the size, depth buffer, colour format, cube flag, colour space and sample count;
// the pool hands out a given-back texture that matches it exactly, or makes a new one named
// "TempBuffer %d". Given-back textures that nobody asked for during the last frames are destroyed
// by GarbageCollect (the player loop calls it each frame with 15).
//
// Main thread only.

#include <cstdint>

class RenderTexture;

enum TempBufferFlags : uint32_t
{
    kTempBufferCube = 1,
    kTempBufferFromScript = 2,
    kTempBufferSampleOnlyDepth = 4,
};

// The colour space of a temporary texture: 0 follow the project's, 1 linear, 2 sRGB.
enum RenderTextureReadWrite : int32_t
{
    kRTReadWriteDefault = 0,
    kRTReadWriteLinear = 1,
    kRTReadWriteSRGB = 2,
};

class RenderBufferManager
{
public:
    RenderBufferManager();
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // Width or height below 1: the current camera's pixel size (divided by -n for -n). Null for an
    // invalid request (a cube that is not a square power of two, a bad sample count, the camera
    // size without a current camera).
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags,
                                 int readWrite = kRTReadWriteDefault, int antiAliasing = 1);
    // Gives a texture back; one that the pool did not hand out is reported and kept as it is.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Advances the pool's frame and destroys the free textures given back more than framesUnused
    // frames ago.
    void GarbageCollect(int framesUnused = 15);
    // Destroys every texture of the pool, taken or free.
    void Cleanup();

    int GetTakenCount() const;
    int GetFreeCount() const;
    int GetCreatedCount() const { return m_CreatedCount; }
    // The requests answered with a given-back texture.
    int GetReusedCount() const { return m_ReusedCount; }

private:
    struct Impl;
    Impl* m_Impl;
    int m_CreatedCount = 0;
    int m_ReusedCount = 0;
    int m_CurrentFrame = 0;
};

void InitRenderBufferManager();
void CleanupRenderBufferManager();
// Null before InitRenderBufferManager and after CleanupRenderBufferManager.
RenderBufferManager* GetRenderBufferManagerPtr();
RenderBufferManager& GetRenderBufferManager();
