// Decoding a 1280 × 720 H.264 movie and sending every frame to a GL texture, in frames per second:
// our path (VideoDecoder's frames through CMVideoSampling's two textures) against FFmpeg used
// plainly (av_read_frame, avcodec, sws_scale into one buffer, glTexSubImage2D into one texture),
// on the same headless context and the same movie, written once per process.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Classes/Video/CMVideoSampling.h"
#include "Platform/Display/DisplaySurface.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/VideoDecoder.h"

namespace
{
// At 24 frames a second the movie lasts one second, and one RGBA frame is 1280 * 720 * 4 =
// 3,686,400 bytes.
constexpr int kVideoBenchW = 1280, kVideoBenchH = 720, kVideoBenchFrames = 24;

// Gives the path of the shared movie, or an empty string when the writer cannot be created or
// Finish fails. The static keeps either result, so a failure is not tried again by later calls.
const std::string& VideoBenchMovie()
{
    static const std::string path = [] {
        const std::string file = "/tmp/orvel_video_upload_bench_" + std::to_string(kVideoBenchW) + "x" + std::to_string(kVideoBenchH) + ".mp4";
        MovieWriterSettings settings;
        settings.width = kVideoBenchW;
        settings.height = kVideoBenchH;
        settings.framesPerSecond = 24;
        settings.fastest = true;
        std::string error;
        auto writer = MovieWriter::Create(file, settings, error);
        if (writer == nullptr)
            return std::string();
        std::vector<uint8_t> rgba(static_cast<size_t>(kVideoBenchW) * kVideoBenchH * 4);
        for (int f = 0; f < kVideoBenchFrames; ++f)
        {
            for (int y = 0; y < kVideoBenchH; ++y)
                for (int x = 0; x < kVideoBenchW; ++x)
                {
                    // Rows are packed with no padding: x = 2, y = 1 lands at byte (1280 + 2) * 4 =
                    // 5128.
                    uint8_t* p = rgba.data() + (static_cast<size_t>(y) * kVideoBenchW + x) * 4;
                    // The casts wrap each channel modulo 256 (x = 255 in frame 1 gives 262, stored
                    // as 6), and the terms in f shift the pattern from frame to frame, so
                    // successive pictures differ.
                    p[0] = static_cast<uint8_t>(x + f * 7);
                    p[1] = static_cast<uint8_t>(y * 2 - f * 5);
                    p[2] = static_cast<uint8_t>((x ^ y) + f);
                    p[3] = 255;
                }
            writer->WriteVideoFrame(rgba.data(), error);
        }
        return writer->Finish(error) ? file : std::string();
    }();
    return path;
}

// Makes the benchmark context current on every call and returns null if that or the creation
// fails. Unlike the movie, a surface that was not created is tried again on the next call. Its 16
// × 16 size has no bearing on the size of the frames uploaded.
DisplaySurface* VideoBenchSurface()
{
    static DisplaySurface surface;
    if (!surface.IsCreated())
    {
        DisplaySurface::Options options;
        options.width = 16;
        options.height = 16;
        surface.Create(options);
    }
    return surface.IsCreated() && MakeBenchSurfaceCurrent(surface) ? &surface : nullptr;
}

// Opening the decoder and starting the sampler stay outside the timed loop, so an iteration covers
// rewinding, decoding and uploading the whole movie.
void BM_VideoDecodeUpload720p_Ours(benchmark::State& state)
{
    if (VideoBenchMovie().empty() || VideoBenchSurface() == nullptr)
    {
        state.SkipWithError("no movie or no GL context");
        return;
    }
    std::string error;
    auto decoder = VideoDecoder::Open(VideoBenchMovie(), PreferredVideoPixelOrder(), error);
    if (decoder == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    CMVideoSampling sampling;
    sampling.Start();
    long frames = 0;
    for (auto _ : state)
    {
        decoder->Rewind();
        // Any result other than Frame ends the pass, the end of the movie included.
        while (decoder->ReadFrame() == VideoDecoder::Result::Frame)
        {
            VideoSampleBuffer frame{decoder->Pixels(), decoder->Width(), decoder->Height(), decoder->PixelOrder(), decoder->FrameTime()};
            // DoNotOptimize keeps the otherwise unused result alive for the compiler.
            benchmark::DoNotOptimize(sampling.SampleFrame(frame, decoder->Width(), decoder->Height()));
            ++frames;
        }
        // GL may queue uploads and return early; waiting here charges their completion to the
        // iteration that issued them.
        glFinish();
    }
    sampling.Stop();
    // kIsRate divides the total by the measured time, which UseRealTime makes wall time: 240
    // frames in 2 seconds report 120.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoDecodeUpload720p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

// Does the same work as the benchmark above with its setup also untimed, so the two fps counters
// can be compared.
void BM_VideoDecodeUpload720p_FFmpegPlainPeer(benchmark::State& state)
{
    if (VideoBenchMovie().empty() || VideoBenchSurface() == nullptr)
    {
        state.SkipWithError("no movie or no GL context");
        return;
    }
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, VideoBenchMovie().c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0)
    {
        state.SkipWithError("the movie does not open");
        return;
    }
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Follows the same preferred order as our path, so both sides produce the same channel layout.
    const bool bgra = PreferredVideoPixelOrder() == VideoPixelOrder::BGRA;
    // Source and destination sizes are equal, so the scaler only converts the decoder's pixel
    // format to packed 32-bit pixels.
    SwsContext* scaler = sws_getContext(context->width, context->height, context->pix_fmt, context->width, context->height,
                                        bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> pixels(static_cast<size_t>(context->width) * context->height * 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLenum glFormat = bgra ? GL_BGRA_EXT : GL_RGBA;
    // Allocates the storage once with no data; each frame then only replaces the contents.
    // GL_BGRA_EXT has to be given as both internal format and format.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glFormat), context->width, context->height, 0, glFormat, GL_UNSIGNED_BYTE, nullptr);
    long frames = 0;
    // Drains every frame the decoder has ready, since one packet may yield none or several. It
    // stops at the first nonzero answer, which includes the request for more input.
    auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0)
        {
            // Packed output uses plane 0 alone, with a stride of 1280 * 4 = 5120 bytes.
            uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
            int strides[4] = {context->width * 4, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, context->width, context->height, glFormat, GL_UNSIGNED_BYTE, pixels.data());
            ++frames;
        }
    };
    for (auto _ : state)
    {
        // The seek moves only the demuxer; the flush after it drops what the decoder still holds
        // from the earlier position.
        av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(context);
        while (av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == stream)
                avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            take();
        }
        // A null packet starts draining, which releases frames the decoder held back for
        // reordering. Without it the last frames would be missing from the count.
        avcodec_send_packet(context, nullptr);
        take();
        // A drained decoder accepts no more packets until it is flushed.
        avcodec_flush_buffers(context);
        glFinish();
    }
    glDeleteTextures(1, &texture);
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoDecodeUpload720p_FFmpegPlainPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
