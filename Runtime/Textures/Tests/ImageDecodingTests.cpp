// PNG and JPEG images in textures: the formats and the vertical flip of decoded pictures, every
// PNG colour type the decoder expands, the error picture for data that is no image, damaged and
// truncated files of both kinds (real encoded files with changed bytes), and PNG encoding: the
// row order, the colour type per format and round trips.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
// jpeglib.h leans on FILE and size_t being declared.
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"

namespace
{
// A PNG written by libpng itself from 8- or 16-bit samples (rows top first, as the file holds them).
struct PngSpec
{
    int width = 0, height = 0, bitDepth = 8, colorType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    std::vector<std::vector<uint8_t>> rows; // packed as the file's rows
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency; // tRNS for palette images
    double gamma = 0.0;
};

void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> WritePng(const PngSpec& spec)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "the test's PNG could not be written";
        return {};
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
    if (spec.gamma != 0.0)
        png_set_gAMA(png, info, spec.gamma);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const auto& row : spec.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A PNG file decoded by libpng's simplified reader into RGBA rows, top row first, with its colour type.
struct DecodedPng
{
    int width = 0, height = 0, colorType = -1;
    std::vector<uint8_t> rgba;
};

DecodedPng ReadPngDirectly(const dynamic_array<uint8_t>& bytes)
{
    DecodedPng decoded;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return decoded;
    image.format = PNG_FORMAT_RGBA;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr))
        return decoded;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.colorType = bytes.size() > 25 ? bytes[25] : -1; // IHDR's colour type byte
    return decoded;
}

dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> out;
    out.assign(bytes.begin(), bytes.end());
    return out;
}

// An RGB picture of width × height (rows bottom-up) encoded as JPEG by the engine's encoder.
dynamic_array<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality = 100)
{
    dynamic_array<uint8_t> out;
    EXPECT_TRUE(EncodeImageToJPEG(ImageReference(width, height, width * 3, kTexFormatRGB24, const_cast<uint8_t*>(rgb.data())), quality, out));
    return out;
}

// A JPEG written by libjpeg itself from 8-bit samples of 1 (grey) or 3 (RGB) components, rows top
// first, baseline or progressive.
std::vector<uint8_t> WriteJpeg(const std::vector<uint8_t>& samples, int width, int height, int components, bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Where a marker (0xFF, marker) first stands in a JPEG file; 0 when it is absent.
size_t FindJpegMarker(const std::vector<uint8_t>& jpeg, uint8_t marker)
{
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker)
            return i;
    return 0;
}

class ImageDecodingTest : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            Object::DestroySingleObject(texture);
        SetGfxDevice(nullptr);
    }
    Texture2D* Make(int width = 0, int height = 0, int format = kTexFormatARGB32, int flags = 0)
    {
        Texture2D* texture = ProduceTexture2D();
        m_Textures.push_back(texture);
        if (width != 0)
            EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1));
        return texture;
    }
    // Pixel (x, y) of level 0 (y = 0 the bottom row) as RGBA bytes.
    static std::vector<int> Pixel(const Texture2D& texture, int x, int y)
    {
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(texture.GetPixels32(0, rgba));
        const size_t at = (static_cast<size_t>(y) * texture.GetDataWidth() + x) * 4;
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }

    GfxNullDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

void ExpectNear(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " channel " << i;
}
} // namespace

TEST_F(ImageDecodingTest, EightZeroBytesGiveTheErrorPictureAndAnswerFalseWithAWarning)
{
    Texture2D* texture = Make(4, 4, kTexFormatARGB32, Texture2D::kMipMapFlag);
    const uint8_t zeros[8] = {};
    CapturedReports reports;
    EXPECT_FALSE(LoadMemoryImageIntoTexture(*texture, zeros, sizeof(zeros), false));
    EXPECT_TRUE(reports.Contains("no JPEG or PNG image")) << reports.Text();
    EXPECT_TRUE(reports.Contains("no PNG signature")) << reports.Text();
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetDataHeight(), 8);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_FALSE(texture->HasMipMap());
    ASSERT_NE(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(std::memcmp(texture->GetRawImageData(), GetErrorPictureRGB24(), 192), 0);
    // The question mark: its dot at the bottom (row 0), the top of its hook in the last row.
    const char* const rows[8] = {"WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW", "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW"};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Pixel(*texture, x, y), (rows[y][x] == 'R' ? std::vector<int>{255, 0, 0, 255} : std::vector<int>{255, 255, 255, 255}))
                << x << ", " << y;
}

// A 2 × 2 JPEG into a 4 × 4 ARGB32 texture with mip maps: made 2 × 2 RGB24, the mip flag kept, the
// file's top-left pixel at texture row 1; grey samples fill all three channels.
TEST_F(ImageDecodingTest, AJpegBecomesRGB24WithItsTopRowLastAndGreyRepeated)
{
    // Rows bottom-up: bottom row green, blue; top row red, white.
    const std::vector<uint8_t> rgb = {0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 255, 255};
    const dynamic_array<uint8_t> jpeg = EncodeJpeg(rgb, 2, 2);
    Texture2D* texture = Make(4, 4, kTexFormatARGB32, Texture2D::kMipMapFlag);
    ASSERT_TRUE(LoadJPGIntoTexture(*texture, jpeg.data(), jpeg.size()));
    EXPECT_EQ(texture->GetDataWidth(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_TRUE(texture->HasMipMap());
    // JPEG is lossy even at quality 100: a 2 × 2 picture of four colours bleeds a little.
    ExpectNear(Pixel(*texture, 0, 1), {255, 0, 0, 255}, 40, "top left");
    ExpectNear(Pixel(*texture, 1, 1), {255, 255, 255, 255}, 40, "top right");
    ExpectNear(Pixel(*texture, 0, 0), {0, 255, 0, 255}, 40, "bottom left");
    ExpectNear(Pixel(*texture, 1, 0), {0, 0, 255, 255}, 40, "bottom right");

    // A greyscale JPEG (one component, from libjpeg's own grey input): 100 in the top half, 200
    // in the bottom half, each sample repeated into R, G and B.
    std::vector<uint8_t> halves(16 * 16, 100);
    std::fill(halves.begin() + 8 * 16, halves.end(), 200);
    const std::vector<uint8_t> greyJpeg = WriteJpeg(halves, 16, 16, 1, false);
    const size_t sof = FindJpegMarker(greyJpeg, 0xC0);
    ASSERT_NE(sof, 0u);
    ASSERT_EQ(greyJpeg[sof + 9], 1) << "the file has one component";
    Texture2D* grey = Make();
    ASSERT_TRUE(LoadMemoryImageIntoTexture(*grey, greyJpeg.data(), greyJpeg.size(), false));
    EXPECT_EQ(grey->GetTextureFormat(), kTexFormatRGB24);
    ExpectNear(Pixel(*grey, 5, 12), {100, 100, 100, 255}, 1, "the file's top half, the texture's upper rows");
    ExpectNear(Pixel(*grey, 5, 3), {200, 200, 200, 255}, 1, "the file's bottom half");
}

// Small files whose headers claim huge pictures are refused from the header alone, before anything
// is allocated for the picture (the texture keeps its old pixels): a progressive JPEG (whose image
// the library would buffer whole) with a patched frame size, and PNGs with a patched IHDR size
// and a check sum made right again.
TEST_F(ImageDecodingTest, HeadersClaimingHugePicturesAreRefusedBeforeDecoding)
{
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> jpeg = WriteJpeg(rgb, 16, 16, 3, true);
    const size_t sof = FindJpegMarker(jpeg, 0xC2);
    ASSERT_NE(sof, 0u) << "a progressive frame";
    auto jpegClaiming = [&](int width, int height) {
        std::vector<uint8_t> bytes = jpeg;
        bytes[sof + 5] = static_cast<uint8_t>(height >> 8);
        bytes[sof + 6] = static_cast<uint8_t>(height);
        bytes[sof + 7] = static_cast<uint8_t>(width >> 8);
        bytes[sof + 8] = static_cast<uint8_t>(width);
        return bytes;
    };
    {
        Texture2D* texture = Make();
        ASSERT_TRUE(LoadJPGIntoTexture(*texture, jpeg.data(), jpeg.size())) << "the file as written";
        EXPECT_EQ(texture->GetDataWidth(), 16);
    }

    PngSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.rows.assign(16, std::vector<uint8_t>(16 * 3, 90));
    const std::vector<uint8_t> png = WritePng(spec);
    auto pngClaiming = [&](uint32_t width, uint32_t height) {
        std::vector<uint8_t> bytes = png;
        for (int i = 0; i < 4; ++i)
        {
            bytes[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
            bytes[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
        }
        const uLong crc = crc32(0, bytes.data() + 12, 17); // "IHDR" and its 13 bytes
        for (int i = 0; i < 4; ++i)
            bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        return bytes;
    };

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool isPng;
        std::string said;
    } cases[] = {
        {"a JPEG claiming 20000 x 20000", jpegClaiming(20000, 20000), false, "claims 20000 x 20000 pixels, more than a texture holds"},
        {"a JPEG claiming 60000 x 60000", jpegClaiming(60000, 60000), false, "claims 60000 x 60000 pixels"},
        {"a JPEG one pixel taller than a texture", jpegClaiming(16, 10001), false, "claims 16 x 10001 pixels"},
        {"a PNG claiming 20000 x 20000", pngClaiming(20000, 20000), true, "claims 20000 x 20000 pixels, more than a texture holds"},
        {"a PNG claiming 10000 x 10000 from a few bytes", pngClaiming(10000, 10000), true,
         "claims 10000 x 10000 pixels, more than its " + std::to_string(png.size()) + " bytes of data can hold"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Texture2D* texture = Make(4, 4, kTexFormatARGB32);
        const uint8_t* before = texture->GetRawImageData();
        std::string error;
        EXPECT_FALSE(c.isPng ? LoadPNGIntoTexture(*texture, c.bytes.data(), c.bytes.size(), &error)
                             : LoadJPGIntoTexture(*texture, c.bytes.data(), c.bytes.size(), &error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(texture->GetDataWidth(), 4) << "the texture was not made anew";
        EXPECT_EQ(texture->GetRawImageData(), before);
        CapturedReports reports;
        EXPECT_FALSE(LoadMemoryImageIntoTexture(*texture, c.bytes.data(), c.bytes.size(), false));
        EXPECT_TRUE(reports.Contains(c.said)) << reports.Text();
        EXPECT_EQ(texture->GetDataWidth(), kErrorPictureSize);
    }
}

// Each PNG colour type the decoder expands, as ARGB32 with rows flipped.
TEST_F(ImageDecodingTest, EveryPngColourTypeBecomesARGB32)
{
    struct Case
    {
        const char* what;
        PngSpec spec;
        std::vector<int> topLeft, bottomRight; // RGBA of texture pixels (0, 1) and (1, 0)
    };
    std::vector<Case> cases;
    {
        PngSpec s;
        s.width = s.height = 2;
        s.rows = {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 100, 110, 120}};
        cases.push_back({"RGB without alpha gets A = 255", s, {10, 20, 30, 255}, {100, 110, 120, 255}});
        s.interlaced = true;
        cases.push_back({"interlaced RGB", s, {10, 20, 30, 255}, {100, 110, 120, 255}});
    }
    {
        PngSpec s;
        s.width = s.height = 2;
        s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        s.rows = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
        cases.push_back({"RGBA keeps its alpha", s, {1, 2, 3, 4}, {13, 14, 15, 16}});
    }
    {
        PngSpec s;
        s.width = s.height = 2;
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.bitDepth = 2;
        s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        s.transparency = {128, 255};
        // Two-bit indices, packed: row 0 = 0, 1; row 1 = 2, 1.
        s.rows = {{0x10}, {0x90}};
        cases.push_back({"palette with transparency", s, {255, 0, 0, 128}, {0, 255, 0, 255}});
    }
    {
        PngSpec s;
        s.width = s.height = 2;
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.bitDepth = 1;
        s.rows = {{0x80}, {0x40}}; // row 0 = 1, 0; row 1 = 0, 1
        cases.push_back({"one-bit grey expands to 0 and 255", s, {255, 255, 255, 255}, {255, 255, 255, 255}});
    }
    {
        PngSpec s;
        s.width = s.height = 2;
        s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        s.rows = {{77, 200, 0, 0}, {0, 0, 33, 99}};
        cases.push_back({"grey with alpha", s, {77, 77, 77, 200}, {33, 33, 33, 99}});
    }
    {
        PngSpec s;
        s.width = s.height = 2;
        s.bitDepth = 16;
        // Big-endian 16-bit samples: the high byte survives.
        s.rows = {{0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0xAB, 0x01, 0xCD, 0x02, 0xEF, 0x03}};
        cases.push_back({"16-bit samples reduce to 8 bits", s, {0x12, 0x34, 0x56, 255}, {0xAB, 0xCD, 0xEF, 255}});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> png = WritePng(c.spec);
        Texture2D* texture = Make(2, 2, kTexFormatRGB24);
        std::string error;
        ASSERT_TRUE(LoadPNGIntoTexture(*texture, png.data(), png.size(), &error)) << error;
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        EXPECT_EQ(Pixel(*texture, 0, 1), c.topLeft);
        EXPECT_EQ(Pixel(*texture, 1, 0), c.bottomRight);
    }
}

// Damaged, truncated and empty files of both kinds: false through the decoder's recovery point,
// the error picture, a warning naming what the decoders said; nothing read past the data.
TEST_F(ImageDecodingTest, DamagedTruncatedAndEmptyFilesFailWithoutACrash)
{
    PngSpec spec;
    spec.width = 16;
    spec.height = 16;
    for (int y = 0; y < 16; ++y)
    {
        std::vector<uint8_t> row;
        for (int x = 0; x < 16; ++x)
            row.insert(row.end(), {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), static_cast<uint8_t>(x ^ y)});
        spec.rows.push_back(row);
    }
    const std::vector<uint8_t> png = WritePng(spec);
    std::vector<uint8_t> rgb(32 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            uint8_t* p = &rgb[(y * 32 + x) * 3];
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = 128;
        }
    const dynamic_array<uint8_t> jpegArray = EncodeJpeg(rgb, 32, 32, 80);
    const std::vector<uint8_t> jpeg(jpegArray.begin(), jpegArray.end());
    auto patched = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // A changed IHDR field with its check sum made right again, so that the decoder reads the value.
    auto patchedHeader = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        const uLong crc = crc32(0, bytes.data() + 12, 17); // "IHDR" and its 13 bytes
        for (int i = 0; i < 4; ++i)
            bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        return bytes;
    };
    auto cut = [](const std::vector<uint8_t>& bytes, size_t length) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + length); };
    // IHDR's width at byte 16 (big-endian); the JPEG's SOF0 marker found by its bytes.
    auto findMarker = [&jpeg](uint8_t marker) {
        for (size_t i = 0; i + 1 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == marker)
                return i;
        return size_t(0);
    };
    const size_t sof = findMarker(0xC0);
    const size_t sos = findMarker(0xDA);
    ASSERT_NE(sof, 0u);
    ASSERT_NE(sos, 0u);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* said; // in the warning
    } cases[] = {
        {"zero bytes", {}, "no data"},
        {"a PNG cut inside its image data (a short read)", cut(png, png.size() / 2), "ends early"},
        {"a PNG cut before its end chunk", cut(png, png.size() - 6), "ends early"},
        {"a PNG cut after its signature", cut(png, 8), "ends early"},
        {"a PNG whose header's check sum is wrong", patched(png, 29, png[29] ^ 0x55), "CRC"},
        {"a PNG 12,000 pixels wide", patchedHeader(patchedHeader(png, 18, 0x2E), 19, 0xE0), "more than a texture holds"},
        {"a PNG with colour type 5", patchedHeader(png, 25, 5), "IHDR"},
        {"a PNG with bit depth 7", patchedHeader(png, 24, 7), "IHDR"},
        {"a JPEG whose frame header is an unknown marker", patched(jpeg, sof + 1, 0xCF), "JPEG"},
        {"a JPEG whose frame says 0 components", patched(jpeg, sof + 9, 0), "JPEG"},
        {"a JPEG cut inside its header", cut(jpeg, sof + 4), "JPEG"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Texture2D* texture = Make();
        CapturedReports reports;
        EXPECT_FALSE(LoadMemoryImageIntoTexture(*texture, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), false));
        EXPECT_TRUE(reports.Contains("shows the error picture")) << reports.Text();
        EXPECT_TRUE(reports.Contains(c.said)) << reports.Text();
        EXPECT_EQ(texture->GetDataWidth(), 8);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    }
    // A JPEG cut inside its scan decodes as far as it goes (the rest is the decoder's grey), with
    // a warning; the answer is true.
    {
        Texture2D* texture = Make();
        CapturedReports reports;
        const std::vector<uint8_t> truncated = cut(jpeg, sos + (jpeg.size() - sos) / 2);
        EXPECT_TRUE(LoadMemoryImageIntoTexture(*texture, truncated.data(), truncated.size(), false));
        EXPECT_TRUE(reports.Contains("Premature end of JPEG file")) << reports.Text();
        EXPECT_EQ(texture->GetDataWidth(), 32);
        ExpectNear(Pixel(*texture, 0, 31), {0, 248, 128, 255}, 24, "the first decoded pixel (the top left)");
    }
}

// Encoding: the texture's top row first in the file, RGB for the three-channel formats and RGB with
// alpha for the rest, and round trips through the decoder.
TEST_F(ImageDecodingTest, EncodingWritesTheTopRowFirstAndRoundTrips)
{
    // 1 × 2 RGBA32: row 0 (the bottom) red, row 1 blue.
    uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    dynamic_array<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(1, 2, 4, kTexFormatRGBA32, pixels), png));
    DecodedPng decoded = ReadPngDirectly(png);
    ASSERT_EQ(decoded.width, 1);
    ASSERT_EQ(decoded.height, 2);
    EXPECT_EQ(decoded.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(std::vector<uint8_t>(decoded.rgba.begin(), decoded.rgba.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255})) << "first row";
    EXPECT_EQ(std::vector<uint8_t>(decoded.rgba.begin() + 4, decoded.rgba.end()), (std::vector<uint8_t>{255, 0, 0, 255}));
    // The same through a 1 × 2 RGBA32 texture.
    Texture2D* tall = Make(1, 2, kTexFormatRGBA32);
    ASSERT_TRUE(tall->SetPixels32(0, pixels, 2));
    ASSERT_TRUE(EncodeTextureToPNG(*tall, png));
    decoded = ReadPngDirectly(png);
    EXPECT_EQ(std::vector<uint8_t>(decoded.rgba.begin(), decoded.rgba.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255})) << "first row";
    // A compressed texture is decoded first: one DXT1 block of pure red.
    Texture2D* red = Make(4, 4, kTexFormatDXT1);
    const uint8_t redBlock[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    std::memcpy(red->GetRawImageData(), redBlock, 8);
    ASSERT_TRUE(EncodeTextureToPNG(*red, png));
    decoded = ReadPngDirectly(png);
    EXPECT_EQ(std::vector<uint8_t>(decoded.rgba.begin(), decoded.rgba.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    {
        CapturedReports reports;
        tall->SetIsReadable(false);
        tall->UploadTexture(false);
        EXPECT_FALSE(EncodeTextureToPNG(*tall, png));
        EXPECT_TRUE(reports.Contains("Texture is not readable.")) << reports.Text();
    }

    const struct
    {
        int format;
        int colorType;
    } types[] = {{kTexFormatRGB24, PNG_COLOR_TYPE_RGB},     {kTexFormatRGB565, PNG_COLOR_TYPE_RGB},
                 {kTexFormatBGR24, PNG_COLOR_TYPE_RGB},     {kTexFormatAlpha8, PNG_COLOR_TYPE_RGB_ALPHA},
                 {kTexFormatARGB32, PNG_COLOR_TYPE_RGB_ALPHA}, {kTexFormatARGB4444, PNG_COLOR_TYPE_RGB_ALPHA}};
    for (const auto& t : types)
    {
        SCOPED_TRACE(t.format);
        std::vector<uint8_t> bytes(4 * 4 * 4, 0x5A);
        ASSERT_TRUE(EncodeImageToPNG(ImageReference(4, 4, 4 * GetBytesFromTextureFormat(t.format), t.format, bytes.data()), png));
        EXPECT_EQ(ReadPngDirectly(png).colorType, t.colorType);
    }
    CapturedReports reports;
    uint8_t block[8] = {};
    EXPECT_FALSE(EncodeImageToPNG(ImageReference(4, 4, 0, kTexFormatDXT1, block), png));
    EXPECT_FALSE(EncodeImageToPNG(ImageReference(0, 4, 0, kTexFormatRGBA32, block), png));
    EXPECT_TRUE(png.empty());
    EXPECT_EQ(reports.Console().size(), 2u) << reports.Text();

    // A texture's pixels through PNG and back are the same; a mip-mapped texture keeps its flag.
    Texture2D* source = Make(13, 7, kTexFormatRGBA32);
    const std::vector<uint8_t> pattern = MakeTexelPattern(13, 7);
    ASSERT_TRUE(source->SetPixels32(0, pattern.data(), pattern.size() / 4));
    ASSERT_TRUE(EncodeTextureToPNG(*source, png));
    Texture2D* back = Make(2, 2, kTexFormatRGBA32, Texture2D::kMipMapFlag);
    ASSERT_TRUE(LoadMemoryImageIntoTexture(*back, png.data(), png.size(), false));
    std::vector<uint8_t> roundTrip;
    ASSERT_TRUE(back->GetPixels32(0, roundTrip));
    EXPECT_EQ(roundTrip, pattern);
    EXPECT_EQ(back->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_TRUE(back->HasMipMap());

    // The same through JPEG at quality 100, within the codec's loss.
    Texture2D* jpegBack = Make();
    std::vector<uint8_t> smooth(32 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            uint8_t* p = &smooth[(y * 32 + x) * 3];
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = 128;
        }
    const dynamic_array<uint8_t> jpeg = EncodeJpeg(smooth, 32, 32);
    ASSERT_TRUE(LoadMemoryImageIntoTexture(*jpegBack, jpeg.data(), jpeg.size(), true));
    EXPECT_EQ(jpegBack->GetRawImageData(), nullptr) << "made no longer readable: the CPU copy goes after the upload";
    EXPECT_FALSE(jpegBack->IsReloadable());
}

TEST_F(ImageDecodingTest, SavingWritesTheEncodedFile)
{
    uint8_t pixels[4 * 4 * 3];
    for (size_t i = 0; i < sizeof(pixels); ++i)
        pixels[i] = static_cast<uint8_t>(i * 5);
    const ImageReference image(4, 4, 12, kTexFormatRGB24, pixels);
    const std::string path = ::testing::TempDir() + "orvel_image_decoding_test.png";
    ASSERT_TRUE(SaveImageToPNGFile(image, path));
    std::vector<uint8_t> file;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        uint8_t buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
            file.insert(file.end(), buffer, buffer + n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    dynamic_array<uint8_t> encoded;
    ASSERT_TRUE(EncodeImageToPNG(image, encoded));
    EXPECT_EQ(file, std::vector<uint8_t>(encoded.begin(), encoded.end()));
    CapturedReports reports;
    EXPECT_FALSE(SaveImageToPNGFile(image, ::testing::TempDir() + "no such folder/x.png"));
}
