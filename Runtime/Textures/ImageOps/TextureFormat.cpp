/*
 * Turns a format number and a size into byte counts, block multiples and mip counts by plain
 * arithmetic, with no state kept between calls. ComputeTextureSize holds the storage rule of each
 * format family and falls back on the bytes per pixel. The chain functions sum its result level by
 * level, so a new format belongs in these switches first.
 */
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <algorithm>

int GetBytesFromTextureFormat(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatARGB4444:
    case kTexFormatRGB565:
    case kTexFormatAlphaLum16:
    case kTexFormatRGBA4444:
        return 2;
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGRA32:
        return 4;
    case kTexFormatRGBAHalf:
        return 8;
    default:
        return 0;
    }
}

int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return width * GetBytesFromTextureFormat(format);
}

namespace
{
size_t BlockCount(int width, int height, int blockWidth, int blockHeight)
{
    // Partial blocks count as whole ones: a width of 5 in blocks of 4 gives (5 + 3) / 4 = 2. Each
    // count is widened before the product, which is therefore computed in size_t.
    return static_cast<size_t>((width + blockWidth - 1) / blockWidth) * static_cast<size_t>((height + blockHeight - 1) / blockHeight);
}
} // namespace

size_t ComputeTextureSize(int width, int height, int format)
{
    if (width < 1 || height < 1)
        return 0;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatETC_RGB4:
    case kTexFormatATC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        return BlockCount(width, height, 4, 4) * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
    case kTexFormatEAC_RG:
    case kTexFormatEAC_RG_SIGNED:
    case kTexFormatETC2_RGBA8:
        return BlockCount(width, height, 4, 4) * 16;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        // Small images are stored at the minimum size: 4x4 is counted as 16x8, so 16 * 8 * 2 bits
        // = 32 bytes. The + 7 rounds bits up to a byte.
        return (static_cast<size_t>(std::max(width, 16)) * static_cast<size_t>(std::max(height, 8)) * 2 + 7) / 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return (static_cast<size_t>(std::max(width, 8)) * static_cast<size_t>(std::max(height, 8)) * 4 + 7) / 8;
    default:
        break;
    }
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
    {
        static const int kBlockSizes[6] = {4, 5, 6, 8, 10, 12};
        // The RGB and RGBA runs list the same six block sizes in the same order, so the remainder
        // folds them together: format 56 gives 8 % 6 = 2, a 6x6 block.
        const int block = kBlockSizes[(format - kTexFormatASTC_RGB_4x4) % 6];
        return BlockCount(width, height, block, block) * 16;
    }
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(GetBytesFromTextureFormat(format));
}

size_t ComputeMipChainSize(int width, int height, int format, int mipCount)
{
    size_t total = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        total += ComputeTextureSize(width, height, format);
        // Without the floor of 1 the short side would reach 0 and the remaining levels would add
        // nothing: 8x2 goes on as 4x1, 2x1, 1x1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return total;
}

int GetTextureSizeAllowedMultiple(int format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatETC_RGB4:
    case kTexFormatATC_RGB4:
    case kTexFormatATC_RGBA8:
        return 4;
    default:
        return format >= kTexFormatEAC_R && format <= kTexFormatETC2_RGBA8 ? 4 : 1;
    }
}

int GetMinimumTextureMipSizeForFormat(int format)
{
    switch (format)
    {
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        return 16;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return 8;
    default:
        return GetTextureSizeAllowedMultiple(format);
    }
}

int CalculateMipMapCount(int width, int height, int depth)
{
    // The 0 in the list keeps negative sizes from turning into huge unsigned values.
    const unsigned largest = static_cast<unsigned>(std::max({width, height, depth, 0}));
    int count = 0;
    // Counts the bits of the largest side: 300 needs 9 bits, for the levels 300, 150, 75, 37, 18,
    // 9, 4, 2, 1.
    for (unsigned value = largest; value != 0; value >>= 1)
        ++count;
    return count;
}

size_t ComputeFullMipChainSize(int width, int height, int format)
{
    return ComputeMipChainSize(width, height, format, CalculateMipMapCount(width, height, 1));
}
