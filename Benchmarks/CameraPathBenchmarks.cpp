// The camera rails' Bezier paths (Managed/Game/Paths/BezierPath.cs): 1,000 paths of three segments
// sampled once a frame at 60 frames a second from a managed loop, against the same fourth-order
// Runge-Kutta arc-length loop in C++ on the same curves, and a precomputed arc-length table (the
// usual way to travel a spline at constant speed: a binary search of the length per sample).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Bindings/TransformBindings.h"

namespace
{
constexpr int kPaths = 1000;
constexpr int kSegments = 3;
// The table has 4,096 entries but 4,095 intervals, which is why every index is divided by
// kTableSize - 1. Each of the three segments covers 1,365 intervals.
constexpr int kTableSize = 4096;

struct V3
{
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// One path as the script builds it: the segments' polynomial coefficients, its speed and its
// travel state.
struct Path
{
    // Per segment, position is a·tau³ + b·tau² + c·tau + d, with tau running from 0 to 1 inside
    // that segment.
    std::array<V3, kSegments> a, b, c, d;
    float baseSpeed = 1.0f;
    // s is the length integrated so far and u the place on the whole path from 0 to 1. Both carry
    // over between frames, so a frame integrates only the stretch travelled since the last one; t
    // is the elapsed time in seconds.
    float s = 0.0f;
    float u = 0.0f;
    float t = 0.0f;
    bool ended = false;
    std::vector<float> table; // arc length at u = k / (kTableSize - 1)

    // Splits a whole-path parameter into a segment and a place within it: 0.5 scales to 1.5,
    // giving segment 1 and tau 0.5. The clamp matters at the end, where 1.0 scales to 3 and must
    // give segment 2 with tau 1, not a fourth segment. Values slightly above 1, which the last
    // integration step can ask for, extend the last segment.
    void Segment(float at, int& i, float& tau) const
    {
        const float scaled = at * kSegments;
        i = std::max(0, std::min(static_cast<int>(std::floor(scaled)), kSegments - 1));
        tau = scaled - static_cast<float>(i);
    }
    V3 PointAt(float at) const
    {
        int i;
        float tau;
        Segment(at, i, tau);
        return a[i] * (tau * tau * tau) + b[i] * (tau * tau) + c[i] * tau + d[i];
    }
    // Takes the magnitude of the polynomial's derivative with respect to tau, 3a·tau² + 2b·tau +
    // c.
    float SpeedAt(float at) const
    {
        int i;
        float tau;
        Segment(at, i, tau);
        const V3 v = a[i] * (3.0f * tau * tau) + b[i] * (2.0f * tau) + c[i];
        return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }
};

// Segment k ends at the anchor where segment k + 1 starts, so the path has no gaps. Path 8 at k =
// 1 gives (4, 0.5, 3).
V3 Anchor(int i, int k) { return {k * 4.0f, (i % 7) * 0.5f, (k & 1) * 3.0f}; }

std::vector<Path> MakePaths()
{
    std::vector<Path> paths(kPaths);
    for (int i = 0; i < kPaths; ++i)
    {
        Path& path = paths[i];
        path.baseSpeed = 2.0f + (i % 5) * 0.5f;
        for (int k = 0; k < kSegments; ++k)
        {
            const V3 p0 = Anchor(i, k), p3 = Anchor(i, k + 1);
            // The handles are the same offset after p0 and before p3, so the direction also stays
            // continuous where two segments meet.
            const V3 p1 = p0 + V3{1.0f, 0.0f, 0.5f}, p2 = p3 - V3{1.0f, 0.0f, 0.5f};
            // Expands the Bezier control points into powers of tau. As a check, at tau = 1 the
            // four coefficients add up to p3, and at tau = 0 only d = p0 remains.
            path.a[k] = p0 * -1.0f + p1 * 3.0f - p2 * 3.0f + p3;
            path.b[k] = p0 * 3.0f - p1 * 6.0f + p2 * 3.0f;
            path.c[k] = p0 * -3.0f + p1 * 3.0f;
            path.d[k] = p0;
        }
    }
    return paths;
}

// The script's loop: RK4 steps of h = speed / 4096 until the length reaches t x speed or u = 1.
V3 IntegratedPoint(Path& path)
{
    const float h = path.baseSpeed / 4096.0f;
    const float goal = path.t * path.baseSpeed;
    // Resumes from the s and u of the previous frame and may overshoot the goal by a part of one
    // step; the point is taken there without interpolating back. At speed 2 a step is 1/2048 of
    // the path parameter.
    while (path.s < goal && path.u < 1.0f)
    {
        const float k1 = path.SpeedAt(path.u);
        const float k2 = path.SpeedAt(path.u + h / 2.0f);
        const float k3 = path.SpeedAt(path.u + h / 2.0f);
        const float k4 = path.SpeedAt(path.u + h);
        // Speed depends on u alone, so k2 and k3 are equal and the step amounts to Simpson's rule.
        path.s += (k1 + 2.0f * k2 + 2.0f * k3 + k4) * (h / 6.0f);
        path.u += h;
    }
    // The last step can carry u past 1 by less than h, so it is clamped before the end test and
    // the final sample.
    path.u = std::min(std::max(path.u, 0.0f), 1.0f);
    path.ended = path.u >= 1.0f;
    return path.PointAt(path.u);
}

V3 TablePoint(Path& path)
{
    const float goal = path.t * path.baseSpeed;
    // Needs a table that never decreases, which holds because it sums chord lengths. No entry
    // reaching the goal means the path's end has been passed.
    const auto found = std::lower_bound(path.table.begin(), path.table.end(), goal);
    if (found == path.table.end())
    {
        path.ended = true;
        return path.PointAt(1.0f);
    }
    const size_t k = static_cast<size_t>(found - path.table.begin());
    float u = static_cast<float>(k) / (kTableSize - 1);
    if (k > 0)
    {
        const float before = path.table[k - 1], after = path.table[k];
        // The search leaves before < goal <= after, so f is above 0 and at most 1. With 2.000
        // before, 2.004 after and a goal of 2.001, f is 0.25 and u lies a quarter of the way
        // through that interval.
        const float f = after > before ? (goal - before) / (after - before) : 0.0f;
        u = (static_cast<float>(k - 1) + f) / (kTableSize - 1);
    }
    return path.PointAt(u);
}

template <V3 (*Sample)(Path&)>
float RunFrame(std::vector<Path>& paths)
{
    float sum = 0.0f;
    for (Path& path : paths)
    {
        // Time advances before sampling, so a fresh path is first sampled at 1/60 of a second.
        path.t += 1.0f / 60.0f;
        sum += Sample(path).x;
        if (path.ended)
        {
            // A finished path starts over after its end point has been counted, so the load goes
            // on however many frames are run.
            path.t = path.s = path.u = 0.0f;
            path.ended = false;
        }
    }
    return sum;
}

void BM_CameraPaths_ManagedBezier1000(benchmark::State& state)
{
    MonoManager& manager = EnsureScriptWorldForBenchmarks();
    // The paths read their object's place when they build their curves.
    static const bool s_Calls = [] {
        // The static initialiser registers the tables once per process, even though the benchmark
        // library may call this function repeatedly while choosing an iteration count.
        for (const ScriptingInternalCallTable& table : {GetTransformInternalCalls(), GetMathInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        return true;
    }();
    benchmark::DoNotOptimize(s_Calls);
    MonoClass* targets = ToMonoClass(manager.GetMonoClass("CameraPathTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
    MonoMethod* setUp = targets != nullptr ? mono_class_get_method_from_name(targets, "SetUp", 0) : nullptr;
    MonoMethod* frame = targets != nullptr ? mono_class_get_method_from_name(targets, "Frame", 0) : nullptr;
    if (setUp == nullptr || frame == nullptr)
    {
        state.SkipWithError("the camera path targets are missing");
        return;
    }
    MonoObject* thrown = nullptr;
    // A managed exception comes back through thrown instead of unwinding native code, so it must
    // be checked after each invoke. The curves are built here, outside the timed loop.
    mono_runtime_invoke(setUp, nullptr, nullptr, &thrown);
    if (thrown != nullptr)
    {
        std::fprintf(stderr, "%s\n", ScriptingStringToStdString(mono_object_to_string(thrown, nullptr)).c_str());
        state.SkipWithError("setting the paths up threw");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(mono_runtime_invoke(frame, nullptr, nullptr, &thrown));
        if (thrown != nullptr)
        {
            state.SkipWithError("a frame threw");
            return;
        }
    }
}
BENCHMARK(BM_CameraPaths_ManagedBezier1000)->Unit(benchmark::kMicrosecond);

void BM_CameraPaths_NativeRungeKuttaPeer1000(benchmark::State& state)
{
    std::vector<Path> paths = MakePaths();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunFrame<&IntegratedPoint>(paths));
}
BENCHMARK(BM_CameraPaths_NativeRungeKuttaPeer1000)->Unit(benchmark::kMicrosecond);

void BM_CameraPaths_ArcLengthTablePeer1000(benchmark::State& state)
{
    std::vector<Path> paths = MakePaths();
    for (Path& path : paths)
    {
        path.table.resize(kTableSize);
        float length = 0.0f;
        // Starting from the first point makes table[0] zero. The table is filled before timing
        // starts, so its cost is not part of the result.
        V3 previous = path.PointAt(0.0f);
        for (int k = 0; k < kTableSize; ++k)
        {
            const V3 p = path.PointAt(static_cast<float>(k) / (kTableSize - 1));
            const V3 d = p - previous;
            length += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            path.table[k] = length;
            previous = p;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RunFrame<&TablePoint>(paths));
}
BENCHMARK(BM_CameraPaths_ArcLengthTablePeer1000)->Unit(benchmark::kMicrosecond);
} // namespace
