// One frame of the player loop with nothing but behaviours to run: 10,000 behaviours in the
// Update list (time per behaviour of the whole frame), the same frame with no behaviour (what the
// loop itself costs), and the peer of the bare Update pass of the behaviour manager over the same
// 10,000 (what the frame adds around the pass). No device, module or shell service is registered
// while the frame rows run (what other rows of the program registered, their animators' steps or
// their device's, is set aside and put back after), so every other step is the skipped null entry;
// the time manager runs on a clock that advances one 60 Hz frame per read, as a paced player sees
// it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BehavioursForBenchmarks.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/PreloadManager.h"

namespace
{
constexpr int kLoopBehaviours = 10000;

double s_FakeClock = 0.0;
double AdvancingClock()
{
    return s_FakeClock += 1.0 / 60.0;
}

// The object model and the behaviour class; the preload manager that another benchmark may have
// left is removed (its idle step sleeps, which would be all this benchmark measured).
bool EnsureFrameSetUp()
{
    const bool registered = EnsureCountingBehaviourRegistered();
    if (HasPreloadManager())
        DeletePreloadManager();
    return registered && GetBehaviourManagerPtr() != nullptr;
}

// A time manager on the advancing clock and a delayed-call manager in their slots for one
// benchmark; whatever the slots held before is put back afterwards.
class ScopedFrameManagers
{
public:
    ScopedFrameManagers()
        : m_PreviousServices(GetPlayerLoopServices()), m_PreviousModules(GetModuleCallbackTable()), m_PreviousAudio(GetAudioModule())
    {
        SetPlayerLoopServices(nullptr);
        GetModuleCallbackTable() = ModuleCallbackTable();
        SetAudioModule(nullptr);
        m_PreviousClock = SetTimeSinceStartupFunction(&AdvancingClock);
        m_PreviousTime = GetManagerFromContext(ManagerContext::kTimeManager);
        m_PreviousCalls = GetManagerFromContext(ManagerContext::kDelayedCallManager);
        m_Time = Make(TimeManager::kClassID);
        m_Calls = Make(DelayedCallManager::kClassID);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
    }
    ~ScopedFrameManagers()
    {
        Object::DestroySingleObject(m_Time);
        Object::DestroySingleObject(m_Calls);
        SetManagerInContext(ManagerContext::kTimeManager, m_PreviousTime);
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_PreviousCalls);
        SetTimeSinceStartupFunction(m_PreviousClock);
        SetAudioModule(m_PreviousAudio);
        GetModuleCallbackTable() = m_PreviousModules;
        SetPlayerLoopServices(&m_PreviousServices);
    }
    ScopedFrameManagers(const ScopedFrameManagers&) = delete;
    ScopedFrameManagers& operator=(const ScopedFrameManagers&) = delete;
    bool IsValid() const { return m_Time != nullptr && m_Calls != nullptr; }

private:
    static GameManager* Make(int classID)
    {
        Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread);
        if (manager == nullptr)
            return nullptr;
        manager->Reset();
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
        return static_cast<GameManager*>(manager);
    }

    const PlayerLoopServices m_PreviousServices;
    const ModuleCallbackTable m_PreviousModules;
    IAudio* const m_PreviousAudio;
    TimeSinceStartupFunction m_PreviousClock = nullptr;
    GameManager* m_PreviousTime = nullptr;
    GameManager* m_PreviousCalls = nullptr;
    GameManager* m_Time = nullptr;
    GameManager* m_Calls = nullptr;
};

void BM_PlayerLoop_EmptyFrame(benchmark::State& state)
{
    if (!EnsureFrameSetUp())
    {
        state.SkipWithError("the engine objects could not be set up");
        return;
    }
    const ScopedFrameManagers managers;
    if (!managers.IsValid())
    {
        state.SkipWithError("the time or delayed-call manager could not be made");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    CountingBehaviours members(count, &GetBehaviourManager());
    PlayerLoop(); // the first frame after the managers' reset integrates the pending lists
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayerLoop());
    SetPerBehaviourCounters(state, count);
}
BENCHMARK(BM_PlayerLoop_EmptyFrame)->Arg(0)->Arg(kLoopBehaviours);

void BM_PlayerLoop_UpdatePassOnlyPeer(benchmark::State& state)
{
    if (!EnsureFrameSetUp())
    {
        state.SkipWithError("the engine objects could not be set up");
        return;
    }
    CountingBehaviours members(kLoopBehaviours, &GetBehaviourManager());
    BehaviourManager& manager = GetBehaviourManager();
    manager.Update();
    for (auto _ : state)
        manager.Update();
    benchmark::DoNotOptimize(members.behaviours.front()->m_Updates);
    SetPerBehaviourCounters(state, kLoopBehaviours);
}
BENCHMARK(BM_PlayerLoop_UpdatePassOnlyPeer);
} // namespace
