// The pixel-format blitter: the converter, grey and scaling facts, clipping, the refusals, and the
// specialised span routines measured against the generic routines and a per-channel model of the
// filters over tables of formats and sizes.
#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Textures/ImageOps/Blitter.h"
#include "Runtime/Textures/ImageOps/BlitterSpans.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Callers pass texture formats that have a pixel layout the blitter knows. The conversion's
// outcome is not checked here, so an unsuitable format would surface only later, in a failing
// blit.
BlitFormat TextureBlitFormat(int textureFormat)
{
    BlitFormat format;
    TextureFormatToBlitFormat(format, textureFormat);
    return format;
}

// An 8-bit grey format (no texture format has one): the grey in the blue mask.
BlitFormat Grey8()
{
    // The masks stand in the order red, green, blue, alpha. The single-channel flag matters as
    // much as the masks: ModelScale asks for it and then takes just the alpha and blue masks as
    // channels.
    BlitFormat format(8, 0, 0, 0xFF, 0, kBlitFormatInteger | kBlitFormatSingleChannel);
    return format;
}

// The surface borrows the vector's memory, so the vector must outlive it and must not be resized
// meanwhile. The parameter is a non-const reference even for sources, which is why helpers with
// read-only input copy it first.
BlitSurface Surface(const BlitFormat& format, int width, int height, Bytes& pixels, int pitch = 0)
{
    BlitSurface surface;
    surface.width = width;
    surface.height = height;
    // A pitch of 0 means tight rows: two RGB24 pixels give 6 bytes. The padded-row check passes 10
    // instead, leaving 4 bytes after each row that no blit may touch.
    surface.pitch = pitch != 0 ? pitch : width * format.BytesPerPixel();
    surface.format = format;
    surface.pixels = pixels.data();
    return surface;
}

// One pixel of `from` (its bytes) converted into `to`, mode 0.
Bytes ConvertOne(const BlitFormat& to, const BlitFormat& from, Bytes pixel)
{
    // The filler 0xEE differs from every byte expected in the tables, so a destination byte that
    // the blit leaves unwritten shows up as a mismatch. The pixel comes in by value because
    // Surface needs memory it can point to.
    Bytes out(static_cast<size_t>(to.BytesPerPixel()), 0xEE);
    EXPECT_TRUE(BlitSurfaces(Surface(to, 1, 1, out), Surface(from, 1, 1, pixel), kBlitNoScaling));
    return out;
}

// Counts the console lines that contain the text, each once however often the text occurs in it.
// Tests compare the count with the number of refused blits, so a message reported twice or missing
// fails them.
int CountLines(const CapturedReports& reports, const std::string& text)
{
    int count = 0;
    for (const auto& line : reports.Console())
        count += line.text.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Matched as a substring of the console line, so it has to follow the wording that the blitter
// reports.
const char kFloatMessage[] = "Float blitting is not supported in the standalone player";

TEST(Blitter, ConverterFacts)
{
    const BlitFormat rgba = TextureBlitFormat(kTexFormatRGBA32);
    const BlitFormat bgra = TextureBlitFormat(kTexFormatBGRA32);
    const BlitFormat alpha8 = TextureBlitFormat(kTexFormatAlpha8);
    const BlitFormat s332 = GetStandardBlitFormat(kBlitStandard332);
    const BlitFormat s1555 = GetStandardBlitFormat(kBlitStandard1555);
    struct Case
    {
        const char* what;
        BlitFormat to, from;
        Bytes source, expected;
    };
    // Sources and results are bytes in memory order, low byte first. {0xE0, 0xFF} is 0xFFE0: red
    // 31, green 63, blue 0, widened with zeros to 248, 252, 0. For 3:3:2, red 1 >> 5 is 0, green
    // 128 >> 5 is 4 and blue 255 >> 6 is 3, so 4 << 2 | 3 is 0x13. The 3:3:2 pixel 0xFF gives red
    // and green 28, blue 24 and alpha 1, which is 0xF398.
    const Case cases[] = {
        {"RGB24 into RGBA32: opaque", rgba, TextureBlitFormat(kTexFormatRGB24), {1, 2, 3}, {1, 2, 3, 255}},
        {"Alpha8 into RGBA32", rgba, alpha8, {0x77}, {0, 0, 0, 0x77}},
        {"RGB24 into Alpha8", alpha8, TextureBlitFormat(kTexFormatRGB24), {1, 2, 3}, {0xFF}},
        {"RGBA32 into Alpha8", alpha8, rgba, {1, 2, 3, 0x44}, {0x44}},
        {"RGB565 into RGBA32 (generic): top bits", rgba, TextureBlitFormat(kTexFormatRGB565), {0xE0, 0xFF}, {248, 252, 0, 255}},
        {"ARGB4444 alpha 15 into RGBA32 (generic): zeros below", rgba, TextureBlitFormat(kTexFormatARGB4444), {0x00, 0xF0}, {0, 0, 0, 240}},
        {"ARGB4444 alpha 15 into BGRA32 (specialised): replicated", bgra, TextureBlitFormat(kTexFormatARGB4444), {0x00, 0xF0}, {0, 0, 0, 255}},
        {"RGB565 red 31 into BGRA32", bgra, TextureBlitFormat(kTexFormatRGB565), {0x00, 0xF8}, {0, 0, 248, 255}},
        {"1:5:5:5 alpha and blue 31 into 8:8:8:8", bgra, s1555, {0x1F, 0x80}, {248, 0, 0, 255}},
        {"4:4:4:4 alpha 15 and blue 15 into 8:8:8:8", bgra, TextureBlitFormat(kTexFormatARGB4444), {0x0F, 0xF0}, {240, 0, 0, 255}},
        {"8:8:8 (blue 255, green 128, red 1) into 3:3:2", s332, TextureBlitFormat(kTexFormatBGR24), {0xFF, 0x80, 0x01}, {0x13}},
        {"RGBA32 into ARGB32", TextureBlitFormat(kTexFormatARGB32), rgba, {1, 2, 3, 4}, {4, 1, 2, 3}},
        {"RGBA32 into RGBA4444: top nibbles", TextureBlitFormat(kTexFormatRGBA4444), rgba, {0xFF, 0x80, 0x1F, 0x7F}, {0x17, 0xF8}},
        {"3:3:2 into 1:5:5:5: colour widened with zeros, alpha 1", s1555, s332, {0xFF}, {0x98, 0xF3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertOne(c.to, c.from, c.source), c.expected) << c.what;
}

// Pins the rounding of the grey weights: equal channels can come out one lower (255 gives 254, 128
// gives 127) while black stays 0. The RGB565 white reaches the weights as 248, 252, 248, its
// channels widened with zeros, and so gives 249.
TEST(Blitter, GreyDestinationWeighsTheChannels)
{
    const struct
    {
        int textureFormat;
        Bytes source;
        int grey;
    } cases[] = {
        {kTexFormatRGB24, {255, 255, 255}, 254}, {kTexFormatRGB24, {0, 0, 0}, 0},         {kTexFormatRGB24, {255, 0, 0}, 76},
        {kTexFormatRGB24, {128, 128, 128}, 127}, {kTexFormatRGB565, {0xFF, 0xFF}, 249}, {kTexFormatRGBA32, {0, 255, 0, 9}, 149},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertOne(Grey8(), TextureBlitFormat(c.textureFormat), c.source), Bytes{static_cast<uint8_t>(c.grey)})
            << "format " << c.textureFormat;
    // The exported function has to agree with what the converter gave for white above, so that
    // code using either gets the same grey.
    EXPECT_EQ(BlitGreyValue(255, 255, 255), 254);
    // A grey source gives its grey to red, green and blue alike.
    EXPECT_EQ(ConvertOne(TextureBlitFormat(kTexFormatRGBA32), Grey8(), {0x5A}), (Bytes{0x5A, 0x5A, 0x5A, 255}));
}

TEST(Blitter, ModeZeroTouchesOnlyTheOverlap)
{
    const BlitFormat rgb = TextureBlitFormat(kTexFormatRGB24);
    const BlitFormat rgba = TextureBlitFormat(kTexFormatRGBA32);
    Bytes big(4 * 4 * 3);
    // Each byte holds its own index, so the expected values below tell which source byte landed
    // where. A row of big is 12 bytes, hence the second row of the 2x2 result starts with 12.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i);
    Bytes small(2 * 2 * 4, 0xEE);
    ASSERT_TRUE(BlitSurfaces(Surface(rgba, 2, 2, small), Surface(rgb, 4, 4, big), kBlitNoScaling));
    EXPECT_EQ(small, (Bytes{0, 1, 2, 255, 3, 4, 5, 255, 12, 13, 14, 255, 15, 16, 17, 255}));

    // Now the source is the smaller one. The area beyond its 2x2 pixels must keep the filler,
    // since mode 0 neither stretches the source nor clears the rest.
    Bytes into(4 * 4 * 4, 0xEE);
    Bytes two(2 * 2 * 3, 7);
    ASSERT_TRUE(BlitSurfaces(Surface(rgba, 4, 4, into), Surface(rgb, 2, 2, two), kBlitNoScaling));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(into[(y * 4 + x) * 4], x < 2 && y < 2 ? 7 : 0xEE) << x << ", " << y;

    // Equal formats and sizes with padded rows: a plain copy of width × pixel size bytes a row.
    Bytes padded(2 * 10, 0xEE);
    Bytes tight{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Bilinear mode is asked for, yet nothing needs scaling or converting, so the rows are copied.
    // The destination pitch is 10 and the source pitch 6, so each row has to advance by its own
    // pitch, and the 4 padding bytes stay 0xEE.
    ASSERT_TRUE(BlitSurfaces(Surface(rgb, 2, 2, padded, 10), Surface(rgb, 2, 2, tight), kBlitBilinear));
    EXPECT_EQ(padded, (Bytes{1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// One row of `from` scaled to `width` pixels; the first byte of each pixel.
Bytes ScaleRow(const BlitFormat& format, const Bytes& row, int width, int mode)
{
    // The row's length must be a multiple of the pixel size, as the division gives the source
    // width. Source and destination share one format, so no conversion takes part and the result
    // shows the sampling alone.
    const int bytes = format.BytesPerPixel();
    Bytes source = row;
    Bytes out(static_cast<size_t>(width * bytes), 0xEE);
    EXPECT_TRUE(BlitSurfaces(Surface(format, width, 1, out), Surface(format, static_cast<int>(row.size()) / bytes, 1, source), mode));
    Bytes firsts;
    for (int i = 0; i < width; ++i)
        firsts.push_back(out[static_cast<size_t>(i * bytes)]);
    return firsts;
}

// The varying value sits in byte 0, which is blue in BGRA32 and red in RGBA32. The same rows can
// therefore drive the specialised filter and the generic one.
Bytes Pixels8888(std::initializer_list<uint8_t> firstBytes)
{
    Bytes row;
    for (uint8_t b : firstBytes)
        row.insert(row.end(), {b, 0, 0, 255});
    return row;
}

TEST(Blitter, ScalingSamplesAtTheSixteenSixteenPositions)
{
    const BlitFormat bgra = TextureBlitFormat(kTexFormatBGRA32);
    const BlitFormat rgba = TextureBlitFormat(kTexFormatRGBA32);
    struct Case
    {
        const char* what;
        BlitFormat format;
        Bytes row;
        int width, mode;
        Bytes expected;
    };
    // In the 2 to 4 nearest case the step is 32768 and the first position 16384, so the columns
    // are 0, 0, 1, 1. In the 2 to 4 bilinear case with 8-bit weights, 21845 >> 8 is 85 and 255 *
    // 85 >> 8 is 84; the last weight is 255 of 256, which gives 254 and not 255. From 3 to 5 the
    // step is exactly 32768, so the last position is column 2 itself.
    const Case cases[] = {
        // x step 98304, first x 49152: columns 0 and 2.
        {"nearest 3 to 2", bgra, Pixels8888({10, 20, 30}), 2, kBlitNearest, {10, 30}},
        {"nearest 2 to 4", bgra, Pixels8888({10, 20}), 4, kBlitNearest, {10, 10, 20, 20}},
        // x step 131072, first x 32768: halfway between columns 0, 1 and 2, 3.
        {"bilinear 4 to 2", bgra, Pixels8888({0, 100, 200, 40}), 2, kBlitBilinear, {50, 120}},
        // x step 21845, first x 0: 0, 1/3, 2/3, 65535/65536.
        {"bilinear 2 to 4, specialised", bgra, Pixels8888({0, 255}), 4, kBlitBilinear, {0, 84, 169, 254}},
        {"bilinear 2 to 4, generic", rgba, Pixels8888({0, 255}), 4, kBlitBilinear, {0, 84, 169, 254}},
        {"bilinear 1 to 3: x step 0", bgra, Pixels8888({77}), 3, kBlitBilinear, {77, 77, 77}},
        {"bilinear 3 to 5: the last column is the last source column", bgra, Pixels8888({0, 100, 201}), 5, kBlitBilinear,
         {0, 50, 100, 150, 201}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleRow(c.format, c.row, c.width, c.mode), c.expected) << c.what;

    // Bilinear mode between different formats samples the nearest pixel.
    Bytes rgbaRow = Pixels8888({10, 20});
    Bytes rgb(4 * 3, 0);
    // Blending would give values between 10 and 20 in the middle pixels. Finding just 10 and 20
    // shows that the nearest positions were used.
    ASSERT_TRUE(BlitSurfaces(Surface(TextureBlitFormat(kTexFormatRGB24), 4, 1, rgb), Surface(rgba, 2, 1, rgbaRow), kBlitBilinear));
    EXPECT_EQ(rgb, (Bytes{10, 0, 0, 10, 0, 0, 20, 0, 0, 20, 0, 0}));
}

TEST(Blitter, BilinearUpscaleReadsNoRowOrColumnBeyondTheSource)
{
    // The source ends exactly at its last pixel (a sanitizer build catches a read past it); the
    // last destination row and column are the source's last row and column.
    const BlitFormat rgb = TextureBlitFormat(kTexFormatBGR24);
    // Four grey pixels of distinct values, 0 and 30 above 90 and 120, so each corner of the result
    // identifies the source pixel it came from.
    Bytes source{0, 0, 0, 30, 30, 30, 90, 90, 90, 120, 120, 120};
    Bytes out(5 * 5 * 3, 0xEE);
    // From 2 to 5 the step is 65536 / 4 = 16384, so the last position is 4 * 16384 = 65536: row or
    // column 1 with weight 0. Its neighbour would be index 2, which does not exist, so the filter
    // has to clamp it even though its weight is 0.
    ASSERT_TRUE(BlitSurfaces(Surface(rgb, 5, 5, out), Surface(rgb, 2, 2, source), kBlitBilinear));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[(4 * 5 + 0) * 3], 90) << "last row, first column";
    EXPECT_EQ(out[(4 * 5 + 4) * 3], 120) << "last row, last column";
    EXPECT_EQ(out[(0 * 5 + 4) * 3], 30) << "first row, last column";
}

TEST(Blitter, BilinearHalvingAveragesEachDirectionInEveryFilter)
{
    // TL at full value, the other three 0: (((TL + 0) >> 1) + 0) >> 1.
    struct Case
    {
        const char* what;
        BlitFormat format;
        uint32_t full; // the channel at full value, as the pixel value
        uint32_t expected;
    };
    // Each direction truncates in the channel's own range: 255 gives 127, then 63; green 63 gives
    // 31, then 15; a 5-bit 31 gives 15, then 7; a 4-bit 15 gives 7, then 3. The generic 3:3:2 red
    // is filtered as 224, 112, 56, and masking 56 with 0xE0 leaves 0x20, which is 1 in the field.
    const Case cases[] = {
        {"8:8:8:8 blue", GetStandardBlitFormat(kBlitStandard8888), 0xFF, 63},
        {"8:8:8 red", GetStandardBlitFormat(kBlitStandard888), 0xFF0000, 63u << 16},
        {"5:6:5 red", GetStandardBlitFormat(kBlitStandard565), 0xF800, 7u << 11},
        {"5:6:5 green", GetStandardBlitFormat(kBlitStandard565), 0x07E0, 15u << 5},
        {"4:4:4:4 alpha", GetStandardBlitFormat(kBlitStandard4444), 0xF000, 3u << 12},
        {"1:5:5:5 blue", GetStandardBlitFormat(kBlitStandard1555), 0x001F, 7},
        {"generic RGBA32 alpha", TextureBlitFormat(kTexFormatRGBA32), 0xFF000000u, 63u << 24},
        {"generic Alpha8", TextureBlitFormat(kTexFormatAlpha8), 0xFF, 63},
        {"generic 3:3:2 red", GetStandardBlitFormat(kBlitStandard332), 0xE0, 1u << 5},
    };
    for (const Case& c : cases)
    {
        const int n = c.format.BytesPerPixel();
        Bytes source(static_cast<size_t>(4 * n), 0);
        // Copies the low bytes of the value into the top-left pixel, which relies on a
        // little-endian machine. The other three pixels stay 0.
        std::memcpy(source.data(), &c.full, static_cast<size_t>(n));
        Bytes out(static_cast<size_t>(n), 0xEE);
        ASSERT_TRUE(BlitSurfaces(Surface(c.format, 1, 1, out), Surface(c.format, 2, 2, source), kBlitBilinear)) << c.what;
        // Must start at 0, because formats below 4 bytes fill just the low part and the comparison
        // covers all 32 bits.
        uint32_t value = 0;
        std::memcpy(&value, out.data(), static_cast<size_t>(n));
        EXPECT_EQ(value, c.expected) << c.what;
    }

    // 1:5:5:5 takes the top-left neighbour's alpha bit unfiltered.
    const BlitFormat s1555 = GetStandardBlitFormat(kBlitStandard1555);
    Bytes pair{0x00, 0x80, 0x00, 0x00}; // opaque black, then transparent black
    Bytes out(3 * 2);
    // From 2 to 3 pixels the step is 32768, so the middle pixel lies halfway between an opaque and
    // a transparent one. A single alpha bit cannot hold a half, and the filter takes it from
    // column 0, giving 0x8000.
    ASSERT_TRUE(BlitSurfaces(Surface(s1555, 3, 1, out), Surface(s1555, 2, 1, pair), kBlitBilinear));
    EXPECT_EQ(out, (Bytes{0x00, 0x80, 0x00, 0x80, 0x00, 0x00})) << "the middle pixel keeps the left pixel's alpha";
}

TEST(Blitter, PastingAtAnOffsetClipsToTheDestination)
{
    const BlitFormat a8 = TextureBlitFormat(kTexFormatAlpha8);
    Bytes source{1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes out(4, 0xEE);
    // The source's top-left pixel would land at (-1, -1), so its first row and column fall away
    // and the copy starts at source pixel (1, 1): 5, 6 and then 8, 9.
    ASSERT_TRUE(BlitSurfaceAt(Surface(a8, 2, 2, out), -1, -1, Surface(a8, 3, 3, source)));
    EXPECT_EQ(out, (Bytes{5, 6, 8, 9}));
    Bytes untouched(4, 0xEE);
    EXPECT_FALSE(BlitSurfaceAt(Surface(a8, 2, 2, untouched), 5, 0, Surface(a8, 3, 3, source)));
    EXPECT_EQ(untouched, Bytes(4, 0xEE));

    BlitRect overlap;
    // In x, 8 to 13 meets 0 to 10 in 8 to 10, width 2. In y, -3 to 2 meets 0 to 10 in 0 to 2,
    // height 2. Right and bottom edges are exclusive, so the rectangle starting at x = 10 below
    // merely touches and does not overlap.
    EXPECT_TRUE(IntersectBlitRects(overlap, {0, 0, 10, 10}, {8, -3, 5, 5}));
    EXPECT_EQ((std::vector<int>{overlap.x, overlap.y, overlap.width, overlap.height}), (std::vector<int>{8, 0, 2, 2}));
    EXPECT_FALSE(IntersectBlitRects(overlap, {0, 0, 10, 10}, {10, 0, 5, 5}));
}

TEST(Blitter, FloatAndOversizedScalingBlitsAreRefusedWithTheDestinationUntouched)
{
    const BlitFormat half = TextureBlitFormat(kTexFormatRGBAHalf);
    const BlitFormat rgba = TextureBlitFormat(kTexFormatRGBA32);
    Bytes halves(2 * 2 * 8, 0x3C);
    {
        CapturedReports reports;
        Bytes out(2 * 2 * 4, 0xEE);
        EXPECT_FALSE(BlitSurfaces(Surface(rgba, 2, 2, out), Surface(half, 2, 2, halves), kBlitNoScaling));
        EXPECT_EQ(out, Bytes(2 * 2 * 4, 0xEE));
        Bytes halfOut(8, 0xEE);
        // The format is the same on both sides here, but the size differs. Scaling alone is enough
        // for a refusal, since the filters do not work on floats.
        EXPECT_FALSE(BlitSurfaces(Surface(half, 1, 1, halfOut), Surface(half, 2, 2, halves), kBlitBilinear));
        EXPECT_EQ(halfOut, Bytes(8, 0xEE));
        // One message for each of the two refused blits. The wording does not tell converting from
        // scaling.
        EXPECT_EQ(CountLines(reports, kFloatMessage), 2) << reports.Text();
    }
    {
        // Equal float formats and sizes: a plain copy, nothing reported.
        CapturedReports reports;
        Bytes copy(halves.size(), 0);
        EXPECT_TRUE(BlitSurfaces(Surface(half, 2, 2, copy), Surface(half, 2, 2, halves), kBlitBilinear));
        EXPECT_EQ(copy, halves);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    {
        // 16.16 positions of a side of 32768 overflow: any such side of a scaling blit is refused.
        CapturedReports reports;
        Bytes wide(32768u * 4, 9);
        Bytes out(2 * 4, 0xEE);
        EXPECT_FALSE(BlitSurfaces(Surface(rgba, 2, 1, out), Surface(rgba, 32768, 1, wide), kBlitBilinear));
        EXPECT_FALSE(BlitSurfaces(Surface(rgba, 2, 1, out), Surface(rgba, 32768, 1, wide), kBlitNearest));
        // Here the long side belongs to the destination and wide is what would be written. The
        // checks further down read wide again and expect 9 throughout, so they also depend on this
        // call leaving it untouched.
        EXPECT_FALSE(BlitSurfaces(Surface(rgba, 1, 32768, wide), Surface(rgba, 1, 2, out), kBlitBilinear));
        EXPECT_EQ(out, Bytes(2 * 4, 0xEE));
        EXPECT_EQ(CountLines(reports, "must be below 32768"), 3) << reports.Text();
        // Without scaling the size does not matter; one side below the limit scales.
        EXPECT_TRUE(BlitSurfaces(Surface(rgba, 2, 1, out), Surface(rgba, 32768, 1, wide), kBlitNoScaling));
        // 32767 is the largest side that scales, as 32767 << 16 still fits a signed 32-bit
        // integer. All source bytes are 9, and weights that add up to the full step count give 9
        // again.
        EXPECT_TRUE(BlitSurfaces(Surface(rgba, 2, 1, out), Surface(rgba, 32767, 1, wide), kBlitBilinear));
        EXPECT_EQ(out, Bytes(2 * 4, 9));
    }
    {
        // Surfaces without pixels or size: nothing, no message.
        CapturedReports reports;
        Bytes out(4, 0xEE);
        BlitSurface none = Surface(rgba, 1, 1, out);
        none.pixels = nullptr;
        EXPECT_FALSE(BlitSurfaces(Surface(rgba, 1, 1, out), none, kBlitNoScaling));
        // The source is a float format, which would be reported if it got that far. Silence shows
        // that the empty size is tested before the formats are.
        EXPECT_FALSE(BlitSurfaces(Surface(rgba, 0, 1, out), Surface(half, 1, 1, halves), kBlitNoScaling));
        EXPECT_TRUE(reports.Empty());
        EXPECT_EQ(out, Bytes(4, 0xEE));
    }
}

// ---------------------------------------------------------------------------------------------
// The specialised routines against the generic ones

uint32_t Load(const uint8_t* p, int n)
{
    // Assembles the pixel low byte first, as the masks expect it, for pixels of 1 to 4 bytes at
    // any address. Reading byte by byte avoids an unaligned access at the odd offsets used below.
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

int Width(uint32_t mask)
{
    // The number of set bits equals the channel's width as long as the mask is contiguous, which
    // the helpers below rely on.
    return mask == 0 ? 0 : __builtin_popcount(mask);
}

int Shift(uint32_t mask)
{
    // The test for 0 is needed because __builtin_ctz is undefined for 0, and formats without alpha
    // do have an empty mask.
    return mask == 0 ? 0 : __builtin_ctz(mask);
}

// The generic converter's result with the specialised converters' alpha: where the destination's
// alpha is wider than the source's, the generic top-aligned alpha is replicated instead.
uint32_t ReplicateAlpha(uint32_t generic, const BlitFormat& to, const BlitFormat& from)
{
    // Lets one comparison serve both converter kinds, as they differ just in widened alpha. Alpha
    // 10 going from 4 to 8 bits is 0xA0 in the generic result; shifting back gives 10, and 10 *
    // (255 / 15) is 170, or 0xAA. A single bit becomes 0 or all ones.
    const int fromBits = Width(from.alphaMask), toBits = Width(to.alphaMask);
    if (fromBits == 0 || toBits <= fromBits)
        return generic;
    const uint32_t top = ((generic & to.alphaMask) >> Shift(to.alphaMask)) >> (toBits - fromBits);
    // Multiplying replicates the bits exactly because the wider alpha is a multiple of the
    // narrower: 1 to 4, 1 to 8 and 4 to 8 bits give the factors 15, 255 and 17. Other widths would
    // not divide evenly.
    const uint32_t replicated = top * (((1u << toBits) - 1) / ((1u << fromBits) - 1));
    return (generic & ~to.alphaMask) | (replicated << Shift(to.alphaMask));
}

Bytes RandomBytes(size_t count, uint32_t seed)
{
    // The standard fixes this engine's output for a given seed, so a failing case repeats with the
    // same bytes on every run and platform.
    std::mt19937 engine(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(engine());
    return bytes;
}

// Run once with the eight-pixel routines where the processor has them and once with the
// four-pixel ones that processors without AVX2 run.
class BlitterSpansWidth : public testing::TestWithParam<bool>
{
protected:
    // The switch is shared by the whole process, so it is set before each test builds its
    // blitters. The parameter true leaves the wide routines enabled.
    void SetUp() override { BlitterInternal::DisableWideRoutines(!GetParam()); }
    // Puts the wide routines back, otherwise the tests that run after the four-pixel ones would
    // silently run without them.
    void TearDown() override { BlitterInternal::DisableWideRoutines(false); }
};

INSTANTIATE_TEST_SUITE_P(Routines, BlitterSpansWidth, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "FourPixels"; });

TEST_P(BlitterSpansWidth, SpecialisedConvertersEqualTheGenericOnesOverEveryPairSizeAndAlignment)
{
    // The widths lie below, at and just above multiples of 4, 8 and 16, so that whole groups of
    // pixels, leftovers and spans too short for one group all occur.
    const int widths[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 33, 64};
    int checked = 0;
    for (int from = 0; from < kBlitStandardCount; ++from)
        for (int to = 0; to < kBlitStandardCount; ++to)
        {
            if (from == to)
                continue;
            const BlitFormat& source = GetStandardBlitFormat(from);
            const BlitFormat& destination = GetStandardBlitFormat(to);
            const int sn = source.BytesPerPixel(), dn = destination.BytesPerPixel();
            for (const uint32_t flags : {uint32_t(kBlitConvert), uint32_t(kBlitConvert | kBlitScale)})
            {
                Blitter special, generic;
                BuildBlitter(special, destination, source, flags);
                BuildGenericBlitter(generic, destination, source, flags);
                ASSERT_NE(special.span, nullptr);
                ASSERT_NE(generic.span, nullptr);
                // If both builders chose the same routine, the comparison below would test it
                // against itself and pass whatever it does.
                ASSERT_NE(special.span, generic.span) << from << " -> " << to;
                for (const int width : widths)
                    for (int sourceOffset = 0; sourceOffset < 4; ++sourceOffset)
                        for (int destinationOffset = 0; destinationOffset < 4; ++destinationOffset)
                        {
                            // Scaling by slightly more than 2 makes the sampled columns uneven.
                            // For width 4 the source has 9 pixels and the step is 147456, so the
                            // positions 0.5, 2.75, 5 and 7.25 pick columns 0, 2, 5 and 7, and the
                            // last position stays inside the source.
                            const int sourceWidth = flags & kBlitScale ? width * 2 + 1 : width;
                            Bytes in = RandomBytes(static_cast<size_t>(sourceWidth * sn + 4), static_cast<uint32_t>(width * 977 + from * 7 + to));
                            // The 4 spare bytes hold the largest offset, 3, and still leave at
                            // least one filler byte after the span for the overrun check.
                            Bytes a(static_cast<size_t>(width * dn + 4), 0xEE), b(a.size(), 0xEE);
                            BlitSpan span;
                            span.source = in.data() + sourceOffset;
                            span.count = width;
                            // Start and step are 16.16 positions for the scaling run. The plain
                            // conversion walks the source pixel by pixel; the generic test further
                            // down leaves both unset for it.
                            span.sourceX = 1u << 15;
                            span.xStep = (static_cast<uint32_t>(sourceWidth) << 16) / static_cast<uint32_t>(width);
                            span.destination = a.data() + destinationOffset;
                            special.span(special, span);
                            span.destination = b.data() + destinationOffset;
                            generic.span(generic, span);
                            for (int i = 0; i < width; ++i)
                            {
                                const uint32_t got = Load(a.data() + destinationOffset + i * dn, dn);
                                const uint32_t want = ReplicateAlpha(Load(b.data() + destinationOffset + i * dn, dn), destination, source);
                                ASSERT_EQ(got, want) << "standard " << from << " -> " << to << (flags & kBlitScale ? " nearest" : "")
                                                     << ", width " << width << ", pixel " << i << ", offsets " << sourceOffset << "/"
                                                     << destinationOffset;
                            }
                            // Routines that store several pixels at once could spill past the last
                            // one. The first byte after the span must therefore still hold the
                            // filler.
                            ASSERT_EQ(a[static_cast<size_t>(destinationOffset + width * dn)], 0xEE) << "written past the span";
                            ++checked;
                        }
            }
        }
    // 6 standard formats make 30 ordered pairs of different ones, times 2 flag sets, 12 widths and
    // 4 * 4 offsets, or 11520. The count guards against a loop that silently skips cases, and must
    // change along with the formats or widths.
    EXPECT_EQ(checked, 30 * 2 * 12 * 16);
}

// The generic conversion per channel, written out: a channel present on both sides keeps its top
// bits; a destination alpha missing in the source is all ones; the rest is 0.
uint32_t ModelConvert(uint32_t value, const BlitFormat& to, const BlitFormat& from)
{
    uint32_t out = 0;
    const uint32_t fromMasks[4] = {from.redMask, from.greenMask, from.blueMask, from.alphaMask};
    const uint32_t toMasks[4] = {to.redMask, to.greenMask, to.blueMask, to.alphaMask};
    for (int c = 0; c < 4; ++c)
    {
        if (toMasks[c] == 0)
            continue;
        if (fromMasks[c] == 0)
        {
            // Index 3 is alpha, the one channel that defaults to full when the source lacks it, so
            // an opaque source stays opaque. Missing colours stay 0.
            out |= c == 3 ? toMasks[c] : 0u;
            continue;
        }
        const uint32_t field = (value & fromMasks[c]) >> Shift(fromMasks[c]);
        const int fromBits = Width(fromMasks[c]), toBits = Width(toMasks[c]);
        // Narrowing drops the low bits, so alpha 0x7F becomes 7 in 4 bits. Widening fills with
        // zeros, so 31 in 5 bits becomes 248 and not 255; replicated alpha belongs to the
        // specialised routines alone.
        const uint32_t moved = fromBits >= toBits ? field >> (fromBits - toBits) : field << (toBits - fromBits);
        out |= moved << Shift(toMasks[c]);
    }
    return out;
}

TEST_P(BlitterSpansWidth, GenericConvertersEqualThePerChannelFormulaOverFormatsAndWidths)
{
    const int formats[] = {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGRA32, kTexFormatRGB24, kTexFormatBGR24,
                           kTexFormatRGB565, kTexFormatARGB4444, kTexFormatRGBA4444};
    for (const int fromFormat : formats)
        for (const int toFormat : formats)
        {
            const BlitFormat from = TextureBlitFormat(fromFormat), to = TextureBlitFormat(toFormat);
            // Equal formats need no conversion: BlitSurfaces copies such rows, so there is no
            // converter to compare.
            if (BlitFormatsEqual(from, to))
                continue;
            Blitter generic;
            // Asks for the generic converter directly, because BuildBlitter would pick a
            // specialised one for pairs such as BGRA32 and RGB565.
            BuildGenericBlitter(generic, to, from, kBlitConvert);
            ASSERT_NE(generic.span, nullptr);
            const int sn = from.BytesPerPixel(), dn = to.BytesPerPixel();
            for (const int width : {1, 3, 4, 7, 8, 9, 10, 11, 16, 17, 25, 40})
            {
                Bytes in = RandomBytes(static_cast<size_t>(width * sn), static_cast<uint32_t>(width + fromFormat * 100 + toFormat));
                // One byte more than the span needs, kept as a guard for the check after the loop.
                Bytes out(static_cast<size_t>(width * dn + 1), 0xEE);
                BlitSpan span;
                span.source = in.data();
                span.destination = out.data();
                span.count = width;
                generic.span(generic, span);
                for (int i = 0; i < width; ++i)
                    ASSERT_EQ(Load(&out[static_cast<size_t>(i * dn)], dn), ModelConvert(Load(&in[static_cast<size_t>(i * sn)], sn), to, from))
                        << fromFormat << " -> " << toFormat << ", width " << width << ", pixel " << i;
                ASSERT_EQ(out.back(), 0xEE) << "written past the span";
            }
        }
}

// The bilinear geometry and filter formula, written out per channel: the model the filters of
// both kinds are checked against. weightBits is log2 of the weight steps (16 for the generic
// filters, whose channels are first normalised to 8 bits as the plan does).
struct FilterModel
{
    BlitFormat format;
    // 8 gives weights in steps of 1/256, 5 in 1/32 and 4 in 1/16. ModelScale also takes the value
    // 16 as the sign of a generic filter, so it selects how channels are extracted as well as how
    // fine the weights are.
    int weightBits;
    bool topLeftAlpha; // 1:5:5:5
};

uint32_t BitLength(uint32_t mask)
{
    // The position just above the mask's top bit: 0x07E0 gives 11, though the channel is 6 bits
    // wide. The test for 0 is needed because __builtin_clz is undefined for 0.
    return mask == 0 ? 0 : 32 - __builtin_clz(mask);
}

uint32_t ShiftBy(uint64_t v, int s)
{
    // A negative s shifts right. The 64-bit operand keeps bits that a left shift pushes beyond 32
    // until the cast, and shifts of 64 or more, undefined in C++, give 0.
    return static_cast<uint32_t>(s >= 0 ? (s >= 64 ? 0 : v << s) : (-s >= 64 ? 0 : v >> -s));
}

Bytes ModelScale(const FilterModel& model, const Bytes& source, int sw, int sh, int dw, int dh)
{
    const int n = model.format.BytesPerPixel();
    const int k = model.weightBits;
    const uint32_t steps = 1u << k;
    // Shrinking samples around the centre of each step: 5 to 2 has step 163840 and first 49152, so
    // the positions are 0.75 and 3.25. Enlarging maps the first and last pixels onto each other,
    // with step (s - 1) / (d - 1) and start 0. The maximum keeps 1 to 1 from dividing by zero.
    auto axis = [](int s, int d, uint32_t& first, uint32_t& step) {
        if (d < s)
        {
            step = static_cast<uint32_t>((int64_t(s) << 16) / d);
            first = step / 2 - 32768;
        }
        else
        {
            step = static_cast<uint32_t>((int64_t(s - 1) << 16) / std::max(d - 1, 1));
            first = 0;
        }
    };
    uint32_t fx, sx, fy, sy;
    axis(sw, dw, fx, sx);
    axis(sh, dh, fy, sy);
    const bool generic = k == 16;
    const bool single = model.format.IsSingleChannel();
    // Alpha has to come first, since the 1:5:5:5 case below removes the first entry to keep it out
    // of the filtering.
    std::vector<uint32_t> masks{model.format.alphaMask};
    if (single)
        masks.push_back(model.format.blueMask);
    else
        masks.insert(masks.end(), {model.format.redMask, model.format.greenMask, model.format.blueMask});
    if (model.topLeftAlpha)
        masks.erase(masks.begin());
    Bytes out(static_cast<size_t>(dw * dh * n));
    for (int y = 0; y < dh; ++y)
    {
        const uint32_t py = fy + static_cast<uint32_t>(y) * sy;
        // At the last row the lower neighbour is the row itself, so the model stays inside the
        // source. Columns are clamped in the same way.
        const int r0 = static_cast<int>(py >> 16), r1 = std::min(r0 + 1, sh - 1);
        // Weights are cut to k bits, not rounded: a fraction of 0.75 is 12 of 16, 24 of 32 or 192
        // of 256. The x weight below shifts before masking, which gives the same bits.
        const uint32_t wy = (py & 0xFFFF) >> (16 - k);
        for (int x = 0; x < dw; ++x)
        {
            const uint32_t px = fx + static_cast<uint32_t>(x) * sx;
            const int c0 = static_cast<int>(px >> 16), c1 = std::min(c0 + 1, sw - 1);
            const uint32_t wx = (px >> (16 - k)) & (steps - 1);
            const uint32_t tl = Load(&source[static_cast<size_t>((r0 * sw + c0) * n)], n), tr = Load(&source[static_cast<size_t>((r0 * sw + c1) * n)], n);
            const uint32_t bl = Load(&source[static_cast<size_t>((r1 * sw + c0) * n)], n), br = Load(&source[static_cast<size_t>((r1 * sw + c1) * n)], n);
            uint32_t value = model.topLeftAlpha ? tl & model.format.alphaMask : 0;
            for (const uint32_t mask : masks)
            {
                if (mask == 0)
                    continue;
                // Generic: normalised to 8 bits by moving the mask's top to bit 7; specialised:
                // the channel as its own integer.
                const int toEight = 8 - static_cast<int>(BitLength(mask));
                // The generic form does not mask first, so lower neighbouring channels come along:
                // for the 4-bit red mask 0xF000, pixel 0xF817 gives 0xF8, whose low nibble is
                // green. Those bits can carry into the red that is kept, so masking before
                // filtering would give different results.
                auto channel = [&](uint32_t v) { return generic ? ShiftBy(v, toEight) & 0xFF : (v & mask) >> Shift(mask); };
                // The horizontal blends come first and each is truncated before the vertical one.
                // A single combined blend would keep fractions and could differ in the lowest bit.
                // A channel of at most 255 times 65536 still fits 32 bits.
                const uint32_t top = (channel(tl) * (steps - wx) + channel(tr) * wx) >> k;
                const uint32_t bottom = (channel(bl) * (steps - wx) + channel(br) * wx) >> k;
                const uint32_t result = (top * (steps - wy) + bottom * wy) >> k;
                // The generic result moves back to the channel's place and loses the bits outside
                // its mask, which belong to other channels. The specialised one already is the
                // channel's own integer.
                value |= generic ? ShiftBy(result, -toEight) & mask : result << Shift(mask);
            }
            for (int i = 0; i < n; ++i)
                out[static_cast<size_t>((y * dw + x) * n + i)] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    return out;
}

TEST(BlitterSpans, BilinearFiltersEqualThePerChannelFormulaOverFormatsAndSizes)
{
    // The first five rows reach the specialised filters, each with its own weight precision. The
    // others have no specialised filter and share the generic one with 16-bit weights, 3:3:2 among
    // them although it is a standard format.
    const FilterModel models[] = {
        {GetStandardBlitFormat(kBlitStandard8888), 8, false}, {GetStandardBlitFormat(kBlitStandard888), 8, false},
        {GetStandardBlitFormat(kBlitStandard565), 5, false},  {GetStandardBlitFormat(kBlitStandard1555), 5, true},
        {GetStandardBlitFormat(kBlitStandard4444), 4, false}, {GetStandardBlitFormat(kBlitStandard332), 16, false},
        {TextureBlitFormat(kTexFormatRGBA32), 16, false},     {TextureBlitFormat(kTexFormatARGB32), 16, false},
        {TextureBlitFormat(kTexFormatRGB24), 16, false},      {TextureBlitFormat(kTexFormatRGBA4444), 16, false},
        {TextureBlitFormat(kTexFormatAlpha8), 16, false},     {Grey8(), 16, false},
    };
    // The sizes cover exact halving, uneven shrinking, enlarging, one axis shrinking while the
    // other grows (7x5 to 3x9) and a single source pixel. None keeps both sides, as equal sizes
    // would be copied without reaching a filter.
    const struct
    {
        int sw, sh, dw, dh;
    } sizes[] = {{2, 2, 1, 1}, {4, 4, 2, 2}, {5, 3, 2, 1}, {2, 2, 7, 5}, {7, 5, 3, 9}, {16, 16, 23, 11}, {33, 17, 16, 8}, {1, 1, 3, 2}, {20, 6, 10, 3}, {64, 2, 32, 1}};
    for (const FilterModel& model : models)
        for (const auto& s : sizes)
        {
            const int n = model.format.BytesPerPixel();
            Bytes source = RandomBytes(static_cast<size_t>(s.sw * s.sh * n), static_cast<uint32_t>(s.sw * 31 + s.dw + n));
            Bytes out(static_cast<size_t>(s.dw * s.dh * n), 0xEE);
            ASSERT_TRUE(BlitSurfaces(Surface(model.format, s.dw, s.dh, out), Surface(model.format, s.sw, s.sh, source), kBlitBilinear));
            EXPECT_EQ(out, ModelScale(model, source, s.sw, s.sh, s.dw, s.dh))
                << "format of " << n << " bytes (red mask " << std::hex << model.format.redMask << std::dec << ") " << s.sw << "x"
                << s.sh << " to " << s.dw << "x" << s.dh;
        }
}

TEST(BlitterSpans, NearestScalersCopyTheSampledPixel)
{
    // One format for each pixel size, 1, 2, 3 and 4 bytes, as nearest scaling within a format just
    // moves whole pixels.
    for (const int textureFormat : {kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRGB24, kTexFormatRGBA32})
    {
        const BlitFormat format = TextureBlitFormat(textureFormat);
        const int n = format.BytesPerPixel();
        Bytes source = RandomBytes(static_cast<size_t>(5 * 3 * n), 5);
        Bytes out(static_cast<size_t>(8 * 2 * n));
        ASSERT_TRUE(BlitSurfaces(Surface(format, 8, 2, out), Surface(format, 5, 3, source), kBlitNearest));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // x step 40960, first 20480; y step 98304, first 49152.
                const int sx = (20480 + x * 40960) >> 16, sy = (49152 + y * 98304) >> 16;
                EXPECT_EQ(Load(&out[static_cast<size_t>((y * 8 + x) * n)], n), Load(&source[static_cast<size_t>((sy * 5 + sx) * n)], n))
                    << textureFormat << " at " << x << ", " << y;
            }
    }
}

TEST_P(BlitterSpansWidth, SixteenBitPairsKeepEachPixelsAlphaWhateverTheAlignment)
{
    // 1:5:5:5 to 4:4:4:4 over alpha bits 1, 0, 0, 1 at every alignment of both rows.
    const BlitFormat s1555 = GetStandardBlitFormat(kBlitStandard1555);
    const BlitFormat s4444 = GetStandardBlitFormat(kBlitStandard4444);
    for (int sourceOffset = 0; sourceOffset < 4; sourceOffset += 2)
        for (int destinationOffset = 0; destinationOffset < 4; destinationOffset += 2)
        {
            Bytes in(8 + 4, 0);
            // 0x8000 has alpha without colour and 0x7FFF colour without alpha, so colour bits
            // leaking into alpha, or an alpha taken from the neighbouring pixel, would change the
            // result.
            const uint16_t pixels[4] = {0x8000, 0x7FFF, 0x0000, 0xFFFF};
            std::memcpy(in.data() + sourceOffset, pixels, 8);
            Bytes out(8 + 4, 0xEE);
            BlitSurface from = Surface(s1555, 4, 1, in);
            // Moves the start after the surface is built. With a single row the pitch plays no
            // part, and the 4 spare bytes of the buffer cover the largest offset.
            from.pixels += sourceOffset;
            BlitSurface to = Surface(s4444, 4, 1, out);
            to.pixels += destinationOffset;
            ASSERT_TRUE(BlitSurfaces(to, from, kBlitNoScaling));
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(out[static_cast<size_t>(destinationOffset + i * 2 + 1)] >> 4, i == 0 || i == 3 ? 15 : 0) << i;
        }
    // 8:8:8:8 to 4:4:4:4 nearest-scaled keeps the top four bits of alpha.
    Bytes bgra{1, 2, 3, 0x7F, 1, 2, 3, 0x7F};
    Bytes four(4 * 2);
    ASSERT_TRUE(BlitSurfaces(Surface(s4444, 4, 1, four), Surface(GetStandardBlitFormat(kBlitStandard8888), 2, 1, bgra), kBlitNearest));
    // 0x7F >> 4 is 7: the low bits are dropped, where rounding would give 8.
    EXPECT_EQ(four[1] >> 4, 7);
}
} // namespace
