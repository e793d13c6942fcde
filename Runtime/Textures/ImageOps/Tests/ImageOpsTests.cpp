#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Red (c0) and blue (c1) end points; pixel 0 index 0, pixel 1 index 1, pixel 4 (x 0, y 1) index 3,
// every other pixel index 2.
const uint8_t kColourBlock[8] = {0x00, 0xF8, 0x1F, 0x00, 0xA4, 0xAB, 0xAA, 0xAA};

std::vector<uint8_t> Pixel(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

TEST(TextureSizes, MipCountsChainsMultiplesAndValidFormats)
{
    const struct
    {
        int width, height, depth, count;
    } counts[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {256, 100, 1, 9}, {257, 1, 1, 9}, {1, 1, 16, 5}};
    for (const auto& c : counts)
        EXPECT_EQ(CalculateMipMapCount(c.width, c.height, c.depth), c.count) << c.width << "x" << c.height << "x" << c.depth;
    EXPECT_EQ(ComputeFullMipChainSize(4, 4, kTexFormatRGBA32), 84u);
    EXPECT_EQ(ComputeFullMipChainSize(16, 4, kTexFormatRGB24), 87u * 3);
    EXPECT_EQ(GetTextureSizeAllowedMultiple(kTexFormatDXT1), 4);
    EXPECT_EQ(GetTextureSizeAllowedMultiple(kTexFormatETC2_RGBA8), 4);
    EXPECT_EQ(GetTextureSizeAllowedMultiple(kTexFormatPVRTC_RGB4), 1);
    EXPECT_EQ(GetTextureSizeAllowedMultiple(kTexFormatRGB24), 1);
    EXPECT_EQ(GetMinimumTextureMipSizeForFormat(kTexFormatPVRTC_RGBA2), 16);
    EXPECT_EQ(GetMinimumTextureMipSizeForFormat(kTexFormatPVRTC_RGB4), 8);
    EXPECT_EQ(GetMinimumTextureMipSizeForFormat(kTexFormatDXT5), 4);
    for (int format : {0, 15, 29, 37, 60})
        EXPECT_FALSE(IsValidTextureFormat(format)) << format;
    for (int format : {1, 14, 30, 36, 38, 59})
        EXPECT_TRUE(IsValidTextureFormat(format)) << format;
}

TEST(ImageEdges, RowsAndColumnsBeyondTheContentRepeatItsLastPixels)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            pixels[(y * 4 + x) * 4] = static_cast<uint8_t>(10 * y + x + 1);
    ReplicateImageEdges(ImageReference(4, 4, 16, kTexFormatRGBA32, pixels.data()), 2, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[(y * 4 + x) * 4], 10 * std::min(y, 2) + std::min(x, 1) + 1) << x << ", " << y;
}

// Halving an even size averages each 2x2 block, truncating after each direction; a 5 x 3 image
// halves to 2 x 1 from samples at columns 0.75 and 3.25 of row 1 alone.
TEST(MipMaps, BilinearHalvingAveragesBlocksAndSamplesOddSizesBetweenPixels)
{
    std::vector<uint8_t> square(16 + 4 + 1, 0);
    const uint8_t level0[16] = {1, 2, 9, 9, 4, 8, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(square.data(), level0, 16);
    ASSERT_TRUE(GenerateMipMaps(square.data(), 4, 4, 1, kTexFormatAlpha8));
    EXPECT_EQ(square[16], (((1 + 2) >> 1) + ((4 + 8) >> 1)) >> 1);
    EXPECT_EQ(square[17], 9);
    EXPECT_EQ(square[20], (((square[16] + square[17]) >> 1) + ((square[18] + square[19]) >> 1)) >> 1);

    std::vector<uint8_t> odd(15 + 2 + 1, 0);
    for (int x = 0; x < 5; ++x)
    {
        odd[x] = 0;                              // row 0
        odd[5 + x] = static_cast<uint8_t>(x * 40); // row 1
        odd[10 + x] = 250;                       // row 2
    }
    ASSERT_TRUE(GenerateMipMaps(odd.data(), 5, 3, 1, kTexFormatAlpha8));
    EXPECT_EQ(odd[15], 30);  // 0.75 of the way from 0 to 40
    EXPECT_EQ(odd[16], 130); // 3.25: a quarter from 120 to 160
    EXPECT_EQ(odd[17], (30 + 130) >> 1) << "the 1 x 1 level from the 2 x 1 one";

    // Packed channels go through the 5:6:5 filter: red 31 and 0 halve to 15.
    std::vector<uint16_t> packed(4 + 1, 0);
    packed[0] = packed[2] = 0xF800;
    ASSERT_TRUE(GenerateMipMaps(reinterpret_cast<uint8_t*>(packed.data()), 2, 2, 1, kTexFormatRGB565));
    EXPECT_EQ(packed[4], 15u << 11);

    // A compressed format is left as it was.
    std::vector<uint8_t> blocks(16 + 8, 7);
    EXPECT_FALSE(GenerateMipMaps(blocks.data(), 4, 4, 1, kTexFormatDXT1));
    EXPECT_EQ(blocks, std::vector<uint8_t>(16 + 8, 7));
}

// A 4x4x3 volume: level 1 (2x2x1) averages the halvings of slices 0 and 1, byte by byte; slice 2
// is not used. Level 2 (1x1x1) halves level 1.
TEST(MipMaps, VolumesAverageThePairsOfHalvedSlices)
{
    std::vector<uint8_t> volume(48 + 4 + 1, 0);
    for (int i = 0; i < 16; ++i)
    {
        volume[i] = 100;       // slice 0
        volume[16 + i] = 51;   // slice 1
        volume[32 + i] = 255;  // slice 2
    }
    ASSERT_TRUE(GenerateMipMaps(volume.data(), 4, 4, 3, kTexFormatAlpha8));
    EXPECT_EQ(std::vector<uint8_t>(volume.begin() + 48, volume.begin() + 52), std::vector<uint8_t>(4, (100 + 51) >> 1));
    EXPECT_EQ(volume[52], (100 + 51) >> 1);

    // Half floats: the blitter's error once for each level, the levels unchanged.
    CapturedReports reports;
    std::vector<uint8_t> halves((16 + 4 + 1) * 8, 0x3C);
    EXPECT_FALSE(GenerateMipMaps(halves.data(), 4, 4, 1, kTexFormatRGBAHalf));
    int errors = 0;
    for (const auto& line : reports.Console())
        errors += line.text.find("Float blitting is not supported in the standalone player") != std::string::npos;
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(halves, std::vector<uint8_t>((16 + 4 + 1) * 8, 0x3C));
}
} // namespace

TEST(DxtDecoder, Dxt5BlockGivesRgbaInByteOrder)
{
    // Alpha end points 64 and 0 (eight-value mode); pixel 0 alpha index 0, pixel 1 index 1, the
    // rest index 2 = (6 * 64 + 0) / 7.
    uint8_t block[16] = {64, 0};
    uint64_t alphaIndices = 0;
    for (int pixel = 0; pixel < 16; ++pixel)
        alphaIndices |= static_cast<uint64_t>(pixel == 0 ? 0 : pixel == 1 ? 1 : 2) << (3 * pixel);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<uint8_t>(alphaIndices >> (8 * i));
    std::memcpy(block + 8, kColourBlock, 8);

    std::vector<uint8_t> pixels(64);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT5, 4, 4, block, sizeof(block), 4, 4, pixels.data()));
    EXPECT_EQ(Pixel(pixels, 4, 0, 0), (std::vector<uint8_t>{255, 0, 0, 64}));
    EXPECT_EQ(Pixel(pixels, 4, 1, 0), (std::vector<uint8_t>{0, 0, 255, 0}));
    EXPECT_EQ(Pixel(pixels, 4, 0, 1), (std::vector<uint8_t>{85, 0, 170, 54}));
    EXPECT_EQ(Pixel(pixels, 4, 3, 3), (std::vector<uint8_t>{170, 0, 85, 54}));
}

TEST(DxtDecoder, Dxt5SixAlphaModeHasZeroAndFull)
{
    // a0 <= a1: indices 6 and 7 are 0 and 255.
    uint8_t block[16] = {10, 200};
    uint64_t alphaIndices = (6ull << 0) | (7ull << 3) | (2ull << 6);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<uint8_t>(alphaIndices >> (8 * i));
    std::memcpy(block + 8, kColourBlock, 8);
    uint8_t pixels[64];
    DecodeDXT5Block(block, pixels);
    EXPECT_EQ(pixels[3], 0);
    EXPECT_EQ(pixels[7], 255);
    EXPECT_EQ(pixels[11], (4 * 10 + 200) / 5);
}

TEST(DxtDecoder, Dxt1ThreeColourModeAndDxt3ExplicitAlpha)
{
    // DXT1 with c0 (blue) <= c1 (red): index 2 is the mean, index 3 transparent black.
    const uint8_t dxt1[8] = {0x1F, 0x00, 0x00, 0xF8, 0xA4, 0xAB, 0xAA, 0xAA};
    uint8_t pixels[64];
    DecodeDXT1Block(dxt1, pixels);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixels + 16, pixels + 20), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(pixels + 8, pixels + 12), (std::vector<uint8_t>{127, 0, 127, 255}));

    // The same colour block in DXT3 keeps four colours; alpha nibbles 0, 1, ..., 15.
    uint8_t dxt3[16];
    for (int i = 0; i < 8; ++i)
        dxt3[i] = static_cast<uint8_t>((2 * i) | ((2 * i + 1) << 4));
    std::memcpy(dxt3 + 8, dxt1, 8);
    DecodeDXT3Block(dxt3, pixels);
    EXPECT_EQ(std::vector<uint8_t>(pixels + 16, pixels + 20), (std::vector<uint8_t>{170, 0, 85, 4 * 17}));
    for (int pixel = 0; pixel < 16; ++pixel)
        EXPECT_EQ(pixels[pixel * 4 + 3], pixel * 17) << pixel;
}

TEST(DxtDecoder, ClipsToTheDestinationAndRefusesShortOrUnknownData)
{
    // A 6x6 DXT1 level is 2x2 blocks. Into an 8x8 destination the padding stays untouched; into a
    // 6x6 one the rows are 6 pixels.
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.insert(blocks.end(), kColourBlock, kColourBlock + 8);
    std::vector<uint8_t> padded(8 * 8 * 4, 0xEE);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, 6, 6, blocks.data(), blocks.size(), 8, 8, padded.data()));
    EXPECT_EQ(Pixel(padded, 8, 4, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(padded, 8, 5, 0), (std::vector<uint8_t>{0, 0, 255, 255}));

    std::vector<uint8_t> exact(6 * 6 * 4 + 4, 0xEE);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, 6, 6, blocks.data(), blocks.size(), 6, 6, exact.data()));
    EXPECT_EQ(Pixel(exact, 6, 4, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(exact, 6, 4, 1), (std::vector<uint8_t>{85, 0, 170, 255}));
    EXPECT_EQ(exact[6 * 6 * 4], 0xEE) << "written past the destination";

    std::vector<uint8_t> untouched(8 * 8 * 4, 0xEE);
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatDXT1, 6, 6, blocks.data(), blocks.size() - 1, 8, 8, untouched.data()));
    EXPECT_FALSE(DecompressNativeTextureFormat(38, 8, 8, blocks.data(), blocks.size(), 8, 8, untouched.data()));
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatDXT1, 0, 4, blocks.data(), blocks.size(), 8, 8, untouched.data()));
    EXPECT_EQ(untouched, std::vector<uint8_t>(8 * 8 * 4, 0xEE));
}

TEST(TextureSizes, ImageBytesByFormat)
{
    struct Case
    {
        int width, height, format;
        size_t bytes;
    };
    const Case cases[] = {
        {4096, 4096, kTexFormatRGBA32, 64u << 20},
        {3, 5, kTexFormatRGB24, 45},
        {2, 2, kTexFormatRGBAHalf, 32}, // half floats: 8 bytes per pixel
        {6, 6, kTexFormatDXT1, 32},
        {1, 1, kTexFormatDXT5, 16},
        {1, 1, kTexFormatPVRTC_RGB2, 32},
        {1, 1, kTexFormatPVRTC_RGBA4, 32},
        {16, 16, kTexFormatPVRTC_RGB4, 128},
        {13, 13, kTexFormatASTC_RGBA_12x12, 64},
        {5, 5, kTexFormatEAC_RG, 64},
        {4, 4, 37, 0},
        {0, 4, kTexFormatRGBA32, 0},
        {5, 5, kTexFormatDXT1, 32},
        {4, 4, kTexFormatPVRTC_RGB4, 32},
        {8, 8, kTexFormatPVRTC_RGB2, 32},
        {4, 4, kTexFormatETC_RGB4, 8},
        {6, 6, kTexFormatETC_RGB4, 32}, // whole blocks, not 4 bits a pixel: the decoder reads 2x2 blocks
        {2, 2, kTexFormatETC2_RGBA8, 16},
        {5, 5, 49, 16}, // ASTC 5x5
        {5, 5, 55, 16}, // the second ASTC set alike
        {3, 2, kTexFormatRGBA32, 24},
        {16, 16, 38, 0}, // reserved: no storage
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeTextureSize(c.width, c.height, c.format), c.bytes) << c.width << "x" << c.height << " format " << c.format;
    EXPECT_EQ(ComputeMipChainSize(4, 2, kTexFormatRGBA32, 3), (8u + 2u + 1u) * 4u);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(5, kTexFormatRGB565), 10);
}

TEST(HalfFloat, EveryHalfSurvivesTheRoundTripAndFloatsRoundToNearestEven)
{
    for (uint32_t h = 0; h < 0x10000u; ++h)
    {
        const float f = HalfToFloat(static_cast<uint16_t>(h));
        if (std::isnan(f))
        {
            EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(f)))) << h;
            continue;
        }
        ASSERT_EQ(FloatToHalf(f), h) << h;
    }
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00}, // rounds up to infinity
        {1.0f + 1.0f / 2048.0f, 0x3C00}, // tie: to even
        {1.0f + 3.0f / 2048.0f, 0x3C02},
        {std::ldexp(1.0f, -24), 0x0001}, // smallest subnormal
        {std::ldexp(1.0f, -26), 0x0000},
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

