// The FreeType glue: faces from a font's bytes, the synthetic styles, the rendering modes, and
// damaged or empty font data.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Fonts/Tests/FontTestSupport.h"

namespace
{
using FontRasterizer = FontTest;

// The label total is read before the font is made, so the rise can only come from opening the face
// and whatever else MakeLiberationFont allocates under kMemFont.
TEST_F(FontRasterizer, TheLibraryAllocatesUnderTheFontLabel)
{
    const int64_t before = GetMemoryManager().GetLabelStats(kMemFont).bytes;
    Font* font = MakeLiberationFont(16);
    EXPECT_GT(GetMemoryManager().GetLabelStats(kMemFont).bytes, before) << "the face's memory";
    EXPECT_EQ(font->GetFontNames().front(), "Liberation Sans");
    EXPECT_EQ(font->GetFaceCache().count({"Liberation Sans", 0}), 1u);
}

TEST_F(FontRasterizer, RenderingModesGiveTheirFlagsAndModeTwoOnlyFullOrEmptyCoverage)
{
    // Each row holds a mode, the load flags expected for it and whether the mode is reported as
    // unknown. 7 and -1 lie on either side of the known range, and both must give the flags of
    // mode 0 together with the message.
    const struct
    {
        int mode;
        int32_t flags;
        bool reported;
    } kModes[] = {{0, 2, false}, {1, 0, false}, {2, 0x20000, false}, {3, 2, false}, {7, 2, true}, {-1, 2, true}};
    for (const auto& row : kModes)
    {
        // A new capture for each row keeps a message caused by one mode from counting for the
        // next.
        CapturedReports reports;
        EXPECT_EQ(GetLoadFlagsForRenderingMode(row.mode), row.flags) << row.mode;
        EXPECT_EQ(reports.Contains("Unknown font rendering mode."), row.reported) << row.mode;
    }

    Font* font = MakeLiberationFont(20);
    // The mode is changed on a font that is already awake, and RenderGlyph has to follow it from
    // then on. Further down the same font is switched back to 0 without being woken again.
    font->m_FontRenderingMode = 2;
    // Large monochrome glyphs too (their converted bitmaps were once scaled past a byte).
    for (const auto& [size, style] : {std::pair{0, 0}, std::pair{552, Font::kStyleItalic}, std::pair{90, Font::kStyleBold}})
    {
        const Font::RenderedGlyph mono = font->RenderGlyph('S', size, style);
        ASSERT_FALSE(mono.bitmap.empty());
        // The set reduces the bitmap to its distinct coverage values. Requiring exactly 0 and 255
        // also rules out a blank or completely filled bitmap.
        std::set<int> values(mono.bitmap.begin(), mono.bitmap.end());
        EXPECT_EQ(values, (std::set<int>{0, 255})) << size;
    }
    font->m_FontRenderingMode = 0;
    const Font::RenderedGlyph grey = font->RenderGlyph('S', 0, 0);
    std::set<int> greys(grey.bitmap.begin(), grey.bitmap.end());
    EXPECT_GT(greys.size(), 8u) << "anti-aliased";
    // The glyph rectangle runs downwards from its top edge, so its height is the negated row
    // count: 15 rows give -15.
    EXPECT_EQ(grey.vert.height, -static_cast<float>(grey.rows));
    EXPECT_GT(grey.advance, 8.0f);
}

TEST_F(FontRasterizer, SyntheticBoldWidensAndItalicShearsOnlyFacesWithoutThatStyle)
{
    Font* regular = MakeLiberationFont(40);
    const Font::RenderedGlyph plain = regular->RenderGlyph('I', 0, 0);
    const Font::RenderedGlyph bold = regular->RenderGlyph('I', 0, Font::kStyleBold);
    const Font::RenderedGlyph italic = regular->RenderGlyph('I', 0, Font::kStyleItalic);
    // Bold adds a quarter of the width, so a plain width of 8 expects 10, with 2 pixels allowed
    // for rounding. The row count must not change, as bold widens in one direction only.
    EXPECT_NEAR(bold.width, plain.width * 1.25, 2.0);
    EXPECT_EQ(bold.rows, plain.rows);
    EXPECT_NEAR(italic.width, plain.width + 0.25 * plain.rows, 3.0) << "sheared by a quarter of the height";

    // A bold face asked for bold is drawn as it is, and is found under its plain style too.
    Font* boldFace = MakeDynamicFont(ReadBytes(LiberationFile("LiberationSans-Bold.ttf")), 40);
    // One file fills two cache keys, so a request for the plain style finds the bold face and does
    // not search any further.
    EXPECT_EQ(boldFace->GetFaceCache().count({"Liberation Sans", Font::kStyleBold}), 1u);
    EXPECT_EQ(boldFace->GetFaceCache().count({"Liberation Sans", 0}), 1u);
    const Font::RenderedGlyph real = boldFace->RenderGlyph('I', 0, Font::kStyleBold);
    const Font::RenderedGlyph realPlain = boldFace->RenderGlyph('I', 0, 0);
    // Equal widths show that no synthetic widening is put on top of a face that is already bold.
    EXPECT_EQ(real.width, realPlain.width);
}

TEST_F(FontRasterizer, DamagedOrEmptyFontDataFallsBackToTheNamedFaces)
{
    std::vector<char> bytes = ReadBytes(LiberationFile("LiberationSans-Regular.ttf"));
    // A TrueType file starts with a 12-byte header and 16-byte table records, so 100 bytes end
    // inside the sixth record: the start looks valid but the tables are gone.
    std::vector<char> truncated(bytes.begin(), bytes.begin() + 100);
    std::vector<char> garbage(4096, '\x5A');
    for (std::vector<char>* data : {&truncated, &garbage})
    {
        CapturedReports reports;
        Font* font = MakeDynamicFont(*data, 16, {"Arial"});
        EXPECT_TRUE(reports.Contains("Failed to load font from memory"));
        // The cache may still be empty here or already hold a face under the requested name. What
        // it must not hold is an entry from the damaged data.
        EXPECT_TRUE(font->GetFaceCache().empty() || font->GetFaceCache().begin()->first.first == "Arial");
        // "Arial" is found among the installed files (Liberation Sans).
        ASSERT_TRUE(Cache(*font, u"Hi"));
        EXPECT_GT(font->GetCharacterWidth('H'), 5.0f);
    }
    CapturedReports reports;
    Font* empty = MakeDynamicFont({}, 16, {"Arial"});
    EXPECT_TRUE(reports.Empty()) << "no data: nothing to load, no message";
    EXPECT_EQ(empty->GetFontNames(), std::vector<std::string>{"Arial"});
}

// The bytes of a TrueType file whose table directory no longer names its 'name' table.
std::vector<char> WithoutNameTable(std::vector<char> bytes)
{
    // TrueType numbers are big-endian. The casts to uint8_t stop a negative char from spreading
    // its sign bits: the bytes 0x00 0x11 read as 17.
    const auto be16 = [&](size_t at) { return (static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]); };
    const int tables = be16(4);
    for (int i = 0; i < tables; ++i)
    {
        // Records follow the 12-byte header, 16 bytes each with the tag first, so record 2 starts
        // at byte 44. The new tag has the same length, which leaves every offset in the file
        // valid.
        char* tag = bytes.data() + 12 + 16 * i;
        if (std::memcmp(tag, "name", 4) == 0)
            std::memcpy(tag, "nome", 4);
    }
    return bytes;
}

TEST_F(FontRasterizer, AFaceWithoutAFamilyNameIsKeptUnderTheStandInName)
{
    CapturedReports reports;
    // The requested name matches no installed family, so the name expected at the front can only
    // come from loading the face.
    Font* font = MakeDynamicFont(WithoutNameTable(ReadBytes(LiberationFile("LiberationSans-Regular.ttf"))), 16, {"Nothing Like It"});
    if (reports.Contains("Failed to load font from memory"))
        GTEST_SKIP() << "this FreeType refuses a face without names";
    EXPECT_EQ(font->GetFontNames().front(), "Unreadeable font name.");
    EXPECT_EQ(font->GetFaceCache().count({"Unreadeable font name.", 0}), 1u);
    EXPECT_FALSE(font->RenderGlyph('a', 0, 0).bitmap.empty());
}
} // namespace
