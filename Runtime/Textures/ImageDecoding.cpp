#include "Runtime/Textures/ImageDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// jpeglib.h leans on FILE and size_t being declared.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Texture2D.h"

// The functions below that set a recovery point (setjmp) hold only plain locals between it and
// the library calls that may jump back to it: a jump skips destructors.

namespace
{
constexpr uint8_t kErrorPictureWhite[3] = {255, 255, 255};
constexpr uint8_t kErrorPictureRed[3] = {255, 0, 0};

// The error picture, row 0 (the bottom) first: a red question mark on white.
struct ErrorPicture
{
    uint8_t bytes[kErrorPictureSize * kErrorPictureSize * 3];
    ErrorPicture()
    {
        static const char* const kRows[kErrorPictureSize] = {
            "WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW", "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW",
        };
        uint8_t* out = bytes;
        for (const char* row : kRows)
            for (int x = 0; x < kErrorPictureSize; ++x, out += 3)
                std::memcpy(out, row[x] == 'R' ? kErrorPictureRed : kErrorPictureWhite, 3);
    }
};

void SetDecodeError(std::string* outError, const char* message)
{
    if (outError != nullptr)
        *outError = message;
}

// --- JPEG --------------------------------------------------------------------------------------

// The library's standard error record, then the recovery point and the last message it formed.
struct JpegErrorManager
{
    jpeg_error_mgr manager;
    jmp_buf recovery;
    char lastMessage[JMSG_LENGTH_MAX];
};

// Messages are kept, not printed: the caller reports them (a PNG handed to the JPEG decoder first
// is no fault worth a line).
void JpegOutputMessage(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->lastMessage);
}

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->recovery, 1);
}

// The memory source: the library's record, then two bytes for the end-of-image marker supplied
// once the data is used up.
struct JpegMemorySource
{
    jpeg_source_mgr manager;
    JOCTET endMarker[2];
};

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// The data is used up: warn (premature end) and end the stream with an end-of-image marker, so
// truncated data decodes as far as it goes.
boolean JpegFillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JpegMemorySource*>(info->src);
    WARNMS(info, JWRN_JPEG_EOF);
    source->endMarker[0] = 0xFF;
    source->endMarker[1] = JPEG_EOI;
    source->manager.next_input_byte = source->endMarker;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

// A skip past the end of the data leaves the inserted end marker whole (rather than skipping into
// it), so the stream still ends cleanly.
void JpegSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    if (static_cast<unsigned long>(count) > source->bytes_in_buffer)
    {
        (void)(*source->fill_input_buffer)(info);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// The most memory the JPEG library may take for one image: what the largest picture a texture holds
// needs when progressive (every coefficient of its three full-resolution components kept, two
// bytes each), and some room for its working buffers. A header that claims more, or an image
// layout that would need more, fails the decoding with the library's message rather than taking
// it.
constexpr long kJpegDecoderMemoryLimit =
    static_cast<long>(Texture2D::kMaxTextureSize) * Texture2D::kMaxTextureSize * 3 * 2 + 32L * 1024 * 1024;

// The decoding itself, under the recovery point. Answers 1 decoded, 0 refused.
int DecodeJPEG(Texture2D& texture, const uint8_t* data, size_t size, JpegErrorManager& errors, int& outWarnings)
{
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    errors.manager.output_message = JpegOutputMessage;
    errors.lastMessage[0] = '\0';
    if (setjmp(errors.recovery) != 0)
    {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kJpegDecoderMemoryLimit;
    SetJPEGMemorySource(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // The output's size and components from the header alone: a size no texture can hold is
    // refused here, before the library allocates for it (a progressive image is buffered whole
    // when decoding starts).
    jpeg_calc_output_dimensions(&info);
    if (info.output_width > static_cast<JDIMENSION>(Texture2D::kMaxTextureSize) ||
        info.output_height > static_cast<JDIMENSION>(Texture2D::kMaxTextureSize))
    {
        std::snprintf(errors.lastMessage, sizeof(errors.lastMessage),
                      "the JPEG's header claims %u x %u pixels, more than a texture holds (%d x %d)", info.output_width,
                      info.output_height, Texture2D::kMaxTextureSize, Texture2D::kMaxTextureSize);
        jpeg_destroy_decompress(&info);
        return 0;
    }
    if (info.output_components != 1 && info.output_components != 3)
    {
        std::snprintf(errors.lastMessage, sizeof(errors.lastMessage), "the image has %d colour components, neither 1 nor 3",
                      info.output_components);
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_start_decompress(&info);

    const uint64_t rowBytes = static_cast<uint64_t>(info.output_width) * static_cast<uint64_t>(info.output_components);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    const int components = info.output_components;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, static_cast<JDIMENSION>(rowBytes), 1);

    // A texture whose CPU copy was dropped is made anew as well: there is nothing to decode into.
    if (texture.GetDataWidth() != width || texture.GetDataHeight() != height || texture.GetTextureFormat() != kTexFormatRGB24 ||
        texture.GetRawImageData() == nullptr)
    {
        if (!texture.InitTexture(width, height, kTexFormatRGB24, texture.HasMipMap() ? Texture2D::kMipMapFlag : 0, 1, 0))
        {
            std::snprintf(errors.lastMessage, sizeof(errors.lastMessage), "the texture cannot be made %d x %d", width, height);
            jpeg_destroy_decompress(&info);
            return 0;
        }
    }
    ImageReference destination;
    if (!texture.GetImageReference(&destination, 0, 0) || height == 0)
    {
        std::snprintf(errors.lastMessage, sizeof(errors.lastMessage), "the texture has no pixels to decode into");
        jpeg_destroy_decompress(&info);
        return 0;
    }
    while (info.output_scanline < info.output_height)
    {
        if (jpeg_read_scanlines(&info, row, 1) != 1)
            break;
        // The file's first row is the texture's last.
        uint8_t* out = destination.GetRowPtr(height - static_cast<int>(info.output_scanline));
        const uint8_t* in = row[0];
        if (components == 3)
            std::memcpy(out, in, static_cast<size_t>(width) * 3);
        else
            for (int x = 0; x < width; ++x, out += 3)
                out[0] = out[1] = out[2] = in[x];
    }
    outWarnings = static_cast<int>(errors.manager.num_warnings);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 1;
}

// --- PNG ---------------------------------------------------------------------------------------

struct PngReadState
{
    const uint8_t* data;
    size_t size;
    size_t position;
    png_bytep* rows;
    char message[256];
};

[[noreturn]] void PngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    if (state != nullptr)
        std::snprintf(state->message, sizeof(state->message), "%s", message);
    png_longjmp(png, 1);
}

// Decoding warnings are dropped.
void PngDropWarning(png_structp, png_const_charp) {}

// A read past the end of the data fails the load: libpng would otherwise decode whatever the
// buffer held before.
void PngReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (count > state->size - state->position)
        png_error(png, "the PNG data ends early");
    std::memcpy(out, state->data + state->position, count);
    state->position += count;
}

// No deflate stream inflates by more than this factor (its longest match, 258 bytes, in a code of
// at least two bits, rounded up).
constexpr uint64_t kDeflateBestRatio = 1033;

int DecodePNG(Texture2D& texture, PngReadState& state)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngDropWarning);
    if (png == nullptr)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 0;
    }
    state.rows = nullptr;
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(state.rows);
        state.rows = nullptr;
        return 0;
    }
    png_set_read_fn(png, &state, PngReadFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // The header's size is checked before anything is allocated for it: a size no texture holds,
    // or rows that the file is too short to hold even at deflate's best ratio (about 1032 to 1),
    // mean a damaged header.
    if (width > static_cast<png_uint_32>(Texture2D::kMaxTextureSize) || height > static_cast<png_uint_32>(Texture2D::kMaxTextureSize))
    {
        std::snprintf(state.message, sizeof(state.message), "the PNG's header claims %u x %u pixels, more than a texture holds (%d x %d)",
                      width, height, Texture2D::kMaxTextureSize, Texture2D::kMaxTextureSize);
        png_longjmp(png, 1);
    }
    const uint64_t bitsPerPixel = static_cast<uint64_t>(png_get_channels(png, info)) * static_cast<uint64_t>(bitDepth);
    const uint64_t leastRowBytes = (static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8;
    if (leastRowBytes * height > static_cast<uint64_t>(state.size) * kDeflateBestRatio)
    {
        std::snprintf(state.message, sizeof(state.message),
                      "the PNG's header claims %u x %u pixels, more than its %zu bytes of data can hold", width, height, state.size);
        png_longjmp(png, 1);
    }

    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_swap_alpha(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency)
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma) != 0)
        png_set_gamma(png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every row arrives as A, R, G, B bytes; anything else would overrun the texture's rows.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "the PNG's rows do not decode to 8-bit A, R, G, B");

    const int w = static_cast<int>(std::min<png_uint_32>(width, static_cast<png_uint_32>(std::numeric_limits<int>::max())));
    const int h = static_cast<int>(std::min<png_uint_32>(height, static_cast<png_uint_32>(std::numeric_limits<int>::max())));
    if (texture.GetDataWidth() != w || texture.GetDataHeight() != h || texture.GetTextureFormat() != kTexFormatARGB32 ||
        texture.GetRawImageData() == nullptr)
    {
        if (!texture.InitTexture(w, h, kTexFormatARGB32, texture.HasMipMap() ? Texture2D::kMipMapFlag : 0, 1, 0))
            png_error(png, "the texture cannot be made at the image's size");
    }
    ImageReference destination;
    if (!texture.GetImageReference(&destination, 0, 0))
        png_error(png, "the texture has no pixels to decode into");
    if (height >= (1u << 30))
        png_error(png, "the image is too tall");
    state.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * std::max<size_t>(height, 1)));
    if (state.rows == nullptr)
        png_error(png, "no memory for the row table");
    for (int i = 0; i < h; ++i)
        state.rows[i] = destination.GetRowPtr(h - 1 - i);
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, state.rows, nullptr, height);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(state.rows);
    state.rows = nullptr;
    return 1;
}

struct PngWriteState
{
    dynamic_array<uint8_t>* out;
    char message[256];
};

[[noreturn]] void PngWriteError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof(state->message), "%s", message);
    png_longjmp(png, 1);
}

void PngWriteWarning(png_structp, png_const_charp message) { ORVEL_WARNING("PNG encoding: %s", message); }

void PngWriteToArray(png_structp png, png_bytep data, png_size_t length)
{
    dynamic_array<uint8_t>& out = *static_cast<PngWriteState*>(png_get_io_ptr(png))->out;
    const size_t at = out.size();
    out.resize_uninitialized(at + length);
    std::memcpy(out.data() + at, data, length);
}

void PngFlush(png_structp) {}

int EncodePNG(const uint8_t* pixels, int width, int height, int rowBytes, bool hasAlpha, PngWriteState& state)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngWriteError, PngWriteWarning);
    if (png == nullptr)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &state, PngWriteToArray, PngFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The image's last row is its top: the file's first.
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}
// --- JPEG encoding -------------------------------------------------------------------------------

struct JpegWriteState
{
    unsigned char* buffer;
    unsigned long size;
};

int EncodeJPEG(const uint8_t* rgb, int width, int height, int quality, JpegErrorManager& errors, JpegWriteState& state)
{
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    errors.manager.output_message = JpegOutputMessage;
    errors.lastMessage[0] = '\0';
    if (setjmp(errors.recovery) != 0)
    {
        jpeg_destroy_compress(&info);
        return 0;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &state.buffer, &state.size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (quality >= 90)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // The image's last row is its top: the file's first.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(height - 1 - static_cast<int>(info.next_scanline)) *
                                                      static_cast<size_t>(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return 1;
}
} // namespace

// --- Public --------------------------------------------------------------------------------------

const uint8_t* GetErrorPictureRGB24()
{
    static const ErrorPicture s_Picture;
    return s_Picture.bytes;
}

void SetJPEGMemorySource(jpeg_decompress_struct* info, const void* data, size_t size)
{
    if (info->src == nullptr)
        info->src = static_cast<jpeg_source_mgr*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT,
                                                                           sizeof(JpegMemorySource)));
    jpeg_source_mgr* source = info->src;
    source->init_source = JpegInitSource;
    source->fill_input_buffer = JpegFillInputBuffer;
    source->skip_input_data = JpegSkipInputData;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = JpegTermSource;
    source->next_input_byte = static_cast<const JOCTET*>(data);
    source->bytes_in_buffer = size;
}

bool LoadJPGIntoTexture(Texture2D& texture, const void* data, size_t size, std::string* outError)
{
    if (data == nullptr || size == 0)
    {
        SetDecodeError(outError, "no data");
        return false;
    }
    JpegErrorManager errors;
    int warnings = 0;
    if (DecodeJPEG(texture, static_cast<const uint8_t*>(data), size, errors, warnings) == 0)
    {
        SetDecodeError(outError, errors.lastMessage[0] != '\0' ? errors.lastMessage : "the JPEG could not be decoded");
        return false;
    }
    // A truncated or slightly damaged file decodes as far as it goes; say so.
    if (warnings != 0)
        ORVEL_WARNING_OBJECT(texture.GetInstanceID(), "JPEG image decoded with %d warning(s): %s", warnings, errors.lastMessage);
    return true;
}

bool LoadPNGIntoTexture(Texture2D& texture, const void* data, size_t size, std::string* outError)
{
    if (data == nullptr || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
    {
        SetDecodeError(outError, "no PNG signature");
        return false;
    }
    PngReadState state{static_cast<const uint8_t*>(data), size, 0, nullptr, {}};
    if (DecodePNG(texture, state) == 0)
    {
        SetDecodeError(outError, state.message[0] != '\0' ? state.message : "the PNG could not be decoded");
        return false;
    }
    return true;
}

bool LoadMemoryImageIntoTexture(Texture2D& texture, const void* data, size_t size, bool makeNoLongerReadable)
{
    std::string jpegError;
    std::string pngError;
    const bool decoded = LoadJPGIntoTexture(texture, data, size, &jpegError) || LoadPNGIntoTexture(texture, data, size, &pngError);
    if (!decoded)
    {
        if (texture.InitTexture(kErrorPictureSize, kErrorPictureSize, kTexFormatRGB24, 0, 1, 0))
            std::memcpy(texture.GetRawImageData(), GetErrorPictureRGB24(), kErrorPictureSize * kErrorPictureSize * 3);
        ORVEL_WARNING_OBJECT(texture.GetInstanceID(),
                             "LoadImage: the %zu bytes given are no JPEG or PNG image that can be decoded (JPEG: %s; PNG: %s); the texture "
                             "'%s' shows the error picture",
                             size, jpegError.c_str(), pngError.c_str(), texture.GetName());
    }
    texture.Apply(true, makeNoLongerReadable);
    return decoded;
}

bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& out)
{
    out.clear();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (image.GetImageData() == nullptr || width < 1 || height < 1 || !IsBlitFormat(image.GetFormat()))
    {
        ORVEL_ERROR("PNG encoding: an image of %d x %d pixels in format %d cannot be encoded", width, height, image.GetFormat());
        return false;
    }
    const int format = image.GetFormat();
    const bool rgb = format == kTexFormatRGB24 || format == kTexFormatRGB565 || format == kTexFormatBGR24;
    const int tempFormat = rgb ? kTexFormatRGB24 : kTexFormatRGBA32;
    const size_t rowBytes = static_cast<size_t>(width) * (rgb ? 3 : 4);
    if (rowBytes > static_cast<size_t>(std::numeric_limits<int>::max()) / static_cast<size_t>(height))
    {
        ORVEL_ERROR("PNG encoding: an image of %d x %d pixels is too large", width, height);
        return false;
    }
    auto* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(height)));
    if (pixels == nullptr)
    {
        ORVEL_ERROR("PNG encoding: no memory for an image of %d x %d pixels", width, height);
        return false;
    }
    ImageReference temporary(width, height, static_cast<int>(rowBytes), tempFormat, pixels);
    int encoded = 0;
    PngWriteState state{&out, {}};
    if (temporary.BlitImage(image))
    {
        out.reserve(4096);
        encoded = EncodePNG(pixels, width, height, static_cast<int>(rowBytes), !rgb, state);
        if (encoded == 0)
            ORVEL_ERROR("PNG encoding: %s", state.message[0] != '\0' ? state.message : "the encoder could not be made");
    }
    else
        ORVEL_ERROR("PNG encoding: the pixels of format %d could not be converted", format);
    std::free(pixels);
    if (encoded == 0)
        out.clear();
    return encoded != 0 && !out.empty();
}

bool SaveImageToPNGFile(const ImageReference& image, std::string_view path)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

bool EncodeTextureToPNG(const Texture2D& texture, dynamic_array<uint8_t>& out)
{
    out.clear();
    ImageReference view;
    if (texture.GetImageReference(&view, 0, 0))
        return EncodeImageToPNG(view, out);
    if (texture.GetRawImageData() == nullptr || !IsCompressedTextureFormat(texture.GetTextureFormat()))
    {
        ORVEL_ERROR_OBJECT(texture.GetInstanceID(), "Texture is not readable.");
        return false;
    }
    // A compressed texture: its top level decoded to RGBA32 first.
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    dynamic_array<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0, kMemTempAlloc);
    if (!texture.ExtractMipLevelRGBA32(0, rgba.data()))
    {
        ORVEL_ERROR_OBJECT(texture.GetInstanceID(), "PNG encoding: the texture's format %d cannot be decoded", texture.GetTextureFormat());
        return false;
    }
    return EncodeImageToPNG(ImageReference(width, height, width * 4, kTexFormatRGBA32, rgba.data()), out);
}

bool EncodeImageToJPEG(const ImageReference& image, int quality, dynamic_array<uint8_t>& out)
{
    out.clear();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (image.GetImageData() == nullptr || width < 1 || height < 1 || width > 65500 || height > 65500 || !IsBlitFormat(image.GetFormat()))
    {
        ORVEL_ERROR("JPEG encoding: an image of %d x %d pixels in format %d cannot be encoded", width, height, image.GetFormat());
        return false;
    }
    dynamic_array<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0, kMemTempAlloc);
    ImageReference temporary(width, height, width * 3, kTexFormatRGB24, rgb.data());
    if (!temporary.BlitImage(image))
    {
        ORVEL_ERROR("JPEG encoding: the pixels of format %d could not be converted", image.GetFormat());
        return false;
    }
    JpegErrorManager errors;
    JpegWriteState state{nullptr, 0};
    const int encoded = EncodeJPEG(rgb.data(), width, height, std::min(std::max(quality, 1), 100), errors, state);
    if (encoded != 0 && state.buffer != nullptr)
        out.assign(state.buffer, state.buffer + state.size);
    else
        ORVEL_ERROR("JPEG encoding: %s", errors.lastMessage[0] != '\0' ? errors.lastMessage : "the encoder failed");
    // The library's memory destination allocates with malloc.
    std::free(state.buffer);
    return encoded != 0 && !out.empty();
}
