// UI canvas batching: a canvas of 2,000 quad elements with one material and one texture (a grid,
// none overlapping) built into batches (overlap depths, the sort by depth, material and texture,
// the merged runs, the batched mesh data) against a plain reference: std::stable_sort of the same
// records by a given depth and material and one copy of their vertices into a buffer (a bound: it
// neither computes depths nor transforms or tints the vertices nor makes indices).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Runtime/UI/CanvasBatching.h"

namespace
{
constexpr int kCanvasElements = 2000;

struct CanvasInput
{
    CanvasInput()
    {
        vertices.resize(static_cast<size_t>(kCanvasElements) * 4);
        records.resize(static_cast<size_t>(kCanvasElements));
        for (int i = 0; i < kCanvasElements; ++i)
        {
            const float x = static_cast<float>(i % 50) * 12.0f;
            const float y = static_cast<float>(i / 50) * 12.0f;
            UI::CanvasVertex* q = &vertices[static_cast<size_t>(i) * 4];
            q[0].position = Vector3f(x, y, 0.0f);
            q[1].position = Vector3f(x, y + 10.0f, 0.0f);
            q[2].position = Vector3f(x + 10.0f, y + 10.0f, 0.0f);
            q[3].position = Vector3f(x + 10.0f, y, 0.0f);
            q[0].uv = Vector2f(0, 0);
            q[1].uv = Vector2f(0, 1);
            q[2].uv = Vector2f(1, 1);
            q[3].uv = Vector2f(1, 0);
            UI::CanvasDrawRecord& r = records[static_cast<size_t>(i)];
            r.material = 1001;
            r.texture = 2002;
            r.vertices = q;
            r.vertexCount = 4;
            UI::ComputeRecordBounds(r);
        }
    }
    std::vector<UI::CanvasVertex> vertices;
    std::vector<UI::CanvasDrawRecord> records;
};

void BM_CanvasBatchBuild(benchmark::State& state)
{
    const CanvasInput input;
    UI::CanvasBatches batches;
    for (auto _ : state)
    {
        UI::BuildCanvasBatches(input.records.data(), kCanvasElements, 1.0f, false, false, batches);
        benchmark::DoNotOptimize(batches.batches.data());
        benchmark::ClobberMemory();
    }
    state.counters["batches"] = static_cast<double>(batches.batches.size());
    state.counters["vertices"] = batches.meshes.empty() ? 0.0 : static_cast<double>(batches.meshes[0].positions.size());
    state.SetItemsProcessed(state.iterations() * kCanvasElements);
}
BENCHMARK(BM_CanvasBatchBuild)->UseRealTime();

void BM_CanvasBatchPeer_StableSortAndCopy(benchmark::State& state)
{
    const CanvasInput input;
    struct Keyed
    {
        int depth;
        int material;
        const UI::CanvasDrawRecord* record;
    };
    std::vector<Keyed> keyed(input.records.size());
    std::vector<UI::CanvasVertex> buffer(input.vertices.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < keyed.size(); ++i)
            keyed[i] = Keyed {0, input.records[i].material, &input.records[i]};
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const Keyed& a, const Keyed& b) { return a.depth != b.depth ? a.depth < b.depth : a.material < b.material; });
        UI::CanvasVertex* out = buffer.data();
        for (const Keyed& k : keyed)
            out = std::copy(k.record->vertices, k.record->vertices + k.record->vertexCount, out);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["batches"] = 1.0;
    state.SetItemsProcessed(state.iterations() * kCanvasElements);
}
BENCHMARK(BM_CanvasBatchPeer_StableSortAndCopy)->UseRealTime();
} // namespace
