// Atlas packing: the layout of equal and mixed inputs, duplicates, null and empty inputs, the
// formats the atlas takes, the pixels copied (plain, padded, reduced and block-compressed), inputs
// above the maximum, shrinking, and a maximum that is not a power of two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"
#include "Runtime/Textures/Tests/TextureDeviceTestSupport.h"
#include "Runtime/Textures/TextureAtlas.h"

namespace
{
// The fixture installs a null graphics device around each test and creates the textures the tests
// pack. Atlases and inputs alike come from Make or Solid, which record them in m_Textures, so
// tests hold plain pointers and never destroy anything themselves.
class TextureAtlasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Graphics.Install(m_Device);
        gGraphicsCaps.maxTextureSize = 4096;
    }
    void TearDown() override
    {
        // The textures go before the graphics are restored, so that they are destroyed while
        // m_Device is still installed.
        for (Texture2D* texture : m_Textures)
            Object::DestroySingleObject(texture);
        m_Graphics.Restore();
    }
    Texture2D* Make()
    {
        // Recorded at once, before any initialisation, so a texture whose setup fails is still
        // destroyed. An atlas made this way has no size or format of its own until PackTextures
        // gives it one.
        m_Textures.push_back(ProduceTexture2D());
        return m_Textures.back();
    }
    Texture2D* Make(int width, int height, int format, int flags = 0)
    {
        Texture2D* texture = Make();
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failed
        // setup is recorded and the texture is returned all the same.
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1));
        return texture;
    }
    // An RGBA32 texture of one colour.
    Texture2D* Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
    {
        Texture2D* texture = Make(width, height, kTexFormatRGBA32);
        std::vector<uint8_t> rgba;
        for (int i = 0; i < width * height; ++i)
            rgba.insert(rgba.end(), {r, g, b, a});
        EXPECT_TRUE(texture->SetPixels32(0, rgba.data(), static_cast<size_t>(width * height)));
        return texture;
    }
    // The atlas's ARGB32 pixel (x, y) as R, G, B, A.
    static std::vector<uint8_t> AtlasPixel(const Texture2D& atlas, int x, int y)
    {
        // Rows follow each other without gaps, four bytes to a pixel: in an atlas 128 wide, pixel
        // (1, 2) starts at byte (2 * 128 + 1) * 4 = 1028.
        const uint8_t* p = atlas.GetRawImageData() + (static_cast<size_t>(y) * atlas.GetDataWidth() + x) * 4;
        // ARGB32 stores alpha first, so p[0] moves to the end.
        return {p[1], p[2], p[3], p[0]};
    }

    TextureTestGraphics m_Graphics;
    GfxNullDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

// Exact float comparison is enough here: the values compared are either shared by duplicates or
// exactly 0 and 1.
bool SameRect(const AtlasRect& a, const AtlasRect& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

TEST_F(TextureAtlasTest, FourEqualInputsFillOneSquareAtlasAndKeepTheirPixels)
{
    Texture2D* atlas = Make();
    Texture2D* inputs[4] = {Solid(64, 64, 10, 0, 0), Solid(64, 64, 20, 0, 0), Solid(64, 64, 30, 0, 0), Solid(64, 64, 40, 0, 0)};
    AtlasRect rects[4];
    ASSERT_TRUE(PackTextures(atlas, 2048, 4, inputs, rects, 0, false, false));
    // The four areas add up to 16384, whose root is 128, so the inputs fill the square with
    // nothing left over and each takes 64 / 128 = 0.5 of a side.
    EXPECT_EQ(atlas->GetDataWidth(), 128);
    EXPECT_EQ(atlas->GetDataHeight(), 128);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    std::set<std::pair<float, float>> corners;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i].width, 0.5f);
        EXPECT_EQ(rects[i].height, 0.5f);
        // Collected in a set because the order of placement does not matter; two inputs given the
        // same cell would leave fewer than four entries.
        corners.insert({rects[i].x, rects[i].y});
        // Every texel of the cell is the input's colour.
        const int x0 = static_cast<int>(rects[i].x * 128);
        const int y0 = static_cast<int>(rects[i].y * 128);
        // Reads at the cell's corners, for instance x 64 and 127 for a rectangle at 0.5, where a
        // copy shifted by one texel would no longer match.
        for (int y : {y0, y0 + 63})
            for (int x : {x0, x0 + 63})
                EXPECT_EQ(AtlasPixel(*atlas, x, y), (std::vector<uint8_t>{static_cast<uint8_t>(10 * (i + 1)), 0, 0, 255}));
    }
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}}));
}

TEST_F(TextureAtlasTest, DuplicatesShareARectAndNullOrEmptyInputsGetZero)
{
    Texture2D* atlas = Make();
    Texture2D* a = Solid(32, 32, 1, 2, 3);
    Texture2D* empty = Make(0, 0, kTexFormatRGBA32);
    Texture2D* inputs[4] = {a, nullptr, empty, a};
    AtlasRect rects[4];
    // Filled with nines so that the zero rectangles expected below must have been written by
    // PackTextures and cannot be left over from initialisation.
    std::fill(std::begin(rects), std::end(rects), AtlasRect{9, 9, 9, 9});
    ASSERT_TRUE(PackTextures(atlas, 2048, 4, inputs, rects, 0, false, false));
    EXPECT_TRUE(SameRect(rects[0], rects[3]));
    // One 32 x 32 picture is all that remains to pack, so it covers the whole atlas.
    EXPECT_TRUE(SameRect(rects[0], AtlasRect{0, 0, 1, 1}));
    EXPECT_TRUE(SameRect(rects[1], AtlasRect{}));
    EXPECT_TRUE(SameRect(rects[2], AtlasRect{})) << "an empty input is not packed";
    // Shows that the duplicate took no cell of its own: two 32 x 32 cells could not fit in an
    // atlas of 32 x 32.
    EXPECT_EQ(atlas->GetDataWidth(), 32);
}

TEST_F(TextureAtlasTest, NoRectangleOverlapsAnotherAndAllLieInsideTheAtlas)
{
    Texture2D* atlas = Make();
    std::vector<Texture2D*> inputs;
    // Wide, tall, square, odd-sized and single-texel inputs together, so that cells of very
    // different shapes have to share the space.
    const int sides[][2] = {{100, 20}, {20, 100}, {64, 64}, {7, 13}, {33, 33}, {128, 8}, {5, 90}, {50, 50}, {1, 1}, {17, 40}};
    for (const auto& side : sides)
        inputs.push_back(Solid(side[0], side[1], 5, 5, 5));
    std::vector<AtlasRect> rects(inputs.size());
    ASSERT_TRUE(PackTextures(atlas, 2048, static_cast<int>(inputs.size()), inputs.data(), rects.data(), 2, false, false));
    const float W = static_cast<float>(atlas->GetDataWidth());
    const float H = static_cast<float>(atlas->GetDataHeight());
    for (size_t i = 0; i < rects.size(); ++i)
    {
        // Multiplying by the atlas size turns the fraction back into texels. It must give the
        // input's own side, without the padding of 2.
        EXPECT_NEAR(rects[i].width * W, sides[i][0], 1e-3);
        EXPECT_NEAR(rects[i].height * H, sides[i][1], 1e-3);
        EXPECT_LE(rects[i].x + rects[i].width, 1.0f);
        EXPECT_LE(rects[i].y + rects[i].height, 1.0f);
        for (size_t j = i + 1; j < rects.size(); ++j)
        {
            // Two rectangles are apart when one ends at or before the start of the other on at
            // least one axis; touching edges are allowed. Starting j at i + 1 checks each pair
            // once.
            const bool apart = rects[i].x + rects[i].width <= rects[j].x || rects[j].x + rects[j].width <= rects[i].x ||
                               rects[i].y + rects[i].height <= rects[j].y || rects[j].y + rects[j].height <= rects[i].y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

TEST_F(TextureAtlasTest, PaddingWidensTheCellButNotTheRectangle)
{
    PackingNode root;
    root.Reset(0, 0, 64, 64);
    PackingNode* node = InsertPackingRect(&root, 30, 30, 2, false);
    ASSERT_NE(node, nullptr);
    // The padding is added once per axis, 30 + 2 = 32, not once on each side.
    EXPECT_EQ(node->width, 32.0f);
    EXPECT_EQ(node->height, 32.0f);

    Texture2D* atlas = Make();
    Texture2D* inputs[2] = {Solid(30, 30, 200, 0, 0), Solid(30, 30, 0, 200, 0)};
    AtlasRect rects[2];
    ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 2, false, false));
    const float W = static_cast<float>(atlas->GetDataWidth());
    EXPECT_NEAR(rects[0].width * W, 30.0f, 1e-4);
    // The texel right of a cell's picture stays clear.
    const int right = static_cast<int>(rects[0].x * W) + 30;
    // Both inputs are opaque, so an alpha of 0 can only mean that no picture was copied over this
    // padding texel.
    EXPECT_EQ(AtlasPixel(*atlas, right, static_cast<int>(rects[0].y * atlas->GetDataHeight()))[3], 0);
}

TEST_F(TextureAtlasTest, BlockFormatsStayCompressedOnlyWhenEveryInputAllowsIt)
{
    // A DXT1 block of one colour (red 565) and a DXT5 block whose alpha is 0x80.
    const uint8_t dxt1Block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const uint8_t dxt5Block[16] = {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    // Builds an 8 x 8 texture, which is 2 x 2 blocks, from four copies of one block: 8 bytes each
    // for DXT1, 16 for DXT5.
    auto blocks = [&](int format) {
        Texture2D* texture = Make(8, 8, format);
        for (int i = 0; i < 4; ++i)
            std::memcpy(texture->GetRawImageData() + i * (format == kTexFormatDXT1 ? 8 : 16), format == kTexFormatDXT1 ? dxt1Block : dxt5Block,
                        format == kTexFormatDXT1 ? 8 : 16);
        return texture;
    };
    {
        Texture2D* atlas = Make();
        Texture2D* inputs[2] = {blocks(kTexFormatDXT1), blocks(kTexFormatDXT1)};
        AtlasRect rects[2];
        ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
        EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatDXT1);
        // Both inputs consist of the same block, so it does not matter which of them was placed at
        // the origin.
        EXPECT_EQ(std::memcmp(atlas->GetRawImageData(), dxt1Block, 8), 0);
    }
    {
        Texture2D* atlas = Make();
        Texture2D* inputs[2] = {blocks(kTexFormatDXT1), blocks(kTexFormatDXT5)};
        AtlasRect rects[2];
        ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
        // DXT5 is the format that can hold both inputs: it has room for the alpha of one, and the
        // DXT1 input can be given an opaque alpha.
        EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatDXT5);
        // Decoded, the DXT1 part is opaque red and the DXT5 part keeps its alpha.
        const int W = atlas->GetDataWidth(), H = atlas->GetDataHeight();
        std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * 4);
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT5, W, H, atlas->GetRawImageData(), atlas->GetPixelDataSize(), W, H, rgba.data()));
        for (int i = 0; i < 2; ++i)
        {
            // The rectangle's origin, scaled to texels, gives the byte offset of the first decoded
            // RGBA pixel of that input.
            const size_t at = (static_cast<size_t>(rects[i].y * H) * W + static_cast<size_t>(rects[i].x * W)) * 4;
            if (inputs[i]->GetTextureFormat() == kTexFormatDXT1)
                EXPECT_EQ((std::vector<uint8_t>(rgba.begin() + at, rgba.begin() + at + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
            else
                EXPECT_EQ(rgba[at + 3], 0x80);
        }
    }
    {
        Texture2D* atlas = Make();
        Texture2D* inputs[3] = {blocks(kTexFormatDXT1), blocks(kTexFormatDXT5), Solid(8, 8, 0, 0, 255)};
        AtlasRect rects[3];
        ASSERT_TRUE(PackTextures(atlas, 2048, 3, inputs, rects, 0, false, false));
        // A single uncompressed input is enough to make the whole atlas uncompressed.
        EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
        // The DXT1 input was decoded into the plain atlas.
        EXPECT_EQ(AtlasPixel(*atlas, static_cast<int>(rects[0].x * atlas->GetDataWidth()), static_cast<int>(rects[0].y * atlas->GetDataHeight())),
                  (std::vector<uint8_t>{255, 0, 0, 255}));
    }
}

TEST_F(TextureAtlasTest, AnInputAboveTheMaximumIsHalvedAndScaledIntoAPlainAtlas)
{
    gGraphicsCaps.maxTextureSize = 8192;
    Texture2D* atlas = Make();
    // Red blocks in the left half, blue ones in the right.
    Texture2D* wide = Make(4096, 16, kTexFormatDXT1);
    const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, blue[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    // 4096 x 16 texels are 1024 x 4 blocks, so the colour changes at block column 512, which is
    // texel 2048.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 1024; ++column)
            std::memcpy(wide->GetRawImageData() + (row * 1024 + column) * 8, column < 512 ? red : blue, 8);
    Texture2D* inputs[1] = {wide};
    AtlasRect rects[1];
    ASSERT_TRUE(PackTextures(atlas, 2048, 1, inputs, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 2048);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(rects[0].width, 1.0f) << "packed at 2048 x 16";
    // The height stays 16: only the side above the maximum is halved.
    EXPECT_EQ(rects[0].height * atlas->GetDataHeight(), 16.0f);
    // Scaled, not cropped: both halves reach the atlas.
    EXPECT_EQ(AtlasPixel(*atlas, 100, 8), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Texel 2000 of 2048 comes from about texel 4000 of the input, in the blue half. A crop to the
    // first 2048 texels would show red here.
    EXPECT_EQ(AtlasPixel(*atlas, 2000, 8), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(TextureAtlasTest, InputsBeyondTheMaximumSquareShrinkButTinyOnesDoNot)
{
    // Four 64 x 64 inputs already fill the 128 x 128 maximum, so the fifth forces at least one
    // shrink pass.
    std::vector<AtlasPackingSize> sizes(5, AtlasPackingSize{64, 64});
    sizes.push_back({4, 4});
    bool align = false;
    AtlasLayout layout;
    ASSERT_TRUE(LayoutAtlas(sizes, 128, 0, align, layout));
    EXPECT_EQ(layout.width, 128);
    EXPECT_EQ(layout.height, 128);
    EXPECT_GE(layout.shrinkPasses, 1);
    int side = 64;
    // Integer division truncates on every pass, 64, 48, 36, 27, so the expected side has to be
    // stepped pass by pass and not computed with one power of 3/4.
    for (int pass = 0; pass < layout.shrinkPasses; ++pass)
        side = side * 3 / 4;
    // LayoutAtlas writes the shrunken sizes back into the caller's vector. The 4 x 4 entry stays
    // as it was, being below the 5-texel limit for shrinking.
    EXPECT_EQ(sizes[0].width, side);
    EXPECT_EQ(sizes[5].width, 4);
}

TEST_F(TextureAtlasTest, AMaximumThatIsNotAPowerOfTwoStopsAtThePowerBelowIt)
{
    EXPECT_EQ(AtlasMaximumSize(1000), 512);
    EXPECT_EQ(AtlasMaximumSize(1024), 1024);
    // 8 is the lower bound, so smaller maxima, zero included, are raised to it.
    EXPECT_EQ(AtlasMaximumSize(3), 8);
    EXPECT_EQ(AtlasMaximumSize(0), 8);
    // Before, growth doubled past 1000 and never met it; now the atlas stops at 512 and shrinks.
    Texture2D* atlas = Make();
    // Side by side the two need 800 texels, more than 512. One shrink to 300 still needs 600; a
    // second, to 225, needs 450 and fits.
    Texture2D* inputs[2] = {Solid(400, 400, 1, 1, 1), Solid(400, 400, 2, 2, 2)};
    AtlasRect rects[2];
    ASSERT_TRUE(PackTextures(atlas, 1000, 2, inputs, rects, 0, false, false));
    EXPECT_LE(atlas->GetDataWidth(), 512);
    EXPECT_LE(atlas->GetDataHeight(), 512);
}

TEST_F(TextureAtlasTest, UploadWithoutReadabilityDropsTheCPUCopy)
{
    Texture2D* atlas = Make();
    Texture2D* inputs[1] = {Solid(16, 16, 9, 9, 9)};
    AtlasRect rects[1];
    // With both closing flags set the atlas is uploaded and its CPU copy released, the same state
    // that Apply(false, true) gives an input elsewhere in these tests.
    ASSERT_TRUE(PackTextures(atlas, 2048, 1, inputs, rects, 0, true, true));
    EXPECT_FALSE(atlas->IsReadable());
    EXPECT_FALSE(atlas->IsReloadable());
    EXPECT_EQ(atlas->GetRawImageData(), nullptr);
}

TEST_F(TextureAtlasTest, AnInputWithoutPixelsIsReportedAndLeavesItsAreaClear)
{
    Texture2D* atlas = Make();
    Texture2D* readable = Solid(8, 8, 7, 7, 7);
    Texture2D* dropped = Solid(8, 8, 1, 1, 1);
    dropped->Apply(false, true); // uploaded, then its CPU copy is gone
    ASSERT_EQ(dropped->GetRawImageData(), nullptr);
    Texture2D* inputs[2] = {readable, dropped};
    AtlasRect rects[2];
    // Must exist before PackTextures runs, so that the report falls within its lifetime.
    CapturedReports reports;
    // An unreadable input is not a failure of the packing: the call succeeds and the input still
    // gets its rectangle.
    ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
    EXPECT_TRUE(reports.Contains("Texture is not accessible.")) << reports.Text();
    // The two 8 x 8 inputs have an area of 128, which leads to a 16 x 8 atlas with both in one
    // row; hence the factor 16 and y 0.
    EXPECT_EQ(AtlasPixel(*atlas, static_cast<int>(rects[1].x * 16), 0)[3], 0);
}
} // namespace

namespace
{
TEST_F(TextureAtlasTest, InputsThatNeverFitLeaveTheAtlasAndTheirRectanglesAlone)
{
    // Five 4 x 4 inputs never shrink and never fit an 8 x 8 atlas: 100 shrink passes, then false.
    Texture2D* atlas = Make(2, 2, kTexFormatRGBA32);
    std::vector<Texture2D*> inputs;
    // Five of these cover 80 texels and the atlas has only 64; with sides below 5 no pass makes
    // them smaller.
    for (int i = 0; i < 5; ++i)
        inputs.push_back(Solid(4, 4, 1, 1, 1));
    std::vector<AtlasRect> rects(5, AtlasRect{7, 7, 7, 7});
    EXPECT_FALSE(PackTextures(atlas, 8, 5, inputs.data(), rects.data(), 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 2);
    EXPECT_EQ(rects[0].x, 7.0f);
}

TEST_F(TextureAtlasTest, ABlockInputWithoutPixelsIsReportedByNameInACompressedAtlas)
{
    Texture2D* atlas = Make();
    Texture2D* kept = Make(8, 8, kTexFormatDXT1);
    // Any non-zero fill would do: it tells copied blocks from those left clear.
    std::memset(kept->GetRawImageData(), 0x11, kept->GetPixelDataSize());
    Texture2D* dropped = Make(8, 8, kTexFormatDXT1);
    dropped->SetName("dropped");
    dropped->Apply(false, true);
    ASSERT_EQ(dropped->GetRawImageData(), nullptr);
    Texture2D* inputs[2] = {kept, dropped};
    AtlasRect rects[2];
    CapturedReports reports;
    ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
    // The dropped input has lost its pixels but not its format, so it does not stop the atlas from
    // staying compressed.
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatDXT1);
    EXPECT_TRUE(reports.Contains("Could not read texture data for texture 'dropped'. Make sure that Read/Write access is enabled")) << reports.Text();
    // The dropped input's blocks stay zero; the kept one's were copied.
    const int W = atlas->GetDataWidth();
    // Texel positions divided by 4 give block positions, with W / 4 blocks to a row and 8 bytes to
    // a DXT1 block. In a 16 x 8 atlas a rectangle at x 0.5 starts at texel 8, block 2, byte 16.
    const size_t blockOfDropped = (static_cast<size_t>(rects[1].y * atlas->GetDataHeight()) / 4 * (W / 4) + static_cast<size_t>(rects[1].x * W) / 4) * 8;
    const size_t blockOfKept = (static_cast<size_t>(rects[0].y * atlas->GetDataHeight()) / 4 * (W / 4) + static_cast<size_t>(rects[0].x * W) / 4) * 8;
    EXPECT_EQ(atlas->GetRawImageData()[blockOfDropped], 0);
    EXPECT_EQ(atlas->GetRawImageData()[blockOfKept], 0x11);
}
} // namespace

namespace
{
// LayoutAtlas works on a tree of its own and skips attempts whose inputs cannot fit by area; its
// answers must stay those of the public PackingNode tree tried at every size.
struct ReferenceLayout
{
    int width = 0, height = 0, shrinkPasses = 0;
    // Indexed by input, not by the order of placement, and left empty when the packing fails.
    std::vector<int> x, y;
    // The cell's size with its padding, so it can exceed the input's.
    std::vector<float> nodeWidth, nodeHeight;
    // The sizes after shrinking.
    std::vector<AtlasPackingSize> sizes;
    bool packed = false;
};

// Tries one atlas size after another, placing every input from largest to smallest in a fresh
// tree, and grows the atlas or shrinks the inputs after each failure. The sizes are taken by
// value, so shrinking here leaves the caller's vector as it was for LayoutAtlas.
ReferenceLayout LayoutWithPackingNodes(std::vector<AtlasPackingSize> sizes, int maximum, int padding, bool align)
{
    ReferenceLayout result;
    maximum = AtlasMaximumSize(maximum);
    std::vector<int> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Largest area first. The sort is stable because inputs of equal area must keep their order:
    // swapping them would swap their positions and break the exact comparison. The products are
    // 64-bit to avoid overflow.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return static_cast<int64_t>(sizes[a].width) * sizes[a].height > static_cast<int64_t>(sizes[b].width) * sizes[b].height;
    });
    int64_t area = 0;
    for (const AtlasPackingSize& size : sizes)
        area += static_cast<int64_t>(size.width) * size.height;
    const auto powerOfTwo = [](int value) {
        int p = 1;
        // Gives the smallest power of two not below the value, and 1 for 0, so the width used as a
        // divisor below is never zero.
        while (p < value)
            p <<= 1;
        return p;
    };
    // Starts near a square that just holds the summed area, padding not counted. An area of 1800
    // has root 42, so the width is 64; 1800 / 64 = 28 makes the height 32. The maximum is itself a
    // power of two, so capping keeps both sides powers of two.
    int width = std::min(maximum, powerOfTwo(static_cast<int>(std::sqrt(static_cast<double>(area)))));
    int height = std::min(maximum, powerOfTwo(static_cast<int>(area / width)));
    // These point into the tree under root, so their values are copied into the result before root
    // goes out of scope.
    std::vector<PackingNode*> nodes(sizes.size());
    PackingNode root;
    for (;;)
    {
        // Each attempt starts from an empty tree, since a failed one leaves some inputs placed.
        root.Reset(0, 0, static_cast<float>(width), static_cast<float>(height));
        bool placedAll = true;
        // After a break the remaining entries are unset or belong to an earlier attempt. They are
        // read only once an attempt has placed every input and so overwritten them all.
        for (int index : order)
            if ((nodes[index] = InsertPackingRect(&root, static_cast<float>(sizes[index].width), static_cast<float>(sizes[index].height),
                                                  static_cast<float>(padding), align)) == nullptr)
            {
                placedAll = false;
                break;
            }
        if (placedAll)
            break;
        // Inputs shrink only once both sides are at the maximum. Until then one side doubles per
        // attempt, the height first when both are equal: 64 x 64, 64 x 128, 128 x 128.
        if (width == maximum && height == maximum)
        {
            for (AtlasPackingSize& size : sizes)
                if (size.width >= 5 && size.height >= 5)
                    size = {size.width * 3 / 4, size.height * 3 / 4};
            // Alignment stays off for all later attempts, because scaled sides need not be
            // multiples of anything: 90 becomes 67.
            align = false;
            // Ends the loop for inputs that can never fit, such as too many with sides below 5.
            // The result then keeps packed false.
            if (++result.shrinkPasses >= 100)
                return result;
        }
        else if (width == maximum)
            height = std::min(height * 2, maximum);
        else if (height == maximum)
            width = std::min(width * 2, maximum);
        else if (width >= height)
            height *= 2;
        else
            width *= 2;
    }
    result.packed = true;
    result.width = width;
    result.height = height;
    for (PackingNode* node : nodes)
    {
        result.x.push_back(static_cast<int>(std::floor(node->x)));
        result.y.push_back(static_cast<int>(std::floor(node->y)));
        result.nodeWidth.push_back(node->width);
        result.nodeHeight.push_back(node->height);
    }
    result.sizes = sizes;
    return result;
}

TEST_F(TextureAtlasTest, LayoutMatchesThePackingNodeTreeForMixedInputs)
{
    struct Case
    {
        // Smallest and largest are both inclusive bounds for the random sides.
        int count, smallest, largest, maximum, padding;
        bool align;
    };
    // The cases with maxima 512 and 256 hold, on average, more area than their atlas, so they
    // exercise shrinking; the 8192 ones exercise growth.
    const Case cases[] = {
        {300, 8, 128, 8192, 0, false}, {300, 1, 64, 8192, 2, false}, {200, 4, 100, 8192, 3, true},
        {120, 8, 128, 512, 0, false},  {120, 5, 90, 256, 1, true},   {1, 7, 7, 8192, 0, false},
        // Enough inputs for the free leaves to run to many blocks, whose bounds then decide.
        {1000, 8, 128, 8192, 0, false}, {1500, 2, 40, 8192, 1, false},
    };
    // A fixed start makes every run use the same sizes, and carrying it across cases gives each
    // case different ones.
    unsigned seed = 77u;
    for (const Case& c : cases)
    {
        std::vector<AtlasPackingSize> sizes(static_cast<size_t>(c.count));
        for (AtlasPackingSize& size : sizes)
        {
            // Unsigned arithmetic wraps by definition, which the generator relies on. The low 8
            // bits are shifted out because they repeat soonest in such a sequence.
            seed = seed * 1664525u + 1013904223u;
            size.width = c.smallest + static_cast<int>((seed >> 8) % static_cast<unsigned>(c.largest - c.smallest + 1));
            seed = seed * 1664525u + 1013904223u;
            size.height = c.smallest + static_cast<int>((seed >> 8) % static_cast<unsigned>(c.largest - c.smallest + 1));
        }
        // Has to run before LayoutAtlas, which may shrink sizes in place; the reference would
        // otherwise start from already reduced inputs.
        const ReferenceLayout expected = LayoutWithPackingNodes(sizes, c.maximum, c.padding, c.align);
        bool align = c.align;
        AtlasLayout layout;
        ASSERT_EQ(LayoutAtlas(sizes, c.maximum, c.padding, align, layout), expected.packed) << c.count << " inputs, max " << c.maximum;
        // When both agree that the inputs do not fit, there is no layout to compare.
        if (!expected.packed)
            continue;
        EXPECT_EQ(layout.width, expected.width);
        EXPECT_EQ(layout.height, expected.height);
        EXPECT_EQ(layout.shrinkPasses, expected.shrinkPasses);
        EXPECT_EQ(layout.x, expected.x);
        EXPECT_EQ(layout.y, expected.y);
        // Floats are compared exactly on purpose: the two trees must reach the same cells, not
        // merely similar ones.
        EXPECT_EQ(layout.nodeWidth, expected.nodeWidth);
        EXPECT_EQ(layout.nodeHeight, expected.nodeHeight);
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_TRUE(sizes[i].width == expected.sizes[i].width && sizes[i].height == expected.sizes[i].height);
    }
}
} // namespace
