// Cube maps and volume textures on a recording device: creation with its refusals in order, the
// cube upload of six faces (and the stored cube map that does not hold six, which stays off the
// device), mip rebuilding per face, the volume's layout sizes, its upload on devices with and
// without volume textures, its stored form and the damaged stored forms it refuses, and stored
// layouts of each kind too large for their sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"
#include "Runtime/Textures/Tests/TextureDeviceTestSupport.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Notes each texture call with a copy of its bytes, so the tests can check what would have reached
// the GPU. Unlike the settings, uploads keep their flags, which tell a first upload from an
// update.
class VolumeRecordingDevice : public GfxNullDevice
{
public:
    struct Upload
    {
        int texture, kind, width, height, depth, format, mipCount, faceBytes;
        uint32_t flags;
        std::vector<uint8_t> data;
    };

    // Names itself an ES 3.0 renderer although it derives from the null device and draws nothing.
    VolumeRecordingDevice() { m_Renderer = kGfxRendererOpenGLES30; }

    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                         uint32_t flags, int, int, int) override
    {
        uploads.push_back({texture.m_ID, 2, width, height, 1, format, mipCount, 0, flags, {data, data + dataSize}});
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount,
                           uint32_t flags, int) override
    {
        // A cube is one record: its faces follow each other in data, each faceBytes long.
        uploads.push_back({texture.m_ID, 4, size, size, 1, format, mipCount, faceDataSize, flags, {data, data + dataSize}});
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
                         int mipCount, uint32_t flags) override
    {
        uploads.push_back({texture.m_ID, 3, width, height, depth, format, mipCount, 0, flags, {data, data + dataSize}});
    }
    void SetTextureParams(TextureID texture, int dimension, int, int wrapMode, int, bool, int) override
    {
        params.push_back({texture.m_ID, dimension, wrapMode});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture.m_ID); }

    // Holds only the settings the tests look at; the filter, anisotropy and mip arguments are
    // dropped.
    struct Params
    {
        int texture, dimension, wrap;
    };
    std::vector<Upload> uploads;
    std::vector<Params> params;
    std::vector<int> deleted;
};

// Counts matches that do not overlap, to show that a message was reported once and not repeated.
// The piece must not be empty, as the search would then never move on.
int Occurrences(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// Registers T unless an earlier test already did. Registration comes before InitializeAllClasses,
// so that the initialisation covers the new class.
template <class T>
void EnsureClassRegistered()
{
    if (Object::ClassIDToClassRecord(T::kClassID) != nullptr)
        return;
    RegisterClassCallbacks(T::kClassID, &T::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// Installs the recording device around each test and owns the objects made. The device is a
// member, so it outlives the test body and is still there when TearDown destroys the textures.
class CubeAndVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Graphics.Install(m_Device);
        gGraphicsCaps.textures3D = true;
    }
    void TearDown() override
    {
        // Done before the graphics state is restored: a destroyed texture deletes its device copy,
        // and that call must still reach the recording device.
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        m_Graphics.Restore();
    }

    // The fixture keeps the object and destroys it in TearDown, so a test must not destroy it
    // itself.
    template <class T>
    T* Make()
    {
        EnsureTexture2DRegistered();
        EnsureClassRegistered<T>();
        auto* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(object);
        return object;
    }

    TextureTestGraphics m_Graphics;
    VolumeRecordingDevice m_Device;
    std::vector<Object*> m_Objects;
};

// Checks that a refusal leaves an existing cube map alone, then that a good size lays out six
// faces with their mip chains.
TEST_F(CubeAndVolumeTest, CubemapCreationRefusesFacesThatAreNotSquarePowersOfTwoAndLaysOutSix)
{
    // The sizes also show the order of the rules. 64 x 0 is neither square nor a valid size and
    // gets the power-of-two message, so that rule comes first; 64 x 32 passes it and fails only as
    // not square.
    const struct
    {
        int width, height;
        const char* message;
    } refused[] = {{64, 32, "Cubemap faces must be square"}, {48, 48, "Texture has non-power of two size"},
                   {64, 0, "Texture has non-power of two size"}};
    Cubemap* cube = Make<Cubemap>();
    // Gives the cube map a valid 8 x 8 RGB24 state, which the refusals below must not change.
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGB24));
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.message);
        CapturedReports reports;
        EXPECT_FALSE(cube->InitTexture(c.width, c.height, kTexFormatRGBA32, Texture2D::kMipMapFlag, 1));
        EXPECT_EQ(Occurrences(reports.Text(), c.message), 1) << reports.Text();
        EXPECT_EQ(cube->GetDataWidth(), 8) << "a refusal keeps the cube map as it was";
        EXPECT_EQ(cube->GetTextureFormat(), kTexFormatRGB24);
    }
    // The image count asked for is ignored: six faces, each with its chain 64² .. 1².
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipMapFlag, 1));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetDimension(), 4);
    // 64, 32, 16, 8, 4, 2 and 1 make seven levels.
    EXPECT_EQ(cube->CountMipmaps(), 7);
    // This is the size of one face with its mip chain, not of the whole cube.
    EXPECT_EQ(cube->GetCompleteImageSize(), ComputeFullMipChainSize(64, 64, kTexFormatRGBA32));
    EXPECT_EQ(cube->GetFaceData(5), cube->GetRawImageData() + 5 * cube->GetCompleteImageSize());
    // Faces are numbered 0 to 5; an index beyond them answers null, not an address past the
    // buffer.
    EXPECT_EQ(cube->GetFaceData(6), nullptr);
    EXPECT_EQ(cube->GetSourceTextures().size(), 6u);
}

TEST_F(CubeAndVolumeTest, ACubeUploadSendsTheSixFacesAndClampsEvenARepeatedCube)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipMapFlag));
    // Fills only level 0, 4 x 4 x 4 = 64 bytes a face; the lower levels are left for Apply to
    // build.
    for (int face = 0; face < 6; ++face)
        std::memset(cube->GetFaceData(face), 10 * (face + 1), 4 * 4 * 4);
    // Asks for repeat, which the upload must turn into clamp both on the device and in the stored
    // settings.
    cube->SetWrapMode(0);
    cube->Apply(true, false);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    // The reference leads into the vector and is valid only until the next upload is recorded, so
    // every check through it comes before the second upload.
    const auto& upload = m_Device.uploads[0];
    EXPECT_EQ(upload.kind, 4);
    EXPECT_EQ(upload.texture, cube->GetTextureID());
    EXPECT_EQ(upload.width, 4);
    // Levels of 4, 2 and 1.
    EXPECT_EQ(upload.mipCount, 3);
    EXPECT_EQ(upload.flags, 1u) << "the first upload is whole";
    EXPECT_EQ(static_cast<size_t>(upload.faceBytes), cube->GetCompleteImageSize());
    // A face takes 64 + 16 + 4 = 84 bytes, so the cube takes 504.
    ASSERT_EQ(upload.data.size(), 6 * cube->GetCompleteImageSize());
    for (int face = 0; face < 6; ++face)
    {
        // The value differs from face to face, so a wrong stride or a level built from another
        // face's pixels would show.
        const uint8_t* faceData = upload.data.data() + face * upload.faceBytes;
        EXPECT_EQ(faceData[0], 10 * (face + 1)) << face;
        // Level 1 rebuilt from the face's own level 0.
        EXPECT_EQ(faceData[4 * 4 * 4], 10 * (face + 1)) << face;
    }
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1) << "stored clamped";
    ASSERT_FALSE(m_Device.params.empty());
    EXPECT_EQ(m_Device.params.back().dimension, 4);
    EXPECT_EQ(m_Device.params.back().wrap, 1);
    // The cube is already on the device, so this call updates the existing texture and carries no
    // flag.
    cube->UploadTexture(false);
    EXPECT_EQ(m_Device.uploads.back().flags, 0u) << "an update of an uploaded cube";

    // Not readable: the CPU copy goes once uploaded.
    cube->Apply(false, true);
    EXPECT_EQ(cube->GetRawImageData(), nullptr);
    // The size goes to 0 together with the buffer, so nothing can compute face addresses from
    // pixels that were dropped.
    EXPECT_EQ(cube->GetCompleteImageSize(), 0u);
}

TEST_F(CubeAndVolumeTest, CubeMipRebuildingRefusesCompressedFormatsAndMissingFaces)
{
    Cubemap* cube = Make<Cubemap>();
    // The mip flag matters: a cube map without mip maps has nothing to rebuild and would report
    // nothing.
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatDXT1, Texture2D::kMipMapFlag));
    CapturedReports reports;
    cube->RebuildMipMaps();
    // Exactly one report for the whole cube, not one for each of its six faces.
    EXPECT_EQ(Occurrences(reports.Text(), "Rebuilding mipmaps of compressed textures is not supported"), 1) << reports.Text();
}

// A stored cube map whose image count is not 6 (here a one-image texture's bytes under the cube's
// class) reads as a Texture2D would, then refuses its upload: six faces would be read from a
// buffer that holds one.
TEST_F(CubeAndVolumeTest, AStoredCubeWithoutSixFacesIsReportedAndStaysOffTheDevice)
{
    Texture2D* flat = Make<Texture2D>();
    ASSERT_TRUE(flat->InitTexture(8, 8, kTexFormatRGBA32));
    dynamic_array<uint8_t> bytes = WriteObjectBytes(*flat);
    // The cube's form goes on with its source textures after the Texture2D part. These four zero
    // bytes are the count of an empty list, which completes the flat texture's bytes.
    const uint8_t noSources[4] = {0, 0, 0, 0};
    for (uint8_t byte : noSources)
        bytes.push_back(byte);

    Cubemap* cube = Make<Cubemap>();
    // Reading up to the last byte shows that the patched form lines up with the cube's own fields.
    EXPECT_EQ(ReadObjectBytes(*cube, bytes), bytes.size());
    ASSERT_EQ(cube->GetImageCount(), 1);
    // The pixels were read, so it is the image count and not an empty buffer that stops the upload
    // below.
    ASSERT_NE(cube->GetRawImageData(), nullptr);
    CapturedReports reports;
    // Waking after a load is what sends a read texture to the device, so the refusal appears here
    // and not during the read.
    cube->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(Occurrences(reports.Text(), "GetGLWidth() != GetGLHeight() || m_ImageCount != 6"), 1) << reports.Text();
    EXPECT_TRUE(m_Device.uploads.empty());
    EXPECT_FALSE(cube->IsUploaded());
    cube->RebuildMipMaps();
    EXPECT_FALSE(reports.Contains("Cubemap must have 6 faces")) << "no mip maps: nothing rebuilt";
}

TEST_F(CubeAndVolumeTest, TheCubeStoredFormIsTheTexture2DFormThenTheSourceTextures)
{
    Cubemap* cube = Make<Cubemap>();
    // 2 x 2 RGB24 is 12 bytes a face and 72 in all, so the counting pattern below stays under 256
    // and every byte is different.
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGB24));
    for (size_t at = 0; at < 6 * cube->GetCompleteImageSize(); ++at)
        cube->GetRawImageData()[at] = static_cast<uint8_t>(at);
    // Only the instance ID is stored and compared, so no texture with that ID has to exist.
    cube->SetSourceTexture(2, PPtr<Texture2D>(1234));
    TypeTree tree;
    BuildTypeTree(*cube, tree, 0);
    EXPECT_STREQ(tree.m_TypeName.c_str(), "Cubemap");
    ASSERT_GE(tree.m_Children.size(), 2u);
    // The source textures must come last, behind all the Texture2D fields, or the bytes of a flat
    // texture could not be read as the start of a cube.
    const TypeTree& sources = tree.m_Children.back();
    EXPECT_STREQ(sources.m_FieldName.c_str(), "m_SourceTextures");
    EXPECT_STREQ(sources.m_TypeName.c_str(), "vector");

    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*cube);
    Cubemap* read = Make<Cubemap>();
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetImageCount(), 6);
    EXPECT_EQ(read->GetDimension(), 4);
    // Asserted before entry 2 is read.
    ASSERT_EQ(read->GetSourceTextures().size(), 6u);
    EXPECT_EQ(read->GetSourceTextures()[2].GetInstanceID(), 1234);
    ASSERT_NE(read->GetRawImageData(), nullptr);
    EXPECT_EQ(std::memcmp(read->GetRawImageData(), cube->GetRawImageData(), 6 * cube->GetCompleteImageSize()), 0);
}

// Works out the byte counts by hand, then runs the refusals against a volume that is already set
// up.
TEST_F(CubeAndVolumeTest, VolumeLayoutsHoldEveryLevelAndRefusalsComeInOrder)
{
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(16, 16, 16, kTexFormatRGB24, false));
    // 16 x 16 x 16 x 3 = 12288.
    EXPECT_EQ(volume->GetDataSize(), 12288u);
    EXPECT_EQ(volume->GetImageData()[12290], 0xCD) << "one pixel beyond the data, filled";
    EXPECT_EQ(volume->GetTexelSizeX(), 1.0f / 16.0f);
    ASSERT_TRUE(volume->InitTexture(16, 16, 16, kTexFormatRGB24, true));
    // 4096 + 512 + 64 + 8 + 1 = 4681 texels, times 3 bytes.
    EXPECT_EQ(volume->GetDataSize(), 14043u) << "16³, 8³, 4³, 2³ and 1³ RGB24 texels";
    EXPECT_EQ(volume->CountMipmaps(), 5);

    // Except where the order of the rules is tested, each row breaks one rule: 2048 is a power of
    // two and Alpha8 is a valid format, so only the range is wrong. A side of 0 counts as not a
    // power of two.
    const struct
    {
        int width, height, depth, format;
        const char* message;
    } refused[] = {
        {16, 16, 16, kTexFormatRGBA4444, "Invalid texture format for Texture3D"},
        {16, 16, 16, kTexFormatDXT1, "Invalid texture format for Texture3D"},
        {2048, 1, 1, kTexFormatAlpha8, "Texture3D has out of range width / height / depth"},
        // The size rule comes before the format rule.
        {12, 16, 16, 37, "Texture3D has non-power of two size"},
        {16, 16, 0, kTexFormatAlpha8, "Texture3D has non-power of two size"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.message);
        CapturedReports reports;
        EXPECT_FALSE(volume->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_EQ(Occurrences(reports.Text(), c.message), 1) << reports.Text();
        EXPECT_EQ(volume->GetDataSize(), 14043u) << "a refusal keeps the texture as it was";
    }
}

// Uploads one volume, turns the capability off for a second, then goes back to the first, whose
// CPU copy can still be read and laid out anew.
TEST_F(CubeAndVolumeTest, AVolumeUploadsWhereTheDeviceHasVolumeTexturesOnly)
{
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 2, 8, kTexFormatAlpha8, true));
    // Fills level 0 only, 64 one-byte texels; Apply has to build the rest.
    std::memset(volume->GetImageData(), 77, 4 * 2 * 8);
    {
        CapturedReports reports;
        volume->Apply(true);
        EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    }
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    const auto& upload = m_Device.uploads[0];
    EXPECT_EQ(upload.kind, 3);
    EXPECT_EQ(upload.width, 4);
    EXPECT_EQ(upload.height, 2);
    EXPECT_EQ(upload.depth, 8);
    // The largest side decides: 4x2x8, 2x1x4, 1x1x2 and 1x1x1. A side that reaches 1 stays there
    // while the others go on halving.
    EXPECT_EQ(upload.mipCount, 4);
    // 64 + 8 + 2 + 1 = 75 bytes.
    EXPECT_EQ(upload.data.size(), volume->GetDataSize());
    // Byte 64 is the first one after level 0. The average of equal texels is the same value, so 77
    // is expected at every level.
    EXPECT_EQ(upload.data[4 * 2 * 8], 77) << "level 1 rebuilt from level 0";
    EXPECT_EQ(upload.data.back(), 77) << "down to the last level";
    EXPECT_TRUE(volume->IsUploaded());

    gGraphicsCaps.textures3D = false;
    Texture3D* other = Make<Texture3D>();
    ASSERT_TRUE(other->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    // Turned down through the return value, and the device is never called: the upload count stays
    // at 1.
    EXPECT_FALSE(other->UploadTexture(true));
    EXPECT_FALSE(other->IsUploaded());
    EXPECT_EQ(m_Device.uploads.size(), 1u);

    // The first slice, scaled into an image of another size.
    std::vector<uint8_t> rgba(2 * 2 * 4, 0);
    ImageReference destination(2, 2, 8, kTexFormatRGBA32, rgba.data());
    // Succeeds although the capability is now off, because the image comes from the CPU copy and
    // not from the device.
    EXPECT_TRUE(volume->ExtractImage(destination));
    EXPECT_EQ(rgba[3], 77) << "alpha from the Alpha8 slice";

    // Re-creation deletes the device copy.
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    EXPECT_FALSE(volume->IsUploaded());
    ASSERT_EQ(m_Device.deleted.size(), 1u);
    // The texture keeps its id when it is created again; only the device copy under that id is
    // deleted.
    EXPECT_EQ(m_Device.deleted[0], volume->GetTextureID());
}

// The stored volume is checked against the rules of a new one and against its byte count: a
// damaged one keeps no pixels, and its upload reports that instead of reading past a buffer.
TEST_F(CubeAndVolumeTest, TheVolumeStoredFormRoundTripsAndDamagedFormsKeepNoPixels)
{
    Texture3D* volume = Make<Texture3D>();
    volume->SetName("Fog");
    // 4 x 4 x 2 texels of 4 bytes make the 128 bytes that the offsets and cases below count on.
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    for (size_t at = 0; at < volume->GetDataSize(); ++at)
        volume->GetImageData()[at] = static_cast<uint8_t>(at * 3);
    TypeTree tree;
    BuildTypeTree(*volume, tree, 0);
    EXPECT_STREQ(tree.m_TypeName.c_str(), "Texture3D");
    const char* const names[] = {"m_Name", "m_Width", "m_Height", "m_Depth", "m_Format", "m_MipMap", "m_DataSize",
                                 "m_TextureSettings", "image data"};
    // Asserted before the loop, which steps through names without a bound of its own.
    ASSERT_EQ(tree.m_Children.size(), std::size(names));
    size_t i = 0;
    for (const TypeTree& child : tree.m_Children)
        EXPECT_STREQ(child.m_FieldName.c_str(), names[i++]);

    const dynamic_array<uint8_t> original = WriteObjectBytes(*volume);
    // A four-byte length, then the three letters padded to four bytes, so the width is at byte 8.
    constexpr size_t kWidthAt = 4 + 4; // behind "Fog"
    // After the width's offset come four words (width, height, depth, format), the mip flag padded
    // to four, the data size, and 16 bytes of settings: 8 + 16 + 4 + 4 + 16 = 48. The count of the
    // pixel bytes is stored there.
    constexpr size_t kCountAt = kWidthAt + 4 * 4 + 4 + 4 + 16;
    ASSERT_EQ(original.size(), kCountAt + 4 + 128);
    Texture3D* read = Make<Texture3D>();
    EXPECT_EQ(ReadObjectBytes(*read, original), original.size());
    EXPECT_EQ(read->GetDepth(), 2);
    EXPECT_EQ(read->GetDataSize(), 128u);
    ASSERT_NE(read->GetImageData(), nullptr);
    EXPECT_EQ(std::memcmp(read->GetImageData(), volume->GetImageData(), 128), 0);

    // Each case changes one stored word. Width 64 instead of 4, for example, asks for 64 x 4 x 2 x
    // 4 = 2048 bytes where 128 are stored.
    const struct
    {
        const char* what;
        size_t at;
        int32_t from, to;
        const char* message;
        // In the last case the count says 64, so the read ends at 48 + 4 + 64 = 116 and leaves the
        // other 64 bytes unread.
        size_t consumed; // 0: every byte
    } cases[] = {
        {"width larger than the data", kWidthAt, 4, 64, "does not match its layout", 0},
        {"depth not a power of two", kWidthAt + 8, 2, 3, "Texture3D has non-power of two size", 0},
        {"a format volumes do not take", kWidthAt + 12, kTexFormatRGBA32, kTexFormatRGBA4444, "Invalid texture format for Texture3D", 0},
        {"a side beyond the limit", kWidthAt + 4, 4, 4096, "Texture3D has out of range width / height / depth", 0},
        {"byte count past the file", kCountAt, 128, 1 << 20, "only 128 are left in the file", 0},
        {"byte count short of the layout", kCountAt, 128, 64, "does not match its layout", kCountAt + 4 + 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so that the damages do not add up.
        dynamic_array<uint8_t> bytes = original;
        PatchStoredWord(bytes, c.at, c.from, c.to);
        Texture3D* damaged = Make<Texture3D>();
        CapturedReports reports;
        EXPECT_EQ(ReadObjectBytes(*damaged, bytes), c.consumed != 0 ? c.consumed : bytes.size());
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        EXPECT_EQ(damaged->GetImageData(), nullptr);
        // The sizes are cleared along with the pixels, so the object reads as an empty texture and
        // not as one with a layout but no buffer.
        EXPECT_EQ(damaged->GetDataSize(), 0u);
        EXPECT_EQ(damaged->GetDataWidth(), 0);
        // Without pixels the upload stops with a report before it reaches the device, as the empty
        // upload list after the loop confirms.
        damaged->UploadTexture(false);
        EXPECT_TRUE(reports.Contains("No Texture memory available to upload")) << reports.Text();
        EXPECT_FALSE(damaged->IsUploaded());
    }
    EXPECT_TRUE(m_Device.uploads.empty());
}

// A stored layout whose size does not fit in 32 bits, stored without bytes (as a texture whose CPU
// copy was dropped is): refused on reading for each kind alike, instead of passing for a texture
// without pixels whose sizes later reads trust.
TEST_F(CubeAndVolumeTest, StoredLayoutsTooLargeForTheirSizesAreRefused)
{
    auto setWord = [](dynamic_array<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
    // Behind the empty name: the width, height, then the kind's own fields.
    constexpr size_t kWidthAt = 4;
    // Stores an empty texture and writes a huge layout over its fields: width, height, format, mip
    // flag and image count. The pixel count stays 0, so no large buffer is needed.
    const auto flat = [&](Texture2D& texture, int32_t images) {
        dynamic_array<uint8_t> bytes = WriteObjectBytes(texture);
        setWord(bytes, kWidthAt, 10000);
        setWord(bytes, kWidthAt + 4, 10000);
        setWord(bytes, kWidthAt + 12, kTexFormatRGBAHalf);
        bytes[kWidthAt + 16] = 1; // mip maps: about 1.07 GB an image
        setWord(bytes, kWidthAt + 20, images);
        return bytes;
    };
    {
        // Five images of about 1.07 GB come to 5.3 GB, beyond the 4.29 GB that 32 bits can count;
        // four would still fit.
        SCOPED_TRACE("five flat images");
        Texture2D* texture = Make<Texture2D>();
        const dynamic_array<uint8_t> bytes = flat(*Make<Texture2D>(), 5);
        CapturedReports reports;
        // The whole form is consumed even when its layout is refused, so whatever follows it in a
        // file is still read from the right place.
        EXPECT_EQ(ReadObjectBytes(*texture, bytes), bytes.size());
        EXPECT_TRUE(reports.Contains("Texture2D '': its layout (10000x10000, format 6, mip maps, 5 image(s)) does not fit in 4 GiB"))
            << reports.Text();
        EXPECT_EQ(texture->GetDataWidth(), 0);
        EXPECT_EQ(texture->GetImageCount(), 0);
        // Read into the same object that was just refused, which shows that the refusal leaves it
        // able to take a good form.
        const dynamic_array<uint8_t> one = flat(*Make<Texture2D>(), 1);
        EXPECT_EQ(ReadObjectBytes(*texture, one), one.size());
        EXPECT_EQ(texture->GetDataWidth(), 10000) << "one image fits: a texture whose CPU copy was dropped";
    }
    {
        SCOPED_TRACE("six faces");
        Cubemap* cube = Make<Cubemap>();
        // The same layout with six images, about 6.4 GB; the cube goes through the same check
        // while it reads its Texture2D part.
        const dynamic_array<uint8_t> bytes = flat(*Make<Cubemap>(), 6);
        CapturedReports reports;
        EXPECT_EQ(ReadObjectBytes(*cube, bytes), bytes.size());
        EXPECT_TRUE(reports.Contains("does not fit in 4 GiB")) << reports.Text();
        EXPECT_EQ(cube->GetDataWidth(), 0);
        EXPECT_EQ(cube->GetRawImageData(), nullptr);
        // Waking the refused cube must not send anything, as it has neither a size nor pixels
        // left.
        cube->AwakeAfterLoad(kAwakeReadOnMainThread);
        EXPECT_TRUE(m_Device.uploads.empty());
    }
    {
        SCOPED_TRACE("a volume of 4 GiB");
        dynamic_array<uint8_t> bytes = WriteObjectBytes(*Make<Texture3D>());
        // The three sides are stored one after another and are 0 in a new volume. At 1024 each and
        // 4 bytes a texel they need exactly 2^32 bytes, one more than 32 bits can hold, so the
        // size would wrap to 0.
        for (size_t side = 0; side < 3; ++side)
            PatchStoredWord(bytes, kWidthAt + 4 * side, 0, Texture3D::kMaxSize);
        Texture3D* volume = Make<Texture3D>();
        CapturedReports reports;
        EXPECT_EQ(ReadObjectBytes(*volume, bytes), bytes.size());
        EXPECT_TRUE(reports.Contains("Texture3D '': its layout (1024x1024x1024, format 5, no mip maps) does not fit in 4 GiB"))
            << reports.Text();
        EXPECT_EQ(volume->GetDataWidth(), 0);
        EXPECT_EQ(volume->GetImageData(), nullptr);
        std::vector<uint8_t> rgba(16);
        ImageReference destination(2, 2, 8, kTexFormatRGBA32, rgba.data());
        // With no pixels to read, the extraction answers false instead of scaling from a null
        // buffer.
        EXPECT_FALSE(volume->ExtractImage(destination));
        // Creation keeps the same limit as reading. Each side is within the range allowed, so only
        // the total size can be the reason here.
        EXPECT_FALSE(Make<Texture3D>()->InitTexture(1024, 1024, 1024, kTexFormatARGB32, false));
        EXPECT_TRUE(reports.Contains("Texture3D of 1024x1024x1024, format 5, no mip maps does not fit in 4 GiB")) << reports.Text();
    }
}
} // namespace
