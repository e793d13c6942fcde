/*
 * Uploads 2D, cube and 3D texture data as GL texture levels on ES 2.0 and ES 3.0 devices, and
 * reads framebuffer pixels back on ES 2.0. The device entry points check the arguments and the
 * size of the data, then call the function for the GL version. That function looks the format up
 * in a table to decide whether levels go up unchanged, converted or decompressed, and binds the
 * texture through the device so that the cached unit state matches GL. The level loops step
 * through the source data by its own format's sizes, whatever format is uploaded, and finish by
 * recording the uploaded bytes under the GL name.
 */
#include "Runtime/GraphicsDevice/GLES/TextureUploadGLES.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------------------------
// Format tables

struct FormatTables
{
    // Both tables are indexed by the engine's format number. In the ES 2.0 table -1 marks a value
    // that does not exist, while the ES 3.0 table uses 0 for that.
    TextureFormatGLES2 es2[kTextureFormatCount];
    TextureFormatGLES3 es3[kTextureFormatCount];

    FormatTables()
    {
        for (int i = 0; i < kTextureFormatCount; ++i)
        {
            // Formats that get no row below keep these values, so looking one up gives a defined
            // "no format" entry with RGBA32 as the fallback.
            es2[i] = {-1, -1, -1, kTexFormatRGBA32};
            es3[i] = {kTexKindNone, 0, 0, 0, 0, kTexFormatRGBA32};
        }
        // A fallback left at 0 means that none is named, and GetUploadFormatGLES2 then takes
        // RGBA32.
        auto two = [this](int f, int format, int srgb, int type, int fallback = 0) { es2[f] = {format, srgb, type, fallback}; };
        auto three = [this](int f, int kind, uint32_t internal, uint32_t srgb, uint32_t format, uint32_t type, int fallback = 0) {
            es3[f] = {kind, internal, srgb, format, type, fallback};
        };
        two(kTexFormatAlpha8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE);
        two(kTexFormatARGB4444, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        two(kTexFormatRGB24, GL_RGB, GL_SRGB_EXT, GL_UNSIGNED_BYTE);
        two(kTexFormatRGBA32, GL_RGBA, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE);
        // A format of -1 means GL has no matching layout, so these pixels are always converted to
        // the fallback, here RGBA32.
        two(kTexFormatARGB32, -1, -1, -1, kTexFormatRGBA32);
        // This row has both a GL format and a fallback: half floats go up directly where the
        // device supports them and are converted to RGBA32 elsewhere.
        two(kTexFormatRGBAHalf, GL_RGBA, GL_SRGB_ALPHA_EXT, GL_HALF_FLOAT_OES, kTexFormatRGBA32);
        two(kTexFormatRGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        two(kTexFormatBGR24, -1, -1, -1, kTexFormatRGB24);
        two(kTexFormatAlphaLum16, -1, -1, -1, kTexFormatAlpha8);
        // Compressed uploads take no component type, hence the -1 in that column.
        two(kTexFormatDXT1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, -1);
        two(kTexFormatDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, -1);
        two(kTexFormatDXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, -1);
        two(kTexFormatRGBA4444, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        two(kTexFormatBGRA32, GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
        two(kTexFormatPVRTC_RGB2, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, -1, -1);
        two(kTexFormatPVRTC_RGBA2, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, -1, -1);
        two(kTexFormatPVRTC_RGB4, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, -1, -1);
        two(kTexFormatPVRTC_RGBA4, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, -1, -1);
        two(kTexFormatETC_RGB4, GL_ETC1_RGB8_OES, -1, -1);
        two(kTexFormatATC_RGB4, GL_ATC_RGB_AMD, -1, -1);
        two(kTexFormatATC_RGBA8, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, -1, -1);

        // An sRGB value of 0 means there is no such form. LevelUploadGLES3 then uploads the linear
        // one even when sRGB was asked for.
        three(kTexFormatAlpha8, kTexKindNative, GL_ALPHA, 0, GL_ALPHA, GL_UNSIGNED_BYTE);
        three(kTexFormatARGB4444, kTexKindNative, GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        three(kTexFormatRGB24, kTexKindNative, GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE);
        three(kTexFormatRGBA32, kTexKindNative, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE);
        // Convert rows leave the GL values at 0 because the upload reads them from the fallback
        // format's own row.
        three(kTexFormatARGB32, kTexKindConvert, 0, 0, 0, 0, kTexFormatRGBA32);
        three(kTexFormatRGBAHalf, kTexKindNative, GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT);
        three(kTexFormatRGB565, kTexKindNative, GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        three(kTexFormatBGR24, kTexKindConvert, 0, 0, 0, 0, kTexFormatRGB24);
        three(kTexFormatAlphaLum16, kTexKindNative, GL_LUMINANCE_ALPHA, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
        three(kTexFormatDXT1, kTexKindCompressed, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 0);
        three(kTexFormatDXT3, kTexKindCompressed, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0);
        three(kTexFormatDXT5, kTexKindCompressed, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0);
        three(kTexFormatRGBA4444, kTexKindNative, GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        three(kTexFormatPVRTC_RGB2, kTexKindCompressed, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, 0);
        three(kTexFormatPVRTC_RGBA2, kTexKindCompressed, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 0);
        three(kTexFormatPVRTC_RGB4, kTexKindCompressed, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, 0);
        three(kTexFormatPVRTC_RGBA4, kTexKindCompressed, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 0);
        // ETC2 decoders also read ETC1 data, so ES 3.0 needs no separate ETC1 enum.
        three(kTexFormatETC_RGB4, kTexKindCompressed, GL_COMPRESSED_RGB8_ETC2, 0, 0, 0);
        three(kTexFormatATC_RGB4, kTexKindCompressed, GL_ATC_RGB_AMD, 0, 0, 0);
        three(kTexFormatATC_RGBA8, kTexKindCompressed, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, 0);
        three(37, kTexKindConvert, 0, 0, 0, 0, kTexFormatRGBA32);
        const uint32_t eac[4] = {GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC,
                                 GL_COMPRESSED_SIGNED_RG11_EAC};
        // The loops rely on consecutive format numbers in the same order as the arrays. Reordering
        // either side would pair formats with the wrong GL enum.
        for (int i = 0; i < 4; ++i)
            three(kTexFormatEAC_R + i, kTexKindCompressed, eac[i], 0, 0, 0);
        const uint32_t etc2[3] = {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGBA8_ETC2_EAC};
        for (int i = 0; i < 3; ++i)
            three(kTexFormatETC2_RGB + i, kTexKindCompressed, etc2[i], 0, 0, 0);
        const uint32_t astc[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
                                  GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
                                  GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
        // Twelve formats share six block sizes, because GL has no separate ASTC enums for RGB and
        // RGBA. Index 7, for example, takes astc[1], the 5x5 block.
        for (int i = 0; i < 12; ++i)
            three(kTexFormatASTC_RGB_4x4 + i, kTexKindCompressed, astc[i % 6], 0, 0, 0);
    }
};

// The tables are built on the first call, which C++ guarantees happens once even with several
// threads, and they are constant afterwards. References into them stay valid for the rest of the
// program.
const FormatTables& Tables()
{
    static const FormatTables s_Tables;
    return s_Tables;
}

// Returned for numbers outside the tables, so the lookups can hand out a reference for any input.
const TextureFormatGLES2 kNoFormatGLES2 = {-1, -1, -1, kTexFormatRGBA32};
const TextureFormatGLES3 kNoFormatGLES3 = {kTexKindNone, 0, 0, 0, 0, kTexFormatRGBA32};

// ---------------------------------------------------------------------------------------------
// Shared steps

int HalveSize(int size)
{
    // Sizes stop at 1, as GL's mip chain rule requires: 5 becomes 2, then 1, then stays 1. A 16x2
    // texture therefore keeps height 1 while its width is still shrinking.
    return std::max(size / 2, 1);
}

// The range check comes first, so an unknown number answers false instead of reading outside the
// array.
bool DeviceSupportsFormat(int format)
{
    return format >= 0 && format < GraphicsCaps::kTextureFormatCount && gGraphicsCaps.textureFormats[format];
}

// The texture's GL name, made when the identifier has none; then bound on unit 0 through the
// device (so its texture-unit cache stays true) and the unpack alignment set to 1.
unsigned BindForUpload(GfxDeviceGLES& device, TextureID texture, int dimension)
{
    unsigned glName = static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
    if (glName == 0)
    {
        g_GL.GenTextures(1, &glName);
        // The name has to be registered before SetTexture, which finds the GL texture through the
        // identifier.
        TextureIdMap::UpdateTexture(texture, glName);
    }
    device.SetTexture(kShaderFragment, 0, 0, texture, dimension, std::numeric_limits<float>::infinity());
    GLESDeviceState& state = device.GetState();
    // SetTexture can skip its GL calls when unit 0 already holds this texture, so another unit may
    // still be active. The upload calls act on the active unit and would then change a different
    // texture.
    if (state.activeUnit != 0)
    {
        g_GL.ActiveTexture(GL_TEXTURE0);
        state.activeUnit = 0;
    }
    // The rows handed to GL are tightly packed. With GL's default alignment of 4, a row of three
    // RGB24 pixels would be read as 12 bytes instead of 9 and the image would skew.
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return glName;
}

void RegisterTextureMemory(unsigned glName, size_t bytes)
{
    const void* key = TextureMemoryKeyGLES(glName);
    // Uploading to the same texture again replaces its earlier record, so the texture is not
    // counted twice. The key stands for the GL name and nothing is allocated here.
    if (IsAllocationRegistered(key))
        UnregisterAllocation(key);
    RegisterAllocation(key, bytes, nullptr, __FILE__, __LINE__);
}

// Called by the ES 2.0 uploads only, after each level or sub-image, and it depends on a device
// capability flag.
void FlushIfAsked()
{
    if (gGraphicsCaps.flushAfterTextureUpload)
        g_GL.Flush();
}

// The decoder writes rows of the padded width; GL reads rows of the real width.
void CompactRows(uint8_t* pixels, int paddedWidth, int width, int height)
{
    if (paddedWidth == width)
        return;
    // Row 0 is already in place. Later rows move towards the front, so going upwards never
    // overwrites a row that is still to be read. With width 3 padded to 4, row 1 moves from byte
    // 16 to byte 12; its 12 bytes overlap the source, which is why memmove is needed.
    for (int y = 1; y < height; ++y)
        std::memmove(pixels + static_cast<size_t>(y) * width * 4, pixels + static_cast<size_t>(y) * paddedWidth * 4,
                     static_cast<size_t>(width) * 4);
}

// Reverses the four bytes of each pixel, which turns ABGR into RGBA. It does nothing when the
// decoder already writes RGBA.
void ReorderDecodedPixels(uint8_t* pixels, size_t pixelCount)
{
    if (DxtDecoderGivesRGBA())
        return;
    PrintToConsole("swapping DXT channels\n");
    for (size_t i = 0; i < pixelCount; ++i)
        std::reverse(pixels + i * 4, pixels + i * 4 + 4);
}

// Decodes a level of width × height into scratch (grown when needed) as tightly packed RGBA32
// rows. paddedWidth / paddedHeight: the size the decoder writes.
bool DecodeLevel(int format, const uint8_t* data, int width, int height, int paddedWidth, int paddedHeight,
                 std::vector<uint8_t>& scratch)
{
    // The casts make the product a size_t, so large textures do not overflow int.
    const size_t bytes = static_cast<size_t>(paddedWidth) * static_cast<size_t>(paddedHeight) * 4;
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    // On failure the buffer may hold partial output, so callers must not upload it after a false
    // result.
    if (!DecompressNativeTextureFormat(format, width, height, data, ComputeTextureSize(width, height, format), paddedWidth,
                                       paddedHeight, scratch.data()))
        return false;
    // The rows are compacted first, so the reordering below has to cover only width · height
    // pixels and not the padding.
    CompactRows(scratch.data(), paddedWidth, width, height);
    ReorderDecodedPixels(scratch.data(), static_cast<size_t>(width) * height);
    return true;
}

bool ConvertLevel(int sourceFormat, const uint8_t* data, int width, int height, int destFormat, std::vector<uint8_t>& scratch)
{
    const size_t bytes = ComputeTextureSize(width, height, destFormat);
    // Compressed sources and formats without a fixed pixel size cannot be converted pixel by
    // pixel. The false result leaves the report to the caller, which knows both formats.
    if (bytes == 0 || IsCompressedTextureFormat(sourceFormat) || GetBytesFromTextureFormat(sourceFormat) == 0)
        return false;
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    // ConvertImagePixels also takes the half floats and LumAlpha16, which the blitter does not.
    ImageReference destination(width, height, GetRowBytesFromWidthAndFormat(width, destFormat), destFormat, scratch.data());
    return ConvertImagePixels(destination, sourceFormat, data, width, height);
}

void ReportConversionFailed(int sourceFormat, int destFormat)
{
    ORVEL_ERROR("Converting texture format %d to %d failed!", sourceFormat, destFormat);
}

// The comparisons rely on the PVRTC and DXT formats having consecutive numbers. Other formats
// print nothing.
void PrintDecompressWarningGLES2(int format)
{
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        PrintToConsole("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    else if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        PrintToConsole("WARNING: DXT texture format is not supported, decompressing texture\n");
    else if (format == kTexFormatETC_RGB4)
        PrintToConsole("WARNING: ETC texture format is not supported, decompressing texture\n");
    else if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        PrintToConsole("WARNING: ATC texture format is not supported, decompressing texture\n");
}

// The colour space asks for sRGB with 1 or 2. ES 2.0 has sRGB forms only with the extension;
// without it the linear form is uploaded rather than an enum the driver refuses.
bool WantsSRGBGLES2(int colorSpace)
{
    return (colorSpace == 1 || colorSpace == 2) && gGraphicsCaps.srgbTextures;
}

// ---------------------------------------------------------------------------------------------
// ES 2.0 levels

struct LevelUploadGLES2
{
    int sourceFormat;
    int uploadFormat;
    // At most one of decompress and convert is true. When both are false, the source data goes to
    // GL unchanged.
    bool decompress;
    bool convert;
    bool srgb;
    // Shared by the levels of one upload. It only grows, so its size may exceed the current level
    // and must not be used as a byte count.
    std::vector<uint8_t> scratch;
    // Counts only levels that were handed to GL, in the size of the uploaded format rather than
    // the source format.
    size_t uploadedBytes = 0;

    LevelUploadGLES2(int format, int colorSpace)
        : sourceFormat(format), uploadFormat(GetUploadFormatGLES2(format)), srgb(WantsSRGBGLES2(colorSpace))
    {
        // Without device support, DXT1 is uploaded as RGBA32 and needs decompressing, while ARGB32
        // is uploaded as RGBA32 and needs converting. The test for compression is what separates
        // the two.
        decompress = IsCompressedTextureFormat(format) && uploadFormat != format;
        convert = !decompress && uploadFormat != format;
    }

    // False when the upload has to stop.
    bool Upload(GLenum target, int glLevel, const uint8_t* data, int width, int height)
    {
        const uint8_t* pixels = data;
        if (decompress)
        {
            // The first level uploaded is the largest, so reserving for it spares the smaller ones
            // a new allocation. The minimum of 4 covers a whole block: a 2x2 level still decodes
            // to 4x4 pixels.
            if (scratch.empty())
                scratch.reserve(static_cast<size_t>(std::max(width, 4)) * std::max(height, 4) * 4);
            if (!DecodeLevel(sourceFormat, data, width, height, std::max(width, 4), std::max(height, 4), scratch))
            {
                ORVEL_ERROR("Decompressing level %d failed!", glLevel);
                // True lets the caller go on with the next level; only this one is left out and
                // its bytes are not counted. A failed conversion below ends the upload instead.
                return true;
            }
            pixels = scratch.data();
        }
        else if (convert)
        {
            if (!ConvertLevel(sourceFormat, data, width, height, uploadFormat, scratch))
            {
                ReportConversionFailed(sourceFormat, uploadFormat);
                return false;
            }
            pixels = scratch.data();
        }
        // The entry belongs to the uploaded format, because by now the pixels may have been
        // converted away from the source format.
        const TextureFormatGLES2& entry = GetTextureFormatGLES2(uploadFormat);
        const int glFormat = srgb ? entry.srgbFormat : entry.format;
        // Catches both the -1 of a missing format and the -1 of a missing sRGB form before either
        // could reach GL as an enum.
        if (glFormat <= 0)
        {
            ORVEL_ERROR("Format not supported: %u!", static_cast<unsigned>(uploadFormat));
            return false;
        }
        const size_t bytes = ComputeTextureSize(width, height, uploadFormat);
        if (IsCompressedTextureFormat(uploadFormat))
            g_GL.CompressedTexImage2D(target, glLevel, static_cast<GLenum>(glFormat), width, height, 0, static_cast<GLsizei>(bytes), pixels);
        else
        {
            // ES 2.0 expects the internal format to repeat the pixel format, so glFormat serves
            // for both. BGRA data is the exception and is stored as GL_RGBA.
            const GLint internal = uploadFormat == kTexFormatBGRA32 ? GL_RGBA : glFormat;
            g_GL.TexImage2D(target, glLevel, internal, width, height, 0, static_cast<GLenum>(glFormat), static_cast<GLenum>(entry.type),
                            pixels);
        }
        uploadedBytes += bytes;
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// ES 3.0 levels

enum class PathGLES3
{
    None,
    Decompress,
    Compressed,
    Convert,
    Native,
};

// Picks the path once per upload, so that warnings appear once and not for every level. Only
// compressed formats ask the device for support here; native and converted ones follow from the
// table alone.
PathGLES3 ChoosePathGLES3(int format, bool printWarnings)
{
    const TextureFormatGLES3& entry = GetTextureFormatGLES3(format);
    switch (entry.kind)
    {
    case kTexKindCompressed:
        if (DeviceSupportsFormat(format))
            return PathGLES3::Compressed;
        if (printWarnings)
            PrintToConsole("WARNING: %s compressed texture format not supported, decompressing!\n", GetCompressedFamilyName(format));
        // Decompression always ends in RGBA pixels, so these entries need no fallback format.
        return PathGLES3::Decompress;
    case kTexKindConvert:
        if (printWarnings)
            PrintToConsoleAbout(kConsoleTopicStartup, "WARNING: no native support for texture format %d, converting to %d!\n", format, entry.fallback);
        return PathGLES3::Convert;
    case kTexKindNative:
        return PathGLES3::Native;
    default:
        // Also reached for numbers outside the table, since their entry has the kind kTexKindNone.
        ORVEL_ERROR("Format not supported: %u!", static_cast<unsigned>(format));
        return PathGLES3::None;
    }
}

int RoundUpTo4(int value)
{
    // Adding 3 and clearing the two low bits gives the next multiple of 4: 1 becomes 4, 4 stays 4
    // and 5 becomes 8. It is meant for sizes of zero or more.
    return (value + 3) & ~3;
}

struct LevelUploadGLES3
{
    int format;
    PathGLES3 path;
    bool srgb;
    std::vector<uint8_t> scratch;
    size_t uploadedBytes = 0;

    LevelUploadGLES3(int sourceFormat, int colorSpace, PathGLES3 chosen) : format(sourceFormat), path(chosen)
    {
        // sRGB is used only when the format's own row has such a form. RGBAHalf has 0 there and
        // goes up linear whatever the colour space says.
        srgb = (colorSpace == 1 || colorSpace == 2) && GetTextureFormatGLES3(format).srgbInternalFormat != 0;
    }

    // Returns nothing: a level that cannot be decoded or converted is reported and left out, and
    // the caller's loop goes on with the next one.
    void Upload(GLenum target, int level, const uint8_t* data, int width, int height)
    {
        const TextureFormatGLES3& entry = GetTextureFormatGLES3(format);
        switch (path)
        {
        case PathGLES3::Decompress:
        {
            // Block decoders write whole 4x4 blocks, so a 6x5 level is decoded as 8x8 and then
            // compacted to the real width.
            const int paddedWidth = RoundUpTo4(width);
            const int paddedHeight = RoundUpTo4(height);
            if (!DecodeLevel(format, data, width, height, paddedWidth, paddedHeight, scratch))
            {
                ORVEL_ERROR("Decompressing level %d failed!", level);
                return;
            }
            // The level is declared with its real size, since DecodeLevel has already removed the
            // padding. The sRGB choice carries over from the compressed format, so decoded colours
            // are still read as sRGB.
            g_GL.TexImage2D(target, level, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            scratch.data());
            uploadedBytes += static_cast<size_t>(width) * height * 4;
            break;
        }
        case PathGLES3::Compressed:
        {
            // The size must match what GL computes for this format and these dimensions, or GL
            // rejects the call.
            const size_t bytes = ComputeTextureSize(width, height, format);
            g_GL.CompressedTexImage2D(target, level, srgb ? entry.srgbInternalFormat : entry.internalFormat, width, height, 0,
                                      static_cast<GLsizei>(bytes), data);
            uploadedBytes += bytes;
            break;
        }
        case PathGLES3::Convert:
        {
            // The fallback's row supplies the GL format and type, because the pixels in scratch
            // are in that format by now.
            const TextureFormatGLES3& fallback = GetTextureFormatGLES3(entry.fallback);
            if (!ConvertLevel(format, data, width, height, entry.fallback, scratch))
            {
                ReportConversionFailed(format, entry.fallback);
                return;
            }
            const bool fallbackSRGB = srgb && fallback.srgbInternalFormat != 0;
            g_GL.TexImage2D(target, level, static_cast<GLint>(fallbackSRGB ? fallback.srgbInternalFormat : fallback.internalFormat), width,
                            height, 0, fallback.format, fallback.type, scratch.data());
            uploadedBytes += ComputeTextureSize(width, height, entry.fallback);
            break;
        }
        case PathGLES3::Native:
            g_GL.TexImage2D(target, level, static_cast<GLint>(srgb ? entry.srgbInternalFormat : entry.internalFormat), width, height, 0,
                            entry.format, entry.type, data);
            uploadedBytes += ComputeTextureSize(width, height, format);
            break;
        case PathGLES3::None:
            break;
        }
    }
};

// A known DXT5 block: opaque-ish red with alpha 64 everywhere.
bool ProbeDecoderOrder()
{
    const uint8_t block[16] = {64, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    uint8_t pixels[16 * 4] = {};
    // If the probe itself cannot be decoded, the answer is true, so ReorderDecodedPixels leaves
    // the pixels alone.
    if (!DecompressNativeTextureFormat(kTexFormatDXT5, 4, 4, block, sizeof(block), 4, 4, pixels))
        return true;
    // One pixel is enough because the whole block has one colour. RGBA order gives 255, 0, 0, 64;
    // a decoder writing ABGR gives 64, 0, 0, 255 and fails the test.
    return pixels[0] == 255 && pixels[1] == 0 && pixels[2] == 0 && pixels[3] == 64;
}
} // namespace

const TextureFormatGLES2& GetTextureFormatGLES2(int format)
{
    return format >= 0 && format < kTextureFormatCount ? Tables().es2[format] : kNoFormatGLES2;
}

const TextureFormatGLES3& GetTextureFormatGLES3(int format)
{
    return format >= 0 && format < kTextureFormatCount ? Tables().es3[format] : kNoFormatGLES3;
}

// Gives the family name for warning texts. The range tests rely on each family having consecutive
// format numbers, and an uncompressed format ends at "UNKNOWN".
const char* GetCompressedFamilyName(int format)
{
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        return "PVRTC";
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        return "DXT";
    if (format == kTexFormatETC_RGB4)
        return "ETC1";
    if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        return "ATC";
    if (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8)
        return "ETC2";
    if (format >= kTexFormatEAC_R && format <= kTexFormatEAC_RG_SIGNED)
        return "EAC";
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        return "ASTC";
    return "UNKNOWN";
}

int GetUploadFormatGLES2(int format)
{
    const TextureFormatGLES2& entry = GetTextureFormatGLES2(format);
    // The format is kept only when the table has a GL form for it and the device reports support.
    if (entry.format > 0 && DeviceSupportsFormat(format))
        return format;
    // BGR24 names RGB24 as its fallback. RGB565 names none, so on a device without it the result
    // is RGBA32.
    return entry.fallback > 0 ? entry.fallback : kTexFormatRGBA32;
}

bool DxtDecoderGivesRGBA()
{
    // The probe decodes a block, so it runs once and its answer is kept for later calls.
    static const bool s_RGBA = ProbeDecoderOrder();
    return s_RGBA;
}

// ---------------------------------------------------------------------------------------------
// ES 2.0

void UploadTexture2DGLES2(GfxDeviceGLES& device, TextureID texture, int dimension, const uint8_t* data, int width, int height,
                          int format, int mipCount, int skipLevels, int colorSpace)
{
    if (dimension != kTexDim2D)
    {
        ORVEL_ERROR("Incorrect texture dimension! (dimension = %d)", dimension);
        return;
    }
    LevelUploadGLES2 upload(format, colorSpace);
    if (upload.decompress)
        PrintDecompressWarningGLES2(format);
    const unsigned glName = BindForUpload(device, texture, kTexDim2D);
    const int top = mipCount - 1;
    // Limits the skip so that at least the smallest level is uploaded: with 3 levels and a request
    // to skip 5, top is 2 and two levels are skipped.
    const int skip = std::max(0, std::min(top, skipLevels));
    // With no levels the texture still gets its GL name and a record of 0 bytes.
    if (top < 0)
    {
        RegisterTextureMemory(glName, 0);
        return;
    }
    // Levels above the device's size limit are dropped like skipped ones, and this count moves the
    // later levels down so that GL's numbering still starts at 0.
    int oversized = 0;
    int lastLevel = -1;
    for (int i = 0; i <= top; ++i)
    {
        // Taken from the source format and before the sizes are halved, because it moves data past
        // this level even when the level is not uploaded.
        const size_t levelBytes = ComputeTextureSize(width, height, format);
        const bool tooLarge = width > gGraphicsCaps.maxTextureSize || height > gGraphicsCaps.maxTextureSize;
        if (i >= skip && tooLarge)
            ++oversized;
        else if (i >= skip)
        {
            // With a limit of 2048, a width of 8192 and skip 1, level 0 is skipped and level 1
            // (4096) is oversized. Level 2 (2048) then becomes GL level 2 - 1 - 1 = 0.
            lastLevel = i - skip - oversized;
            if (!upload.Upload(GL_TEXTURE_2D, lastLevel, data, width, height))
                break;
        }
        FlushIfAsked();
        data += levelBytes;
        width = HalveSize(width);
        height = HalveSize(height);
    }
    // The last level GL holds, so that skipped and oversized top levels do not leave the chain
    // incomplete.
    if (gGraphicsCaps.mipMaxLevel && lastLevel >= 0)
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, lastLevel);
    RegisterTextureMemory(glName, upload.uploadedBytes);
}

void UploadTextureSubData2DGLES2(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int level, int x, int y, int width,
                                 int height, int format, int colorSpace)
{
    // A partial update needs storage from an earlier upload. Returning here also keeps
    // BindForUpload from creating an empty texture for the identifier.
    if (TextureIdMap::QueryNativeTexture(texture) == 0)
        return;
    BindForUpload(device, texture, kTexDim2D);
    // Makes the same format choice as a full upload, so the pixels match the format the texture
    // was created with, as long as the caller passes the same source format and colour space.
    LevelUploadGLES2 upload(format, colorSpace);
    const uint8_t* pixels = data;
    if (upload.decompress)
    {
        if (!DecodeLevel(format, data, width, height, std::max(width, 4), std::max(height, 4), upload.scratch))
        {
            ORVEL_ERROR("Decompressing texture data failed!");
            return;
        }
        pixels = upload.scratch.data();
    }
    else if (upload.convert)
    {
        if (!ConvertLevel(format, data, width, height, upload.uploadFormat, upload.scratch))
        {
            ReportConversionFailed(format, upload.uploadFormat);
            return;
        }
        pixels = upload.scratch.data();
    }
    const TextureFormatGLES2& entry = GetTextureFormatGLES2(upload.uploadFormat);
    const int glFormat = upload.srgb ? entry.srgbFormat : entry.format;
    if (glFormat <= 0)
    {
        ORVEL_ERROR("Format not supported: %u!", static_cast<unsigned>(upload.uploadFormat));
        return;
    }
    // For compressed data GL expects the region to line up with the format's blocks, and the size
    // passed is that of the region only.
    if (IsCompressedTextureFormat(upload.uploadFormat))
        g_GL.CompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, static_cast<GLenum>(glFormat),
                                     static_cast<GLsizei>(ComputeTextureSize(width, height, upload.uploadFormat)), pixels);
    else
        g_GL.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, static_cast<GLenum>(glFormat), static_cast<GLenum>(entry.type),
                           pixels);
    FlushIfAsked();
}

void UploadTextureCubeGLES2(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int bytesPerFace, int size, int format,
                            int mipCount, int colorSpace)
{
    LevelUploadGLES2 upload(format, colorSpace);
    if (upload.decompress)
        PrintDecompressWarningGLES2(format);
    const unsigned glName = BindForUpload(device, texture, kTexDimCUBE);
    bool stopped = false;
    // The break below leaves only the level loop, so this flag is what ends the face loop too.
    for (int face = 0; face < 6 && !stopped; ++face)
    {
        // Each face starts at a multiple of bytesPerFace instead of where the previous one ended,
        // so faces may carry padding after their last level.
        const uint8_t* faceData = data + static_cast<size_t>(face) * static_cast<size_t>(bytesPerFace);
        int levelSize = size;
        for (int level = 0; level < mipCount; ++level)
        {
            // GL numbers the six face targets consecutively from positive X, so the data must hold
            // the faces in GL's order.
            if (!upload.Upload(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, faceData, levelSize, levelSize))
            {
                stopped = true;
                break;
            }
            FlushIfAsked();
            // Advances by the source format's size; the uploaded size can differ after a
            // conversion or decompression.
            faceData += ComputeTextureSize(levelSize, levelSize, format);
            levelSize = HalveSize(levelSize);
        }
    }
    RegisterTextureMemory(glName, upload.uploadedBytes);
}

// ---------------------------------------------------------------------------------------------
// ES 3.0

void UploadTexture2DGLES3(GfxDeviceGLES& device, TextureID texture, int dimension, const uint8_t* data, int width, int height,
                          int format, int mipCount, int skipLevels, int colorSpace)
{
    // The path is chosen before anything is bound, so an unsupported format creates no GL name.
    const PathGLES3 path = ChoosePathGLES3(format, true);
    if (path == PathGLES3::None)
        return;
    const unsigned glName = BindForUpload(device, texture, kTexDim2D);
    // Never skip every level: the smallest one stays.
    const int skip = std::max(0, std::min(skipLevels, mipCount - 1));
    // Steps over the skipped levels in the data. A 64x64 texture with skip 2 continues at 16x16,
    // which becomes GL level 0.
    for (int i = 0; i < skip; ++i)
    {
        data += ComputeTextureSize(width, height, format);
        width = HalveSize(width);
        height = HalveSize(height);
    }
    const int levels = mipCount - skip;
    LevelUploadGLES3 upload(format, colorSpace, path);
    // Reserves for the largest remaining level, so the smaller ones reuse the memory.
    if (path == PathGLES3::Decompress)
        upload.scratch.reserve(static_cast<size_t>(RoundUpTo4(width)) * RoundUpTo4(height) * 4);
    for (int level = 0; level < levels; ++level)
    {
        upload.Upload(GL_TEXTURE_2D, level, data, width, height);
        data += ComputeTextureSize(width, height, format);
        width = HalveSize(width);
        height = HalveSize(height);
    }
    // GL's default maximum level is 1000. Without this limit, a chain that ends before 1x1 would
    // be incomplete and could not be sampled with a mipmap filter.
    if (levels > 0)
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    RegisterTextureMemory(glName, upload.uploadedBytes);
}

void UploadTextureSubData2DGLES3(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int level, int x, int y, int width,
                                 int height, int format)
{
    // Warnings are turned off here because partial updates can come often and the full upload has
    // already printed them.
    const PathGLES3 path = ChoosePathGLES3(format, false);
    if (path == PathGLES3::None)
        return;
    BindForUpload(device, texture, kTexDim2D);
    const TextureFormatGLES3& entry = GetTextureFormatGLES3(format);
    std::vector<uint8_t> scratch;
    switch (path)
    {
    case PathGLES3::Compressed:
        g_GL.CompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, entry.internalFormat,
                                     static_cast<GLsizei>(ComputeTextureSize(width, height, format)), data);
        break;
    case PathGLES3::Decompress:
        if (!DecodeLevel(format, data, width, height, RoundUpTo4(width), RoundUpTo4(height), scratch))
        {
            ORVEL_ERROR("Decompressing texture data failed!");
            return;
        }
        // The level was created from RGBA bytes when its format was decompressed, so the update
        // uses the same format and type.
        g_GL.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
        break;
    case PathGLES3::Convert:
    {
        const TextureFormatGLES3& fallback = GetTextureFormatGLES3(entry.fallback);
        if (!ConvertLevel(format, data, width, height, entry.fallback, scratch))
        {
            ReportConversionFailed(format, entry.fallback);
            return;
        }
        g_GL.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, fallback.format, fallback.type, scratch.data());
        break;
    }
    case PathGLES3::Native:
        g_GL.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, entry.format, entry.type, data);
        break;
    case PathGLES3::None:
        break;
    }
}

void UploadTextureCubeGLES3(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int bytesPerFace, int size, int format,
                            int mipCount, int colorSpace)
{
    const PathGLES3 path = ChoosePathGLES3(format, true);
    if (path == PathGLES3::None)
        return;
    const unsigned glName = BindForUpload(device, texture, kTexDimCUBE);
    LevelUploadGLES3 upload(format, colorSpace, path);
    for (int face = 0; face < 6; ++face)
    {
        // Faces are found by their fixed distance, so a level that fails in one face does not
        // shift the data of the next.
        const uint8_t* faceData = data + static_cast<size_t>(face) * static_cast<size_t>(bytesPerFace);
        int levelSize = size;
        for (int level = 0; level < mipCount; ++level)
        {
            upload.Upload(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, faceData, levelSize, levelSize);
            faceData += ComputeTextureSize(levelSize, levelSize, format);
            levelSize = HalveSize(levelSize);
        }
    }
    // The limit belongs to the whole cube map and not to a face, so it is set once.
    if (mipCount > 0)
        g_GL.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    RegisterTextureMemory(glName, upload.uploadedBytes);
}

void UploadTexture3DGLES3(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int width, int height, int depth,
                          int format, int mipCount)
{
    const TextureFormatGLES3& entry = GetTextureFormatGLES3(format);
    // The check looks at the format itself as well as its table entry, and it comes before
    // BindForUpload, so a refused format creates no GL name.
    if (IsCompressedTextureFormat(format) || entry.kind == kTexKindCompressed)
    {
        ORVEL_ERROR("Compressed 3D textures are not supported!");
        return;
    }
    if (entry.kind == kTexKindNone)
    {
        ORVEL_ERROR("Format not supported: %u!", static_cast<unsigned>(format));
        return;
    }
    if (entry.kind == kTexKindConvert)
        PrintToConsoleAbout(kConsoleTopicStartup, "WARNING: no native support for texture format %d, converting to %d!\n", format, entry.fallback);
    const unsigned glName = BindForUpload(device, texture, kTexDim3D);
    std::vector<uint8_t> scratch;
    size_t uploadedBytes = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        const size_t sliceBytes = ComputeTextureSize(width, height, format);
        if (entry.kind == kTexKindConvert)
        {
            const TextureFormatGLES3& fallback = GetTextureFormatGLES3(entry.fallback);
            const size_t fallbackSlice = ComputeTextureSize(width, height, entry.fallback);
            // TexImage3D takes all slices from one block of memory, while ConvertLevel converts
            // one 2D slice at a time. The slices are therefore gathered here before the upload.
            std::vector<uint8_t> volume(fallbackSlice * static_cast<size_t>(depth));
            bool converted = true;
            for (int slice = 0; slice < depth && converted; ++slice)
            {
                // Source and destination slices have different sizes when the formats differ, so
                // each side steps by its own slice size.
                converted = ConvertLevel(format, data + sliceBytes * slice, width, height, entry.fallback, scratch);
                if (converted)
                    std::memcpy(volume.data() + fallbackSlice * slice, scratch.data(), fallbackSlice);
            }
            if (!converted)
            {
                ReportConversionFailed(format, entry.fallback);
                break;
            }
            g_GL.TexImage3D(GL_TEXTURE_3D, level, static_cast<GLint>(fallback.internalFormat), width, height, depth, 0, fallback.format,
                            fallback.type, volume.data());
            uploadedBytes += volume.size();
        }
        else
        {
            g_GL.TexImage3D(GL_TEXTURE_3D, level, static_cast<GLint>(entry.internalFormat), width, height, depth, 0, entry.format,
                            entry.type, data);
            uploadedBytes += sliceBytes * static_cast<size_t>(depth);
        }
        // Has to happen before the halving below, since it moves past the level that was just
        // read.
        data += sliceBytes * static_cast<size_t>(depth);
        width = HalveSize(width);
        height = HalveSize(height);
        // Depth shrinks with the other two sizes: 8x8x4 is followed by 4x4x2, 2x2x1 and 1x1x1.
        depth = HalveSize(depth);
    }
    if (mipCount > 0)
        g_GL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    RegisterTextureMemory(glName, uploadedBytes);
}

// ---------------------------------------------------------------------------------------------
// The device operations' checks

namespace
{
// Runs before any GL call, so a refused upload leaves the texture and the GL state unchanged. The
// caller computes the needed size, because its formula differs between 2D, cube and 3D data.
bool CheckUploadArguments(const char* what, TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                          int format, int mipCount, size_t needed)
{
    if (!texture.IsValid())
    {
        ORVEL_ERROR("%s: the texture identifier is not valid", what);
        return false;
    }
    // Zero mip levels are allowed here; the 2D upload functions then create or bind the texture
    // without giving it a level.
    if (width < 1 || height < 1 || depth < 1 || mipCount < 0)
    {
        ORVEL_ERROR("%s: invalid size %dx%dx%d with %d mip levels", what, width, height, depth, mipCount);
        return false;
    }
    // A size of 0 for a single pixel is the sign of an unknown format. Without this test the
    // needed size could be 0 too, and the data check would pass.
    if (ComputeTextureSize(1, 1, format) == 0)
    {
        ORVEL_ERROR("Format not supported: %u!", static_cast<unsigned>(format));
        return false;
    }
    // The negative test has to come before the cast, which would turn -1 into a huge size that
    // satisfies the comparison. Null data passes only when no bytes are needed.
    if (dataSize < 0 || (needed > 0 && data == nullptr) || static_cast<size_t>(dataSize) < needed)
    {
        ORVEL_ERROR("%s: the texture data holds %d bytes, but %dx%d of format %d with %d mip levels needs %zu", what,
                    data == nullptr ? 0 : dataSize, width, height, format, mipCount, needed);
        return false;
    }
    return true;
}

// Adds up the same levels that UploadTexture3DGLES3 walks, so the two must change together. For
// 4x4x4 RGBA32 with 3 levels the sum is 256 + 32 + 4 = 292 bytes.
size_t Volume3DSize(int width, int height, int depth, int format, int mipCount)
{
    size_t total = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        total += ComputeTextureSize(width, height, format) * static_cast<size_t>(depth);
        width = HalveSize(width);
        height = HalveSize(height);
        depth = HalveSize(depth);
    }
    return total;
}
} // namespace

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                                    int format, int mipCount, uint32_t, int skipMipLevels, int, int colorSpace)
{
    // The data must hold the whole chain, including levels that will be skipped, because the
    // upload loops step across them.
    const size_t needed = ComputeMipChainSize(width, height, format, mipCount);
    if (!CheckUploadArguments("UploadTexture2D", texture, data, dataSize, width, height, 1, format, mipCount, needed))
        return;
    if (IsOpenGLES3())
        UploadTexture2DGLES3(*this, texture, dimension, data, width, height, format, mipCount, skipMipLevels, colorSpace);
    else
        UploadTexture2DGLES2(*this, texture, dimension, data, width, height, format, mipCount, skipMipLevels, colorSpace);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                           int height, int format, int colorSpace)
{
    // Checked here because CheckUploadArguments knows neither a level nor an origin.
    if (mipLevel < 0 || x < 0 || y < 0)
    {
        ORVEL_ERROR("UploadTextureSubData2D: invalid level %d or origin (%d, %d)", mipLevel, x, y);
        return;
    }
    // Passes a mip count of 1, since the data is one region of a single level.
    if (!CheckUploadArguments("UploadTextureSubData2D", texture, data, dataSize, width, height, 1, format, 1,
                              ComputeTextureSize(width, height, format)))
        return;
    if (IsOpenGLES3())
        UploadTextureSubData2DGLES3(*this, texture, data, mipLevel, x, y, width, height, format);
    else
        UploadTextureSubData2DGLES2(*this, texture, data, mipLevel, x, y, width, height, format, colorSpace);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                                      int mipCount, uint32_t, int colorSpace)
{
    const size_t faceNeeded = ComputeMipChainSize(size, size, format, mipCount);
    // This comes first because the total below is built from faceDataSize. A negative or short
    // value would make that total meaningless.
    if (faceDataSize < 0 || static_cast<size_t>(faceDataSize) < faceNeeded)
    {
        ORVEL_ERROR("UploadTextureCube: a face holds %d bytes, but %dx%d of format %d with %d mip levels needs %zu",
                    faceDataSize, size, size, format, mipCount, faceNeeded);
        return;
    }
    // The last face needs only its levels and not the padding after them. With 100 bytes per face
    // and 84 needed, the data must hold 5 · 100 + 84 = 584 bytes.
    const size_t needed = mipCount > 0 ? static_cast<size_t>(faceDataSize) * 5 + faceNeeded : 0;
    if (!CheckUploadArguments("UploadTextureCube", texture, data, dataSize, size, size, 1, format, mipCount, needed))
        return;
    if (IsOpenGLES3())
        UploadTextureCubeGLES3(*this, texture, data, faceDataSize, size, format, mipCount, colorSpace);
    else
        UploadTextureCubeGLES2(*this, texture, data, faceDataSize, size, format, mipCount, colorSpace);
}

// Adds the argument check in front of UploadTexture3DGLES3, which steps through the data without
// checking its length.
void UploadTexture3DFromDeviceGLES3(GfxDeviceGLES& device, TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                    int depth, int format, int mipCount)
{
    if (!CheckUploadArguments("UploadTexture3D", texture, data, dataSize, width, height, depth, format, mipCount,
                              Volume3DSize(width, height, depth, format, mipCount)))
        return;
    UploadTexture3DGLES3(device, texture, data, width, height, depth, format, mipCount);
}

// ---------------------------------------------------------------------------------------------
// ES 2.0 read-back

bool ReadbackImageGLES2(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const int format = image.GetFormat();
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 &&
        format != kTexFormatRGB565)
        return false;
    // The target rectangle must lie inside the image, because the pixels are written through raw
    // pointers from here on.
    if (image.GetImageData() == nullptr || width < 1 || height < 1 || destX < 0 || destY < 0 || destX + width > image.GetWidth() ||
        destY + height > image.GetHeight())
        return false;
    // Without this, GL would pad each row it writes to a multiple of 4 bytes and overrun the
    // tightly packed rows of RGB24 or Alpha8.
    g_GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    GLint readFormat = 0;
    GLint readType = 0;
    // ES 2.0 guarantees reading as RGBA bytes plus one further format and type that the driver
    // picks. This asks for that second pair.
    g_GL.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    g_GL.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    uint8_t* destination = image.GetRowPtr(destY) + static_cast<size_t>(destX) * bytesPerPixel;
    const TextureFormatGLES2& entry = GetTextureFormatGLES2(format);
    // Reading straight into the image needs the driver's pair to match the image's format and rows
    // without gaps, because ES 2.0 cannot be told a row stride. ARGB32 has no GL format in the
    // table, so it always takes the slower way below.
    if (entry.format > 0 && readFormat == entry.format && readType == entry.type && width == image.GetWidth() &&
        image.GetRowBytes() == width * bytesPerPixel)
    {
        g_GL.ReadPixels(left, bottom, width, height, static_cast<GLenum>(readFormat), static_cast<GLenum>(readType), destination);
        return true;
    }
    // The general way reads RGBA bytes, which ES 2.0 always accepts for normal colour buffers, and
    // converts them afterwards.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    g_GL.ReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    ImageReference source(width, height, width * 4, kTexFormatRGBA32, rgba.data());
    // A view of the target rectangle inside the image: it starts at the destination pixel but
    // keeps the image's row stride, so the blit leaves the pixels around it alone.
    ImageReference target(width, height, image.GetRowBytes(), format, destination);
    return target.BlitImage(source);
}
