// Keyframe curve and gradient evaluation. Each curve's cached path (times moving forward inside a
// segment, as a clip plays) is set against its uncached path (random times over many segments: a
// miss, a neighbour or binary search and the coefficients of a new segment on every call), and
// both against a straightforward evaluation of the same keys (BM_*Reference: a binary search over
// the key times and the Hermite polynomial from the two keys, nothing cached; for the gradient a
// linear scan and a float blend, ReferenceGradient.h), the peer a curve class has to beat.
// AnimationCurve.Evaluate through the script binding (a managed loop of 1,000,000 calls) is set
// against the same 1,000,000 calls of the native evaluation and of the reference, over the same
// keys and times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Benchmarks/ReferenceGradient.h"
#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/Gradient.h"
#include "Runtime/Mono/AnimationCurveBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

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

// The plain evaluation of a clamped Hermite curve over keys sorted by time: the peer.
template <class T>
struct ReferenceCurve
{
    std::vector<KeyframeTpl<T>> keys;

    T Evaluate(float time) const
    {
        if (time <= keys.front().time)
            return keys.front().value;
        if (time >= keys.back().time)
            return keys.back().value;
        const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                            [](float t, const KeyframeTpl<T>& key) { return t < key.time; });
        const KeyframeTpl<T>& k1 = *after;
        const KeyframeTpl<T>& k0 = *(after - 1);
        const float dx = k1.time - k0.time;
        const float t = (time - k0.time) / dx;
        const float t2 = t * t;
        const float t3 = t2 * t;
        const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
        const float h10 = t3 - 2.0f * t2 + t;
        const float h01 = -2.0f * t3 + 3.0f * t2;
        const float h11 = t3 - t2;
        return Combine(k0.value * h00, k0.outSlope * (h10 * dx), k1.value * h01, k1.inSlope * (h11 * dx));
    }

    static T Combine(const T& a, const T& b, const T& c, const T& d) { return a + b + c + d; }
};

template <class T>
ReferenceCurve<T> MakeReferenceCurve(int keyCount)
{
    const AnimationCurveTpl<T> curve = MakeCurve<T>(keyCount);
    ReferenceCurve<T> reference;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        reference.keys.push_back(curve.GetKey(i));
    return reference;
}

// 256 steps per segment: one miss (a neighbour step) and 255 hits per key.
constexpr float kForwardStep = 1.0f / 256.0f;

// The two ways the rows sample a curve, over any evaluation: times moving forward by a step that
// crosses a key every 256 calls, and random times over the whole key range.
template <class Evaluate>
void RunForward(benchmark::State& state, int keyCount, Evaluate evaluate)
{
    const float end = static_cast<float>(keyCount - 1);
    float t = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(evaluate(t));
        t += kForwardStep;
        if (t >= end)
            t = 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Evaluate>
void RunRandom(benchmark::State& state, const std::vector<float>& times, Evaluate evaluate)
{
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(evaluate(times[i]));
        i = (i + 1) & (kRandomTimes - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FloatCurveCached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve<float>(keyCount);
    RunForward(state, keyCount, [&](float t) { return curve.Evaluate(t); });
}

void BM_FloatCurveUncached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve<float>(keyCount);
    RunRandom(state, RandomTimes(static_cast<float>(keyCount - 1)), [&](float t) { return curve.Evaluate(t); });
}

// Repeat wrapping: times far past the keys, each call shifting into a random repetition.
void BM_FloatCurveRepeatUncached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve<float>(keyCount);
    curve.SetPostInfinity(kScriptWrapRepeat);
    RunRandom(state, RandomTimes(static_cast<float>(keyCount - 1) * 50.0f), [&](float t) { return curve.Evaluate(t); });
}

void BM_QuaternionCurveCached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    QuaternionCurve curve = MakeCurve<Quaternionf>(keyCount);
    RunForward(state, keyCount, [&](float t) { return curve.EvaluateClamp(t); });
}

void BM_QuaternionCurveUncached(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    QuaternionCurve curve = MakeCurve<Quaternionf>(keyCount);
    RunRandom(state, RandomTimes(static_cast<float>(keyCount - 1)), [&](float t) { return curve.EvaluateClamp(t); });
}

template <class T>
void BM_CurveReferenceForward(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    const ReferenceCurve<T> curve = MakeReferenceCurve<T>(keyCount);
    RunForward(state, keyCount, [&](float t) { return curve.Evaluate(t); });
}

template <class T>
void BM_CurveReferenceRandom(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    const ReferenceCurve<T> curve = MakeReferenceCurve<T>(keyCount);
    RunRandom(state, RandomTimes(static_cast<float>(keyCount - 1)), [&](float t) { return curve.Evaluate(t); });
}

// --- AnimationCurve.Evaluate through the binding: one iteration is 1,000,000 calls ---

constexpr int kBindingCalls = 1000000;
constexpr int kBindingKeys = 8;

// The loop of the managed row, in C++: forward by kForwardStep, back to 0 at the last key.
template <class Evaluate>
float EvaluateForward(Evaluate evaluate)
{
    const float end = static_cast<float>(kBindingKeys - 1);
    float sum = 0.0f;
    float t = 0.0f;
    for (int i = 0; i < kBindingCalls; ++i)
    {
        sum += evaluate(t);
        t += kForwardStep;
        if (t >= end)
            t = 0.0f;
    }
    return sum;
}

void BM_AnimationCurveEvaluate_Binding(benchmark::State& state)
{
    MonoManager& manager = EnsureScriptWorldForBenchmarks();
    MonoClass* targets =
        ToMonoClass(manager.GetMonoClass("AnimationCurveBindingTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
    MonoMethod* loop = targets != nullptr ? mono_class_get_method_from_name(targets, "EvaluateForward", 4) : nullptr;
    ScriptingClass* curveClass = GetLoadedEngineModuleClass("OrvelEngine", "AnimationCurve");
    if (loop == nullptr || curveClass == nullptr)
    {
        state.SkipWithError("the curve binding benchmark's targets are missing");
        return;
    }
    MonoObject* curve = ToMonoObject(ScriptingInstantiateObject(curveClass));
    mono_runtime_object_init(curve);
    const ScriptingGCHandle handle = ScriptingGCHandleNewPinned(curve);
    AnimationCurve* native = GetScriptAnimationCurve(curve);
    if (native == nullptr)
    {
        state.SkipWithError("the managed curve holds no engine curve");
        ScriptingGCHandleFree(handle);
        return;
    }
    *native = MakeCurve<float>(kBindingKeys);
    float end = static_cast<float>(kBindingKeys - 1);
    float step = kForwardStep;
    int count = kBindingCalls;
    void* arguments[] = {curve, &end, &step, &count};
    const float expected = EvaluateForward([&](float t) { return native->Evaluate(t); });
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(loop, nullptr, arguments, &thrown);
    // The managed loop may add in a wider precision than the C++ one: the sums agree closely.
    if (thrown != nullptr || result == nullptr ||
        std::fabs(*static_cast<float*>(mono_object_unbox(result)) - expected) > 1e-3f * (1.0f + std::fabs(expected)))
        state.SkipWithError("the managed loop did not give the native sum");
    else
        for (auto _ : state)
            benchmark::DoNotOptimize(mono_runtime_invoke(loop, nullptr, arguments, &thrown));
    state.SetItemsProcessed(state.iterations() * kBindingCalls);
    ScriptingGCHandleFree(handle);
}
BENCHMARK(BM_AnimationCurveEvaluate_Binding)->Unit(benchmark::kMillisecond);

void BM_AnimationCurveEvaluate_Native(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve<float>(kBindingKeys);
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateForward([&](float t) { return curve.Evaluate(t); }));
    state.SetItemsProcessed(state.iterations() * kBindingCalls);
}
BENCHMARK(BM_AnimationCurveEvaluate_Native)->Unit(benchmark::kMillisecond);

void BM_AnimationCurveEvaluate_Reference(benchmark::State& state)
{
    const ReferenceCurve<float> curve = MakeReferenceCurve<float>(kBindingKeys);
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateForward([&](float t) { return curve.Evaluate(t); }));
    state.SetItemsProcessed(state.iterations() * kBindingCalls);
}
BENCHMARK(BM_AnimationCurveEvaluate_Reference)->Unit(benchmark::kMillisecond);

Gradient MakeGradient()
{
    Gradient gradient;
    SetBenchmarkGradientKeys(gradient);
    return gradient;
}

void BM_GradientEvaluate(benchmark::State& state)
{
    const Gradient gradient = MakeGradient();
    RunRandom(state, RandomTimes(1.0f), [&](float t) { return gradient.Evaluate(t); });
}

void BM_GradientReference(benchmark::State& state)
{
    const ReferenceGradient gradient = MakeReferenceGradient();
    RunRandom(state, RandomTimes(1.0f), [&](float t) { return gradient.Evaluate(t); });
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
BENCHMARK_TEMPLATE(BM_CurveReferenceForward, float)->Arg(8)->Arg(1024);
BENCHMARK_TEMPLATE(BM_CurveReferenceRandom, float)->Arg(8)->Arg(1024);
BENCHMARK_TEMPLATE(BM_CurveReferenceForward, Quaternionf)->Arg(8)->Arg(1024);
BENCHMARK_TEMPLATE(BM_CurveReferenceRandom, Quaternionf)->Arg(8)->Arg(1024);
BENCHMARK(BM_GradientEvaluate);
BENCHMARK(BM_GradientReference);
BENCHMARK(BM_GradientBuildMergedTable);
