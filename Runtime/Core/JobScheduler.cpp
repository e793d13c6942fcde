#include "Runtime/Core/JobScheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
// Counters written by different threads live on lines of their own, so that workers taking jobs
// (the queue word) do not keep stealing the line that finishing jobs (pending) and the submitter
// (written) write.
constexpr size_t kCacheLineSize = 64;
// Processors fetch lines in aligned pairs (the neighbour of a line read comes along): what the
// creator alone writes on every submit sits alone in such a pair, so that workers reading the job
// arrays' line do not take its neighbour from the creator each time.
constexpr size_t kLinePairSize = 128;

// How long a worker that found nothing keeps looking before it sleeps, and how long a waiting
// caller watches its group before it sleeps, in pause instructions. Jobs often come in streams (a
// caller submitting one by one, or group after group in a frame): a worker that sleeps after each
// costs the submitter a semaphore signal and itself a wake-up per job. Bounded, so an idle engine
// does not burn a processor: a few tens of microseconds.
constexpr int kIdleSpinCount = 1000;
constexpr int kWaitSpinCount = 1000;
// Past that, while a burst is open (BeginBurst), up to kLongSpinners workers at a time keep
// looking until it closes, for at most kLongIdleSpinTime more. A frame runs group after group
// with a little of the main thread's own work between them (root motion and change messages
// between the animator's batches, the preparation of the skinned meshes before their pass):
// workers asleep in such a gap arrive a wake-up later (tens of microseconds, a time slice on a
// busy machine), by which time the caller has run much of the next group alone. A few helpers are
// enough to start a group at once, and a crowd of spinning workers would hold processors that the
// submitter and the busy workers need on a machine with few free ones (with every worker spinning
// 250 us after every group, a stream of tiny jobs on 15 threads took twice as long, and the
// player's frame, drawn by the software rasterizer's threads, a tenth longer). Measured in time,
// the clock read once every kSpinClockStep pauses.
constexpr int kLongSpinners = 4;
constexpr auto kLongIdleSpinTime = std::chrono::microseconds(1000);
constexpr auto kBurstGraceTime = std::chrono::microseconds(30);
constexpr int kSpinClockStep = 64;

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

struct JobScheduler::Group
{
    // -1 while free; when reserved, kGroupHold less the jobs finished so far. WaitForGroup takes
    // away the part of the hold that no submitted job will (kGroupHold - submitted), so the count
    // reaches 0 exactly once, when the last job has finished and the creator waits, and the done
    // semaphore is signalled only for a wait that needs it. Submitting touches nothing here, and a
    // claim of several jobs is counted finished in one step.
    alignas(kCacheLineSize) std::atomic<int> pending {-1};
    // The published count (high half) and the next job to claim (low half) in one word: jobs
    // [0, published) may be claimed, [0, next) have been. A claim is a compare-and-swap of the
    // whole word, so it never takes a job beyond the published count of the group's current use:
    // a worker holding a word read in an earlier use of the group fails its swap (or, where the
    // new use has reached the same word, takes jobs that are published in it). Workers therefore
    // move between groups, and a group is reset, without a lock and without waiting for workers.
    // Publishing is a swap too, so that it never takes a claim back; it is rare (see written).
    alignas(kCacheLineSize) std::atomic<uint64_t> queue {0};
    // The jobs the creator has written (release), published in batches: every publish costs the
    // creator a cache miss on the line that the workers claim from, so it is done when the jobs
    // written since the last reach half the count published (at most kPublishBatch), when the
    // group is full, and at the wait. An idle worker about to sleep publishes what it finds written
    // (under the scheduler lock, so that the group is not reset under it), so jobs submitted and
    // not waited for still run.
    alignas(kLinePairSize) std::atomic<int> written {0};
    // What the creator last published itself (read and written by the creator only). A worker may
    // have published more since, which a later publish keeps.
    int creatorPublished = 0;
    // The rest of this line pair is the creator's own view of its submits, so that a submit reads
    // and writes one pair of lines that no worker writes (and reads only the written count, and
    // that rarely). The jobs the group holds (its maxJobs); 0 while the group is free, so that one
    // compare sends a submit to a free group and one past the end to the same slow path.
    int capacity = 0;
    // The written count at which the next submit stops to publish, or to look for a sleeping
    // worker (see SubmitJob): one compare per submit instead of the batch rule.
    int publishAt = 1;
    // Set from BeginGroup until WaitForGroup: a submit or a wait outside that span is refused.
    // Only the creator reserves, submits to and frees its group.
    bool inUse = false;
    // Every job so far uses the first job's function (patternFunction), user data on the step of
    // the first two (the next one's is nextData, then creatorStride on) and no result, and so
    // writes nothing: a submit that keeps to that writes only the written count. Null (which no
    // job's function matches) until the first two jobs have set the step, and for good once a job
    // breaks the pattern.
    JobFunction patternFunction = nullptr;
    uintptr_t nextData = 0;
    uintptr_t creatorStride = 0;
    // Job i is functions[i] (or sharedFunction) run on userData[i] (or dataBase + i * dataStride),
    // its result stored through results[i] (or nowhere). Most groups run one function over the
    // items of one array and want no result, and every line of these arrays that a worker reads
    // costs the creator a miss to write again on the group's next use: so a job writes nothing
    // here until one comes with another function (from ownFunctionsFrom on, every job writes its
    // function), with user data off the step set by the first two jobs (from ownDataFrom on, every
    // job writes its user data) or with a result pointer (from resultsFrom on, every job writes its
    // result pointer, null or not).
    // Each array is sized to the group's maxJobs; the published jobs are valid.
    alignas(kLinePairSize) dynamic_array<void*> userData {kMemDynamicArray};
    dynamic_array<JobFunction> functions {kMemDynamicArray};
    dynamic_array<void**> results {kMemDynamicArray};
    // The first job's function and user data, and the step from the first job's user data to the
    // second's (stored before the second job is published, so read only for jobs after the first).
    JobFunction sharedFunction = nullptr;
    uintptr_t dataBase = 0;
    uintptr_t dataStride = 0;
    // Stored once per use by the creator, before the job at that index is published (so a worker
    // that claimed job i and reads a value above i knows job i uses the shared function and has no
    // result); kNoJobIndex until then.
    std::atomic<int> ownFunctionsFrom {0};
    std::atomic<int> ownDataFrom {0};
    std::atomic<int> resultsFrom {0};
    // A ParallelFor group holds no jobs: job i is chunk i of the range, items
    // [i * rangeChunk, min((i + 1) * rangeChunk, rangeCount)). Null for a group of jobs.
    RangeFunction rangeFunction = nullptr;
    void* rangeUserData = nullptr;
    int rangeCount = 0;
    int rangeChunk = 1;
    // Counts the group's reservations, so that a worker does not carry what it learnt of one use's
    // jobs into the next.
    std::atomic<unsigned> use {0};
    // Set once the creator submits no more (it waits, or the group is a ParallelFor's): the workers
    // then take what is left however little, instead of letting a batch build up.
    std::atomic<bool> sealed {false};
    Semaphore done;
};

namespace
{
// A reserved group's pending count before any job has finished; larger than any group's job
// count, so that it stays above 0 until the wait.
constexpr int kGroupHold = 1 << 30;
// Above any job index: a group's jobs so far all use its shared function, or have no result.
constexpr int kNoJobIndex = 1 << 30;
static_assert(kGroupHold > JobScheduler::kMaxJobsPerGroup);

// The halves of a group's queue word.
inline int QueuePublished(uint64_t word)
{
    return static_cast<int>(word >> 32);
}
inline int QueueNext(uint64_t word)
{
    return static_cast<int>(word & 0xFFFFFFFFu);
}
inline uint64_t QueueWord(int published, int next)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(published)) << 32) | static_cast<uint32_t>(next);
}
inline bool QueueHasWork(uint64_t word)
{
    return QueueNext(word) < QueuePublished(word);
}
// The most jobs one claim takes, so that a thread that found a long queue does not keep the others
// idle while it works through it.
constexpr int kMaxJobsPerClaim = 64;
// While the creator is still submitting, a worker's claim holds about this much work (measured on
// the group's earlier jobs), and at most kMaxJobsPerLongClaim jobs.
constexpr int64_t kClaimNanos = 1000;
// Once the creator waits, a claim holds at least about this much work: shares of a drying group
// fall to single jobs, and for tiny jobs each claim's swap and count on the lines every thread
// writes cost more than the job. Short enough that the last claims still spread over the threads.
constexpr int64_t kTailClaimNanos = 200;
constexpr int kMaxJobsPerLongClaim = 256;
// Chunks per thread in a ParallelFor: enough that threads that start late or run slow even out.
constexpr int kChunksPerThread = 8;
// A worker that finds fewer jobs than this many claims' worth waiting while the creator is still
// submitting lets them build up for a moment (kBatchSpinCount pauses) rather than take them one by
// one: each claim writes the line every thread reads, and a worker on the submitter's heels turns
// every submit into a cache miss for the submitter.
// A worker that keeps finding a short queue looks less and less often (up to kMaxBatchSpinCount
// pauses between looks): every look reads the line that the submitter writes next.
constexpr int kClaimsBeforeBatch = 4;
constexpr int kMinBatchSpinCount = 4;
// Jobs written before the creator publishes them (see Group::written).
constexpr int kPublishBatch = 512;
// How often a submit looks for a sleeping worker (see SubmitJob).
constexpr int kIdleLookJobs = 32;
constexpr int kMaxBatchSpinCount = 64;

// A worker about to sleep and a publisher about to skip the wake-up must not both miss the other's
// store (the worker's idle mark, the published count): each side runs a full barrier between its
// store and its look at the other's. The publisher's costs one fence per batch of jobs. (A
// process-wide barrier on the sleeping side only, as the kernel offers, would interrupt every
// running thread of the process, the submitter included, each time a worker goes to sleep.)
inline void FullBarrier()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}
} // namespace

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
    m_ClaimDivisor = 2 * (workerCount + 1);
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
        m_Groups[i].userData.clear();
        m_Groups[i].functions.clear();
        m_Groups[i].results.clear();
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
    if (TryReserveGroup(maxJobs, reserved))
        return reserved;

    ORVEL_ERROR_AT_LINE(kTooManyGroupsLine, "JobScheduler: too many job groups");
    return kInvalidJobGroup;
}

bool JobScheduler::TryReserveGroup(int maxJobs, JobGroupID& reserved)
{
    m_Lock.Lock();
    for (int i = 0; i < m_GroupCount; ++i)
    {
        Group& group = m_Groups[i];
        if (group.pending.load(std::memory_order_acquire) != -1)
            continue;

        group.pending.store(kGroupHold, std::memory_order_relaxed);
        // A free group's jobs are all published and claimed, so a worker holding an older word
        // finds nothing to claim before the reset, and its swap fails after it. Under the lock, as
        // a worker publishing written jobs reads both counters under it.
        group.queue.store(0, std::memory_order_relaxed);
        group.written.store(0, std::memory_order_relaxed);
        group.creatorPublished = 0;
        group.capacity = maxJobs;
        group.publishAt = 1;
        group.patternFunction = nullptr;
        group.use.fetch_add(1, std::memory_order_relaxed);
        m_Lock.Unlock();
        group.rangeFunction = nullptr;
        group.sealed.store(false, std::memory_order_relaxed);

        // No one reads the job array of a group with nothing submitted, so it is sized without
        // holding up the workers.
        const size_t rounded = (static_cast<size_t>(maxJobs) + kJobReserveStep - 1) / kJobReserveStep * kJobReserveStep;
        const auto size = [&](auto& array) {
            array.reserve(rounded);
            array.resize_uninitialized(static_cast<size_t>(maxJobs));
        };
        size(group.userData);
        size(group.functions);
        size(group.results);
        group.sharedFunction = nullptr;
        group.dataBase = 0;
        group.dataStride = 0;
        group.ownFunctionsFrom.store(kNoJobIndex, std::memory_order_relaxed);
        group.ownDataFrom.store(kNoJobIndex, std::memory_order_relaxed);
        group.resultsFrom.store(kNoJobIndex, std::memory_order_relaxed);
        group.inUse = true;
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
    // Only the group's creator submits, so nobody else moves this index.
    const int index = group.written.load(std::memory_order_relaxed);
    if (index >= group.capacity)
    {
        if (!group.inUse)
        {
            // Counting a job into a free group would move its pending off the free mark (-1) for
            // good.
            ORVEL_ERROR("JobScheduler: a job was submitted to job group %d, which is not in use", groupID);
            return false;
        }
        // Writing it would go past the job array. Running it here keeps the caller's contract:
        // the job has run and its result is written by the time WaitForGroup returns.
        ORVEL_ERROR("JobScheduler: job group %d holds only %d jobs; the extra job runs at once on the calling thread",
                    groupID, group.capacity);
        void* result = function(userData);
        if (resultOut != nullptr)
            *resultOut = result;
        return true;
    }

    const uintptr_t data = reinterpret_cast<uintptr_t>(userData);
    if (function == group.patternFunction && data == group.nextData && resultOut == nullptr)
        group.nextData = data + group.creatorStride;
    else
        WriteJob(group, index, function, userData, resultOut);
    group.written.store(index + 1, std::memory_order_release);
    if (index + 1 >= group.publishAt)
        PublishSubmitted(group, index + 1);
    return true;
}

void JobScheduler::WriteJob(Group& group, int index, JobFunction function, void* userData, void** resultOut)
{
    const uintptr_t data = reinterpret_cast<uintptr_t>(userData);
    if (index == 0)
    {
        group.sharedFunction = function;
        group.dataBase = data;
    }
    else if (index == 1)
    {
        group.dataStride = data - group.dataBase;
        group.creatorStride = group.dataStride;
    }
    // Only the creator stores these, so its relaxed reads are exact.
    const int ownDataFrom = group.ownDataFrom.load(std::memory_order_relaxed);
    if (ownDataFrom <= index || data != group.dataBase + static_cast<uintptr_t>(index) * group.dataStride)
    {
        if (ownDataFrom > index)
            group.ownDataFrom.store(index, std::memory_order_relaxed);
        group.userData[index] = userData;
    }
    const int ownFunctionsFrom = group.ownFunctionsFrom.load(std::memory_order_relaxed);
    if (ownFunctionsFrom <= index || function != group.sharedFunction)
    {
        if (ownFunctionsFrom > index)
            group.ownFunctionsFrom.store(index, std::memory_order_relaxed);
        group.functions[index] = function;
    }
    const int resultsFrom = group.resultsFrom.load(std::memory_order_relaxed);
    if (resultsFrom <= index || resultOut != nullptr)
    {
        if (resultsFrom > index)
            group.resultsFrom.store(index, std::memory_order_relaxed);
        group.results[index] = resultOut;
    }
    // From the second job on the step is known, and while no job has broken the pattern the next
    // one may keep to it without coming here.
    const bool regular = index >= 1 && group.ownDataFrom.load(std::memory_order_relaxed) == kNoJobIndex &&
                         group.ownFunctionsFrom.load(std::memory_order_relaxed) == kNoJobIndex &&
                         group.resultsFrom.load(std::memory_order_relaxed) == kNoJobIndex;
    group.patternFunction = regular ? group.sharedFunction : nullptr;
    group.nextData = data + group.dataStride;
}

void JobScheduler::PublishSubmitted(Group& group, int written)
{
    // Batches that grow with the group: the first jobs go out at once, so that a few jobs start
    // before the wait, and a long stream costs one publish per kPublishBatch jobs. The count is
    // the creator's own, so deciding touches no line that the workers write. While a worker
    // sleeps and no wake-up is on its way, the jobs are published at once (and the worker woken),
    // rather than wait for the next batch. That look has no barrier, to keep the submit free of
    // one: a worker going to sleep at this moment can be missed, and the job then goes out with
    // the next batch or at the wait (the worker published what it found written before it slept).
    // The look is made on the first job after a publish and every kIdleLookJobs jobs after it,
    // not on every submit: the idle count's line is written by every worker going to sleep or
    // waking, and reading it after each such write costs the creator a miss.
    const int unpublished = written - group.creatorPublished;
    if (unpublished >= std::clamp(group.creatorPublished / 2, 1, kPublishBatch) || written == group.capacity ||
        ((unpublished - 1) % kIdleLookJobs == 0 && m_IdleCount.load(std::memory_order_relaxed) > 0 &&
         !m_WakePending.load(std::memory_order_relaxed)))
        Publish(group, written);
    // The next stop: the next batch, the next look for a sleeper, or the last job.
    const int published = group.creatorPublished;
    const int batchAt = published + std::clamp(published / 2, 1, kPublishBatch);
    const int lookAt = written > published ? published + 1 + ((written - published - 1) / kIdleLookJobs + 1) * kIdleLookJobs
                                           : published + 1;
    group.publishAt = std::min({batchAt, lookAt, group.capacity});
}

void JobScheduler::Publish(Group& group, int count)
{
    // Only the creator calls this, with every job it has written: an idle worker that published
    // some of them (PublishWrittenJobs) read a smaller or equal written count, so a published
    // count already at or past this one is left. Release: a claim reads the word with acquire.
    group.creatorPublished = count;
    // Read with a read-modify-write that changes nothing: the line comes here for writing at
    // once, and the swap below usually succeeds without a second miss.
    uint64_t word = group.queue.fetch_add(0, std::memory_order_relaxed);
    while (QueuePublished(word) < count &&
           !group.queue.compare_exchange_weak(word, QueueWord(count, QueueNext(word)), std::memory_order_release,
                                              std::memory_order_relaxed))
    {
    }
    WakeForNewWork();
}

bool JobScheduler::PublishWrittenJobs()
{
    // Under the lock no group is reserved or reset, so the counters of a reserved group are its own.
    bool published = false;
    LightweightMutex::AutoLock lock(m_Lock);
    for (int i = 0; i < m_GroupCount; ++i)
    {
        Group& group = m_Groups[i];
        if (group.pending.load(std::memory_order_acquire) < 1)
            continue;
        // Acquire: the jobs below the written count are written; release: a claim sees them.
        const int written = group.written.load(std::memory_order_acquire);
        uint64_t word = group.queue.load(std::memory_order_relaxed);
        bool raised = false;
        while (QueuePublished(word) < written &&
               !(raised = group.queue.compare_exchange_weak(word, QueueWord(written, QueueNext(word)),
                                                            std::memory_order_acq_rel, std::memory_order_relaxed)))
        {
        }
        published = published || raised;
    }
    return published;
}

void JobScheduler::WakeForNewWork()
{
    // Pairs with the barrier of a worker going to sleep: either the worker sees the job just
    // published, or this sees the worker's idle mark and wakes it.
    FullBarrier();
    // While a wake-up is on its way nothing more is needed: the woken worker looks for work, and
    // goes through the same barrier before it can sleep again, so it cannot miss this job. Read
    // before the exchange, so that a burst of submits does not write the flag's line every time.
    if (m_IdleCount.load(std::memory_order_relaxed) > 0 && !m_WakePending.load(std::memory_order_relaxed))
        WakeWorkers();
}

void JobScheduler::WakeWorkers()
{
    // A wake-up already on its way: the workers it wakes clear the flag (acquire, pairing with this
    // exchange) before they look for work, so they see what was published before, and a woken
    // worker wakes more itself while jobs are waiting.
    if (m_WakePending.exchange(true, std::memory_order_acq_rel))
        return;
    // One sleeper per waiting job, all at once: woken one after another, each waiting for the
    // previous one to be scheduled, the workers of a short burst arrived when the caller had
    // done most of it alone (on a busy machine a wake-up takes a time slice).
    int waiting = 0;
    for (int i = 0; i < m_GroupCount; ++i)
    {
        const uint64_t word = m_Groups[i].queue.load(std::memory_order_relaxed);
        waiting += std::max(QueuePublished(word) - QueueNext(word), 0);
    }
    const int wanted = std::clamp(waiting, 1, m_WorkerCount);
    int idle = m_IdleCount.load(std::memory_order_seq_cst);
    int take = 0;
    do
    {
        if (idle <= 0)
        {
            m_WakePending.store(false, std::memory_order_release);
            return;
        }
        take = std::min(idle, wanted);
    } while (!m_IdleCount.compare_exchange_weak(idle, idle - take, std::memory_order_seq_cst));
    for (int i = 0; i < take; ++i)
        m_IdleSemaphore.Signal();
}

// What a worker remembers of its current group.
struct JobScheduler::Cursor
{
    // The group's use that the rest is about.
    unsigned use = 0;
    // The published count at the last look, to tell a queue that is still growing from one that
    // stopped.
    int seen = -1;
    // How long one of the group's jobs has taken on this worker, in nanoseconds (0: not known).
    int64_t jobNanos = 0;

    // While the creator is still submitting, a claim takes at least this many jobs: about
    // kClaimNanos of work. Claims of tiny jobs one share at a time would keep the claim line
    // moving between the workers, and the creator publishing on that line waits for it.
    int LeastClaim() const
    {
        if (jobNanos <= 0)
            return 1;
        return static_cast<int>(std::clamp<int64_t>(kClaimNanos / jobNanos, 1, kMaxJobsPerLongClaim));
    }
    // The least claim once the group is sealed (kTailClaimNanos of work).
    int LeastTailClaim() const
    {
        if (jobNanos <= 0)
            return 1;
        return static_cast<int>(std::clamp<int64_t>(kTailClaimNanos / jobNanos, 1, kMaxJobsPerClaim));
    }
    // Learns from a claim of count jobs that took nanos: slower jobs at once (too long a claim
    // keeps the others idle), faster ones gradually.
    void Ran(int count, int64_t nanos)
    {
        const int64_t each = std::max<int64_t>(nanos / count, 1);
        jobNanos = each >= jobNanos ? each : (jobNanos * 3 + each) / 4;
    }
};

int JobScheduler::ClaimJobs(Group& group, int& first, Cursor* cursor) const
{
    if (cursor != nullptr)
    {
        const unsigned use = group.use.load(std::memory_order_relaxed);
        if (use != cursor->use)
            *cursor = Cursor {use};
    }
    // Acquire (on the load and on a successful swap): the published jobs are written.
    uint64_t word = group.queue.load(std::memory_order_acquire);
    for (;;)
    {
        const int published = QueuePublished(word);
        const int next = QueueNext(word);
        const int waiting = published - next;
        if (waiting <= 0)
            return 0;
        if (cursor != nullptr)
        {
            // A worker leaves a short queue alone while it is still growing: the creator is
            // submitting and the count has moved since the worker last looked. A count that stood
            // still means the creator has stopped for now, and what is there is taken.
            const bool growing = published != cursor->seen;
            cursor->seen = published;
            if (growing && waiting < std::max(kClaimsBeforeBatch * m_ClaimDivisor, cursor->LeastClaim()) &&
                !group.sealed.load(std::memory_order_relaxed))
                return -1;
        }
        // A share of what waits, so that the others find work too, and smaller shares as the group
        // runs dry, so that the last jobs spread over the threads. Once the creator waits (the
        // group is sealed) only the share counts.
        int take = std::clamp(waiting / m_ClaimDivisor, 1, kMaxJobsPerClaim);
        if (cursor != nullptr)
            take = std::max(take, std::min(waiting, group.sealed.load(std::memory_order_relaxed)
                                                        ? cursor->LeastTailClaim()
                                                        : cursor->LeastClaim()));
        // On failure the word is reloaded and what waits is counted again.
        if (group.queue.compare_exchange_weak(word, QueueWord(published, next + take), std::memory_order_acquire,
                                              std::memory_order_acquire))
        {
            first = next;
            return take;
        }
    }
}

void JobScheduler::RunJobs(Group& group, int first, int count)
{
    if (group.rangeFunction != nullptr)
    {
        // Neighbouring chunks: one call for all of them.
        const int begin = first * group.rangeChunk;
        const int end = std::min(group.rangeCount, (first + count) * group.rangeChunk);
        group.rangeFunction(group.rangeUserData, begin, end);
    }
    else
    {
        // Read once for the claim: each of its jobs is published, so a start stored before any of
        // them is seen, and a start read above a job means that job has neither.
        const int ownFunctionsFrom = group.ownFunctionsFrom.load(std::memory_order_relaxed);
        const int ownDataFrom = group.ownDataFrom.load(std::memory_order_relaxed);
        const int resultsFrom = group.resultsFrom.load(std::memory_order_relaxed);
        const int end = first + count;
        const uintptr_t dataBase = group.dataBase;
        // Stored before the second job was published; a claim of the first job alone may run
        // while it is being stored.
        const uintptr_t dataStride = end > 1 ? group.dataStride : 0;
        for (int i = first; i < end; ++i)
        {
            const JobFunction function = i >= ownFunctionsFrom ? group.functions[i] : group.sharedFunction;
            const uintptr_t stepped = dataBase + static_cast<uintptr_t>(i) * dataStride;
            void* const data = i >= ownDataFrom ? group.userData[i] : reinterpret_cast<void*>(stepped);
            void* result = function(data);
            if (i >= resultsFrom && group.results[i] != nullptr)
                *group.results[i] = result;
        }
    }
}

bool JobScheduler::FinishJobs(Group& group, int count)
{
    // The last jobs of a waited group wake the waiter (release: the results are written). Nothing
    // of the group is touched after the signal: the waiter may free and reuse it at once.
    return group.pending.fetch_sub(count, std::memory_order_acq_rel) == count;
}

int JobScheduler::FetchJobs(int& currentGroup, int& first, Cursor& cursor)
{
    // The worker's own group first: the likeliest to have more, and its line is already here.
    if (currentGroup != kInvalidJobGroup)
    {
        const int claimed = ClaimJobs(m_Groups[currentGroup], first, &cursor);
        if (claimed != 0)
            return claimed;
    }
    // Then every group, from the one most recently entered or waited on. A claim is valid in
    // whatever group it succeeds, so moving takes no lock.
    const int start = m_LastActiveGroup.load(std::memory_order_relaxed);
    for (int step = 0; step < m_GroupCount; ++step)
    {
        const int index = (start + step) % m_GroupCount;
        if (index == currentGroup)
            continue;
        // Moving is a choice already made: what is found is taken, however little.
        const int claimed = ClaimJobs(m_Groups[index], first, nullptr);
        if (claimed > 0)
        {
            if (index != start)
                m_LastActiveGroup.store(index, std::memory_order_relaxed);
            currentGroup = index;
            cursor = Cursor {m_Groups[index].use.load(std::memory_order_relaxed)};
            return claimed;
        }
    }
    return 0;
}

bool JobScheduler::AnyJobWaiting() const
{
    for (int i = 0; i < m_GroupCount; ++i)
    {
        if (QueueHasWork(m_Groups[i].queue.load(std::memory_order_seq_cst)))
            return true;
    }
    return false;
}

bool JobScheduler::AnyJobUnpublished() const
{
    // Without the lock a group may be being reset under this look; a wrong answer only keeps the
    // worker awake for one more round, which ends in PublishWrittenJobs.
    for (int i = 0; i < m_GroupCount; ++i)
    {
        const Group& group = m_Groups[i];
        if (QueuePublished(group.queue.load(std::memory_order_seq_cst)) < group.written.load(std::memory_order_seq_cst))
            return true;
    }
    return false;
}

bool JobScheduler::SpinUntilJobWaiting(int currentGroup) const
{
    // Each look reads lines that the submitter writes; looking too often slows the submitter down.
    // The worker's own group is looked at often, the other groups now and then.
    const auto look = [&](int spin) {
        if (currentGroup != kInvalidJobGroup && QueueHasWork(m_Groups[currentGroup].queue.load(std::memory_order_relaxed)))
            return true;
        return (spin & 63) == 0 && (AnyJobWaiting() || m_Quit.load(std::memory_order_relaxed));
    };
    for (int spin = 1; spin <= kIdleSpinCount; ++spin)
    {
        CpuRelax();
        if ((spin & 15) == 0 && look(spin))
            return true;
    }
    // The longer look while a burst is open, for the first few workers that get here.
    if (m_OpenBursts.load(std::memory_order_relaxed) <= 0)
        return false;
    bool found = false;
    if (m_LongSpinners.fetch_add(1, std::memory_order_relaxed) < kLongSpinners)
    {
        // A burst that closes is often followed at once by the next one (a pass ends, the next
        // begins): the look goes on for kBurstGraceTime after the last open burst it saw.
        auto lastOpen = std::chrono::steady_clock::now();
        const auto until = lastOpen + kLongIdleSpinTime;
        for (int spin = 1; !found; ++spin)
        {
            CpuRelax();
            if ((spin & 15) != 0)
                continue;
            found = look(spin);
            if (found || spin % kSpinClockStep != 0)
                continue;
            const auto now = std::chrono::steady_clock::now();
            if (m_OpenBursts.load(std::memory_order_relaxed) > 0)
                lastOpen = now;
            if (now >= until || now - lastOpen >= kBurstGraceTime)
                break;
        }
    }
    m_LongSpinners.fetch_sub(1, std::memory_order_relaxed);
    return found;
}

void* JobScheduler::WorkerLoop(void* data)
{
    JobScheduler& scheduler = *static_cast<JobScheduler*>(data);
    int currentGroup = kInvalidJobGroup;
    int first = 0;
    Cursor cursor;
    int batchSpin = kMinBatchSpinCount;
    // Jobs this worker has run in finishedGroup and not yet counted in its pending count: claims
    // that follow each other in one group are counted in one step when the streak ends (the next
    // claim there fails, or the worker moves), not one step per claim on the line that every
    // thread finishing jobs writes. The group cannot finish, be freed or be reused meanwhile, as
    // its count stays above 0.
    int finishedGroup = kInvalidJobGroup;
    int finished = 0;
    const auto reportFinished = [&]() {
        if (finished > 0 && scheduler.FinishJobs(scheduler.m_Groups[finishedGroup], finished))
            scheduler.m_Groups[finishedGroup].done.Signal();
        finished = 0;
    };

    while (!scheduler.m_Quit.load(std::memory_order_acquire))
    {
        const int count = scheduler.FetchJobs(currentGroup, first, cursor);
        if (finished > 0 && (count <= 0 || currentGroup != finishedGroup))
            reportFinished();
        if (count < 0)
        {
            // A short queue still growing: look again in a moment, and a little later each time
            // while the creator keeps submitting.
            for (int spin = 0; spin < batchSpin; ++spin)
                CpuRelax();
            batchSpin = std::min(batchSpin * 2, kMaxBatchSpinCount);
            continue;
        }
        if (count == 0)
            batchSpin = kMinBatchSpinCount;
        if (count > 0)
        {
            Group& group = scheduler.m_Groups[currentGroup];
            // More is waiting than this worker took, and someone sleeps: wake one more helper
            // before running these (each woken worker passes the wake-up on the same way). Read
            // before the exchange in WakeWorkers: while a wake-up is on its way, claims do not
            // write the line that every submit reads.
            if (scheduler.m_IdleCount.load(std::memory_order_relaxed) > 0 &&
                !scheduler.m_WakePending.load(std::memory_order_relaxed) &&
                QueueHasWork(group.queue.load(std::memory_order_relaxed)))
                scheduler.WakeWorkers();
            const auto started = std::chrono::steady_clock::now();
            RunJobs(group, first, count);
            const auto took = std::chrono::steady_clock::now() - started;
            cursor.Ran(count, std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
            finishedGroup = currentGroup;
            finished += count;
            continue;
        }
        // A caller submitting one job after another keeps the worker on its group, without
        // sleeping between jobs.
        if (scheduler.SpinUntilJobWaiting(currentGroup))
            continue;
        // Jobs written but not yet published by a creator that went on with other work.
        if (scheduler.PublishWrittenJobs())
            continue;

        scheduler.m_IdleCount.fetch_add(1, std::memory_order_seq_cst);
        // A job published before the barrier is seen below; one published after it sees the idle
        // mark and wakes a worker. Then the idle mark is taken back, unless a waker has already
        // claimed it, in which case its signal is on the way and is consumed.
        FullBarrier();
        if (scheduler.AnyJobWaiting() || scheduler.AnyJobUnpublished() ||
            scheduler.m_Quit.load(std::memory_order_acquire))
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
        // Pairs with the waker's exchange: what was published before it is seen by the look for
        // work that follows.
        scheduler.m_WakePending.exchange(false, std::memory_order_acq_rel);
    }
    // Every group was waited for before the quit, so nothing is left to count; kept for safety.
    reportFinished();
    return nullptr;
}

void JobScheduler::WaitForGroup(JobGroupID groupID)
{
    if (!CheckGroupID(groupID, kWaitBadGroupLine))
        return;
    Group& group = m_Groups[groupID];
    if (!group.inUse)
    {
        // Taking a hold that is not there would take pending below the free mark, and the group
        // could never be reserved again.
        ORVEL_ERROR("JobScheduler: waiting for job group %d, which is not in use", groupID);
        return;
    }

    // Only the creator submits, so this is the group's final job count.
    const int submitted = group.written.load(std::memory_order_relaxed);
    const int hold = kGroupHold - submitted;
    Publish(group, submitted);
    group.sealed.store(true, std::memory_order_relaxed);
    if (group.pending.fetch_sub(hold, std::memory_order_acq_rel) != hold)
    {
        // Jobs are outstanding: run the ones nobody has taken, then sleep until the ones running
        // elsewhere have finished. The jobs run here are counted in one step at the end; when that
        // step finishes the group, no signal is needed.
        m_LastActiveGroup.store(groupID, std::memory_order_relaxed);
        Cursor cursor {group.use.load(std::memory_order_relaxed)};
        int first = 0;
        int count = 0;
        int ran = 0;
        while ((count = ClaimJobs(group, first, &cursor)) > 0)
        {
            const auto started = std::chrono::steady_clock::now();
            RunJobs(group, first, count);
            const auto took = std::chrono::steady_clock::now() - started;
            cursor.Ran(count, std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
            ran += count;
        }
        if (ran == 0 || !FinishJobs(group, ran))
        {
            // The jobs left are running on workers and usually end soon. Watching pending a little
            // before sleeping saves the wake-up; the signal that comes anyway is then consumed at
            // once.
            for (int spin = 0; spin < kWaitSpinCount && group.pending.load(std::memory_order_acquire) != 0; ++spin)
                CpuRelax();
            group.done.WaitForSignal();
        }
    }
    // Free.
    group.inUse = false;
    group.capacity = 0;
    group.pending.store(-1, std::memory_order_release);
}

void JobScheduler::ParallelFor(int count, RangeFunction function, void* userData, int minChunk)
{
    if (function == nullptr)
    {
        ORVEL_ERROR("JobScheduler: a parallel range of %d items without a function was given; nothing runs", count);
        return;
    }
    if (count <= 0)
        return;
    minChunk = std::max(minChunk, 1);
    const int threads = m_WorkerCount + 1;
    // At least minChunk items a chunk, at most about kChunksPerThread chunks a thread (in 64 bits:
    // threads times the chunks may pass an int's range only in the product).
    const long long wanted = static_cast<long long>(threads) * kChunksPerThread;
    const int chunk = std::max<long long>(minChunk, (count + wanted - 1) / wanted);
    const int chunks = static_cast<int>((static_cast<long long>(count) + chunk - 1) / chunk);
    if (m_WorkerCount == 0 || chunks <= 1)
    {
        function(userData, 0, count);
        return;
    }

    JobGroupID groupID = kInvalidJobGroup;
    if (!TryReserveGroup(0, groupID))
    {
        ORVEL_ERROR("JobScheduler: no free job group for a parallel range of %d items; it runs on the calling thread",
                    count);
        function(userData, 0, count);
        return;
    }
    Group& group = m_Groups[groupID];
    group.rangeFunction = function;
    group.rangeUserData = userData;
    group.rangeCount = count;
    group.rangeChunk = chunk;
    group.sealed.store(true, std::memory_order_relaxed);
    // Every chunk at once: one publish, one wake-up. The written count with release: an idle
    // worker may publish from it (PublishWrittenJobs) before the publish here, and whoever claims
    // a chunk must see the range.
    group.written.store(chunks, std::memory_order_release);
    Publish(group, chunks);
    WaitForGroup(groupID);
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

bool HasJobScheduler() { return s_JobScheduler != nullptr; }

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
