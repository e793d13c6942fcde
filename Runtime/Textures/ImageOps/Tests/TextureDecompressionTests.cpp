// Reference blocks of the software decoders (ETC1/ETC2, EAC, ATC, PVRTC), worked out by hand from
// the formats' bit layouts, and the decoder's refusals. The ETC2 and EAC decoders are also held to
// Mesa's own decoding in Runtime/GraphicsDevice/GLES/Tests/CompressedTextureUploadTests.cpp.
#include <gtest/gtest.h>

#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureDecompression.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using Rgba = std::vector<uint8_t>;

Rgba PixelAt(const Bytes& pixels, int width, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

Bytes Decode(int format, int width, int height, const Bytes& source, int destWidth, int destHeight)
{
    Bytes pixels(static_cast<size_t>(destWidth) * destHeight * 4, 0xCD);
    EXPECT_TRUE(DecompressNativeTextureFormat(format, width, height, source.data(), source.size(), destWidth, destHeight, pixels.data()))
        << format;
    return pixels;
}

Bytes Repeat(const Bytes& block, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

// Individual mode: sub-block 1 base (15, 8, 2) with table 0 (2, 8), sub-block 2 base (0, 4, 12)
// with table 7 (47, 183); pixel (0, 0) has index 3 (-8), pixel (0, 1) index 2 (-2), the others
// index 0 (+a). Byte 3 bit 0 is the flip bit.
const Bytes kEtcIndividual = {0xF0, 0x84, 0x2C, 0x1C, 0x00, 0x03, 0x00, 0x01};

struct PixelCase
{
    const char* what;
    int format;
    Bytes block;
    int x, y;
    Rgba expected;
};

TEST(TextureDecompression, ReferenceBlocksOfTheFourByFourFormats)
{
    Bytes flipped = kEtcIndividual;
    flipped[3] |= 1;
    // Planar: origin 0, horizontal red 63, vertical 0 (the blue sum underflows): red steps across
    // x as (x * 255 + 2) / 4.
    const Bytes planar = {0x00, 0x00, 0x04, 0x7F, 0x00, 0x00, 0x00, 0x00};
    // Differential, base red/green/blue 16 (132), table 0, every pixel index 2 (msb set).
    const Bytes punchClear = {0x80, 0x80, 0x80, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    const Bytes punchOpaque = {0x80, 0x80, 0x80, 0x02, 0xFF, 0xFF, 0x00, 0x00};
    const Bytes punchIndex0 = {0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
    // EAC alpha: base 100, multiplier 2, table 0; pixel (0, 0) index 7 (+14), the others index 0
    // (-3); then the individual colour block.
    Bytes etcAlpha = {0x64, 0x20, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00};
    etcAlpha.insert(etcAlpha.end(), kEtcIndividual.begin(), kEtcIndividual.end());
    // EAC R11: base 128, multiplier 1, table 0, every index 0 (-3): 128 * 8 + 4 - 24 = 1004 of 2047.
    const Bytes r11 = {0x80, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Multiplier 0 scales the modifier by 1/8: base 255 + index 7 of table 0 clamps at 2047.
    const Bytes r11Top = {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Signed: base 64, multiplier 1, table 0, index 0: 512 - 24 = 488 of 1023; base -128 (read as
    // -127) goes below 0 and is 0 in an 8-bit target.
    const Bytes r11Signed = {0x40, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const Bytes r11Negative = {0x80, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    Bytes rg11 = r11;
    rg11.insert(rg11.end(), r11Top.begin(), r11Top.end());
    // ATC colour mode: red 5-5-5 and blue 5-6-5; pixels 0-3 take indices 0-3, the rest index 0.
    const Bytes atc = {0x00, 0x7C, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    // ATC mode bit set: black, colour 0 - colour 1 / 4, colour 0, colour 1 (red 8 = 66).
    const Bytes atcAlt = {0x00, 0xFC, 0x00, 0x40, 0xE4, 0x00, 0x00, 0x00};
    // Interpolated alpha 255 to 0: pixel 0 index 1 (0), pixel 1 index 2 (6/7 of 255), others 255.
    Bytes atcAlpha = {0xFF, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00};
    atcAlpha.insert(atcAlpha.end(), atc.begin(), atc.end());

    const PixelCase cases[] = {
        {"ETC individual, index 3", kTexFormatETC2_RGB, kEtcIndividual, 0, 0, {247, 128, 26, 255}},
        {"ETC individual, index 2", kTexFormatETC2_RGB, kEtcIndividual, 0, 1, {253, 134, 32, 255}},
        {"ETC individual, index 0 clamps", kTexFormatETC2_RGB, kEtcIndividual, 1, 3, {255, 138, 36, 255}},
        {"ETC individual, second sub-block", kTexFormatETC2_RGB, kEtcIndividual, 2, 0, {47, 115, 251, 255}},
        {"ETC1 decodes as ETC2", kTexFormatETC_RGB4, kEtcIndividual, 3, 3, {47, 115, 251, 255}},
        {"ETC flipped, top sub-block", kTexFormatETC2_RGB, flipped, 3, 1, {255, 138, 36, 255}},
        {"ETC flipped, bottom sub-block", kTexFormatETC2_RGB, flipped, 0, 2, {47, 115, 251, 255}},
        {"ETC planar x 0", kTexFormatETC2_RGB, planar, 0, 2, {0, 0, 0, 255}},
        {"ETC planar x 1", kTexFormatETC2_RGB, planar, 1, 0, {64, 0, 0, 255}},
        {"ETC planar x 3", kTexFormatETC2_RGB, planar, 3, 3, {191, 0, 0, 255}},
        {"punch-through, opaque bit clear, index 2", kTexFormatETC2_RGBA1, punchClear, 2, 3, {0, 0, 0, 0}},
        {"punch-through, opaque bit set, index 2", kTexFormatETC2_RGBA1, punchOpaque, 1, 1, {130, 130, 130, 255}},
        {"punch-through, opaque bit clear, index 0", kTexFormatETC2_RGBA1, punchIndex0, 3, 0, {132, 132, 132, 255}},
        {"ETC2 with EAC alpha, index 7", kTexFormatETC2_RGBA8, etcAlpha, 0, 0, {247, 128, 26, 128}},
        {"ETC2 with EAC alpha, index 0", kTexFormatETC2_RGBA8, etcAlpha, 2, 1, {47, 115, 251, 94}},
        {"EAC R11", kTexFormatEAC_R, r11, 1, 2, {125, 0, 0, 255}},
        {"EAC R11, multiplier 0", kTexFormatEAC_R, r11Top, 3, 3, {255, 0, 0, 255}},
        {"EAC R11 signed", kTexFormatEAC_R_SIGNED, r11Signed, 0, 0, {122, 0, 0, 255}},
        {"EAC R11 signed, negative", kTexFormatEAC_R_SIGNED, r11Negative, 2, 2, {0, 0, 0, 255}},
        {"EAC RG11", kTexFormatEAC_RG, rg11, 3, 1, {125, 255, 0, 255}},
        {"ATC index 0", kTexFormatATC_RGB4, atc, 0, 1, {255, 0, 0, 255}},
        {"ATC index 1 (5/8, 3/8)", kTexFormatATC_RGB4, atc, 1, 0, {159, 0, 95, 255}},
        {"ATC index 2 (3/8, 5/8)", kTexFormatATC_RGB4, atc, 2, 0, {95, 0, 159, 255}},
        {"ATC index 3", kTexFormatATC_RGB4, atc, 3, 0, {0, 0, 255, 255}},
        {"ATC mode bit, index 0 black", kTexFormatATC_RGB4, atcAlt, 0, 0, {0, 0, 0, 255}},
        {"ATC mode bit, index 1", kTexFormatATC_RGB4, atcAlt, 1, 0, {239, 0, 0, 255}},
        {"ATC mode bit, index 2", kTexFormatATC_RGB4, atcAlt, 2, 0, {255, 0, 0, 255}},
        {"ATC mode bit, index 3", kTexFormatATC_RGB4, atcAlt, 3, 0, {66, 0, 0, 255}},
        {"ATC alpha, index 1", kTexFormatATC_RGBA8, atcAlpha, 0, 0, {255, 0, 0, 0}},
        {"ATC alpha, index 2", kTexFormatATC_RGBA8, atcAlpha, 1, 0, {159, 0, 95, 218}},
        {"ATC alpha, index 0", kTexFormatATC_RGBA8, atcAlpha, 2, 2, {255, 0, 0, 255}},
    };
    for (const PixelCase& c : cases)
        EXPECT_EQ(PixelAt(Decode(c.format, 4, 4, c.block, 4, 4), 4, c.x, c.y), c.expected) << c.what;

    // Sixteen transparent black pixels for the punch-through block with its opaque bit clear.
    EXPECT_EQ(Decode(kTexFormatETC2_RGBA1, 4, 4, punchClear, 4, 4), Bytes(64, 0));
}

TEST(TextureDecompression, SmallLevelsFillWholeBlocksOrOnlyTheirDestination)
{
    // A 2x2 ETC2 level: a 4x4 destination gets the whole block, a 2x2 one its top-left corner.
    const Bytes whole = Decode(kTexFormatETC2_RGB, 2, 2, kEtcIndividual, 4, 4);
    EXPECT_EQ(PixelAt(whole, 4, 3, 3), (Rgba{47, 115, 251, 255}));
    const Bytes corner = Decode(kTexFormatETC2_RGB, 2, 2, kEtcIndividual, 2, 2);
    ASSERT_EQ(corner.size(), 16u);
    EXPECT_EQ(PixelAt(corner, 2, 0, 0), (Rgba{247, 128, 26, 255}));
    EXPECT_EQ(PixelAt(corner, 2, 1, 1), (Rgba{255, 138, 36, 255}));
    // Blocks in row order: a 8x4 image of two blocks puts the second at x 4.
    Bytes two = kEtcIndividual;
    two.insert(two.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}); // individual, black, +2
    const Bytes row = Decode(kTexFormatETC2_RGB, 8, 4, two, 8, 4);
    EXPECT_EQ(PixelAt(row, 8, 4, 0), (Rgba{2, 2, 2, 255}));
    EXPECT_EQ(PixelAt(row, 8, 3, 0), (Rgba{47, 115, 251, 255}));
}

// PVRTC colours: A opaque black (bit 15), B opaque white (bit 31, 5-5-5 all ones).
constexpr uint32_t kBlackWhite = 0xFFFF8000u;

Bytes PvrtcBlock(uint32_t modulation, uint32_t colour)
{
    Bytes block(8);
    for (int i = 0; i < 4; ++i)
    {
        block[i] = static_cast<uint8_t>(modulation >> (8 * i));
        block[4 + i] = static_cast<uint8_t>(colour >> (8 * i));
    }
    return block;
}

TEST(TextureDecompression, PvrtcModulationColoursAndAlpha)
{
    struct Case
    {
        const char* what;
        int format;
        uint32_t modulation, colour;
        int x, y;
        Rgba expected;
    };
    const Case cases[] = {
        {"4 bpp, value 0: colour A", kTexFormatPVRTC_RGB4, 0x00000000u, kBlackWhite, 5, 6, {0, 0, 0, 255}},
        {"4 bpp, value 1: 3/8 of B", kTexFormatPVRTC_RGB4, 0x55555555u, kBlackWhite, 0, 0, {95, 95, 95, 255}},
        {"4 bpp, value 2: 5/8 of B", kTexFormatPVRTC_RGB4, 0xAAAAAAAAu, kBlackWhite, 7, 7, {159, 159, 159, 255}},
        {"4 bpp, value 3: colour B", kTexFormatPVRTC_RGBA4, 0xFFFFFFFFu, kBlackWhite, 3, 4, {255, 255, 255, 255}},
        {"4 bpp punch-through, value 1: half", kTexFormatPVRTC_RGBA4, 0x55555555u, kBlackWhite | 1u, 2, 2, {127, 127, 127, 255}},
        {"4 bpp punch-through, value 2: half, transparent", kTexFormatPVRTC_RGBA4, 0xAAAAAAAAu, kBlackWhite | 1u, 2, 2,
         {127, 127, 127, 0}},
        // Colour A translucent: alpha 7 of 3 bits (14 of 4: 238), red 15 of 4 bits (31 of 5).
        {"4 bpp, translucent colour A", kTexFormatPVRTC_RGBA4, 0x00000000u, 0xFFFF7F00u, 1, 1, {255, 0, 0, 238}},
        {"2 bpp direct, bit set: colour B", kTexFormatPVRTC_RGB2, 0xFFFFFFFFu, kBlackWhite, 9, 5, {255, 255, 255, 255}},
        {"2 bpp direct, bit clear: colour A", kTexFormatPVRTC_RGBA2, 0x00000000u, kBlackWhite, 9, 5, {0, 0, 0, 255}},
        // Interpolated 2 bpp: rows 0 and 2 store 3, rows 1 and 3 store 0. Horizontal mode (bit 0
        // set, bit 20 clear) fills row 0 from its own stored pixels; vertical (bit 20 set) from
        // rows 1 and 3; both (bit 0 clear) averages the four.
        {"2 bpp horizontal, stored", kTexFormatPVRTC_RGB2, 0x00EF00FFu, kBlackWhite | 1u, 0, 0, {255, 255, 255, 255}},
        {"2 bpp horizontal, interpolated", kTexFormatPVRTC_RGB2, 0x00EF00FFu, kBlackWhite | 1u, 1, 0, {255, 255, 255, 255}},
        {"2 bpp horizontal, row 1", kTexFormatPVRTC_RGB2, 0x00EF00FFu, kBlackWhite | 1u, 0, 1, {0, 0, 0, 255}},
        {"2 bpp vertical, interpolated", kTexFormatPVRTC_RGB2, 0x00FF00FFu, kBlackWhite | 1u, 1, 0, {0, 0, 0, 255}},
        {"2 bpp vertical, stored", kTexFormatPVRTC_RGB2, 0x00FF00FFu, kBlackWhite | 1u, 2, 0, {255, 255, 255, 255}},
        {"2 bpp both, interpolated", kTexFormatPVRTC_RGB2, 0x00FF00FEu, kBlackWhite | 1u, 3, 0, {127, 127, 127, 255}},
    };
    for (const Case& c : cases)
    {
        const bool twoBpp = c.format <= kTexFormatPVRTC_RGBA2;
        const int width = twoBpp ? 16 : 8;
        const Bytes source = Repeat(PvrtcBlock(c.modulation, c.colour), 4);
        ASSERT_EQ(source.size(), ComputeTextureSize(width, 8, c.format)) << c.what;
        EXPECT_EQ(PixelAt(Decode(c.format, width, 8, source, width, 8), width, c.x, c.y), c.expected) << c.what;
    }
}

TEST(TextureDecompression, PvrtcBlocksAreInMortonOrder)
{
    const Bytes white = PvrtcBlock(0xFFFFFFFFu, kBlackWhite);
    const Bytes black = PvrtcBlock(0x00000000u, kBlackWhite);
    // 8x8 at 2 bpp is a 2x2 grid of 8x4 blocks (the sides are at least two blocks); block 1 is
    // (0, 1): y's bit goes to bit 0. Only the image's own 8 columns are written.
    Bytes grid = Repeat(white, 4);
    std::copy(black.begin(), black.end(), grid.begin() + 8);
    ASSERT_EQ(grid.size(), ComputeTextureSize(8, 8, kTexFormatPVRTC_RGB2));
    Bytes pixels = Decode(kTexFormatPVRTC_RGB2, 8, 8, grid, 8, 8);
    EXPECT_EQ(PixelAt(pixels, 8, 7, 3), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(pixels, 8, 0, 4), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 8, 7, 7), (Rgba{0, 0, 0, 255}));

    // 16x8 at 4 bpp: a 4x2 grid; the shorter side has one bit, so block (2, 0) is x >> 1 = 1
    // placed above the interleaved pair: block 4.
    Bytes wide = Repeat(white, 8);
    std::copy(black.begin(), black.end(), wide.begin() + 4 * 8);
    pixels = Decode(kTexFormatPVRTC_RGB4, 16, 8, wide, 16, 8);
    for (int x : {8, 11})
        EXPECT_EQ(PixelAt(pixels, 16, x, 2), (Rgba{0, 0, 0, 255})) << x;
    for (int x : {7, 12})
        EXPECT_EQ(PixelAt(pixels, 16, x, 2), (Rgba{255, 255, 255, 255})) << x;
    EXPECT_EQ(PixelAt(pixels, 16, 8, 4), (Rgba{255, 255, 255, 255}));
}

TEST(TextureDecompression, PvrtcColoursInterpolateBetweenBlockCentresAndWrap)
{
    // 8x8 at 4 bpp, modulation 0 (colour A only). Blocks 0 and 3 ((0, 0) and (1, 1)) have red A,
    // blocks 1 and 2 black: the block centres (2, 2) and (6, 6) are pure red, (6, 2) black, and
    // (4, 4) halfway; (0, 0) lies halfway too, interpolated across the wrapped edges.
    const uint32_t red = 0x8000u | (31u << 10);
    const uint32_t black = 0x8000u;
    Bytes source;
    for (uint32_t colourA : {red, black, black, red})
    {
        const Bytes block = PvrtcBlock(0, 0x80000000u | colourA);
        source.insert(source.end(), block.begin(), block.end());
    }
    const Bytes pixels = Decode(kTexFormatPVRTC_RGB4, 8, 8, source, 8, 8);
    EXPECT_EQ(PixelAt(pixels, 8, 2, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 8, 6, 6), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 8, 6, 2), (Rgba{0, 0, 0, 255}));
    // Half of 31 in sixteenths: 248 / 16, expanded (>> 1 plus >> 6): 124 + 3.
    EXPECT_EQ(PixelAt(pixels, 8, 4, 4), (Rgba{127, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 8, 0, 0), (Rgba{127, 0, 0, 255}));
}

TEST(TextureDecompression, AstcVoidExtentAndErrorBlocks)
{
    // A void-extent block (bits 0-8 0x1FC, LDR, extents all ones) is one colour: the top bytes of its
    // four 16-bit channels. Blocks the LDR profile cannot decode are opaque magenta: an HDR void
    // extent, a reserved block mode (all zero), and a void extent whose extents are empty.
    const Bytes voidExtent = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0x00};
    Bytes hdr = voidExtent;
    hdr[1] |= 0x02; // bit 9
    Bytes emptyExtent = voidExtent;
    emptyExtent[2] = 0x00; // s0 low bits 0 and s1 = s0: min not below max
    emptyExtent[3] = 0x00;
    emptyExtent[4] = 0x00;
    const Rgba magenta = {255, 0, 255, 255};
    const struct
    {
        const char* what;
        Bytes block;
        Rgba expected;
    } cases[] = {
        {"void extent", voidExtent, {0x12, 0x80, 0xFF, 0x00}},
        {"HDR void extent", hdr, magenta},
        {"reserved block mode", Bytes(16, 0), magenta},
        {"void extent with empty extents", emptyExtent, magenta},
    };
    for (const auto& c : cases)
    {
        for (int format : {kTexFormatASTC_RGB_4x4, kTexFormatASTC_RGBA_12x12})
        {
            const int side = format == kTexFormatASTC_RGB_4x4 ? 4 : 12;
            const Bytes pixels = Decode(format, side, side, c.block, side, side);
            EXPECT_EQ(PixelAt(pixels, side, 0, 0), c.expected) << c.what << " " << format;
            EXPECT_EQ(PixelAt(pixels, side, side - 1, side - 1), c.expected) << c.what << " " << format;
        }
    }
}

TEST(TextureDecompression, RefusalsWriteNothing)
{
    const Bytes blocks(4096, 0x5A);
    struct Case
    {
        const char* what;
        int format, width, height;
        size_t sourceSize;
    };
    const Case cases[] = {
        {"short ETC2 source", kTexFormatETC2_RGB, 8, 8, 31},
        {"short ETC2 alpha source", kTexFormatETC2_RGBA8, 8, 4, 31},
        {"short EAC RG source", kTexFormatEAC_RG_SIGNED, 4, 4, 15},
        {"short ATC source", kTexFormatATC_RGBA8, 4, 8, 31},
        {"short PVRTC source (8x8 is the least 4 bpp size)", kTexFormatPVRTC_RGB4, 4, 4, 31},
        {"short PVRTC 2 bpp source (16x8 at least)", kTexFormatPVRTC_RGBA2, 8, 8, 31},
        {"PVRTC width not a power of two", kTexFormatPVRTC_RGB4, 12, 8, 4096},
        {"PVRTC height not a power of two", kTexFormatPVRTC_RGBA2, 16, 24, 4096},
        {"zero height", kTexFormatETC2_RGB, 4, 0, 4096},
        {"short ASTC 12x12 source", kTexFormatASTC_RGBA_12x12, 13, 12, 31},
        {"Reserved38 (no storage, not decoded)", 38, 4, 4, 4096},
        {"invalid format 37", 37, 4, 4, 4096},
    };
    for (const Case& c : cases)
    {
        Bytes pixels(16 * 16 * 4, 0xCD);
        EXPECT_FALSE(DecompressNativeTextureFormat(c.format, c.width, c.height, blocks.data(), c.sourceSize, 16, 16, pixels.data()))
            << c.what;
        EXPECT_EQ(pixels, Bytes(pixels.size(), 0xCD)) << c.what;
    }
    // The exact size is enough.
    Bytes pixels(8 * 8 * 4);
    EXPECT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGB4, 8, 8, blocks.data(), 32, 8, 8, pixels.data()));
    EXPECT_TRUE(DecompressNativeTextureFormat(kTexFormatETC2_RGBA1, 8, 8, blocks.data(), 32, 8, 8, pixels.data()));
}
} // namespace
