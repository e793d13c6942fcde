// Clip sampling at 100 and 1,000 curves: a streamed clip played forward at 60 frames per second
// (only the frames passed since the previous read are applied), a backward jump (the stream
// replayed from its start), dense rows and constant copies; and the four-lane streamed evaluation
// against the one-by-one path on the same clip, in the same run. Counters give ns per curve.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animator/ClipSampling.h"

using namespace tarvok::animation;

namespace
{
constexpr float kClipSeconds = 20.0f;

// curveCount curves keyed five times a second over the clip with random values and slopes,
// encoded as a streamed clip, or sampled at 30 frames per second as a dense clip, or held as constants.
struct SamplingBenchClip
{
    tarvok::memory::ChainedAllocator allocator{1 << 20};
    std::vector<AnimationCurve> curves;
    Clip* clip = nullptr;
    std::vector<float> constants;

    enum Kind
    {
        kStreamed,
        kDense,
        kConstant
    };

    SamplingBenchClip(uint32_t curveCount, Kind kind)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        curves.resize(curveCount);
        for (AnimationCurve& curve : curves)
        {
            std::vector<Keyframe> keys;
            const float offset = value(rng) * 0.1f + 0.1f; // keys of the curves at different times
            keys.push_back(Keyframe(0.0f, value(rng), value(rng), value(rng)));
            for (float t = offset; t < kClipSeconds; t += 0.2f)
                keys.push_back(Keyframe(t, value(rng), value(rng), value(rng)));
            curve.Assign(keys.data(), keys.data() + keys.size());
        }
        std::vector<const AnimationCurve*> list;
        for (const AnimationCurve& curve : curves)
            list.push_back(&curve);
        ClipCurveSet set;
        if (kind == kStreamed)
        {
            set.streamed = list.data();
            set.streamedCount = curveCount;
        }
        else if (kind == kDense)
        {
            set.dense = list.data();
            set.denseCount = curveCount;
            set.denseSampleRate = 30.0f;
            set.denseFrameCount = static_cast<int32_t>(kClipSeconds * 30.0f) + 1;
        }
        else
        {
            constants.resize(curveCount);
            for (float& c : constants)
                c = value(rng);
            set.constants = constants.data();
            set.constantCount = curveCount;
        }
        clip = BuildClip(set, allocator);
    }
};

void SetPerCurve(benchmark::State& state, uint32_t curves, int readsPerIteration = 1)
{
    state.counters["ns_per_curve"] = benchmark::Counter(static_cast<double>(state.iterations()) * curves * readsPerIteration,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RunForward(benchmark::State& state, SamplingBenchClip::Kind kind)
{
    const uint32_t curves = static_cast<uint32_t>(state.range(0));
    SamplingBenchClip bench(curves, kind);
    const uint32_t total = GetClipCurveTotal(*bench.clip);
    ClipReadState* read = NewClipReadState(*bench.clip, total, bench.allocator);
    ClipValueBuffer* buffer = NewClipValueBuffer(total, bench.allocator);
    const int frames = static_cast<int>(kClipSeconds * 60.0f);
    int frame = 0;
    for (auto _ : state)
    {
        const float time = static_cast<float>(frame) / 60.0f;
        ReadClipValues(*bench.clip, time, *read, *buffer);
        benchmark::DoNotOptimize(buffer->values[0]);
        frame = frame + 1 < frames ? frame + 1 : 0;
    }
    SetPerCurve(state, curves);
}

void BM_ClipSamplingStreamedForward(benchmark::State& state) { RunForward(state, SamplingBenchClip::kStreamed); }
void BM_ClipSamplingDenseForward(benchmark::State& state) { RunForward(state, SamplingBenchClip::kDense); }
void BM_ClipSamplingConstant(benchmark::State& state) { RunForward(state, SamplingBenchClip::kConstant); }

// Each iteration reads at 10.5 s, then jumps back to 10 s: the second read replays half the stream.
void BM_ClipSamplingStreamedBackwardJump(benchmark::State& state)
{
    const uint32_t curves = static_cast<uint32_t>(state.range(0));
    SamplingBenchClip bench(curves, SamplingBenchClip::kStreamed);
    const uint32_t total = GetClipCurveTotal(*bench.clip);
    ClipReadState* read = NewClipReadState(*bench.clip, total, bench.allocator);
    ClipValueBuffer* buffer = NewClipValueBuffer(total, bench.allocator);
    const float later = 10.5f, earlier = 10.0f;
    for (auto _ : state)
    {
        ReadClipValues(*bench.clip, later, *read, *buffer);
        ReadClipValues(*bench.clip, earlier, *read, *buffer);
        benchmark::DoNotOptimize(buffer->values[0]);
    }
    SetPerCurve(state, curves, 2);
}

// Evaluation alone (the cursor already at the time): four lanes against one by one.
template <bool kVector>
void RunStreamedEvaluation(benchmark::State& state)
{
    const uint32_t curves = static_cast<uint32_t>(state.range(0));
    SamplingBenchClip bench(curves, SamplingBenchClip::kStreamed);
    ClipReadState* read = NewClipReadState(*bench.clip, curves, bench.allocator);
    std::vector<float> values(curves);
    const float time = 7.3f;
    for (auto _ : state)
    {
        if constexpr (kVector)
            StreamedClipReadAll(bench.clip->m_StreamedClip, read->cache, time, values.data());
        else
            StreamedClipReadAllScalar(bench.clip->m_StreamedClip, read->cache, time, values.data());
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    SetPerCurve(state, curves);
}
void BM_ClipSamplingStreamedEvaluateVector(benchmark::State& state) { RunStreamedEvaluation<true>(state); }
void BM_ClipSamplingStreamedEvaluateScalar(benchmark::State& state) { RunStreamedEvaluation<false>(state); }

// Forward playback through each path.
template <bool kVector>
void RunStreamedForwardPath(benchmark::State& state)
{
    const uint32_t curves = static_cast<uint32_t>(state.range(0));
    SamplingBenchClip bench(curves, SamplingBenchClip::kStreamed);
    ClipReadState* read = NewClipReadState(*bench.clip, curves, bench.allocator);
    std::vector<float> values(curves);
    const int frames = static_cast<int>(kClipSeconds * 60.0f);
    int frame = 0;
    for (auto _ : state)
    {
        const float time = static_cast<float>(frame) / 60.0f;
        if constexpr (kVector)
            StreamedClipReadAll(bench.clip->m_StreamedClip, read->cache, time, values.data());
        else
            StreamedClipReadAllScalar(bench.clip->m_StreamedClip, read->cache, time, values.data());
        benchmark::DoNotOptimize(values.data());
        frame = frame + 1 < frames ? frame + 1 : 0;
    }
    SetPerCurve(state, curves);
}
void BM_ClipSamplingStreamedForwardVector(benchmark::State& state) { RunStreamedForwardPath<true>(state); }
void BM_ClipSamplingStreamedForwardScalar(benchmark::State& state) { RunStreamedForwardPath<false>(state); }
} // namespace

BENCHMARK(BM_ClipSamplingStreamedForward)->Arg(100)->Arg(1000);
BENCHMARK(BM_ClipSamplingStreamedBackwardJump)->Arg(100)->Arg(1000);
BENCHMARK(BM_ClipSamplingDenseForward)->Arg(100)->Arg(1000);
BENCHMARK(BM_ClipSamplingConstant)->Arg(100)->Arg(1000);
BENCHMARK(BM_ClipSamplingStreamedEvaluateVector)->Arg(100)->Arg(1000);
BENCHMARK(BM_ClipSamplingStreamedEvaluateScalar)->Arg(100)->Arg(1000);
BENCHMARK(BM_ClipSamplingStreamedForwardVector)->Arg(100)->Arg(1000);
BENCHMARK(BM_ClipSamplingStreamedForwardScalar)->Arg(100)->Arg(1000);
