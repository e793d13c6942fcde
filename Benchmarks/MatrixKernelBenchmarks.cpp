// The 4x4 matrix kernels against GLM's glm::mat4 operator* (same column-major layout, header-only,
// inlined into the loop), and the vector kernels against their plain versions. GLM is used the
// way Debian ships it, with none of its GLM_FORCE_* macros: its own SIMD code is then off and its
// operator* is plain C++ that the compiler may vectorise on its own; each GLM row's label says
// which configuration was compiled. Products of moderate values only, so no row meets subnormal
// or infinite operands (which would measure the processor's slow paths instead).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/MatrixKernels.h"

namespace
{
#if GLM_CONFIG_SIMD == GLM_ENABLE
const char kGlmConfiguration[] = "glm::mat4 operator*, GLM SIMD code on";
#else
const char kGlmConfiguration[] = "glm::mat4 operator*, GLM SIMD code off (no GLM_FORCE_*)";
#endif

static_assert(sizeof(glm::mat4) == sizeof(Matrix4x4f), "both are 16 column-major floats");

// Matrices with entries in [-1, 1]: repeated products stay far from overflow and underflow.
std::vector<Matrix4x4f> RandomMatrices(size_t count, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<Matrix4x4f> matrices(count);
    for (Matrix4x4f& m : matrices)
        for (float& f : m.m_Data)
            f = value(engine);
    return matrices;
}

std::vector<glm::mat4> AsGlm(const std::vector<Matrix4x4f>& matrices)
{
    std::vector<glm::mat4> out(matrices.size());
    std::memcpy(static_cast<void*>(out.data()), matrices.data(), matrices.size() * sizeof(Matrix4x4f));
    return out;
}

// Independent products per iteration (all in the first-level cache), so the rows measure the
// product and not the benchmark loop.
constexpr size_t kProductsPerIteration = 64;

using MultiplyFunction = void (*)(const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*);

void BM_MultiplyMatrices4x4(benchmark::State& state, MultiplyFunction multiply, const char* label)
{
    const std::vector<Matrix4x4f> a = RandomMatrices(kProductsPerIteration, 1);
    const std::vector<Matrix4x4f> b = RandomMatrices(kProductsPerIteration, 2);
    std::vector<Matrix4x4f> out(kProductsPerIteration);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kProductsPerIteration; ++i)
            multiply(&a[i], &b[i], &out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kProductsPerIteration));
    state.SetLabel(label);
}

void BM_GlmMultiply4x4(benchmark::State& state)
{
    const std::vector<glm::mat4> a = AsGlm(RandomMatrices(kProductsPerIteration, 1));
    const std::vector<glm::mat4> b = AsGlm(RandomMatrices(kProductsPerIteration, 2));
    std::vector<glm::mat4> out(kProductsPerIteration);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kProductsPerIteration; ++i)
            out[i] = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kProductsPerIteration));
    state.SetLabel(kGlmConfiguration);
}

using MultiplyArrayFunction = void (*)(const Matrix4x4f*, const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*, size_t);

// The skinning matrices of a mesh: output[i] = base × (bone[i] × bindPose[i]), range(0) bones.
void BM_MultiplyMatrixArrayWithBase4x4(benchmark::State& state, MultiplyArrayFunction multiply, const char* label)
{
    const size_t bones = static_cast<size_t>(state.range(0));
    const std::vector<Matrix4x4f> base = RandomMatrices(1, 3);
    const std::vector<Matrix4x4f> boneMatrices = RandomMatrices(bones, 4);
    const std::vector<Matrix4x4f> bindPoses = RandomMatrices(bones, 5);
    std::vector<Matrix4x4f> out(bones);
    for (auto _ : state)
    {
        multiply(&base[0], boneMatrices.data(), bindPoses.data(), out.data(), bones);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bones));
    state.SetLabel(label);
}

void BM_GlmSkinningMatrices(benchmark::State& state)
{
    const size_t bones = static_cast<size_t>(state.range(0));
    const glm::mat4 base = AsGlm(RandomMatrices(1, 3))[0];
    const std::vector<glm::mat4> boneMatrices = AsGlm(RandomMatrices(bones, 4));
    const std::vector<glm::mat4> bindPoses = AsGlm(RandomMatrices(bones, 5));
    std::vector<glm::mat4> out(bones);
    for (auto _ : state)
    {
        for (size_t i = 0; i < bones; ++i)
            out[i] = base * (boneMatrices[i] * bindPoses[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bones));
    state.SetLabel(kGlmConfiguration);
}
} // namespace

BENCHMARK_CAPTURE(BM_MultiplyMatrices4x4, vector, &MultiplyMatrices4x4_Vector, "MultiplyMatrices4x4_Vector (SSE2)");
BENCHMARK_CAPTURE(BM_MultiplyMatrices4x4, plain, &MultiplyMatrices4x4_Plain, "MultiplyMatrices4x4_Plain");
BENCHMARK(BM_GlmMultiply4x4);

BENCHMARK_CAPTURE(BM_MultiplyMatrixArrayWithBase4x4, vector, &MultiplyMatrixArrayWithBase4x4_Vector,
                  "MultiplyMatrixArrayWithBase4x4_Vector (SSE2)")
    ->Arg(64)
    ->Arg(256);
BENCHMARK_CAPTURE(BM_MultiplyMatrixArrayWithBase4x4, plain, &MultiplyMatrixArrayWithBase4x4_Plain,
                  "MultiplyMatrixArrayWithBase4x4_Plain")
    ->Arg(64)
    ->Arg(256);
BENCHMARK(BM_GlmSkinningMatrices)->Arg(64)->Arg(256);
