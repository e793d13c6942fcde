/*
 * Answers requests for a texture cache or a cache texture with null, and allocates plain BGRA
 * pixel buffers in ordinary memory. The support flag only decides whether such a failure is silent
 * or also prints an error, so callers need another way to upload frames in both cases.
 */
#include "Classes/Video/TextureCache.h"

#include <cstdio>

#include "Runtime/Core/ErrorReporting.h"

namespace
{
// The zero-copy cache needs a platform video framework that Linux does not have.
bool s_TextureCacheSupported = false;
}  // namespace

namespace TextureCache
{
bool IsSupported() { return s_TextureCacheSupported; }

// The flag is global and keeps its value until it is set again.
void SetSupportedForTests(bool supported) { s_TextureCacheSupported = supported; }

void* Create()
{
    if (!IsSupported())
        return nullptr;
    // A platform that had the flag but no cache: the creation fails as the platform's would.
    PrintToConsole("Error at CVOpenGLESTextureCacheCreate: %d\n", -6660);
    return nullptr;
}

void Flush(void* cache)
{
    (void)cache;
}

void* TextureFromImage(void* cache, CVPixelBuffer* image, int, int, unsigned, unsigned, unsigned)
{
    if (!IsSupported() || cache == nullptr || image == nullptr)
        return nullptr;
    PrintToConsole("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", -6683);
    return nullptr;
}

unsigned TextureName(void* texture)
{
    (void)texture;
    return 0;
}

// Returns a zeroed buffer that the caller frees with ReleasePixelBuffer, or null for a side
// outside 1 to 16384.
CVPixelBuffer* CreatePixelBuffer(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    auto* buffer = new CVPixelBuffer();
    buffer->width = width;
    buffer->height = height;
    buffer->pixelFormat = kPixelFormatBGRA;
    buffer->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return buffer;
}

void ReleasePixelBuffer(CVPixelBuffer* buffer) { delete buffer; }

// A buffer handed out here belongs to the caller even though the returned texture is null.
void* TextureWithPixelBuffer(void* cache, int width, int height, CVPixelBuffer** outPixelBuffer)
{
    CVPixelBuffer* buffer = CreatePixelBuffer(width, height);
    if (outPixelBuffer != nullptr)
        *outPixelBuffer = buffer;
    else
        ReleasePixelBuffer(buffer);
    // GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE
    return TextureFromImage(cache, buffer, width, height, 0x80E1, 0x1908, 0x1401);
}
}  // namespace TextureCache
