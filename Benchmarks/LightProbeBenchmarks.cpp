// Light-probe sampling: 10,000 positions over 1,000 probes (a 10 x 10 x 10 grid, jittered by up to
// 0.15 of its spacing, split into 4,374 cells with 972 outer cells on its hull). The positions
// follow a path of small steps through the grid, as objects move from frame to frame; one row
// carries the renderer's cell from position to position (the cached walk every object gets), the
// other starts every walk from no cell (cell 0, a corner: the cold walk an object's first sample
// takes). Every row reports positions per second, and the share of walks that ended in the cell
// holding the position. No peer: the walk over these cells is the
// engine's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/TestSupport/LightProbeTestMesh.h"

namespace
{
constexpr int kPositionCount = 10000;

class ProbeSampledRenderer : public BaseRenderer
{
public:
    ProbeSampledRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const VertexChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

struct ProbeScene
{
    LightProbes probes;
    std::vector<Vector3f> path;

    ProbeScene()
    {
        BuildLightProbeGrid(10, 10, 10, 1.0f, 0.15f, 5).LoadInto(probes);
        std::mt19937 engine(3);
        std::uniform_real_distribution<float> step(-0.08f, 0.08f);
        Vector3f p(4.5f, 4.5f, 4.5f);
        for (int i = 0; i < kPositionCount; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
                p[axis] = std::clamp(p[axis] + step(engine), 0.5f, 8.5f);
            path.push_back(p);
        }
    }
};

ProbeScene& GetProbeScene()
{
    static ProbeScene s_Scene;
    return s_Scene;
}

void BM_LightProbeInterpolation_CarriedHint(benchmark::State& state)
{
    ProbeScene& scene = GetProbeScene();
    ProbeSampledRenderer renderer;
    float coefficients[kLightProbeCoefficientCount];
    float weights[4];
    float sum = 0.0f;
    int64_t found = 0;
    for (auto _ : state)
    {
        for (const Vector3f& p : scene.path)
        {
            // The caller's hint is none: the renderer's cached cell is the start, as per frame.
            int hint = -1;
            GetInterpolatedLightProbe(scene.probes, p, &renderer, coefficients, hint, weights);
            sum += coefficients[0];
            found += std::min(std::min(weights[0], weights[1]), std::min(weights[2], weights[3])) >= -1e-4f ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPositionCount);
    // The share of walks that ended in the cell holding the position (all weights non-negative).
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations() * kPositionCount);
}
BENCHMARK(BM_LightProbeInterpolation_CarriedHint)->Unit(benchmark::kMicrosecond);

void BM_LightProbeInterpolation_ColdWalk(benchmark::State& state)
{
    ProbeScene& scene = GetProbeScene();
    float coefficients[kLightProbeCoefficientCount];
    float weights[4];
    float sum = 0.0f;
    int64_t found = 0;
    for (auto _ : state)
    {
        for (const Vector3f& p : scene.path)
        {
            int hint = -1;
            GetInterpolatedLightProbe(scene.probes, p, nullptr, coefficients, hint, weights);
            sum += coefficients[0];
            found += std::min(std::min(weights[0], weights[1]), std::min(weights[2], weights[3])) >= -1e-4f ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPositionCount);
    // The share of walks that ended in the cell holding the position (all weights non-negative).
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations() * kPositionCount);
}
BENCHMARK(BM_LightProbeInterpolation_ColdWalk)->Unit(benchmark::kMicrosecond);
} // namespace
