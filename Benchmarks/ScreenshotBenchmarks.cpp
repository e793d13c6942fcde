// Screenshots on the real Mesa driver, headless (its own display surface, an ES 3.0 device), in
// two pairs.
//
// A super-size 4 screenshot of a 1024 x 768 frame (16 tiles rendered by the render manager's
// camera, read back and interleaved into 4096 x 3072, then encoded as an RGB PNG on the writer
// thread and written) against its floor: libpng writing the same 4096 x 3072 RGB pixels with the
// settings the screenshot writer uses (zlib level 1, the Sub filter) in the same run. The ratio is
// what the capture costs on top of encoding the image.
//
// A plain screenshot of the 1024 x 768 frame as the frame pays for it: CaptureScreenshotIfPending
// alone (the read-back, the pixel buffer and queueing the write; the encoding runs on the writer
// thread and is waited for outside the timing), against the read-back alone (the device's
// ReadPixels of the same rectangle into a buffer kept between iterations, which an encoder thread
// then writes as the screenshot writer does, outside the timing). Each iteration reads a frame
// drawn and finished anew. The same for four frames in a row, whose writes are still queued while
// the next frames are captured.
//
// The frame is a grid of coloured blocks that the camera's render function clears, so the encoder
// has edges to code; the peer writes the very pixels the capture stored (read back from its file
// once).
#include <benchmark/benchmark.h>

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Classes/Screenshot/Screenshot.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"

namespace
{
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSuperSize = 4;
constexpr int kBlocksX = 32;
constexpr int kBlocksY = 24;

struct ScreenshotBench
{
    DisplaySurface surface;
    GfxDeviceGLES30* device = nullptr;
    GameObject* cameraObject = nullptr;
    std::string capturePath;
    std::string peerPath;
    // The pixels of the first capture, RGB rows top-down, for the peer.
    std::vector<uint8_t> rgb;

    bool Create()
    {
        DisplaySurface::Options options;
        options.width = kWidth;
        options.height = kHeight;
        if (!surface.Create(options))
        {
            ORVEL_ERROR("%s", surface.GetError().c_str());
            return false;
        }
        device = CreateGfxDeviceGLES30();
        if (device == nullptr)
            return false;
        device->SetBackBuffer(surface.GetBackBufferFramebuffer(), kWidth, kHeight);
        const std::string folder = std::filesystem::temp_directory_path().string();
        capturePath = folder + "/orvel-bench-screenshot-" + std::to_string(::getpid()) + ".png";
        peerPath = folder + "/orvel-bench-screenshot-peer-" + std::to_string(::getpid()) + ".png";
        return true;
    }

    void Bind()
    {
        MakeBenchSurfaceCurrent(surface);
        surface.BindBackBuffer();
        SetGfxDevice(device);
        EnsureEngineObjectsStarted();
        RenderManager& manager = GetRenderManager();
        manager.SetWindowRect(Rectf(0.0f, 0.0f, float(kWidth), float(kHeight)));
        if (cameraObject == nullptr)
        {
            cameraObject = CreateGameObjectWithComponentIDs("BenchCamera", {Camera::kClassID});
            // Kept with the device: a level load or switch of another row must not destroy it.
            DontDestroyOnLoad(cameraObject);
            auto* camera = static_cast<Camera*>(cameraObject->GetComponentAtIndex(1));
            camera->SetClearFlags(kCameraClearSolidColor);
            camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
        }
        cameraObject->SetActive(true);
        manager.SetCameraRenderFunction(&DrawBlocks, this);
    }

    // The camera is active only while a screenshot row runs: left on, every later row that
    // renders a frame (the player loop's empty frame) would render it too.
    void Unbind()
    {
        cameraObject->SetActive(false);
        GetRenderManager().SetCameraRenderFunction(nullptr, nullptr);
        SetGfxDevice(nullptr);
    }

    static void DrawBlocks(Camera&, const CullResults&, void* user)
    {
        GfxDevice& device = *static_cast<ScreenshotBench*>(user)->device;
        const int blockWidth = kWidth / kBlocksX;
        const int blockHeight = kHeight / kBlocksY;
        for (int by = 0; by < kBlocksY; ++by)
            for (int bx = 0; bx < kBlocksX; ++bx)
            {
                const uint32_t hash = (uint32_t(bx) * 73856093u) ^ (uint32_t(by) * 19349663u);
                const float color[4] = {float(hash & 255) / 255.0f, float((hash >> 8) & 255) / 255.0f,
                                        float((hash >> 16) & 255) / 255.0f, 1.0f};
                device.SetScissorRect(bx * blockWidth, by * blockHeight, blockWidth, blockHeight);
                device.Clear(kGfxClearColor, color, 1.0f, 0);
            }
        device.DisableScissor();
    }

    bool Capture()
    {
        RequestScreenshot(capturePath, kSuperSize);
        return CaptureScreenshotIfPending(*device, 0, 0, kWidth, kHeight) && WaitForScreenshotWriter();
    }

    bool LoadPeerPixels()
    {
        if (!rgb.empty())
            return true;
        if (!Capture())
            return false;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, capturePath.c_str()))
            return false;
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0 &&
               image.width == kWidth * kSuperSize && image.height == kHeight * kSuperSize;
    }
};

ScreenshotBench* GetBench()
{
    // Kept to process exit on purpose: tearing EGL down from a static destructor races the
    // driver's own exit handlers.
    static ScreenshotBench* bench = nullptr;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        auto* made = new ScreenshotBench();
        if (made->Create())
            bench = made;
        else
            delete made;
    }
    return bench;
}

void BM_Screenshot_SuperSize4CaptureAndWrite(benchmark::State& state)
{
    ScreenshotBench* bench = GetBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no headless OpenGL ES 3.0 device");
        return;
    }
    bench->Bind();
    for (auto _ : state)
    {
        if (!bench->Capture())
        {
            state.SkipWithError("the capture failed");
            break;
        }
    }
    StoredScreenshot ended;
    while (TakeStoredScreenshot(ended))
    {
    }
    bench->Unbind();
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kSuperSize * kHeight * kSuperSize * 4);
    std::filesystem::remove(bench->capturePath);
}

void BM_Screenshot_PeerPngImageWrite(benchmark::State& state)
{
    ScreenshotBench* bench = GetBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no headless OpenGL ES 3.0 device");
        return;
    }
    bench->Bind();
    const bool loaded = bench->LoadPeerPixels();
    bench->Unbind();
    if (!loaded)
    {
        state.SkipWithError("the capture whose pixels the peer writes failed");
        return;
    }
    const int width = kWidth * kSuperSize;
    const int height = kHeight * kSuperSize;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
        rows[static_cast<size_t>(r)] = bench->rgb.data() + static_cast<size_t>(r) * width * 3u;
    for (auto _ : state)
    {
        FILE* file = std::fopen(bench->peerPath.c_str(), "wb");
        png_structp png = file != nullptr ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        // volatile: set between setjmp and a possible longjmp.
        volatile bool ok = info != nullptr;
        if (ok && setjmp(png_jmpbuf(png)) == 0)
        {
            png_init_io(png, file);
            png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_compression_level(png, 1);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
            png_write_info(png, info);
            png_write_image(png, rows.data());
            png_write_end(png, nullptr);
        }
        else
            ok = false;
        png_destroy_write_struct(&png, &info);
        if (file != nullptr)
            std::fclose(file);
        if (!ok)
        {
            state.SkipWithError("the libpng write failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kSuperSize * kHeight * kSuperSize * 4);
    std::filesystem::remove(bench->peerPath);
    std::filesystem::remove(bench->capturePath);
}

// The plain captures and their peers read a frame as a player's present does: each frame is drawn
// anew and finished (the rasterizer threads have written it) with the timer paused, so neither
// side waits for the rasterization and both copy pixels that other cores just wrote. The peer's
// buffers then go through what the capture's writer does with its own: a thread encodes each (the
// screenshot writer's PNG encoding) after its read, also with the timer paused. A read-back of one
// frame again and again into one buffer, with nothing in between, keeps both 3 MiB in this core's
// cache and is four times faster than any read a frame is captured with.
void DrawFinishedFrame(ScreenshotBench& bench)
{
    GetRenderManager().RenderCameras();
    bench.device->FinishRendering();
}

// The peer's encoder threads, started and joined with the timer paused: each writes one read-back
// buffer as the screenshot writer does (bottom-up RGBA rows as an RGB PNG).
struct PeerEncoders
{
    std::vector<std::thread> threads;
    std::vector<char> written;

    void Start(const std::string& path, const uint8_t* rgba)
    {
        written.push_back(0);
        const size_t index = written.size() - 1;
        threads.emplace_back([this, path, rgba, index] {
            written[index] = WriteScreenshotPNG(path, rgba, kWidth, kHeight, nullptr, true) ? 1 : 0;
        });
    }
    bool JoinAll()
    {
        for (std::thread& thread : threads)
            thread.join();
        const bool all = std::find(written.begin(), written.end(), 0) == written.end();
        threads.clear();
        written.clear();
        return all;
    }
};

// The main thread's share of a plain capture of a frame: the request, the read-back and queueing
// the write; the write is waited for with the timer paused.
void BM_Screenshot_FrameCapture(benchmark::State& state)
{
    ScreenshotBench* bench = GetBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no headless OpenGL ES 3.0 device");
        return;
    }
    bench->Bind();
    for (auto _ : state)
    {
        state.PauseTiming();
        DrawFinishedFrame(*bench);
        state.ResumeTiming();
        RequestScreenshot(bench->capturePath, 1);
        if (!CaptureScreenshotIfPending(*bench->device, 0, 0, kWidth, kHeight))
        {
            state.SkipWithError("the capture failed");
            break;
        }
        state.PauseTiming();
        const bool written = WaitForScreenshotWriter();
        state.ResumeTiming();
        if (!written)
        {
            state.SkipWithError("the write failed");
            break;
        }
    }
    StoredScreenshot ended;
    while (TakeStoredScreenshot(ended))
    {
    }
    bench->Unbind();
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
    std::filesystem::remove(bench->capturePath);
}

void BM_Screenshot_FrameReadBackPeer(benchmark::State& state)
{
    ScreenshotBench* bench = GetBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no headless OpenGL ES 3.0 device");
        return;
    }
    bench->Bind();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4u);
    PeerEncoders encoders;
    for (auto _ : state)
    {
        state.PauseTiming();
        DrawFinishedFrame(*bench);
        state.ResumeTiming();
        if (!bench->device->ReadPixels(0, 0, kWidth, kHeight, pixels.data()))
        {
            state.SkipWithError("the read-back failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
        state.PauseTiming();
        encoders.Start(bench->peerPath, pixels.data());
        const bool written = encoders.JoinAll();
        state.ResumeTiming();
        if (!written)
        {
            state.SkipWithError("the peer's write failed");
            break;
        }
    }
    bench->Unbind();
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
    std::filesystem::remove(bench->peerPath);
}

// Four frames in a row each take a screenshot (a script capturing every frame, or --screenshot
// given for consecutive frames): the main thread's share of the four captures, the writes left
// queued (the first frame's encoding runs while the next three are read); they are waited for with
// the timer paused. Against four read-backs of the same four frames into four buffers, each handed
// to an encoder thread after its read as the writer's queue does.
constexpr int kFramesInARow = 4;

void BM_Screenshot_FramesInARowCapture(benchmark::State& state)
{
    ScreenshotBench* bench = GetBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no headless OpenGL ES 3.0 device");
        return;
    }
    bench->Bind();
    std::vector<std::string> paths;
    for (int i = 0; i < kFramesInARow; ++i)
        paths.push_back(bench->capturePath + "." + std::to_string(i) + ".png");
    bool failed = false;
    for (auto _ : state)
    {
        for (const std::string& path : paths)
        {
            state.PauseTiming();
            DrawFinishedFrame(*bench);
            state.ResumeTiming();
            RequestScreenshot(path, 1);
            failed = failed || !CaptureScreenshotIfPending(*bench->device, 0, 0, kWidth, kHeight);
        }
        state.PauseTiming();
        failed = failed || !WaitForScreenshotWriter();
        state.ResumeTiming();
        if (failed)
        {
            state.SkipWithError("a capture or its write failed");
            break;
        }
    }
    StoredScreenshot ended;
    while (TakeStoredScreenshot(ended))
    {
    }
    bench->Unbind();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFramesInARow);
    for (const std::string& path : paths)
        std::filesystem::remove(path);
}

void BM_Screenshot_FramesInARowReadBackPeer(benchmark::State& state)
{
    ScreenshotBench* bench = GetBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no headless OpenGL ES 3.0 device");
        return;
    }
    bench->Bind();
    std::vector<std::vector<uint8_t>> pixels(kFramesInARow, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 4u));
    std::vector<std::string> paths;
    for (int i = 0; i < kFramesInARow; ++i)
        paths.push_back(bench->peerPath + "." + std::to_string(i) + ".png");
    PeerEncoders encoders;
    bool failed = false;
    for (auto _ : state)
    {
        for (int i = 0; i < kFramesInARow && !failed; ++i)
        {
            state.PauseTiming();
            DrawFinishedFrame(*bench);
            state.ResumeTiming();
            failed = !bench->device->ReadPixels(0, 0, kWidth, kHeight, pixels[i].data());
            benchmark::DoNotOptimize(pixels[i].data());
            state.PauseTiming();
            encoders.Start(paths[i], pixels[i].data());
            state.ResumeTiming();
        }
        state.PauseTiming();
        failed = !encoders.JoinAll() || failed;
        state.ResumeTiming();
        if (failed)
        {
            state.SkipWithError("a read-back or the peer's write failed");
            break;
        }
    }
    bench->Unbind();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFramesInARow);
    for (const std::string& path : paths)
        std::filesystem::remove(path);
}

BENCHMARK(BM_Screenshot_SuperSize4CaptureAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Screenshot_PeerPngImageWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// A fixed count: each iteration also draws its frames and waits for their encoding (about 20 ms a
// frame) outside the timing, which the minimum time would not count.
BENCHMARK(BM_Screenshot_FrameCapture)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_Screenshot_FrameReadBackPeer)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_Screenshot_FramesInARowCapture)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_Screenshot_FramesInARowReadBackPeer)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);
} // namespace
