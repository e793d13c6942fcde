// DXT5 decoding of a 2048x2048 level (262,144 blocks, 4 MB in, 16 MB out): the texture upload's
// fallback decoder against libsquish's DecompressImage on the same blocks, in the same run. The
// blocks are random (every end-point order and index occurs). The counter max_difference is the
// largest channel difference between the two decoders' pixels (their interpolation rounding
// differs by design; both give RGBA bytes). libsquish decodes with OpenMP threads; it is held to
// one thread here so that both run single-threaded, as the upload's decoder does.
#include <benchmark/benchmark.h>

#include <squish.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

namespace
{
constexpr int kDxtSize = 2048;

struct DxtData
{
    std::vector<uint8_t> blocks;
    std::vector<uint8_t> pixels;
    int maxDifference = 0;

    DxtData()
        : blocks(ComputeTextureSize(kDxtSize, kDxtSize, kTexFormatDXT5)), pixels(static_cast<size_t>(kDxtSize) * kDxtSize * 4)
    {
        using SetThreadCount = void (*)(int);
        if (auto setThreads = reinterpret_cast<SetThreadCount>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
            setThreads(1);
        std::mt19937 engine(2048);
        for (uint8_t& b : blocks)
            b = static_cast<uint8_t>(engine());
        std::vector<uint8_t> ours(pixels.size());
        std::vector<uint8_t> theirs(pixels.size());
        DecompressNativeTextureFormat(kTexFormatDXT5, kDxtSize, kDxtSize, blocks.data(), blocks.size(), kDxtSize, kDxtSize,
                                      ours.data());
        squish::DecompressImage(theirs.data(), kDxtSize, kDxtSize, blocks.data(), squish::kDxt5);
        for (size_t i = 0; i < ours.size(); ++i)
            maxDifference = std::max(maxDifference, std::abs(int(ours[i]) - int(theirs[i])));
    }
};

DxtData& Data()
{
    static DxtData s_Data;
    return s_Data;
}

void SetDxtCounters(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().blocks.size()));
    state.counters["max_difference"] = Data().maxDifference;
}

void BM_DxtDecode_Engine(benchmark::State& state)
{
    DxtData& data = Data();
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(kTexFormatDXT5, kDxtSize, kDxtSize, data.blocks.data(), data.blocks.size(), kDxtSize, kDxtSize,
                                      data.pixels.data());
        benchmark::DoNotOptimize(data.pixels.data());
        benchmark::ClobberMemory();
    }
    SetDxtCounters(state);
}
BENCHMARK(BM_DxtDecode_Engine)->Unit(benchmark::kMillisecond);

void BM_DxtDecode_SquishPeer(benchmark::State& state)
{
    DxtData& data = Data();
    for (auto _ : state)
    {
        squish::DecompressImage(data.pixels.data(), kDxtSize, kDxtSize, data.blocks.data(), squish::kDxt5);
        benchmark::DoNotOptimize(data.pixels.data());
        benchmark::ClobberMemory();
    }
    SetDxtCounters(state);
}
BENCHMARK(BM_DxtDecode_SquishPeer)->Unit(benchmark::kMillisecond);
} // namespace
