// The software decoders against Mesa, and the upload fallback of every compressed family the device
// lacks, on the real Mesa driver.
//
// Mesa decodes ETC2 and EAC itself (ES 3.0 core formats), and ASTC: random blocks of every ETC2 /
// EAC format, which cover all five ETC2 modes, and of the six ASTC block sizes are sampled by the
// driver (CompressedTextureSampler.h) and compared with the engine's decoder. Then, on both devices with the capability flags cleared, a
// mip chain of each family (ETC1, ETC2, EAC, ATC, PVRTC) uploads as the decoder's RGBA pixels.
#include "Runtime/GraphicsDevice/GLES/Tests/CompressedTextureSampler.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include "Runtime/GraphicsDevice/GLES/Tests/TextureReadbackTestSupport.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureDecompression.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 engine(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(engine());
    return bytes;
}

Bytes DecodeWithEngine(int format, const uint8_t* data, size_t bytes, int width, int height)
{
    // Whole blocks are written: decode into the block-padded size and keep the image's pixels.
    const int paddedWidth = (width + 11) / 12 * 12 + 4;
    const int paddedHeight = (height + 11) / 12 * 12 + 4;
    Bytes padded(static_cast<size_t>(paddedWidth) * paddedHeight * 4, 0xCD);
    EXPECT_TRUE(DecompressNativeTextureFormat(format, width, height, data, bytes, paddedWidth, paddedHeight, padded.data())) << format;
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        pixels.insert(pixels.end(), padded.begin() + static_cast<ptrdiff_t>(y) * paddedWidth * 4,
                      padded.begin() + (static_cast<ptrdiff_t>(y) * paddedWidth + width) * 4);
    return pixels;
}

int LargestDifference(const Bytes& a, const Bytes& b)
{
    int largest = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

// How often each ETC2 mode occurs in the colour blocks (every stride bytes from offset).
struct EtcModes
{
    int individual = 0, differential = 0, t = 0, h = 0, planar = 0;
};

EtcModes CountEtcModes(const Bytes& data, size_t stride, size_t offset, bool punchThrough)
{
    EtcModes modes;
    for (size_t at = offset; at + 8 <= data.size(); at += stride)
    {
        const uint8_t* b = data.data() + at;
        if (!punchThrough && (b[3] & 2) == 0)
        {
            ++modes.individual;
            continue;
        }
        auto overflows = [&](int byte) {
            const int base = b[byte] >> 3;
            const int delta = ((b[byte] & 7) ^ 4) - 4;
            return base + delta < 0 || base + delta > 31;
        };
        if (overflows(0))
            ++modes.t;
        else if (overflows(1))
            ++modes.h;
        else if (overflows(2))
            ++modes.planar;
        else
            ++modes.differential;
    }
    return modes;
}

struct DriverFormat
{
    const char* name;
    int format;
    GLenum glFormat;
    int tolerance; // EAC's 11 bits reach 8 through the driver's 16-bit form: rounding may differ by 1
};

const DriverFormat kDriverFormats[] = {
    {"ETC1 (as ETC2 RGB8)", kTexFormatETC_RGB4, GL_COMPRESSED_RGB8_ETC2, 0},
    {"ETC2 RGB8", kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2, 0},
    {"ETC2 punch-through alpha", kTexFormatETC2_RGBA1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0},
    {"ETC2 with EAC alpha", kTexFormatETC2_RGBA8, GL_COMPRESSED_RGBA8_ETC2_EAC, 0},
    {"EAC R11", kTexFormatEAC_R, GL_COMPRESSED_R11_EAC, 1},
    {"EAC R11 signed", kTexFormatEAC_R_SIGNED, GL_COMPRESSED_SIGNED_R11_EAC, 1},
    {"EAC RG11", kTexFormatEAC_RG, GL_COMPRESSED_RG11_EAC, 1},
    {"EAC RG11 signed", kTexFormatEAC_RG_SIGNED, GL_COMPRESSED_SIGNED_RG11_EAC, 1},
};

// ASTC where the driver has the LDR profile (a difference of 1 is allowed for the 8-bit rounding of
// the 16-bit interpolation, which the format leaves to the decoder).
const DriverFormat kDriverAstcFormats[] = {
    {"ASTC 4x4", kTexFormatASTC_RGB_4x4, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 1},
    {"ASTC 5x5", kTexFormatASTC_RGB_4x4 + 1, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 1},
    {"ASTC 6x6", kTexFormatASTC_RGB_4x4 + 2, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 1},
    {"ASTC 8x8", kTexFormatASTC_RGB_4x4 + 3, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 1},
    {"ASTC 10x10 (second set)", kTexFormatASTC_RGBA_4x4 + 4, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 1},
    {"ASTC 12x12", kTexFormatASTC_RGB_12x12, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 1},
};

const int kAstcSides[6] = {4, 5, 6, 8, 10, 12};

bool DriverHasExtension(const char* name)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions != nullptr && std::string(extensions).find(name) != std::string::npos;
}
} // namespace

TEST_F(GfxGLTest, Etc2ReferenceBlocksEqualMesasSampling)
{
    CompressedTextureSampler sampler;
    ASSERT_TRUE(sampler.Create()) << sampler.GetError();
    unsigned seed = 1;
    for (const DriverFormat& f : kDriverFormats)
    {
        // 128x128 random blocks, and a 10x6 level whose last blocks are cut.
        for (const auto& [width, height] : {std::pair{128, 128}, std::pair{10, 6}})
        {
            const Bytes data = RandomBytes(ComputeTextureSize(width, height, f.format), seed++);
            const Bytes driver = sampler.Sample(f.glFormat, data.data(), data.size(), width, height);
            ASSERT_FALSE(driver.empty()) << f.name << ": " << sampler.GetError();
            const Bytes ours = DecodeWithEngine(f.format, data.data(), data.size(), width, height);
            EXPECT_LE(LargestDifference(ours, driver), f.tolerance) << f.name << " " << width << "x" << height;
            if (f.format == kTexFormatETC2_RGB || f.format == kTexFormatETC2_RGBA1)
            {
                const EtcModes modes = CountEtcModes(data, 8, 0, f.format == kTexFormatETC2_RGBA1);
                if (width == 128)
                {
                    EXPECT_TRUE((f.format == kTexFormatETC2_RGBA1 || modes.individual > 0) && modes.differential > 0 && modes.t > 0 &&
                                modes.h > 0 && modes.planar > 0)
                        << f.name << ": every mode is compared";
                }
            }
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxGLTest, AstcBlocksEqualMesasSampling)
{
    if (!DriverHasExtension("GL_KHR_texture_compression_astc_ldr"))
        GTEST_SKIP() << "the driver has no ASTC";
    CompressedTextureSampler sampler;
    ASSERT_TRUE(sampler.Create()) << sampler.GetError();
    unsigned seed = 500;
    for (const DriverFormat& f : kDriverAstcFormats)
    {
        const int side = kAstcSides[(f.format - kTexFormatASTC_RGB_4x4) % 6];
        for (const auto& [width, height] : {std::pair{120, 120}, std::pair{13, 7}})
        {
            // Random blocks, mostly of the few in thirty that are not error blocks: a candidate is
            // drawn again (up to 40 times) while the engine decodes it to the error colour.
            Bytes data = RandomBytes(ComputeTextureSize(width, height, f.format), seed++);
            std::mt19937 engine(seed);
            std::vector<uint8_t> scratch(static_cast<size_t>(side) * side * 4);
            for (size_t at = 0; at < data.size(); at += 16)
            {
                for (int attempt = 0; attempt < 40; ++attempt)
                {
                    DecodeASTCBlock(data.data() + at, side, side, scratch.data());
                    if (!(scratch[0] == 255 && scratch[1] == 0 && scratch[2] == 255))
                        break;
                    for (size_t i = 0; i < 16; ++i)
                        data[at + i] = static_cast<uint8_t>(engine());
                }
            }
            // A void-extent block first: one colour, (0x1234, 0x8000, 0xFF00, 0x00FF) in 16 bits.
            const uint8_t voidExtent[16] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0x34, 0x12, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0x00};
            std::copy(voidExtent, voidExtent + 16, data.begin());
            const Bytes driver = sampler.Sample(f.glFormat, data.data(), data.size(), width, height);
            ASSERT_FALSE(driver.empty()) << f.name << ": " << sampler.GetError();
            const Bytes ours = DecodeWithEngine(f.format, data.data(), data.size(), width, height);
            EXPECT_LE(LargestDifference(ours, driver), f.tolerance) << f.name << " " << width << "x" << height;
            EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 4), (Bytes{0x12, 0x80, 0xFF, 0x00})) << f.name;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace
{
struct UploadFamily
{
    const char* family; // as the warnings name it
    std::vector<int> formats;
};
} // namespace

template <class Base>
class CompressedUploadTest : public Base
{
};

using CompressedUploadDevices = ::testing::Types<GLES20DeviceTest, GLES30DeviceTest>;
TYPED_TEST_SUITE(CompressedUploadTest, CompressedUploadDevices);

TYPED_TEST(CompressedUploadTest, EveryFamilyTheDeviceLacksIsDecodedInSoftware)
{
    const UploadFamily families[] = {
        {"ETC1", {kTexFormatETC_RGB4}},
        {"ETC2", {kTexFormatETC2_RGB, kTexFormatETC2_RGBA1, kTexFormatETC2_RGBA8}},
        {"EAC", {kTexFormatEAC_R, kTexFormatEAC_R_SIGNED, kTexFormatEAC_RG, kTexFormatEAC_RG_SIGNED}},
        {"ATC", {kTexFormatATC_RGB4, kTexFormatATC_RGBA8}},
        {"PVRTC", {kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA2, kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGBA4}},
        {"ASTC", {kTexFormatASTC_RGB_4x4, kTexFormatASTC_RGB_12x12, kTexFormatASTC_RGBA_4x4 + 2}},
    };
    const bool es3 = this->Device().IsOpenGLES3();
    unsigned seed = 100;
    for (const UploadFamily& family : families)
    {
        for (const int format : family.formats)
        {
            gGraphicsCaps.textureFormats[format] = false;
            // A 16x16 chain down to 1x1 of random blocks.
            constexpr int kSize = 16;
            const int mipCount = CalculateMipMapCount(kSize, kSize, 1);
            const Bytes chain = RandomBytes(ComputeMipChainSize(kSize, kSize, format, mipCount), seed++);
            const TextureID texture = this->Device().CreateTextureID();
            CapturedReports reports;
            this->Device().UploadTexture2D(texture, kTexDim2D, chain.data(), static_cast<int>(chain.size()), kSize, kSize, format, mipCount,
                                           0, 0, 0, 0);
            const std::string warning = es3 ? std::string("WARNING: ") + family.family + " compressed texture format not supported, decompressing!\n"
                                            : std::string("WARNING: ") + (format == kTexFormatETC_RGB4 ? "ETC" : family.family) +
                                                  " texture format is not supported, decompressing texture\n";
            // The ES 2.0 device names only the families it has extensions for.
            if (es3 || format < kTexFormatEAC_R)
            {
                EXPECT_TRUE(reports.Contains(warning)) << format << ": " << reports.Text();
            }
            EXPECT_FALSE(reports.Contains("failed")) << format << ": " << reports.Text();

            const unsigned name = static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
            ASSERT_NE(name, 0u) << format;
            const uint8_t* level = chain.data();
            int size = kSize;
            for (int i = 0; i < mipCount; ++i)
            {
                const size_t bytes = ComputeTextureSize(size, size, format);
                if (i == 0 || i == 2 || i == mipCount - 1)
                {
                    EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_2D, i, size, size), DecodeWithEngine(format, level, bytes, size, size))
                        << format << " level " << i;
                }
                level += bytes;
                size = std::max(size / 2, 1);
            }
            this->Device().DeleteTexture(texture);
        }
    }
}

TYPED_TEST(CompressedUploadTest, PvrtcOfASizeThatIsNotAPowerOfTwoIsReportedNotDecoded)
{
    gGraphicsCaps.textureFormats[kTexFormatPVRTC_RGB4] = false;
    const Bytes data = RandomBytes(ComputeTextureSize(12, 8, kTexFormatPVRTC_RGB4), 7);
    const TextureID texture = this->Device().CreateTextureID();
    CapturedReports reports;
    this->Device().UploadTexture2D(texture, kTexDim2D, data.data(), static_cast<int>(data.size()), 12, 8, kTexFormatPVRTC_RGB4, 1, 0, 0,
                                   0, 0);
    EXPECT_TRUE(reports.Contains("Decompressing level 0 failed!")) << reports.Text();
    this->Device().DeleteTexture(texture);
}
