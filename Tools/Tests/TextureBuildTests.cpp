// The data builder's textures through the real file path: written by the serialized-file writer,
// loaded by the persistent manager with their pixels, sizes and settings, and the demo's pictures
// showing what they promise; a stored texture whose image size or byte count was damaged in the
// file loads reported and without pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"
#include "Tools/SerializedFileWriter.h"
#include "Tools/Tests/DataBuildTestSupport.h"
#include "Tools/Tests/TextureBuildTestSupport.h"
#include "Tools/TextureBuild.h"

namespace
{
// Tracks what each test loads so that teardown can destroy it; the fixture's own folder holds the
// files the tests write and load.
class TextureBuildTest : public TextureBuildTestBase
{
protected:
    // The loaded objects are destroyed while the persistent manager still exists, since the base's
    // TearDown deletes it.
    void TearDown() override
    {
        for (Object* object : m_Loaded)
            Object::DestroySingleObject(object);
        TextureBuildTestBase::TearDown();
    }

    // Turns the path and local ID into an instance ID and lets PPtr resolve it, which runs the
    // real load. The object stays owned by the fixture, so callers must not destroy it. An object
    // of another class gives null here but is still tracked.
    Texture2D* Load(const std::string& path, int32_t localID)
    {
        Object* object = PPtr<Object>(GetPersistentManager()->GetInstanceIDFromPathAndFileID(path, localID)).Get();
        // One test loads local ID 2 twice; without the search the same object would be listed, and
        // later destroyed, twice.
        if (object != nullptr && std::find(m_Loaded.begin(), m_Loaded.end(), object) == m_Loaded.end())
            m_Loaded.push_back(object);
        return dynamic_cast<Texture2D*>(object);
    }

    std::vector<Object*> m_Loaded;
    TemporaryFolder m_Folder;
};

// A copy of what a built texture held, needed because the built objects are destroyed before the
// loaded ones are compared with them.
struct Written
{
    std::string name;
    int width, height, wrap;
    bool mipMaps;
    std::vector<uint8_t> pixels;
};

// Copies the four bytes of one texel, with row 0 at the bottom. For width 64, texel (32, 58)
// starts at byte (58 * 64 + 32) * 4 = 14976. Both coordinates must lie inside the picture, as
// nothing checks them.
std::vector<uint8_t> Texel(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba.begin() + static_cast<ptrdiff_t>(at), rgba.begin() + static_cast<ptrdiff_t>(at + 4)};
}

// Records the built textures, writes them, destroys them and then loads the file, so the
// comparison is between stored values and not between an object and itself.
TEST_F(TextureBuildTest, TheDemoTexturesComeBackFromTheFileAsWritten)
{
    SerializedFileWriter writer;
    int32_t nextLocalID = 1;
    std::vector<Object*> made;
    const DemoTextures textures = AddDemoTextures(writer, nextLocalID, made);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(nextLocalID, 5);
    std::vector<Written> written;
    // This order must be the one in which AddDemoTextures adds them, because the loop below takes
    // position i as local ID i + 1.
    for (Texture2D* texture : {textures.logo, textures.flareAtlas, textures.blobShadow, textures.blobFalloff})
    {
        ASSERT_NE(texture, nullptr);
        Written entry{texture->GetName(), texture->GetDataWidth(), texture->GetDataHeight(), texture->GetSettings().m_WrapMode,
                      texture->HasMipMap(), {}};
        ASSERT_TRUE(texture->GetPixels32(0, entry.pixels));
        written.push_back(entry);
    }
    const std::string path = m_Folder / "textures.assets";
    ASSERT_TRUE(writer.WriteToFile(path));
    // Level 1 has to be copied now, as the atlas is among the objects destroyed just below.
    std::vector<uint8_t> atlasLevel1;
    ASSERT_TRUE(textures.flareAtlas->GetPixels32(1, atlasLevel1));
    for (Object* object : made)
        Object::DestroySingleObject(object);

    // Capturing starts only after the build and the write, so the check for an empty console
    // covers the loads alone.
    CapturedReports reports;
    for (size_t i = 0; i < written.size(); ++i)
    {
        SCOPED_TRACE(written[i].name);
        Texture2D* loaded = Load(path, static_cast<int32_t>(i + 1));
        ASSERT_NE(loaded, nullptr) << reports.Text();
        EXPECT_EQ(loaded->GetName(), written[i].name);
        EXPECT_EQ(loaded->GetDataWidth(), written[i].width);
        EXPECT_EQ(loaded->GetDataHeight(), written[i].height);
        EXPECT_EQ(loaded->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_EQ(loaded->GetSettings().m_WrapMode, written[i].wrap);
        EXPECT_EQ(loaded->HasMipMap(), written[i].mipMaps);
        EXPECT_TRUE(loaded->IsReadable());
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(loaded->GetPixels32(0, pixels));
        EXPECT_EQ(pixels, written[i].pixels);
    }
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    std::vector<uint8_t> level1;
    // Local ID 2 is the flare atlas, the one demo texture built with mip maps.
    ASSERT_TRUE(Load(path, 2)->GetPixels32(1, level1));
    EXPECT_EQ(level1, atlasLevel1) << "the atlas's mip levels are stored too";
}

// Samples single texels whose values can be worked out from the drawing formulas, so a changed
// radius, cell position or row order shows up here.
TEST_F(TextureBuildTest, TheDemoPicturesShowWhatTheyPromise)
{
    const TexturePixels logo = MakeLogoPixels();
    ASSERT_EQ(logo.width, 64);
    // The corner's centre is 31.5 texels from the middle on both axes, a radius of about 44.5,
    // well past the 30.5 at which alpha reaches 0.
    EXPECT_EQ(Texel(logo.rgba, 64, 0, 0)[3], 0) << "clear outside the ring";
    EXPECT_EQ(Texel(logo.rgba, 64, 32, 32), (std::vector<uint8_t>{255, 255, 255, 255})) << "the white mark";
    // Row 58 has its centre 26.5 above the middle: beyond the disc's 25, so white, and below 29.5,
    // so fully opaque.
    EXPECT_EQ(Texel(logo.rgba, 64, 32, 58), (std::vector<uint8_t>{255, 255, 255, 255})) << "the ring at the top";
    // Both texels lie about 20 to 21 from the centre, inside the disc and outside the diamond, so
    // they show the plain gradient. Blue is about 0.61 at row 48 against 0.18 at row 14, and green
    // about 0.13 against 0.43.
    const std::vector<uint8_t> upper = Texel(logo.rgba, 64, 20, 48);
    const std::vector<uint8_t> lower = Texel(logo.rgba, 64, 20, 14);
    EXPECT_GT(upper[2], lower[2]) << "magenta above";
    EXPECT_GT(lower[1], upper[1]) << "orange below";

    const TexturePixels atlas = MakeFlareAtlasPixels();
    ASSERT_EQ(atlas.width, 128);
    ASSERT_EQ(atlas.height, 128);
    for (size_t at = 0; at < atlas.rgba.size(); at += 4)
    {
        ASSERT_EQ(atlas.rgba[at], atlas.rgba[at + 1]) << "grey";
        ASSERT_EQ(atlas.rgba[at], atlas.rgba[at + 3]) << "alpha follows the brightness";
    }
    // The glow's cell starts at row 64, so this is its texel (64, 32), just off the centre: r is
    // about 0.017, and (1 - r) squared gives 246.
    EXPECT_GT(Texel(atlas.rgba, 128, 64, 96)[0], 240) << "the glow's centre";
    EXPECT_EQ(Texel(atlas.rgba, 128, 1, 127)[0], 0) << "the glow fades out";
    // At the middle of the ring's cell r is about 0.035, more than six widths of 0.1 away from the
    // ring at 0.7, so the value rounds to 0.
    EXPECT_LT(Texel(atlas.rgba, 128, 32, 48)[0], 20) << "the ring is hollow";
    // Column 54 has u = 54.5 / 64 * 2 - 1, about 0.703, which is almost exactly on the ring.
    EXPECT_GT(Texel(atlas.rgba, 128, 32 + 22, 48)[0], 200) << "the ring at 0.7 of its cell";
    // Column 119 is 55 within its cell, so u is about 0.73. The streak there is about 0.61 * 0.27,
    // or 42 of 255.
    EXPECT_GT(Texel(atlas.rgba, 128, 127 - 8, 48)[0], 20) << "the streak reaches out sideways";
    EXPECT_EQ(Texel(atlas.rgba, 128, 96, 62)[0], 0) << "but not far up";
    EXPECT_EQ(Texel(atlas.rgba, 128, 32, 16)[0], 255) << "the disc's centre";
    // The hexagon's brightness is 0.75, and 0.75 * 255 = 191.25 rounds to 191.
    EXPECT_EQ(Texel(atlas.rgba, 128, 96, 16)[0], 191) << "the hexagon's grey";
    EXPECT_EQ(Texel(atlas.rgba, 128, 127, 16)[0], 0) << "outside the hexagon";

    const TexturePixels shadow = MakeBlobShadowPixels();
    // The centre texel has r of about 0.022, inside the 0.15 where the shade is still 0, so it is
    // black and opaque.
    EXPECT_LT(Texel(shadow.rgba, 64, 32, 32)[0], 10);
    EXPECT_GT(Texel(shadow.rgba, 64, 32, 32)[3], 245);
    EXPECT_EQ(Texel(shadow.rgba, 64, 0, 32), (std::vector<uint8_t>{255, 255, 255, 0})) << "white at the rim";
    EXPECT_EQ(Texel(shadow.rgba, 64, 63, 63), (std::vector<uint8_t>{255, 255, 255, 0}));

    const TexturePixels falloff = MakeBlobFalloffPixels();
    ASSERT_EQ(falloff.width, 16);
    ASSERT_EQ(falloff.height, 1);
    // Fifteen steps over 255 make 17 per column: column 3 holds 17 * 12 = 204.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(Texel(falloff.rgba, 16, x, 0), (std::vector<uint8_t>{255, 255, 255, static_cast<uint8_t>(17 * (15 - x))})) << x;
}

// Both refusals must leave the writer without objects and the ID where it was, so that a caller
// can go on with the next texture.
TEST_F(TextureBuildTest, BadPixelsAreRefusedBeforeATextureIsMade)
{
    SerializedFileWriter writer;
    int32_t nextLocalID = 1;
    TexturePixels pixels = MakeBlobFalloffPixels();
    // Leaves 63 bytes where 16 x 1 texels need 64.
    pixels.rgba.pop_back();
    CapturedReports reports;
    EXPECT_EQ(AddTexture2D(writer, nextLocalID, "Short", pixels), nullptr);
    TextureBuildOptions dxt;
    dxt.format = kTexFormatDXT5;
    EXPECT_EQ(AddTexture2D(writer, nextLocalID, "Blocks", MakeBlobFalloffPixels(), dxt), nullptr);
    EXPECT_EQ(reports.Console().size(), 2u) << reports.Text();
    EXPECT_EQ(writer.GetObjectCount(), 0u);
    EXPECT_EQ(nextLocalID, 1);
}

// The first offset of the three 32-bit values in a row (64, 64, 16384: the logo's width, height and
// image size), which nothing else in the file holds.
size_t FindLayout(const dynamic_array<uint8_t>& bytes)
{
    // Compared as the machine's own int32 bytes, so the search relies on the file storing these
    // fields in that byte order.
    const int32_t layout[3] = {64, 64, 64 * 64 * 4};
    // Goes byte by byte and so assumes no alignment of the object in the file. Without a match the
    // result is the array's size, which the caller tests for.
    for (size_t at = 0; at + sizeof(layout) <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, layout, sizeof(layout)) == 0)
            return at;
    return bytes.size();
}

// Damages one field of a valid file per round. The load must still return an object, with a report
// that names the texture and the fields read before the image data.
TEST_F(TextureBuildTest, AStoredTextureWithADamagedImageSizeOrByteCountLoadsWithoutPixels)
{
    // Offsets count from the stored width: 8 skips width and height to reach the image size, and
    // the second sum is 52. 16000 disagrees with 64 * 64 * 4, while 0x7FFFFFF0 stays positive as
    // an int32 but asks for far more bytes than the file has.
    const struct
    {
        const char* what;
        size_t offset; // from the width
        int32_t to;
        const char* message;
    } cases[] = {
        {"image size", 8, 16000, "does not match its layout"},
        // Width, height, size, format, three bools and the pad, count, dimension, 16 bytes of
        // settings, lightmap format and colour space come before the count.
        {"byte count", 4 * 4 + 4 + 4 * 2 + 16 + 4 * 2, 0x7FFFFFF0, "are left in the file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SerializedFileWriter writer;
        int32_t nextLocalID = 1;
        TextureBuildOptions clamp;
        clamp.wrapMode = 1;
        Texture2D* logo = AddTexture2D(writer, nextLocalID, "Logo", MakeLogoPixels(), clamp);
        ASSERT_NE(logo, nullptr);
        // Both rounds use the same persistent manager, so each writes under a name of its own.
        const std::string path = m_Folder / (std::string("damaged-") + (c.offset == 8 ? "size" : "count"));
        ASSERT_TRUE(writer.WriteToFile(path));
        Object::DestroySingleObject(logo);

        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(ReadFileIntoArray(path, bytes));
        const size_t widthAt = FindLayout(bytes);
        ASSERT_LT(widthAt, bytes.size());
        int32_t held = 0;
        std::memcpy(&held, bytes.data() + widthAt + c.offset, 4);
        // Proves the offset before anything is overwritten; if the stored layout changes, the test
        // stops here instead of damaging some other field.
        ASSERT_EQ(held, 64 * 64 * 4) << "both fields hold the image's 16384 bytes";
        // Replaces four bytes with four, so the file's length and the offsets of everything else
        // in it stay the same.
        std::memcpy(bytes.data() + widthAt + c.offset, &c.to, 4);
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));

        CapturedReports reports;
        Texture2D* loaded = Load(path, 1);
        ASSERT_NE(loaded, nullptr) << reports.Text();
        EXPECT_TRUE(reports.Contains("Texture2D 'Logo'")) << reports.Text();
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        EXPECT_TRUE(reports.Contains("left without pixels")) << reports.Text();
        EXPECT_EQ(loaded->GetRawImageData(), nullptr);
        EXPECT_EQ(loaded->GetDataWidth(), 0);
        // The settings are stored between the two damaged fields, so in the first case they must
        // be read even though the image size ahead of them is wrong.
        EXPECT_EQ(loaded->GetSettings().m_WrapMode, 1) << "the fields before the image data are kept";
        std::vector<uint8_t> pixels;
        EXPECT_FALSE(loaded->GetPixels32(0, pixels));
    }
}
} // namespace
