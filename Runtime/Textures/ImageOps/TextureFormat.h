#pragma once
// TextureFormat: the pixel-format numbers of the texture classes, the sizes of their images and
// which of them are block-compressed. The graphics device indexes its format tables and the
// capability record's format flags by these numbers, so the values are fixed.

#include <cstddef>
#include <cstdint>

enum TextureFormat : int32_t
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2, // 16-bit, read by GL as R G B A nibbles from the high bits down
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4, // bytes R, G, B, A
    kTexFormatARGB32 = 5, // bytes A, R, G, B
    kTexFormatRGBAHalf = 6, // four 16-bit half floats R, G, B, A: 8 bytes per pixel
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlphaLum16 = 9, // bytes luminance, alpha
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_12x12 = 59,
};

// The number of format numbers (0 to 59) the format tables hold.
inline constexpr int kTextureFormatCount = 60;

// Formats 10 to 12, 30 to 36 and 38 to 59.
constexpr bool IsCompressedTextureFormat(int format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
           (format >= 38 && format <= kTexFormatASTC_RGBA_12x12);
}

// Bytes per pixel of an uncompressed format (0 for compressed and unknown formats).
int GetBytesFromTextureFormat(int format);

// Width × bytes per pixel (0 for compressed and unknown formats).
int GetRowBytesFromWidthAndFormat(int width, int format);

// Bytes of one image of that size: whole 4x4 blocks for DXT, ETC, EAC and ATC, the minimum sizes
// for PVRTC (16x8 at 2 bits, 8x8 at 4 bits per pixel), whole blocks for ASTC; 0 for an unknown
// format or a size below 1.
size_t ComputeTextureSize(int width, int height, int format);

// Bytes of a mip chain of mipCount levels from that top size (each level halves, at least 1).
size_t ComputeMipChainSize(int width, int height, int format, int mipCount);

// Whether the texture classes handle this format number: 1 to 14, 30 to 36 and 38 to 59.
constexpr bool IsValidTextureFormat(int format)
{
    return (format >= kTexFormatAlpha8 && format <= kTexFormatBGRA32) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
           (format >= 38 && format <= kTexFormatASTC_RGBA_12x12);
}

// The multiple a device copy's width and height are rounded up to: 4 for the 4x4 block formats
// (DXT, ETC, ATC, EAC), 1 for the others (PVRTC and ASTC included).
int GetTextureSizeAllowedMultiple(int format);

// The smallest width or height a decoded mip level of this format is given: 16 for PVRTC at 2
// bits per pixel, 8 at 4 bits, 4 for the 4x4 block formats, 1 for the others.
int GetMinimumTextureMipSizeForFormat(int format);

// floor(log2(max(width, height, depth))) + 1: the levels of a full mip chain; 0 when all are 0.
int CalculateMipMapCount(int width, int height, int depth);

// Bytes of the full mip chain of that size (CalculateMipMapCount(width, height, 1) levels).
size_t ComputeFullMipChainSize(int width, int height, int format);

// The spare bytes behind an owned image's pixel buffer (Image, ImageOps.h): reads of a whole word
// at the last pixel stay inside the buffer.
constexpr int GetImageBufferSpareBytes()
{
    return 16;
}
