// Texture2D on a recording device: creation with its image layout and refusals, the device size on
// devices of each non-power-of-two support, the stored form (type tree, bytes, round trip) and
// damaged stored forms, and the upload: skipped levels, the stretched and padded copies, the
// dropped CPU copy and the queue the loading thread fills.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"
#include "Runtime/Textures/Tests/TextureDeviceTestSupport.h"

namespace
{
// A null device that notes what would have gone to the GPU. Each upload is kept with its arguments
// and a copy of its bytes, and each deletion with its id, so the tests can check sizes, flags,
// pixels and call order without a real graphics context.
class UploadRecordingDevice : public GfxNullDevice
{
public:
    // UploadTexture2D fills this by position from a braced list, and the first seven members are
    // all ints. Changing their order here without changing the list would compile and silently
    // swap values.
    struct Upload
    {
        int texture, dimension, width, height, format, mipCount, skip;
        // Bit 0 marks an upload of the whole texture, and is clear when an already uploaded one is
        // updated. A texture made with kDeviceUploadFlag adds bit 1, so its first upload arrives
        // as 3.
        uint32_t flags;
        std::vector<uint8_t> data;
    };

    UploadRecordingDevice() { m_Renderer = kGfxRendererOpenGLES30; }

    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
                         int mipCount, uint32_t uploadFlags, int skipMipLevels, int, int) override
    {
        // The bytes are copied because the pointer belongs to the caller: the stretched and padded
        // images are temporary, and an unreadable texture drops its pixels after the upload. The
        // inner braces choose the vector's range constructor, since pointers can't become uint8_t
        // elements.
        uploads.push_back({texture.m_ID, dimension, width, height, format, mipCount, skipMipLevels, uploadFlags, {data, data + dataSize}});
    }
    // Ids are kept in call order, which the test of the padded copy compares exactly: main texture
    // first, then the unscaled one.
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture.m_ID); }

    std::vector<Upload> uploads;
    std::vector<int> deleted;
};

// Runs each test against its own recording device and owns the textures made through Make. The
// device is in place before a test creates a texture and stays until the last one is destroyed.
class Texture2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Graphics.Install(m_Device);
    }
    void TearDown() override
    {
        // Textures go first, while the recording device is still installed, so that deletions
        // caused by their destruction reach that device and not the one put back below.
        for (Texture2D* texture : m_Textures)
            Object::DestroySingleObject(texture);
        // The limit is static and shared by all textures, so a value left by a test would make
        // later tests skip levels. No reload is asked for, as the fixture's textures are already
        // gone.
        Texture::SetMasterTextureLimit(0, false);
        // This has to happen in TearDown: m_Device is a member and is destroyed with the fixture
        // right afterwards, so it must not stay installed.
        m_Graphics.Restore();
    }

    // Gives a texture on which InitTexture has not been called, the state into which stored bytes
    // are read. The fixture keeps ownership, so a test that destroys the texture itself must also
    // call Forget.
    Texture2D* Make()
    {
        Texture2D* texture = ProduceTexture2D();
        m_Textures.push_back(texture);
        return texture;
    }
    // Makes a texture of one image. A failed InitTexture is noted with EXPECT_TRUE because
    // ASSERT_TRUE returns without a value and can't be used in a function that returns a pointer.
    // The test then goes on with the uninitialised texture.
    Texture2D* Make(int width, int height, int format, int flags = 0)
    {
        Texture2D* texture = Make();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1));
        return texture;
    }
    // Forgets a texture the test destroyed itself.
    void Forget(Texture2D* texture) { m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), texture)); }

    TextureTestGraphics m_Graphics;
    UploadRecordingDevice m_Device;
    // Holds the textures TearDown will destroy. One destroyed earlier must be taken out, or it
    // would be destroyed a second time through a dangling pointer.
    std::vector<Texture2D*> m_Textures;
};

TEST_F(Texture2DTest, AFreshTextureIsAnEmptyReadableARGB32TextureWithItsOwnUnscaledID)
{
    Texture2D* texture = Make();
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_TRUE(texture->GetReadAllowed());
    EXPECT_TRUE(texture->IsPowerOfTwo());
    // The dimension stays 0 until a layout exists; the InitTexture call below turns it into 2.
    EXPECT_EQ(texture->GetDimension(), 0);
    EXPECT_NE(texture->GetTextureID(), 0);
    EXPECT_EQ(texture->GetUnscaledTextureID(), texture->GetTextureID()) << "the unscaled id is answered only once uploaded";
    EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(texture->GetDimension(), 2);
}

// Each image layout: the image size, the buffer's extra pixel and its 0xCD fill, the levels.
TEST_F(Texture2DTest, InitTextureLaysOutTheImagesWithTheirMipChains)
{
    const struct
    {
        int width, height, format, flags, images;
        // imageSize covers one image with its levels, bufferSize all images plus a single extra
        // pixel. A mip-mapped 4 x 4 RGB24 image has 16 + 4 + 1 = 21 pixels, so 63 bytes and a
        // buffer of 66. Six Alpha8 images of 85 bytes need 510 + 1, the extra pixel being added
        // once and not per image.
        size_t imageSize, bufferSize;
        // Halving goes on until both sides are 1, with a side that has reached 1 staying there: 16
        // x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1 makes five levels. An empty 0 x 0 image still counts
        // one.
        int levels;
    } cases[] = {
        {4, 4, kTexFormatRGB24, 0, 1, 48, 51, 1},
        {4, 4, kTexFormatRGB24, Texture2D::kMipMapFlag, 1, 63, 66, 3},
        {16, 4, kTexFormatRGBA32, Texture2D::kMipMapFlag, 1, 4 * (64 + 16 + 4 + 2 + 1), 4 * 87 + 4, 5},
        {8, 8, kTexFormatAlpha8, Texture2D::kMipMapFlag, 6, 85, 6 * 85 + 1, 4},
        {8, 8, kTexFormatDXT1, Texture2D::kMipMapFlag, 1, 32 + 8 + 8 + 8, 56, 4}, // no extra bytes for blocks
        {0, 0, kTexFormatRGBA32, 0, 1, 0, 4, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format << " flags " << c.flags);
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, c.format, c.flags, c.images));
        EXPECT_EQ(texture->GetCompleteImageSize(), c.imageSize);
        EXPECT_EQ(texture->GetPixelDataSize(), c.bufferSize);
        EXPECT_EQ(texture->CountDataMipmaps(), c.levels);
        EXPECT_EQ(texture->GetImageCount(), c.images);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(texture->GetRawImageData()) % 32, 0u);
        // The comparison runs over bufferSize, so the extra pixel behind the last image must carry
        // the fill as well.
        const std::vector<uint8_t> fill(c.bufferSize, 0xCD);
        EXPECT_EQ(std::memcmp(texture->GetRawImageData(), fill.data(), c.bufferSize), 0);
    }

    // Level 4 of a mip-mapped 16 x 4 texture is 1 x 1, behind 86 pixels of the levels before it.
    Texture2D* texture = Make(16, 4, kTexFormatRGBA32, Texture2D::kMipMapFlag);
    ImageReference level;
    ASSERT_TRUE(texture->GetImageReference(&level, 0, 4));
    EXPECT_EQ(level.GetWidth(), 1);
    EXPECT_EQ(level.GetHeight(), 1);
    EXPECT_EQ(level.GetImageData() - texture->GetRawImageData(), 86 * 4);
    Texture2D* dxt = Make(8, 8, kTexFormatDXT5);
    EXPECT_FALSE(dxt->GetImageReference(&level, 0, 0)) << "block formats have no pixel view";
}

TEST_F(Texture2DTest, InitTextureRefusesSizesAndFormatsAndLeavesTheTextureAsItWas)
{
    Texture2D* texture = Make(8, 4, kTexFormatRGBA32);
    // Comparing this address after each refusal shows that the arguments are checked before the
    // old buffer is given up.
    const uint8_t* pixels = texture->GetRawImageData();
    const struct
    {
        int width, height, format, images;
        const char* message; // null: refused without a word
    } cases[] = {
        {10001, 4, kTexFormatRGBA32, 1, "Texture has out of range width / height"},
        {4, -1, kTexFormatRGBA32, 1, "Texture has out of range width / height"},
        {4, 4, 37, 1, "TextureFormat is invalid!"},
        {4, 4, 15, 1, "TextureFormat is invalid!"},
        {4, 4, 0, 1, "TextureFormat is invalid!"},
        {10000, 10000, kTexFormatRGBAHalf, 6, nullptr}, // 4.8 GB: the size arithmetic overflows
        {4, 4, kTexFormatRGBA32, -1, nullptr},
    };
    // All cases run on the same texture, so a refusal that altered it would also show in the cases
    // after it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        // Made anew for each case, so a message from an earlier refusal can't satisfy this one or
        // break the check for silence.
        CapturedReports reports;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.format, 0, c.images));
        if (c.message != nullptr)
            EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        else
            EXPECT_TRUE(reports.Console().empty()) << reports.Text();
        EXPECT_EQ(texture->GetDataWidth(), 8);
        EXPECT_EQ(texture->GetDataHeight(), 4);
        EXPECT_EQ(texture->GetRawImageData(), pixels);
    }
    EXPECT_TRUE(texture->InitTexture(10000, 10000, kTexFormatAlpha8)) << "10000 is still in range";
    // 10000 x 10000 pixels of one byte each. The side is the largest accepted, as 10001 is refused
    // above, and the total still fits the size arithmetic.
    EXPECT_EQ(texture->GetCompleteImageSize(), 100000000u);
}

// The device size and wrap mode by the device's non-power-of-two support.
TEST_F(Texture2DTest, TheDeviceSizeFollowsTheDevicesNonPowerOfTwoSupport)
{
    const struct
    {
        // npot is the device's level of support: 0 for none, 1 for restricted, 2 for full. Where
        // the support does not suffice, 100 x 60 is rounded up to 128 x 64.
        int npot, format, flags;
        int glWidth, glHeight, wrap;
    } cases[] = {
        {1, kTexFormatRGBA32, 0, 100, 60, 1},                        // restricted: kept, but clamped
        {1, kTexFormatRGBA32, Texture2D::kMipMapFlag, 128, 64, 0},   // mip maps need full support
        {1, kTexFormatDXT1, 0, 128, 64, 1},                          // block formats need full support
        {0, kTexFormatRGBA32, 0, 128, 64, 0},
        {2, kTexFormatRGBA32, Texture2D::kMipMapFlag, 100, 60, 0},
        {2, kTexFormatDXT1, 0, 100, 60, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "npot " << c.npot << " format " << c.format << " flags " << c.flags);
        // Must be set before Make, because InitTexture works out the device size and the wrap mode
        // from the capabilities at that moment.
        gGraphicsCaps.npotTextures = c.npot;
        Texture2D* texture = Make(100, 60, c.format, c.flags);
        EXPECT_FALSE(texture->IsPowerOfTwo());
        EXPECT_EQ(texture->GetGLWidth(), c.glWidth);
        EXPECT_EQ(texture->GetGLHeight(), c.glHeight);
        EXPECT_EQ(texture->GetSettings().m_WrapMode, c.wrap);
        // The texel size follows the device size and not the stored one: a 100-wide texture held
        // as 128 answers 1/128.
        EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / static_cast<float>(c.glWidth));
    }
    gGraphicsCaps.npotTextures = 0;
    EXPECT_EQ(Texture2D::ComputeGLSize(5, false, kTexFormatDXT5), 8) << "a multiple of 4, then a power of two";
    // Even with no support for other sizes, a size that is already a power of two is kept, and 1
    // counts as one.
    EXPECT_EQ(Texture2D::ComputeGLSize(64, true, kTexFormatRGBA32), 64);
    EXPECT_EQ(Texture2D::ComputeGLSize(1, false, kTexFormatRGB24), 1);
}

TEST_F(Texture2DTest, TheStoredFormIsTheFieldTableInOrderWithTheImageDataLast)
{
    Texture2D* texture = Make(4, 2, kTexFormatRGB24, Texture2D::kMipMapFlag);
    texture->SetName("Checker");
    TypeTree tree;
    BuildTypeTree(*texture, tree, 0);
    EXPECT_STREQ(tree.m_FieldName.c_str(), "Base");
    EXPECT_STREQ(tree.m_TypeName.c_str(), "Texture2D");
    // The order is that of the bytes in the file. The offsets computed below, and those the
    // damaged-layout test patches, rest on it, so a field added or moved here changes them too.
    const struct
    {
        const char* name;
        const char* type;
        uint32_t meta;
    } expected[] = {
        {"m_Name", "string", 0},          {"m_Width", "int", 0x10},          {"m_Height", "int", 0x10},
        {"m_CompleteImageSize", "int", 0x10}, {"m_TextureFormat", "int", 0x1}, {"m_MipMap", "bool", 0x10},
        {"m_IsReadable", "bool", 0},      {"m_ReadAllowed", "bool", 0x10 | kMetaAlignAfter},
        {"m_ImageCount", "int", 0x10},    {"m_TextureDimension", "int", 0x1},
        {"m_TextureSettings", "GLTextureSettings", 0}, {"m_LightmapFormat", "int", 0}, {"m_ColorSpace", "int", 0},
        {"image data", "TypelessData", 0x1 | kMetaAlignAfter},
    };
    // Must stop the test on a mismatch, since the loop below indexes expected by child and would
    // run past its end.
    ASSERT_EQ(tree.m_Children.size(), std::size(expected));
    size_t i = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(child.m_FieldName.c_str(), expected[i].name);
        EXPECT_STREQ(child.m_TypeName.c_str(), expected[i].type);
        // The name's flags are the string's own.
        if (i > 0)
            EXPECT_EQ(child.m_MetaFlags & ~kMetaChildAligned, expected[i].meta);
        ++i;
    }

    // The bytes: the fields, then the image count and the 4 × 2 + 2 × 1 + 1 × 1 RGB24 levels.
    for (size_t at = 0; at < texture->GetCompleteImageSize(); ++at)
        texture->GetRawImageData()[at] = static_cast<uint8_t>(at * 7);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*texture);
    constexpr size_t kNameBytes = 4 + 8; // "Checker", aligned
    // After the name come four ints (width, height, image size, format), three bools padded to 4
    // bytes, two ints (image count, dimension), 16 bytes of texture settings and two ints
    // (lightmap format, colour space): 12 + 16 + 4 + 8 + 16 + 8 = 64.
    constexpr size_t kFieldBytes = kNameBytes + 4 * 4 + 4 + 4 * 2 + 16 + 4 * 2;
    // Behind the fields stand the 4-byte count and 33 pixel bytes, padded to 36 because the image
    // data is aligned after: 104 in all.
    ASSERT_EQ(bytes.size(), kFieldBytes + 4 + 36);
    uint32_t byteCount = 0;
    std::memcpy(&byteCount, bytes.data() + kFieldBytes, 4);
    // The count is that of the pixels alone, 11 x 3, without the alignment bytes and without the
    // extra pixel of the buffer in memory.
    EXPECT_EQ(byteCount, 33u);
    EXPECT_EQ(std::memcmp(bytes.data() + kFieldBytes + 4, texture->GetRawImageData(), 33), 0);

    gGraphicsCaps.npotTextures = 1; // the reader computes its device size on this device
    Texture2D* read = Make();
    // The helper returns how many bytes were consumed, so this shows that the reader also steps
    // over the padding at the end.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_STREQ(read->GetName(), "Checker");
    EXPECT_EQ(read->GetDataWidth(), 4);
    EXPECT_EQ(read->GetDataHeight(), 2);
    EXPECT_EQ(read->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_TRUE(read->HasMipMap());
    EXPECT_EQ(read->GetImageCount(), 1);
    EXPECT_EQ(read->GetDimension(), 2);
    EXPECT_EQ(read->GetGLWidth(), 4);
    ASSERT_NE(read->GetRawImageData(), nullptr);
    EXPECT_EQ(std::memcmp(read->GetRawImageData(), texture->GetRawImageData(), 33), 0);
    EXPECT_EQ(WriteObjectBytes(*read).size(), bytes.size());
}

// A stored texture whose layout fields or byte count were damaged reads to the end of its bytes,
// is reported and keeps no pixels, so that no later upload or pixel access reads past a buffer.
TEST_F(Texture2DTest, ADamagedStoredLayoutIsReportedAndLeavesTheTextureWithoutPixels)
{
    // One level of 8 x 4 x 4 = 128 bytes. That is the image size and byte count which the table
    // below expects to find before it damages them.
    Texture2D* texture = Make(8, 4, kTexFormatRGBA32);
    texture->SetName("Tile");
    const dynamic_array<uint8_t> original = WriteObjectBytes(*texture);
    constexpr size_t kWidthAt = 4 + 4;             // behind "Tile"
    // 8 + 16 + 4 + 8 + 16 + 8 = 60, the same fields as in the stored-form test. "Tile" fills its
    // four bytes exactly and needs no padding.
    constexpr size_t kCountAt = kWidthAt + 4 * 4 + 4 + 4 * 2 + 16 + 4 * 2; // the byte count
    const struct
    {
        const char* what;
        // Offsets count from the width: + 4 is the height, + 8 the image size, + 12 the format, +
        // 16 the three padded bools and + 20 the image count.
        size_t at;
        // from is the value the undamaged texture has at that offset, to the one put in its place.
        int32_t from, to;
        const char* message;
        // Only the short byte count ends early: the reader takes the fields, the count and the 64
        // bytes it announces, 60 + 4 + 64 = 128 of the 192 stored.
        size_t consumed; // 0: every byte
    } cases[] = {
        {"width larger than the data", kWidthAt, 8, 64, "does not match its layout", 0},
        {"height out of range", kWidthAt + 4, 4, -3, "Texture has out of range width / height", 0},
        {"image size smaller than the pixels", kWidthAt + 8, 128, 100, "does not match its layout", 0},
        {"unknown format", kWidthAt + 12, kTexFormatRGBA32, 37, "TextureFormat is invalid!", 0},
        {"width 10,001", kWidthAt, 8, 10001, "Texture has out of range width / height", 0},
        {"no images", kWidthAt + 20, 1, 0, "is for 0 images", 0},
        {"two images in one image's bytes", kWidthAt + 20, 1, 2, "does not match its layout", 0},
        {"byte count past the file", kCountAt, 128, 1 << 20, "only 128 are left in the file", 0},
        // The count's bytes are passed over; the file's reader refuses what is left unread.
        {"byte count short of the layout", kCountAt, 128, 64, "does not match its layout", kCountAt + 4 + 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        dynamic_array<uint8_t> bytes = original;
        PatchStoredWord(bytes, c.at, c.from, c.to);
        Texture2D* read = Make();
        CapturedReports reports;
        EXPECT_EQ(ReadObjectBytes(*read, bytes), c.consumed != 0 ? c.consumed : bytes.size());
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        // Has to be checked before AwakeAfterLoad below, which adds a report of its own about the
        // missing pixels.
        EXPECT_EQ(reports.Console().size(), 1u) << "one report per fault: " << reports.Text();
        EXPECT_EQ(read->GetRawImageData(), nullptr);
        EXPECT_EQ(read->GetDataWidth(), 0);
        EXPECT_EQ(read->GetCompleteImageSize(), 0u);
        // The damaged format 37 must not stay in the object, so that code looking up the format
        // later still finds a valid one.
        EXPECT_TRUE(IsValidTextureFormat(read->GetTextureFormat()));
        ImageReference view;
        EXPECT_FALSE(read->GetImageReference(&view, 0, 0));
        // The ordinary after-load step still runs on a texture whose reading failed. It must
        // report the missing pixels and send nothing to the device.
        read->AwakeAfterLoad(kAwakeReadOnMainThread);
        EXPECT_TRUE(reports.Contains("No Texture memory available to upload")) << reports.Text();
        EXPECT_TRUE(m_Device.uploads.empty());
    }
    // A texture stored after its CPU copy was dropped holds no bytes: read without a word.
    texture->SetIsReadable(false);
    // Because the texture is no longer readable, this upload drops its pixels, and the write below
    // stores a layout without image bytes.
    texture->UploadTexture(false);
    const dynamic_array<uint8_t> dropped = WriteObjectBytes(*texture);
    Texture2D* read = Make();
    CapturedReports reports;
    EXPECT_EQ(ReadObjectBytes(*read, dropped), dropped.size());
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    EXPECT_EQ(read->GetRawImageData(), nullptr);
    // Unlike the damaged textures, which fall back to width 0, this one keeps its size: having no
    // pixels is a valid stored state here.
    EXPECT_EQ(read->GetDataWidth(), 8);
}

TEST_F(Texture2DTest, UploadSendsTheChainSkippingTheMasterLimitAndUpdatesPartially)
{
    Texture2D* mipMapped = Make(256, 256, kTexFormatRGBA32, Texture2D::kMipMapFlag);
    Texture2D* single = Make(256, 256, kTexFormatRGBA32);
    // Set before the first upload and without a reload, so the limit takes effect through the
    // uploads below and sends nothing by itself.
    Texture::SetMasterTextureLimit(2, false);
    mipMapped->UploadTexture(false);
    single->UploadTexture(false);
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    // A reference into the uploads vector. Further uploads may move its elements, so it must not
    // be used after the next UploadTexture call.
    const UploadRecordingDevice::Upload& chain = m_Device.uploads[0];
    EXPECT_EQ(chain.texture, mipMapped->GetTextureID());
    EXPECT_EQ(chain.dimension, 2);
    EXPECT_EQ(chain.width, 256);
    // 256 halves eight times down to 1, which makes nine levels.
    EXPECT_EQ(chain.mipCount, 9);
    EXPECT_EQ(chain.skip, 2);
    EXPECT_EQ(chain.flags, 1u) << "a first upload is whole";
    // The skipped levels are still part of the data. The device gets the full chain and the number
    // of levels to pass over, not a shortened buffer.
    EXPECT_EQ(chain.data.size(), mipMapped->GetCompleteImageSize());
    EXPECT_EQ(m_Device.uploads[1].skip, 0) << "no level to skip without mip maps";
    EXPECT_TRUE(mipMapped->IsUploaded());
    EXPECT_FALSE(mipMapped->IsUnscaledUploaded());

    mipMapped->UploadTexture(false);
    EXPECT_EQ(m_Device.uploads.back().flags, 0u) << "an update of an uploaded texture";
    // A third texture, which also makes up the three that the reload below must send.
    Texture2D* flagged = Make(4, 4, kTexFormatRGBA32, Texture2D::kDeviceUploadFlag);
    flagged->UploadTexture(false);
    EXPECT_EQ(m_Device.uploads.back().flags, 3u);

    // Changing the limit with reload sends every texture again, whole.
    m_Device.uploads.clear();
    // The limit is read again and all three textures of this test go out. Bit 0 must be set
    // although they were uploaded before, because their device copies were deleted and there is
    // nothing left to update.
    Texture::SetMasterTextureLimit(1, true);
    ASSERT_EQ(m_Device.uploads.size(), 3u);
    for (const auto& upload : m_Device.uploads)
        EXPECT_EQ(upload.flags & 1u, 1u);
    EXPECT_EQ(m_Device.deleted.size(), 3u) << "each device copy deleted first";
}

// A 5 x 3 mip-mapped texture on a device with restricted non-power-of-two support: the main copy
// is the picture stretched over 8 x 4, the unscaled copy the picture in the corner of an 8 x 4
// frame with its last column and row repeated, each with its whole chain.
TEST_F(Texture2DTest, ADeviceThatNeedsPowersOfTwoGetsAStretchedAndAPaddedCopy)
{
    // Restricted support does not cover mip maps, so 5 x 3 is rounded up to 8 x 4 and the upload
    // makes two temporary images of that size.
    gGraphicsCaps.npotTextures = 1;
    Texture2D* texture = Make(5, 3, kTexFormatRGBA32, Texture2D::kMipMapFlag);
    const std::vector<uint8_t> pattern = MakeTexelPattern(5, 3);
    ASSERT_TRUE(texture->SetPixels32(0, pattern.data(), 15));
    texture->UploadTexture(false);
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    const UploadRecordingDevice::Upload& main = m_Device.uploads[0];
    const UploadRecordingDevice::Upload& unscaled = m_Device.uploads[1];
    EXPECT_EQ(main.texture, texture->GetTextureID());
    EXPECT_EQ(unscaled.texture, texture->GetUnscaledTextureID());
    EXPECT_NE(unscaled.texture, main.texture);
    for (const auto* upload : {&main, &unscaled})
    {
        EXPECT_EQ(upload->width, 8);
        EXPECT_EQ(upload->height, 4);
        // The levels are those of the device size: 8 x 4, 4 x 2, 2 x 1, 1 x 1. The picture's own 5
        // x 3 chain would have only three.
        EXPECT_EQ(upload->mipCount, 4);
        EXPECT_EQ(upload->format, kTexFormatRGBA32);
        // (32 + 8 + 2 + 1) x 4 = 172 bytes.
        EXPECT_EQ(upload->data.size(), ComputeFullMipChainSize(8, 4, kTexFormatRGBA32));
    }
    // width is the row length of the data passed in, 8 for a device copy and 5 for the pattern.
    // The wrong one would read texels from another row.
    auto texel = [](const std::vector<uint8_t>& data, int width, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 4;
        return std::vector<uint8_t>(data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + 4));
    };
    // Clamping the coordinates describes the padding: columns 5 to 7 repeat column 4 and row 3
    // repeats row 2, so the texel at 7, 3 equals the picture's at 4, 2.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(texel(unscaled.data, 8, x, y), texel(pattern, 5, std::min(x, 4), std::min(y, 2))) << x << ", " << y;
    EXPECT_EQ(texel(main.data, 8, 0, 0), texel(pattern, 5, 0, 0));
    // The stretch is bilinear: the far corner samples just inside the picture's far corner, so
    // it is within a step of it.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(texel(main.data, 8, 7, 3)[c], texel(pattern, 5, 4, 2)[c], 2) << "the far corner comes from the far corner";
    EXPECT_EQ(texture->GetRawImageData() != nullptr, true) << "the copies were temporary, the texture's own pixels stay";
    EXPECT_FLOAT_EQ(texture->GetUVScaleX(), 1.0f);

    texture->DeleteDeviceTextures();
    // The comparison is strict about order and number: main copy first, then the unscaled one,
    // each deleted once.
    EXPECT_EQ(m_Device.deleted, (std::vector<int>{main.texture, unscaled.texture}));
    // With the padded copy gone the unscaled id falls back to the main one, as on a texture never
    // uploaded.
    EXPECT_EQ(texture->GetUnscaledTextureID(), texture->GetTextureID());
}

TEST_F(Texture2DTest, ATextureThatIsNotReadableDropsItsPixelsOnceUploaded)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    // The second argument gives up readability, so the pixels are freed as soon as the device has
    // them. The first leaves the mip maps as they are.
    texture->Apply(false, true);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetCompleteImageSize(), 0u);
    EXPECT_FALSE(texture->IsReloadable());
    CapturedReports reports;
    // With the CPU copy gone there is nothing to send, so another upload is reported instead of
    // reaching the device.
    texture->UploadTexture(false);
    EXPECT_TRUE(reports.Contains("No Texture memory available to upload")) << reports.Text();
    std::vector<uint8_t> pixels;
    EXPECT_FALSE(texture->GetPixels32(0, pixels));
    EXPECT_TRUE(reports.Contains("Texture is not readable.")) << reports.Text();
    // It keeps its device copy through an ordinary unload, and is not sent again.
    texture->UnloadFromGfxDevice(false);
    // The device now holds the only copy, so an unforced unload has to leave it alone; the pixels
    // could not be sent again.
    texture->UploadToGfxDevice();
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(m_Device.uploads.size(), 1u);
    // Forcing the unload gives up the device copy as well, although nothing can bring it back.
    texture->UnloadFromGfxDevice(true);
    EXPECT_FALSE(texture->IsUploaded());
}

TEST_F(Texture2DTest, PixelsConvertIntoTheFormatAndMipMapsAverageEachBlock)
{
    Texture2D* texture = Make(4, 4, kTexFormatARGB32, Texture2D::kMipMapFlag);
    const std::vector<uint8_t> pattern = MakeTexelPattern(4, 4);
    ASSERT_TRUE(texture->SetPixels32(0, pattern.data(), 16));
    const uint8_t* stored = texture->GetRawImageData();
    EXPECT_EQ((std::vector<uint8_t>(stored, stored + 4)), (std::vector<uint8_t>{pattern[3], pattern[0], pattern[1], pattern[2]}))
        << "ARGB32 holds alpha first";
    // SetPixels32 wrote level 0 only; the true here rebuilds levels 1 and 2 from it before the
    // upload.
    texture->Apply(true, false);
    std::vector<uint8_t> level0, level1, level2;
    ASSERT_TRUE(texture->GetPixels32(0, level0));
    ASSERT_TRUE(texture->GetPixels32(1, level1));
    ASSERT_TRUE(texture->GetPixels32(2, level2));
    EXPECT_EQ(level0, pattern);
    ASSERT_EQ(level1.size(), 16u);
    for (int channel = 0; channel < 4; ++channel)
    {
        auto p = [&](int x, int y) { return static_cast<int>(pattern[(y * 4 + x) * 4 + channel]); };
        // Each pair in a row is halved first, then the two rows, dropping the fraction both times.
        // Alpha 255 and 254 give 509 >> 1 = 254 in both rows, hence 254. One division by four
        // could differ: the pairs 3, 0 and 1, 0 give 0 this way but 1 from the whole sum.
        EXPECT_EQ(level1[channel], (((p(0, 0) + p(1, 0)) >> 1) + ((p(0, 1) + p(1, 1)) >> 1)) >> 1) << channel;
        auto q = [&](int x, int y) { return static_cast<int>(level1[(y * 2 + x) * 4 + channel]); };
        // Level 2 is checked against level 1, not level 0, since each level is built from the one
        // before with its rounding. Alpha 254 and 252 in level 1 give 253.
        EXPECT_EQ(level2[channel], (((q(0, 0) + q(1, 0)) >> 1) + ((q(0, 1) + q(1, 1)) >> 1)) >> 1) << channel;
    }
    CapturedReports reports;
    // Level 0 has 16 texels, so 15 are refused rather than written in part. Level 3 below is one
    // past the last.
    EXPECT_FALSE(texture->SetPixels32(0, pattern.data(), 15));
    EXPECT_FALSE(texture->GetPixels32(3, level0));
    EXPECT_EQ(reports.Console().size(), 2u) << reports.Text();
    Texture2D* dxt = Make(8, 8, kTexFormatDXT5, Texture2D::kMipMapFlag);
    dxt->RebuildMipMaps();
    EXPECT_TRUE(reports.Contains("Rebuilding mipmaps of compressed textures is not supported")) << reports.Text();
}

// The after-load step by mode, and the queue the loading thread fills: drained on the main
// thread, a texture uploaded from it is not sent again by its after-load step, and a texture
// destroyed while queued leaves the queue.
TEST_F(Texture2DTest, AfterLoadAndTheQueuedUploadsSendEachTextureOnce)
{
    Texture2D* empty = Make();
    // A texture without pixels is left alone in these two modes, with no upload attempted.
    empty->AwakeAfterLoad(kAwakeMadeFromCode);
    empty->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    EXPECT_TRUE(m_Device.uploads.empty());

    Texture2D* queued = Make(4, 4, kTexFormatRGBA32);
    Texture2D* dropped = Make(4, 4, kTexFormatRGBA32);
    // Queues the texture instead of uploading it. The test calls this on its own thread, which
    // makes the counts below exact.
    queued->AwakeAfterLoadThreaded();
    dropped->AwakeAfterLoadThreaded();
    EXPECT_EQ(Texture2D::GetPendingUploadCount(), 2u);
    Object::DestroySingleObject(dropped);
    // The texture is already destroyed; only its address is looked up here, so that TearDown
    // doesn't destroy it again.
    Forget(dropped);
    EXPECT_EQ(Texture2D::GetPendingUploadCount(), 1u);
    Texture2D::UploadPendingTextures();
    EXPECT_EQ(Texture2D::GetPendingUploadCount(), 0u);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].texture, queued->GetTextureID());
    // In this mode the texture counts as sent by the queue, so no second upload follows.
    queued->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(m_Device.uploads.size(), 1u);
    // The main-thread mode does upload, even a texture that is already on the device, since in
    // that mode no queue has sent it.
    queued->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(m_Device.uploads.size(), 2u);
}
} // namespace

// Resize's two refusals in their order, then a fresh buffer of the new layout.
TEST_F(Texture2DTest, ResizeRefusesUnreadableTexturesFirstThenCompressedFormats)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    {
        CapturedReports reports;
        EXPECT_FALSE(texture->Resize(8, 8, kTexFormatDXT1));
        EXPECT_TRUE(reports.Contains("Can't resize to a compressed texture format")) << reports.Text();
        texture->SetIsReadable(false);
        // Both reasons to refuse hold now. The total of two reports below shows that only the
        // first check, readability, spoke this time.
        EXPECT_FALSE(texture->Resize(8, 8, kTexFormatDXT1));
        EXPECT_TRUE(reports.Contains("Texture is not readable.")) << reports.Text();
        EXPECT_EQ(reports.Console().size(), 2u) << reports.Text();
        EXPECT_EQ(texture->GetDataWidth(), 4);
    }
    // No upload happened while the flag was off, so the pixels were never dropped and setting it
    // again is enough.
    texture->SetIsReadable(true);
    ASSERT_TRUE(texture->Resize(6, 3, kTexFormatRGB24, Texture2D::kMipMapFlag));
    EXPECT_EQ(texture->GetDataWidth(), 6);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    // The levels are 6 x 3, 3 x 1 and 1 x 1: odd sides round down when halved.
    EXPECT_EQ(texture->GetCompleteImageSize(), static_cast<size_t>((18 + 3 + 1) * 3));
    EXPECT_EQ(texture->GetRawImageData()[0], 0xCD);
}

// Views of levels: offsets through the chain, and refusals of images and levels the data lacks.
TEST_F(Texture2DTest, ImageReferencesCheckTheImageAndTheLevel)
{
    Texture2D* texture = Make(16, 4, kTexFormatRGB24, Texture2D::kMipMapFlag);
    ImageReference view;
    ASSERT_TRUE(texture->GetImageReference(&view, 0, 4));
    EXPECT_EQ(view.GetWidth(), 1);
    EXPECT_EQ(view.GetHeight(), 1);
    // The levels in front hold 64 + 16 + 4 + 2 = 86 pixels of three bytes, with no padding between
    // rows or levels.
    EXPECT_EQ(view.GetImageData() - texture->GetRawImageData(), 86 * 3);
    EXPECT_FALSE(texture->GetImageReference(&view, 0, 5)) << "16 x 4 has five levels";
    EXPECT_FALSE(texture->GetImageReference(&view, 1, 0)) << "one image";
    EXPECT_FALSE(texture->GetImageReference(&view, -1, 0));
    EXPECT_FALSE(texture->GetImageReference(&view, 0, -1));
    Texture2D* dxt = Make(8, 8, kTexFormatDXT1);
    EXPECT_FALSE(dxt->GetImageReference(&view, 0, 0)) << "compressed formats have no view";
}

namespace
{
// Every level of a mip-mapped RGBA32 texture filled with its own colour (level k: red = 10 × k + 1).
void FillLevelsSolid(Texture2D& texture)
{
    for (int level = 0; level < texture.CountDataMipmaps(); ++level)
    {
        ImageReference view;
        // In a helper ASSERT_TRUE leaves only the helper. The calling test goes on, with the
        // remaining levels unfilled.
        ASSERT_TRUE(texture.GetImageReference(&view, 0, level));
        for (int y = 0; y < view.GetHeight(); ++y)
            for (int x = 0; x < view.GetWidth(); ++x)
            {
                uint8_t* p = view.GetRowPtr(y) + x * 4;
                // A red value of its own per level tells which level an extraction read: 21 can
                // only come from level 2. The value fits a byte up to level 25.
                p[0] = static_cast<uint8_t>(10 * level + 1);
                p[1] = 2;
                p[2] = 3;
                p[3] = 255;
            }
    }
}
} // namespace

// The level that fits the destination, stretched or copied with its edges repeated, and compressed
// levels decoded first.
TEST_F(Texture2DTest, ExtractingReadsTheFittingLevelAndDecodesCompressedOnes)
{
    Texture2D* mipped = Make(256, 256, kTexFormatRGBA32, Texture2D::kMipMapFlag);
    FillLevelsSolid(*mipped);
    std::vector<uint8_t> out(64 * 64 * 4, 0);
    // The reference writes straight into out, so out must outlive it and must not be resized while
    // it is in use.
    ImageReference destination(64, 64, 64 * 4, kTexFormatRGBA32, out.data());
    ASSERT_TRUE(mipped->ExtractImage(&destination));
    EXPECT_EQ(out[0], 21) << "level 2 is 64 x 64";
    EXPECT_EQ(out[out.size() - 4], 21);
    EXPECT_EQ(Texture2D::SelectMipLevelForSize(256, 256, 64, 64), 2);
    // The longer side decides: 256 needs four halvings to reach 16, although the width is down to
    // 1 by then. A source smaller than the destination, as in the next case, stays at level 0.
    EXPECT_EQ(Texture2D::SelectMipLevelForSize(16, 256, 16, 16), 4);
    EXPECT_EQ(Texture2D::SelectMipLevelForSize(16, 16, 64, 64), 0);

    // Without mip maps level 0 is scaled: its left half and right half stay apart.
    Texture2D* flat = Make(256, 256, kTexFormatRGBA32);
    std::vector<uint8_t> halves(256 * 256 * 4);
    for (size_t i = 0; i < 256 * 256; ++i)
        halves[i * 4] = (i % 256) < 128 ? 40 : 200;
    ASSERT_TRUE(flat->SetPixels32(0, halves.data(), 256 * 256));
    // Writes over the same out buffer, so the 21s of the first extraction must be gone from it.
    ASSERT_TRUE(flat->ExtractImage(&destination));
    EXPECT_EQ(out[0], 40);
    EXPECT_EQ(out[63 * 4], 200);

    // Unscaled into a larger destination: the picture in the corner, its last column and row repeated.
    Texture2D* small = Make(2, 2, kTexFormatRGBA32);
    const std::vector<uint8_t> pattern = MakeTexelPattern(2, 2);
    ASSERT_TRUE(small->SetPixels32(0, pattern.data(), 4));
    std::vector<uint8_t> padded(3 * 3 * 4, 0);
    ImageReference frame(3, 3, 12, kTexFormatRGBA32, padded.data());
    // The false asks for a copy without scaling. The frame is larger than the picture, so the rest
    // is filled from its edges.
    ASSERT_TRUE(small->ExtractImageImpl(&frame, false, 0));
    EXPECT_EQ(padded[2 * 4], pattern[1 * 4]) << "row 0, column 2 repeats column 1";
    EXPECT_EQ(padded[(2 * 3 + 1) * 4 + 1], pattern[(1 * 2 + 1) * 4 + 1]) << "row 2 repeats row 1";
    EXPECT_FALSE(small->ExtractImageImpl(&frame, false, 1)) << "one image";

    // A DXT1 texture of solid red blocks (colour 0 = pure red, every index 0), levels 8, 4, 2, 1.
    Texture2D* dxt = Make(8, 8, kTexFormatDXT1, Texture2D::kMipMapFlag);
    // The chain is 56 bytes, seven blocks of 8, as the levels smaller than 4 x 4 still take a
    // whole block each.
    for (size_t at = 0; at + 8 <= dxt->GetCompleteImageSize(); at += 8)
    {
        // The first two bytes are colour 0 in little-endian 5-6-5 form, 0xF800: red 31, green and
        // blue 0. It is larger than colour 1, which selects the mode without transparency, so
        // index 0 decodes to opaque red.
        const uint8_t block[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
        std::memcpy(dxt->GetRawImageData() + at, block, 8);
    }
    std::vector<uint8_t> decoded(8 * 8 * 4, 0);
    ImageReference full(8, 8, 32, kTexFormatRGBA32, decoded.data());
    ASSERT_TRUE(dxt->ExtractImage(&full));
    EXPECT_EQ((std::vector<uint8_t>(decoded.begin(), decoded.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Level 2 (2 × 2, below the block size) comes out packed, nothing written past its 16 bytes.
    std::vector<uint8_t> level2(20, 0x77);
    ASSERT_TRUE(dxt->ExtractMipLevelRGBA32(2, level2.data()));
    EXPECT_EQ((std::vector<uint8_t>(level2.begin() + 12, level2.end())), (std::vector<uint8_t>{255, 0, 0, 255, 0x77, 0x77, 0x77, 0x77}));
    EXPECT_FALSE(dxt->ExtractMipLevelRGBA32(4, level2.data())) << "four levels";
    // Blocks for a 4 x 4 level come from data level 1 (after level 0's four blocks), marked here.
    const uint8_t marked[8] = {0x1F, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55};
    // Level 0 is 8 x 8, four blocks of 8 bytes, so level 1 starts at byte 32. The marked block
    // differs from the red ones, and a copy from level 0 would show.
    std::memcpy(dxt->GetRawImageData() + 32, marked, 8);
    std::vector<uint8_t> blocks(8, 0x77);
    // The block is copied as it is, without decoding, so the result must match the marked bytes
    // exactly.
    dxt->CopyCompressedLevelInto(blocks.data(), 4, 4, 0);
    EXPECT_EQ(blocks, std::vector<uint8_t>(marked, marked + 8));

    CapturedReports reports;
    dxt->SetIsReadable(false);
    // Uploading an unreadable texture drops its pixels, which leaves both extraction paths below
    // without a source.
    dxt->UploadTexture(false);
    EXPECT_FALSE(dxt->ExtractImage(&full));
    EXPECT_TRUE(reports.Contains("Texture is not accessible.")) << reports.Text();
    // Refilled with a known value, so that a write by the failing call would be noticed.
    std::fill(blocks.begin(), blocks.end(), 0x77);
    dxt->CopyCompressedLevelInto(blocks.data(), 4, 4, 0);
    EXPECT_TRUE(reports.Contains("Texture data can not be accessed")) << reports.Text();
    EXPECT_EQ(blocks, std::vector<uint8_t>(8, 0x77)) << "the destination is left as it was";
}

// Blocks of colours in and out, each channel rounded to the format's steps; blocks outside the
// level and images the texture lacks are reported.
TEST_F(Texture2DTest, ColourBlocksGoInAndOutOfTheirLevel)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, Texture2D::kMipMapFlag);
    const ColorRGBAf colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}, {0.2f, 0.4f, 0.6f, 0.8f}};
    // The block starts at column 1, row 2 and is two by two, its colours given row by row: the
    // last one lands at column 2, row 3, where GetPixel looks for it below.
    ASSERT_TRUE(texture->SetPixels(1, 2, 2, 2, 0, colours));
    ColorRGBAf back[4];
    ASSERT_TRUE(texture->GetPixels(1, 2, 2, 2, 0, back));
    for (int i = 0; i < 4; ++i)
    {
        // Rounding to 255 steps is off by at most half a step. Alpha 0.5 is the worst case, 127.5
        // steps, so the limit is slightly wider to leave room for float error.
        EXPECT_NEAR(back[i].r, colours[i].r, 0.51f / 255) << i;
        EXPECT_NEAR(back[i].a, colours[i].a, 0.51f / 255) << i;
    }
    EXPECT_NEAR(texture->GetPixel(2, 3).g, 0.4f, 0.5f / 255);
    EXPECT_TRUE(texture->SetPixel(0, 0, ColorRGBAf(0, 0, 0, 1)));
    EXPECT_EQ(texture->GetRawImageData()[3], 255);
    ASSERT_TRUE(texture->SetPixels(0, 0, 1, 1, 2, colours)) << "the 1 x 1 level";

    CapturedReports reports;
    // Columns 3 and 4 of a 4-wide level: a block partly outside is refused as a whole, not
    // clipped.
    EXPECT_FALSE(texture->SetPixels(3, 3, 2, 2, 0, colours));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 3, back));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, back, 1));
    // A read outside the level gives a colour with alpha 0 and is reported too, which makes it the
    // fourth report counted below.
    EXPECT_EQ(texture->GetPixel(9, 0).a, 0.0f);
    EXPECT_TRUE(reports.Contains("lies outside level 0")) << reports.Text();
    EXPECT_TRUE(reports.Contains("has no mip level 3")) << reports.Text();
    EXPECT_TRUE(reports.Contains("has no image 1")) << reports.Text();
    EXPECT_EQ(reports.Console().size(), 4u) << reports.Text();
}
