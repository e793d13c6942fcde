// JobScheduler: every job runs exactly once and writes its result, for no, one and several
// workers; the waiting caller runs what the workers cannot; the group limit, bad ids, the full
// group, destruction with work still pending, scratch memory on workers, the global scheduler's
// worker count, many small groups from several callers at once, and ParallelFor's ranges.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <vector>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"

namespace
{
// A bound on every spin below, so that a scheduler fault fails the test instead of hanging it.
constexpr auto kSpinLimit = std::chrono::seconds(10);

template <class Predicate>
bool SpinUntil(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + kSpinLimit;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        sched_yield();
    }
    return true;
}

// What one job saw: how often it ran and on which thread.
struct JobRecord
{
    std::atomic<int> runs {0};
    pthread_t thread {};
    void* result = nullptr;
};

// Returns its own record, so that a result stored in the wrong place shows.
void* CountRun(void* data)
{
    JobRecord& record = *static_cast<JobRecord*>(data);
    record.thread = pthread_self();
    record.runs.fetch_add(1);
    return data;
}

struct Batch
{
    explicit Batch(int count) : count(count), records(new JobRecord[count]) {}

    bool Submit(JobScheduler& scheduler, JobGroupID group, int index)
    {
        return scheduler.SubmitJob(group, &CountRun, &records[index], &records[index].result);
    }
    void SubmitAll(JobScheduler& scheduler, JobGroupID group)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(Submit(scheduler, group, i));
    }
    int Ran() const
    {
        int ran = 0;
        for (int i = 0; i < count; ++i)
            ran += records[i].runs.load() > 0 ? 1 : 0;
        return ran;
    }
    // Every job ran exactly once and its result was written where asked.
    void ExpectEachRanOnce() const
    {
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(records[i].runs.load(), 1) << "job " << i;
            EXPECT_EQ(records[i].result, &records[i]) << "job " << i;
        }
    }
    int RanOn(pthread_t thread) const
    {
        int ran = 0;
        for (int i = 0; i < count; ++i)
            ran += pthread_equal(records[i].thread, thread) ? 1 : 0;
        return ran;
    }

    int count;
    std::unique_ptr<JobRecord[]> records;
};

// Holds every worker that takes one of its jobs until it is opened.
struct Gate
{
    std::atomic<int> arrived {0};
    std::atomic<bool> open {false};
    std::atomic<int> left {0};
};

void* WaitAtGate(void* data)
{
    Gate& gate = *static_cast<Gate*>(data);
    gate.arrived.fetch_add(1);
    SpinUntil([&] { return gate.open.load(); });
    gate.left.fetch_add(1);
    return nullptr;
}

void* OpenGate(void* data)
{
    static_cast<Gate*>(data)->open.store(true);
    return nullptr;
}

class JobSchedulerWorkers : public ::testing::TestWithParam<int>
{
};

TEST_P(JobSchedulerWorkers, EveryJobRunsOnceAndWritesItsResult)
{
    CapturedReports reports;
    JobScheduler scheduler(GetParam());
    ASSERT_EQ(scheduler.GetWorkerCount(), GetParam());
    // Several rounds: the same group is freed and taken again, with a larger and a smaller size.
    for (int count : {1000, 1, 2000, 100})
    {
        Batch batch(count);
        const JobGroupID group = scheduler.BeginGroup(count);
        ASSERT_NE(group, kInvalidJobGroup);
        batch.SubmitAll(scheduler, group);
        if (GetParam() == 0)
        {
            // No workers: each job has already run, on this thread, inside SubmitJob.
            EXPECT_EQ(batch.Ran(), count);
            EXPECT_EQ(batch.RanOn(pthread_self()), count);
        }
        scheduler.WaitForGroup(group);
        batch.ExpectEachRanOnce();
    }
    // A group with no jobs at all is freed as well.
    for (int i = 0; i < JobScheduler::kDefaultGroupCount + 1; ++i)
        scheduler.WaitForGroup(scheduler.BeginGroup(8));
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

INSTANTIATE_TEST_SUITE_P(JobScheduler, JobSchedulerWorkers, ::testing::Values(0, 1, 3));

// Returns a marker of its own, so that a job run with the other function shows.
void* CountRunAsOther(void* data)
{
    CountRun(data);
    return &static_cast<JobRecord*>(data)->runs;
}

TEST_P(JobSchedulerWorkers, JobsOfOneGroupMixFunctionsUserDataAndResultPointers)
{
    // Where in the group the second function, user data off the first jobs' step (the records from
    // there on go in reverse) and the first result pointer turn up: at the start, after a few
    // jobs, and after several publishes' worth.
    struct Case
    {
        int otherFunctionFrom;
        int reversedFrom;
        int resultsFrom;
    };
    constexpr int kJobs = 700;
    void* const untouched = reinterpret_cast<void*>(uintptr_t {0x5EED});
    JobScheduler scheduler(GetParam());
    for (const Case& c : {Case {0, kJobs, 0}, Case {1, 2, 3}, Case {300, 5, 5}, Case {kJobs, 600, 400},
                          Case {2, kJobs, kJobs}, Case {kJobs, 0, kJobs}})
    {
        SCOPED_TRACE(testing::Message() << "other function from " << c.otherFunctionFrom << ", reversed from "
                                        << c.reversedFrom << ", results from " << c.resultsFrom);
        Batch batch(kJobs);
        const auto record = [&](int job) { return job < c.reversedFrom ? job : kJobs - 1 - (job - c.reversedFrom); };
        const auto usesOther = [&](int job) { return job >= c.otherFunctionFrom && job % 3 != 1; };
        const auto wantsResult = [&](int job) { return job >= c.resultsFrom && job % 2 == 0; };
        const JobGroupID group = scheduler.BeginGroup(kJobs);
        for (int job = 0; job < kJobs; ++job)
        {
            JobRecord& r = batch.records[record(job)];
            r.result = untouched;
            EXPECT_TRUE(scheduler.SubmitJob(group, usesOther(job) ? &CountRunAsOther : &CountRun, &r,
                                            wantsResult(job) ? &r.result : nullptr));
        }
        scheduler.WaitForGroup(group);
        int wrong = 0;
        for (int job = 0; job < kJobs; ++job)
        {
            const JobRecord& r = batch.records[record(job)];
            void* const expected = !wantsResult(job) ? untouched
                                   : usesOther(job)  ? static_cast<void*>(const_cast<std::atomic<int>*>(&r.runs))
                                                     : static_cast<void*>(const_cast<JobRecord*>(&r));
            if (r.runs.load() != 1 || r.result != expected)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(JobScheduler, CallerRunsTheGroupWhileEveryWorkerIsBusy)
{
    JobScheduler scheduler(3);
    Gate gate;
    const JobGroupID blocked = scheduler.BeginGroup(3);
    for (int i = 0; i < 3; ++i)
        scheduler.SubmitJob(blocked, &WaitAtGate, &gate, nullptr);
    // Each idle worker is woken for one of these and then stays inside it.
    ASSERT_TRUE(SpinUntil([&] { return gate.arrived.load() == 3; }));

    Batch batch(50);
    const JobGroupID group = scheduler.BeginGroup(batch.count);
    batch.SubmitAll(scheduler, group);
    scheduler.WaitForGroup(group);
    batch.ExpectEachRanOnce();
    EXPECT_EQ(batch.RanOn(pthread_self()), batch.count);

    gate.open.store(true);
    scheduler.WaitForGroup(blocked);
}

struct WorkerView
{
    std::atomic<int> runs {0};
    std::atomic<int> offMainThread {0};
    std::atomic<int> named {0};
    std::atomic<int> ownScratch {0};
};

void* UseScratchMemory(void* data)
{
    WorkerView& view = *static_cast<WorkerView*>(data);
    if (!Thread::CurrentThreadIsMainThread())
        view.offMainThread.fetch_add(1);
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    if (std::strcmp(name, "OrvelWorker") == 0)
        view.named.fetch_add(1);

    BaseAllocator* temp = GetMemoryManager().GetThreadTempAllocator();
    char* block = static_cast<char*>(MallocWithLabel(1024, 16, kMemTempAlloc));
    std::memset(block, 0x5A, 1024);
    if (temp->IsUsableOnThisThread() && temp->Contains(block))
        view.ownScratch.fetch_add(1);
    FreeWithLabel(block, kMemTempAlloc);
    view.runs.fetch_add(1);
    return nullptr;
}

TEST(JobScheduler, WorkersRunJobsOnTheirOwnNamedThreadsWithScratchMemory)
{
    constexpr int kJobs = 64;
    JobScheduler scheduler(3);
    WorkerView view;
    const JobGroupID group = scheduler.BeginGroup(kJobs);
    for (int i = 0; i < kJobs; ++i)
        scheduler.SubmitJob(group, &UseScratchMemory, &view, nullptr);
    // Not waiting yet, so the caller does not help: the workers alone must run everything.
    ASSERT_TRUE(SpinUntil([&] { return view.runs.load() == kJobs; }));
    scheduler.WaitForGroup(group);
    EXPECT_EQ(view.offMainThread.load(), kJobs);
    EXPECT_EQ(view.named.load(), kJobs);
    EXPECT_EQ(view.ownScratch.load(), kJobs);
}

TEST(JobScheduler, SixteenGroupsInFlightAndASeventeenthIsRefused)
{
    for (int workers : {0, 3})
    {
        SCOPED_TRACE(workers);
        JobScheduler scheduler(workers);
        Gate gate;
        JobGroupID groups[JobScheduler::kDefaultGroupCount];
        std::unique_ptr<Batch> batches[JobScheduler::kDefaultGroupCount];
        for (int i = 0; i < JobScheduler::kDefaultGroupCount; ++i)
        {
            groups[i] = scheduler.BeginGroup(41);
            ASSERT_NE(groups[i], kInvalidJobGroup);
            batches[i] = std::make_unique<Batch>(40);
            // The first group's gate keeps the workers busy so that the others are still in flight
            // when they are waited for (with no workers the gate would run at once and block).
            if (i == 0 && workers > 0)
                scheduler.SubmitJob(groups[i], &WaitAtGate, &gate, nullptr);
            batches[i]->SubmitAll(scheduler, groups[i]);
        }
        {
            CapturedReports reports;
            EXPECT_EQ(scheduler.BeginGroup(1), kInvalidJobGroup);
            EXPECT_TRUE(reports.Contains("JobScheduler: too many job groups")) << reports.Text();
        }
        // Waited for in reverse order, the gate's group last.
        for (int i = JobScheduler::kDefaultGroupCount - 1; i >= 1; --i)
        {
            scheduler.WaitForGroup(groups[i]);
            batches[i]->ExpectEachRanOnce();
        }
        gate.open.store(true);
        scheduler.WaitForGroup(groups[0]);
        batches[0]->ExpectEachRanOnce();

        // Every group is free again.
        for (int i = 0; i < JobScheduler::kDefaultGroupCount; ++i)
            EXPECT_NE(groups[i] = scheduler.BeginGroup(1), kInvalidJobGroup);
        for (JobGroupID group : groups)
            scheduler.WaitForGroup(group);
    }
}

TEST(JobScheduler, BadGroupIdsAreReportedAndChangeNothing)
{
    JobScheduler scheduler(1);
    for (JobGroupID bad : {-1, JobScheduler::kDefaultGroupCount, 1000})
    {
        SCOPED_TRACE(bad);
        CapturedReports reports;
        JobRecord record;
        EXPECT_FALSE(scheduler.SubmitJob(bad, &CountRun, &record, nullptr));
        EXPECT_TRUE(reports.Contains("Invalid job group ID")) << reports.Text();
        scheduler.WaitForGroup(bad);
        EXPECT_EQ(reports.Console().size(), 2u) << reports.Text();
        EXPECT_EQ(record.runs.load(), 0);
    }

    // A group already waited for: a second wait returns at once and a submit is refused, and
    // neither spoils the group for its next user.
    const JobGroupID finished = scheduler.BeginGroup(1);
    scheduler.WaitForGroup(finished);
    {
        CapturedReports reports;
        scheduler.WaitForGroup(finished);
        JobRecord record;
        EXPECT_FALSE(scheduler.SubmitJob(finished, &CountRun, &record, nullptr));
        EXPECT_FALSE(scheduler.SubmitJob(scheduler.GetGroupCount() - 1, &CountRun, &record, nullptr));
        EXPECT_TRUE(reports.Contains("JobScheduler: waiting for job group")) << reports.Text();
        EXPECT_TRUE(reports.Contains("which is not in use")) << reports.Text();
        EXPECT_EQ(reports.Console().size(), 3u) << reports.Text();
        EXPECT_EQ(record.runs.load(), 0);
    }
    // The group still waits for a job a worker is running: the gate is opened by the second job,
    // which only the waiting caller can run (the one worker is at the gate).
    Gate gate;
    const JobGroupID reused = scheduler.BeginGroup(2);
    EXPECT_EQ(reused, finished);
    scheduler.SubmitJob(reused, &WaitAtGate, &gate, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gate.arrived.load() == 1; }));
    scheduler.SubmitJob(reused, &OpenGate, &gate, nullptr);
    scheduler.WaitForGroup(reused);
    EXPECT_TRUE(gate.open.load());
    EXPECT_EQ(gate.left.load(), 1);

    // Without workers the id is not looked at: the job runs at once, as it would in any group.
    JobScheduler inline0(0);
    CapturedReports reports;
    JobRecord record;
    EXPECT_TRUE(inline0.SubmitJob(kInvalidJobGroup, &CountRun, &record, &record.result));
    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_EQ(record.result, &record);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

// Without workers every job runs at once anyway, so the full group needs workers to show.
class JobSchedulerWithWorkers : public ::testing::TestWithParam<int>
{
};

TEST_P(JobSchedulerWithWorkers, JobsBeyondTheGroupSizeRunAtOnceOnTheCaller)
{
    JobScheduler scheduler(GetParam());
    Gate gate;
    // The workers wait at the gate, so any job that has run before the wait was run by the caller.
    const JobGroupID gateGroup = scheduler.BeginGroup(GetParam());
    for (int i = 0; i < GetParam(); ++i)
        scheduler.SubmitJob(gateGroup, &WaitAtGate, &gate, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gate.arrived.load() == GetParam(); }));

    // Sizes that hold fewer jobs than are submitted, a negative one (holds none) included.
    struct Case
    {
        int maxJobs;
        int submitted;
        int surplus;
    };
    for (const Case& c : {Case {4, 6, 2}, Case {256, 260, 4}, Case {0, 3, 3}, Case {-5, 2, 2}})
    {
        SCOPED_TRACE(c.maxJobs);
        CapturedReports reports;
        Batch batch(c.submitted);
        const JobGroupID group = scheduler.BeginGroup(c.maxJobs);
        ASSERT_NE(group, kInvalidJobGroup);
        batch.SubmitAll(scheduler, group);
        EXPECT_EQ(batch.Ran(), c.surplus);
        EXPECT_EQ(batch.RanOn(pthread_self()), c.surplus);
        for (int i = c.submitted - c.surplus; i < c.submitted; ++i)
            EXPECT_EQ(batch.records[i].result, &batch.records[i]);
        EXPECT_TRUE(reports.Contains("the extra job runs at once on the calling thread")) << reports.Text();
        scheduler.WaitForGroup(group);
        batch.ExpectEachRanOnce();
    }
    gate.open.store(true);
    scheduler.WaitForGroup(gateGroup);
}

INSTANTIATE_TEST_SUITE_P(JobScheduler, JobSchedulerWithWorkers, ::testing::Values(1, 3));

// Long enough that the workers are still busy when the scheduler is destroyed.
void* CountSlowly(void* data)
{
    volatile unsigned sink = 0;
    for (unsigned i = 0; i < 20000; ++i)
        sink = sink + i;
    return CountRun(data);
}

TEST(JobScheduler, DestroyingFinishesGroupsNotWaitedForAndJoinsSleepingWorkers)
{
    {
        // Workers asleep from the start, never given a job.
        JobScheduler idle(3);
    }
    {
        // Workers that ran a group and went back to sleep.
        JobScheduler rested(3);
        Batch batch(10);
        const JobGroupID group = rested.BeginGroup(batch.count);
        batch.SubmitAll(rested, group);
        rested.WaitForGroup(group);
    }

    CapturedReports reports;
    Batch first(300);
    Batch second(300);
    {
        JobScheduler scheduler(3);
        const JobGroupID a = scheduler.BeginGroup(first.count);
        const JobGroupID b = scheduler.BeginGroup(second.count);
        for (int i = 0; i < first.count; ++i)
        {
            scheduler.SubmitJob(a, &CountSlowly, &first.records[i], &first.records[i].result);
            scheduler.SubmitJob(b, &CountSlowly, &second.records[i], &second.records[i].result);
        }
    }
    first.ExpectEachRanOnce();
    second.ExpectEachRanOnce();
    EXPECT_TRUE(reports.Contains("JobScheduler destroyed while job group 0 is in use")) << reports.Text();
    EXPECT_TRUE(reports.Contains("JobScheduler destroyed while job group 1 is in use")) << reports.Text();
}

struct CallerWork
{
    JobScheduler* scheduler;
    int groups;
    int seed;
    std::atomic<int>* totalRuns;
    int submitted = 0;
    int mismatches = 0;
};

void* SetResultAndCount(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1, std::memory_order_relaxed);
    return data;
}

struct RangeSum
{
    std::atomic<int> items {0};
    std::atomic<long long> total {0};
};

void AddRange(void* data, int begin, int end)
{
    RangeSum& sum = *static_cast<RangeSum*>(data);
    long long total = 0;
    for (int i = begin; i < end; ++i)
        total += i;
    sum.items.fetch_add(end - begin);
    sum.total.fetch_add(total);
}

void* RunManySmallGroups(void* data)
{
    CallerWork& work = *static_cast<CallerWork*>(data);
    void* results[16];
    unsigned state = static_cast<unsigned>(work.seed);
    for (int round = 0; round < work.groups; ++round)
    {
        state = state * 1664525u + 1013904223u;
        const int jobs = 1 + static_cast<int>((state >> 16) % 16);
        const JobGroupID group = work.scheduler->BeginGroup(jobs);
        for (int i = 0; i < jobs; ++i)
        {
            results[i] = nullptr;
            work.scheduler->SubmitJob(group, &SetResultAndCount, work.totalRuns, &results[i]);
        }
        work.submitted += jobs;
        work.scheduler->WaitForGroup(group);
        for (int i = 0; i < jobs; ++i)
            work.mismatches += results[i] == work.totalRuns ? 0 : 1;

        // A range in between, sharing the groups and the workers with the other callers.
        RangeSum sum;
        const int items = static_cast<int>((state >> 8) % 500);
        work.scheduler->ParallelFor(items, &AddRange, &sum);
        work.mismatches += sum.items.load() == items && sum.total.load() == static_cast<long long>(items) * (items - 1) / 2 ? 0 : 1;
    }
    return nullptr;
}

TEST(JobScheduler, ManySmallGroupsFromSeveralCallersAtOnce)
{
    constexpr int kCallers = 4; // this thread and three more
    constexpr int kGroupsEach = 1500;
    CapturedReports reports;
    JobScheduler scheduler(3);
    std::atomic<int> totalRuns {0};
    CallerWork work[kCallers];
    Thread callers[kCallers - 1];
    for (int i = 0; i < kCallers; ++i)
        work[i] = CallerWork {&scheduler, kGroupsEach, 17 + i, &totalRuns};
    for (int i = 0; i < kCallers - 1; ++i)
        callers[i].Run(&RunManySmallGroups, &work[i + 1]);
    RunManySmallGroups(&work[0]);
    for (Thread& caller : callers)
        caller.WaitForExit(false);

    int submitted = 0;
    for (const CallerWork& w : work)
    {
        submitted += w.submitted;
        EXPECT_EQ(w.mismatches, 0);
    }
    EXPECT_EQ(totalRuns.load(), submitted);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

// What a ParallelFor did: how often each item ran, and the calls it made.
struct RangeRecord
{
    explicit RangeRecord(int count) : runs(new std::atomic<int>[count > 0 ? count : 1]()), count(count) {}

    std::unique_ptr<std::atomic<int>[]> runs;
    int count;
    std::atomic<int> calls {0};
    std::atomic<int> callsOnCaller {0};
    // The smallest call that did not end the range (a chunk of at least minChunk items).
    std::atomic<int> smallestInner {1 << 30};
    std::atomic<bool> outOfRange {false};
    pthread_t caller = pthread_self();
};

void RecordRange(void* data, int begin, int end)
{
    RangeRecord& record = *static_cast<RangeRecord*>(data);
    record.calls.fetch_add(1);
    if (pthread_equal(pthread_self(), record.caller))
        record.callsOnCaller.fetch_add(1);
    if (begin < 0 || end > record.count || begin >= end)
    {
        record.outOfRange.store(true);
        return;
    }
    if (end < record.count)
    {
        int smallest = record.smallestInner.load();
        while (end - begin < smallest && !record.smallestInner.compare_exchange_weak(smallest, end - begin))
        {
        }
    }
    for (int i = begin; i < end; ++i)
        record.runs[i].fetch_add(1);
}

TEST(JobScheduler, ParallelForRunsEveryItemOnceInChunksOfAtLeastTheMinimum)
{
    struct Case
    {
        int workers;
        int count;
        int minChunk;
    };
    // Counts that do and do not divide into the chunks, a range no larger than one chunk, a
    // minimum beyond the range, and minimums below 1 (taken as 1).
    const Case cases[] = {{3, 10000, 1}, {3, 10007, 16}, {3, 1, 1},     {3, 50, 100}, {3, 64, 0},
                          {3, 33, -7},   {1, 999, 1},    {0, 5000, 1}, {7, 2, 1},    {3, 200000, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.count << " items, min " << c.minChunk);
        CapturedReports reports;
        JobScheduler scheduler(c.workers);
        RangeRecord record(c.count);
        scheduler.ParallelFor(c.count, &RecordRange, &record, c.minChunk);
        EXPECT_FALSE(record.outOfRange.load());
        int wrong = 0;
        for (int i = 0; i < c.count; ++i)
            wrong += record.runs[i].load() == 1 ? 0 : 1;
        EXPECT_EQ(wrong, 0);
        EXPECT_GE(record.smallestInner.load(), std::max(c.minChunk, 1));
        // Without workers, or with one chunk only, the caller runs the range in one call.
        if (c.workers == 0 || c.count <= std::max(c.minChunk, 1))
        {
            EXPECT_EQ(record.calls.load(), 1);
            EXPECT_EQ(record.callsOnCaller.load(), 1);
        }
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }

    // Nothing to run: no call, no report; a null function is reported.
    JobScheduler scheduler(3);
    CapturedReports reports;
    RangeRecord none(1);
    scheduler.ParallelFor(0, &RecordRange, &none);
    scheduler.ParallelFor(-5, &RecordRange, &none);
    EXPECT_EQ(none.calls.load(), 0);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    scheduler.ParallelFor(10, nullptr, &none);
    EXPECT_TRUE(reports.Contains("JobScheduler: a parallel range of 10 items without a function was given; nothing runs"))
        << reports.Text();
}

TEST(JobScheduler, ParallelForIsRunByTheCallerWhenWorkersAreBusyOrGroupsRunOut)
{
    JobScheduler scheduler(3, 2);
    Gate gate;
    const JobGroupID blocked = scheduler.BeginGroup(3);
    for (int i = 0; i < 3; ++i)
        scheduler.SubmitJob(blocked, &WaitAtGate, &gate, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gate.arrived.load() == 3; }));

    // Every worker is at the gate: the caller runs every chunk itself, and does not wait for them.
    {
        CapturedReports reports;
        RangeRecord record(5000);
        scheduler.ParallelFor(record.count, &RecordRange, &record);
        EXPECT_EQ(record.callsOnCaller.load(), record.calls.load());
        EXPECT_GT(record.calls.load(), 1);
        for (int i = 0; i < record.count; ++i)
            ASSERT_EQ(record.runs[i].load(), 1) << i;
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    // Both groups in use: reported, and the range runs at once on the caller in one call.
    {
        const JobGroupID other = scheduler.BeginGroup(1);
        ASSERT_NE(other, kInvalidJobGroup);
        CapturedReports reports;
        RangeRecord record(300);
        scheduler.ParallelFor(record.count, &RecordRange, &record);
        EXPECT_EQ(record.calls.load(), 1);
        EXPECT_EQ(record.callsOnCaller.load(), 1);
        EXPECT_EQ(record.runs[299].load(), 1);
        EXPECT_TRUE(reports.Contains(
            "JobScheduler: no free job group for a parallel range of 300 items; it runs on the calling thread"))
            << reports.Text();
        scheduler.WaitForGroup(other);
    }
    gate.open.store(true);
    scheduler.WaitForGroup(blocked);
}

// Jobs are published to the workers in batches; a few jobs left unpublished by a creator that goes
// on without waiting must still be run by the workers once they are idle.
TEST(JobScheduler, AFewJobsSubmittedWhileWorkersAreBusyRunWithoutAWait)
{
    JobScheduler scheduler(3);
    Gate gate;
    const JobGroupID blocked = scheduler.BeginGroup(3);
    for (int i = 0; i < 3; ++i)
        scheduler.SubmitJob(blocked, &WaitAtGate, &gate, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gate.arrived.load() == 3; }));

    Batch batch(5);
    const JobGroupID group = scheduler.BeginGroup(1000);
    batch.SubmitAll(scheduler, group);
    gate.open.store(true);
    ASSERT_TRUE(SpinUntil([&] { return batch.Ran() == batch.count; })) << batch.Ran();
    EXPECT_EQ(batch.RanOn(pthread_self()), 0);
    scheduler.WaitForGroup(group);
    batch.ExpectEachRanOnce();
    scheduler.WaitForGroup(blocked);
}

int s_ProcessorCount = 1;
int FakeProcessorCount()
{
    return s_ProcessorCount;
}

TEST(JobScheduler, GlobalSchedulerHasOneWorkerFewerThanTheProcessors)
{
    ShellServices services;
    services.getProcessorCount = &FakeProcessorCount;
    SetShellServices(services);

    struct Case
    {
        int processors;
        int workers;
    };
    for (const Case& c : {Case {1, 0}, Case {2, 1}, Case {8, 7}, Case {129, 128}, Case {1000, 128}, Case {0, 0}})
    {
        SCOPED_TRACE(c.processors);
        s_ProcessorCount = c.processors;
        CapturedReports reports;
        CreateJobScheduler();
        JobScheduler& scheduler = GetJobScheduler();
        EXPECT_EQ(scheduler.GetWorkerCount(), c.workers);
        EXPECT_EQ(scheduler.GetGroupCount(), 16);
        Batch batch(100);
        const JobGroupID group = scheduler.BeginGroup(batch.count);
        batch.SubmitAll(scheduler, group);
        scheduler.WaitForGroup(group);
        batch.ExpectEachRanOnce();
        DestroyJobScheduler();
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }

    // Out of order: reported, and the caller still ends up with one working scheduler.
    s_ProcessorCount = 4;
    {
        CapturedReports reports;
        DestroyJobScheduler();
        EXPECT_TRUE(reports.Contains("DestroyJobScheduler called without a scheduler")) << reports.Text();
    }
    {
        CapturedReports reports;
        JobScheduler& created = GetJobScheduler();
        EXPECT_TRUE(reports.Contains("GetJobScheduler called before CreateJobScheduler")) << reports.Text();
        CreateJobScheduler();
        EXPECT_TRUE(reports.Contains("CreateJobScheduler called twice")) << reports.Text();
        EXPECT_EQ(&GetJobScheduler(), &created);
        EXPECT_EQ(created.GetWorkerCount(), 3);
        DestroyJobScheduler();
    }
    SetShellServices(ShellServices {});
}

TEST(JobScheduler, CountsOutOfRangeAreClampedAndReported)
{
    CapturedReports reports;
    JobScheduler negative(-4, 0);
    EXPECT_EQ(negative.GetWorkerCount(), 0);
    EXPECT_EQ(negative.GetGroupCount(), 1);
    JobScheduler many(JobScheduler::kMaxWorkers + 1, 2);
    EXPECT_EQ(many.GetWorkerCount(), JobScheduler::kMaxWorkers);
    EXPECT_TRUE(reports.Contains("JobScheduler: -4 workers asked for; 0 are started")) << reports.Text();
    EXPECT_TRUE(reports.Contains("JobScheduler: 0 job groups asked for; 1 is made")) << reports.Text();
    EXPECT_TRUE(reports.Contains("JobScheduler: 129 workers asked for; 128 are started")) << reports.Text();

    // One group only: the second is refused while the first is in use.
    JobScheduler single(1, 1);
    const JobGroupID group = single.BeginGroup(1);
    EXPECT_EQ(group, 0);
    EXPECT_EQ(single.BeginGroup(1), kInvalidJobGroup);
    single.WaitForGroup(group);
    EXPECT_EQ(single.BeginGroup(1), 0);
    single.WaitForGroup(0);
}
} // namespace
