// Keyword-variant selection of a shader-language program with 256 variants (every subset of eight
// keywords), as a pass apply asks for it once per draw:
//   - cached: the same mask every time, and a rotating set of 64 masks (the cache's hits);
//   - uncached: a fresh mask every time (scoring all 256 variants, then storing the answer), and
//     the all-keywords mask, which the cache never holds (scoring alone).
// The peers are the same cache on std::unordered_map (cached rows) and a bare scoring loop over
// the masks (uncached rows; a bound, as it keeps no cache).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"

namespace
{
constexpr int kVariantKeywords = 8;
constexpr int kVariantCount = 1 << kVariantKeywords; // 256
constexpr int kRotatingMasks = 64;
constexpr int kFirstKeyword = 19;                     // above the built-in keywords
constexpr int kFreshMasksPerProgram = 1 << 10;        // then a new program, so the cache stays small

// A device program that says it works, so every variant is kept.
class BenchmarkGpuProgram final : public GpuProgramGL
{
public:
    BenchmarkGpuProgram()
    {
        m_Kind = kGpuProgramKindGLSLES;
        m_NotSupported = false;
    }
    void ApplyKindSpecific(int) override {}
};

Quillan::KeywordMask VariantMask(int variant)
{
    return static_cast<Quillan::KeywordMask>(variant) << kFirstKeyword;
}

struct ProgramRelease
{
    void operator()(Quillan::Program* program) const { program->Release(); }
};
using ProgramPtr = std::unique_ptr<Quillan::Program, ProgramRelease>;

ProgramPtr MakeProgram()
{
    ProgramPtr program(new Quillan::Program(Quillan::kProgramSlotVertex, -1));
    for (int variant = 0; variant < kVariantCount; ++variant)
        program->AddSubProgram(new Quillan::SubProgram(new BenchmarkGpuProgram(), true), VariantMask(variant));
    return program;
}

// Requested masks: some of the variant keywords plus keywords no variant has (light and shadow
// keywords of the draw), so that scores differ.
std::vector<Quillan::KeywordMask> RotatingMasks()
{
    std::vector<Quillan::KeywordMask> masks;
    for (int i = 0; i < kRotatingMasks; ++i)
        masks.push_back(VariantMask((i * 37) & (kVariantCount - 1)) | (Quillan::KeywordMask(1) << (i % 19)));
    return masks;
}

Quillan::KeywordMask FreshMask(uint64_t counter)
{
    // The counter's bits spread above the variant keywords, so every mask is new to the cache.
    return VariantMask(static_cast<int>(counter * 11) & (kVariantCount - 1)) | ((counter + 1) << (kFirstKeyword + kVariantKeywords));
}

// --- Ours ---
void BM_VariantSelect_CachedSameMask(benchmark::State& state)
{
    ProgramPtr program = MakeProgram();
    const Quillan::KeywordMask mask = RotatingMasks()[5];
    for (auto _ : state)
        benchmark::DoNotOptimize(program->GetMatchingSubProgram(mask));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariantSelect_CachedSameMask);

void BM_VariantSelect_CachedRotating(benchmark::State& state)
{
    ProgramPtr program = MakeProgram();
    const std::vector<Quillan::KeywordMask> masks = RotatingMasks();
    for (Quillan::KeywordMask mask : masks)
        program->GetMatchingSubProgram(mask);
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(program->GetMatchingSubProgram(masks[next]));
        next = (next + 1) & (kRotatingMasks - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariantSelect_CachedRotating);

void BM_VariantSelect_UncachedFreshMask(benchmark::State& state)
{
    ProgramPtr program = MakeProgram();
    uint64_t counter = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(program->GetMatchingSubProgram(FreshMask(counter)));
        if (++counter % kFreshMasksPerProgram == 0)
        {
            state.PauseTiming();
            program = MakeProgram();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariantSelect_UncachedFreshMask);

void BM_VariantSelect_UncachedAllKeywords(benchmark::State& state)
{
    ProgramPtr program = MakeProgram();
    const Quillan::KeywordMask all = ~Quillan::KeywordMask(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(program->GetMatchingSubProgram(all));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariantSelect_UncachedAllKeywords);

// --- Peers ---
// The best variant of a mask by the same score, over the masks alone; built with the same
// popcnt clone as the engine's scoring, so that both count bits with the instruction.
__attribute__((target_clones("popcnt", "default"))) int ScoreAll(const std::vector<Quillan::KeywordMask>& variants, Quillan::KeywordMask requested)
{
    int best = -1;
    int bestScore = 0;
    for (size_t i = 0; i < variants.size(); ++i)
    {
        const int score = std::popcount(requested & variants[i]) - 16 * std::popcount(variants[i] & ~requested);
        if (best < 0 || score > bestScore)
        {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

std::vector<Quillan::KeywordMask> VariantMasks()
{
    std::vector<Quillan::KeywordMask> masks;
    for (int variant = 0; variant < kVariantCount; ++variant)
        masks.push_back(VariantMask(variant));
    return masks;
}

void BM_VariantSelectPeer_UnorderedMapRotating(benchmark::State& state)
{
    const std::vector<Quillan::KeywordMask> variants = VariantMasks();
    const std::vector<Quillan::KeywordMask> masks = RotatingMasks();
    std::unordered_map<Quillan::KeywordMask, int> cache;
    for (Quillan::KeywordMask mask : masks)
        cache.emplace(mask, ScoreAll(variants, mask));
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.find(masks[next])->second);
        next = (next + 1) & (kRotatingMasks - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariantSelectPeer_UnorderedMapRotating);

void BM_VariantSelectPeer_ScoringLoop(benchmark::State& state)
{
    const std::vector<Quillan::KeywordMask> variants = VariantMasks();
    uint64_t counter = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ScoreAll(variants, FreshMask(counter++)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariantSelectPeer_ScoringLoop);
} // namespace
