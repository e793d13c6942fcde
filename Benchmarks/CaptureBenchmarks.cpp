// The main screen's captures on the real Mesa driver, headless, in two pairs.
//
// A photo of a 1024 × 768 frame with its overlays (CScreenCapture: the read-back, the frame drawn
// upright with the logo, the song label and the artwork through Cairo, the PNG written by the
// screenshot writer, waited for) against glReadPixels plus libpng writing the same frame with the
// writer's settings (zlib level 1, the Sub filter) and nothing else.
//
// A movie of 90 frames of 640 × 480 with its sound track (CMovieRecorder over MovieWriter: H.264
// by libx264 and AAC in MP4, bit-exact, one thread, 2,940 samples a frame) against libavcodec and
// libavformat fed the same frames and samples plainly here, with the same encoder settings.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <GLES3/gl3.h>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/MovieRecorder.h"
#include "App/Main/ScreenCapture.h"
#include "Benchmarks/BenchGLContext.h"
#include "Classes/Screenshot/Screenshot.h"
#include "Platform/Display/DisplaySurface.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Window.h"

namespace
{
// The size is an exact multiple of the 32-pixel blocks drawn below: 32 across and 24 down.
constexpr int kPhotoWidth = 1024;
constexpr int kPhotoHeight = 768;

// Shared by both photo benchmarks: the headless surface they read from and the folder they write
// to.
struct CaptureBench
{
    DisplaySurface surface;
    std::string folder;
    bool Create()
    {
        DisplaySurface::Options options;
        options.width = kPhotoWidth;
        options.height = kPhotoHeight;
        if (!surface.Create(options))
            return false;
        // The process id in the name keeps two runs at the same time out of each other's files.
        folder = (std::filesystem::temp_directory_path() / ("orvel-bench-capture-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        return true;
    }
    // A frame of coloured blocks, so the encoder has edges to code.
    void DrawFrame()
    {
        MakeBenchSurfaceCurrent(surface);
        surface.BindBackBuffer();
        // glClear respects the scissor rectangle, so each clear fills one block and no shader or
        // geometry is needed.
        glEnable(GL_SCISSOR_TEST);
        for (int by = 0; by < 24; ++by)
            for (int bx = 0; bx < 32; ++bx)
            {
                // The low three bytes of the hash become red, green and blue. Block (1, 0) hashes
                // to 73856093, which gives 93, 244 and 102, and the frame is the same on every
                // run.
                const uint32_t hash = (uint32_t(bx) * 73856093u) ^ (uint32_t(by) * 19349663u);
                glScissor(bx * 32, by * 32, 32, 32);
                glClearColor(float(hash & 255) / 255.0f, float((hash >> 8) & 255) / 255.0f, float((hash >> 16) & 255) / 255.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        glDisable(GL_SCISSOR_TEST);
        // Waits until the drawing is done, so that it is not charged to the first timed read-back.
        glFinish();
    }
};

CaptureBench* GetCaptureBench()
{
    // The attempt is remembered along with its result: after a failure later calls return null at
    // once instead of trying again. A successful bench lives until the process ends.
    static CaptureBench* bench = nullptr;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        auto* made = new CaptureBench();
        if (made->Create())
            bench = made;
        else
            delete made;
    }
    return bench;
}

// Reads whatever framebuffer is bound, so DrawFrame must have run first. Rows arrive bottom-up, as
// OpenGL stores them. The buffer keeps its size between calls, so with a reused vector only the
// first read allocates.
bool ReadFrame(std::vector<uint8_t>& rgba, int& width, int& height)
{
    width = kPhotoWidth;
    height = kPhotoHeight;
    rgba.resize(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The error flag is sticky, so an error left by an earlier GL call also makes this return
    // false.
    return glGetError() == GL_NO_ERROR;
}

void BM_Capture_PhotoWithOverlays1024x768(benchmark::State& state)
{
    CaptureBench* bench = GetCaptureBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    bench->DrawFrame();
    // A copy, not a reference, because the next lines change the shared screen; it is put back at
    // the end. At scale 1 the bounds in points equal the frame's pixels.
    const UIScreen screen = GetMainScreen();
    GetMainScreen().bounds = UIRect::Make(0, 0, kPhotoWidth, kPhotoHeight);
    GetMainScreen().scale = 1.0f;
    CScreenCaptureServices services;
    services.readFrame = &ReadFrame;
    services.saveImage = [](const std::string& path, int width, int height, const std::function<void(uint8_t*)>& fill,
                            std::function<void(bool, const std::string&)> completion) {
        QueueImageSaveFilled(path, width, height, fill, std::move(completion));
    };
    CScreenCapture::setServices(services);
    CScreenCapture::setPhotosFolder(bench->folder);
    CLabelWithBlurShadow label(UIRect::Make(0, 0, 600, 24));
    label.SetText("Vovazari Dov - The built-in song");
    cairo_surface_t* cover = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120);
    cairo_t* cr = cairo_create(cover);
    cairo_set_source_rgb(cr, 0.8, 0.3, 0.5);
    cairo_paint(cr);
    // This releases only the drawing context; the painted surface stays alive for the image made
    // from it.
    cairo_destroy(cr);
    const std::shared_ptr<UIImage> artwork = UIImage::ImageWithSurface(cover);
    CScreenCapture capture;
    for (auto _ : state)
    {
        capture.capture(artwork, &label, true);
        // Waiting inside the loop puts the PNG writing into the measured time, as the peer's own
        // write is.
        WaitForScreenshotWriter();
        CollectImageSaves();
    }
    // The capture object outlives the loop, so its count covers every pass and must equal the
    // number of iterations.
    if (capture.photosSaved() != static_cast<int>(state.iterations()))
        state.SkipWithError("a photo was not saved");
    // The services, the folder and the screen are global state, so they are reset for the
    // benchmarks that run afterwards.
    CScreenCapture::setServices({});
    CScreenCapture::setPhotosFolder("");
    GetMainScreen() = screen;
    std::filesystem::remove_all(bench->folder);
    // The folder is made again because GetCaptureBench creates it only once, and the libpng peer
    // opens its file inside it.
    std::filesystem::create_directories(bench->folder);
}

// libpng with the screenshot writer's settings, on the read-back rows (bottom-up, written upright).
bool PeerWritePNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, where the structures and the file are
    // released. Any failing png call below ends up here.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    // The file is declared as 8-bit RGB while the rows passed in hold four bytes a pixel, so the
    // filler setting below has to go with it.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER); // the RGBA rows lose their fourth byte
    // OpenGL's first row is the bottom one and PNG's is the top one, so rows are written from last
    // to first. For this frame the first row written is 767, at byte 3,141,632.
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + size_t(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    return std::fclose(file) == 0;
}

void BM_Capture_PeerReadPixelsAndLibpng1024x768(benchmark::State& state)
{
    CaptureBench* bench = GetCaptureBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    bench->DrawFrame();
    // Kept outside the loop so that only the first pass pays for the allocation.
    std::vector<uint8_t> rgba;
    const std::string path = bench->folder + "/peer.png";
    for (auto _ : state)
    {
        int width = 0, height = 0;
        ReadFrame(rgba, width, height);
        if (!PeerWritePNG(path, rgba, width, height))
        {
            state.SkipWithError("libpng could not write");
            break;
        }
    }
    std::filesystem::remove(path);
}

// ---- The movie ----

constexpr int kMovieWidth = 640;
constexpr int kMovieHeight = 480;
constexpr int kMovieFrames = 90;
// One video frame's share of sound: 44,100 samples a second divided by 15 frames a second. The 90
// frames make six seconds.
constexpr int kMovieSamples = 2940;

// The frames (bottom-up RGBA, a moving gradient) and the sound (a tone), made once.
struct MovieInput
{
    // Each frame takes 1,228,800 bytes, so the whole set holds about 110 MB for as long as the
    // process runs.
    std::vector<std::vector<uint8_t>> frames;
    std::vector<float> sound; // kMovieFrames × kMovieSamples stereo frames
    MovieInput()
    {
        frames.resize(kMovieFrames);
        for (int f = 0; f < kMovieFrames; ++f)
        {
            std::vector<uint8_t>& rgba = frames[f];
            rgba.resize(size_t(kMovieWidth) * kMovieHeight * 4);
            for (int y = 0; y < kMovieHeight; ++y)
                for (int x = 0; x < kMovieWidth; ++x)
                {
                    uint8_t* p = rgba.data() + (size_t(y) * kMovieWidth + x) * 4;
                    // The casts wrap modulo 256, so x = 300 in frame 2 gives 306, stored as 50.
                    // Adding the frame number shifts the pattern, which gives the encoder motion
                    // to code.
                    p[0] = uint8_t(x + f * 3);
                    p[1] = uint8_t(y * 2 - f);
                    p[2] = uint8_t((x ^ y) + f);
                    p[3] = 255;
                }
        }
        // Samples are interleaved, left then right, hence the factor of two here and in every
        // offset into this array.
        sound.resize(size_t(kMovieFrames) * kMovieSamples * 2);
        for (size_t i = 0; i < sound.size() / 2; ++i)
            sound[i * 2] = sound[i * 2 + 1] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
    }
};

const MovieInput& GetMovieInput()
{
    // Built on the first call. Both movie benchmarks fetch it before their timed loops, so
    // generating it is not measured.
    static const MovieInput input;
    return input;
}

void BM_Capture_Movie90Frames640x480WithSound(benchmark::State& state)
{
    const MovieInput& input = GetMovieInput();
    const std::string path = (std::filesystem::temp_directory_path() / ("orvel-bench-movie-" + std::to_string(::getpid()) + ".mp4")).string();
    for (auto _ : state)
    {
        CMovieRecorder recorder;
        std::string error;
        bool ok = recorder.start(path, kMovieWidth, kMovieHeight, 15, 44100, error);
        // Each frame's sound goes in before its picture. The first failure stops the loop with its
        // message still in error, and finish is then skipped.
        for (int f = 0; ok && f < kMovieFrames; ++f)
            ok = recorder.addSound(input.sound.data() + size_t(f) * kMovieSamples * 2, kMovieSamples, error) &&
                 recorder.addFrame(input.frames[f].data(), kMovieWidth, kMovieHeight, error);
        if (!ok || !recorder.finish(error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove(path);
}

// libavcodec and libavformat used plainly: the same encoders and settings, the frames scaled to
// YUV 4:2:0 (upright through a negative stride) and the samples cut into 1024-sample AAC frames.
bool PeerEncodeMovie(const std::string& path, const MovieInput& input)
{
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()) < 0)
        return false;
    format->flags |= AVFMT_FLAG_BITEXACT;
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    AVCodecContext* video = avcodec_alloc_context3(h264);
    video->width = kMovieWidth;
    video->height = kMovieHeight;
    // With a time base of one frame, a picture's timestamp is simply its index.
    video->time_base = {1, 15};
    video->framerate = {15, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = 15;
    // Without B-frames, packets leave the encoder in display order.
    video->max_b_frames = 0;
    video->thread_count = 1;
    // MP4 keeps the codec headers in the track description instead of in the stream, so the
    // encoder must be told before it is opened.
    video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    av_opt_set(video->priv_data, "preset", "veryfast", 0);
    av_opt_set(video->priv_data, "crf", "23", 0);
    AVCodecContext* audio = avcodec_alloc_context3(aac);
    // Planar float means one buffer per channel, which is why the interleaved input is split
    // further down.
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = 44100;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->bit_rate = 96000;
    audio->time_base = {1, 44100};
    audio->thread_count = 1;
    audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    bool ok = avcodec_open2(video, h264, nullptr) >= 0 && avcodec_open2(audio, aac, nullptr) >= 0;
    AVStream* videoStream = avformat_new_stream(format, nullptr);
    AVStream* audioStream = avformat_new_stream(format, nullptr);
    // Must follow the opening of the encoders, which is what fills in the headers copied here.
    avcodec_parameters_from_context(videoStream->codecpar, video);
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    // Only a request: writing the header may choose another time base, so packets are rescaled to
    // whatever the stream ends up with.
    videoStream->time_base = video->time_base;
    audioStream->time_base = audio->time_base;
    ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    // Takes out every packet the encoder has ready and stops when it wants more input or has been
    // fully flushed. Writing a packet hands over its data and leaves it blank, so one packet
    // serves both streams.
    auto drain = [&](AVCodecContext* codec, AVStream* stream) {
        while (avcodec_receive_packet(codec, packet) == 0)
        {
            // One tick is one frame here, so this has to be set before the rescaling. With a
            // stream time base of 1/15360, frame 3 would move to 3,072 and last 1,024.
            if (codec == video && packet->duration <= 0)
                packet->duration = 1;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = kMovieWidth;
    picture->height = kMovieHeight;
    av_frame_get_buffer(picture, 0);
    AVFrame* samples = av_frame_alloc();
    samples->format = AV_SAMPLE_FMT_FLTP;
    // The frame size is known only once the encoder is open. Format, sample count and channel
    // layout must all be set before the buffer is allocated.
    samples->nb_samples = audio->frame_size;
    samples->sample_rate = 44100;
    av_channel_layout_copy(&samples->ch_layout, &audio->ch_layout);
    av_frame_get_buffer(samples, 0);
    // Source and target have the same size, so this only converts RGBA to YUV 4:2:0.
    SwsContext* scaler = sws_getContext(kMovieWidth, kMovieHeight, AV_PIX_FMT_RGBA, kMovieWidth, kMovieHeight, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR | SWS_BITEXACT, nullptr, nullptr, nullptr);
    const size_t totalSamples = input.sound.size() / 2;
    size_t sampleAt = 0;
    int64_t audioPts = 0;
    // Sends only whole encoder frames that end by the given sample and leaves the rest for the
    // next call. With 1,024 samples a frame, the first call, up to 2,940, sends two; the next, up
    // to 5,880, sends three.
    auto sendAudio = [&](size_t until) {
        while (ok && sampleAt + size_t(audio->frame_size) <= until)
        {
            // The encoder may still hold a reference to the buffer sent last time; this gives the
            // frame its own copy in that case, so that the samples queued there are not
            // overwritten.
            av_frame_make_writable(samples);
            auto* left = reinterpret_cast<float*>(samples->data[0]);
            auto* right = reinterpret_cast<float*>(samples->data[1]);
            for (int i = 0; i < audio->frame_size; ++i)
            {
                left[i] = input.sound[(sampleAt + i) * 2];
                right[i] = input.sound[(sampleAt + i) * 2 + 1];
            }
            samples->pts = audioPts;
            audioPts += audio->frame_size;
            sampleAt += size_t(audio->frame_size);
            ok = avcodec_send_frame(audio, samples) >= 0;
            drain(audio, audioStream);
        }
    };
    for (int f = 0; ok && f < kMovieFrames; ++f)
    {
        // Sends the sound up to the end of this picture first, the same order in which the
        // recorder is fed.
        sendAudio(size_t(f + 1) * kMovieSamples);
        av_frame_make_writable(picture);
        const int stride = kMovieWidth * 4;
        // Starts at the last row, byte 1,226,240, and steps back 2,560 bytes a row, so the
        // bottom-up frame comes out upright without an extra copy.
        const uint8_t* source[4] = {input.frames[f].data() + size_t(kMovieHeight - 1) * stride, nullptr, nullptr, nullptr};
        const int strides[4] = {-stride, 0, 0, 0};
        sws_scale(scaler, source, strides, 0, kMovieHeight, picture->data, picture->linesize);
        picture->pts = f;
        ok = avcodec_send_frame(video, picture) >= 0;
        drain(video, videoStream);
    }
    (void)totalSamples;
    // A null frame tells an encoder that its input has ended. The packets it still holds must be
    // drained before the trailer is written.
    avcodec_send_frame(audio, nullptr);
    drain(audio, audioStream);
    avcodec_send_frame(video, nullptr);
    drain(video, videoStream);
    // The trailer completes the MP4 file with its index, and is skipped if a step tracked by ok
    // has failed.
    ok = ok && av_write_trailer(format) >= 0;
    sws_freeContext(scaler);
    av_frame_free(&picture);
    av_frame_free(&samples);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    // The output file is closed while the format context that points to it still exists; freeing
    // the context then frees its streams as well.
    avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

void BM_Capture_PeerLibavcodecMovie90Frames640x480WithSound(benchmark::State& state)
{
    const MovieInput& input = GetMovieInput();
    // A name of its own keeps this output apart from the recorder's movie. Each pass overwrites
    // the file, which is removed after the loop.
    const std::string path = (std::filesystem::temp_directory_path() / ("orvel-bench-movie-peer-" + std::to_string(::getpid()) + ".mp4")).string();
    for (auto _ : state)
        if (!PeerEncodeMovie(path, input))
        {
            state.SkipWithError("libavcodec could not encode");
            break;
        }
    std::filesystem::remove(path);
}
} // namespace

// Wall time is reported because the calling thread's CPU time would leave out the time it spends
// waiting.
BENCHMARK(BM_Capture_PhotoWithOverlays1024x768)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Capture_PeerReadPixelsAndLibpng1024x768)->Unit(benchmark::kMillisecond)->UseRealTime();
// One pass encodes a whole six-second movie, so the count is fixed at three here and for the peer
// instead of being chosen by the library.
BENCHMARK(BM_Capture_Movie90Frames640x480WithSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Capture_PeerLibavcodecMovie90Frames640x480WithSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
