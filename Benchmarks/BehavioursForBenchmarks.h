#pragma once
// What the behaviour benchmarks share: a behaviour whose Update does a little work the compiler
// cannot drop (it joins a manager's lists directly, without a game object, which is what a pass
// sees either way), a set of them made and destroyed together, and the per-behaviour counters.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"

class CountingBehaviour : public Behaviour
{
public:
    // An id no engine class takes (the benchmark program registers every engine class).
    static constexpr int kClassID = 220;
    static constexpr const char* kClassName = "CountingBehaviour";
    CountingBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void Update() override { ++m_Updates; }

    BehaviourListNode m_Node {this};
    uint64_t m_Updates = 0;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override { m_Node.RemoveFromList(); }
};

// Starts the object model and registers the class once; false when its id belongs to another.
inline bool EnsureCountingBehaviourRegistered()
{
    EnsureEngineObjectsStarted();
    if (Object::ClassIDToClassRecord(CountingBehaviour::kClassID) == nullptr)
    {
        Object::RegisterClassInfo(CountingBehaviour::kClassID, Behaviour::kClassID, CountingBehaviour::kClassName,
                                  sizeof(CountingBehaviour), &ProduceObjectOfClass<CountingBehaviour>, false);
        Object::InitializeAllClasses();
    }
    return std::strcmp(Object::ClassIDToString(CountingBehaviour::kClassID), CountingBehaviour::kClassName) == 0;
}

// `count` behaviours, added to the manager when one is given, spread over `orders` execution
// orders around 0; destroyed with the set.
struct CountingBehaviours
{
    std::vector<CountingBehaviour*> behaviours;

    CountingBehaviours(int count, BehaviourManager* manager, int orders = 1)
    {
        behaviours.reserve(count);
        for (int i = 0; i < count; ++i)
        {
            auto* behaviour = static_cast<CountingBehaviour*>(
                Object::Produce(CountingBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            behaviours.push_back(behaviour);
            if (manager != nullptr)
                manager->AddBehaviour(behaviour->m_Node, i % orders - orders / 2);
        }
    }
    ~CountingBehaviours()
    {
        for (CountingBehaviour* behaviour : behaviours)
            Object::DestroySingleObject(behaviour);
    }
    CountingBehaviours(const CountingBehaviours&) = delete;
    CountingBehaviours& operator=(const CountingBehaviours&) = delete;
};

// Items per second and the time per behaviour (printed with its SI prefix: "3.7n" is 3.7 ns).
inline void SetPerBehaviourCounters(benchmark::State& state, int behaviours)
{
    if (behaviours == 0)
        return;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * behaviours);
    state.counters["time_per_behaviour"] =
        benchmark::Counter(behaviours, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["behaviours"] = behaviours;
}
