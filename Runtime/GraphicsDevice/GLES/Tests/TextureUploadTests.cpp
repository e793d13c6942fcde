// Texture upload on both GLES devices, on the real Mesa driver: mip chains, level skipping and the
// size limit, decompression and conversion of formats the device lacks (forced by clearing the
// capability flags), cube maps, 3D textures, sub-rectangles, memory registration, the data checks,
// and the ES 2.0 read-back into images. Texture contents are read back through a framebuffer.
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GLES/Tests/TextureReadbackTestSupport.h"
#include "Runtime/GraphicsDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Pixels = std::vector<uint8_t>;

// Repeats one pixel's bytes pixelCount times. The pixel size comes from the length of rgba, so
// Solid(4, four bytes) gives 16 bytes, a 2x2 RGBA32 level. It serves both as upload data and as
// the expected read-back.
Pixels Solid(int pixelCount, Pixels rgba)
{
    Pixels out;
    for (int i = 0; i < pixelCount; ++i)
        out.insert(out.end(), rgba.begin(), rgba.end());
    return out;
}

// Joins the parts with no padding between them, in the order given. Upload buffers hold a mip
// chain this way, largest level first, and cube faces or slices likewise.
Pixels Concat(std::initializer_list<Pixels> parts)
{
    Pixels out;
    for (const Pixels& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A DXT1 block: red c0, blue c1; pixel 0 index 0, pixel 1 index 1, pixel 4 index 3, others 2.
const uint8_t kDxt1Block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xA4, 0xAB, 0xAA, 0xAA};
// c0 (0xF800) is greater than c1 (0x001F), so the block is in four-colour mode. Index 2 is (2 * c0
// + c1) / 3, which gives red 170 and blue 85, and index 3 is the reverse mix, red 85 and blue 170.
const Pixels kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255}, kIndex2 = {170, 0, 85, 255}, kIndex3 = {85, 0, 170, 255};

// Replaces one g_GL entry for the scope and records its calls' arguments.
struct RecordedUpload
{
    GLenum target;
    GLint level;
    GLint internalFormat;
    GLsizei width;
    GLsizei height;
    GLenum format;
    // For a compressed upload this holds the image size in bytes, since such a call has no pixel
    // type.
    GLenum type;
};
// Filled by the recording functions below and emptied whenever an UploadRecorder is constructed,
// so a test sees just the calls made since its latest recorder.
std::vector<RecordedUpload> g_TexImageCalls;
std::vector<RecordedUpload> g_CompressedCalls;
// The driver's own entries, saved here because plain functions put into g_GL have no object to
// carry them.
decltype(g_GL.TexImage2D) g_RealTexImage2D = nullptr;
decltype(g_GL.CompressedTexImage2D) g_RealCompressedTexImage2D = nullptr;

// Must keep the exact signature and calling convention of the g_GL entry it stands in for. It
// forwards the call after noting it, so the texture is really created and can still be read back.
void GL_APIENTRY RecordTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                                  GLenum format, GLenum type, const void* pixels)
{
    g_TexImageCalls.push_back({target, level, internalFormat, width, height, format, type});
    g_RealTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}
void GL_APIENTRY RecordCompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                                            GLint border, GLsizei size, const void* data)
{
    // Compressed calls have no format or type argument: format is stored as 0 and the byte size
    // goes into the type slot.
    g_CompressedCalls.push_back({target, level, static_cast<GLint>(internalFormat), width, height, 0, static_cast<GLenum>(size)});
    g_RealCompressedTexImage2D(target, level, internalFormat, width, height, border, size, data);
}

// Swaps the two upload entries of g_GL for the recording functions while it lives. Only one may
// exist at a time: a second would save the recording functions as the real ones, and they would
// then call themselves without end.
struct UploadRecorder
{
    UploadRecorder()
    {
        g_TexImageCalls.clear();
        g_CompressedCalls.clear();
        g_RealTexImage2D = g_GL.TexImage2D;
        g_RealCompressedTexImage2D = g_GL.CompressedTexImage2D;
        g_GL.TexImage2D = &RecordTexImage2D;
        g_GL.CompressedTexImage2D = &RecordCompressedTexImage2D;
    }
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test early.
    ~UploadRecorder()
    {
        g_GL.TexImage2D = g_RealTexImage2D;
        g_GL.CompressedTexImage2D = g_RealCompressedTexImage2D;
    }
};
} // namespace

// Adds texture bookkeeping and upload helpers to either device fixture. Members of Base are
// reached through this-> because Base depends on the template parameter.
template <class Base>
class TextureUploadTest : public Base
{
protected:
    void TearDown() override
    {
        // Runs before the base tear-down, while the device is still there to delete them. An ID in
        // the list may never have been uploaded, or may already have been deleted by the test
        // itself.
        for (TextureID texture : m_Textures)
            this->Device().DeleteTexture(texture);
        Base::TearDown();
    }

    // Makes only the identifier. The GL texture behind it appears with the first successful
    // upload, and the ID is kept for deletion in TearDown.
    TextureID NewTexture()
    {
        m_Textures.push_back(this->Device().CreateTextureID());
        return m_Textures.back();
    }
    // Gives 0 while no GL texture stands behind the identifier, which the bad-argument test relies
    // on.
    static unsigned NameOf(TextureID texture) { return static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture)); }
    bool IsES3() { return this->Device().IsOpenGLES3(); }

    // An RGBA32 2D upload of the given levels.
    TextureID Upload2D(const Pixels& data, int width, int height, int format, int mipCount, int skip = 0, int colorSpace = 0)
    {
        TextureID texture = NewTexture();
        // The whole length of data is passed as its size, so a test can provoke the size check
        // just by shortening the vector. The width and height are those of the first level in
        // data, even when skip drops that level.
        this->Device().UploadTexture2D(texture, kTexDim2D, data.data(), static_cast<int>(data.size()), width, height, format, mipCount,
                                       0, skip, 0, colorSpace);
        return texture;
    }

    // Holds the identifiers made through NewTexture; those a test creates directly on the device
    // are not in it.
    std::vector<TextureID> m_Textures;
};

using BothDevices = ::testing::Types<GLES20DeviceTest, GLES30DeviceTest>;
// Each TYPED_TEST below runs once per device, and branches on IsES3() where the two are expected
// to differ.
TYPED_TEST_SUITE(TextureUploadTest, BothDevices);

TYPED_TEST(TextureUploadTest, MipChainUploadsEveryLevelAndRegistersItsMemory)
{
    // The chain is 64 + 16 + 4 = 84 bytes. Every level has its own colour, so a wrong offset or a
    // swapped level shows up in the read-back.
    const Pixels data = Concat({Solid(16, {10, 20, 30, 40}), Solid(4, {50, 60, 70, 80}), Solid(1, {90, 100, 110, 120})});
    const TextureID texture = this->Upload2D(data, 4, 4, kTexFormatRGBA32, 3);
    const unsigned name = this->NameOf(texture);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_2D, 0, 4, 4), Solid(16, {10, 20, 30, 40}));
    EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_2D, 1, 2, 2), Solid(4, {50, 60, 70, 80}));
    EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_2D, 2, 1, 1), Solid(1, {90, 100, 110, 120}));

    size_t registered = 0;
    // The registration is keyed by the GL name, which is why name was taken while the texture
    // existed; it is still needed after the deletion below.
    ASSERT_TRUE(IsAllocationRegistered(TextureMemoryKeyGLES(name), &registered));
    EXPECT_EQ(registered, data.size());
    // A second upload replaces the registration rather than adding one.
    this->Device().UploadTexture2D(texture, kTexDim2D, data.data(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0, 0);
    ASSERT_TRUE(IsAllocationRegistered(TextureMemoryKeyGLES(name), &registered));
    // One 4x4 RGBA32 level is 4 * 4 * 4 = 64 bytes. Adding to the old entry would have given 84 +
    // 64 = 148.
    EXPECT_EQ(registered, 64u);
    this->Device().DeleteTexture(texture);
    EXPECT_FALSE(IsAllocationRegistered(TextureMemoryKeyGLES(name)));
}

TYPED_TEST(TextureUploadTest, SkippedLevelsMakeTheNextLevelTheFirst)
{
    const Pixels data = Concat({Solid(16, {1, 2, 3, 4}), Solid(4, {5, 6, 7, 8}), Solid(1, {9, 10, 11, 12})});
    // With one level skipped, the 4x4 level's 64 bytes are stepped over, the 2x2 level becomes GL
    // level 0 and the 1x1 level becomes GL level 1.
    const TextureID texture = this->Upload2D(data, 4, 4, kTexFormatRGBA32, 3, 1);
    EXPECT_EQ(ReadTextureLevel(this->NameOf(texture), GL_TEXTURE_2D, 0, 2, 2), Solid(4, {5, 6, 7, 8}));
    EXPECT_EQ(ReadTextureLevel(this->NameOf(texture), GL_TEXTURE_2D, 1, 1, 1), Solid(1, {9, 10, 11, 12}));
}

TYPED_TEST(TextureUploadTest, DxtWithoutDeviceSupportIsDecodedAsRgbaWithoutSwapping)
{
    // With these flags cleared the device must take its decoding path even if the driver could
    // sample DXT itself.
    for (int format : {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5})
        gGraphicsCaps.textureFormats[format] = false;

    // DXT1, 4x4 then 2x2: the small level checks that the padded decode is read with real rows.
    CapturedReports reports;
    // A 2x2 level still occupies a whole 8-byte block, so the two-level chain is 16 bytes.
    Pixels dxt1(kDxt1Block, kDxt1Block + 8);
    dxt1.insert(dxt1.end(), kDxt1Block, kDxt1Block + 8);
    const TextureID texture1 = this->Upload2D(dxt1, 4, 4, kTexFormatDXT1, 2);
    // Rows are 16 bytes: pixel 0 is at byte 0, pixel 1 at byte 4, and pixel 4, the first of the
    // second row, at byte 16.
    const Pixels level0 = ReadTextureLevel(this->NameOf(texture1), GL_TEXTURE_2D, 0, 4, 4);
    EXPECT_EQ(Pixels(level0.begin(), level0.begin() + 4), kRed);
    EXPECT_EQ(Pixels(level0.begin() + 4, level0.begin() + 8), kBlue);
    EXPECT_EQ(Pixels(level0.begin() + 16, level0.begin() + 20), kIndex3);
    // The block decodes to 4x4, of which only the top-left 2x2 counts: pixels 0, 1, 4 and 5.
    // Reading the decoded texels as one tight run would take pixels 2 and 3 for the second row,
    // giving index 2 twice instead of index 3 and index 2.
    EXPECT_EQ(ReadTextureLevel(this->NameOf(texture1), GL_TEXTURE_2D, 1, 2, 2), Concat({kRed, kBlue, kIndex3, kIndex2}));

    // DXT5 alpha 64 (a0 = 64, a1 = 0, all alpha indices 0): RGBA as decoded, no byte reversal.
    Pixels dxt5 = {64, 0, 0, 0, 0, 0, 0, 0};
    // A DXT5 block is 16 bytes, the alpha half first and then a colour half laid out like a DXT1
    // block.
    dxt5.insert(dxt5.end(), kDxt1Block, kDxt1Block + 8);
    const TextureID texture5 = this->Upload2D(dxt5, 4, 4, kTexFormatDXT5, 1);
    const Pixels decoded = ReadTextureLevel(this->NameOf(texture5), GL_TEXTURE_2D, 0, 4, 4);
    // Reversed bytes would read 64, 0, 0, 255 here; the alpha of 64 makes the two orders
    // distinguishable.
    EXPECT_EQ(Pixels(decoded.begin(), decoded.begin() + 4), (Pixels{255, 0, 0, 64}));
    EXPECT_EQ(Pixels(decoded.begin() + 4, decoded.begin() + 8), (Pixels{0, 0, 255, 64}));

    EXPECT_TRUE(DxtDecoderGivesRGBA());
    EXPECT_FALSE(reports.Contains("swapping DXT channels"));
    EXPECT_TRUE(reports.Contains(this->IsES3() ? "WARNING: DXT compressed texture format not supported, decompressing!\n"
                                               : "WARNING: DXT texture format is not supported, decompressing texture\n"))
        << reports.Text();
}

TYPED_TEST(TextureUploadTest, LayoutsTheDeviceLacksAreConverted)
{
    // ARGB32 (5) and BGR24 (8) have no GL form on either device: converted to RGBA32 / RGB24.
    const Pixels argb = {200, 10, 20, 30, 100, 40, 50, 60};
    const Pixels bgr = {30, 20, 10, 60, 50, 40};
    CapturedReports reports;
    // Alpha comes first in the source: 200, 10, 20, 30 must read back as 10, 20, 30, 200.
    EXPECT_EQ(ReadTextureLevel(this->NameOf(this->Upload2D(argb, 2, 1, kTexFormatARGB32, 1)), GL_TEXTURE_2D, 0, 2, 1),
              (Pixels{10, 20, 30, 200, 40, 50, 60, 100}));
    // The source has no alpha, and GL returns 1.0 for the missing channel, hence 255.
    EXPECT_EQ(ReadTextureLevel(this->NameOf(this->Upload2D(bgr, 2, 1, kTexFormatBGR24, 1)), GL_TEXTURE_2D, 0, 2, 1),
              (Pixels{10, 20, 30, 255, 40, 50, 60, 255}));
    if (this->IsES3())
    {
        EXPECT_TRUE(reports.Contains("WARNING: no native support for texture format 5, converting to 4!\n")) << reports.Text();
    }
}

TYPED_TEST(TextureUploadTest, HalfFloatDataIsEightBytesAPixel)
{
    // RGBA half floats: 2x2 then 1x1 is exactly 40 bytes. On ES 2.0 without the half-float format
    // the halves are converted to RGBA32; on ES 3.0 they go to an RGBA16F texture unchanged.
    std::vector<uint16_t> halves;
    // Four equal pixels of four halves each make the 2x2 level, 32 bytes; the single pixel after
    // them adds 8.
    for (int i = 0; i < 4; ++i)
        for (float v : {1.0f, 0.5f, 0.0f, 1.0f})
            halves.push_back(FloatToHalf(v));
    for (float v : {0.0f, 1.0f, 0.0f, 1.0f})
        halves.push_back(FloatToHalf(v));
    Pixels bytes(halves.size() * 2);
    std::memcpy(bytes.data(), halves.data(), bytes.size());
    ASSERT_EQ(bytes.size(), 40u);
    // Clearing the flag forces the conversion to RGBA32 whatever the driver offers.
    if (!this->IsES3())
        gGraphicsCaps.textureFormats[kTexFormatRGBAHalf] = false;
    const TextureID texture = this->Upload2D(bytes, 2, 2, kTexFormatRGBAHalf, 2);
    const unsigned name = this->NameOf(texture);
    if (this->IsES3())
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Attaches level 1, whose data starts at byte 32. Its colour differs from level 0, so a
        // wrong pixel size in the offset would be seen: at 4 bytes a pixel, the level would be
        // taken from byte 16.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 1);
        float value[4] = {};
        // Read as floats instead of through ReadTextureLevel, which returns bytes. The values 0
        // and 1 are exact in half precision, so they can be compared for equality.
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, value);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        EXPECT_EQ(std::vector<float>(value, value + 4), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
    }
    else
    {
        // 0.5 becomes 128, as 0.5 * 255 = 127.5 is rounded up.
        EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_2D, 0, 2, 2), Solid(4, {255, 128, 0, 255}));
        EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_2D, 1, 1, 1), (Pixels{0, 255, 0, 255}));
    }

    // One byte short of the chain: refused.
    CapturedReports reports;
    // Leaves 39 bytes where the two levels need 32 + 8.
    bytes.pop_back();
    this->Upload2D(bytes, 2, 2, kTexFormatRGBAHalf, 2);
    EXPECT_TRUE(reports.Contains("needs 40")) << reports.Text();
}

TYPED_TEST(TextureUploadTest, BadArgumentsAreReportedAndUploadNothing)
{
    // Large enough for six 4x4 RGBA32 faces, 384 bytes. The short cases understate the size
    // argument and do not shrink the buffer itself.
    const Pixels data(64 * 6, 0x7F);
    GfxDeviceGLES& device = this->Device();
    const TextureID texture = this->NewTexture();
    struct Case
    {
        const char* what;
        // The lambdas capture device, data and texture by reference and run in the loop below,
        // while all three are still in scope.
        std::function<void()> upload;
        const char* message;
    };
    // Expected sizes follow from 4 bytes a pixel: 64 + 16 + 4 = 84 for the three-level chain, 64
    // for a 4x4 face, 6 * 64 = 384 for the cube and 2 * 2 * 4 = 16 for the sub-rectangle.
    const Case cases[] = {
        {"short 2D data", [&] { device.UploadTexture2D(texture, kTexDim2D, data.data(), 83, 4, 4, kTexFormatRGBA32, 3, 0, 0, 0, 0); },
         "needs 84"},
        {"null data", [&] { device.UploadTexture2D(texture, kTexDim2D, nullptr, 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0, 0); },
         "needs 64"},
        {"zero width", [&] { device.UploadTexture2D(texture, kTexDim2D, data.data(), 64, 0, 4, kTexFormatRGBA32, 1, 0, 0, 0, 0); },
         "invalid size"},
        {"unknown format", [&] { device.UploadTexture2D(texture, kTexDim2D, data.data(), 64, 4, 4, 37, 1, 0, 0, 0, 0); },
         "Format not supported: 37!"},
        {"short cube face", [&] { device.UploadTextureCube(texture, data.data(), 6 * 63, 63, 4, kTexFormatRGBA32, 1, 0, 0); },
         "needs 64"},
        {"short cube data", [&] { device.UploadTextureCube(texture, data.data(), 6 * 64 - 1, 64, 4, kTexFormatRGBA32, 1, 0, 0); },
         "needs 384"},
        {"short sub-rectangle", [&] { device.UploadTextureSubData2D(texture, data.data(), 15, 0, 0, 0, 2, 2, kTexFormatRGBA32, 0); },
         "needs 16"},
        {"negative origin", [&] { device.UploadTextureSubData2D(texture, data.data(), 16, 0, -1, 0, 2, 2, kTexFormatRGBA32, 0); },
         "invalid level"},
        {"invalid identifier", [&] { device.UploadTexture2D(TextureID(), kTexDim2D, data.data(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0, 0); },
         "not valid"},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        // A fresh counter and report capture for each case keep one case's calls and messages from
        // counting for another.
        GLESCallCounter counter;
        c.upload();
        counter.Stop();
        EXPECT_EQ(counter.GetCount(), 0u) << c.what;
        EXPECT_TRUE(reports.Contains(c.message)) << c.what << ": " << reports.Text();
    }
    // All cases with a valid identifier share this texture, so a name of 0 shows that none of them
    // created a GL texture.
    EXPECT_EQ(this->NameOf(texture), 0u);
}

TYPED_TEST(TextureUploadTest, CubeFacesLandOnTheirTargets)
{
    Pixels data;
    // Red rises by 40 a face, up to 200, and green falls by 1, so no two faces look alike.
    for (int face = 0; face < 6; ++face)
        data = Concat({data, Solid(4, {uint8_t(face * 40), uint8_t(255 - face), 7, 255})});
    const TextureID texture = this->NewTexture();
    // Sizes are given both for the whole buffer, 96 bytes, and for one face, 2 * 2 * 4 = 16.
    this->Device().UploadTextureCube(texture, data.data(), static_cast<int>(data.size()), 16, 2, kTexFormatRGBA32, 1, 0, 0);
    const unsigned name = this->NameOf(texture);
    // The six cube targets are consecutive GL constants, so the face index can be added to the
    // first.
    for (int face : {0, 3, 5})
        EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 2, 2), Solid(4, {uint8_t(face * 40), uint8_t(255 - face), 7, 255}))
            << face;
    size_t registered = 0;
    ASSERT_TRUE(IsAllocationRegistered(TextureMemoryKeyGLES(name), &registered));
    // All six faces are counted under the one texture name: 6 * 16 bytes.
    EXPECT_EQ(registered, 96u);
}

TYPED_TEST(TextureUploadTest, SubRectangleConvertsIntoTheLevel)
{
    const TextureID texture = this->Upload2D(Solid(16, {0, 0, 0, 255}), 4, 4, kTexFormatRGBA32, 1);
    const Pixels argb = Solid(4, {255, 9, 8, 7});
    // Writes a 2x2 rectangle at x 1, y 2 of level 0, covering columns 1 to 2 and rows 2 to 3. The
    // source is ARGB32 while the texture is RGBA32, so the bytes are reordered on the way.
    this->Device().UploadTextureSubData2D(texture, argb.data(), 16, 0, 1, 2, 2, 2, kTexFormatARGB32, 0);
    const Pixels pixels = ReadTextureLevel(this->NameOf(texture), GL_TEXTURE_2D, 0, 4, 4);
    // Cuts one pixel out of the 4-pixel rows; (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    auto at = [&](int x, int y) { return Pixels(pixels.begin() + (y * 4 + x) * 4, pixels.begin() + (y * 4 + x) * 4 + 4); };
    EXPECT_EQ(at(1, 2), (Pixels{9, 8, 7, 255}));
    EXPECT_EQ(at(2, 3), (Pixels{9, 8, 7, 255}));
    // The neighbours to the left of the rectangle and in the row before it must keep the first
    // upload's colour.
    EXPECT_EQ(at(0, 2), (Pixels{0, 0, 0, 255}));
    EXPECT_EQ(at(1, 1), (Pixels{0, 0, 0, 255}));

    // A texture that was never uploaded takes no sub-rectangle on ES 2.0.
    if (!this->IsES3())
    {
        // Has an identifier but no GL texture yet, so there is no level to write into and no GL
        // call may be made.
        const TextureID fresh = this->NewTexture();
        GLESCallCounter counter;
        this->Device().UploadTextureSubData2D(fresh, argb.data(), 16, 0, 0, 0, 2, 2, kTexFormatRGBA32, 0);
        EXPECT_EQ(counter.GetCount(), 0u);
    }
}

// --- ES 2.0 only ---

TEST_F(GLES20DeviceTest, TextureLevelsAboveTheSizeLimitArePassedOver)
{
    // Set before the upload so that the 4x4 level is over the limit. No skip count is passed; the
    // device itself has to start at the 2x2 level and number it 0.
    gGraphicsCaps.maxTextureSize = 2;
    const Pixels data = Concat({Solid(16, {1, 1, 1, 1}), Solid(4, {2, 2, 2, 2}), Solid(1, {3, 3, 3, 3})});
    const TextureID texture = Device().CreateTextureID();
    Device().UploadTexture2D(texture, kTexDim2D, data.data(), static_cast<int>(data.size()), 4, 4, kTexFormatRGBA32, 3, 0, 0, 0, 0);
    const unsigned name = static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
    EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_2D, 0, 2, 2), Solid(4, {2, 2, 2, 2}));
    EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_2D, 1, 1, 1), Solid(1, {3, 3, 3, 3}));
    Device().DeleteTexture(texture);
}

TEST_F(GLES20DeviceTest, FormatTableChoicesOfTheES2Device)
{
    // The blocks below reuse this one identifier. Their braces end each recorder and report
    // capture before the next begins.
    const TextureID texture = Device().CreateTextureID();
    {
        // BGRA32 uploads as GL_BGRA_EXT with internal format GL_RGBA when the device has it.
        gGraphicsCaps.textureFormats[kTexFormatBGRA32] = true;
        UploadRecorder recorder;
        const Pixels bgra = {30, 20, 10, 40};
        Device().UploadTexture2D(texture, kTexDim2D, bgra.data(), 4, 1, 1, kTexFormatBGRA32, 1, 0, 0, 0, 0);
        // An ASSERT, because the lines after it index the first recorded call.
        ASSERT_EQ(g_TexImageCalls.size(), 1u);
        EXPECT_EQ(g_TexImageCalls[0].internalFormat, GL_RGBA);
        EXPECT_EQ(g_TexImageCalls[0].format, static_cast<GLenum>(GL_BGRA_EXT));
        // Shows that the driver accepted this pair of internal format and format.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // The source bytes are blue, green, red, alpha, so 30, 20, 10, 40 reads back as 10, 20,
        // 30, 40.
        EXPECT_EQ(ReadTextureLevel(static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture)), GL_TEXTURE_2D, 0, 1, 1),
                  (Pixels{10, 20, 30, 40}));
    }
    {
        // PVRTC has no sRGB form: an sRGB upload stops with the error, nothing reaches GL.
        gGraphicsCaps.textureFormats[kTexFormatPVRTC_RGB4] = true;
        gGraphicsCaps.srgbTextures = true;
        // An 8x8 image at 4 bits a pixel is exactly 32 bytes, so the size gives no reason for a
        // refusal.
        const Pixels pvrtc(32, 0);
        UploadRecorder recorder;
        CapturedReports reports;
        // The final 1 asks for sRGB. The format itself is flagged as supported above, so the
        // refusal comes from the colour space.
        Device().UploadTexture2D(texture, kTexDim2D, pvrtc.data(), 32, 8, 8, kTexFormatPVRTC_RGB4, 1, 0, 0, 0, 1);
        EXPECT_TRUE(reports.Contains("Format not supported: 32!")) << reports.Text();
        EXPECT_TRUE(g_CompressedCalls.empty());
    }
    {
        CapturedReports reports;
        Device().UploadTexture2D(texture, kTexDim3D, nullptr, 0, 1, 1, kTexFormatRGBA32, 0, 0, 0, 0, 0);
        EXPECT_TRUE(reports.Contains("Incorrect texture dimension! (dimension = 3)")) << reports.Text();
        const Pixels voxel(8 * 4, 0);
        // The size is right, 2 * 2 * 2 pixels of 4 bytes, so only the missing support for 3D
        // textures is reported.
        Device().UploadTexture3D(texture, voxel.data(), 32, 2, 2, 2, kTexFormatRGBA32, 1, 0);
        EXPECT_TRUE(reports.Contains("3D textures are not supported by OpenGLES!")) << reports.Text();
    }
    // Asks for the format choice directly, without an upload.
    EXPECT_EQ(GetUploadFormatGLES2(kTexFormatAlphaLum16), kTexFormatAlpha8);
    EXPECT_EQ(GetUploadFormatGLES2(kTexFormatETC2_RGB), kTexFormatRGBA32);
    Device().DeleteTexture(texture);
}

TEST_F(GLES20DeviceTest, ReadbackIntoImagesOfTheAcceptedFormats)
{
    // Fills the framebuffer that the read-backs take their pixels from. Channels of 0 or 1 come
    // back as exactly 0 or 255.
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // RGB24 at (1, 1) of a 4x3 image: through the RGBA buffer and the blitter.
    Pixels rgb(4 * 3 * 3, 0);
    ImageReference image(4, 3, 12, kTexFormatRGB24, rgb.data());
    ASSERT_TRUE(ReadbackImageGLES2(image, 0, 0, 2, 2, 1, 1));
    // Rows are 12 bytes and pixels 3, so (1, 1) starts at byte 12 + 3 and the two pixels written
    // end at byte 12 + 9.
    EXPECT_EQ(Pixels(rgb.begin() + 12 + 3, rgb.begin() + 12 + 9), (Pixels{255, 0, 255, 255, 0, 255}));
    // The pixel just left of the destination keeps its zeros.
    EXPECT_EQ(Pixels(rgb.begin() + 12, rgb.begin() + 15), (Pixels{0, 0, 0}));
    // RGBA32 of matching width: straight into the image.
    Pixels rgba(2 * 2 * 4, 0);
    ImageReference direct(2, 2, 8, kTexFormatRGBA32, rgba.data());
    ASSERT_TRUE(ReadbackImageGLES2(direct, 0, 0, 2, 2, 0, 0));
    EXPECT_EQ(rgba, Solid(4, {255, 0, 255, 255}));
    // Other formats and rectangles outside the image are refused.
    ImageReference bgra(2, 2, 8, kTexFormatBGRA32, rgba.data());
    EXPECT_FALSE(ReadbackImageGLES2(bgra, 0, 0, 2, 2, 0, 0));
    // Starting at x 1, a width of 2 would end at column 3 of an image 2 wide.
    EXPECT_FALSE(ReadbackImageGLES2(direct, 0, 0, 2, 2, 1, 0));
}

// --- ES 3.0 only ---

TEST_F(GLES30DeviceTest, FormatTableChoicesOfTheES3Device)
{
    const TextureID texture = Device().CreateTextureID();
    {
        // ETC1 goes to GL as ETC2 RGB8.
        UploadRecorder recorder;
        // One 4x4 block of 8 bytes, the whole image.
        const Pixels etc(8, 0);
        Device().UploadTexture2D(texture, kTexDim2D, etc.data(), 8, 4, 4, kTexFormatETC_RGB4, 1, 0, 0, 0, 0);
        ASSERT_EQ(g_CompressedCalls.size(), 1u);
        EXPECT_EQ(g_CompressedCalls[0].internalFormat, static_cast<GLint>(GL_COMPRESSED_RGB8_ETC2));
        EXPECT_EQ(g_CompressedCalls[0].type, 8u); // the image size
    }
    {
        // BGRA32 has no GL format on ES 3.0.
        UploadRecorder recorder;
        CapturedReports reports;
        const Pixels bgra(4, 0);
        Device().UploadTexture2D(texture, kTexDim2D, bgra.data(), 4, 1, 1, kTexFormatBGRA32, 1, 0, 0, 0, 0);
        EXPECT_TRUE(reports.Contains("Format not supported: 14!")) << reports.Text();
        // The refusal has to come before any TexImage2D call, not only be reported.
        EXPECT_TRUE(g_TexImageCalls.empty());
    }
    {
        // sRGB colour space takes the table's sRGB form where there is one.
        UploadRecorder recorder;
        const Pixels rgba(4, 0);
        Device().UploadTexture2D(texture, kTexDim2D, rgba.data(), 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0, 1);
        // Needs just 2 bytes of the 4 passed; surplus data is accepted. RGB565 has no sRGB form,
        // so the sRGB request leaves its internal format as it is.
        Device().UploadTexture2D(texture, kTexDim2D, rgba.data(), 4, 1, 1, kTexFormatRGB565, 1, 0, 0, 0, 1);
        ASSERT_EQ(g_TexImageCalls.size(), 2u);
        EXPECT_EQ(g_TexImageCalls[0].internalFormat, GL_SRGB8_ALPHA8);
        EXPECT_EQ(g_TexImageCalls[1].internalFormat, GL_RGB565);
    }
    {
        CapturedReports reports;
        // Two slices of one 16-byte DXT5 block each, so the size matches and compression is what
        // gets refused.
        const Pixels blocks(16 * 2, 0);
        Device().UploadTexture3D(texture, blocks.data(), 32, 4, 4, 2, kTexFormatDXT5, 1, 0);
        EXPECT_TRUE(reports.Contains("Compressed 3D textures are not supported!")) << reports.Text();
    }
    Device().DeleteTexture(texture);
}

TEST_F(GLES30DeviceTest, VolumeTexturesUploadEverySliceAndConvert)
{
    // Level 0 is two 2x2 slices of 16 bytes. Depth halves along with width and height, so level 1
    // is a single 1x1 pixel and the total is 36 bytes.
    const Pixels slices = Concat({Solid(4, {1, 2, 3, 4}), Solid(4, {5, 6, 7, 8}), Solid(1, {9, 9, 9, 9})});
    const TextureID texture = Device().CreateTextureID();
    Device().UploadTexture3D(texture, slices.data(), static_cast<int>(slices.size()), 2, 2, 2, kTexFormatRGBA32, 2, 0);
    const unsigned name = static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
    // The last argument picks the slice. Slice 1 has its own colour, so repeating slice 0 would be
    // noticed.
    EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_3D, 0, 2, 2, 1), Solid(4, {5, 6, 7, 8}));
    EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_3D, 1, 1, 1, 0), Solid(1, {9, 9, 9, 9}));

    // ARGB32 slices are converted one by one.
    const Pixels argb = Concat({Solid(4, {4, 1, 2, 3}), Solid(4, {8, 5, 6, 7})});
    CapturedReports reports;
    Device().UploadTexture3D(texture, argb.data(), static_cast<int>(argb.size()), 2, 2, 2, kTexFormatARGB32, 1, 0);
    EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_3D, 0, 2, 2, 1), Solid(4, {5, 6, 7, 8}));
    Device().DeleteTexture(texture);
}
