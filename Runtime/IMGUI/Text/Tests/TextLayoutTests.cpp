// The GUI's text layout over a real dynamic font (Liberation Sans), its markup and the cache of
// laid-out texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Fonts/Tests/FontTestSupport.h"
#include "Runtime/IMGUI/Text/TextFormatter.h"
#include "Runtime/IMGUI/Text/TextMeshGenerator.h"

namespace
{
class TextLayoutTest : public FontTest
{
protected:
    // A dynamic font with the line spacing a font asset of that size stores.
    Font* MakeFont(int size)
    {
        Font* font = MakeLiberationFont(size);
        // Rounds 1.15 times the size to the nearest whole number: size 16 gives 18.4 and so 18,
        // size 12 gives 13.8 and so 14.
        font->m_LineSpacing = std::floor(static_cast<float>(size) * 1.15f + 0.5f);
        return font;
    }
};

// Counts quads at six indices each over all materials. Vertices would not do as a count, because
// characters of tags get vertices too but no indices. An image quad counts as one character.
int DrawnCharacters(const TextLayout& layout)
{
    size_t indices = 0;
    for (const std::vector<uint16_t>& list : layout.indices)
        indices += list.size();
    return static_cast<int>(indices / 6);
}

TextLayout Lay(Font* font, const std::u16string& text, float wrapWidth = 0.0f)
{
    TextLayoutSettings settings;
    settings.font = font;
    settings.wrapWidth = wrapWidth;
    TextLayout layout;
    LayoutText(text, settings, layout);
    return layout;
}

// The cache takes its frame number through a plain function pointer, so the number lives in a
// global that the test moves by hand.
int s_Frame = 0;
int TestFrame() { return s_Frame; }
} // namespace

TEST(TextMarkupTest, ColourValuesNamesQuotesAndCase)
{
    struct Case
    {
        const char16_t* text;
        ColorRGBA32 color;
    };
    // In the short form each digit is doubled: f80 becomes ff, 88, 00, which is 255, 136, 0, with
    // full alpha. An unknown colour name gives white, yet the tag still counts as markup.
    const Case cases[] = {
        {u"<color=#f80>x</color>", ColorRGBA32(255, 136, 0, 255)},
        {u"<color=#11223344>x</color>", ColorRGBA32(0x11, 0x22, 0x33, 0x44)},
        {u"<COLOR=Lime>x</Color>", ColorRGBA32(0, 255, 0, 255)},
        {u"<color=\"#0000ff\">x</color>", ColorRGBA32(0, 0, 255, 255)},
        {u"<color=nonsense>x</color>", ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        const std::vector<TextFormatChange> changes = ParseTextMarkup(c.text, 1.0f);
        // One change for the opening tag and one for the closing tag; the code below reads both by
        // index.
        ASSERT_EQ(changes.size(), 2u) << std::string(c.text, c.text + 5);
        ColorRGBA32 color;
        std::memcpy(&color, &changes[0].color, sizeof(color));
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(changes[1].flags, static_cast<uint32_t>(TextFormatChange::kClosing));
    }
    EXPECT_TRUE(ParseTextMarkup(u"<b>x</i>", 1.0f).empty()) << "a tag closed by another kind makes the text plain";
    EXPECT_TRUE(ParseTextMarkup(u"<b>x", 1.0f).empty()) << "a tag left open makes the text plain";
    EXPECT_TRUE(ParseTextMarkup(u"<bold>x</bold> 1 < 2", 1.0f).empty()) << "unknown names are text";
    // The limit is a quarter of the largest font texture side, so one huge glyph cannot ask for
    // more than the texture could hold.
    EXPECT_EQ(ParseTextMarkup(u"<size=999999>x</size>", 1.0f)[0].size, static_cast<int>(Font::GetTextureSizeLimit() / 4))
        << "sizes are clamped to the largest the fonts rasterise";
}

TEST_F(TextLayoutTest, AColourTagDrawsOneRedCharacterAndMismatchedTagsDrawLiterally)
{
    Font* font = MakeFont(16);
    const TextLayout red = Lay(font, u"<color=#f00>x</color>");
    ASSERT_EQ(DrawnCharacters(red), 1) << "the tags draw nothing";
    // Vertices cannot be addressed by counting drawn characters, since the 12 characters of the
    // opening tag come first. The first index leads to a corner of the visible x.
    const uint16_t first = red.indices[0][0];
    EXPECT_EQ(red.vertices[first].color, ColorRGBA32(255, 0, 0, 255));
    // The opening tag has 12 characters, the x is 1 and the closing tag has 8, together 21. Four
    // further vertices follow, so the total is 88.
    EXPECT_EQ(red.vertices.size(), 4u * 21 + 4) << "four vertices per character, tags included";

    const TextLayout plain = Lay(font, u"<b>x</i>");
    EXPECT_EQ(DrawnCharacters(plain), 8) << "every character of the mismatched text draws";
}

TEST_F(TextLayoutTest, WrappingBreaksAfterTheLastSpaceOrBeforeTheOverflowingCharacter)
{
    Font* font = MakeFont(16);
    // Puts the glyphs into the dynamic font first, because the width of the letter is read from it
    // on the next line.
    ASSERT_TRUE(Cache(*font, u"a ", 16));
    const float width = std::floor(font->GetCharacterWidth('a', 16, 0) + 0.5f);
    // "aaaa aaaa" in a width of six characters: the second word goes to the next line.
    const TextLayout words = Lay(font, u"aaaa aaaa", width * 6.0f);
    ASSERT_EQ(words.lines.size(), 2u);
    // The space has index 4 and stays on the first line, so the second line starts at character 5
    // with the cursor back at x 0 and further down.
    EXPECT_EQ(words.lines[1].startCharIdx, 5);
    EXPECT_EQ(words.cursorPositions[5].x, 0.0f);
    EXPECT_GT(words.cursorPositions[5].y, 0.0f);
    // One long word in a width of three characters breaks before the fourth.
    const TextLayout word = Lay(font, u"aaaaaaa", width * 3.0f + 0.5f);
    ASSERT_GE(word.lines.size(), 2u);
    EXPECT_EQ(word.lines[1].startCharIdx, 3);
    EXPECT_EQ(word.extents.width, width * 3.0f);
}

TEST_F(TextLayoutTest, AQuadTagStandsInTheLineAsAnImageOfItsMaterial)
{
    Font* font = MakeFont(16);
    // Set by hand so the image's height is a known number: 32 / 16 * 12 = 24, and its width 24 *
    // (0.5 / 0.25) = 48.
    font->m_Ascent = 12.0f;
    const TextLayout layout = Lay(font, u"a<quad material=1 size=32 x=0.5 y=0 width=0.5 height=0.25>b");
    ASSERT_EQ(layout.materialCount, 2);
    ASSERT_EQ(layout.indices[1].size(), 6u) << "one image quad in material 1";
    // In a quad's six indices the third names the top left corner and the second the bottom right
    // one. Changing the index order in the generator breaks this lookup.
    const TextVertex& topLeft = layout.vertices[layout.indices[1][2]];
    const TextVertex& bottomRight = layout.vertices[layout.indices[1][1]];
    // 32 / 16 of the ascent high, twice as wide as high (0.5 / 0.25), from x 0.5 of the texture.
    EXPECT_EQ(bottomRight.position.y - topLeft.position.y, 24.0f);
    EXPECT_EQ(bottomRight.position.x - topLeft.position.x, 48.0f);
    EXPECT_EQ(topLeft.uv.x, 0.5f);
    // There is one cursor position per character, tags included, and one more for the end of the
    // text. The last character, b, is therefore second from the end.
    const int b = static_cast<int>(layout.cursorPositions.size()) - 2;
    EXPECT_EQ(layout.cursorPositions[static_cast<size_t>(b)].x - topLeft.position.x, 48.0f) << "the pen passes the image";
}

TEST_F(TextLayoutTest, LongTextsAreCutAndANinthMaterialWarnsOnce)
{
    Font* font = MakeFont(12);
    const TextLayout huge = Lay(font, std::u16string(20000, u'a'));
    // The text is shortened before its vertices are made, so their number stays bounded. That
    // matters because the indices are 16 bits wide.
    EXPECT_EQ(huge.characterCount, kMaxLaidOutCharacters);
    EXPECT_EQ(huge.vertices.size(), 4u * kMaxLaidOutCharacters + 4);
    CapturedReports reports;
    // Both material numbers are out of range, yet one report is expected for the whole layout. The
    // letters still draw, and as the count stays 1 they share the first material.
    const TextLayout materials = Lay(font, u"<material=9>a</material><material=12>b</material>");
    EXPECT_EQ(reports.Console().size(), 1u) << reports.Text();
    EXPECT_TRUE(reports.Contains("Only 8 materials are allowed per TextMesh.")) << reports.Text();
    EXPECT_EQ(materials.materialCount, 1);
    EXPECT_EQ(DrawnCharacters(materials), 2);
}

TEST_F(TextLayoutTest, TheCacheReusesEqualKeysAndDropsEntriesUnusedForSixFrames)
{
    // The cache belongs to the process, so entries left by earlier tests would upset the counts
    // below.
    TextMeshGenerator::FlushAll();
    TextMeshGenerator::SetFrameCounter(&TestFrame);
    Font* font = MakeFont(16);
    s_Frame = 10;
    const ColorRGBA32 white(255, 255, 255, 255), faded(255, 255, 255, 128);
    TextMeshGenerator* a = TextMeshGenerator::Get(u"Play", font, 0, 0, 0, 16, 1, true, true, white, 0, 0);
    // Compares addresses: an equal key must return the very same entry, not a second layout with
    // equal contents.
    EXPECT_EQ(TextMeshGenerator::Get(u"Play", font, 0, 0, 0, 16, 1, true, true, white, 0, 0), a);
    EXPECT_EQ(TextMeshGenerator::Get(u"Play", font, 9, 0, 0, 16, 1, true, true, white, 0, 0), a) << "anchor 9 matches any";
    EXPECT_NE(TextMeshGenerator::Get(u"Play", font, 0, 0, 0, 16, 1, true, true, faded, 0, 0), a) << "another alpha is another entry";
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 2);
    s_Frame = 15;
    // Asking for the faded entry marks it as used in frame 15. The white one was last used in
    // frame 10, so at 15 it is five frames old and at 16 it is six.
    TextMeshGenerator::Get(u"Play", font, 0, 0, 0, 16, 1, true, true, faded, 0, 0);
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 2) << "five unused frames are kept";
    s_Frame = 16;
    // This destroys the entry behind a, so the pointer must not be used from here on. Callers
    // fetch the entry again with Get instead of keeping it across frames.
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1) << "the entry unused for six frames is gone";
    // Text offsets by anchor, and the cursor index under a point.
    TextMeshGenerator* g = TextMeshGenerator::Get(u"Play", font, 4, 1, 0, 16, 1, true, true, white, 0, 0);
    const Rectf rect(10, 20, 100, 40);
    // Anchor 4 is the centre, so x is 10 + 100 / 2 = 60. The y is centred by the text's height and
    // rounded: a height of 18 would give 20 + 11 = 31.
    EXPECT_EQ(g->GetTextOffset(rect).x, 60.0f);
    EXPECT_EQ(g->GetTextOffset(rect).y, std::floor(20 + (40 - g->GetExtents().height) / 2 + 0.5f));
    const Vector2f second = g->GetCursorPosition(rect, 2);
    // Goes from index to point and back. The point is moved slightly right and down, so it lies
    // inside the third character and not on its edge.
    EXPECT_EQ(g->GetCursorIndexAtPosition(rect, Vector2f(second.x + 1, second.y + 2)), 2);
    TextMeshGenerator::FlushAll();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0);
    // Puts back the state without a test counter, since the setting is shared by the whole
    // process.
    TextMeshGenerator::SetFrameCounter(nullptr);
}
