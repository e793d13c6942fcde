// The DXT decoder on fuzzed blocks and sizes: it must refuse data shorter than the level needs,
// never read past the source or write past the destination (the buffers are exactly sized, so the
// sanitizer sees any overrun), and give the same pixels as the block decoder for whole blocks.
#include "Fuzz/FuzzSupport.h"

#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int format = kTexFormatDXT1 + data[0] % 3;
    const int width = 1 + data[1] % 64;
    const int height = 1 + data[2] % 64;
    // The destination may be smaller or larger than the blocks.
    const int destWidth = 1 + (width + static_cast<int>(data[3] % 8) - 4 + 64) % 68;
    const int destHeight = 1 + (height + static_cast<int>(data[4] % 8) - 4 + 64) % 68;
    const std::vector<uint8_t> source(data + 5, data + size);

    std::vector<uint8_t> destination(static_cast<size_t>(destWidth) * destHeight * 4, 0xA5);
    const bool decoded = DecompressNativeTextureFormat(format, width, height, source.data(), source.size(), destWidth, destHeight,
                                                       destination.data());
    FuzzCheck(decoded == (source.size() >= ComputeTextureSize(width, height, format)));
    if (!decoded)
    {
        FuzzCheck(destination == std::vector<uint8_t>(destination.size(), 0xA5));
        return 0;
    }
    // The first block, where the destination holds it, is what the block decoder gives.
    uint8_t block[64];
    if (format == kTexFormatDXT1)
        DecodeDXT1Block(source.data(), block);
    else if (format == kTexFormatDXT3)
        DecodeDXT3Block(source.data(), block);
    else
        DecodeDXT5Block(source.data(), block);
    const int columns = destWidth < 4 ? destWidth : 4;
    const int rows = destHeight < 4 ? destHeight : 4;
    for (int y = 0; y < rows; ++y)
        FuzzCheck(std::memcmp(destination.data() + static_cast<size_t>(y) * destWidth * 4, block + y * 16, static_cast<size_t>(columns) * 4) == 0);
    return 0;
}
