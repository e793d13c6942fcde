// Pixel views and owned images: which views keep their pixels, clipping, pasting, flips, the
// owned buffer's reuse and reformatting, the upload conversions of the formats the blitter does not
// take, and the helpers for block-compressed images.
#include <gtest/gtest.h>

#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <cstring>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A view signals that it refused its pixels through a null data pointer alone. The requested
// format and width are still reported, even for a zero dimension or format 0, so callers have to
// test the pointer and not the size.
TEST(ImageReference, KeepsItsPixelsOnlyForBlittableFormatsAndSizes)
{
    uint8_t pixels[64] = {};
    const struct
    {
        int width, height, format;
        bool keeps;
    } cases[] = {
        {2, 2, kTexFormatRGBA32, true},      {2, 2, kTexFormatRGBAHalf, true}, {2, 2, kTexFormatBGRA32, true},
        {2, 2, kTexFormatRGBA4444, true},    {2, 2, kTexFormatAlphaLum16, false}, {2, 2, 0, false},
        {0, 2, kTexFormatRGBA32, false},     {2, 0, kTexFormatRGBA32, false},   {4, 4, kTexFormatDXT1, false},
    };
    for (const auto& c : cases)
    {
        const ImageReference image(c.width, c.height, c.width * 4, c.format, pixels);
        EXPECT_EQ(image.GetImageData() != nullptr, c.keeps) << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(image.GetFormat(), c.format);
        EXPECT_EQ(image.GetWidth(), c.width);
    }
}

// Clipping moves a negative corner to zero without shortening the request: x -5 with width 10
// gives columns 0 to 9, not 0 to 4. The far edge does shorten it: x 18 with width 10 leaves 20 -
// 18 = 2 columns.
TEST(ImageReference, ClipStartsANegativeCornerAtZeroAndEndsAtTheEdge)
{
    Bytes pixels(20 * 20 * 4);
    const ImageReference image(20, 20, 80, kTexFormatRGBA32, pixels.data());
    const struct
    {
        int x, y, width, height;
        int clippedWidth, clippedHeight;
        ptrdiff_t offset; // bytes from the image's first pixel; -1: no data
    } cases[] = {
        {-5, 0, 10, 10, 10, 10, 0},        // columns 0 to 9
        {18, 0, 10, 10, 2, 10, 18 * 4},    // columns 18 and 19
        {25, 0, 10, 10, 0, 10, -1},        // beyond the edge: empty
        {3, 19, 4, 4, 4, 1, 19 * 80 + 12}, // the last row
    };
    for (const auto& c : cases)
    {
        const ImageReference part = image.ClipImage(c.x, c.y, c.width, c.height);
        EXPECT_EQ(part.GetWidth(), c.clippedWidth) << c.x << ", " << c.y;
        EXPECT_EQ(part.GetHeight(), c.clippedHeight) << c.x << ", " << c.y;
        // The null check comes first because subtracting pointers is only defined within one
        // array; -1 cannot collide with a real offset, as those start at 0.
        EXPECT_EQ(part.GetImageData() == nullptr ? -1 : part.GetImageData() - pixels.data(), c.offset) << c.x << ", " << c.y;
        // A clipped view steps through its parent's rows, so it keeps the parent's stride of 80
        // whatever its own width, even when the clip is empty.
        EXPECT_EQ(part.GetRowBytes(), 80);
    }
    // The parent holds no pixels because of its format, so its clip has zero size and stride and
    // only the format survives. This differs from the clip beyond the edge above, which keeps its
    // height and stride.
    const ImageReference none = ImageReference(4, 4, 16, kTexFormatAlphaLum16, pixels.data()).ClipImage(0, 0, 2, 2);
    EXPECT_EQ((std::vector<int>{none.GetWidth(), none.GetHeight(), none.GetRowBytes(), none.GetFormat()}),
              (std::vector<int>{0, 0, 0, kTexFormatAlphaLum16}));
    EXPECT_EQ(none.GetImageData(), nullptr);
}

TEST(ImageReference, BlitsThroughTheBlitterAndDoNothingWithoutPixels)
{
    // Bilinear mode stretches between equal formats; nearest-sampled between different ones.
    Bytes rgba{0, 0, 0, 255, 200, 100, 50, 255};
    const ImageReference source(2, 1, 8, kTexFormatRGBA32, rgba.data());
    Bytes wide(3 * 4, 0);
    ASSERT_TRUE(ImageReference(3, 1, 12, kTexFormatRGBA32, wide.data()).BlitImage(source, kBlitBilinear));
    // The middle of the three pixels lies halfway between the two source pixels: (0 + 200) / 2 =
    // 100, then 50 and 25, with alpha 255 on both sides.
    EXPECT_EQ(Bytes(wide.begin() + 4, wide.begin() + 8), (Bytes{100, 50, 25, 255}));

    // Mode 0 converts the overlap only; a paste at an offset clips.
    Bytes rgb(3 * 2 * 3, 0xEE);
    const ImageReference target(3, 2, 9, kTexFormatRGB24, rgb.data());
    ASSERT_TRUE(target.BlitImage(source));
    // The overlap is 2x1, so six bytes change. The third pixel of row 0 and all of row 1 keep the
    // 0xEE fill, which would expose any stretching or overrun.
    EXPECT_EQ(rgb, (Bytes{0, 0, 0, 200, 100, 50, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    ASSERT_TRUE(target.BlitImageAt(2, 1, source));
    // Pixel (2, 1) starts at byte 1 * 9 + 2 * 3 = 15. Only the source's first pixel, black, fits
    // there; the second would fall past the right edge.
    EXPECT_EQ(Bytes(rgb.begin() + 15, rgb.end()), (Bytes{0, 0, 0}));
    // Column 3 equals the target's width, so nothing overlaps, and that is reported as failure and
    // not as an empty success.
    EXPECT_FALSE(target.BlitImageAt(3, 0, source));

    Bytes untouched(4, 0xEE);
    const ImageReference empty(1, 1, 4, kTexFormatRGBA32, nullptr);
    EXPECT_FALSE(ImageReference(1, 1, 4, kTexFormatRGBA32, untouched.data()).BlitImage(empty));
    EXPECT_FALSE(empty.BlitImage(source));
    Bytes luminance{1, 2};
    // The luminance view dropped its pixels when it was constructed, so this is refused just like
    // the null source above.
    EXPECT_FALSE(ImageReference(1, 1, 4, kTexFormatRGBA32, untouched.data())
                     .BlitImage(ImageReference(1, 1, 2, kTexFormatAlphaLum16, luminance.data())));
    EXPECT_EQ(untouched, Bytes(4, 0xEE));
}

TEST(ImageReference, FlipsMirrorRowsAndColumns)
{
    Bytes pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 2x3 RGB565-sized pixels: 2 bytes each
    ImageReference image(2, 3, 4, kTexFormatRGB565, pixels.data());
    image.FlipImageY();
    EXPECT_EQ(pixels, (Bytes{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));
    // This works on the buffer already flipped vertically, so the end result is a half turn. The
    // two bytes of a pixel stay in order (11, 12), since whole pixels are swapped and not bytes.
    image.FlipImageX();
    EXPECT_EQ(pixels, (Bytes{11, 12, 9, 10, 7, 8, 5, 6, 3, 4, 1, 2}));
}

TEST(Image, ResetKeepsABufferLargeEnoughAndReformatReadsItselfFirst)
{
    Image image(4, 4, kTexFormatRGBA32);
    ASSERT_NE(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetRowBytes(), 16);
    const uint8_t* first = image.GetImageData();
    image.Reset(2, 2, kTexFormatRGBA32);
    EXPECT_EQ(image.GetImageData(), first) << "a smaller image keeps the buffer";
    EXPECT_EQ(image.GetRowBytes(), 8);
    // Back to 4x4 first, so that the exact reset below starts from a buffer larger than it needs,
    // the case in which a plain reset keeps the old one.
    image.Reset(4, 4, kTexFormatRGBA32);
    image.Reset(2, 2, kTexFormatRGBA32, true);
    EXPECT_EQ(image.GetWidth(), 2);
    ASSERT_NE(image.GetImageData(), nullptr) << "an exact size needs a new buffer of that size";

    image.Reset(2, 2, kTexFormatDXT1);
    EXPECT_EQ(image.GetImageData(), nullptr) << "no buffer for a format without pixel access";
    image.Reset(2, 2, kTexFormatRGB24);
    EXPECT_NE(image.GetImageData(), nullptr) << "an image that had no buffer gets one";

    // 2x1 RGBA32 reformatted into 3x1 RGB24 bilinear from itself: converted by nearest (formats differ).
    Image picture(2, 1, kTexFormatRGBA32);
    const uint8_t pixels[8] = {10, 20, 30, 255, 200, 100, 50, 255};
    std::memcpy(picture.GetImageData(), pixels, 8);
    // Same size, new format: alpha is dropped and the row shrinks from 8 bytes to 6.
    ASSERT_TRUE(picture.ReformatImage(2, 1, kTexFormatRGB24, kBlitBilinear));
    EXPECT_EQ(Bytes(picture.GetImageData(), picture.GetImageData() + 6), (Bytes{10, 20, 30, 200, 100, 50}));
    ASSERT_TRUE(picture.ReformatImage(3, 1, kTexFormatRGB24, kBlitBilinear));
    // The picture is RGB24 by now, so source and target formats match and bilinear really
    // interpolates: the middle pixel is (10 + 200) / 2 = 105, then 60 and 40.
    EXPECT_EQ(Bytes(picture.GetImageData(), picture.GetImageData() + 9), (Bytes{10, 20, 30, 105, 60, 40, 200, 100, 50}));
    EXPECT_EQ(picture.GetRowBytes(), 9);
    const uint8_t* unchanged = picture.GetImageData();
    EXPECT_TRUE(picture.ReformatImage(3, 1, kTexFormatRGB24));
    EXPECT_EQ(picture.GetImageData(), unchanged) << "the same size and format: nothing to do";

    Image moved(std::move(picture));
    // The move hands over the buffer itself, so the address taken before it stays valid and the
    // source is left without pixels.
    EXPECT_EQ(moved.GetImageData(), unchanged);
    EXPECT_EQ(picture.GetImageData(), nullptr);
}

TEST(ImageConversion, HalfFloatsAndLuminanceGoThroughRGBA32)
{
    const uint16_t halves[4] = {FloatToHalf(1.0f), FloatToHalf(0.5f), FloatToHalf(-2.0f), FloatToHalf(7.0f)};
    uint8_t rgba[4] = {};
    ASSERT_TRUE(ConvertImagePixels(ImageReference(1, 1, 4, kTexFormatRGBA32, rgba), kTexFormatRGBAHalf, halves, 1, 1));
    // 0.5 * 255 = 127.5 rounds up to 128; -2 clamps to 0 and 7 to 255.
    EXPECT_EQ(Bytes(rgba, rgba + 4), (Bytes{255, 128, 0, 255})) << "clamped to 0..1, rounded";

    const uint8_t luminanceAlpha[4] = {0x40, 0x99, 0x80, 0x11};
    uint8_t alpha[2] = {};
    ASSERT_TRUE(ConvertImagePixels(ImageReference(2, 1, 2, kTexFormatAlpha8, alpha), kTexFormatAlphaLum16, luminanceAlpha, 2, 1));
    // Each source pixel is luminance then alpha, so an alpha-only target receives the second byte
    // of each pair.
    EXPECT_EQ(Bytes(alpha, alpha + 2), (Bytes{0x99, 0x11}));
    uint8_t rgb[6] = {};
    // The same four bytes read as one pixel per row. Luminance is repeated into red, green and
    // blue, and alpha is lost.
    ASSERT_TRUE(ConvertImagePixels(ImageReference(1, 2, 3, kTexFormatRGB24, rgb), kTexFormatAlphaLum16, luminanceAlpha, 1, 2));
    EXPECT_EQ(Bytes(rgb, rgb + 6), (Bytes{0x40, 0x40, 0x40, 0x80, 0x80, 0x80}));

    // Other formats straight through the blitter; a size mismatch is refused.
    const uint8_t bgr[3] = {1, 2, 3};
    ASSERT_TRUE(ConvertImagePixels(ImageReference(1, 1, 4, kTexFormatRGBA32, rgba), kTexFormatBGR24, bgr, 1, 1));
    EXPECT_EQ(Bytes(rgba, rgba + 4), (Bytes{3, 2, 1, 255}));
    // The source array holds a single pixel, so the refusal has to come before a second one is
    // read.
    EXPECT_FALSE(ConvertImagePixels(ImageReference(1, 1, 4, kTexFormatRGBA32, rgba), kTexFormatBGR24, bgr, 2, 1));
}

TEST(CompressedBlocks, CopiedIntoALargerImageAndExpandedWithOpaqueAlpha)
{
    // One DXT1 block (4x4) into the corner of an 8x8 image (2x2 blocks of 8 bytes).
    Bytes block{1, 2, 3, 4, 5, 6, 7, 8};
    Bytes atlas(32, 0xEE);
    CopyCompressedBlocks(kTexFormatDXT1, block.data(), 4, 4, atlas.data(), 8, 8, false);
    EXPECT_EQ(Bytes(atlas.begin(), atlas.begin() + 8), block);
    EXPECT_EQ(Bytes(atlas.begin() + 8, atlas.end()), Bytes(24, 0xEE)) << "the rest untouched";
    // Refilled so that zeros found afterwards can only come from the call with its last argument
    // true.
    std::fill(atlas.begin(), atlas.end(), 0xEE);
    CopyCompressedBlocks(kTexFormatDXT1, block.data(), 4, 4, atlas.data(), 8, 8, true);
    EXPECT_EQ(Bytes(atlas.begin() + 8, atlas.end()), Bytes(24, 0)) << "the rest zeroed";

    // DXT5 blocks are 16 bytes: a 4x8 image (two block rows) into a 12-wide one.
    Bytes dxt5(32);
    for (size_t i = 0; i < dxt5.size(); ++i)
        dxt5[i] = static_cast<uint8_t>(i + 1);
    Bytes wide(3 * 16 * 2, 0xEE);
    CopyCompressedBlocks(kTexFormatDXT5, dxt5.data(), 4, 8, wide.data(), 12, 8, false);
    // The target is three blocks wide, so its second block row starts at 3 * 16 = 48, while in the
    // source it starts at 16. Copying the source as one run would put that block at 16 instead.
    EXPECT_EQ(Bytes(wide.begin() + 48, wide.begin() + 64), Bytes(dxt5.begin() + 16, dxt5.end()));

    // Two DXT1 blocks (8x4) into an 8-wide DXT5 image.
    Bytes two{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Bytes expanded(32, 0);
    ExpandColorBlocksWithOpaqueAlpha(two.data(), 8, 4, expanded.data(), 8);
    // Each 16-byte DXT5 block is eight alpha bytes followed by the colour block. With all alpha
    // bytes 0xFF both endpoints are 255 and every index is 7, which decodes to 255 when the first
    // endpoint is not the greater.
    Bytes expected(8, 0xFF);
    expected.insert(expected.end(), two.begin(), two.begin() + 8);
    expected.insert(expected.end(), 8, 0xFF);
    expected.insert(expected.end(), two.begin() + 8, two.end());
    EXPECT_EQ(expanded, expected);
}
} // namespace
