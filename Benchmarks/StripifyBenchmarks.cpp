// Stripifying a 100,000-triangle mesh: the engine's stripifier against meshoptimizer's
// meshopt_stripify on the same indices, in the same run. Both join their strips with degenerate
// triangles into one strip (the peer without restart indices) and write into storage kept across
// iterations. The counter "strip" is the joined strip's length in indices (shorter is better;
// three per triangle would be no gain over the list).
//
// The mesh is a 250 × 200 grid of quads, two triangles each, in row order with the diagonal of
// every second quad flipped, so that neither stripifier meets only one repeated pattern.
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cstdint>
#include <vector>

#include "Runtime/Meshes/TriStripper.h"

namespace
{
constexpr uint32_t kGridColumns = 250;
constexpr uint32_t kGridRows = 200; // 100,000 triangles

struct StripifyMesh
{
    std::vector<uint32_t> indices;
    uint32_t vertexCount = 0;
};

const StripifyMesh& GetMesh()
{
    static const StripifyMesh s_Mesh = [] {
        StripifyMesh mesh;
        const uint32_t stride = kGridColumns + 1;
        mesh.vertexCount = stride * (kGridRows + 1);
        for (uint32_t y = 0; y < kGridRows; ++y)
            for (uint32_t x = 0; x < kGridColumns; ++x)
            {
                const uint32_t v00 = y * stride + x, v10 = v00 + 1, v01 = v00 + stride, v11 = v01 + 1;
                if (((x + y) & 1) != 0)
                    mesh.indices.insert(mesh.indices.end(), {v00, v10, v11, v00, v11, v01});
                else
                    mesh.indices.insert(mesh.indices.end(), {v00, v10, v01, v01, v10, v11});
            }
        return mesh;
    }();
    return s_Mesh;
}

void BM_Stripify_Engine(benchmark::State& state)
{
    const StripifyMesh& mesh = GetMesh();
    std::vector<uint32_t> strip;
    for (auto _ : state)
    {
        if (!Stripify(mesh.indices.data(), mesh.indices.size(), strip))
        {
            state.SkipWithError("the stripifier refused the mesh");
            break;
        }
        benchmark::DoNotOptimize(strip.data());
    }
    state.counters["strip"] = static_cast<double>(strip.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(mesh.indices.size() / 3));
}
BENCHMARK(BM_Stripify_Engine)->Unit(benchmark::kMillisecond);

void BM_Stripify_MeshoptimizerPeer(benchmark::State& state)
{
    const StripifyMesh& mesh = GetMesh();
    std::vector<uint32_t> strip(meshopt_stripifyBound(mesh.indices.size()));
    size_t length = 0;
    for (auto _ : state)
    {
        length = meshopt_stripify(strip.data(), mesh.indices.data(), mesh.indices.size(), mesh.vertexCount, 0);
        benchmark::DoNotOptimize(strip.data());
    }
    state.counters["strip"] = static_cast<double>(length);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(mesh.indices.size() / 3));
}
BENCHMARK(BM_Stripify_MeshoptimizerPeer)->Unit(benchmark::kMillisecond);
} // namespace
