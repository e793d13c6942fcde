// The animator's value kernels over 1,024 values of one kind: the weighted blend of 2 and 4 sampled
// clips (BlendValueArrays; the leaves of a transition and of a small blend tree) and the layer
// pass in override (weight 0.5) and additive mode (BlendValueArrayLayer), per kind. The counter
// "per_value" is the time of one value of the row's kind. Scales cost one powf per component
// and input (the costliest kind); rotations a normalisation each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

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
} // namespace
