// The data builder's ETC2 encoder, held to the engine's decoder, and its ETC2 textures through
// the real file path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"
#include "Tools/EtcTextureBuild.h"
#include "Tools/SerializedFileWriter.h"
#include "Tools/Tests/DataBuildTestSupport.h"
#include "Tools/Tests/TextureBuildTestSupport.h"

namespace
{
// Encodes pictures to ETC2 blocks, decodes them with DecompressNativeTextureFormat and measures
// the distance from the source pixels. DecodedError is the shared measure: the encoder test
// applies it to small solid pictures and the banner, the file test to the first mip level. The
// file test writes a texture, destroys it, loads it back by path and local ID, and compares the
// raw bytes with a copy taken before the destruction. The fixture owns the loaded object and the
// folder that holds the file.
struct EncodingError
{
    double mean = 0.0;
    int largest = 0;
};

// How far the decoded blocks lie from the pixels, over the colour channels.
EncodingError DecodedError(const TexturePixels& pixels, const std::vector<uint8_t>& blocks)
{
    // The decoder fills whole 4x4 blocks, so both sides round up to a multiple of four: a 6x6
    // picture gives (6 + 3) & ~3 = 8, a buffer of 8 * 8 * 4 = 256 bytes.
    const int paddedWidth = (pixels.width + 3) & ~3;
    const int paddedHeight = (pixels.height + 3) & ~3;
    std::vector<uint8_t> decoded(static_cast<size_t>(paddedWidth) * paddedHeight * 4);
    // EXPECT rather than ASSERT, because a fatal assertion returns void and this function returns
    // a value. After a failed decode the error is still computed, from whatever the buffer then
    // holds.
    EXPECT_TRUE(DecompressNativeTextureFormat(kTexFormatETC2_RGB, pixels.width, pixels.height, blocks.data(), blocks.size(), paddedWidth,
                                              paddedHeight, decoded.data()));
    EncodingError error;
    long long sum = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                // The two buffers have different row lengths: for the 6x6 picture, row 1 starts at
                // byte 32 of the decoded data but at byte 24 of the source. The loops stop at the
                // picture's own size, so the padding is never compared.
                const int d = std::abs(int(decoded[(static_cast<size_t>(y) * paddedWidth + x) * 4 + c]) -
                                       int(pixels.rgba[(static_cast<size_t>(y) * pixels.width + x) * 4 + c]));
                sum += d;
                error.largest = std::max(error.largest, d);
            }
    // The mean is per colour channel, hence the factor 3; alpha takes no part.
    error.mean = static_cast<double>(sum) / (static_cast<double>(pixels.width) * pixels.height * 3);
    return error;
}

TexturePixels Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    TexturePixels pixels;
    pixels.width = width;
    pixels.height = height;
    for (int i = 0; i < width * height; ++i)
        pixels.rgba.insert(pixels.rgba.end(), {r, g, b, 255});
    return pixels;
}

TEST(EtcEncoder, DecodesBackCloseToThePixels)
{
    struct Case
    {
        const char* what;
        TexturePixels pixels;
        double meanBound;
        int largestBound;
    };
    // Solid pictures must come back within 4 steps (3 near black) on every channel. The banner may
    // miss by up to 120 on a single channel, so its mean bound of 8 is what holds the picture as a
    // whole.
    const Case cases[] = {
        {"solid orange", Solid(8, 8, 250, 150, 30), 4.0, 4},
        {"solid near black", Solid(4, 4, 3, 1, 2), 3.0, 3},
        {"a 6x6 picture (edge blocks cut)", Solid(6, 6, 90, 200, 120), 4.0, 4},
        {"the banner's sunburst", MakeStageBannerPixels(), 8.0, 120},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> blocks = EncodeETC2RGB(c.pixels);
        // Fatal, so blocks of the wrong size never reach the decoder.
        ASSERT_EQ(blocks.size(), ComputeTextureSize(c.pixels.width, c.pixels.height, kTexFormatETC2_RGB)) << c.what;
        const EncodingError error = DecodedError(c.pixels, blocks);
        EXPECT_LE(error.mean, c.meanBound) << c.what;
        EXPECT_LE(error.largest, c.largestBound) << c.what;
    }
    TexturePixels wrong = Solid(4, 4, 1, 2, 3);
    // A 4x4 picture needs 64 bytes; with 63 the encoder must return no blocks.
    wrong.rgba.pop_back();
    EXPECT_TRUE(EncodeETC2RGB(wrong).empty());
}

class EtcTextureBuildTest : public TextureBuildTestBase
{
protected:
    // The loaded object goes before the base fixture's own teardown. It stays null when the test
    // stops before loading.
    void TearDown() override
    {
        if (m_Loaded != nullptr)
            Object::DestroySingleObject(m_Loaded);
        TextureBuildTestBase::TearDown();
    }
    Object* m_Loaded = nullptr;
    TemporaryFolder m_Folder;
};

TEST_F(EtcTextureBuildTest, TheBannerComesBackFromTheFileAsEtc2WithItsMipChain)
{
    SerializedFileWriter writer;
    int32_t nextLocalID = 1;
    const TexturePixels pixels = MakeStageBannerPixels();
    Texture2D* texture = AddETC2Texture2D(writer, nextLocalID, "StageBanner", pixels, true);
    ASSERT_NE(texture, nullptr);
    // One texture takes one local ID, so the counter moves from 1 to 2 and the texture is found
    // under ID 1 below.
    EXPECT_EQ(nextLocalID, 2);
    // A copy, since the texture that owns these bytes is destroyed before the comparison.
    const std::vector<uint8_t> written(texture->GetRawImageData(), texture->GetRawImageData() + texture->GetCompleteImageSize());
    const std::string path = m_Folder / "banner.assets";
    ASSERT_TRUE(writer.WriteToFile(path));
    Object::DestroySingleObject(texture);

    // Capturing starts before the load, so the check for an empty console at the end covers the
    // load itself.
    CapturedReports reports;
    m_Loaded = PPtr<Object>(GetPersistentManager()->GetInstanceIDFromPathAndFileID(path, 1)).Get();
    auto* loaded = dynamic_cast<Texture2D*>(m_Loaded);
    ASSERT_NE(loaded, nullptr) << reports.Text();
    EXPECT_EQ(loaded->GetTextureFormat(), kTexFormatETC2_RGB);
    EXPECT_EQ(loaded->GetDataWidth(), 64);
    EXPECT_TRUE(loaded->HasMipMap());
    EXPECT_FALSE(loaded->IsReadable());
    EXPECT_EQ(loaded->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(loaded->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(loaded->GetCompleteImageSize(), ComputeFullMipChainSize(64, 64, kTexFormatETC2_RGB));
    ASSERT_NE(loaded->GetRawImageData(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(loaded->GetRawImageData(), loaded->GetRawImageData() + loaded->GetCompleteImageSize()), written);
    // Level 0 (the first 2048 bytes) decodes to the picture.
    EXPECT_LE(DecodedError(pixels, std::vector<uint8_t>(written.begin(), written.begin() + 2048)).mean, 8.0);
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
}
} // namespace
