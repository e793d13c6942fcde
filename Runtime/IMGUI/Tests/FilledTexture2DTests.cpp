// Filled textures on a recording device: the fill function sees every pixel once in row order
// with its place, the texture is hidden, without anisotropy, and uploaded with or without its
// rebuilt mip chain.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/IMGUI/FilledTexture2D.h"
#include "Runtime/Textures/Tests/TextureDeviceTestSupport.h"

namespace
{
// Stands in for a graphics device and keeps what each 2D upload was given, so a test can inspect
// the pixels that would have reached the GPU.
class FillUploadDevice : public GfxNullDevice
{
public:
    struct Upload
    {
        int texture, width, height, format, mipCount;
        std::vector<uint8_t> data;
    };
    explicit FillUploadDevice(int renderer) { m_Renderer = renderer; }
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                         uint32_t, int, int, int) override
    {
        // Copies dataSize bytes, because the caller's buffer need not outlive the call. The copy
        // holds the mip levels one after another, largest first.
        uploads.push_back({texture.m_ID, width, height, format, mipCount, {data, data + dataSize}});
    }
    std::vector<Upload> uploads;
};

class FilledTexture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Graphics.Install(m_Device);
    }
    // Textures are destroyed while the recording device is still installed, and only then is the
    // previous graphics state restored. A test adds each texture it creates to m_Made, or it would
    // outlive the test.
    void TearDown() override
    {
        for (Texture2D* texture : m_Made)
            Object::DestroySingleObject(texture);
        m_Graphics.Restore();
    }
    TextureTestGraphics m_Graphics;
    FillUploadDevice m_Device{kGfxRendererOpenGLES30};
    std::vector<Texture2D*> m_Made;
};

TEST_F(FilledTexture, EveryPixelIsFilledOnceInRowOrderThenTheTextureIsUploaded)
{
    std::vector<int> visits;
    Texture2D* texture = CreateFilledTexture2D<uint8_t>(3, 2, kTexFormatRGBA32, false, [&](uint8_t* pixel, int x, int y, int w, int h) {
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        // Encodes the place as row * 10 + column, so one list of numbers shows order, repeats and
        // gaps: the second row of a 3 by 2 texture gives 10, 11, 12.
        visits.push_back(y * 10 + x);
        pixel[0] = static_cast<uint8_t>(x);
        pixel[1] = static_cast<uint8_t>(y);
        pixel[2] = 9;
        pixel[3] = 255;
    });
    // Stops the test before a null pointer enters m_Made and is used below.
    ASSERT_NE(texture, nullptr);
    m_Made.push_back(texture);
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(texture->GetHideFlags(), 13);
    EXPECT_EQ(texture->GetSettings().m_Aniso, 0);
    EXPECT_EQ(texture->GetImageCount(), 1);
    EXPECT_EQ(texture->GetClassID(), Texture2D::kClassID);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    const auto& upload = m_Device.uploads[0];
    EXPECT_EQ(upload.mipCount, 1);
    // 3 * 2 pixels of 4 bytes are 24. Pixel (1, 1) has index 1 * 3 + 1 = 4 and so starts at byte
    // 16, where the fill function put x and then y.
    ASSERT_GE(upload.data.size(), 24u);
    // Pixel (1, 1): the fifth, rows bottom-up.
    EXPECT_EQ(upload.data[16], 1);
    EXPECT_EQ(upload.data[17], 1);
}

TEST_F(FilledTexture, MipMapsAreRebuiltFromTheFilledLevelAndTwoBytePixelsAreWrittenWhole)
{
    Texture2D* mipped = CreateFilledTexture2D<uint8_t>(4, 4, kTexFormatAlpha8, true,
                                                       [](uint8_t* pixel, int x, int, int, int) { *pixel = x < 2 ? 0 : 200; });
    ASSERT_NE(mipped, nullptr);
    m_Made.push_back(mipped);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    // A 4 by 4 texture has levels of 4, 2 and 1 pixels a side, hence three.
    EXPECT_EQ(m_Device.uploads[0].mipCount, 3);
    // Level 0 fills bytes 0 to 15, so byte 16 is the first pixel of level 1. The edge between 0
    // and 200 lies at x = 2, on a block boundary, so the averages stay exactly 0 and 200.
    EXPECT_EQ(m_Device.uploads[0].data[16], 0) << "level 1 averages each 2x2 block";
    EXPECT_EQ(m_Device.uploads[0].data[17], 200);

    Texture2D* wide = CreateFilledTexture2D<uint16_t>(2, 1, kTexFormatAlphaLum16, false,
                                                      [](uint16_t* pixel, int x, int, int, int) { *pixel = x == 0 ? 0x1234 : 0xFFFF; });
    ASSERT_NE(wide, nullptr);
    m_Made.push_back(wide);
    // Takes the latest upload, since the mipped texture's is still first in the list.
    const std::vector<uint8_t>& data = m_Device.uploads.back().data;
    uint16_t first = 0;
    std::memcpy(&first, data.data(), 2);
    EXPECT_EQ(first, 0x1234);

    // Must exist before the failing call to catch its report. That call returns null, so nothing
    // is added to m_Made.
    CapturedReports reports;
    EXPECT_EQ(CreateFilledTexture2D<uint8_t>(20000, 1, kTexFormatAlpha8, false, [](uint8_t*, int, int, int, int) {}), nullptr);
    EXPECT_TRUE(reports.Contains("Texture has out of range width / height")) << reports.Text();
}
} // namespace
