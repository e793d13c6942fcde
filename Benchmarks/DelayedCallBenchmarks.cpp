// Delayed calls: 100,000 calls queued on the delayed-call manager, then run by one pass, per
// iteration (calls_per_second counts the calls queued and run).
//
// Rows:
// - QueueAndRun: CallDelayed 100,000 times (spread delays, so the queue sorts, and a mode the
//   pass names), then one pass of DelayedCallManager::Update that runs them all: each call looks
//   its object up by instance id, leaves the pooled queue and calls its callback.
// - RepeatingPass: 100,000 repeating calls (rate 0) queued once; each iteration is one pass that
//   runs every one of them and requeues it (the coroutine and InvokeRepeating shape).
// - StdMultimapPeer: the same queue-and-run with a plain std::multimap of the same records under
//   glibc's malloc (its own allocator type) and no object look-up: what the pool and the per-call checks cost.
#include <benchmark/benchmark.h>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Benchmarks/GlibcAllocator.h"

#include <cstdint>
#include <functional>
#include <map>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
constexpr int kCallCount = 100000;

uint64_t s_CallsRun = 0;
void CountCall(Object*, void*) { ++s_CallsRun; }

// Delays between -1 and 0 in a scattered order, so insertion sorts but every call is due at once.
float SpreadDelay(int i) { return -static_cast<float>((static_cast<uint32_t>(i) * 2654435761U) % 1000U) / 1000.0F - 0.001F; }

// The time and delayed-call managers in their slots for the benchmark's duration (whatever held the
// slots before is put back).
class DelayedCallSetUp
{
public:
    DelayedCallSetUp()
    {
        EnsureEngineObjectsStarted();
        m_PreviousTime = GetManagerFromContext(ManagerContext::kTimeManager);
        m_PreviousCalls = GetManagerFromContext(ManagerContext::kDelayedCallManager);
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Calls = static_cast<DelayedCallManager*>(
            Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
    }
    ~DelayedCallSetUp()
    {
        Object::DestroySingleObject(m_Calls);
        Object::DestroySingleObject(m_Time);
        SetManagerInContext(ManagerContext::kTimeManager, m_PreviousTime);
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_PreviousCalls);
    }
    DelayedCallSetUp(const DelayedCallSetUp&) = delete;
    DelayedCallSetUp& operator=(const DelayedCallSetUp&) = delete;

    DelayedCallManager& Calls() { return *m_Calls; }
    // The call's object: any live object will do; the time manager is one.
    Object* Target() { return m_Time; }

private:
    GameManager* m_PreviousTime;
    GameManager* m_PreviousCalls;
    TimeManager* m_Time;
    DelayedCallManager* m_Calls;
};

void BM_DelayedCall_QueueAndRun(benchmark::State& state)
{
    DelayedCallSetUp setUp;
    const PPtr<Object> target(setUp.Target());
    s_CallsRun = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
            CallDelayed(&CountCall, target, SpreadDelay(i), nullptr, 0.0F, nullptr, kRunDynamicFrameRate);
        setUp.Calls().Update(kRunDynamicFrameRate);
    }
    if (s_CallsRun != static_cast<uint64_t>(state.iterations()) * kCallCount || setUp.Calls().GetQueuedCallCount() != 0)
        state.SkipWithError("not every call ran");
    state.SetItemsProcessed(state.iterations() * kCallCount);
    state.counters["calls_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallCount,
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DelayedCall_QueueAndRun)->Unit(benchmark::kMillisecond);

void BM_DelayedCall_RepeatingPass(benchmark::State& state)
{
    DelayedCallSetUp setUp;
    const PPtr<Object> target(setUp.Target());
    // A rate of 0 would be a single call; a tiny negative rate keeps each call due in every pass.
    for (int i = 0; i < kCallCount; ++i)
        CallDelayed(&CountCall, target, SpreadDelay(i), nullptr, -0.000001F, nullptr, kRunDynamicFrameRate);
    s_CallsRun = 0;
    for (auto _ : state)
        setUp.Calls().Update(kRunDynamicFrameRate);
    if (s_CallsRun != static_cast<uint64_t>(state.iterations()) * kCallCount)
        state.SkipWithError("not every call ran once per pass");
    state.SetItemsProcessed(state.iterations() * kCallCount);
    state.counters["calls_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallCount,
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DelayedCall_RepeatingPass)->Unit(benchmark::kMillisecond);

struct PeerCall
{
    float time;
    int frame;
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallFunction callback;
    DelayedCallCleanupFunction cleanup;
    int object;
    int mode;
    int timeStamp;
};

void BM_DelayedCall_StdMultimapPeer(benchmark::State& state)
{
    EnsureEngineObjectsStarted();
    std::multimap<float, PeerCall, std::less<float>, GlibcAllocator<std::pair<const float, PeerCall>>> queue;
    s_CallsRun = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
        {
            const float time = SpreadDelay(i);
            queue.insert({time, PeerCall {time, -1, 0.0F, false, nullptr, &CountCall, nullptr, 0, kRunDynamicFrameRate, 0}});
        }
        while (!queue.empty() && queue.begin()->first <= 0.0F)
        {
            const PeerCall call = queue.begin()->second;
            queue.erase(queue.begin());
            if ((call.mode & kRunDynamicFrameRate) != 0)
                call.callback(nullptr, call.userData);
        }
    }
    if (s_CallsRun != static_cast<uint64_t>(state.iterations()) * kCallCount)
        state.SkipWithError("not every call ran");
    state.SetItemsProcessed(state.iterations() * kCallCount);
    state.counters["calls_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallCount,
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DelayedCall_StdMultimapPeer)->Unit(benchmark::kMillisecond);
} // namespace
