/*
 * Exercises the screenshot path end to end on a real GLES 3 surface of 8 by 6 pixels: a request is
 * stored, a capture call consumes it, and the written PNG is decoded and compared pixel by pixel.
 * The surface and device are shared by the suite, while each test gets a fresh folder. A test must
 * wait for the writer before it looks at the disk, because a successful capture says nothing about
 * the write. The parser for the "frame:file" option is tested apart, without a surface.
 */
#include <gtest/gtest.h>

#include "Classes/Screenshot.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"

#include <GLES3/gl3.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 8;
constexpr int kHeight = 6;

struct DecodedPng
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes to tightly packed RGBA, top row first, whatever the file's own pixel format. On false,
// the contents of out are not to be used: the size may already be set while the pixels are not.
bool ReadPng(const std::string& path, DecodedPng& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: 8 by 6 pixels at 4
    // bytes give 192.
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

class ScreenshotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Surface = new DisplaySurface();
        DisplaySurface::Options options;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(s_Surface->Create(options)) << s_Surface->GetError();
        s_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(s_Device, nullptr);
    }

    void SetUp() override
    {
        // The GL calls of the test need the context current on this thread, and the clears must
        // land in the buffer that is captured.
        ASSERT_TRUE(s_Surface->MakeCurrent());
        s_Surface->BindBackBuffer();
        // The process id keeps test processes running at the same time out of each other's folder.
        m_Folder = std::filesystem::temp_directory_path() / ("orvel-screenshot-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override
    {
        // Comes before the folder is removed, so that no write is still under way in it.
        WaitForScreenshotWriter();
        // The hook outlives a single capture, so it is reset here to keep later tests from drawing
        // tiles with it.
        SetScreenshotRenderTileHook(nullptr, nullptr);
        std::filesystem::remove_all(m_Folder);
    }

    static void ClearTo(float r, float g, float b)
    {
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    std::string PathOf(const char* name) const { return (m_Folder / name).string(); }

    // Kept to process exit: tearing EGL down from a static destructor races the driver.
    static inline DisplaySurface* s_Surface = nullptr;
    static inline GfxDeviceGLES30* s_Device = nullptr;
    std::filesystem::path m_Folder;
};

TEST_F(ScreenshotTest, CapturesTheClearColourAtFrameSizeForSuperSizesZeroAndOne)
{
    ClearTo(1.0f, 0.0f, 0.0f);
    for (int superSize : {0, 1})
    {
        const std::string path = PathOf(superSize == 0 ? "zero.png" : "one.png");
        RequestScreenshot(path, superSize);
        ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
        EXPECT_FALSE(IsScreenshotPending());
        ASSERT_TRUE(WaitForScreenshotWriter());
        DecodedPng png;
        ASSERT_TRUE(ReadPng(path, png));
        EXPECT_EQ(png.width, kWidth);
        EXPECT_EQ(png.height, kHeight);
        // Steps one RGBA pixel at a time; alpha is left unchecked.
        for (size_t p = 0; p < png.rgba.size(); p += 4)
        {
            ASSERT_EQ(png.rgba[p], 255) << p;
            ASSERT_EQ(png.rgba[p + 1], 0) << p;
            ASSERT_EQ(png.rgba[p + 2], 0) << p;
        }
    }
}

// Each tile is cleared to its own colour, so the interleaving shows: result pixel (x*n+j, y*n+i)
// comes from tile (row i, column j).
TEST_F(ScreenshotTest, SuperSizeTwoInterleavesFourTilesIntoTwiceTheSize)
{
    SetScreenshotRenderTileHook(
        [](int row, int column, int, float, float, void*) {
            // Red encodes the column and green the row, so tile (1, 0) is pure green and tile (1,
            // 1) yellow.
            ClearTo(column == 1 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, 0.0f);
        },
        nullptr);
    const std::string path = PathOf("two.png");
    RequestScreenshot(path, 2);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    ASSERT_TRUE(WaitForScreenshotWriter());
    DecodedPng png;
    ASSERT_TRUE(ReadPng(path, png));
    ASSERT_EQ(png.width, 2 * kWidth);
    ASSERT_EQ(png.height, 2 * kHeight);
    // The PNG is top-down and the frame bottom-up: tile row i lands on frame rows with y*2+i
    // counted from the bottom.
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
        {
            const uint8_t* pixel = &png.rgba[(static_cast<size_t>(y) * png.width + x) * 4];
            // Flips to bottom-up rows: with a height of 12, PNG row 0 is frame row 11, which is
            // odd and so comes from tile row 1 and has green 255.
            const int frameY = png.height - 1 - y;
            ASSERT_EQ(pixel[0], x % 2 == 1 ? 255 : 0) << x << "," << y;
            ASSERT_EQ(pixel[1], frameY % 2 == 1 ? 255 : 0) << x << "," << y;
        }
}

TEST_F(ScreenshotTest, RequestsClampTheSuperSizeAndTheLastOneWins)
{
    RequestScreenshot(PathOf("first.png"), 20);
    EXPECT_EQ(GetPendingScreenshotSuperSize(), kMaxScreenshotSuperSize);
    RequestScreenshot(PathOf("second.png"), -3);
    EXPECT_EQ(GetPendingScreenshotSuperSize(), 0);
    // The second request replaces the path as well as the size; requests are not queued.
    EXPECT_EQ(GetPendingScreenshotPath(), PathOf("second.png"));
    ClearTo(0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    ASSERT_TRUE(WaitForScreenshotWriter());
    EXPECT_FALSE(std::filesystem::exists(PathOf("first.png")));
    EXPECT_TRUE(std::filesystem::exists(PathOf("second.png")));
    // Nothing pending: nothing happens.
    EXPECT_FALSE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
}

// 2048 × 1536 at n = 16 is 3 GiB of RGBA: in 32 bits it wraps to a small buffer the tile copy
// overruns. It is refused before anything is allocated or read, and the request is cleared.
TEST_F(ScreenshotTest, RefusesAResultBeyondTheSizeLimitComputedIn64Bits)
{
    EXPECT_EQ(ComputeScreenshotBytes(2048, 1536, 16), 0u);
    // Four tiles of 8 by 6 pixels at 4 bytes each: 768 bytes.
    EXPECT_EQ(ComputeScreenshotBytes(kWidth, kHeight, 2), 4u * kWidth * kHeight * 4u);
    // An empty frame gives the same 0 as a result that is too large.
    EXPECT_EQ(ComputeScreenshotBytes(0, kHeight, 1), 0u);
    RequestScreenshot(PathOf("huge.png"), 16);
    EXPECT_FALSE(CaptureScreenshotIfPending(*s_Device, 0, 0, 2048, 1536));
    // A refused request must not stay pending, or the next capture call would meet it again.
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_FALSE(std::filesystem::exists(PathOf("huge.png")));
}

TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenIsReportedAsAFailedWrite)
{
    // SetUp creates only the parent folder, so the file cannot be opened for writing.
    const std::string path = PathOf("missing-folder/shot.png");
    RequestScreenshot(path, 1);
    // The pixels are read successfully, so the capture reports true; the failed write shows only
    // in the wait's result.
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    EXPECT_FALSE(WaitForScreenshotWriter());
    EXPECT_FALSE(std::filesystem::exists(path));
}
} // namespace

namespace
{
// The first colon ends the frame number, so later colons belong to the file name. The frame must
// be a whole number of at least 1 that fits a long, and neither part may be empty.
TEST(ScreenshotFrameOption, ParsesFrameAndFileAndRefusesMalformedText)
{
    struct Case
    {
        const char* text;
        bool ok;
        long frame;
        const char* file;
    };
    const Case cases[] = {
        {"3:shot.png", true, 3, "shot.png"},
        {"12:/tmp/a:b.png", true, 12, "/tmp/a:b.png"},
        {"0:shot.png", false, 0, ""},
        {"-1:shot.png", false, 0, ""},
        {"3:", false, 0, ""},
        {":shot.png", false, 0, ""},
        {"shot.png", false, 0, ""},
        {"3x:shot.png", false, 0, ""},
        {"99999999999999999999:shot.png", false, 0, ""},
    };
    for (const Case& c : cases)
    {
        long frame = 0;
        std::string file;
        EXPECT_EQ(ParseScreenshotFrameOption(c.text, frame, file), c.ok) << c.text;
        // For refused text only the return value is checked; what the outputs then hold is left
        // open.
        if (c.ok)
        {
            EXPECT_EQ(frame, c.frame) << c.text;
            EXPECT_EQ(file, c.file) << c.text;
        }
    }
}
} // namespace
