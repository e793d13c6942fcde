#include "Runtime/Core/JobScheduler.h"

#include <algorithm>
#include <sched.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
// Counters written by different threads live on lines of their own, so that workers taking jobs
// (next job) do not keep stealing the line that finishing jobs (pending) and the submitter
// (submitted) write.
constexpr size_t kCacheLineSize = 64;

// How long a worker that found nothing keeps looking before it sleeps, and how long a waiting
// caller watches its group before it sleeps, in pause instructions. Jobs often come in streams (a
// caller submitting one by one, or group after group in a frame): a worker that sleeps after each
// costs the submitter a semaphore signal and itself a wake-up per job. Bounded, so an idle engine
// does not burn a processor: a few tens of microseconds.
constexpr int kIdleSpinCount = 1000;
constexpr int kWaitSpinCount = 1000;

JobScheduler* s_JobScheduler = nullptr;

// Tells the processor that this is a spin-wait (less power, and the sibling hardware thread runs).
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// The lines that a bad job group and running out of groups report are fixed.
constexpr long kSubmitBadGroupLine = 272;
constexpr long kTooManyGroupsLine = 301;
constexpr long kWaitBadGroupLine = 351;
} // namespace

struct JobScheduler::Job
{
    JobFunction function;
    void* userData;
    void** result;
};

struct JobScheduler::Group
{
    // -1 while free; when reserved, 1 (the creator's hold) plus the submitted jobs not yet
    // finished. The hold keeps it above 0 until WaitForGroup, so the done semaphore is signalled
    // only for a wait that needs it.
    alignas(kCacheLineSize) std::atomic<int> pending {-1};
    // Workers drawing jobs from this group. A worker attaches under the scheduler lock (so that a
    // group being reserved cannot gain one) and detaches without it, after its last look at the
    // group's counters (release): a reserver that sees 0 (acquire) knows nobody reads them.
    std::atomic<int> workersAttached {0};
    alignas(kCacheLineSize) std::atomic<int> nextJob {0};
    alignas(kCacheLineSize) std::atomic<int> submitted {0};
    // What the creator reads on every submit lies on a line that the workers only read, so the
    // creator's checks cost no traffic with them.
    // Sized to the group's maxJobs; jobs [0, submitted) are valid.
    alignas(kCacheLineSize) dynamic_array<Job> jobs {kMemDynamicArray};
    // Set from BeginGroup until WaitForGroup: a submit or a wait outside that span is refused.
    std::atomic<bool> inUse {false};
    Semaphore done;
};

JobScheduler::JobScheduler(int workerCount, int groupCount, int firstProcessor)
{
    if (workerCount < 0 || workerCount > kMaxWorkers)
    {
        const int clamped = std::clamp(workerCount, 0, kMaxWorkers);
        ORVEL_ERROR("JobScheduler: %d workers asked for; %d are started", workerCount, clamped);
        workerCount = clamped;
    }
    if (groupCount < 1)
    {
        ORVEL_ERROR("JobScheduler: %d job groups asked for; 1 is made", groupCount);
        groupCount = 1;
    }

    m_GroupCount = groupCount;
    m_WorkerCount = workerCount;
    m_IdleSemaphore.Create();

    m_Groups = std::make_unique<Group[]>(static_cast<size_t>(m_GroupCount));
    for (int i = 0; i < m_GroupCount; ++i)
        m_Groups[i].done.Create();

    if (m_WorkerCount > 0)
    {
        m_Workers = std::make_unique<Thread[]>(static_cast<size_t>(m_WorkerCount));
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            m_Workers[i].SetName("OrvelWorker");
            m_Workers[i].Run(&WorkerLoop, this, 0, firstProcessor < 0 ? -1 : firstProcessor + i);
        }
    }
}

JobScheduler::~JobScheduler()
{
    // Freeing a group under jobs that were submitted but never waited for would leave workers
    // running freed jobs and the callers' results unwritten: the jobs are finished here instead.
    for (int i = 0; i < m_GroupCount; ++i)
    {
        if (m_Groups[i].pending.load(std::memory_order_acquire) >= 1)
        {
            ORVEL_ERROR("JobScheduler destroyed while job group %d is in use; its jobs are finished first", i);
            WaitForGroup(i);
        }
    }

    if (m_Workers != nullptr)
    {
        m_Quit.store(true, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // One signal per worker: a worker woken after the quit flag is set leaves without waiting
        // again, so each signal ends one worker.
        for (int i = 0; i < m_WorkerCount; ++i)
            m_IdleSemaphore.Signal();
        for (int i = 0; i < m_WorkerCount; ++i)
            m_Workers[i].WaitForExit(true);
        m_Workers.reset();
    }

    for (int i = m_GroupCount - 1; i >= 0; --i)
    {
        if (m_Groups[i].done.IsCreated())
            m_Groups[i].done.Destroy();
        m_Groups[i].jobs.clear();
    }
    m_Groups.reset();

    if (m_IdleSemaphore.IsCreated())
        m_IdleSemaphore.Destroy();
    // The lock's semaphore is destroyed with the lock.
}

bool JobScheduler::CheckGroupID(JobGroupID group, long line) const
{
    if (group >= 0 && group < m_GroupCount)
        return true;
    ORVEL_ERROR_AT_LINE(line, "Invalid job group ID");
    return false;
}

JobGroupID JobScheduler::BeginGroup(int maxJobs)
{
    if (maxJobs < 0 || maxJobs > kMaxJobsPerGroup)
    {
        const int clamped = std::clamp(maxJobs, 0, kMaxJobsPerGroup);
        ORVEL_ERROR("JobScheduler: a job group for %d jobs asked for; it holds %d, the rest run on the calling thread",
                    maxJobs, clamped);
        maxJobs = clamped;
    }

    // A free group that a worker has not left yet would make the first pass wait for that worker;
    // such groups are taken only when nothing else is free.
    JobGroupID reserved = kInvalidJobGroup;
    if (TryReserveGroup(maxJobs, false, reserved) || TryReserveGroup(maxJobs, true, reserved))
        return reserved;

    ORVEL_ERROR_AT_LINE(kTooManyGroupsLine, "JobScheduler: too many job groups");
    return kInvalidJobGroup;
}

bool JobScheduler::TryReserveGroup(int maxJobs, bool allowAttachedWorkers, JobGroupID& reserved)
{
    m_Lock.Lock();
    for (int i = 0; i < m_GroupCount; ++i)
    {
        Group& group = m_Groups[i];
        if (group.pending.load(std::memory_order_acquire) != -1)
            continue;
        if (!allowAttachedWorkers && group.workersAttached.load(std::memory_order_acquire) != 0)
            continue;

        group.pending.store(1, std::memory_order_relaxed);
        // An attached worker may still be reading the counters; it leaves on its next fetch, which
        // finds nothing here (every job of a free group has been taken).
        while (group.workersAttached.load(std::memory_order_acquire) != 0)
        {
            m_Lock.Unlock();
            sched_yield();
            m_Lock.Lock();
        }
        // submitted first: in between, a worker peeking at the counters sees nothing to take.
        group.submitted.store(0, std::memory_order_relaxed);
        group.nextJob.store(0, std::memory_order_relaxed);
        m_Lock.Unlock();

        // No one reads the job array of a group with nothing submitted, so it is sized without
        // holding up the workers.
        const size_t rounded = (static_cast<size_t>(maxJobs) + kJobReserveStep - 1) / kJobReserveStep * kJobReserveStep;
        group.jobs.reserve(rounded);
        group.jobs.resize_uninitialized(static_cast<size_t>(maxJobs));
        group.inUse.store(true, std::memory_order_relaxed);
        reserved = i;
        return true;
    }
    m_Lock.Unlock();
    return false;
}

bool JobScheduler::SubmitJob(JobGroupID groupID, JobFunction function, void* userData, void** resultOut)
{
    if (function == nullptr)
    {
        ORVEL_ERROR("JobScheduler: a job without a function was submitted");
        return false;
    }

    if (m_WorkerCount == 0)
    {
        void* result = function(userData);
        if (resultOut != nullptr)
            *resultOut = result;
        return true;
    }

    if (!CheckGroupID(groupID, kSubmitBadGroupLine))
        return false;
    Group& group = m_Groups[groupID];
    if (!group.inUse.load(std::memory_order_relaxed))
    {
        // Counting a job into a free group would move its pending off the free mark (-1) for good.
        ORVEL_ERROR("JobScheduler: a job was submitted to job group %d, which is not in use", groupID);
        return false;
    }

    // Only the group's creator submits, so nobody else moves this index.
    const int index = group.submitted.load(std::memory_order_relaxed);
    if (index >= static_cast<int>(group.jobs.size()))
    {
        // Writing it would go past the job array. Running it here keeps the caller's contract:
        // the job has run and its result is written by the time WaitForGroup returns.
        ORVEL_ERROR("JobScheduler: job group %d holds only %d jobs; the extra job runs at once on the calling thread",
                    groupID, static_cast<int>(group.jobs.size()));
        void* result = function(userData);
        if (resultOut != nullptr)
            *resultOut = result;
        return true;
    }

    // Counted before it is published: a worker finishing it at once must not take pending to 0
    // while the creator's hold is the only count left.
    group.pending.fetch_add(1, std::memory_order_relaxed);
    group.jobs[index] = Job {function, userData, resultOut};
    // Publishes the job (release); sequentially consistent so that this store and the following
    // read of the idle count pair with a worker's idle increment and its look for work.
    const int submitted = group.submitted.fetch_add(1, std::memory_order_seq_cst) + 1;
    // The next-job line is the one the workers fight over; it is read only when someone sleeps.
    if (m_IdleCount.load(std::memory_order_seq_cst) > 0)
        WakeIdleWorkers(submitted - group.nextJob.load(std::memory_order_relaxed));
    return true;
}

void JobScheduler::WakeIdleWorkers(int count)
{
    for (; count > 0; --count)
    {
        int idle = m_IdleCount.load(std::memory_order_seq_cst);
        do
        {
            if (idle <= 0)
                return;
        } while (!m_IdleCount.compare_exchange_weak(idle, idle - 1, std::memory_order_seq_cst));
        m_IdleSemaphore.Signal();
    }
}

bool JobScheduler::TakeJob(Group& group, Job& job)
{
    int index = group.nextJob.load(std::memory_order_acquire);
    while (index < group.submitted.load(std::memory_order_acquire))
    {
        // On failure index is reloaded and the bound checked again.
        if (group.nextJob.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            job = group.jobs[index];
            return true;
        }
    }
    return false;
}

void JobScheduler::RunJob(Group& group, const Job& job)
{
    void* result = job.function(job.userData);
    if (job.result != nullptr)
    {
        std::atomic_thread_fence(std::memory_order_release);
        *job.result = result;
    }
    // The last job of a waited group wakes the waiter. Nothing of the group is touched after the
    // signal: the waiter may free and reuse it at once.
    if (group.pending.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0)
        group.done.Signal();
}

bool JobScheduler::FetchJob(int& currentGroup, Job& job, int& jobGroup)
{
    // Staying on the group everyone is working on needs no lock.
    if (currentGroup != kInvalidJobGroup && currentGroup == m_LastActiveGroup.load(std::memory_order_relaxed))
    {
        if (TakeJob(m_Groups[currentGroup], job))
        {
            jobGroup = currentGroup;
            return true;
        }
        // A worker that has caught up with the submitter stays: the group's next job is the
        // likeliest, and moving costs the lock. It moves only when another group has work.
        if (!AnyJobWaiting(currentGroup))
            return false;
    }
    // Workers running dry at the same moment do not queue on the lock only to find nothing.
    else if (!AnyJobWaiting(kInvalidJobGroup))
        return false;

    DetachFromGroup(currentGroup);
    LightweightMutex::AutoLock lock(m_Lock);
    const int start = m_LastActiveGroup.load(std::memory_order_relaxed);
    for (int step = 0; step < m_GroupCount; ++step)
    {
        const int index = (start + step) % m_GroupCount;
        if (TakeJob(m_Groups[index], job))
        {
            m_Groups[index].workersAttached.fetch_add(1, std::memory_order_relaxed);
            m_LastActiveGroup.store(index, std::memory_order_relaxed);
            currentGroup = index;
            jobGroup = index;
            return true;
        }
    }
    return false;
}

void JobScheduler::DetachFromGroup(int& currentGroup)
{
    if (currentGroup == kInvalidJobGroup)
        return;
    // After the worker's last look at the group's counters: a reserver that sees the count drop
    // may reset them.
    m_Groups[currentGroup].workersAttached.fetch_sub(1, std::memory_order_release);
    currentGroup = kInvalidJobGroup;
}

bool JobScheduler::AnyJobWaiting(int exceptGroup) const
{
    for (int i = 0; i < m_GroupCount; ++i)
    {
        if (i == exceptGroup)
            continue;
        const Group& group = m_Groups[i];
        if (group.nextJob.load(std::memory_order_seq_cst) < group.submitted.load(std::memory_order_seq_cst))
            return true;
    }
    return false;
}

bool JobScheduler::SpinUntilJobWaiting(int currentGroup) const
{
    // Each look reads lines that the submitter writes; looking too often slows the submitter down.
    // The worker's own group is looked at often, the other groups now and then.
    for (int spin = 1; spin <= kIdleSpinCount; ++spin)
    {
        CpuRelax();
        if ((spin & 15) != 0)
            continue;
        if (currentGroup != kInvalidJobGroup)
        {
            const Group& group = m_Groups[currentGroup];
            if (group.nextJob.load(std::memory_order_relaxed) < group.submitted.load(std::memory_order_relaxed))
                return true;
        }
        if ((spin & 63) == 0 && (AnyJobWaiting(kInvalidJobGroup) || m_Quit.load(std::memory_order_relaxed)))
            return true;
    }
    return false;
}

void* JobScheduler::WorkerLoop(void* data)
{
    JobScheduler& scheduler = *static_cast<JobScheduler*>(data);
    int currentGroup = kInvalidJobGroup;
    Job job {};
    int jobGroup = kInvalidJobGroup;

    while (!scheduler.m_Quit.load(std::memory_order_acquire))
    {
        if (scheduler.FetchJob(currentGroup, job, jobGroup))
        {
            scheduler.RunJob(scheduler.m_Groups[jobGroup], job);
            continue;
        }
        // A caller submitting one job after another keeps the worker on its group, without the
        // lock and without sleeping between jobs.
        if (scheduler.SpinUntilJobWaiting(currentGroup))
            continue;

        // A sleeping worker must hold up no reservation of its last group.
        scheduler.DetachFromGroup(currentGroup);
        scheduler.m_IdleCount.fetch_add(1, std::memory_order_seq_cst);
        // A job submitted between the last look and the increment above saw no idle worker and
        // woke nobody; looking once more closes that gap. Then the idle mark is taken back, unless a
        // submitter has already claimed it, in which case its signal is on the way and is consumed.
        if (scheduler.AnyJobWaiting(kInvalidJobGroup))
        {
            int idle = scheduler.m_IdleCount.load(std::memory_order_seq_cst);
            bool tookBack = false;
            while (idle > 0 && !(tookBack = scheduler.m_IdleCount.compare_exchange_weak(
                                     idle, idle - 1, std::memory_order_seq_cst)))
            {
            }
            if (tookBack)
                continue;
        }
        scheduler.m_IdleSemaphore.WaitForSignal();
    }
    return nullptr;
}

void JobScheduler::WaitForGroup(JobGroupID groupID)
{
    if (!CheckGroupID(groupID, kWaitBadGroupLine))
        return;
    Group& group = m_Groups[groupID];
    if (!group.inUse.load(std::memory_order_relaxed))
    {
        // Taking a hold that is not there would take pending below the free mark, and the group
        // could never be reserved again.
        ORVEL_ERROR("JobScheduler: waiting for job group %d, which is not in use", groupID);
        return;
    }

    if (group.pending.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0)
    {
        // Jobs are outstanding: run the ones nobody has taken, then sleep until the ones running
        // elsewhere have finished.
        m_LastActiveGroup.store(groupID, std::memory_order_relaxed);
        Job job {};
        while (TakeJob(group, job))
            RunJob(group, job);
        // The jobs left are running on workers and usually end soon. Watching pending a little
        // before sleeping saves the wake-up; the signal that comes anyway is then consumed at once.
        for (int spin = 0; spin < kWaitSpinCount && group.pending.load(std::memory_order_acquire) != 0; ++spin)
            CpuRelax();
        group.done.WaitForSignal();
    }
    // 0 to -1: free.
    group.inUse.store(false, std::memory_order_relaxed);
    group.pending.fetch_sub(1, std::memory_order_acq_rel);
}

void CreateJobScheduler()
{
    if (s_JobScheduler != nullptr)
    {
        ORVEL_ERROR("JobScheduler: CreateJobScheduler called twice; the running scheduler is kept");
        return;
    }
    // The calling thread works too (it helps while it waits), so one processor is left for it.
    const int workers = std::clamp(GetProcessorCount() - 1, 0, JobScheduler::kMaxWorkers);
    s_JobScheduler = ORVEL_NEW(kMemManager, JobScheduler)(workers, JobScheduler::kDefaultGroupCount, -1);
}

void DestroyJobScheduler()
{
    if (s_JobScheduler == nullptr)
    {
        ORVEL_ERROR("JobScheduler: DestroyJobScheduler called without a scheduler");
        return;
    }
    // Cleared only afterwards: jobs still finished by the destructor may reach the scheduler.
    ORVEL_DELETE(s_JobScheduler, kMemManager);
    s_JobScheduler = nullptr;
}

JobScheduler& GetJobScheduler()
{
    if (s_JobScheduler == nullptr)
    {
        ORVEL_ERROR("JobScheduler: GetJobScheduler called before CreateJobScheduler; it is created now");
        CreateJobScheduler();
    }
    return *s_JobScheduler;
}
