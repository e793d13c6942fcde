// The styles' measures through the text cache with a real dynamic font, and the clip texture's
// texels.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Fonts/Tests/FontTestSupport.h"
#include "Runtime/IMGUI/Drawing/GUIDrawing.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/IMGUI/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The base teardown runs last, so the cached texts and the drawing hooks are gone before the font
// set-up they were used with is taken down.
class GUIStyleMeasureTest : public FontTest
{
protected:
    void TearDown() override
    {
        TextMeshGenerator::FlushAll();
        StopGUIDrawing();
        FontTest::TearDown();
    }
    GUIStyle StyleWithFont(int size)
    {
        Font* font = MakeLiberationFont(size);
        // Rounds 1.15 times the size to the nearest whole pixel: 16 gives 18.4, then floor(18.9) =
        // 18, the line height the tests below count on.
        font->m_LineSpacing = std::floor(static_cast<float>(size) * 1.15f + 0.5f);
        GUIStyle style;
        style.m_Font = PPtr<GUIStyleFontClass>(font->GetInstanceID());
        // These offsets add 4 + 6 = 10 to a width and 2 + 3 = 5 to a height, the 10 and 5 that
        // recur in the expectations.
        style.m_Padding = RectOffset(4, 6, 2, 3);
        return style;
    }
    static GUIContent Text(const char16_t* text)
    {
        GUIContent content;
        content.text = text;
        return content;
    }
};
} // namespace

TEST_F(GUIStyleMeasureTest, SizesArePaddedTextExtentsAndFixedSizesWin)
{
    GUIStyle style = StyleWithFont(16);
    const Vector2f one = CalcGUIStyleSize(style, Text(u"Play"));
    // The expected size comes from the generator's own extents, so the test holds whatever the
    // glyphs of the font measure.
    TextMeshGenerator* text = GetGUIStyleTextGenerator(style, Text(u"Play"), Rectf(), style.m_Normal.m_TextColor);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(one.x, text->GetExtents().width + 10.0f);
    EXPECT_EQ(one.y, text->GetExtents().height + 5.0f);
    EXPECT_GT(text->GetExtents().width, 20.0f);
    EXPECT_EQ(CalcGUIStyleSize(style, GUIContent()).y, 18.0f + 5.0f) << "an empty content is one line (18) high";
    style.m_FixedWidth = 50;
    style.m_FixedHeight = 20;
    // A fixed size replaces the whole measure and the padding is not added: 50 x 20, not 60 x 25.
    EXPECT_EQ(CalcGUIStyleSize(style, Text(u"Play")), Vector2f(50, 20));
}

TEST_F(GUIStyleMeasureTest, AWrappingStyleMayShrinkToThirtyTwoAndWrapsToItsWidth)
{
    GUIStyle style = StyleWithFont(16);
    style.m_WordWrap = true;
    const GUIContent longText = Text(u"a long line of words that wraps");
    float minWidth = 0, maxWidth = 0;
    CalcGUIStyleMinMaxWidth(style, longText, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 32.0f + 10.0f);
    EXPECT_GT(maxWidth, 150.0f);
    const float oneLine = CalcGUIStyleHeight(style, Text(u"a"), 400);
    // oneLine includes the vertical padding of 5, so it is taken off before doubling; a bare line
    // of 18 would make the bound 36.
    EXPECT_GT(CalcGUIStyleHeight(style, longText, 100), 2 * (oneLine - 5.0f)) << "wrapped at 100 it takes several lines";
}

TEST(GUIStyleFontTest, WithoutAnyFontMeasuresAreEmptyAndTheMissingFontIsReportedOnce)
{
    CapturedReports reports;
    GUIStyle style;
    style.m_Padding = RectOffset(1, 2, 3, 4);
    GUIContent content;
    content.text = u"no font";
    EXPECT_EQ(GetGUIStyleFont(style), nullptr);
    EXPECT_EQ(CalcGUIStyleSize(style, content), Vector2f(3, 7)) << "padding only";
    // Counted after both calls, so a second report from the measuring would fail here.
    EXPECT_EQ(reports.Console().size(), 1u) << reports.Text();
    EXPECT_TRUE(reports.Contains("Couldn't load default font or font material!")) << reports.Text();
}

TEST(GUIClipTextureTest, TheClipTextureIsTransparentExactlyOnItsBorder)
{
    Texture2D* clip = InitializeGUIClipTexture();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->GetDataWidth(), 16);
    const uint8_t* texels = clip->GetRawImageData();
    int transparent = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            EXPECT_EQ(texels[y * 16 + x], border ? 0 : 255) << x << "," << y;
            transparent += texels[y * 16 + x] == 0 ? 1 : 0;
        }
    // 16 x 16 texels less the opaque inner 14 x 14: 256 - 196 = 60.
    EXPECT_EQ(transparent, 60);
    EXPECT_EQ(InitializeGUIClipTexture(), clip) << "made once";
    StopGUIDrawing();
}
