// ETC2 decoding of a 2048x2048 level (262,144 blocks, 2 MB in, 16 MB out): the texture upload's
// software decoder against Mesa, which decodes ETC2 itself, sampling the same texture in the same
// run. The blocks are random (every ETC2 mode occurs). The peer's time is what the driver takes to
// turn the blocks into the same RGBA bytes in memory: glCompressedTexImage2D (where Mesa decodes),
// one texel-for-texel draw into an RGBA8 framebuffer and the read-back
// (Runtime/GraphicsDevice/GLES/Tests/CompressedTextureSampler.h); the draw and read-back are part
// of getting the pixels where the engine's decoder puts them. MesaUploadPeer times the upload alone
// (where Mesa decodes): the like-for-like row. The counter max_difference is the largest channel
// difference between the two (0: the same pixels).
//
// Runs on the real Mesa driver, headless (its own display surface, ES 3.0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include <GLES3/gl3.h>

#include "Benchmarks/KeptGLBench.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GLES/Tests/CompressedTextureSampler.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

namespace
{
constexpr int kEtcSize = 2048;

struct Etc2Bench
{
    DisplaySurface surface;
    CompressedTextureSampler sampler;
    std::vector<uint8_t> blocks;
    std::vector<uint8_t> pixels;
    int maxDifference = 0;

    bool Create()
    {
        DisplaySurface::Options options;
        options.width = options.height = 64;
        if (!surface.Create(options))
        {
            ORVEL_ERROR("%s", surface.GetError().c_str());
            return false;
        }
        if (!sampler.Create())
        {
            ORVEL_ERROR("%s", sampler.GetError().c_str());
            return false;
        }
        blocks.resize(ComputeTextureSize(kEtcSize, kEtcSize, kTexFormatETC2_RGB));
        pixels.resize(static_cast<size_t>(kEtcSize) * kEtcSize * 4);
        std::mt19937 engine(2048);
        for (uint8_t& b : blocks)
            b = static_cast<uint8_t>(engine());
        DecompressNativeTextureFormat(kTexFormatETC2_RGB, kEtcSize, kEtcSize, blocks.data(), blocks.size(), kEtcSize, kEtcSize,
                                      pixels.data());
        const std::vector<uint8_t> driver = sampler.Sample(GL_COMPRESSED_RGB8_ETC2, blocks.data(), blocks.size(), kEtcSize, kEtcSize);
        if (driver.size() != pixels.size())
        {
            ORVEL_ERROR("Mesa did not sample the ETC2 texture: %s", sampler.GetError().c_str());
            return false;
        }
        for (size_t i = 0; i < pixels.size(); ++i)
            maxDifference = std::max(maxDifference, std::abs(int(pixels[i]) - int(driver[i])));
        return true;
    }
};

void SetEtc2Counters(benchmark::State& state, const Etc2Bench& bench)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bench.blocks.size()));
    state.counters["max_difference"] = bench.maxDifference;
}

void BM_Etc2Decode_Engine(benchmark::State& state)
{
    Etc2Bench* bench = GetKeptGLBench<Etc2Bench>();
    if (bench == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(kTexFormatETC2_RGB, kEtcSize, kEtcSize, bench->blocks.data(), bench->blocks.size(), kEtcSize, kEtcSize,
                                      bench->pixels.data());
        benchmark::DoNotOptimize(bench->pixels.data());
        benchmark::ClobberMemory();
    }
    SetEtc2Counters(state, *bench);
}
BENCHMARK(BM_Etc2Decode_Engine)->Unit(benchmark::kMillisecond);

void BM_Etc2Decode_MesaPeer(benchmark::State& state)
{
    Etc2Bench* bench = GetKeptGLBench<Etc2Bench>();
    if (bench == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    for (auto _ : state)
    {
        std::vector<uint8_t> driver = bench->sampler.Sample(GL_COMPRESSED_RGB8_ETC2, bench->blocks.data(), bench->blocks.size(), kEtcSize,
                                                            kEtcSize);
        benchmark::DoNotOptimize(driver.data());
        benchmark::ClobberMemory();
    }
    SetEtc2Counters(state, *bench);
}
BENCHMARK(BM_Etc2Decode_MesaPeer)->Unit(benchmark::kMillisecond);

// Mesa's upload alone: the same level given again to one texture by glCompressedTexImage2D, which
// on llvmpipe (no ETC2 in the sampler) decodes the blocks into its own RGBA copy; glFinish ends each
// one. No draw and no read-back: the like-for-like peer of the engine's decode.
void BM_Etc2Decode_MesaUploadPeer(benchmark::State& state)
{
    Etc2Bench* bench = GetKeptGLBench<Etc2Bench>();
    if (bench == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLsizei size = static_cast<GLsizei>(bench->blocks.size());
    for (auto _ : state)
    {
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, kEtcSize, kEtcSize, 0, size, bench->blocks.data());
        glFinish();
    }
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    if (error != GL_NO_ERROR)
        state.SkipWithError("glCompressedTexImage2D failed");
    SetEtc2Counters(state, *bench);
}
BENCHMARK(BM_Etc2Decode_MesaUploadPeer)->Unit(benchmark::kMillisecond);
} // namespace
