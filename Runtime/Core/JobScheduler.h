#pragma once
// JobScheduler: runs batches of independent jobs on a pool of worker threads.
//
// A caller reserves a job group (BeginGroup), submits jobs to it (SubmitJob) and waits for it
// (WaitForGroup), all on its own thread. While it waits, the caller runs the group's jobs that no
// worker has taken yet, so a wait never sleeps while there is work it could do itself. With no
// workers at all (a single-processor machine) every job runs at once inside SubmitJob.
//
// Jobs are taken without a lock (a compare-and-swap on the group's next-job index); the scheduler
// lock is held only to reserve a group or to move a worker from one group to another.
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

    int GetWorkerCount() const { return m_WorkerCount; }
    int GetGroupCount() const { return m_GroupCount; }

private:
    struct Job;
    struct Group;

    static void* WorkerLoop(void* scheduler);
    bool FetchJob(int& currentGroup, Job& job, int& jobGroup);
    void DetachFromGroup(int& currentGroup);
    static bool TakeJob(Group& group, Job& job);
    void RunJob(Group& group, const Job& job);
    // Whether a job waits to be taken in any group but exceptGroup (kInvalidJobGroup: in any).
    bool AnyJobWaiting(int exceptGroup) const;
    bool SpinUntilJobWaiting(int currentGroup) const;
    void WakeIdleWorkers(int count);
    bool TryReserveGroup(int maxJobs, bool allowAttachedWorkers, JobGroupID& reserved);
    bool CheckGroupID(JobGroupID group, long line) const;

    std::unique_ptr<Group[]> m_Groups;
    int m_GroupCount = 0;
    int m_WorkerCount = 0;
    std::unique_ptr<Thread[]> m_Workers;
    std::atomic<bool> m_Quit {false};
    // Guards group reservation and the workers' moves between groups.
    LightweightMutex m_Lock;
    // Idle workers sleep here; m_IdleCount counts those asleep or about to sleep.
    Semaphore m_IdleSemaphore;
    std::atomic<int> m_IdleCount {0};
    // The group most recently entered by a worker or waited on by a caller; workers search from it.
    std::atomic<int> m_LastActiveGroup {0};
};

// The global scheduler: one worker fewer than the processors (at most kMaxWorkers) and
// kDefaultGroupCount groups. Created once at engine start and destroyed at engine shutdown.
void CreateJobScheduler();
void DestroyJobScheduler();
// The global scheduler. Asked for before CreateJobScheduler (a start-up ordering fault), it is
// created then, after a report, so that the caller still gets a working scheduler.
JobScheduler& GetJobScheduler();
