#pragma once
// PreloadManager: the engine's background loading. One engine thread, "OrvelPreload" (512 KB
// stack), performs queued operations; each operation runs in two halves: Perform on the loading
// thread and, when it asks for it (NeedsMainThreadStep), IntegrateMainThread on the main thread
// while the loading thread waits. The player loop drives the manager once per frame through
// UpdatePreloading, which also integrates within a time budget the objects the loading thread has
// read (PersistentManager::IntegrateThreadedObjects) and runs the completion callbacks of
// finished operations, always on the main thread.
//
// Locks: the integration mutex is held by the loading thread for the whole time it works on an
// operation (except while it waits for the main thread's half); the queue mutex guards the queue,
// the finished list and the current operation. Order: integration mutex, then queue mutex. Main
// thread code that changes loaded files while operations may run holds the loading thread out
// with HoldLoadingThread / ReleaseLoadingThread.
//
// References: the creator of an operation keeps its own reference; QueueOperation adds one, which
// moves to the finished list and is released after the completion callback (or at Stop, for an
// operation that never ran).
//
// The thread does not exist until the first main-thread step that finds an operation queued, so a
// queued operation is performed only after the next UpdatePreloading (or StepMainThread).

#include <atomic>
#include <string>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Runtime/Services/PreloadManagerHooks.h"

struct LoadProgress;

// Work for the preload thread. Subclasses implement Perform and, when they need the main thread,
// IntegrateMainThread (which must end with SetProgress(1) and MarkDone(), as the base does) with
// NeedsMainThreadStep answering true. Priority, done flag and progress are read and written from
// both threads, hence atomic.
class PreloadManagerOperation : public AsyncOperation
{
public:
    bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
    float GetProgress() override { return m_Progress.load(std::memory_order_acquire); }
    int GetPriority() override { return m_Priority.load(std::memory_order_acquire); }
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_release); }

    // The loading-thread half, called with the manager's integration mutex held.
    virtual void Perform() = 0;
    // The main-thread half; the base marks the operation complete.
    virtual void IntegrateMainThread();
    // True when IntegrateMainThread must run before the operation counts as finished.
    virtual bool NeedsMainThreadStep() { return false; }
    // True when the frame that sees this operation queued must wait for every operation.
    virtual bool MustFinishThisFrame() { return false; }

    // The progress field, for a LoadProgress record that steps it from the loading thread.
    std::atomic<float>* GetProgressTarget() { return &m_Progress; }

protected:
    PreloadManagerOperation() = default;

    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    // Publishes everything written before it (a full barrier precedes the done flag), then sets it.
    void MarkDone();
    // Ends the operation as failed: reports the error, records it, sets progress 1 and the done
    // flag (so waiters resume). Either half may call it; a failed Perform must also make
    // NeedsMainThreadStep answer false, since there is nothing left for the main thread to do.
    void Fail(const std::string& error);

private:
    std::atomic<int> m_Priority {0};
    std::atomic<bool> m_Done {false};
    std::atomic<float> m_Progress {0.0f};
};

class PreloadManager
{
public:
    static constexpr const char* kThreadName = "OrvelPreload";
    static constexpr size_t kThreadStackSize = 524288;
    static constexpr int kThreadProcessor = 1;

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference and queues the operation (the caller keeps its own). Null is reported and
    // ignored. Main thread.
    void QueueOperation(PreloadManagerOperation* operation);

    // The per-frame main-thread step: waits for every operation when one of those queued or
    // running must finish this frame, else one StepMainThread.
    void UpdatePreloading();
    // One main-thread step: starts the thread when work is queued, runs texture uploads and the
    // procedural system, integrates threaded objects within the priority's budget, runs the main
    // thread's half of an operation that awaits it (when its activation is allowed or
    // forceIntegration is set) and the completion callbacks of finished operations.
    void StepMainThread(bool forceIntegration);
    // Blocks the main thread, pumping steps, until no operation is queued or running. An
    // operation whose activation is disallowed is integrated anyway inside this wait: it could
    // never finish otherwise, and the wait would not end. Called from inside an operation's
    // main-thread half (a manager made from code while a level is integrated), it returns at
    // once: the loading thread is parked until that half returns.
    void WaitForAllOperations();
    // True while anyone holds the integration mutex or an operation is queued or running.
    bool IsLoadingOrQueued();

    // Keeps the loading thread out of operations (pumping main-thread steps while it finishes the
    // one it works on). Every Hold needs its Release, on the main thread.
    void HoldLoadingThread();
    void ReleaseLoadingThread();

    int GetLoadingThreadPriority() const { return m_Thread.GetPriority(); }
    void SetLoadingThreadPriority(int priority) { m_Thread.SetPriority(priority); }
    // Seconds of main-thread integration per step for a thread priority: 0 -> 2 ms, 1 -> 4 ms,
    // 2 -> 10 ms, 4 -> 50 ms, other values 4 ms.
    static float GetIntegrationTimeBudget(int priority);

    // Ends the loading thread (integrating an operation that waits for the main thread even when
    // its activation is disallowed), runs the callbacks of finished operations and releases the
    // operations still queued without running them (their coroutines are cleaned up, never
    // resumed). The next step that finds work queued starts the thread again. Does nothing when
    // called from inside an operation's main-thread half (the thread waits for that half).
    void Stop();

    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    // Operations waiting to be performed (a diagnostic; under the queue mutex).
    int GetQueuedOperationCount();

private:
    static void* ThreadEntry(void* self);
    void Run();
    void ProcessCallbacks();
    void LockIntegration();
    void UnlockIntegration();
    // Posts the queue semaphore, counted; the caller holds the queue mutex.
    void SignalQueueLocked();
    // The main thread's half of the operation that awaits it, when allowed (or forced).
    bool IntegrateAwaitingOperation(bool forceIntegration);

    Thread m_Thread;
    // Posted by the main thread once it has integrated the operation the loading thread waits on.
    Semaphore m_IntegrationSemaphore;
    // Posted for every queued operation and by Stop; the idle loading thread waits on it.
    Semaphore m_QueueSemaphore;
    Mutex m_QueueMutex;
    Mutex m_IntegrationMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_FinishedList;
    PreloadManagerOperation* m_CurrentOperation = nullptr;
    // Written by the loading thread, read and cleared by the main thread without a lock.
    std::atomic<PreloadManagerOperation*> m_AwaitingIntegration {nullptr};
    // A lock-free mirror of "the queue is not empty", for the main-thread step's start test.
    std::atomic<bool> m_HasQueued {false};
    // Posts of the queue semaphore not yet consumed by the loading thread; guarded by the queue
    // mutex. It lets the idle thread drain stale posts without destroying the semaphore.
    int m_PendingQueueSignals = 0;
    // The managed domain recorded for the loading thread's attach.
    void* m_ManagedDomain = nullptr;
    // The loading thread's quit request (Thread sets its own flag only when joining, and the
    // thread must see the request while Stop still pumps main-thread steps for it).
    std::atomic<bool> m_QuitRequested {false};
    // Set while Stop runs, so that its steps never start the thread anew.
    bool m_Stopping = false;
    // Holders of the integration mutex, loading thread and main thread alike: a recursive mutex
    // cannot tell its own holder that it is held.
    std::atomic<int> m_IntegrationLockCount {0};
    // HoldLoadingThread calls not yet released (main thread).
    int m_HoldCount = 0;
    // Operations' main-thread halves running now, one inside another at most (main thread).
    int m_IntegrationDepth = 0;
};

// The singleton, constructed on first use.
PreloadManager& GetPreloadManager();
// True once GetPreloadManager has made the singleton (and DeletePreloadManager has not removed it).
bool HasPreloadManager();
// Stops and destroys the singleton (player clean-up at quit).
void DeletePreloadManager();
// Stop, when the singleton exists (player quit; before the managed runtime reloads).
void StopPreloadManager();
