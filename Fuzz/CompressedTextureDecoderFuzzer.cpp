// The software decoders of ETC1/ETC2, EAC, ATC, PVRTC and ASTC on fuzzed blocks and sizes: a source
// shorter than the level needs, or PVRTC sides that are not powers of two, are refused with the
// destination untouched; otherwise nothing is read past the source or written past the
// destination (both buffers are exactly sized, so the sanitizer sees any overrun), and for the
// block formats the first block is what its block decoder gives.
#include "Fuzz/FuzzSupport.h"

#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureDecompression.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <cstring>
#include <vector>

namespace
{
const int kFormats[] = {kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA2, kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGBA4, kTexFormatETC_RGB4,
                        kTexFormatATC_RGB4,   kTexFormatATC_RGBA8,   kTexFormatEAC_R,       kTexFormatEAC_R_SIGNED, kTexFormatEAC_RG,
                        kTexFormatEAC_RG_SIGNED, kTexFormatETC2_RGB, kTexFormatETC2_RGBA1,  kTexFormatETC2_RGBA8,
                        48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59}; // the ASTC block sizes, both sets

bool IsPowerOfTwoSide(int value) { return (value & (value - 1)) == 0; }

void DecodeFirstBlock(int format, const uint8_t* block, uint8_t out[64])
{
    switch (format)
    {
    case kTexFormatETC_RGB4:
    case kTexFormatETC2_RGB: DecodeETC2Block(block, out); break;
    case kTexFormatETC2_RGBA1: DecodeETC2PunchThroughBlock(block, out); break;
    case kTexFormatETC2_RGBA8: DecodeETC2AlphaBlock(block, out); break;
    case kTexFormatEAC_R: DecodeEACR11Block(block, false, out); break;
    case kTexFormatEAC_R_SIGNED: DecodeEACR11Block(block, true, out); break;
    case kTexFormatEAC_RG: DecodeEACRG11Block(block, false, out); break;
    case kTexFormatEAC_RG_SIGNED: DecodeEACRG11Block(block, true, out); break;
    case kTexFormatATC_RGB4: DecodeATCBlock(block, out); break;
    default: DecodeATCAlphaBlock(block, out); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int format = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int width = 1 + data[1] % 64;
    const int height = 1 + data[2] % 64;
    // The destination may be smaller or larger than the image.
    const int destWidth = 1 + (width + static_cast<int>(data[3] % 8) - 4 + 64) % 68;
    const int destHeight = 1 + (height + static_cast<int>(data[4] % 8) - 4 + 64) % 68;
    const std::vector<uint8_t> source(data + 5, data + size);

    std::vector<uint8_t> destination(static_cast<size_t>(destWidth) * destHeight * 4, 0xA5);
    const bool decoded = DecompressNativeTextureFormat(format, width, height, source.data(), source.size(), destWidth, destHeight,
                                                       destination.data());
    const bool pvrtc = format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
    const bool expected = source.size() >= ComputeTextureSize(width, height, format) &&
                          (!pvrtc || (IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height)));
    FuzzCheck(decoded == expected);
    if (!decoded)
    {
        FuzzCheck(destination == std::vector<uint8_t>(destination.size(), 0xA5));
        return 0;
    }
    if (pvrtc)
        return 0;
    uint8_t block[12 * 12 * 4];
    int side = 4;
    if (format >= kTexFormatASTC_RGB_4x4)
    {
        static const int kSides[6] = {4, 5, 6, 8, 10, 12};
        side = kSides[(format - kTexFormatASTC_RGB_4x4) % 6];
        DecodeASTCBlock(source.data(), side, side, block);
    }
    else
        DecodeFirstBlock(format, source.data(), block);
    const int columns = destWidth < side ? destWidth : side;
    const int rows = destHeight < side ? destHeight : side;
    for (int y = 0; y < rows; ++y)
        FuzzCheck(std::memcmp(destination.data() + static_cast<size_t>(y) * destWidth * 4, block + y * side * 4,
                              static_cast<size_t>(columns) * 4) == 0);
    return 0;
}
