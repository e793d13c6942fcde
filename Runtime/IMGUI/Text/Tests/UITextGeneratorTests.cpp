// The UI text generator over a real dynamic font (Liberation Sans): fit modes, anchors, pivots and
// the flip to y growing upwards.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Fonts/Tests/FontTestSupport.h"
#include "Runtime/IMGUI/Text/UITextGenerator.h"

namespace
{
class UITextGeneratorTest : public FontTest
{
protected:
    void SetUp() override
    {
        font = MakeLiberationFont(16);
        font->m_LineSpacing = std::floor(16.0f * 1.15f + 0.5f);
    }
    UITextSettings Settings(int mode, int anchor, Vector2f extents, Vector2f pivot = Vector2f(0.0f, 1.0f))
    {
        UITextSettings s;
        s.font = font;
        s.fontSize = 16;
        s.fitMode = mode;
        s.anchor = anchor;
        s.extents = extents;
        s.pivot = pivot;
        return s;
    }
    Font* font = nullptr;
};

TEST_F(UITextGeneratorTest, CountsExtentsAndTheFlipToYUp)
{
    TextGenerator g;
    // Mode 1: nothing limits the text and the extents become its own rounded size.
    ASSERT_TRUE(PopulateUIText(g, u"Hello\nyou", Settings(1, 0, Vector2f(10.0f, 10.0f))));
    EXPECT_EQ(g.vertexCount, 4 * 9);
    EXPECT_EQ(g.characters.size(), 10u);
    ASSERT_EQ(g.lines.size(), 2u);
    EXPECT_EQ(g.lines[1].startCharIdx, 6);
    EXPECT_GT(g.extentsWidth, 10.0f);
    EXPECT_EQ(g.extentsWidth, std::floor(g.extentsWidth));
    EXPECT_EQ(g.extentsHeight, std::floor(g.extentsHeight));
    // Pivot (0, 1) puts the box's top left on the origin: the text hangs below it (y up).
    EXPECT_LT(g.characters[6].cursorPos.y, g.characters[0].cursorPos.y);
    EXPECT_LE(g.characters[0].cursorPos.y, 0.0f);
    EXPECT_GE(g.characters[0].cursorPos.x, 0.0f);

    // Mode 0: the given box stays and the second line, beyond its height, is not produced.
    ASSERT_TRUE(PopulateUIText(g, u"Hello\nyou", Settings(0, 0, Vector2f(300.0f, 20.0f))));
    EXPECT_EQ(g.extentsWidth, 300.0f);
    EXPECT_EQ(g.extentsHeight, 20.0f);
    EXPECT_EQ(g.lines.size(), 1u);
    EXPECT_EQ(g.vertices[4 * 7].position, g.vertices[4 * 7 + 2].position); // "o" of "you": no area
}

TEST_F(UITextGeneratorTest, AnchorsAndPivotPlaceTheBox)
{
    TextGenerator g;
    const Vector2f box(200.0f, 100.0f);
    // Pivot (0.5, 0.5) centres the box on the origin: a centred text lies about x 0, and the upper
    // row starts at the box's top (y 50).
    ASSERT_TRUE(PopulateUIText(g, u"ab", Settings(0, 1, box, Vector2f(0.5f, 0.5f))));
    const float left = g.characters[0].cursorPos.x, right = g.characters[2].cursorPos.x;
    EXPECT_NEAR(left + right, 0.0f, 1.0f);
    EXPECT_NEAR(g.characters[0].cursorPos.y, 50.0f, 0.5f);
    // The lower row moves it down by the spare height; the right column ends at the box's edge.
    ASSERT_TRUE(PopulateUIText(g, u"ab", Settings(0, 8, box, Vector2f(0.5f, 0.5f))));
    EXPECT_LT(g.characters[0].cursorPos.y, 0.0f);
    EXPECT_NEAR(g.characters[2].cursorPos.x, 100.0f, 0.5f);

    // A box lower than one line: middle centre (4) behaves as upper centre (1).
    TextGenerator upper;
    ASSERT_TRUE(PopulateUIText(g, u"ab", Settings(0, 4, Vector2f(200.0f, 5.0f))));
    ASSERT_TRUE(PopulateUIText(upper, u"ab", Settings(0, 1, Vector2f(200.0f, 5.0f))));
    EXPECT_EQ(g.characters[0].cursorPos.y, upper.characters[0].cursorPos.y);
}

TEST_F(UITextGeneratorTest, BestFitShrinksAndGrowsAndNoFontPopulatesNothing)
{
    TextGenerator g;
    const std::u16string text = u"A rather long line of text";
    // Shrink (2): the first size whose layout fits the narrow box, smaller than the start size.
    ASSERT_TRUE(PopulateUIText(g, text, Settings(2, 0, Vector2f(120.0f, 20.0f))));
    const int shrunkHeight = g.lines.at(0).height;
    EXPECT_LT(shrunkHeight, 18);
    EXPECT_EQ(g.lines.size(), 1u);
    // Grow (3) in a big box: larger than the start size.
    ASSERT_TRUE(PopulateUIText(g, u"ab", Settings(3, 0, Vector2f(400.0f, 60.0f))));
    EXPECT_GT(g.lines.at(0).height, 18);
    // Shrinking that reaches size 0 produces nothing.
    EXPECT_FALSE(PopulateUIText(g, text, Settings(2, 0, Vector2f(1.0f, 1.0f))));
    EXPECT_FALSE(g.populated);

    UITextSettings none = Settings(0, 0, Vector2f(100.0f, 100.0f));
    none.font = nullptr;
    EXPECT_FALSE(PopulateUIText(g, u"x", none));
}
} // namespace
