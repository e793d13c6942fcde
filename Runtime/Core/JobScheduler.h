#pragma once
// JobScheduler: runs batches of independent jobs on a pool of worker threads.
//
// A caller reserves a job group (BeginGroup), submits jobs to it (SubmitJob) and waits for it
// (WaitForGroup), all on its own thread. While it waits, the caller runs the group's jobs that no
// worker has taken yet, so a wait never sleeps while there is work it could do itself. With no
// workers at all (a single-processor machine) every job runs at once inside SubmitJob.
// ParallelFor runs a function over a range of items in chunks, the caller taking part, and returns
// when every item has run: the way to hand many small items to the scheduler.
//
// A submit is a plain store of the job; the jobs are published to the workers in batches that
// grow with the group, and a submit reaches into the kernel only to wake sleeping workers, and
// then at once for as many as jobs wait (a woken worker wakes more while work is waiting). Workers and the
// waiting caller take jobs without a lock, several at a time (a compare-and-swap on the group's
// published count and next-job index claims a share of what is waiting, smaller as the group runs
// dry; while the creator is still submitting, a worker takes about a microsecond of jobs at once,
// going by how long the group's jobs have taken it), and count them finished with one atomic step
// per run of claims in one group (the waiting caller: one for all the jobs it ran). The scheduler
// lock is held only to reserve a group and by an idle worker that publishes jobs a creator wrote
// and went on without publishing.
//
// Jobs of one group run concurrently and in no fixed order: they must not depend on each other.
// After WaitForGroup returns, every job of the group has finished and every result pointer has
// been written.

#include <atomic>
#include <memory>

#include "Runtime/Core/LightweightMutex.h"
#include "Runtime/Core/Semaphore.h"

class Thread;

// The index of a job group, or kInvalidJobGroup.
using JobGroupID = int;
inline constexpr JobGroupID kInvalidJobGroup = -1;

class JobScheduler
{
public:
    // A job: takes its user data, returns one word that is stored through the job's result
    // pointer (when it has one).
    using JobFunction = void* (*)(void* userData);
    // A range function: runs the items [begin, end) of a ParallelFor.
    using RangeFunction = void (*)(void* userData, int begin, int end);

    static constexpr int kDefaultGroupCount = 16;
    static constexpr int kMaxWorkers = 128;
    // A group's job array is reserved in steps of this many jobs, so that a group is reused
    // without reallocating.
    static constexpr int kJobReserveStep = 256;
    // The most jobs one group holds. A larger BeginGroup is cut to this (and reported); the jobs
    // beyond it run on the caller's thread like any other surplus job.
    static constexpr int kMaxJobsPerGroup = 1 << 22;

    // Worker i asks for processor firstProcessor + i, or for any processor when firstProcessor is
    // negative. workerCount is clamped to 0 .. kMaxWorkers and groupCount to at least 1 (both
    // reported when out of range).
    JobScheduler(int workerCount, int groupCount = kDefaultGroupCount, int firstProcessor = -1);
    // Wakes and joins every worker. Groups still reserved are reported, and their jobs are finished
    // first, so no submitted job is lost and no worker is left running one.
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Reserves a group for up to maxJobs jobs. Returns kInvalidJobGroup after reporting
    // "JobScheduler: too many job groups" when every group is in use.
    JobGroupID BeginGroup(int maxJobs);
    // Returns true when the job was accepted (or already run). With no workers the job runs at
    // once and the group id is not looked at. A job beyond the group's maxJobs is reported and
    // run at once on the calling thread. An id outside the groups reports "Invalid job group ID"
    // and returns false, as does a group that is not reserved.
    bool SubmitJob(JobGroupID group, JobFunction function, void* userData, void** resultOut);
    // Returns when every job of the group has finished, and frees the group. Returns at once,
    // after a report, for an id outside the groups or a group that is not reserved (for example
    // one already waited for).
    void WaitForGroup(JobGroupID group);

    // Runs function over the items [0, count) and returns when every item has run. The range is cut
    // into chunks of at least minChunk items, about eight per thread (the workers and the caller),
    // and a thread that takes several neighbouring chunks at once runs them in one call. Runs the
    // whole range at once on the calling thread when there are no workers, when the range is no
    // larger than one chunk, or, after a report, when every job group is in use. A count of 0 or
    // less runs nothing; a null function is reported and runs nothing.
    void ParallelFor(int count, RangeFunction function, void* userData, int minChunk = 1);

    // A burst: a caller about to run several groups with a little work of its own between them
    // (a frame's animator batches, the skinning pass) opens one for the span, and while any is
    // open a few idle workers keep looking for work through the gaps instead of going to sleep,
    // so each group starts on every thread at once rather than a wake-up later. Outside bursts
    // idle workers sleep after a few tens of microseconds, leaving the processors to other
    // threads (the software rasterizer's among them). Bursts nest; every BeginBurst needs its
    // EndBurst (JobBurst pairs them).
    void BeginBurst() { m_OpenBursts.fetch_add(1, std::memory_order_relaxed); }
    void EndBurst() { m_OpenBursts.fetch_sub(1, std::memory_order_relaxed); }

    int GetWorkerCount() const { return m_WorkerCount; }
    int GetGroupCount() const { return m_GroupCount; }

private:
    struct Group;

    static void* WorkerLoop(void* scheduler);
    struct Cursor;
    int FetchJobs(int& currentGroup, int& first, Cursor& cursor);
    int ClaimJobs(Group& group, int& first, Cursor* cursor) const;
    static void RunJobs(Group& group, int first, int count);
    // Counts count jobs of the group finished; true when they were the last of a waited group
    // (whose waiter then needs waking, unless it counted them itself).
    static bool FinishJobs(Group& group, int count);
    // Whether a job waits to be taken in any group.
    bool AnyJobWaiting() const;
    // Whether any group holds jobs written but not yet published.
    bool AnyJobUnpublished() const;
    bool SpinUntilJobWaiting(int currentGroup) const;
    void Publish(Group& group, int count);
    // The parts of a submit that most do not need: writing a job that breaks the group's pattern
    // (another function, irregular user data, a result pointer), and publishing.
    static void WriteJob(Group& group, int index, JobFunction function, void* userData, void** resultOut);
    void PublishSubmitted(Group& group, int written);
    bool PublishWrittenJobs();
    // Wakes as many sleeping workers as jobs wait (at least one), unless a wake-up is on its way.
    void WakeWorkers();
    void WakeForNewWork();
    bool TryReserveGroup(int maxJobs, JobGroupID& reserved);
    bool CheckGroupID(JobGroupID group, long line) const;

    // Read on every submit and claim, written only at construction and destruction.
    std::unique_ptr<Group[]> m_Groups;
    int m_GroupCount = 0;
    int m_WorkerCount = 0;
    // A claim takes the jobs waiting divided by this (twice the threads), at least one.
    int m_ClaimDivisor = 2;
    std::atomic<bool> m_Quit {false};
    std::unique_ptr<Thread[]> m_Workers;
    // The fields below are written by workers, each group on a line of its own (64 bytes), so that
    // a submitter reading the ones above (or the idle count) does not miss the cache for it.
    // Guards group reservation and the workers' moves between groups.
    alignas(64) LightweightMutex m_Lock;
    // Idle workers sleep here; m_IdleCount counts those asleep or about to sleep.
    alignas(64) std::atomic<int> m_IdleCount {0};
    // Set while workers are being woken; a woken worker clears it and wakes more if work is
    // waiting, so that a burst of submits signals the semaphore once, not once per job.
    std::atomic<bool> m_WakePending {false};
    Semaphore m_IdleSemaphore;
    // The group most recently entered by a worker or waited on by a caller; workers search from it.
    alignas(64) std::atomic<int> m_LastActiveGroup {0};
    // Workers in the longer part of their look for work (at most kLongSpinners stay in it).
    // Mutable: the spin is a const look at the groups.
    alignas(64) mutable std::atomic<int> m_LongSpinners {0};
    // Bursts open now (see BeginBurst).
    alignas(64) std::atomic<int> m_OpenBursts {0};
};

// Opens a burst on the scheduler for its scope.
class JobBurst
{
public:
    explicit JobBurst(JobScheduler& scheduler) : m_Scheduler(scheduler) { m_Scheduler.BeginBurst(); }
    ~JobBurst() { m_Scheduler.EndBurst(); }
    JobBurst(const JobBurst&) = delete;
    JobBurst& operator=(const JobBurst&) = delete;

private:
    JobScheduler& m_Scheduler;
};

// The global scheduler: one worker fewer than the processors (at most kMaxWorkers) and
// kDefaultGroupCount groups. Created once at engine start and destroyed at engine shutdown.
void CreateJobScheduler();
void DestroyJobScheduler();
// Whether the global scheduler exists (between CreateJobScheduler and DestroyJobScheduler).
bool HasJobScheduler();
// The global scheduler. Asked for before CreateJobScheduler (a start-up ordering fault), it is
// created then, after a report, so that the caller still gets a working scheduler.
JobScheduler& GetJobScheduler();
