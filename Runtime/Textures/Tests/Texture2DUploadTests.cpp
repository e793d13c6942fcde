// Texture2D's device upload on a recording device: the copies of a compressed texture the device
// cannot take at its own size, the 512 KiB rule of the pending-upload list, and the reload of every
// texture.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"
#include "Runtime/Textures/Tests/TextureDeviceTestSupport.h"

namespace
{
class CopyRecordingDevice : public GfxNullDevice
{
public:
    struct Sent
    {
        int texture, width, height, format, mipCount;
        uint32_t flags;
        std::vector<uint8_t> data;
        bool pendingListFree; // whether another thread could take the pending list meanwhile
    };

    CopyRecordingDevice() { m_Renderer = kGfxRendererOpenGLES30; }

    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                         uint32_t flags, int, int, int) override
    {
        bool free = false;
        std::thread probe([&] { free = Texture2D::CanLockPendingUploads(); });
        probe.join();
        sent.push_back({texture.m_ID, width, height, format, mipCount, flags, {data, data + dataSize}, free});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture.m_ID); }

    std::vector<Sent> sent;
    std::vector<int> deleted;
};

class Texture2DUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Graphics.Install(m_Device);
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            Object::DestroySingleObject(texture);
        m_Graphics.Restore();
    }
    Texture2D* Make(int width, int height, int format, int flags = 0)
    {
        Texture2D* texture = ProduceTexture2D();
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1));
        return texture;
    }

    TextureTestGraphics m_Graphics;
    CopyRecordingDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

std::vector<uint8_t> PixelOf(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba.begin() + static_cast<ptrdiff_t>(at), rgba.begin() + static_cast<ptrdiff_t>(at + 4)};
}

// A 100 x 60 DXT1 texture with mip maps where the device needs powers of two: the main copy is
// 128 x 64 RGBA32, the picture decompressed and stretched; the unscaled copy 128 x 64 DXT1 with the
// picture's 25 blocks at the start of each of its 15 block rows, zero blocks elsewhere.
TEST_F(Texture2DUpload, ACompressedTextureGetsADecompressedStretchedCopyAndAPaddedBlockCopy)
{
    gGraphicsCaps.npotTextures = 1;
    Texture2D* texture = Make(100, 60, kTexFormatDXT1, Texture2D::kMipMapFlag);
    std::mt19937 engine(60);
    for (size_t i = 0; i < texture->GetCompleteImageSize(); ++i)
        texture->GetRawImageData()[i] = static_cast<uint8_t>(engine());
    texture->UploadTexture(false);
    ASSERT_EQ(m_Device.sent.size(), 2u);
    const CopyRecordingDevice::Sent& main = m_Device.sent[0];
    const CopyRecordingDevice::Sent& unscaled = m_Device.sent[1];
    EXPECT_EQ(main.texture, texture->GetTextureID());
    EXPECT_EQ(unscaled.texture, texture->GetUnscaledTextureID());
    EXPECT_EQ(main.format, kTexFormatRGBA32);
    EXPECT_EQ(unscaled.format, kTexFormatDXT1);
    for (const auto* copy : {&main, &unscaled})
    {
        EXPECT_EQ(copy->width, 128);
        EXPECT_EQ(copy->height, 64);
        EXPECT_EQ(copy->mipCount, 8);
        EXPECT_EQ(copy->data.size(), ComputeFullMipChainSize(128, 64, copy->format));
    }

    std::vector<uint8_t> picture(100 * 60 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, 100, 60, texture->GetRawImageData(), ComputeTextureSize(100, 60, kTexFormatDXT1),
                                              100, 60, picture.data()));
    EXPECT_EQ(PixelOf(main.data, 128, 0, 0), PixelOf(picture, 100, 0, 0));
    // The stretch is bilinear: the far corner samples just inside the picture's far corner.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(PixelOf(main.data, 128, 127, 63)[c], PixelOf(picture, 100, 99, 59)[c], 2)
            << "the far corner comes from the far corner";

    const uint8_t* blocks = texture->GetRawImageData();
    for (int row = 0; row < 16; ++row)
    {
        for (int column = 0; column < 32; ++column)
        {
            const uint8_t* sentBlock = unscaled.data.data() + (static_cast<size_t>(row) * 32 + column) * 8;
            const std::vector<uint8_t> got(sentBlock, sentBlock + 8);
            if (row < 15 && column < 25)
            {
                const uint8_t* own = blocks + (static_cast<size_t>(row) * 25 + column) * 8;
                ASSERT_EQ(got, std::vector<uint8_t>(own, own + 8)) << row << ", " << column;
            }
            else
                ASSERT_EQ(got, std::vector<uint8_t>(8, 0)) << row << ", " << column;
        }
    }
    EXPECT_NE(texture->GetRawImageData(), nullptr) << "the copies were temporary";
}

// More than 512 KiB of queued pixels keep the list locked while they upload (a loading thread
// that wants to queue waits); up to 512 KiB the list is released before the uploads.
TEST_F(Texture2DUpload, ALargeBatchOfPendingUploadsKeepsTheListLocked)
{
    for (const int count : {2, 3})
    {
        m_Device.sent.clear();
        for (int i = 0; i < count; ++i)
            Make(256, 200, kTexFormatRGBA32)->AwakeAfterLoadThreaded(); // 200 KiB each
        Texture2D::UploadPendingTextures();
        ASSERT_EQ(m_Device.sent.size(), static_cast<size_t>(count));
        for (const CopyRecordingDevice::Sent& sent : m_Device.sent)
            EXPECT_EQ(sent.pendingListFree, count == 2) << count << " textures";
    }
    EXPECT_TRUE(Texture2D::CanLockPendingUploads());
}

TEST_F(Texture2DUpload, ReloadingAllTexturesSendsEachAgainAndKeepsThoseThatCannotBeRebuilt)
{
    Texture2D* plain = Make(4, 4, kTexFormatRGBA32);
    Texture2D* fixed = Make(4, 4, kTexFormatRGBA32);
    plain->UploadTexture(false);
    fixed->Apply(false, true); // no longer readable: its CPU copy is gone for good
    m_Device.sent.clear();

    Texture::ReloadAllTextures(true, true, false);
    EXPECT_EQ(m_Device.deleted, std::vector<int>{plain->GetTextureID()});
    ASSERT_EQ(m_Device.sent.size(), 1u);
    EXPECT_EQ(m_Device.sent[0].texture, plain->GetTextureID());
    EXPECT_EQ(m_Device.sent[0].flags & 1u, 1u) << "sent whole";
    EXPECT_TRUE(fixed->IsUploaded());

    m_Device.deleted.clear();
    Texture::ReloadAllTextures(true, false, true);
    EXPECT_EQ(m_Device.deleted.size(), 2u) << "a forced unload deletes every device copy";
    EXPECT_FALSE(plain->IsUploaded());
    EXPECT_FALSE(fixed->IsUploaded());
}
} // namespace
