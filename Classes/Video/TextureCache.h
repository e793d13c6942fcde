#pragma once
// TextureCache: the platform's zero-copy video texture cache. Linux has none, so IsSupported is
// false and every function but CreatePixelBuffer answers null or 0; frames reach the GPU through
// CMVideoSampling's upload instead. A pixel buffer is our own BGRA buffer of a width and height.


#include <cstdint>
#include <vector>


struct CVPixelBuffer
{
    int width = 0;
    int height = 0;
    uint32_t pixelFormat = 0;  // 'BGRA'
    bool openGLESCompatible = true;
    std::vector<uint8_t> pixels;
};

namespace TextureCache
{
inline constexpr uint32_t kPixelFormatBGRA = 0x42475241; // 'BGRA'

bool IsSupported();
// Test seam: plays a platform with or without the cache flag (the cache still makes nothing on
// Linux: its functions answer as on a system without it only while the flag is clear).
void SetSupportedForTests(bool supported);
void* Create();
void Flush(void* cache);
void* TextureFromImage(void* cache, CVPixelBuffer* image, int width, int height, unsigned format, unsigned internalFormat, unsigned type);
unsigned TextureName(void* texture);
CVPixelBuffer* CreatePixelBuffer(int width, int height);
void ReleasePixelBuffer(CVPixelBuffer* buffer);
void* TextureWithPixelBuffer(void* cache, int width, int height, CVPixelBuffer** outPixelBuffer);
}  // namespace TextureCache

