// Sprite outlines from alpha: the opaque square, the smallest kept contour, rings with and without
// hole detection, growth by extrude, reduction, the mesh's area, coverage and winding, the tight
// rectangle and texture-coordinate rule, and bad input (null and unreadable textures, negative and
// empty rectangles). Also the matrix stack and the polygon path list that fills from outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Textures/MatrixStack.h"
#include "Runtime/Textures/PolygonPathList.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/SpriteOutline.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"

namespace
{
// Traces masks built from a coordinate predicate and compares the resulting paths, meshes and
// rectangles with values that can be worked out by hand. Mask and SpriteOver build the input and
// hand ownership to the fixture, so a test may return early from an ASSERT without leaking. The
// helpers below the fixture measure a result without relying on the code under test: SignedArea
// gives size and direction, InsidePolygon gives coverage. The graphics caps and the device are
// process-wide, so SetUp replaces them and TearDown puts back the caps and clears the device.
class SpriteOutlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are one global shared with the other tests in the process, so the whole
        // structure is kept rather than the single field changed below.
        m_SavedCaps = gGraphicsCaps;
        // With this value a sprite divides its texture coordinates by the texture's own size, even
        // when that is not a power of two. The widths 63, 65 and 100 used below are such sizes.
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Sprites refer to textures, so they go first, and both go while the device is still set.
        // The device is cleared only after that.
        for (Sprite* sprite : m_Sprites)
            Object::DestroySingleObject(sprite);
        for (Texture2D* texture : m_Textures)
            Object::DestroySingleObject(texture);
        SetGfxDevice(nullptr);
        // Restored last, so the destruction above still runs under the caps the objects were made
        // with.
        gGraphicsCaps = m_SavedCaps;
    }
    // A texture whose pixel (x, y) is opaque where solid(x, y), clear elsewhere.
    template <class Solid>
    Texture2D* Mask(int width, int height, Solid solid)
    {
        // Stored before the first check, so the texture is destroyed in TearDown even if setting
        // it up fails.
        m_Textures.push_back(ProduceTexture2D());
        Texture2D* texture = m_Textures.back();
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32));
        std::vector<uint8_t> rgba;
        // Rows are the outer loop, so pixel (x, y) lands at index y * width + x. The colour is
        // white everywhere and only alpha carries the shape.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgba.insert(rgba.end(), {255, 255, 255, static_cast<uint8_t>(solid(x, y) ? 255 : 0)});
        // The last argument counts pixels, not bytes: a 4 x 4 mask passes 16 while the buffer
        // holds 64 bytes.
        EXPECT_TRUE(texture->SetPixels32(0, rgba.data(), static_cast<size_t>(width * height)));
        return texture;
    }
    // A sprite over rect of texture.
    Sprite& SpriteOver(Texture2D* texture, float pixelsPerUnit, const Rectf& rect, const Vector2f& offset = Vector2f(0, 0))
    {
        // Classes are registered once per process, while this helper runs many times, so the
        // existing record is looked up first. Registration has to come before the class
        // initialization that uses it, and both before the Produce call.
        if (Object::ClassIDToClassRecord(Sprite::kClassID) == nullptr)
        {
            RegisterClassCallbacks(Sprite::kClassID, &Sprite::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
        m_Sprites.push_back(static_cast<Sprite*>(Object::Produce(Sprite::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
        Sprite& sprite = *m_Sprites.back();
        // The texture may be null here; the test of meshes that cannot be made uses that for a
        // sprite without a texture.
        sprite.GetRenderData().texture = PPtr<Texture2D>(texture);
        sprite.SetPixelsToUnits(pixelsPerUnit);
        sprite.SetRect(rect);
        sprite.SetOffset(offset);
        return sprite;
    }
    // The rectangle that takes in the full texture, in texels from its corner.
    static SpriteOutlineRect Whole(const Texture2D* texture)
    {
        return {0, 0, static_cast<float>(texture->GetDataWidth()), static_cast<float>(texture->GetDataHeight())};
    }

    GraphicsCaps m_SavedCaps;
    // Held by value while SetGfxDevice keeps its address, so TearDown must clear the device before
    // the fixture goes away.
    GfxNullDevice m_Device;
    std::vector<Texture2D*> m_Textures;
    std::vector<Sprite*> m_Sprites;
};

// The shoelace sum, halved: positive for a counter-clockwise polygon with y up, negative for a
// clockwise one. The square (0,0), (4,0), (4,4), (0,4) adds 0 + 8 + 8 + 0 = 16. An empty polygon
// gives 0.
double SignedArea(const std::vector<Vector2f>& polygon)
{
    double area = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const Vector2f& a = polygon[i];
        // The modulo joins the last point back to the first; without that closing edge the sum
        // would depend on where the polygon starts.
        const Vector2f& b = polygon[(i + 1) % polygon.size()];
        area += 0.5 * (static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x);
    }
    return area;
}

// Counts how many edges a ray from (x, y) towards greater x crosses; an odd number means inside.
// The direction of the polygon does not matter, so solid outlines and holes can both be asked. An
// empty polygon is never entered by the loop and gives false.
bool InsidePolygon(const std::vector<Vector2f>& polygon, float x, float y)
{
    bool inside = false;
    // Comparing both ends with the same strict test makes a vertex lying on the ray count for one
    // side only. It also skips horizontal edges, so the division by the difference in y never sees
    // zero.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        if ((polygon[i].y > y) != (polygon[j].y > y) &&
            x < (polygon[j].x - polygon[i].x) * (y - polygon[i].y) / (polygon[j].y - polygon[i].y) + polygon[i].x)
            inside = !inside;
    return inside;
}

// Local units are (texel - rect centre - offset) / pixels per unit. With the centre at 2 and the
// offset at -2, texel 0 becomes 0 and texel 4 becomes 4, so exact comparison of floats is
// possible.
TEST_F(SpriteOutlineTest, AnOpaqueSquareGivesTheSquareItselfInEveryOutput)
{
    Texture2D* texture = Mask(4, 4, [](int, int) { return true; });
    SpriteOutlinePaths outlines;
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    SpriteOutlineRect tight;
    SpriteUVTransform uv;
    // One pixel per unit and the origin at the corner, so local units are corner-grid units.
    GenerateSpriteOutline(texture, 1.0f, Whole(texture), Vector2f(-2, -2), 0.5f, 0, false, 0, kSpriteOutlineVertexRemoval, &outlines,
                          &vertices, &indices, &tight, &uv);
    ASSERT_EQ(outlines.size(), 1u);
    const std::vector<Vector2f>& square = outlines[0];
    ASSERT_EQ(square.size(), 4u);
    // (0,0), (4,0), (4,4), (0,4) in cyclic order, counter-clockwise.
    size_t start = 0;
    // The corner a trace starts from is not part of the contract, so the test looks for (0,0) and
    // compares cyclically from there. If no point matches, start reaches 4 and the next assertion
    // stops the test.
    while (start < 4 && !(square[start] == Vector2f(0, 0)))
        ++start;
    ASSERT_LT(start, 4u);
    const Vector2f expected[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(square[(start + i) % 4], expected[i]) << i;

    EXPECT_EQ(tight.x, 0.0f);
    EXPECT_EQ(tight.y, 0.0f);
    EXPECT_EQ(tight.width, 4.0f);
    EXPECT_EQ(tight.height, 4.0f);
    // The transform holds a scale and a shift per axis: texel = local * scale + shift. Local units
    // equal texels here, which makes the scale 1 and both shifts 0.
    EXPECT_EQ(uv.x, 1.0f);
    EXPECT_EQ(uv.y, 0.0f);
    EXPECT_EQ(uv.w, 0.0f);

    // Two triangles covering the square, each wound clockwise.
    ASSERT_EQ(indices.size(), 6u);
    // Four vertices for six indices: the two triangles share the corners of the diagonal rather
    // than repeating them.
    ASSERT_EQ(vertices.size(), 4u);
    double area = 0.0;
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const Vector3f& a = vertices[indices[t]].pos;
        const Vector3f& b = vertices[indices[t + 1]].pos;
        const Vector3f& c = vertices[indices[t + 2]].pos;
        // Negative for a clockwise triangle. Each half of the square gives -8, and subtracting
        // both brings the total to +16.
        const double signedArea = 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        EXPECT_LT(signedArea, 0.0) << "clockwise";
        area -= signedArea;
    }
    EXPECT_DOUBLE_EQ(area, 16.0);
}

// The outline is grown before it is traced, so a solid texture would come out too large unless the
// growth were cut off at the rectangle. Each width must therefore return its own bounds, also
// where the last column sits just before, on or just after a word boundary.
TEST_F(SpriteOutlineTest, OpaqueRectanglesAcrossWordBoundariesGiveTheirOwnBounds)
{
    // Widths around the 64-column words of the grids, grown by 1 and by 3 pixels.
    for (int width : {63, 64, 65, 128})
        for (unsigned extrude : {0u, 3u})
        {
            SCOPED_TRACE(testing::Message() << width << " extrude " << extrude);
            Texture2D* texture = Mask(width, 6, [](int, int) { return true; });
            // The mesh outputs are passed as null in the call below, which asks for the paths and
            // the tight rectangle alone.
            SpriteOutlinePaths outlines;
            SpriteOutlineRect tight;
            // An offset of minus half the size puts the local origin at the corner for every
            // width: at 63, texel 63 gives 63 - 31.5 + 31.5 = 63.
            GenerateSpriteOutline(texture, 1.0f, Whole(texture), Vector2f(-width * 0.5f, -3.0f), 1.0f, 0, false, extrude,
                                  kSpriteOutlineVertexRemoval, &outlines, nullptr, nullptr, &tight);
            ASSERT_EQ(outlines.size(), 1u);
            EXPECT_EQ(tight.width, static_cast<float>(width));
            EXPECT_EQ(tight.height, 6.0f);
            // Matching bounds alone would allow a bevelled corner. Requiring both coordinates of
            // every point to lie on an edge of the rectangle leaves just its corners.
            for (const Vector2f& point : outlines[0])
            {
                EXPECT_TRUE(point.x == 0.0f || point.x == static_cast<float>(width)) << point.x;
                EXPECT_TRUE(point.y == 0.0f || point.y == 6.0f) << point.y;
            }
        }
}

// One opaque pixel covers one cell and gives no path; a 2 x 2 block covers four and is kept, which
// pins the limit from both sides.
TEST_F(SpriteOutlineTest, ContoursBelowFourCellsAreDroppedAndTheDefaultSpriteUnitsApply)
{
    const struct
    {
        int side;
        size_t paths;
    } cases[] = {{1, 0}, {2, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        Texture2D* texture = Mask(c.side, c.side, [](int, int) { return true; });
        // The outputs start with recognizable contents. Three old paths must be replaced even when
        // no new one is found, while the single vertex shows whether the mesh was touched.
        SpriteOutlinePaths outlines(3);
        SpriteOutlineRect tight{9, 9, 9, 9};
        std::vector<SpriteVertex> vertices(1);
        std::vector<uint16_t> indices(1);
        GenerateSpriteOutline(texture, 100.0f, Whole(texture), Vector2f(0, 0), 1.0f, 0, false, 0, kSpriteOutlineVertexRemoval, &outlines,
                              &vertices, &indices, &tight);
        EXPECT_EQ(outlines.size(), c.paths);
        if (c.paths == 0)
        {
            // Started at 9, so a width of 1 proves the rectangle was written, here with the size
            // of the 1 x 1 texture.
            EXPECT_EQ(tight.width, 1.0f) << "(0, 0, w, h) without a path";
            EXPECT_EQ(vertices.size(), 1u) << "the mesh is left as it was";
        }
        else
        {
            // Around the centre, in units of 100 pixels.
            for (const Vector2f& point : outlines[0])
            {
                // The 2 x 2 square reaches one pixel to each side of its centre, and 1 / 100 =
                // 0.01. The absolute value accepts either side.
                EXPECT_FLOAT_EQ(std::fabs(point.x), 0.01f);
                EXPECT_FLOAT_EQ(std::fabs(point.y), 0.01f);
            }
        }
    }
}

// The same ring is traced twice. Without hole detection the hole is filled and the mesh has the
// full 256 square units; with it, a second path running the other way cuts the middle out.
TEST_F(SpriteOutlineTest, ARingKeepsItsHoleOnlyWithHoleDetection)
{
    // A 16 x 16 solid square with an 8 x 8 hole in the middle.
    Texture2D* texture = Mask(16, 16, [](int x, int y) { return !(x >= 4 && x < 12 && y >= 4 && y < 12); });
    for (bool holes : {false, true})
    {
        SCOPED_TRACE(holes);
        SpriteOutlinePaths outlines;
        std::vector<SpriteVertex> vertices;
        std::vector<uint16_t> indices;
        GenerateSpriteOutline(texture, 1.0f, Whole(texture), Vector2f(-8, -8), 1.0f, 0, holes, 0, kSpriteOutlineVertexRemoval, &outlines,
                              &vertices, &indices);
        // The checks below index outlines[1] when holes are on, so a wrong count must stop the
        // test here. They also rely on the solid boundary coming first.
        ASSERT_EQ(outlines.size(), holes ? 2u : 1u);
        EXPECT_GT(SignedArea(outlines[0]), 0.0) << "the solid boundary runs counter-clockwise";
        // Mesh area: with the hole, the ring minus a hole at most as big as the hole (it is shrunk
        // towards its inside, never grown into solid pixels).
        double area = 0.0;
        for (size_t t = 0; t < indices.size(); t += 3)
        {
            const Vector3f& a = vertices[indices[t]].pos;
            const Vector3f& b = vertices[indices[t + 1]].pos;
            const Vector3f& c = vertices[indices[t + 2]].pos;
            // Mesh triangles run clockwise, so subtracting their signed areas gives a positive
            // total.
            area -= 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        }
        if (holes)
        {
            EXPECT_LT(SignedArea(outlines[1]), 0.0) << "the hole runs the other way round";
            // A hole of exactly 8 x 8 leaves 256 - 64 = 192. A shrunken hole leaves more, and an
            // area of 256 would mean the hole was lost.
            EXPECT_GE(area, 256.0 - 64.0);
            EXPECT_LT(area, 256.0);
        }
        else
        {
            EXPECT_DOUBLE_EQ(area, 256.0);
        }
        // Every solid pixel's centre lies inside the outer outline and outside the hole.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (!(x >= 4 && x < 12 && y >= 4 && y < 12))
                {
                    // Pixel centres lie half a unit off the grid lines, away from the
                    // axis-parallel edges where the crossing test could go either way. The offset
                    // of -8 makes local units equal to texels.
                    const float px = x + 0.5f, py = y + 0.5f;
                    EXPECT_TRUE(InsidePolygon(outlines[0], px, py)) << x << "," << y;
                    if (holes)
                    {
                        // The ring must not lose solid pixels to the hole, so their centres have
                        // to stay outside the hole's own polygon.
                        EXPECT_FALSE(InsidePolygon(outlines[1], px, py)) << x << "," << y;
                    }
                }
    }
}

TEST_F(SpriteOutlineTest, AnIslandInAHoleIsTracedAsASolidRegionOfItsOwn)
{
    // A 24 x 24 square, a 16 x 16 hole in it and an 8 x 8 island in the hole.
    Texture2D* texture = Mask(24, 24, [](int x, int y) {
        // The three nested squares leave bands 4 pixels wide between them, so no two boundaries
        // touch.
        const bool inHole = x >= 4 && x < 20 && y >= 4 && y < 20;
        const bool onIsland = x >= 8 && x < 16 && y >= 8 && y < 16;
        return !inHole || onIsland;
    });
    SpriteOutlinePaths outlines;
    GenerateSpriteOutline(texture, 1.0f, Whole(texture), Vector2f(-12, -12), 1.0f, 0, true, 0, kSpriteOutlineVertexRemoval, &outlines);
    ASSERT_EQ(outlines.size(), 3u);
    int solid = 0, holes = 0;
    for (const std::vector<Vector2f>& outline : outlines)
        (SignedArea(outline) > 0.0 ? solid : holes) += 1;
    EXPECT_EQ(solid, 2);
    EXPECT_EQ(holes, 1);
    // The island's centre is inside all three polygons (outer, hole, island).
    int around = 0;
    // Each polygon is tested alone, so nesting adds up to 3 instead of cancelling out as it would
    // in one combined crossing count.
    for (const std::vector<Vector2f>& outline : outlines)
        around += InsidePolygon(outline, 12.0f, 12.0f) ? 1 : 0;
    EXPECT_EQ(around, 3);
}

// A negative detail lets the generator choose. The hole takes 4 of 256 pixels, about 1.6 percent,
// so only the outer path is left although hole detection is on.
TEST_F(SpriteOutlineTest, AnAutomaticDetailDropsSmallHoles)
{
    // A 2 x 2 hole in a 16 x 16 square: well under a quarter of the area.
    Texture2D* texture = Mask(16, 16, [](int x, int y) { return !(x >= 7 && x < 9 && y >= 7 && y < 9); });
    SpriteOutlinePaths outlines;
    GenerateSpriteOutline(texture, 1.0f, Whole(texture), Vector2f(0, 0), -1.0f, 0, true, 0, kSpriteOutlineVertexRemoval, &outlines);
    EXPECT_EQ(outlines.size(), 1u);
}

// Reducing an outline may cut vertices but must not cut off opaque pixels. The same disc is traced
// at falling detail; the vertex count may not rise, and every opaque pixel centre must stay
// inside.
TEST_F(SpriteOutlineTest, ADiscCoversEveryOpaquePixelAtEveryDetailAndFewerVerticesWithLess)
{
    // Pixel coordinates are indices here, so the centre 31.5 is the point (32, 32) on the corner
    // grid. The radius 26 leaves clear pixels on every side for the outline to move into.
    Texture2D* texture = Mask(64, 64, [](int x, int y) { return (x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) < 26.0 * 26.0; });
    // The largest value, so the first and most detailed pass meets the comparison whatever its
    // count.
    size_t previous = SIZE_MAX;
    std::vector<size_t> counts;
    // The order matters: each pass is compared with the one before it, so detail has to fall from
    // pass to pass.
    for (float detail : {1.0f, 0.5f, 0.0f})
    {
        SCOPED_TRACE(detail);
        SpriteOutlinePaths outlines;
        GenerateSpriteOutline(texture, 1.0f, Whole(texture), Vector2f(-32, -32), detail, 0, false, 0, kSpriteOutlineVertexRemoval, &outlines);
        ASSERT_EQ(outlines.size(), 1u);
        EXPECT_LE(outlines[0].size(), previous);
        EXPECT_GE(outlines[0].size(), 3u);
        previous = outlines[0].size();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if ((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) < 26.0 * 26.0)
                {
                    // A fatal assertion, so a badly placed outline reports its first uncovered
                    // pixel and stops instead of listing thousands.
                    ASSERT_TRUE(InsidePolygon(outlines[0], x + 0.5f, y + 0.5f)) << x << "," << y;
                }
        counts.push_back(outlines[0].size());
    }
    // The loop accepts equal counts, so this line is what proves that lowering the detail has an
    // effect.
    EXPECT_LT(counts.back(), counts.front()) << "detail 0 keeps fewer vertices than detail 1";
    // Detail 0 leaves four vertices, which the clip to the bounds may cut into at most eight more.
    EXPECT_LE(counts.back(), 12u) << counts.front();
}

TEST_F(SpriteOutlineTest, ExtrudeGrowsTheOutlineUpToThirtyTwoPixels)
{
    // One opaque pixel block in the middle of a large clear texture.
    Texture2D* texture = Mask(100, 100, [](int x, int y) { return x >= 48 && x < 52 && y >= 48 && y < 52; });
    const struct
    {
        unsigned extrude;
        // The growth expected for each extrude: zero still grows by one pixel, 5 is taken as given
        // and 40 is limited to 32. The expected widths are 4 + 2 + 2 = 8, 4 + 10 + 2 = 16 and 4 +
        // 64 + 2 = 70. The block has 48 clear pixels on each side, so the largest growth is not
        // cut by the texture's edge.
        float grow;
    } cases[] = {{0, 1}, {5, 5}, {40, 32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extrude);
        SpriteOutlineRect tight;
        SpriteOutlinePaths outlines;
        GenerateSpriteOutline(texture, 1.0f, Whole(texture), Vector2f(0, 0), 1.0f, 0, false, c.extrude, kSpriteOutlineVertexRemoval, &outlines,
                              nullptr, nullptr, &tight);
        ASSERT_EQ(outlines.size(), 1u);
        // The grown diamond's extent in x: 4 pixels plus the growth on both sides, plus the push.
        EXPECT_NEAR(tight.width, 4.0f + 2.0f * c.grow + 2.0f, 1.5f);
    }
}

// Two kinds of rectangle: one that overlaps the texture in part is clipped and traced, one that
// has nothing left after clipping returns before it writes anything.
TEST_F(SpriteOutlineTest, ANegativeOrEmptyRectangleNeverReadsOutsideAndEmptyOnesChangeNothing)
{
    Texture2D* texture = Mask(8, 8, [](int, int) { return true; });
    // Starting left of and below the texture: clipped to it.
    SpriteOutlinePaths outlines;
    // The result is checked through the transform and not in local units, so the test need not
    // know which centre the clipped rectangle uses.
    SpriteUVTransform uv;
    GenerateSpriteOutline(texture, 1.0f, SpriteOutlineRect{-4, -4, 8, 8}, Vector2f(0, 0), 1.0f, 0, false, 0, kSpriteOutlineVertexRemoval,
                          &outlines, nullptr, nullptr, nullptr, &uv);
    ASSERT_EQ(outlines.size(), 1u);
    // The crop is texels 0..4 of each axis; the rule maps the outline's corners onto exactly them.
    float low = 100.0f, high = -100.0f;
    for (const Vector2f& point : outlines[0])
    {
        // Scale and shift turn the local x back into a texel. The starting values lie outside the
        // 8 texels, so any point replaces them.
        low = std::min(low, uv.x * point.x + uv.y);
        high = std::max(high, uv.x * point.x + uv.y);
    }
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 4.0f);

    // In order: no width, a negative height, a rectangle past the far corner of the 8 x 8 texture,
    // and one that ends at -16, left of it.
    const SpriteOutlineRect empties[] = {{0, 0, 0, 8}, {0, 0, 8, -1}, {10, 10, 4, 4}, {-20, 0, 4, 4}};
    for (const SpriteOutlineRect& rect : empties)
    {
        SCOPED_TRACE(rect.x);
        // Two paths and sevens stand in the outputs beforehand. An early return keeps them, while
        // clearing or writing a zero rectangle would show.
        SpriteOutlinePaths untouched(2);
        SpriteOutlineRect tight{7, 7, 7, 7};
        GenerateSpriteOutline(texture, 1.0f, rect, Vector2f(0, 0), 1.0f, 0, false, 0, kSpriteOutlineVertexRemoval, &untouched, nullptr, nullptr,
                              &tight);
        EXPECT_EQ(untouched.size(), 2u);
        EXPECT_EQ(tight.x, 7.0f);
    }
}

// The outputs hold old data before each call. A null texture and a texture without CPU pixels must
// both leave it in place, and the second must also tell the user why.
TEST_F(SpriteOutlineTest, AMissingOrUnreadableTextureLeavesTheOutputs)
{
    SpriteOutlinePaths outlines(2);
    GenerateSpriteOutline(nullptr, 1.0f, SpriteOutlineRect{0, 0, 4, 4}, Vector2f(0, 0), 1.0f, 0, false, 0, kSpriteOutlineVertexRemoval,
                          &outlines);
    EXPECT_EQ(outlines.size(), 2u);

    Texture2D* texture = Mask(4, 4, [](int, int) { return true; });
    texture->Apply(false, true); // uploaded, CPU copy dropped
    // Capturing starts after the texture is prepared, so the messages looked at belong to the
    // generator.
    CapturedReports reports;
    std::vector<SpriteVertex> vertices(3);
    std::vector<uint16_t> indices(3);
    GenerateSpriteOutline(texture, 1.0f, SpriteOutlineRect{0, 0, 4, 4}, Vector2f(0, 0), 1.0f, 0, false, 0, kSpriteOutlineVertexRemoval,
                          &outlines, &vertices, &indices);
    EXPECT_TRUE(reports.Contains("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture "
                                 "readable?"));
    // Still the two paths from the start, now after two failed calls.
    EXPECT_EQ(outlines.size(), 2u);
    EXPECT_EQ(vertices.size(), 3u);

    // The path list empties itself and stays empty.
    PolygonPathList list;
    list.GenerateFromSprite(SpriteOver(texture, 100.0f, Rectf(0, 0, 4, 4)), Vector2f(0, 0), 1.0f, 0, false);
    EXPECT_EQ(list.GetPathCount(), 0);
}

// Runs the other reduction method on one disc at two details. Only the vertex counts are compared:
// fewer at 0.3 than at 1, and never below the three a polygon needs.
TEST_F(SpriteOutlineTest, SpanSplittingKeepsTheFarthestVertices)
{
    Texture2D* texture = Mask(32, 32, [](int x, int y) { return (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) < 14.0 * 14.0; });
    SpriteOutlinePaths full, reduced;
    GenerateSpriteOutline(texture, 1.0f, Whole(texture), Vector2f(0, 0), 1.0f, 0, false, 0, kSpriteOutlineSpanSplitting, &full);
    GenerateSpriteOutline(texture, 1.0f, Whole(texture), Vector2f(0, 0), 0.3f, 0, false, 0, kSpriteOutlineSpanSplitting, &reduced);
    ASSERT_EQ(full.size(), 1u);
    ASSERT_EQ(reduced.size(), 1u);
    EXPECT_LT(reduced[0].size(), full[0].size());
    EXPECT_GE(reduced[0].size(), 3u);
}

// A new stack already has depth 1, so fifteen saved matrices bring it to 16. The test covers the
// order of restoring, a Pop with nothing saved and a Push with no room.
TEST(MatrixStackTest, FifteenMatricesAreSavedAndRestoredInOrder)
{
    CapturedReports reports;
    MatrixStack stack;
    Matrix4x4f a = Matrix4x4f::identity(), b = Matrix4x4f::identity();
    a.SetPosition(Vector3f(1, 2, 3));
    b.SetPosition(Vector3f(4, 5, 6));
    stack.Push(a);
    stack.Push(b);
    stack.Pop();
    // A Pop makes the most recently saved matrix the top again: first b with x = 4, then a with x
    // = 1.
    EXPECT_EQ(stack.GetTop().GetPosition().x, 4.0f);
    stack.Pop();
    EXPECT_EQ(stack.GetTop().GetPosition().x, 1.0f);
    EXPECT_FALSE(reports.Contains("Matrix stack"));

    stack.Reset();
    // With nothing saved, Pop reports and leaves the identity on top. The depth does not drop
    // below 1, or the fifteen pushes that follow would end at 15.
    stack.Pop();
    EXPECT_TRUE(reports.Contains("Matrix stack empty"));
    EXPECT_EQ(stack.GetTop().GetPosition().x, 0.0f);
    EXPECT_EQ(stack.GetTop()[0], 1.0f) << "the identity";

    for (int i = 0; i < 15; ++i)
        stack.Push(a);
    // Reports add up in the one capture, so the absence of the message has to be checked before
    // the push that causes it.
    EXPECT_FALSE(reports.Contains("full depth"));
    EXPECT_EQ(stack.GetDepth(), 16);
    stack.Push(b);
    EXPECT_TRUE(reports.Contains("Matrix stack full depth reached"));
    // The refused matrix is not counted: the depth stays at 16.
    EXPECT_EQ(stack.GetDepth(), 16);
}

// Follows the limits of SetPath: a new list has one four-point path, an empty list accepts index 0
// by growing, and any other index must already exist.
TEST(PolygonPathListTest, PathsAreSetInsideTheListOnly)
{
    CapturedReports reports;
    PolygonPathList list;
    ASSERT_EQ(list.GetPathCount(), 1);
    EXPECT_EQ(list.GetPath(0).size(), 4u);
    EXPECT_EQ(list.GetPath(0)[1], Vector2f(-1, 1));

    list.SetPathCount(0);
    list.SetPath(0, {{0, 0}, {1, 0}, {1, 1}});
    EXPECT_EQ(list.GetPathCount(), 1) << "index 0 on an empty list makes one path";
    // Growing the list keeps path 0 and adds an empty path 1.
    list.SetPathCount(2);
    EXPECT_TRUE(list.GetPath(1).empty());
    // One index below the range and one just past its end; with two paths the valid ones are 0 and
    // 1. A refused call must not make the list longer.
    for (int bad : {-1, 2})
    {
        list.SetPath(bad, {{5, 5}});
        EXPECT_EQ(list.GetPathCount(), 2);
    }
    EXPECT_EQ(reports.Text().find("Failed setting path. Index is out of bounds.") != std::string::npos, true);
    list.SetPath(1, {{2, 2}});
    EXPECT_EQ(list.GetPath(1)[0], Vector2f(2, 2));
}

// The 4 x 4 sprite lies around its centre, from -2 to 2 on both axes. Adding (10, 20) gives 8 and
// 12 in x, 18 and 22 in y.
TEST_F(SpriteOutlineTest, APathListFillsFromASpriteAndMovesByTheOffset)
{
    Texture2D* texture = Mask(4, 4, [](int, int) { return true; });
    PolygonPathList list;
    list.GenerateFromSprite(SpriteOver(texture, 1.0f, Rectf(0, 0, 4, 4)), Vector2f(10, 20), 1.0f, 0, false);
    ASSERT_EQ(list.GetPathCount(), 1);
    for (const Vector2f& point : list.GetPath(0))
    {
        EXPECT_TRUE(point.x == 8.0f || point.x == 12.0f) << point.x;
        EXPECT_TRUE(point.y == 18.0f || point.y == 22.0f) << point.y;
    }
}
TEST_F(SpriteOutlineTest, ASpriteTracesItsOwnRectAndTakesItsOwnExtrudeWhenAskedTo)
{
    // A 4 x 4 block at texels 48..51, the centre of the sprite's 20 x 20 rect.
    Texture2D* texture = Mask(100, 100, [](int x, int y) { return x >= 48 && x < 52 && y >= 48 && y < 52; });
    // The rect runs from 40 to 60, so the block's centre, 50, is also the rect's centre and the
    // outline should be symmetric about 0.
    Sprite& sprite = SpriteOver(texture, 2.0f, Rectf(40, 40, 20, 20));
    sprite.SetExtrude(5);
    // The lambda returns nothing, as the fatal assertion inside requires. That assertion leaves
    // only the lambda, so the callers' values are initialized to 0 and not left undefined on
    // failure.
    const auto extent = [&sprite](int extrude, float& low, float& high) {
        SpriteOutlinePaths outlines;
        sprite.GenerateOutline(1.0f, 0, false, outlines, extrude);
        ASSERT_EQ(outlines.size(), 1u);
        low = 100.0f, high = -100.0f;
        for (const Vector2f& point : outlines[0])
            low = std::min(low, point.x), high = std::max(high, point.x);
    };
    float ownLow = 0, ownHigh = 0, fiveLow = 0, fiveHigh = 0, oneLow = 0, oneHigh = 0;
    // Minus one asks for the sprite's own extrude, 5 here, so this result must equal the explicit
    // 5 below.
    extent(-1, ownLow, ownHigh);
    extent(5, fiveLow, fiveHigh);
    extent(0, oneLow, oneHigh);
    EXPECT_EQ(ownLow, fiveLow);
    EXPECT_EQ(ownHigh, fiveHigh);
    // The rect is 20 pixels wide, or 10 units at 2 pixels per unit. An extrude of 5 gives about 4
    // + 10 + 2 = 16 pixels, or 8 units, which still fits.
    EXPECT_LT(ownHigh - ownLow, 10.0f) << "within the rect, in units of 2 pixels";
    EXPECT_GT(ownHigh - ownLow, oneHigh - oneLow);
    EXPECT_EQ(ownLow, -ownHigh) << "around the rect's centre";
}

// Twice the signed area of triangle a, b, p.
float SpriteEdgeSide(const Vector2f& a, const Vector2f& b, const Vector2f& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Checks a tight mesh from end to end. The triangles are rebuilt in texels from the texture
// coordinates, tested against the mask pixel by pixel, and then compared with the vertex
// positions, so an error in either set of coordinates shows.
TEST_F(SpriteOutlineTest, ATightMeshCoversTheOpaquePixelsOfTheRectInTextureCoordinates)
{
    // Two discs side by side in a 64 x 32 texture; the sprite is the right half.
    const auto solid = [](int x, int y) {
        // Columns below 32 belong to the left disc, the others to the right one. The left disc is
        // there to be excluded.
        const float cx = x < 32 ? 15.5f : 47.5f;
        return (x - cx) * (x - cx) + (y - 15.5f) * (y - 15.5f) < 11.0f * 11.0f;
    };
    Texture2D* texture = Mask(64, 32, solid);
    // An offset differing in both size and sign per axis makes a swapped or negated offset
    // visible.
    Sprite& sprite = SpriteOver(texture, 16.0f, Rectf(32, 0, 32, 32), Vector2f(3, -2));
    ASSERT_TRUE(sprite.GenerateMesh(kSpriteMeshTight, 0.5f, 0, 0));
    const SpriteRenderData& rd = sprite.GetRenderData();
    ASSERT_FALSE(rd.indices.empty());
    ASSERT_TRUE(rd.IsMeshValid());
    EXPECT_NE(rd.settingsRaw & SpriteRenderData::kGenerateTexCoordsBit, 0u);
    // The coordinates exist already after GenerateMesh, so nothing is left for a later awake to
    // make.
    EXPECT_FALSE(rd.texCoordsPending);

    // The triangles in texels, from the texture coordinates made at once.
    std::vector<Vector2f> texels;
    // Multiplying by the texture's width and height undoes the division that produced u and v.
    for (const SpriteVertex& vertex : rd.vertices)
        texels.emplace_back(vertex.u * 64.0f, vertex.v * 32.0f);
    double area = 0.0;
    for (size_t t = 0; t < rd.indices.size(); t += 3)
        area -= 0.5 * SpriteEdgeSide(texels[rd.indices[t]], texels[rd.indices[t + 1]], texels[rd.indices[t + 2]]);
    // The disc of radius 11 has an area of about 380 and the rect 1024. The mesh must be larger
    // than the first and below 819.2, or it would hardly be tight.
    EXPECT_GT(area, 3.14 * 11 * 11) << "the disc is covered";
    EXPECT_LT(area, 32.0 * 32.0 * 0.8) << "and less than the rect";
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            if (!solid(x, y))
                continue;
            const Vector2f centre(x + 0.5f, y + 0.5f);
            bool covered = false;
            for (size_t t = 0; t < rd.indices.size() && !covered; t += 3)
            {
                const Vector2f &a = texels[rd.indices[t]], &b = texels[rd.indices[t + 1]], &c = texels[rd.indices[t + 2]];
                // A point inside a clockwise triangle lies on the non-positive side of all three
                // edges. Zero counts as covered, so a centre on an edge shared by two triangles is
                // not missed by both.
                covered = SpriteEdgeSide(a, b, centre) <= 0 && SpriteEdgeSide(b, c, centre) <= 0 && SpriteEdgeSide(c, a, centre) <= 0;
            }
            // Works both ways: pixels of the right disc must be covered, and pixels of the left
            // disc must not be.
            EXPECT_EQ(covered, x >= 32) << x << "," << y << ": only the sprite's own disc";
        }
    // The mesh lies in the sprite's local units: the rect's centre (texel 48, 16) at -offset / p.
    for (size_t i = 0; i < rd.vertices.size(); ++i)
    {
        // For example, texel 48 in x gives (48 - 48 - 3) / 16 = -0.1875, and texel 16 in y gives
        // (16 - 16 + 2) / 16 = 0.125.
        EXPECT_FLOAT_EQ(rd.vertices[i].pos.x, (texels[i].x - 48.0f - 3.0f) / 16.0f);
        EXPECT_FLOAT_EQ(rd.vertices[i].pos.y, (texels[i].y - 16.0f + 2.0f) / 16.0f);
    }
    // The texture rectangle has to stay within the sprite's own half, columns 32 to 64.
    EXPECT_GE(rd.textureRect.x, 32.0f);
    EXPECT_LE(rd.textureRect.GetXMax(), 64.0f);
}

// Generation must finish before it replaces anything: each failure returns false and leaves the
// earlier mesh and settings in place.
TEST_F(SpriteOutlineTest, ATightMeshThatCannotBeMadeLeavesTheSpriteAsItWas)
{
    Texture2D* clear = Mask(16, 16, [](int, int) { return false; });
    Texture2D* unreadable = Mask(16, 16, [](int, int) { return true; });
    unreadable->Apply(false, true);
    const struct
    {
        const char* what;
        Texture2D* texture;
        Rectf rect;
        const char* report;
    } cases[] = {
        {"no opaque pixel", clear, Rectf(0, 0, 16, 16), ""},
        {"pixels not readable", unreadable, Rectf(0, 0, 16, 16), "could not read texture pixel data"},
        {"no texture", nullptr, Rectf(0, 0, 16, 16), ""},
        {"an empty rect", clear, Rectf(0, 0, 0, 16), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Sprite& sprite = SpriteOver(c.texture, 100.0f, c.rect);
        SpriteRenderData& rd = sprite.GetRenderData();
        // A small mesh put in by hand, so keeping the old data can be told apart from clearing it.
        rd.vertices.resize(3);
        rd.indices = {0, 1, 2};
        CapturedReports reports;
        EXPECT_FALSE(sprite.GenerateMesh(kSpriteMeshTight, 1.0f, 0, 0));
        EXPECT_EQ(rd.vertices.size(), 3u);
        EXPECT_EQ(rd.indices.size(), 3u);
        // The settings start at 0, and a failed attempt must not set the bit that asks for texture
        // coordinates.
        EXPECT_EQ(rd.settingsRaw, 0u);
        // A case with a report text needs that text among the messages; a case without one must
        // stay silent, since a sprite with nothing to trace is no error worth telling.
        if (*c.report != 0)
            EXPECT_TRUE(reports.Contains(c.report)) << reports.Text();
        else
            EXPECT_EQ(reports.Text(), "");
    }
}

} // namespace
