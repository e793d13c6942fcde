// A full animator frame through the animator manager's pass driver: the controller pass (state
// machines, two layers each playing a 3-clip 1D blend tree, clip sampling, layer blending, root
// motion, events and root motion on the main thread), the pose pass and the write-back into the
// transforms, for 1, 16 and 128 generic dancers of 60 bones, with the jobs on 1, 2, 4 and 8
// workers, and on none (every job run at once on the calling thread: the frame's own work, the
// base the worker counts are read against). Per iteration one frame; the counter "allocations" is
// the number of blocks the memory manager handed out per frame during the timed loop, which must
// be 0 (a frame that allocates fails the benchmark). No peer library: the figure is our own frame
// cost. The humanoid rows run the same frame for 16 and 128 humanoid dancers (the demo humanoid:
// 33 human bones and a ponytail, muscle poses through the human solver, feet IK from the states'
// IK on feet, limb twist, retargeting onto the avatar skeleton) on the same worker counts,
// allocation-free as well.
//
// Where a frame of 128 dancers goes (profiled): the controller jobs are about two thirds of the
// work and the pose jobs (the write into the transforms) a fifth; the main thread's own steps,
// chiefly root motion (each dancer's root moves, with a change message over its whole hierarchy)
// and the change notifications after the pose, are the rest, and no worker count shortens them:
// with 4 workers they are about half of the frame. Between the batches of a frame the main thread
// runs those steps for a few hundred microseconds; the workers keep looking for work through such
// a gap (the frame is a burst of the scheduler's), so each batch starts on every thread at once
// rather than a wake-up later, when the main thread had run most of it alone. Workers beyond the free
// processors add only spinning and wake-ups, so 8 workers gain little over 4, the less on a busy
// machine. The rows with no workers are the frame on one thread, the base of the scaling figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Animator/AnimatorManager.h"
#include "Runtime/Animator/Tests/AnimatorDancerFixture.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
constexpr int kFrameBenchBones = 60;
constexpr int kFrameBenchLayers = 2;
constexpr int kFrameBenchClips = 3;
constexpr float kFrameBenchDelta = 1.0f / 60.0f;

int64_t FrameBenchAllocationCount()
{
    int64_t total = 0;
    for (int label = 0; label < kMemLabelCount; ++label)
        total += GetMemoryManager().GetLabelStats(static_cast<MemoryLabel>(label)).allocations;
    return total;
}

// The dancers of one size, made once and kept for the program's life (the assets they share too).
struct FrameBenchDancers
{
    dancerfixture::DancerAssets assets;
    std::vector<int> gameObjectIDs;
    std::vector<Animator*> animators;
    std::string error;

    explicit FrameBenchDancers(int count, bool humanoid = false)
    {
        EnsureEngineObjectsStarted();
        if (GetAnimatorManagerPtr() == nullptr)
        {
            error = "the animator class set-up made no animator manager";
            return;
        }
        if (humanoid)
            assets.Build(tarvok::animation::DemoHumanoidHierarchy(), true, kFrameBenchLayers, kFrameBenchClips, false,
                         {true, true});
        else
            assets.Build(kFrameBenchBones, kFrameBenchLayers, kFrameBenchClips);
        for (int i = 0; i < count; ++i)
        {
            Animator& animator =
                dancerfixture::MakeDancer(assets, ("Bench Dancer " + std::to_string(i)).c_str(), gameObjectIDs);
            animator.SetVisible(true);
            if (!animator.EnsureBound())
            {
                error = "a dancer could not be bound";
                return;
            }
            animators.push_back(&animator);
        }
    }
};

FrameBenchDancers& DancersOf(int count, bool humanoid)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<FrameBenchDancers>> s_Dancers;
    std::unique_ptr<FrameBenchDancers>& dancers = s_Dancers[{count, humanoid}];
    if (!dancers)
        dancers = std::make_unique<FrameBenchDancers>(count, humanoid);
    return *dancers;
}

JobScheduler& SchedulerOf(int workers)
{
    static std::map<int, std::unique_ptr<JobScheduler>> s_Schedulers;
    std::unique_ptr<JobScheduler>& scheduler = s_Schedulers[workers];
    if (!scheduler)
    {
        scheduler = std::make_unique<JobScheduler>(workers);
        // A worker sets up its scratch stack when it starts (an allocation of its own): let them
        // all start before any frame is counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return *scheduler;
}

void AnimatorFrame(benchmark::State& state, bool humanoid)
{
    const int count = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    FrameBenchDancers& dancers = DancersOf(count, humanoid);
    if (!dancers.error.empty())
    {
        state.SkipWithError(dancers.error.c_str());
        return;
    }
    AnimatorManager& manager = *GetAnimatorManagerPtr();
    manager.SetJobScheduler(&SchedulerOf(workers));
    // Warm-up frames grow the driver's lists and the job arrays of every group of the scheduler
    // (each group reserves its array on first use, and a frame takes two groups or more).
    for (int i = 0; i < JobScheduler::kDefaultGroupCount; ++i)
        manager.UpdateAnimators(dancers.animators.data(), dancers.animators.size(), kFrameBenchDelta, true, true,
                                kFrameBenchDelta);

    // Counted around each frame, so that the benchmark loop's own bookkeeping is not counted.
    int64_t allocated = 0;
    for (auto _ : state)
    {
        const int64_t before = FrameBenchAllocationCount();
        manager.UpdateAnimators(dancers.animators.data(), dancers.animators.size(), kFrameBenchDelta, true, true,
                                kFrameBenchDelta);
        allocated += FrameBenchAllocationCount() - before;
    }
    manager.SetJobScheduler(nullptr);

    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
    state.counters["animators"] = static_cast<double>(count);
    const double bones = humanoid ? static_cast<double>(dancers.assets.bones.size()) : kFrameBenchBones;
    state.counters["bones/s"] = benchmark::Counter(static_cast<double>(count) * bones *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    if (allocated != 0)
        state.SkipWithError("an animator frame allocated");
}
void BM_AnimatorFrame(benchmark::State& state) { AnimatorFrame(state, false); }
void BM_AnimatorFrameHumanoid(benchmark::State& state) { AnimatorFrame(state, true); }
BENCHMARK(BM_AnimatorFrame)
    ->ArgNames({"animators", "workers"})
    ->ArgsProduct({{1, 16, 128}, {0, 1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorFrameHumanoid)
    ->ArgNames({"animators", "workers"})
    ->ArgsProduct({{16, 128}, {0, 1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond);
} // namespace
