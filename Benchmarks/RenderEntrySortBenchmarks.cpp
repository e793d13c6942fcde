// Building and sorting the forward loop's pass items for 50,000 visible objects, one pass each
// (a camera over a large stage): the loop's key building and sort (BuildForwardSortKeys,
// SortForwardKeys) against std::sort and Boost's pdqsort over the same key structs with the same
// comparison. Every row builds the keys from the render entries and sorts them; only the sort
// differs. Opaque and transparent orderings.
//
// The scene: 64 materials over 8 shaders, queue 2000 (and a tenth at 2450), a fifth of the objects
// in static batches, depths spread over 500 units, the entries in the culling's (spatial) order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include <boost/sort/pdqsort/pdqsort.hpp>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Rendering/ForwardRenderSort.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kSortObjectCount = 50000;
constexpr int kMaterialCount = 64;
constexpr int kShaderCount = 8;

struct SortScene
{
    std::vector<Object*> objects;
    RenderObjectDataList list;
    std::vector<ForwardPassItem> items;

    SortScene()
    {
        EnsureEngineObjectsStarted();
        std::vector<Shader*> shaders;
        std::vector<Material*> materials;
        for (int i = 0; i < kShaderCount; ++i)
        {
            Object* shader = Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
            shader->Reset();
            objects.push_back(shader);
            shaders.push_back(static_cast<Shader*>(shader));
        }
        for (int i = 0; i < kMaterialCount; ++i)
        {
            Object* material = Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
            material->Reset();
            objects.push_back(material);
            materials.push_back(static_cast<Material*>(material));
        }
        std::mt19937 random(20261216);
        std::uniform_real_distribution<float> depth(-500.0f, -0.5f);
        std::uniform_int_distribution<int> pick(0, kMaterialCount - 1);
        std::uniform_int_distribution<int> tenth(0, 9);
        list.resize(kSortObjectCount);
        items.resize(kSortObjectCount);
        for (int i = 0; i < kSortObjectCount; ++i)
        {
            RenderObjectData& entry = list[i];
            const int material = pick(random);
            entry.material = materials[material];
            entry.shader = shaders[material % kShaderCount];
            entry.queue = tenth(random) == 0 ? 2450 : 2000;
            entry.materialIndex = static_cast<uint16_t>(tenth(random) < 8 ? 0 : 1);
            entry.staticBatchIndex = tenth(random) < 2 ? 1000 + i / 500 : 0;
            entry.sortDepth = depth(random);
            items[i] = ForwardPassItem{i, kForwardPassFirst | (4u << kForwardPassLightModeShift)};
        }
    }
    ~SortScene()
    {
        for (Object* object : objects)
            Object::DestroySingleObject(object);
    }
};

SortScene& GetSortScene()
{
    static SortScene scene;
    return scene;
}

enum class Sorter
{
    kOurs,
    kStdSort,
    kPdqsort
};

template <Sorter sorter>
void BM_RenderEntrySort(benchmark::State& state)
{
    const bool opaque = state.range(0) != 0;
    SortScene& scene = GetSortScene();
    std::vector<ForwardSortKey> keys;
    for (auto _ : state)
    {
        BuildForwardSortKeys(scene.list, scene.items.data(), kSortObjectCount, opaque, keys);
        if constexpr (sorter == Sorter::kOurs)
            SortForwardKeys(keys.data(), static_cast<int>(keys.size()));
        else if constexpr (sorter == Sorter::kStdSort)
            std::sort(keys.begin(), keys.end());
        else
            boost::sort::pdqsort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
    if (!std::is_sorted(keys.begin(), keys.end()))
        state.SkipWithError("the keys are not sorted");
    state.SetItemsProcessed(state.iterations() * kSortObjectCount);
}
} // namespace

BENCHMARK(BM_RenderEntrySort<Sorter::kOurs>)->ArgName("opaque")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderEntrySort<Sorter::kStdSort>)->ArgName("opaque")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderEntrySort<Sorter::kPdqsort>)->ArgName("opaque")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
