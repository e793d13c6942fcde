// The id-to-object map: looking up 1,000,000 registered objects by instance id, in random order,
// through the engine's map (open addressing with an integer mix) against std::unordered_map with
// the same entries (node-based buckets with the standard integer hash, which is the identity).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
constexpr int kObjectCount = 1000000;

class BenchmarkObject : public Object
{
public:
    BenchmarkObject(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};

struct Population
{
    std::vector<int> lookupOrder;
    std::unordered_map<int, Object*> peer;

    Population()
    {
        lookupOrder.reserve(kObjectCount);
        for (int i = 0; i < kObjectCount; ++i)
        {
            Object* object = Object::AllocateAndAssignInstanceID(
                ProduceObjectOfClass<BenchmarkObject>(kMemBaseObject, kCreationModeMainThread));
            lookupOrder.push_back(object->GetInstanceID());
            peer.emplace(object->GetInstanceID(), object);
        }
        std::mt19937 rng(7);
        std::shuffle(lookupOrder.begin(), lookupOrder.end(), rng);
    }
};

// Made once for all rows: a million objects stay registered for the rest of the program.
const Population& GetPopulation()
{
    static const Population s_Population;
    return s_Population;
}

void BM_ObjectMap_InstanceIDMapLookup(benchmark::State& state)
{
    const Population& population = GetPopulation();
    for (auto _ : state)
    {
        for (int id : population.lookupOrder)
            benchmark::DoNotOptimize(Object::IDToPointerNoLock(id));
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ObjectMap_InstanceIDMapLookup)->Unit(benchmark::kMillisecond);

void BM_ObjectMap_UnorderedMapLookup(benchmark::State& state)
{
    const Population& population = GetPopulation();
    for (auto _ : state)
    {
        for (int id : population.lookupOrder)
        {
            auto found = population.peer.find(id);
            benchmark::DoNotOptimize(found != population.peer.end() ? found->second : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ObjectMap_UnorderedMapLookup)->Unit(benchmark::kMillisecond);

// The same look-ups as every typed reference makes them (id 0 test, map, persistent-manager
// fallback for misses, which never happen here).
void BM_ObjectMap_PPtrDereference(benchmark::State& state)
{
    const Population& population = GetPopulation();
    for (auto _ : state)
    {
        for (int id : population.lookupOrder)
            benchmark::DoNotOptimize(PPtr<Object>::Dereference(id));
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ObjectMap_PPtrDereference)->Unit(benchmark::kMillisecond);
} // namespace
