// The job scheduler against oneTBB's parallel_for in the same run, with the same work per item and
// the same number of threads (the scheduler's workers plus the caller, who helps while it waits;
// TBB is capped to that many), one per processor the process may run on:
// - fan-out of 10,000 tiny jobs (a few nanoseconds of arithmetic each): one group of 10,000 jobs,
//   one job per item, as a caller that hands every item to the scheduler would; and the same items
//   in one job per chunk of 250 items (40 jobs), as an engine caller with small items does; and
//   the same items through ParallelFor, which chunks them itself;
// - fan-out of 100 heavy jobs (a few microseconds of arithmetic each), one job per item;
// - each on the calling thread alone, as the yardstick for the speed-up.
// Wall time (UseRealTime): the work runs on other threads than the timed one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sched.h>
#include <string>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/ShellServices.h"

namespace
{
constexpr int kTinyJobs = 10000;
constexpr int kTinyChunk = 250;
constexpr int kHeavyJobs = 100;
// About 2 to 4 microseconds of dependent arithmetic on current desktop processors.
constexpr int kHeavyRounds = 2000;
constexpr int kTinyRounds = 8;

// A chain of dependent multiply-adds the compiler cannot fold or vectorise away.
inline uint32_t Mix(uint32_t value, int rounds)
{
    for (int i = 0; i < rounds; ++i)
        value = value * 1664525u + 1013904223u + (value >> 13);
    return value;
}

struct Work
{
    std::unique_ptr<uint32_t[]> results;
    int rounds;
    int count;

    Work(int count, int rounds) : results(new uint32_t[count]()), rounds(rounds), count(count) {}
    void Item(int i) { results[i] = Mix(static_cast<uint32_t>(i), rounds); }
};

// One item per job: the job's user data points into a table of (work, index) pairs built once.
struct ItemJob
{
    Work* work;
    int begin;
    int end;
};

void* RunItems(void* data)
{
    ItemJob& job = *static_cast<ItemJob*>(data);
    for (int i = job.begin; i < job.end; ++i)
        job.work->Item(i);
    return nullptr;
}

// The processors this process may run on: under an affinity mask (taskset, a container's cpuset)
// fewer than the machine has. oneTBB sizes its pool to the mask, so the scheduler is given as
// many threads; more threads than processors would only measure the kernel preempting them.
int UsableProcessorCount()
{
    int count = GetProcessorCount();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        count = std::min(count, CPU_COUNT(&set));
    return count;
}

int WorkerCount()
{
    return std::clamp(UsableProcessorCount() - 1, 0, JobScheduler::kMaxWorkers);
}

void Label(benchmark::State& state, const char* what, int jobs, int threads)
{
    state.SetLabel(std::string(what) + ", " + std::to_string(jobs) + " jobs, " + std::to_string(threads) +
                   " threads");
}

void BM_JobScheduler(benchmark::State& state, int items, int rounds, int chunk)
{
    const int workers = WorkerCount();
    JobScheduler scheduler(workers);
    Work work(items, rounds);
    const int jobCount = (items + chunk - 1) / chunk;
    std::unique_ptr<ItemJob[]> jobs(new ItemJob[jobCount]);
    for (int j = 0; j < jobCount; ++j)
        jobs[j] = ItemJob {&work, j * chunk, std::min(items, (j + 1) * chunk)};

    for (auto _ : state)
    {
        const JobGroupID group = scheduler.BeginGroup(jobCount);
        for (int j = 0; j < jobCount; ++j)
            scheduler.SubmitJob(group, &RunItems, &jobs[j], nullptr);
        scheduler.WaitForGroup(group);
        benchmark::DoNotOptimize(work.results.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * items);
    Label(state, chunk == 1 ? "JobScheduler, one job per item" : "JobScheduler, one job per chunk", jobCount,
          workers + 1);
}

void RunItemRange(void* data, int begin, int end)
{
    Work& work = *static_cast<Work*>(data);
    for (int i = begin; i < end; ++i)
        work.Item(i);
}

void BM_JobSchedulerParallelFor(benchmark::State& state, int items, int rounds)
{
    const int workers = WorkerCount();
    JobScheduler scheduler(workers);
    Work work(items, rounds);
    for (auto _ : state)
    {
        scheduler.ParallelFor(items, &RunItemRange, &work);
        benchmark::DoNotOptimize(work.results.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.SetLabel("JobScheduler::ParallelFor, " + std::to_string(items) + " items, " + std::to_string(workers + 1) +
                   " threads");
}

void BM_TBBParallelFor(benchmark::State& state, int items, int rounds)
{
    const int threads = WorkerCount() + 1;
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
    Work work(items, rounds);
    for (auto _ : state)
    {
        tbb::parallel_for(0, items, [&work](int i) { work.Item(i); });
        benchmark::DoNotOptimize(work.results.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.SetLabel("tbb::parallel_for, " + std::to_string(items) + " items, " + std::to_string(threads) + " threads");
}

void BM_CallerAlone(benchmark::State& state, int items, int rounds)
{
    Work work(items, rounds);
    for (auto _ : state)
    {
        for (int i = 0; i < items; ++i)
            work.Item(i);
        benchmark::DoNotOptimize(work.results.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.SetLabel("calling thread alone, " + std::to_string(items) + " items");
}

BENCHMARK_CAPTURE(BM_JobScheduler, Tiny10000_OneJobEach, kTinyJobs, kTinyRounds, 1)->UseRealTime();
BENCHMARK_CAPTURE(BM_JobScheduler, Tiny10000_Chunked, kTinyJobs, kTinyRounds, kTinyChunk)->UseRealTime();
BENCHMARK_CAPTURE(BM_JobSchedulerParallelFor, Tiny10000, kTinyJobs, kTinyRounds)->UseRealTime();
BENCHMARK_CAPTURE(BM_TBBParallelFor, Tiny10000, kTinyJobs, kTinyRounds)->UseRealTime();
BENCHMARK_CAPTURE(BM_CallerAlone, Tiny10000, kTinyJobs, kTinyRounds)->UseRealTime();

BENCHMARK_CAPTURE(BM_JobScheduler, Heavy100, kHeavyJobs, kHeavyRounds, 1)->UseRealTime();
BENCHMARK_CAPTURE(BM_JobSchedulerParallelFor, Heavy100, kHeavyJobs, kHeavyRounds)->UseRealTime();
BENCHMARK_CAPTURE(BM_TBBParallelFor, Heavy100, kHeavyJobs, kHeavyRounds)->UseRealTime();
BENCHMARK_CAPTURE(BM_CallerAlone, Heavy100, kHeavyJobs, kHeavyRounds)->UseRealTime();
} // namespace
