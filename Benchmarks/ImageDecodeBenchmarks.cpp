// PNG and JPEG decoding of a 2048 x 2048 picture from memory: the engine's image glue
// (LoadPNGIntoTexture, LoadJPGIntoTexture into a Texture2D already of the picture's size and
// format, so no buffer is made again) against libpng and libjpeg-turbo called directly on the same
// bytes, in the same run. The peers decode into a plain buffer the way a program using the library
// would: libpng with the same transformations to A, R, G, B bytes and the same bottom-up row
// pointers; libjpeg through its own memory source straight into the destination rows (the glue
// reads each row into the library's sample row and copies it flipped into the texture). The
// picture is smooth gradients with a pattern of detail, encoded once by the engine's encoders (PNG
// at compression level 1, JPEG at quality 90). The counter max_difference is the largest channel
// difference between the glue's pixels and the peer's (0: the same decoder underneath).
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kImageSize = 2048;

struct PeerPngInput
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

void PeerPngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* input = static_cast<PeerPngInput*>(png_get_io_ptr(png));
    if (count > input->size - input->position)
        png_error(png, "short read");
    std::memcpy(out, input->data + input->position, count);
    input->position += count;
}

// libpng directly: the same transformations to A, R, G, B bytes, rows bottom-up.
bool PeerDecodePng(const std::vector<uint8_t>& file, uint8_t* pixels, png_bytep* rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    PeerPngInput input{file.data(), file.size(), 0};
    png_set_read_fn(png, &input, PeerPngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_swap_alpha(png);
    if ((png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    png_read_update_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + static_cast<size_t>(height - 1 - y) * width * 4;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct PeerJpegErrors
{
    jpeg_error_mgr manager;
    jmp_buf recovery;
};

[[noreturn]] void PeerJpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<PeerJpegErrors*>(info->err)->recovery, 1); }

// libjpeg directly: its memory source, scanlines read straight into the rows, bottom-up.
bool PeerDecodeJpeg(const std::vector<uint8_t>& file, uint8_t* pixels)
{
    jpeg_decompress_struct info;
    PeerJpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = PeerJpegErrorExit;
    if (setjmp(errors.recovery) != 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels + static_cast<size_t>(info.output_height - 1 - info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct ImageFiles
{
    std::vector<uint8_t> png;
    std::vector<uint8_t> jpeg;
    Texture2D* pngTexture = nullptr;
    Texture2D* jpegTexture = nullptr;
    std::vector<uint8_t> peerPixels;
    std::vector<png_bytep> peerRows;
    int pngMaxDifference = -1;
    int jpegMaxDifference = -1;

    ImageFiles() : peerPixels(static_cast<size_t>(kImageSize) * kImageSize * 4), peerRows(kImageSize)
    {
        EnsureEngineObjectsStarted();
        std::vector<uint8_t> rgba(static_cast<size_t>(kImageSize) * kImageSize * 4);
        for (int y = 0; y < kImageSize; ++y)
            for (int x = 0; x < kImageSize; ++x)
            {
                uint8_t* p = &rgba[(static_cast<size_t>(y) * kImageSize + x) * 4];
                const float fx = static_cast<float>(x) / kImageSize;
                const float fy = static_cast<float>(y) / kImageSize;
                p[0] = static_cast<uint8_t>(255.0f * fx);
                p[1] = static_cast<uint8_t>(127.5f + 127.0f * std::sin(fy * 12.0f + fx * 3.0f));
                p[2] = static_cast<uint8_t>(((x / 16 + y / 16) & 1) != 0 ? 200 : 60); // a checker of detail
                p[3] = 255;
            }
        const ImageReference image(kImageSize, kImageSize, kImageSize * 4, kTexFormatRGBA32, rgba.data());
        dynamic_array<uint8_t> bytes;
        EncodeImageToPNG(image, bytes);
        png.assign(bytes.begin(), bytes.end());
        EncodeImageToJPEG(image, 90, bytes);
        jpeg.assign(bytes.begin(), bytes.end());
        pngTexture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        jpegTexture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        if (pngTexture == nullptr || jpegTexture == nullptr || !LoadPNGIntoTexture(*pngTexture, png.data(), png.size()) ||
            !LoadJPGIntoTexture(*jpegTexture, jpeg.data(), jpeg.size()))
            return;
        pngMaxDifference = MaxDifference(*pngTexture, PeerDecodePng(png, peerPixels.data(), peerRows.data()), 4);
        jpegMaxDifference = MaxDifference(*jpegTexture, PeerDecodeJpeg(jpeg, peerPixels.data()), 3);
    }

    int MaxDifference(const Texture2D& texture, bool peerDecoded, int bytesPerPixel) const
    {
        if (!peerDecoded || texture.GetRawImageData() == nullptr)
            return -1;
        const size_t bytes = static_cast<size_t>(kImageSize) * kImageSize * bytesPerPixel;
        int difference = 0;
        for (size_t i = 0; i < bytes; ++i)
            difference = std::max(difference, std::abs(int(texture.GetRawImageData()[i]) - int(peerPixels[i])));
        return difference;
    }
};

ImageFiles& Files()
{
    static ImageFiles s_Files;
    return s_Files;
}

void SetDecodeCounters(benchmark::State& state, size_t fileBytes, int maxDifference)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
    state.counters["max_difference"] = maxDifference;
}

void BM_PNGDecode_Engine(benchmark::State& state)
{
    ImageFiles& files = Files();
    if (files.pngTexture == nullptr)
    {
        state.SkipWithError("the PNG could not be made");
        return;
    }
    for (auto _ : state)
    {
        if (!LoadPNGIntoTexture(*files.pngTexture, files.png.data(), files.png.size()))
        {
            state.SkipWithError("the PNG did not decode");
            return;
        }
        benchmark::DoNotOptimize(files.pngTexture->GetRawImageData());
        benchmark::ClobberMemory();
    }
    SetDecodeCounters(state, files.png.size(), files.pngMaxDifference);
}
BENCHMARK(BM_PNGDecode_Engine)->Unit(benchmark::kMillisecond);

void BM_PNGDecode_LibpngPeer(benchmark::State& state)
{
    ImageFiles& files = Files();
    for (auto _ : state)
    {
        if (!PeerDecodePng(files.png, files.peerPixels.data(), files.peerRows.data()))
        {
            state.SkipWithError("the PNG did not decode");
            return;
        }
        benchmark::DoNotOptimize(files.peerPixels.data());
        benchmark::ClobberMemory();
    }
    SetDecodeCounters(state, files.png.size(), files.pngMaxDifference);
}
BENCHMARK(BM_PNGDecode_LibpngPeer)->Unit(benchmark::kMillisecond);

void BM_JPEGDecode_Engine(benchmark::State& state)
{
    ImageFiles& files = Files();
    if (files.jpegTexture == nullptr)
    {
        state.SkipWithError("the JPEG could not be made");
        return;
    }
    for (auto _ : state)
    {
        if (!LoadJPGIntoTexture(*files.jpegTexture, files.jpeg.data(), files.jpeg.size()))
        {
            state.SkipWithError("the JPEG did not decode");
            return;
        }
        benchmark::DoNotOptimize(files.jpegTexture->GetRawImageData());
        benchmark::ClobberMemory();
    }
    SetDecodeCounters(state, files.jpeg.size(), files.jpegMaxDifference);
}
BENCHMARK(BM_JPEGDecode_Engine)->Unit(benchmark::kMillisecond);

void BM_JPEGDecode_LibjpegPeer(benchmark::State& state)
{
    ImageFiles& files = Files();
    for (auto _ : state)
    {
        if (!PeerDecodeJpeg(files.jpeg, files.peerPixels.data()))
        {
            state.SkipWithError("the JPEG did not decode");
            return;
        }
        benchmark::DoNotOptimize(files.peerPixels.data());
        benchmark::ClobberMemory();
    }
    SetDecodeCounters(state, files.jpeg.size(), files.jpegMaxDifference);
}
BENCHMARK(BM_JPEGDecode_LibjpegPeer)->Unit(benchmark::kMillisecond);
} // namespace
