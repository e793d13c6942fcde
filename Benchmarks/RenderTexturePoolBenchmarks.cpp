// The temporary render-texture pool against making every render target afresh, in the same run, on
// the real Mesa driver (the frame benchmarks' headless ES 3.0 device).
//
// One iteration is 1,000 frames; each frame takes 8 render targets of varying sizes (a frame's
// sizes come from a table of 12 by the frame number, so that neighbouring frames ask for
// different sets, as image filters and shadow maps of several cameras do), makes each the active
// target (which creates its device surfaces), clears it and gives it back; glFinish ends the run.
// - pool: RenderBufferManager::GetTempBuffer / ReleaseTempBuffer, with the player loop's
//   GarbageCollect(15) at the end of each frame.
// - afresh (the peer): a new RenderTexture per target, created, cleared, released and destroyed.
// Counters (per iteration): pool_hits (requests answered with a given-back texture), targets_made
// (render textures whose surfaces were created) and gl_surfaces_created (their colour and depth
// surfaces, the GL textures and renderbuffers made for them).
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <string>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Benchmarks/FrameBenchDevice.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace RenderTexturePoolBench
{
constexpr int kFrames = 1000;
constexpr int kTargetsPerFrame = 8;
struct TargetSize
{
    int width, height;
};
constexpr TargetSize kSizes[12] = {{256, 256}, {128, 128}, {512, 256}, {64, 64},  {256, 128}, {128, 64},
                                   {32, 32},   {512, 512}, {96, 96},   {192, 108}, {64, 256}, {16, 16}};

TargetSize SizeOf(int frame, int target) { return kSizes[(frame / 3 + target * 5) % 12]; }

const float kClearColor[4] = {0.2f, 0.3f, 0.4f, 1.0f};

// The device made current for the row, the back buffer the target again afterwards.
struct RowDevice
{
    explicit RowDevice(const FrameBenchDevice& device) : m_Device(device)
    {
        MakeBenchSurfaceCurrent(*device.surface);
        device.surface->BindBackBuffer();
        SetGfxDevice(device.device);
        device.device->InvalidateState();
    }
    ~RowDevice()
    {
        RenderTexture::SetActive(nullptr);
        m_Device.surface->BindBackBuffer();
    }
    const FrameBenchDevice& m_Device;
};

void DrawInto(RenderTexture* texture)
{
    RenderTexture::SetActive(texture);
    ClearActiveRenderTarget(kGfxClearAll, kClearColor, 1.0f, 0);
}

// The frame device for a row, the engine objects started; null (the row skipped) without one.
const FrameBenchDevice* GetPoolRowDevice(benchmark::State& state)
{
    EnsureEngineObjectsStarted();
    std::string error;
    const FrameBenchDevice* device = GetFrameBenchDevice(error);
    if (device == nullptr)
        state.SkipWithError(error.c_str());
    return device;
}

void BM_RenderTexturePool_Frames(benchmark::State& state)
{
    const FrameBenchDevice* device = GetPoolRowDevice(state);
    if (device == nullptr)
        return;
    RowDevice row(*device);
    int hits = 0;
    int made = 0;
    for (auto _ : state)
    {
        RenderBufferManager pool;
        std::vector<RenderTexture*> taken;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int target = 0; target < kTargetsPerFrame; ++target)
            {
                const TargetSize size = SizeOf(frame, target);
                RenderTexture* texture = pool.GetTempBuffer(size.width, size.height, kDepthFormat16, kRTFormatARGB32, 0);
                const bool fresh = !texture->IsCreated();
                DrawInto(texture);
                made += fresh ? 1 : 0;
                taken.push_back(texture);
            }
            for (RenderTexture* texture : taken)
                pool.ReleaseTempBuffer(texture);
            taken.clear();
            pool.GarbageCollect(15);
        }
        RenderTexture::SetActive(nullptr);
        glFinish();
        hits += pool.GetReusedCount();
        state.PauseTiming();
        pool.Cleanup();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["pool_hits"] = hits / iterations;
    state.counters["targets_made"] = made / iterations;
    state.counters["gl_surfaces_created"] = 2.0 * made / iterations;
}

void BM_RenderTexturePool_AfreshPeer(benchmark::State& state)
{
    const FrameBenchDevice* device = GetPoolRowDevice(state);
    if (device == nullptr)
        return;
    RowDevice row(*device);
    int made = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int target = 0; target < kTargetsPerFrame; ++target)
            {
                const TargetSize size = SizeOf(frame, target);
                auto* texture =
                    static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
                texture->Reset();
                texture->SetWidth(size.width);
                texture->SetHeight(size.height);
                texture->SetDepthFormat(kDepthFormat16);
                texture->SetColorFormat(kRTFormatARGB32);
                texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
                DrawInto(texture);
                RenderTexture::SetActive(nullptr);
                ++made;
                Object::DestroySingleObject(texture);
            }
        }
        glFinish();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["pool_hits"] = 0;
    state.counters["targets_made"] = made / iterations;
    state.counters["gl_surfaces_created"] = 2.0 * made / iterations;
}

BENCHMARK(BM_RenderTexturePool_Frames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderTexturePool_AfreshPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace RenderTexturePoolBench
