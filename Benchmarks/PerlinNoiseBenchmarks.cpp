// Two-dimensional Perlin noise over 1,000,000 points against a plain reference: the published
// three-dimensional improved noise (floor, double precision, z = 0) over the same permutation.
// Also the procedural kit rendering a 1024 x 1024 noise-and-blend output (its cost per output).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Procedural/ProceduralGraph.h"
#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Meshes/Noise/PerlinNoise.h"

namespace
{
constexpr int kSide = 1000; // 1000 x 1000 points

// Rises from 0 to 1 with zero first and second derivatives at both ends, so neighbouring cells
// join smoothly. At t = 0.5 it gives 0.125 * 4 = 0.5.
double ReferenceFade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// The weight comes first, unlike std::lerp, where it is last.
double ReferenceLerp(double t, double a, double b)
{
    return a + t * (b - a);
}

// The low four bits choose two axes and their signs, which replaces a dot product with a gradient
// vector. Hash 5 picks x and z; bit 0 is set and bit 1 clear, so the result is -x + z.
double ReferenceGrad(int hash, double x, double y, double z)
{
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

double ReferenceNoise(double x, double y, double z)
{
    const int* p = kPerlinPermutation;
    // Taking the floor before the mask makes negative coordinates wrap properly: -0.3 floors to
    // -1, which becomes cell 255. These indices must be taken before x, y and z are reduced to
    // fractions below.
    const int X = int(std::floor(x)) & 255, Y = int(std::floor(y)) & 255, Z = int(std::floor(z)) & 255;
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = ReferenceFade(x), v = ReferenceFade(y), w = ReferenceFade(z);
    // The sums are not masked again. With table values up to 255, an index can reach 255 + 255 + 1
    // = 511, so the permutation needs 512 entries.
    const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
    const int B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    // Blends the eight corners along x, then y, then z. At z = 0 the weight w is 0, so the second
    // half is still computed but adds nothing.
    return ReferenceLerp(w,
                         ReferenceLerp(v, ReferenceLerp(u, ReferenceGrad(p[AA], x, y, z), ReferenceGrad(p[BA], x - 1, y, z)),
                                       ReferenceLerp(u, ReferenceGrad(p[AB], x, y - 1, z), ReferenceGrad(p[BB], x - 1, y - 1, z))),
                         ReferenceLerp(v, ReferenceLerp(u, ReferenceGrad(p[AA + 1], x, y, z - 1), ReferenceGrad(p[BA + 1], x - 1, y, z - 1)),
                                       ReferenceLerp(u, ReferenceGrad(p[AB + 1], x, y - 1, z - 1), ReferenceGrad(p[BB + 1], x - 1, y - 1, z - 1))));
}

void BM_PerlinNoise2D(benchmark::State& state)
{
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                sum += PerlinNoise2D(i * 0.0371f, j * 0.0419f);
        // Using the sum keeps the compiler from removing the noise calls.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PerlinNoise2D)->Unit(benchmark::kMillisecond);

// The coordinates are the same float products as in the row above, widened to double on the call,
// so both rows sample the same points.
void BM_PerlinNoise2DReference(benchmark::State& state)
{
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                sum += ReferenceNoise(i * 0.0371f, j * 0.0419f, 0.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PerlinNoise2DReference)->Unit(benchmark::kMillisecond);

// One 1024 x 1024 output of noise (4 octaves) blended with a gradient, top level only.
void BM_ProceduralKitNoiseBlend1024(benchmark::State& state)
{
    SubstanceAssemblyWriter writer;
    writer.AddInput(1, "$outputsize", 8, 10, 10);
    const uint32_t noise = writer.AddNoise(8.0f, 4, 0.0f);
    const float from[4] = {0.1f, 0.2f, 0.3f, 1}, to[4] = {0.9f, 0.7f, 0.5f, 1};
    const uint32_t gradient = writer.AddGradient(from, to, 1);
    // The output number 10 is repeated in the channel descriptions and in the output selection,
    // and the three must agree.
    writer.AddOutput(10, writer.AddBlend(noise, gradient, 0.5f));
    const std::vector<uint8_t> assembly = writer.Write();

    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    SubstanceContext* engine = nullptr;
    SubstanceHandle* handle = nullptr;
    substanceLinkerContextInit(&context, kSubstanceApiVersion, kSubstanceEngineTarget);
    substanceLinkerHandleInit(&linker, context);
    substanceContextInit(&engine, kSubstanceEngineTarget);
    substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size());
    SubstanceChannelsDesc desc = {};
    for (uint32_t c = 0; c < 4; ++c)
        desc.channels[c] = {10, c, 0.0f, 0.0f};
    uint32_t id = 0;
    substanceLinkerHandleDeclareOutput(linker, &id, kSubstanceFormatRGBA8, 1, kSubstanceLayoutLevelsInOrder, &desc);
    substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, 10);
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    substanceLinkerHandleLink(linker, &bytes, &count);
    // Rounds up to whole 32-bit words, so 10 bytes take 3 words and the copy is aligned for them.
    // The exact byte count is still what the handle receives.
    std::vector<uint32_t> linked((count + 3) / 4);
    std::memcpy(linked.data(), bytes, count);
    if (substanceHandleInit(&handle, engine, linked.data(), count, 0) != kSubstanceOK)
    {
        state.SkipWithError("the kit refused the benchmark graph");
        return;
    }
    SubstanceOutputDesc out;
    substanceHandleGetOutputDesc(handle, id, &out);
    // Sized from the output description, which is available only once the handle exists, and
    // allocated outside the timed loop.
    std::vector<uint8_t> pixels(out.byteCount);
    for (auto _ : state)
    {
        substanceHandleRenderOutput(handle, id, pixels.data(), pixels.size());
        benchmark::DoNotOptimize(pixels.data());
    }
    // Each handle is released before the context it was created from.
    substanceHandleRelease(handle);
    substanceContextRelease(engine);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
}
BENCHMARK(BM_ProceduralKitNoiseBlend1024)->Unit(benchmark::kMillisecond);
} // namespace
