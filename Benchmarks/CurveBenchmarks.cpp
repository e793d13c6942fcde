// Keyframe curve and gradient evaluation. There is no peer implementation to race: the rows that
// matter are each curve's cached path (times moving forward inside a segment, as a clip plays)
// against its uncached path (random times over many segments: a miss, a neighbour or binary
// search and the coefficients of a new segment on every call).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/Gradient.h"

namespace
{
constexpr int kRandomTimes = 4096; // a power of two, indexed with a mask

template <class T>
T RandomValue(std::mt19937& rng);

template <>
float RandomValue<float>(std::mt19937& rng)
{
    return std::uniform_real_distribution<float>(-10.0f, 10.0f)(rng);
}

template <>
Quaternionf RandomValue<Quaternionf>(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return Quaternionf(unit(rng), unit(rng), unit(rng), unit(rng));
}

// keyCount keys one time unit apart with random values and slopes.
template <class T>
AnimationCurveTpl<T> MakeCurve(int keyCount)
{
    std::mt19937 rng(42);
    AnimationCurveTpl<T> curve;
    for (int i = 0; i < keyCount; ++i)
        curve.AddKey(KeyframeTpl<T>(static_cast<float>(i), RandomValue<T>(rng), RandomValue<T>(rng),
                                    RandomValue<T>(rng)));
    return curve;
}

std::vector<float> RandomTimes(float range)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> time(0.0f, range);
    std::vector<float> times(kRandomTimes);
    for (float& t : times)
        t = time(rng);
    return times;
}

// 256 steps per segment: one miss (a neighbour step) and 255 hits per key.
constexpr float kForwardStep = 1.0f / 256.0f;

void BM_FloatCurveCached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve<float>(keyCount);
    const float end = static_cast<float>(keyCount - 1);
    float t = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t += kForwardStep;
        if (t >= end)
            t = 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FloatCurveUncached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve<float>(keyCount);
    const std::vector<float> times = RandomTimes(static_cast<float>(keyCount - 1));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(times[i]));
        i = (i + 1) & (kRandomTimes - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Repeat wrapping: times far past the keys, each call shifting into a random repetition.
void BM_FloatCurveRepeatUncached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve<float>(keyCount);
    curve.SetPostInfinity(kScriptWrapRepeat);
    std::vector<float> times = RandomTimes(static_cast<float>(keyCount - 1) * 50.0f);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(times[i]));
        i = (i + 1) & (kRandomTimes - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_QuaternionCurveCached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    QuaternionCurve curve = MakeCurve<Quaternionf>(keyCount);
    const float end = static_cast<float>(keyCount - 1);
    float t = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.EvaluateClamp(t));
        t += kForwardStep;
        if (t >= end)
            t = 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_QuaternionCurveUncached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    QuaternionCurve curve = MakeCurve<Quaternionf>(keyCount);
    const std::vector<float> times = RandomTimes(static_cast<float>(keyCount - 1));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.EvaluateClamp(times[i]));
        i = (i + 1) & (kRandomTimes - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

Gradient MakeGradient()
{
    const GradientColorKey colors[] = {{ColorRGBAf(1, 0, 0), 0.0f},    {ColorRGBAf(1, 1, 0), 0.2f},
                                       {ColorRGBAf(0, 1, 0), 0.4f},    {ColorRGBAf(0, 1, 1), 0.6f},
                                       {ColorRGBAf(0, 0, 1), 0.8f},    {ColorRGBAf(1, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.2f, 0.3f}, {0.9f, 0.7f}, {0.0f, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colors, 6, alphas, 4);
    return gradient;
}

void BM_GradientEvaluate(benchmark::State& state)
{
    const Gradient gradient = MakeGradient();
    const std::vector<float> times = RandomTimes(1.0f);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(gradient.Evaluate(times[i]));
        i = (i + 1) & (kRandomTimes - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GradientBuildMergedTable(benchmark::State& state)
{
    const Gradient gradient = MakeGradient();
    GradientMergedTable table;
    for (auto _ : state)
    {
        gradient.BuildMergedTable(table);
        benchmark::DoNotOptimize(table.count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_FloatCurveCached)->Arg(8)->Arg(1024);
BENCHMARK(BM_FloatCurveUncached)->Arg(8)->Arg(1024);
BENCHMARK(BM_FloatCurveRepeatUncached)->Arg(8)->Arg(1024);
BENCHMARK(BM_QuaternionCurveCached)->Arg(8)->Arg(1024);
BENCHMARK(BM_QuaternionCurveUncached)->Arg(8)->Arg(1024);
BENCHMARK(BM_GradientEvaluate);
BENCHMARK(BM_GradientBuildMergedTable);
