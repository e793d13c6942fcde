#pragma once
// Texture upload of the OpenGL ES devices: the per-format tables of both versions and the upload
// functions the devices forward UploadTexture2D / UploadTextureSubData2D / UploadTextureCube /
// UploadTexture3D to. Data comes in the texture's own format (Runtime/Textures/ImageOps/TextureFormat.h),
// all mip levels back to back; a format the device lacks is decoded (block formats) or converted
// (pixel layouts) on the CPU first, with a console warning.
//
// Every upload gives the texture identifier a GL texture when it has none, binds it on unit 0
// through the device, sets GL_UNPACK_ALIGNMENT to 1 and registers the texture's GPU memory with
// the memory profiler under the key TextureMemoryKeyGLES(GL name), which DeleteTexture
// unregisters.
//
// The functions trust their sizes: the device operations (GfxDeviceGLES) check the data against
// the format, size and level count first. Main thread only.

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GfxDeviceGLES;
class ImageReference;

// The ES 2.0 table entry: GL format, sRGB format and type (-1 none), the fallback format.
struct TextureFormatGLES2
{
    int32_t format;
    int32_t srgbFormat;
    int32_t type;
    int32_t fallback;
};

// The ES 3.0 table entry.
enum TextureKindGLES3 : int32_t
{
    kTexKindNone = 0,
    kTexKindNative = 1,
    kTexKindConvert = 2, // converted to the fallback format
    kTexKindCompressed = 3,
};
struct TextureFormatGLES3
{
    int32_t kind;
    uint32_t internalFormat;
    uint32_t srgbInternalFormat; // 0: no sRGB form
    uint32_t format;
    uint32_t type;
    int32_t fallback;
};

const TextureFormatGLES2& GetTextureFormatGLES2(int format);
const TextureFormatGLES3& GetTextureFormatGLES3(int format);

// "PVRTC", "DXT", "ETC1", "ATC", "ETC2", "EAC" or "UNKNOWN".
const char* GetCompressedFamilyName(int format);

// The format the ES 2.0 device uploads data of this format as: itself when the table has a GL
// format and the device supports it, else the table's fallback (4 when it has none).
int GetUploadFormatGLES2(int format);

// Whether the DXT decoder's output bytes are R, G, B, A (checked once by decoding a known block);
// when not, the uploads reorder them.
bool DxtDecoderGivesRGBA();

// The memory-profiler key of a GL texture.
inline const void* TextureMemoryKeyGLES(unsigned glName)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(glName) | 0x80000000u);
}

void UploadTexture2DGLES2(GfxDeviceGLES& device, TextureID texture, int dimension, const uint8_t* data, int width, int height,
                          int format, int mipCount, int skipLevels, int colorSpace);
void UploadTexture2DGLES3(GfxDeviceGLES& device, TextureID texture, int dimension, const uint8_t* data, int width, int height,
                          int format, int mipCount, int skipLevels, int colorSpace);
void UploadTextureSubData2DGLES2(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int level, int x, int y, int width,
                                 int height, int format, int colorSpace);
void UploadTextureSubData2DGLES3(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int level, int x, int y, int width,
                                 int height, int format);
void UploadTextureCubeGLES2(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int bytesPerFace, int size, int format,
                            int mipCount, int colorSpace);
void UploadTextureCubeGLES3(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int bytesPerFace, int size, int format,
                            int mipCount, int colorSpace);
void UploadTexture3DGLES3(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int width, int height, int depth,
                          int format, int mipCount);

// UploadTexture3D of the ES 3.0 device: checks the data against the format, size and levels, then
// UploadTexture3DGLES3.
void UploadTexture3DFromDeviceGLES3(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                    int depth, int format, int mipCount);

// Reads width × height pixels from (left, bottom) of the bound read framebuffer into the image at
// (destX, destY), rows bottom-up as GL gives them. Image formats 1, 3, 4, 5 and 7 only (false for
// the others, and for a rectangle that does not fit the image). Straight into the image when the
// implementation's read format and type are the table's for the image format and the rows match;
// otherwise through an RGBA32 buffer and the blitter. The caller has applied the pending render
// target and bound a resolved copy of a multisampled one.
bool ReadbackImageGLES2(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY);
