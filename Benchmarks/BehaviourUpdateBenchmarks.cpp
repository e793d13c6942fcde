// The Update pass of a behaviour manager over 10,000 behaviours: the time per behaviour of one
// pass (integrating nothing new, walking the active lists and making one virtual call each),
// with every behaviour under one execution order and spread over ten, against the peer of a plain
// loop of the same virtual calls over a vector (what the joinable, order-keyed lists cost over
// the bare calls). The peer's vector allocates through glibc, as a plain program's would.
#include <vector>

#include "Benchmarks/BehavioursForBenchmarks.h"
#include "Benchmarks/GlibcAllocator.h"

namespace
{
constexpr int kBehaviours = 10000;

void RunPass(benchmark::State& state, int orders)
{
    if (!EnsureCountingBehaviourRegistered())
    {
        state.SkipWithError("class id 220 is taken by another class");
        return;
    }
    BehaviourManager manager;
    CountingBehaviours members(kBehaviours, &manager, orders);
    manager.Update(); // integrates the pending lists once, as the first frame does
    for (auto _ : state)
        manager.Update();
    benchmark::DoNotOptimize(members.behaviours.front()->m_Updates);
    SetPerBehaviourCounters(state, kBehaviours);
}

void BM_BehaviourManager_UpdatePass_OneOrder(benchmark::State& state) { RunPass(state, 1); }
void BM_BehaviourManager_UpdatePass_TenOrders(benchmark::State& state) { RunPass(state, 10); }

void BM_BehaviourManager_VirtualCallLoopPeer(benchmark::State& state)
{
    if (!EnsureCountingBehaviourRegistered())
    {
        state.SkipWithError("class id 220 is taken by another class");
        return;
    }
    CountingBehaviours members(kBehaviours, nullptr);
    std::vector<Behaviour*, GlibcAllocator<Behaviour*>> list(members.behaviours.begin(), members.behaviours.end());
    for (auto _ : state)
    {
        for (Behaviour* behaviour : list)
            behaviour->Update();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(members.behaviours.front()->m_Updates);
    SetPerBehaviourCounters(state, kBehaviours);
}
} // namespace

BENCHMARK(BM_BehaviourManager_UpdatePass_OneOrder);
BENCHMARK(BM_BehaviourManager_UpdatePass_TenOrders);
BENCHMARK(BM_BehaviourManager_VirtualCallLoopPeer);
