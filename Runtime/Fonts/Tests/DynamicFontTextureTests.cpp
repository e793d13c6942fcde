// The dynamic font texture: glyphs rasterised on demand and packed into blocks of the font's
// texture, the repack and growth when it is full, the size limit, markup, and the notice to the
// text users after a rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Fonts/Tests/FontTestSupport.h"

namespace
{
using DynamicFontTexture = FontTest;

int s_Flushes = 0;
void CountFlush() { ++s_Flushes; }

// A text of many distinct characters (Latin letters, digits, Latin-1 and Greek letters).
std::u16string ManyCharacters(int count)
{
    std::u16string text;
    for (char16_t c = 0x21; static_cast<int>(text.size()) < count && c < 0x3FF; ++c)
    {
        if (c == 0x7F)
            c = 0xA1;
        text.push_back(c);
    }
    return text;
}

// How many texels of the glyph's UV rectangle hold coverage above half, in the device's copy.
int CoveredTexels(const Font& font, const MemoryTextureDevice::Image& image, int code, int size = 0)
{
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    font.GetCharacterRenderInfo(code, size, 0, vert, uv, flipped);
    const int x0 = static_cast<int>(uv.x * image.width + 0.5f);
    const int y1 = static_cast<int>(uv.y * image.height + 0.5f);
    const int y0 = static_cast<int>((uv.y + uv.height) * image.height + 0.5f);
    const int x1 = static_cast<int>((uv.x + uv.width) * image.width + 0.5f);
    int covered = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x)
            covered += image.texels[static_cast<size_t>(y) * image.width + x] > 128 ? 1 : 0;
    return covered;
}

TEST_F(DynamicFontTexture, GlyphsFillTheFirstBlockOfTheFreshTextureBeforeTheNextAndBecomeRecords)
{
    Font* font = MakeLiberationFont(16);
    EXPECT_EQ(font->GetTextureWidth(), 256u);
    EXPECT_EQ(font->GetPacker().GetBlockSize(), 128u) << "the next power of two of 8 x 16";
    EXPECT_EQ(font->GetPacker().GetBlockCount(), 4u);
    EXPECT_EQ(TexelsOf(*font).width, 256);
    EXPECT_EQ(TexelsOf(*font).format, kTexFormatAlpha8);

    const int glyphsBefore = GetDynamicFontStatistics().glyphs;
    ASSERT_TRUE(Cache(*font, u"AB\n\t"));
    ASSERT_EQ(font->GetCharacterRects().size(), 2u) << "two records; control characters are never rasterised";
    EXPECT_EQ(GetDynamicFontStatistics().glyphs, glyphsBefore + 2) << "the run's account";
    ASSERT_TRUE(Cache(*font, u"BA"));
    EXPECT_EQ(font->GetCharacterRects().size(), 2u) << "cached glyphs are not made again";

    // Every glyph's UV rectangle lies in block 0 until it is full, and its texels hold coverage.
    const std::u16string text = ManyCharacters(60);
    ASSERT_TRUE(Cache(*font, text));
    EXPECT_EQ(font->GetPacker().GetBlockIndex(), 0u) << "60 glyphs of 16 pixels fit into one 128 x 128 block";
    for (const CharacterInfo& info : font->GetCharacterRects())
    {
        EXPECT_GE(info.uv.x, 0.0f);
        EXPECT_LE(info.uv.x + info.uv.width, 0.5f + 1e-6f) << "x below 128 texels";
        EXPECT_LE(info.uv.y, 0.5f + 1e-6f) << "y below 128 texels";
    }
    EXPECT_GT(CoveredTexels(*font, TexelsOf(*font), 'A'), 20) << "the 'A' lies where its UV rectangle says";
    EXPECT_EQ(device.outsideUploads, 0);

    // Filling past block 0 goes on at texel x 128 of block 1.
    ASSERT_TRUE(Cache(*font, ManyCharacters(400), 24));
    EXPECT_GE(font->GetPacker().GetBlockIndex(), 1u);
}

TEST_F(DynamicFontTexture, AWideGlyphIsStoredRotatedAndTheSpaceTakesOneTexel)
{
    Font* font = MakeLiberationFont(16);
    ASSERT_TRUE(Cache(*font, u"- "));
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    font->GetCharacterRenderInfo('-', 0, 0, vert, uv, flipped);
    EXPECT_TRUE(flipped);
    EXPECT_GT(vert.width, -vert.height) << "the vertex rectangle stays upright";
    EXPECT_LT(uv.width * 256, -uv.height * 256) << "the texture holds it standing";
    EXPECT_FLOAT_EQ(uv.width * 256, -vert.height);

    font->GetCharacterRenderInfo(' ', 0, 0, vert, uv, flipped);
    EXPECT_FALSE(flipped);
    EXPECT_EQ(vert.width, 0.0f);
    EXPECT_GT(font->GetCharacterWidth(' '), 3.0f) << "the space keeps its advance";
    ASSERT_EQ(font->GetPacker().GetPlacedRects().size(), 2u);
    EXPECT_EQ(font->GetPacker().GetPlacedRects()[1].width, 1) << "spacing 1, padding 0";
    EXPECT_EQ(font->GetPacker().GetPlacedRects()[1].height, 1);
}

TEST_F(DynamicFontTexture, AFullTextureIsRepackedThenGrownAndPastTheLimitRefusedOnce)
{
    Font::SetTextureRebuiltHook(&CountFlush);
    s_Flushes = 0;
    Font* font = MakeLiberationFont(16);
    ASSERT_TRUE(Cache(*font, u"XYZ"));
    const std::u16string many = ManyCharacters(300);
    ASSERT_TRUE(Cache(*font, many, 40));
    EXPECT_EQ(s_Flushes, 1) << "one flush for the call whatever its rebuilds";
    EXPECT_GE(font->GetRebuildCount(), 2) << "a repack, then growth";
    EXPECT_GE(font->GetTextureWidth() * font->GetTextureHeight(), 256u * 512u);
    EXPECT_TRUE(font->HasCharacterInTexture('X', 16, 0)) << "the glyphs cached before were packed anew";
    EXPECT_TRUE(font->HasCharacterInTexture(many.back(), 40, 0));
    EXPECT_EQ(TexelsOf(*font).width, static_cast<int>(font->GetTextureWidth()));
    EXPECT_EQ(device.outsideUploads, 0);

    // A device limit of 300: the glyphs never fit, one message, false; the sizes now say 300 while
    // the texture is 256, so the next call makes a texture of the sizes before placing anything
    // (never a glyph or UV outside the real texture).
    gGraphicsCaps.maxTextureSize = 300;
    Font* small = MakeLiberationFont(16);
    {
        CapturedReports reports;
        EXPECT_FALSE(Cache(*small, many, 64));
        EXPECT_EQ(reports.Text().find("Failed to generate dynamic font texture, because all the needed characters do not fit onto a "
                                      "single texture. Try using less text or a smaller font size."),
                  reports.Text().rfind("Failed to generate dynamic font texture"));
        EXPECT_TRUE(reports.Contains("Failed to generate dynamic font texture"));
    }
    EXPECT_EQ(small->GetTextureWidth(), 300u);
    EXPECT_TRUE(small->GetCharacterRects().empty());
    ASSERT_TRUE(Cache(*small, u"ok"));
    EXPECT_EQ(TexelsOf(*small).width, 300);
    EXPECT_GT(CoveredTexels(*small, TexelsOf(*small), 'o'), 10);
    EXPECT_EQ(device.outsideUploads, 0);
    Font::SetTextureRebuiltHook(nullptr);
}

TEST_F(DynamicFontTexture, MarkupChangesTheSizeFromItsPositionAndItsUnitsAreNotCached)
{
    Font* font = MakeLiberationFont(16);
    // "a<size=30>b": the six units of the tag are skipped, 'b' is cached at 30, bold from 'c'.
    const std::u16string text = u"a<b=30>bc";
    TextFormatChange size;
    size.position = 1;
    size.skip = 6;
    size.size = 30;
    size.flags = TextFormatChange::kSize;
    TextFormatChange bold;
    bold.position = 8;
    bold.flags = TextFormatChange::kBold;
    ASSERT_TRUE(Cache(*font, text, 0, 0, {size, bold}));
    EXPECT_TRUE(font->HasCharacterInTexture('a', 0, 0));
    EXPECT_TRUE(font->HasCharacterInTexture('b', 30, 0));
    EXPECT_FALSE(font->HasCharacterInTexture('b', 0, 0));
    EXPECT_TRUE(font->HasCharacterInTexture('c', 30, Font::kStyleBold));
    EXPECT_FALSE(font->HasCharacterInTexture('<', 0, 0));
    EXPECT_FALSE(font->HasCharacterInTexture('=', 30, 0));
    EXPECT_EQ(font->GetCharacterRects().size(), 3u);

    // A hostile size is rasterised at most a quarter of the texture limit high.
    TextFormatChange huge = size;
    huge.position = 0;
    huge.skip = 0;
    huge.size = 100000;
    ASSERT_TRUE(Cache(*font, u"W", 0, 0, {huge}));
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    font->GetCharacterRenderInfo('W', 100000, 0, vert, uv, flipped);
    EXPECT_GT(vert.width, 100.0f);
    EXPECT_LE(vert.width, 1024.0f * 1.5f) << "a 1024-pixel glyph at most";
}

TEST_F(DynamicFontTexture, ACharacterNoFaceHasIsRecordedOnceWithNoAdvance)
{
    Font* font = MakeLiberationFont(16);
    SetSystemFontFolders({}, {}); // no installed files: only the font's own face
    ASSERT_TRUE(Cache(*font, u"\x7f"));
    ASSERT_TRUE(Cache(*font, u"\x7f\x7f"));
    EXPECT_EQ(font->GetCharacterRects().size(), 1u);
    EXPECT_EQ(font->GetCharacterWidth(0x7f), 0.0f);
    EXPECT_EQ(font->GetPacker().GetPlacedRects().size(), 1u);
}

TEST_F(DynamicFontTexture, ImageCopyDevicesGetTheGlyphsWrittenIntoTheImageAndOneUpload)
{
    gGraphicsCaps.textureImageCopies = true;
    Font* font = MakeLiberationFont(16);
    const int before = device.subUploads;
    ASSERT_TRUE(Cache(*font, u"HI"));
    EXPECT_EQ(device.subUploads, before) << "no sub-rectangle uploads";
    const Texture2D* texture = font->GetTexture2D();
    ASSERT_NE(texture->GetRawImageData(), nullptr);
    int covered = 0;
    for (size_t i = 0; i < 256u * 256u; ++i)
        covered += texture->GetRawImageData()[i] > 0 ? 1 : 0;
    EXPECT_GT(covered, 30);
    const MemoryTextureDevice::Image& image = TexelsOf(*font);
    EXPECT_TRUE(std::equal(image.texels.begin(), image.texels.begin() + 256 * 256, texture->GetRawImageData())) << "uploaded whole";
}
} // namespace
