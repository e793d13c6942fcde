// The font asset: the glyph tables and queries of static and dynamic fonts, and its stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Fonts/Tests/FontTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
using FontAsset = FontTest;

// Overlapping matches count too, because each search resumes one character after the last hit. The
// tests use it where the exact number of messages matters, not just their presence.
int Count(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Every record gets the same vertex rectangle, so tests tell records apart by index, width and the
// x of the UV rectangle.
CharacterInfo Record(int index, float width, float uvX = 0.0f)
{
    CharacterInfo info;
    info.index = index;
    info.width = width;
    info.uv = Rectf(uvX, 0.5f, 0.1f, -0.1f);
    info.vert = Rectf(1, -2, 8, -10);
    return info;
}

// A static font of 12 pixels with 'A' (width 10) and 'a' (width 7).
Font* MakeStaticFont(Font* font)
{
    // A request for size 12 therefore counts as the font's own size, while 20 counts as an
    // override.
    font->m_FontSize = 12;
    // Kerning multiplies the stored widths, so the tests below expect 10 x 1.5 = 15 for 'A' and 7
    // x 1.5 = 10.5 for 'a'.
    font->m_Kerning = 1.5f;
    font->SetCharacterRects({Record('A', 10, 0.25f), Record('a', 7, 0.75f)});
    return font;
}

TEST_F(FontAsset, StaticFontsAnswerFromTheirTablesAndDropOverridesWithOneMessagePerCall)
{
    Font* font = MakeStaticFont(Make<Font>());
    Rectf vert;
    Rectf uv;
    // Starts as true so that the later check for false proves the query writes the flag even for a
    // static font.
    bool flipped = true;
    {
        CapturedReports reports;
        font->GetCharacterRenderInfo('A', 12, 0, vert, uv, flipped); // its own size: no override
        EXPECT_TRUE(reports.Empty());
    }
    EXPECT_EQ(uv.x, 0.25f);
    EXPECT_EQ(vert, Rectf(1, -2, 8, -10));
    EXPECT_FALSE(flipped);
    {
        CapturedReports reports;
        // The size 20 is dropped rather than scaled to: the answer is 10 x 1.5 = 15, the same as
        // at the font's own size.
        EXPECT_EQ(font->GetCharacterWidth('A', 20, 0), 15.0f) << "the ASCII slot, kerning applied";
        EXPECT_TRUE(font->HasCharacter('a', 0, Font::kStyleBold));
        // One message for the size override of the width query and one for the bold style of the
        // character query, so neither call may report twice or stay silent.
        EXPECT_EQ(Count(reports.Text(), "Font size and style overrides are only supported for dynamic fonts."), 2);
    }
    EXPECT_FALSE(font->HasCharacter('B'));
    EXPECT_EQ(font->GetCharacterWidth('B'), 0.0f);

    CapturedReports reports;
    // The setter must leave the names untouched as well as report, which the empty list below
    // confirms.
    font->SetFontNames({"Arial"});
    EXPECT_TRUE(reports.Contains("Font.names can only be set for dynamic fonts."));
    EXPECT_TRUE(font->GetFontNames().empty());
}

TEST_F(FontAsset, CaseConversionIndexOffsetAndLineSpacing)
{
    Font* font = MakeStaticFont(Make<Font>());
    font->m_ConvertCase = 1;
    EXPECT_EQ(font->GetCharacterWidth('a'), 15.0f) << "upper case: 'a' finds 'A'";
    font->m_ConvertCase = 2;
    EXPECT_EQ(font->GetCharacterWidth('A'), 10.5f) << "lower case: 'A' finds 'a'";
    // 0x141 cut to its low byte is 0x41, 'A', which the lower-case mode then turns into 'a'.
    EXPECT_EQ(font->CharacterToIndex(0x141), 'a') << "the low byte only";
    // 0xE9 is 233, and read as a signed byte that is 233 - 256 = -23. Callers must therefore
    // expect negative indices while case conversion is on.
    EXPECT_EQ(font->CharacterToIndex(0xE9), -23) << "a signed byte";
    font->m_ConvertCase = 0;
    EXPECT_EQ(font->CharacterToIndex(0x141), 0x141);

    // A record without an index takes its position; the offset shifts every code.
    font->m_AsciiStartOffset = 32;
    font->SetCharacterRects({Record(-1, 3), Record(-1, 4)});
    EXPECT_EQ(font->GetCharacterRects()[1].index, 1);
    // Code 33 less the offset 32 is index 1, the second record, whose width 4 x 1.5 gives 6.
    EXPECT_EQ(font->GetCharacterWidth(33), 6.0f);

    font->m_LineSpacing = 14.0f;
    EXPECT_EQ(font->GetLineSpacing(0), 14.0f);
    // Spacing scales with the requested size over the font's own: 14 x 24 / 12 = 28. A request of
    // 0 means the font's own size and leaves it at 14.
    EXPECT_EQ(font->GetLineSpacing(24), 28.0f);
    // With a font size of 0 the ratio would divide by zero, so the spacing must come back
    // unscaled.
    font->m_FontSize = 0;
    EXPECT_EQ(font->GetLineSpacing(24), 14.0f);
}

TEST_F(FontAsset, SizedRecordsAreFoundByIndexSizeAndStyleAndTheFirstOfAKeyStays)
{
    Font* font = Make<Font>();
    // This mode alone makes the font dynamic here; it has no font data or texture, so the records
    // added below are the only glyphs it can answer with.
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontSize = 16;
    font->AddCharacterInfo(Rectf(), Rectf(), 5, 'x', false, 24, 0);
    font->AddCharacterInfo(Rectf(), Rectf(), 6, 'x', true, 24, Font::kStyleItalic);
    font->AddCharacterInfo(Rectf(), Rectf(), 9, 'x', false, 24, 0); // the same key: dropped
    font->AddCharacterInfo(Rectf(), Rectf(), 7, 0x3A9, false, 0, 0);
    // Stored under the explicit size 16 and queried below with size 0, so both spellings of the
    // font's own size must lead to the same record.
    font->AddCharacterInfo(Rectf(), Rectf(), 8, 'y', false, 16, 0); // its own size: the ASCII slot
    EXPECT_EQ(font->GetCharacterWidth('x', 24, 0), 5.0f);
    EXPECT_EQ(font->GetCharacterWidth('x', 24, Font::kStyleItalic), 6.0f);
    EXPECT_EQ(font->GetCharacterWidth(0x3A9, 0, 0), 7.0f);
    EXPECT_EQ(font->GetCharacterWidth('y', 0, 0), 8.0f);
    // Size is part of the key: 'x' exists at 24, but that does not answer for 30.
    EXPECT_FALSE(font->HasCharacterInTexture('x', 30, 0));
    EXPECT_TRUE(font->HasCharacterInTexture('x', 24, 0));

    // A dynamic font has every character that is not a control character, asked or not.
    for (int code : {0, 9, 10, 31})
        EXPECT_FALSE(font->HasCharacter(code)) << code;
    for (int code : {32, int('z'), 0x4E2D, 0xFFFF})
        EXPECT_TRUE(font->HasCharacter(code)) << code;
}

TEST_F(FontAsset, TheStoredFormKeepsFieldsTruncatesTheSizeAndDropsDynamicGlyphs)
{
    Font* font = MakeStaticFont(Make<Font>());
    font->m_KerningValues[{65, 86}] = -1.5f;
    font->SetName("Headline");
    Font* read = Make<Font>();
    // Comparing with the full length shows that the reader consumes exactly what the writer
    // produced, with no bytes left over.
    ASSERT_EQ(ReadObjectBytes(*read, WriteObjectBytes(*font)), WriteObjectBytes(*font).size());
    read->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(read->GetCharacterRects().size(), 2u);
    // Needs both the record's width 7 and the kerning factor 1.5 to survive the round trip.
    EXPECT_EQ(read->GetCharacterWidth('a'), 10.5f);
    EXPECT_EQ(read->m_KerningValues.at({65, 86}), -1.5f);
    EXPECT_STREQ(read->GetName(), "Headline");

    // The size is stored as a float: 11.9 reads as 11, and sizes no font has read as 0.
    TypeTree tree;
    BuildTypeTree(*read, tree, 0);
    const TypeTree* sizeNode = FindTypeTreeByPath(tree, "m_FontSize");
    ASSERT_NE(sizeNode, nullptr);
    EXPECT_EQ(std::string(sizeNode->m_TypeName.c_str()), "float");
    // These paths and type names describe the stored layout, so changing a field's type or nesting
    // in the transfer code shows up here.
    for (const auto& [path, type] : {std::pair{"m_CharacterRects.Array.data", "CharacterInfo"},
                                     std::pair{"m_CharacterRects.Array.data.index", "unsigned int"},
                                     std::pair{"m_CharacterRects.Array.data.uv", "Rectf"},
                                     std::pair{"m_KerningValues.Array.data.first.first", "UInt16"},
                                     std::pair{"m_FallbackFonts.Array.data", "PPtr<Font>"},
                                     std::pair{"m_FontData.Array.data", "char"}})
    {
        const TypeTree* node = FindTypeTreeByPath(tree, path);
        ASSERT_NE(node, nullptr) << path;
        EXPECT_EQ(std::string(node->m_TypeName.c_str()), type) << path;
    }
    dynamic_array<uint8_t> bytes = WriteObjectBytes(*font);
    // m_FontSize sits after the font data's count (0 bytes): find 12.0f and patch it.
    const float twelve = 12.0f;
    size_t at = 0;
    // Steps by four bytes, which relies on the size being stored at a multiple of four. The first
    // match is taken, so no field stored earlier may hold 12.0f; the fixture's widths and
    // rectangles avoid that value.
    for (; at + 4 <= bytes.size(); at += 4)
        if (std::memcmp(bytes.data() + at, &twelve, 4) == 0)
            break;
    // When the search finds nothing, the offset stops too near the end and this fails before the
    // patching below could write out of bounds.
    ASSERT_LT(at + 4, bytes.size());
    // 1e30 does not fit an int, and converting such a float is undefined in C++, so the reader has
    // to check the range before it truncates.
    for (const auto& [stored, expected] : {std::pair{11.9f, 11}, std::pair{-3.0f, 0}, std::pair{1e30f, 0}})
    {
        std::memcpy(bytes.data() + at, &stored, 4);
        Font* damaged = Make<Font>();
        ReadObjectBytes(*damaged, bytes);
        EXPECT_EQ(damaged->m_FontSize, expected) << stored;
    }

    // A dynamic font writes no glyphs and rasterises anew after loading.
    Font* dynamic = MakeLiberationFont(16);
    ASSERT_TRUE(Cache(*dynamic, u"AB"));
    // Makes sure there were glyphs to drop; otherwise the empty list after reading would prove
    // nothing.
    ASSERT_EQ(dynamic->GetCharacterRects().size(), 2u);
    Font* again = Make<Font>();
    // No awake step follows, so the checks below see what reading alone restores.
    ReadObjectBytes(*again, WriteObjectBytes(*dynamic));
    EXPECT_TRUE(again->IsDynamic());
    EXPECT_TRUE(again->GetCharacterRects().empty());
    EXPECT_EQ(again->m_FontData.size(), dynamic->m_FontData.size());
    EXPECT_EQ(again->GetFontNames(), dynamic->GetFontNames());
}

TEST_F(FontAsset, ALegacyPixelScaleIsTakenFromTheTextureOrItsMaterial)
{
    // -scale / texture width: -10 over a 100-texel texture gives 0.1, so every glyph's quad is 10
    // units and its advance and the line spacing ten times as wide; without a texture the scale is 1.
    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(100, 4, kTexFormatAlpha8));
    for (const bool withTexture : {true, false})
    {
        Font* font = MakeStaticFont(Make<Font>());
        // The negative value selects the conversion during the awake step, which replaces it with
        // a positive scale.
        font->m_PixelScale = -10.0f;
        font->m_LineSpacing = 2.0f;
        if (withTexture)
            font->m_Texture = PPtr<Texture>(texture);
        font->AwakeAfterLoad(kAwakeReadOnMainThread);
        const float scale = withTexture ? 0.1f : 1.0f;
        EXPECT_FLOAT_EQ(font->m_PixelScale, scale);
        EXPECT_FLOAT_EQ(font->GetLineSpacing(), 2.0f / scale);
        EXPECT_FLOAT_EQ(font->GetCharacterRects()[0].width, 10.0f / scale);
        // The rectangle from the fixture is discarded, not scaled: (1, -2, 8, -10) becomes (0, 0,
        // 10, -10) with the texture and (0, 0, 1, -1) without it.
        EXPECT_EQ(font->GetCharacterRects()[0].vert, Rectf(0, 0, 1.0f / scale, -1.0f / scale));
    }
}

TEST_F(FontAsset, ADynamicFontWithoutNamesIsGivenArial)
{
    Font* font = Make<Font>();
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_Texture = Make<Texture2D>();
    // Must exist before the awake call, since the message is reported during it.
    CapturedReports reports;
    font->AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_TRUE(reports.Contains("Font does not contain font names!"));
    EXPECT_EQ(font->GetFontNames(), std::vector<std::string>{"Arial"});
}
} // namespace
