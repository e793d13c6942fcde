// The animator's value kernels over 1,024 values of one kind: the weighted blend of 2 and 4 sampled
// clips (BlendValueArrays; the leaves of a transition and of a small blend tree) and the layer
// pass in override (weight 0.5) and additive mode (BlendValueArrayLayer), per kind. The counter
// "per_value" is the time of one value of the row's kind. Scales cost one powf per component
// and input (the costliest kind); rotations a normalisation each.
//
// Beside them, one blend-tree evaluation of a two-dimensional freeform node (cartesian and
// directional) over 9 leaves (a centre and eight directions at two radii, every child a neighbour
// of each), the locomotion layout, with the input moving over 64 points per pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Animator/BlendTree.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Animator/ValueBlending.h"

namespace
{
using tarvok::ValueArray;
using tarvok::ValueArrayConstant;
using tarvok::ValueArrayMask;
using tarvok::math::float4;

constexpr uint32_t kBlendBenchValues = 1024;

// Value arrays of one kind filled with varied values (positive and negative scales, rotations of
// both hemispheres), and an all-on mask.
class BlendBenchSet
{
public:
    BlendBenchSet(uint32_t type, uint32_t arrays)
    {
        m_Constant = tarvok::CreateUniformValueArrayConstant(type, kBlendBenchValues, m_Allocator);
        m_Mask = tarvok::CreateValueArrayMask(m_Constant, m_Allocator);
        tarvok::SetValueArrayMask(m_Mask, 1);
        m_Unwritten = tarvok::CreateValueArrayMask(m_Constant, m_Allocator);
        uint32_t state = 12345u;
        const auto next = [&state]() {
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        };
        for (uint32_t a = 0; a < arrays + 2; ++a)
        {
            ValueArray* v = tarvok::CreateValueArray(m_Constant, m_Allocator);
            for (uint32_t i = 0; i < v->m_FloatCount; ++i)
                v->m_FloatValues[i] = next() * 10.0f;
            for (uint32_t i = 0; i < v->m_IntCount; ++i)
                v->m_IntValues[i] = int32_t(next() * 100.0f);
            for (uint32_t i = 0; i < v->m_PositionCount; ++i)
                v->m_PositionValues[i] = float4(next(), next(), next(), 0.0f);
            for (uint32_t i = 0; i < v->m_QuaternionCount; ++i)
                v->m_QuaternionValues[i] = tarvok::math::normalize(float4(next(), next(), next(), next()));
            for (uint32_t i = 0; i < v->m_ScaleCount; ++i)
                v->m_ScaleValues[i] = float4(1.5f + next(), 1.5f + next(), (next() < -0.8f ? -1.0f : 1.0f) * (1.5f + next()), 1.0f);
            m_Arrays.push_back(v);
        }
    }
    ~BlendBenchSet()
    {
        for (ValueArray* v : m_Arrays)
            tarvok::DestroyValueArray(v, m_Allocator);
        tarvok::DestroyValueArrayMask(m_Unwritten, m_Allocator);
        tarvok::DestroyValueArrayMask(m_Mask, m_Allocator);
        tarvok::DestroyValueArrayConstant(m_Constant, m_Allocator);
    }
    // Arrays 0 and 1 are the output and the defaults; the inputs follow.
    ValueArray* Output() { return m_Arrays[0]; }
    const ValueArray* Defaults() { return m_Arrays[1]; }
    const ValueArray* const* Inputs() { return m_Arrays.data() + 2; }
    const ValueArrayMask* Mask() { return m_Mask; }
    ValueArrayMask* Unwritten() { return m_Unwritten; }

private:
    tarvok::memory::TarvokAllocator m_Allocator{kMemAnimation};
    ValueArrayConstant* m_Constant = nullptr;
    ValueArrayMask* m_Mask = nullptr;
    ValueArrayMask* m_Unwritten = nullptr;
    std::vector<ValueArray*> m_Arrays;
};

void SetPerValue(benchmark::State& state)
{
    // Seconds per value, printed with its prefix ("3.1n" is 3.1 ns).
    state.counters["per_value"] =
        benchmark::Counter(double(kBlendBenchValues), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <uint32_t Type>
void BM_BlendValueArrays(benchmark::State& state)
{
    const uint32_t inputs = uint32_t(state.range(0));
    BlendBenchSet set(Type, inputs);
    // Weights summing to 0.9, so the defaults take part as well (the usual case under a fading layer).
    std::vector<float> weights(inputs, 0.9f / float(inputs));
    for (auto _ : state)
    {
        tarvok::BlendValueArrays(set.Defaults(), set.Output(), set.Inputs(), weights.data(), inputs, set.Mask());
        benchmark::ClobberMemory();
    }
    SetPerValue(state);
}

template <uint32_t Type>
void BM_BlendValueArrayLayer(benchmark::State& state)
{
    const bool additive = state.range(0) != 0;
    BlendBenchSet set(Type, 1);
    // A layer above the first: every value already written, so the base is the output's element.
    tarvok::SetValueArrayMask(set.Unwritten(), 0);
    for (auto _ : state)
    {
        tarvok::BlendValueArrayLayer(set.Defaults(), set.Inputs()[0], set.Mask(), 0.5f, additive, set.Output(), set.Unwritten());
        benchmark::ClobberMemory();
    }
    SetPerValue(state);
}

#define ORVEL_VALUE_BLEND_BENCHMARKS(Type)                                                                                     \
    BENCHMARK_TEMPLATE(BM_BlendValueArrays, Type)->ArgName("inputs")->Arg(2)->Arg(4);                                       \
    BENCHMARK_TEMPLATE(BM_BlendValueArrayLayer, Type)->ArgName("additive")->Arg(0)->Arg(1);

ORVEL_VALUE_BLEND_BENCHMARKS(tarvok::kFloatType)
ORVEL_VALUE_BLEND_BENCHMARKS(tarvok::kIntType)
ORVEL_VALUE_BLEND_BENCHMARKS(tarvok::kPositionType)
ORVEL_VALUE_BLEND_BENCHMARKS(tarvok::kQuaternionType)
ORVEL_VALUE_BLEND_BENCHMARKS(tarvok::kScaleType)

// A freeform node of the given kind over 9 leaves with gradient-band data, and its records.
class FreeformTreeBench
{
public:
    explicit FreeformTreeBench(uint32_t kind)
    {
        std::vector<Vector2f> p = {{0, 0}};
        for (int k = 0; k < 8; ++k)
        {
            const float radius = k % 2 ? 2.0f : 1.0f, angle = float(k) * 0.785398163f;
            p.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
        }
        const uint32_t n = uint32_t(p.size());
        std::vector<float> magnitudes(n), scalars(n * n, 0.0f);
        std::vector<Vector2f> pairs(n * n);
        std::vector<std::vector<uint32_t>> lists(n);
        for (uint32_t i = 0; i < n; ++i)
            magnitudes[i] = std::hypot(p[i].x, p[i].y);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
            {
                if (i == j)
                    continue;
                lists[i].push_back(j);
                if (kind == tarvok::kBlendTreeFreeformCartesian2D)
                {
                    const Vector2f d(p[j].x - p[i].x, p[j].y - p[i].y);
                    pairs[i + j * n] = d;
                    scalars[i + j * n] = 1.0f / (d.x * d.x + d.y * d.y);
                    continue;
                }
                const float angle = magnitudes[i] > 0 && magnitudes[j] > 0
                                        ? std::atan2(p[i].x * p[j].y - p[i].y * p[j].x, p[i].x * p[j].x + p[i].y * p[j].y)
                                        : 0.0f;
                const float s = 2.0f / (magnitudes[i] + magnitudes[j]);
                pairs[i + j * n] = Vector2f(angle, (magnitudes[j] - magnitudes[i]) * s);
                scalars[i + j * n] = s;
            }
        std::vector<uint32_t> counts(n), children(n);
        std::vector<const uint32_t*> neighbors(n);
        std::vector<tarvok::BlendTreeNodeConstant*> nodes(n + 1);
        for (uint32_t i = 0; i < n; ++i)
        {
            counts[i] = uint32_t(lists[i].size());
            neighbors[i] = lists[i].data();
            children[i] = i + 1;
            nodes[i + 1] = tarvok::CreateBlendTreeLeafNodeConstant(500 + i, 1.0f, m_Allocator);
            m_Lengths.push_back(1.0f + 0.1f * float(i));
        }
        tarvok::Blend2dDataConstant* data = tarvok::CreateBlend2dDataConstant(n, p.data(), magnitudes.data(), pairs.data(), scalars.data(),
                                                                              counts.data(), neighbors.data(), m_Allocator);
        nodes[0] = tarvok::CreateBlend2dNodeConstant(kind, kX, kY, children.data(), n, data, m_Allocator);
        m_Tree = tarvok::CreateBlendTreeConstant(nodes.data(), n + 1, m_Allocator);

        const uint32_t types[] = {tarvok::kFloatType, tarvok::kFloatType};
        m_Parameters = tarvok::CreateValueArrayConstant(types, 2, m_Allocator);
        m_Parameters->m_ValueArray[0].m_ID = kX;
        m_Parameters->m_ValueArray[1].m_ID = kY;
        m_Values = tarvok::CreateValueArray(m_Parameters, m_Allocator);
        m_Input = tarvok::CreateBlendTreeInput(m_Allocator);
        m_Input->m_ValuesConstant = m_Parameters;
        m_Input->m_Values = m_Values;
        m_Output = tarvok::CreateBlendTreeOutput(tarvok::GetBlendTreeMaxActiveLeafCount(m_Tree), m_Allocator);
        m_Workspace = tarvok::CreateBlendTreeWorkspace(m_Tree->m_NodeCount, m_Allocator);
    }
    ~FreeformTreeBench()
    {
        tarvok::DestroyBlendTreeWorkspace(m_Workspace, m_Allocator);
        tarvok::DestroyBlendTreeOutput(m_Output, m_Allocator);
        tarvok::DestroyBlendTreeInput(m_Input, m_Allocator);
        tarvok::DestroyValueArray(m_Values, m_Allocator);
        tarvok::DestroyValueArrayConstant(m_Parameters, m_Allocator);
        tarvok::DestroyBlendTreeConstant(m_Tree, m_Allocator);
    }
    void Evaluate(float x, float y)
    {
        m_Values->m_FloatValues[0] = x;
        m_Values->m_FloatValues[1] = y;
        tarvok::EvaluateBlendTree(m_Tree, m_Input, m_Output, m_Workspace,
                                  tarvok::MakeBlendTreeClipLengths(m_Lengths.data(), uint32_t(m_Lengths.size())), 0);
    }
    const tarvok::BlendTreeOutput& Output() const { return *m_Output; }

private:
    static constexpr uint32_t kX = 0x51, kY = 0x52;
    tarvok::memory::TarvokAllocator m_Allocator{kMemAnimation};
    tarvok::BlendTreeConstant* m_Tree = nullptr;
    ValueArrayConstant* m_Parameters = nullptr;
    ValueArray* m_Values = nullptr;
    tarvok::BlendTreeInput* m_Input = nullptr;
    tarvok::BlendTreeOutput* m_Output = nullptr;
    tarvok::BlendTreeWorkspace* m_Workspace = nullptr;
    std::vector<float> m_Lengths;
};

void BM_EvaluateBlendTreeFreeform9(benchmark::State& state)
{
    FreeformTreeBench bench(uint32_t(state.range(0)));
    std::vector<Vector2f> points;
    for (int i = 0; i < 64; ++i)
        points.emplace_back(2.2f * std::cos(float(i) * 0.7f) * float(i % 8) / 7.0f, 2.2f * std::sin(float(i) * 0.7f) * float(i % 8) / 7.0f);
    size_t next = 0;
    for (auto _ : state)
    {
        const Vector2f& v = points[next++ & 63];
        bench.Evaluate(v.x, v.y);
        benchmark::DoNotOptimize(bench.Output().m_Duration);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EvaluateBlendTreeFreeform9)->ArgName("kind")->Arg(tarvok::kBlendTreeFreeformDirectional2D)->Arg(tarvok::kBlendTreeFreeformCartesian2D);
} // namespace
