// The pixel-format blitter on a 2048x2048 image: format conversions (a specialised pair and two
// generic ones) and bilinear scaling of 8:8:8:8 pixels down to 1024x1024 and up to 2560x2560,
// against pixman (pixman_image_composite32, PIXMAN_OP_SRC, the bilinear filter for the scaling)
// and FFmpeg's libswscale (sws_scale, SWS_BILINEAR for the scaling, SWS_POINT for the plain
// conversions) on the same pixels, in the same run, each single-threaded.
//
// The counter max_difference is the largest channel difference between the peer's pixels and
// ours. The conversions agree exactly with pixman where both keep the top bits; the scaling
// geometries differ by design (ours puts the end pixels of an upscale on the source's end pixels,
// pixman samples pixel centres, and libswscale's bilinear downscale widens its filter to the
// ratio), so there the counter shows how far apart the results are, not an error.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Textures/ImageOps/Blitter.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

namespace
{
constexpr int kBlitSize = 2048;

enum class Conversion
{
    BGRA32ToRGB565, // 8:8:8:8 into 5:6:5: the specialised converter
    RGBA32ToBGRA32, // a swap of red and blue: the generic 4-to-4-byte converter
    RGB24ToRGBA32, // 3 to 4 bytes with opaque alpha: the generic 3-to-4-byte converter
};

struct ConversionFormats
{
    int from, to; // texture formats
    pixman_format_code_t pixmanFrom, pixmanTo;
    AVPixelFormat ffmpegFrom, ffmpegTo;
};

ConversionFormats FormatsOf(Conversion conversion)
{
    switch (conversion)
    {
    case Conversion::BGRA32ToRGB565:
        return {kTexFormatBGRA32, kTexFormatRGB565, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, AV_PIX_FMT_BGRA, AV_PIX_FMT_RGB565LE};
    case Conversion::RGBA32ToBGRA32:
        return {kTexFormatRGBA32, kTexFormatBGRA32, PIXMAN_a8b8g8r8, PIXMAN_a8r8g8b8, AV_PIX_FMT_RGBA, AV_PIX_FMT_BGRA};
    case Conversion::RGB24ToRGBA32:
    default:
        return {kTexFormatRGB24, kTexFormatRGBA32, PIXMAN_b8g8r8, PIXMAN_a8b8g8r8, AV_PIX_FMT_RGB24, AV_PIX_FMT_RGBA};
    }
}

// A picture with smooth gradients and some noise, so that filters see both.
const std::vector<uint8_t>& SourcePixels()
{
    static const std::vector<uint8_t> s_Pixels = [] {
        std::vector<uint8_t> pixels(static_cast<size_t>(kBlitSize) * kBlitSize * 4);
        std::mt19937 engine(2048);
        for (int y = 0; y < kBlitSize; ++y)
            for (int x = 0; x < kBlitSize; ++x)
            {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * kBlitSize + x) * 4];
                const unsigned noise = engine() & 31;
                p[0] = static_cast<uint8_t>((x / 8 + noise) & 0xFF);
                p[1] = static_cast<uint8_t>((y / 8 + noise) & 0xFF);
                p[2] = static_cast<uint8_t>(((x + y) / 16) & 0xFF);
                p[3] = static_cast<uint8_t>(255 - (noise << 2));
            }
        return pixels;
    }();
    return s_Pixels;
}

// The source in a texture format: the first 3 or 4 bytes of each picture pixel.
std::vector<uint8_t> SourceIn(int format)
{
    const int bytes = GetBytesFromTextureFormat(format);
    const std::vector<uint8_t>& picture = SourcePixels();
    std::vector<uint8_t> out(static_cast<size_t>(kBlitSize) * kBlitSize * static_cast<size_t>(bytes));
    for (size_t i = 0; i < static_cast<size_t>(kBlitSize) * kBlitSize; ++i)
        std::memcpy(&out[i * static_cast<size_t>(bytes)], &picture[i * 4], static_cast<size_t>(bytes));
    return out;
}

BlitSurface SurfaceOf(int format, int width, int height, std::vector<uint8_t>& pixels)
{
    BlitSurface surface;
    surface.width = width;
    surface.height = height;
    surface.pitch = width * GetBytesFromTextureFormat(format);
    TextureFormatToBlitFormat(surface.format, format);
    surface.pixels = pixels.data();
    return surface;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int format)
{
    // 5:6:5 differs by whole low bits, compared by channel.
    int largest = 0;
    if (format == kTexFormatRGB565)
    {
        for (size_t i = 0; i + 1 < a.size(); i += 2)
        {
            const int va = a[i] | (a[i + 1] << 8), vb = b[i] | (b[i + 1] << 8);
            largest = std::max({largest, std::abs((va >> 11) - (vb >> 11)), std::abs(((va >> 5) & 63) - ((vb >> 5) & 63)),
                                std::abs((va & 31) - (vb & 31))});
        }
        return largest;
    }
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

struct Pixman
{
    pixman_image_t* source = nullptr;
    pixman_image_t* destination = nullptr;
    Pixman(pixman_format_code_t from, std::vector<uint8_t>& in, int sw, int sh, pixman_format_code_t to, std::vector<uint8_t>& out,
           int dw, int dh, bool bilinear)
    {
        source = pixman_image_create_bits(from, sw, sh, reinterpret_cast<uint32_t*>(in.data()), sw * PIXMAN_FORMAT_BPP(from) / 8);
        destination = pixman_image_create_bits(to, dw, dh, reinterpret_cast<uint32_t*>(out.data()), dw * PIXMAN_FORMAT_BPP(to) / 8);
        if (bilinear)
        {
            pixman_transform_t scale;
            pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(sw) / dw), pixman_double_to_fixed(double(sh) / dh));
            pixman_image_set_transform(source, &scale);
            pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
        }
    }
    ~Pixman()
    {
        pixman_image_unref(source);
        pixman_image_unref(destination);
    }
    void Run(int dw, int dh) { pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0, dw, dh); }
};

struct Swscale
{
    SwsContext* context = nullptr;
    int sh;
    int sourceStride, destinationStride;
    Swscale(AVPixelFormat from, int sw, int sh_, AVPixelFormat to, int dw, int dh, int flags, int fromBytes, int toBytes)
        : sh(sh_), sourceStride(sw * fromBytes), destinationStride(dw * toBytes)
    {
        // libswscale notes on the console that it has no full chroma interpolation into RGB565,
        // which does not apply to a conversion between RGB formats.
        av_log_set_level(AV_LOG_ERROR);
        context = sws_getContext(sw, sh, from, dw, dh, to, flags, nullptr, nullptr, nullptr);
    }
    ~Swscale() { sws_freeContext(context); }
    void Run(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        const uint8_t* sources[4] = {in.data(), nullptr, nullptr, nullptr};
        uint8_t* destinations[4] = {out.data(), nullptr, nullptr, nullptr};
        const int sourceStrides[4] = {sourceStride, 0, 0, 0};
        const int destinationStrides[4] = {destinationStride, 0, 0, 0};
        sws_scale(context, sources, sourceStrides, 0, sh, destinations, destinationStrides);
    }
};

enum class Runner
{
    Ours,
    Pixman,
    Swscale,
};

// One blit of width × height from the 2048x2048 source: a conversion (same size) or a bilinear
// scale of BGRA32 (8:8:8:8) pixels.
template <Runner R>
void RunBlit(benchmark::State& state, int conversion, int width, int height, bool bilinear)
{
    const ConversionFormats formats = bilinear ? ConversionFormats{kTexFormatBGRA32, kTexFormatBGRA32, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8,
                                                                   AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA}
                                               : FormatsOf(static_cast<Conversion>(conversion));
    std::vector<uint8_t> in = SourceIn(formats.from);
    const size_t outBytes = static_cast<size_t>(width) * height * static_cast<size_t>(GetBytesFromTextureFormat(formats.to));
    std::vector<uint8_t> out(outBytes, 0), ours(outBytes, 0);
    const BlitSurface source = SurfaceOf(formats.from, kBlitSize, kBlitSize, in);
    BlitSurfaces(SurfaceOf(formats.to, width, height, ours), source, bilinear ? kBlitBilinear : kBlitNoScaling);
    const int fromBytes = GetBytesFromTextureFormat(formats.from), toBytes = GetBytesFromTextureFormat(formats.to);
    if constexpr (R == Runner::Ours)
    {
        const BlitSurface destination = SurfaceOf(formats.to, width, height, out);
        for (auto _ : state)
        {
            BlitSurfaces(destination, source, bilinear ? kBlitBilinear : kBlitNoScaling);
            benchmark::ClobberMemory();
        }
    }
    else if constexpr (R == Runner::Pixman)
    {
        Pixman pixman(formats.pixmanFrom, in, kBlitSize, kBlitSize, formats.pixmanTo, out, width, height, bilinear);
        for (auto _ : state)
        {
            pixman.Run(width, height);
            benchmark::ClobberMemory();
        }
        state.counters["max_difference"] = MaxDifference(out, ours, formats.to);
    }
    else
    {
        Swscale swscale(formats.ffmpegFrom, kBlitSize, kBlitSize, formats.ffmpegTo, width, height,
                        bilinear ? SWS_BILINEAR : SWS_POINT, fromBytes, toBytes);
        if (swscale.context == nullptr)
        {
            state.SkipWithError("sws_getContext refused the formats");
            return;
        }
        for (auto _ : state)
        {
            swscale.Run(in, out);
            benchmark::ClobberMemory();
        }
        state.counters["max_difference"] = MaxDifference(out, ours, formats.to);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

template <Runner R>
void BM_BlitConvert(benchmark::State& state)
{
    RunBlit<R>(state, static_cast<int>(state.range(0)), kBlitSize, kBlitSize, false);
}

template <Runner R>
void BM_BlitBilinear(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    RunBlit<R>(state, 0, size, size, true);
}

// Conversion arguments: 0 BGRA32 to RGB565, 1 RGBA32 to BGRA32, 2 RGB24 to RGBA32.
BENCHMARK(BM_BlitConvert<Runner::Ours>)->ArgName("pair")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitConvert<Runner::Pixman>)->ArgName("pair")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitConvert<Runner::Swscale>)->ArgName("pair")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitBilinear<Runner::Ours>)->ArgName("size")->Arg(1024)->Arg(2560)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitBilinear<Runner::Pixman>)->ArgName("size")->Arg(1024)->Arg(2560)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitBilinear<Runner::Swscale>)->ArgName("size")->Arg(1024)->Arg(2560)->Unit(benchmark::kMillisecond);
} // namespace
