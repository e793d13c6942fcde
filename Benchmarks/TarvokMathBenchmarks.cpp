// The animator's quaternion maths over 1,000,000 values against 1/sqrt, Eigen and GLM on the same
// inputs, and its CRC-32 name ids against zlib's crc32. Every row of the maths reports its accuracy
// beside its speed: "max_err" is the largest deviation from the exact result computed in double
// (for normalisation |1 − |q||, for the product the largest component error), measured on the
// results the timed loop wrote. The four-lane rows take the quaternions in lanes (four x, four y,
// four z, four w), the single rows one (x, y, z, w) at a time.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/Foundation/TarvokMath.h"

namespace
{
using tarvok::math::float4;
using tarvok::math::quat4;

// Runs each operation over prepared inputs in a timed loop, then checks the results outside the
// timing. The quaternion rows draw on two shared tables that are filled on first use, convert them
// to their library's own layout before the loop, and measure the output of the last pass against
// double arithmetic. The name rows hash one shared list of strings and count bytes as well as
// items. The count must stay a multiple of 4: the lane rows pack 1,000,000 quaternions into
// 250,000 blocks with no remainder.
constexpr size_t kCount = 1000000;

// Returns one of two cached tables, chosen by the lowest bit of the seed, so callers use 0 and 1.
// A table is filled once and then keeps its contents, which gives every row the same numbers and
// keeps the returned reference valid.
const std::vector<float4>& Inputs(unsigned seed)
{
    static std::vector<float4> s_Tables[2];
    std::vector<float4>& table = s_Tables[seed & 1];
    if (table.empty())
    {
        unsigned state = 37u + seed * 7919u;
        const auto next = [&state]() {
            // The state wraps modulo 2^32. Its top 24 bits fit a float exactly and are scaled to
            // the range from -2 up to, but not including, 2. For seed 0 the first state is 37 ×
            // 1664525 + 1013904223 = 1075491648; shifted by 8 that is 4201139, which gives about
            // -0.998. The quaternions are therefore not of unit length, and normalising them is
            // real work.
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 4.0f - 2.0f;
        };
        table.resize(kCount);
        for (float4& q : table)
            q = float4(next(), next(), next(), next());
    }
    return table;
}

// Transposes the quaternions four at a time: number 6 goes to block 1, lane 2. The size must
// divide by 4, or the last elements would index past the blocks.
std::vector<quat4> ToLanes(const std::vector<float4>& q)
{
    std::vector<quat4> lanes(q.size() / 4);
    for (size_t i = 0; i < q.size(); ++i)
    {
        quat4& l = lanes[i / 4];
        l.x[i % 4] = q[i].x, l.y[i % 4] = q[i].y, l.z[i % 4] = q[i].z, l.w[i % 4] = q[i].w;
    }
    return lanes;
}

// The components are widened to double before squaring, so the check adds almost no rounding of
// its own to the float result it measures.
double NormError(double x, double y, double z, double w) { return std::fabs(1.0 - std::sqrt(x * x + y * y + z * z + w * w)); }

// Exact Hamilton product in double.
void ExactProduct(const float4& a, const float4& b, double out[4])
{
    // A product of two floats is exact in double, as 24 + 24 bits fit into 53; only the sums can
    // round. The order is a times b: x-axis (1, 0, 0, 0) times y-axis (0, 1, 0, 0) gives out[2] =
    // 1, and swapping them gives -1.
    const double ax = a.x, ay = a.y, az = a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
    out[0] = aw * bx + ax * bw + ay * bz - az * by;
    out[1] = aw * by + ay * bw + az * bx - ax * bz;
    out[2] = aw * bz + az * bw + ax * by - ay * bx;
    out[3] = aw * bw - ax * bx - ay * by - az * bz;
}

void Finish(benchmark::State& state, double maxError)
{
    // Items are quaternions, not calls: a lane row makes 250,000 calls per pass but still counts
    // 1,000,000, which keeps its rate comparable with the single rows.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCount));
    state.counters["max_err"] = maxError;
}

// Normalisation.
void BM_TarvokQuatNormalize_Lanes(benchmark::State& state)
{
    const std::vector<quat4> in = ToLanes(Inputs(0));
    std::vector<quat4> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = tarvok::math::normalize(in[i]);
        // A compiler barrier after each pass, so that the stores of one pass are not merged into
        // those of the next.
        benchmark::ClobberMemory();
    }
    double err = 0;
    for (const quat4& q : out)
        for (int k = 0; k < 4; ++k)
            err = std::max(err, NormError(q.x[k], q.y[k], q.z[k], q.w[k]));
    Finish(state, err);
}

void BM_TarvokQuatNormalize_Single(benchmark::State& state)
{
    const std::vector<float4>& in = Inputs(0);
    std::vector<float4> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = tarvok::math::normalize(in[i]);
        benchmark::ClobberMemory();
    }
    double err = 0;
    for (const float4& q : out)
        err = std::max(err, NormError(q.x, q.y, q.z, q.w));
    Finish(state, err);
}

// The plain reference: a full square root and a division for each quaternion. (1, 1, 1, 1) has a
// dot product of 4, a factor of 0.5 and becomes (0.5, 0.5, 0.5, 0.5).
void BM_QuatNormalize_InvSqrt(benchmark::State& state)
{
    const std::vector<float4>& in = Inputs(0);
    std::vector<float4> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = in[i] * (1.0f / std::sqrt(tarvok::math::dot(in[i], in[i])));
        benchmark::ClobberMemory();
    }
    double err = 0;
    for (const float4& q : out)
        err = std::max(err, NormError(q.x, q.y, q.z, q.w));
    Finish(state, err);
}

void BM_EigenQuatNormalize(benchmark::State& state)
{
    std::vector<Eigen::Quaternionf> in(kCount), out(kCount);
    const std::vector<float4>& source = Inputs(0);
    // Eigen's constructor takes w first, unlike float4; passing x first would still compile but
    // rotate the components.
    for (size_t i = 0; i < kCount; ++i)
        in[i] = Eigen::Quaternionf(source[i].w, source[i].x, source[i].y, source[i].z);
    out = in; // Eigen's quaternions start untouched: fault the pages in before timing, as every row does
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            out[i] = in[i].normalized();
        benchmark::ClobberMemory();
    }
    double err = 0;
    for (const Eigen::Quaternionf& q : out)
        err = std::max(err, NormError(q.x(), q.y(), q.z(), q.w()));
    Finish(state, err);
}

void BM_GlmQuatNormalize(benchmark::State& state)
{
    std::vector<glm::quat> in(kCount), out(kCount);
    const std::vector<float4>& source = Inputs(0);
    for (size_t i = 0; i < kCount; ++i)
        in[i] = glm::quat(source[i].w, source[i].x, source[i].y, source[i].z);
    // Touches the output pages before timing, as the Eigen row does.
    out = in;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            out[i] = glm::normalize(in[i]);
        benchmark::ClobberMemory();
    }
    double err = 0;
    for (const glm::quat& q : out)
        err = std::max(err, NormError(q.x, q.y, q.z, q.w));
    Finish(state, err);
}

// Hamilton products.
double ProductError(const std::vector<float4>& a, const std::vector<float4>& b, size_t i, float x, float y, float z, float w)
{
    // The error is absolute, not relative. With components below 2 in size a result can come near
    // 16, where neighbouring floats lie about 1e-6 apart, so a max_err of that order is ordinary
    // rounding.
    double exact[4];
    ExactProduct(a[i], b[i], exact);
    return std::max({std::fabs(exact[0] - x), std::fabs(exact[1] - y), std::fabs(exact[2] - z), std::fabs(exact[3] - w)});
}

void BM_TarvokQuatMul_Lanes(benchmark::State& state)
{
    const std::vector<quat4> a = ToLanes(Inputs(0));
    // The second table comes from another seed, so the two factors differ.
    const std::vector<quat4> b = ToLanes(Inputs(1));
    std::vector<quat4> out(a.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < a.size(); ++i)
            out[i] = tarvok::math::quatMul(a[i], b[i]);
        benchmark::ClobberMemory();
    }
    double err = 0;
    for (size_t i = 0; i < kCount; ++i)
    {
        // Undoes the packing of ToLanes, so that result i meets the inputs with the same index.
        const quat4& q = out[i / 4];
        const int k = int(i % 4);
        err = std::max(err, ProductError(Inputs(0), Inputs(1), i, q.x[k], q.y[k], q.z[k], q.w[k]));
    }
    Finish(state, err);
}

void BM_TarvokQuatMul_Single(benchmark::State& state)
{
    const std::vector<float4>& a = Inputs(0);
    const std::vector<float4>& b = Inputs(1);
    std::vector<float4> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            out[i] = tarvok::math::quatMul(a[i], b[i]);
        benchmark::ClobberMemory();
    }
    double err = 0;
    for (size_t i = 0; i < kCount; ++i)
        err = std::max(err, ProductError(a, b, i, out[i].x, out[i].y, out[i].z, out[i].w));
    Finish(state, err);
}

void BM_EigenQuatMul(benchmark::State& state)
{
    const std::vector<float4>& a = Inputs(0);
    const std::vector<float4>& b = Inputs(1);
    std::vector<Eigen::Quaternionf> ea(kCount), eb(kCount), out(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        ea[i] = Eigen::Quaternionf(a[i].w, a[i].x, a[i].y, a[i].z);
        eb[i] = Eigen::Quaternionf(b[i].w, b[i].x, b[i].y, b[i].z);
    }
    out = ea; // fault the pages in before timing, as every row does
    for (auto _ : state)
    {
        // The factors must stay in this order, since the product does not commute and ExactProduct
        // computes a times b.
        for (size_t i = 0; i < kCount; ++i)
            out[i] = ea[i] * eb[i];
        benchmark::ClobberMemory();
    }
    double err = 0;
    for (size_t i = 0; i < kCount; ++i)
        err = std::max(err, ProductError(a, b, i, out[i].x(), out[i].y(), out[i].z(), out[i].w()));
    Finish(state, err);
}

void BM_GlmQuatMul(benchmark::State& state)
{
    const std::vector<float4>& a = Inputs(0);
    const std::vector<float4>& b = Inputs(1);
    std::vector<glm::quat> ga(kCount), gb(kCount), out(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        ga[i] = glm::quat(a[i].w, a[i].x, a[i].y, a[i].z);
        gb[i] = glm::quat(b[i].w, b[i].x, b[i].y, b[i].z);
    }
    out = ga;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            out[i] = ga[i] * gb[i];
        benchmark::ClobberMemory();
    }
    double err = 0;
    for (size_t i = 0; i < kCount; ++i)
        err = std::max(err, ProductError(a, b, i, out[i].x, out[i].y, out[i].z, out[i].w));
    Finish(state, err);
}

// Name ids: the 103 named constants and a set of transform paths and field paths, hashed whole.
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> s_Names = [] {
        std::vector<std::string> names;
        const tarvok::NamedConstantID* table = tarvok::GetNamedConstantTable();
        for (int i = 0; i < tarvok::kNamedConstantCount; ++i)
            names.emplace_back(table[i].name);
        // The path grows by one bone per step and is never reset, so the names get longer, from
        // the 10 characters of "Hips/Spine" to 67 for the last field path. "Hips" alone is not
        // added.
        std::string path = "Hips";
        for (const char* bone : {"Spine", "Chest", "UpperChest", "Neck", "Head", "LeftEye", "Jaw"})
        {
            path += "/";
            path += bone;
            names.push_back(path);
            names.push_back(path + ".m_LocalRotation.x");
        }
        return names;
    }();
    return s_Names;
}

void FinishBytes(benchmark::State& state, uint32_t sum)
{
    // The byte total is one pass over the list, multiplied by the iterations, because one
    // iteration hashes every name.
    size_t bytes = 0;
    for (const std::string& n : Names())
        bytes += n.size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Names().size()));
    benchmark::DoNotOptimize(sum);
}

void BM_TarvokNameCRC32(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    uint32_t sum = 0;
    for (auto _ : state)
        for (const std::string& n : names)
        {
            // The running sum uses each hash and may wrap; with DoNotOptimize it keeps the calls
            // from being dropped.
            sum += tarvok::CRC32(n);
            benchmark::DoNotOptimize(sum);
        }
    // The oracle: every id as zlib computes it.
    for (const std::string& n : names)
        if (tarvok::CRC32(n) != static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(n.data()), uInt(n.size()))))
            state.SkipWithError("a name id differs from zlib's crc32");
    FinishBytes(state, sum);
}

void BM_ZlibNameCRC32(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    uint32_t sum = 0;
    for (auto _ : state)
        for (const std::string& n : names)
        {
            // zlib starts a checksum from 0 and takes the whole name in one call. Its result type
            // can be wider than 32 bits, hence the cast.
            sum += static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(n.data()), uInt(n.size())));
            benchmark::DoNotOptimize(sum);
        }
    FinishBytes(state, sum);
}
} // namespace

BENCHMARK(BM_TarvokQuatNormalize_Lanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TarvokQuatNormalize_Single)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuatNormalize_InvSqrt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenQuatNormalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmQuatNormalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TarvokQuatMul_Lanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TarvokQuatMul_Single)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenQuatMul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmQuatMul)->Unit(benchmark::kMillisecond);
// The name rows keep the default nanoseconds, as a pass covers only a short list of strings.
BENCHMARK(BM_TarvokNameCRC32);
BENCHMARK(BM_ZlibNameCRC32);
