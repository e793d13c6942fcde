// The procedural texture: its format table, its stored form, and what reaches the device: the
// placeholder, the baked (cached) image and generated images.
#include "Runtime/Textures/Procedural/Tests/ProceduralTestSupport.h"

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
using ProceduralTextureTest = ProceduralFixture;

// Each row sets the light-map format before the selector and then checks both results. Selector 1
// appears twice: with light-map format 0 that value stays 0, with 3 it comes out as 4, while the
// texture format is RGBA32 both times.
TEST_F(ProceduralTextureTest, FormatSelectorsAndSpecialLayoutsGiveTheirTextureFormats)
{
    const struct
    {
        int selector, lightmapFormat, format, lightmapAfter;
    } cases[] = {{0, 0, kTexFormatPVRTC_RGBA4, 0}, {2, 0, kTexFormatPVRTC_RGB4, 0}, {1, 0, kTexFormatRGBA32, 0},
                 {3, 0, kTexFormatRGBA32, 0},      {9, 0, kTexFormatRGBA32, 0},     {1, 3, kTexFormatRGBA32, 4}};
    for (const auto& c : cases)
    {
        // A new texture for each row, so that no state set by one row can reach the next.
        ProceduralTexture* texture = MakeTexture(10);
        texture->SetLightmapFormat(c.lightmapFormat);
        texture->SetFormatSelector(c.selector);
        EXPECT_EQ(texture->GetTextureFormat(), c.format) << c.selector << " " << c.lightmapFormat;
        EXPECT_EQ(texture->GetLightmapFormat(), c.lightmapAfter) << c.selector << " " << c.lightmapFormat;
    }
}

TEST_F(ProceduralTextureTest, TheStoredFormReadsBackAndAnOutOfRangeFormatReadsAsZero)
{
    ProceduralTexture* texture = MakeTexture(10);
    // The two halves differ on purpose: the high word 0x0A is expected back as base output 10 and
    // the low word 0x0B as current output 11, so swapped halves would show.
    texture->SetSubstanceTextureUIDs(0x0000000A0000000Bull);
    texture->SetUsage(3);
    texture->SetAlphaSource(2);
    texture->SetAlphaSourceIsGrayscale(false);
    texture->SetMipmapCountAsked(5);
    // The one field that is not expected back as set: 7 goes in, 0 comes out, and with it
    // PVRTC_RGBA4, the format that selector 0 has in the test above.
    texture->SetFormatSelector(7);
    // 4 x 4 pixels of 4 bytes make the 64 bytes that the parameters call for, so the reader has no
    // cause to drop them.
    texture->SetBakedData(std::vector<uint8_t>(4 * 4 * 4, 0x55), TextureParameters{4, 4, 1, kTexFormatRGBA32});
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*texture);

    ProceduralTexture* read = MakeTexture(0);
    // The reader has to consume exactly what the writer produced; a field missing on one side
    // would shift the count.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetSubstanceTextureUID(), 0x0000000A0000000Bull);
    EXPECT_EQ(read->GetBaseOutputID(), 10u);
    EXPECT_EQ(read->GetCurrentOutputID(), 11u);
    EXPECT_EQ(read->GetUsage(), 3);
    EXPECT_EQ(read->GetAlphaSource(), 2);
    EXPECT_FALSE(read->GetAlphaSourceIsGrayscale());
    EXPECT_EQ(read->GetMipmapCountAsked(), 5);
    EXPECT_EQ(read->GetFormatSelector(), 0);
    EXPECT_EQ(read->GetTextureFormat(), kTexFormatPVRTC_RGBA4);
    EXPECT_EQ(read->GetBakedData().size(), 64u);
    EXPECT_EQ(read->GetBakedParameters().width, 4);
}

TEST_F(ProceduralTextureTest, BakedDataIsUploadedOnceAndWithoutItThePlaceholderShows)
{
    ProceduralTexture* baked = MakeTexture(10);
    baked->SetBakedData(std::vector<uint8_t>(256 * 256 * 4, 0x80), TextureParameters{256, 256, 1, kTexFormatRGBA32});
    baked->AwakeAfterLoad(kAwakeReadOnMainThread);
    // An assertion that ends the test, because the lines below index the upload.
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].width, 256);
    // Flag 1 goes with an upload that makes a device texture; the test of generated images sees 0
    // when the existing one is filled again.
    EXPECT_EQ(m_Device.uploads[0].flags, 1u);
    EXPECT_EQ(baked->GetUploadState(), ProceduralTexture::kUploadBaked);
    EXPECT_TRUE(baked->GetBakedData().empty()) << "on the device, the baked bytes are not kept";
    EXPECT_EQ(baked->GetDataWidth(), 256);

    ProceduralTexture* bare = MakeTexture(10);
    bare->AwakeAfterLoad(kAwakeReadOnMainThread);
    // The count grows from 1 to 2, so the baked texture was uploaded once and index 1 belongs to
    // the bare one.
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[1].width, 1);
    EXPECT_EQ(m_Device.uploads[1].format, kTexFormatARGB32);
    EXPECT_EQ(m_Device.uploads[1].data, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(bare->GetUploadState(), ProceduralTexture::kUploadPlaceholder);
}

TEST_F(ProceduralTextureTest, BakedDataShorterThanItsParametersIsDroppedOnReading)
{
    // A real stored texture whose baked parameters claim more than its bytes hold.
    ProceduralTexture* texture = MakeTexture(10);
    texture->SetBakedData(std::vector<uint8_t>(8 * 8 * 4, 0x80), TextureParameters{8, 8, 1, kTexFormatRGBA32});
    dynamic_array<uint8_t> bytes = WriteObjectBytes(*texture);
    // The parameters' width is the sixth word from the end: height, levels, format, the light-map
    // tag and the colour space follow it.
    const size_t widthAt = bytes.size() - 6 * 4;
    // Makes sure that the offset still points at the width before the byte is changed; a change to
    // the stored layout fails here and not in a puzzling way later.
    ASSERT_EQ(bytes[widthAt], 8);
    // The parameters now claim 64 x 8 x 4 = 2048 bytes, while the stored data still holds 8 x 8 x
    // 4 = 256.
    bytes[widthAt] = 64;

    CapturedReports reports;
    ProceduralTexture* read = MakeTexture(0);
    ReadObjectBytes(*read, bytes);
    EXPECT_TRUE(reports.Contains("does not match its parameters")) << reports.Text();
    EXPECT_TRUE(read->GetBakedData().empty());
    read->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(read->GetUploadState(), ProceduralTexture::kUploadPlaceholder);
}

TEST_F(ProceduralTextureTest, GeneratedImagesReuseTheDeviceTextureUntilTheirShapeChanges)
{
    ProceduralTexture* texture = MakeTexture(10);
    // Sized for the largest image below, 64 x 64 with 7 levels, so all the images can point into
    // this one buffer.
    std::vector<uint8_t> pixels(ComputeMipChainSize(64, 64, kTexFormatRGBA32, 7), 0x11);
    // A level count of 0 leaves the count to the upload, which writes it back into the image: 64,
    // 32, 16, 8, 4, 2, 1 are 7 levels.
    ProceduralOutputImage image{pixels.data(), 64, 32, 0};
    texture->UploadSubstanceData(image);
    EXPECT_EQ(image.mipCount, 7) << "64 x 32 has 7 levels";
    ProceduralOutputImage again{pixels.data(), 64, 32, 7};
    texture->UploadSubstanceData(again);
    // Only the height differs from the image before, which is enough to need a new device texture.
    ProceduralOutputImage larger{pixels.data(), 64, 64, 7};
    texture->UploadSubstanceData(larger);
    ASSERT_EQ(m_Device.uploads.size(), 3u);
    EXPECT_EQ(m_Device.uploads[0].flags, 1u);
    EXPECT_EQ(m_Device.uploads[1].flags, 0u) << "same size, levels and format: into the existing texture";
    EXPECT_EQ(m_Device.uploads[2].flags, 1u);
    EXPECT_EQ(m_Device.deleted.size(), 1u) << "the change of size deletes the old texture";
    EXPECT_EQ(m_Device.uploads[2].data.size(), ComputeMipChainSize(64, 64, kTexFormatRGBA32, 7));
    EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kUploadGenerated);

    // The limit is static and so outlives this texture; it is set back to 0 before the checks.
    // With a limit of 2, the 5-level chain skips 2 levels and the single level none.
    Texture::SetMasterTextureLimit(2, false);
    ProceduralOutputImage single{pixels.data(), 16, 16, 1};
    texture->UploadSubstanceData(single);
    ProceduralOutputImage chain{pixels.data(), 16, 16, 5};
    texture->UploadSubstanceData(chain);
    Texture::SetMasterTextureLimit(0, false);
    EXPECT_EQ(m_Device.uploads[3].skip, 0) << "one level: nothing to skip";
    EXPECT_EQ(m_Device.uploads[4].skip, 2);
}
} // namespace
