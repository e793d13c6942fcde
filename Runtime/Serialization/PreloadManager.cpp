#include "Runtime/Serialization/PreloadManager.h"

#include <atomic>
#include <sched.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
PreloadManager* s_PreloadManager = nullptr;
PreloadManagerHooks s_Hooks;
bool s_HasHooks = false;

// Pauses of the main thread: before each step, between tries to hold the loading thread, while
// Stop waits for it to end, and while WaitForAllOperations has nothing to integrate.
constexpr double kStepSleepSeconds = 0.001;
constexpr double kHoldRetrySeconds = 0.004;
constexpr double kStopRetrySeconds = 0.010;
constexpr double kWaitIdleSeconds = 0.020;

// The processor hint, where this process may run on that processor at all: a binding that cannot
// be had would only be reported at every start.
int LoadingThreadProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_ISSET(PreloadManager::kThreadProcessor, &set))
        return PreloadManager::kThreadProcessor;
    return -1;
}
} // namespace

void SetPreloadManagerHooks(const PreloadManagerHooks* hooks)
{
    s_HasHooks = hooks != nullptr;
    s_Hooks = hooks != nullptr ? *hooks : PreloadManagerHooks();
}

const PreloadManagerHooks* GetPreloadManagerHooks() { return s_HasHooks ? &s_Hooks : nullptr; }

// --- PreloadManagerOperation ---

void PreloadManagerOperation::IntegrateMainThread()
{
    SetProgress(1.0f);
    MarkDone();
}

void PreloadManagerOperation::MarkDone()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Done.store(true, std::memory_order_release);
}

void PreloadManagerOperation::Fail(const std::string& error)
{
    ORVEL_ERROR("%s", error.c_str());
    SetFailed(error);
    SetProgress(1.0f);
    MarkDone();
}

// --- PreloadManager ---

PreloadManager::PreloadManager()
{
    m_IntegrationSemaphore.Create();
    m_QueueSemaphore.Create();
    m_Thread.SetName(kThreadName);
}

PreloadManager::~PreloadManager()
{
    Stop();
    m_QueueSemaphore.Destroy();
    m_IntegrationSemaphore.Destroy();
}

float PreloadManager::GetIntegrationTimeBudget(int priority)
{
    switch (priority)
    {
        case Thread::kLowPriority: return 0.002f;
        case Thread::kBelowNormalPriority: return 0.004f;
        case Thread::kNormalPriority: return 0.010f;
        case Thread::kHighPriority: return 0.050f;
        default: return 0.004f;
    }
}

void PreloadManager::LockIntegration()
{
    m_IntegrationMutex.Lock();
    m_IntegrationLockCount.fetch_add(1, std::memory_order_acq_rel);
}

void PreloadManager::UnlockIntegration()
{
    m_IntegrationLockCount.fetch_sub(1, std::memory_order_acq_rel);
    m_IntegrationMutex.Unlock();
}

void PreloadManager::SignalQueueLocked()
{
    ++m_PendingQueueSignals;
    m_QueueSemaphore.Signal();
}

void PreloadManager::QueueOperation(PreloadManagerOperation* operation)
{
    if (operation == nullptr)
    {
        ORVEL_ERROR("PreloadManager::QueueOperation was given no operation");
        return;
    }
    operation->Retain();
    Mutex::AutoLock lock(m_QueueMutex);
    m_Queue.push_back(operation);
    m_HasQueued.store(true, std::memory_order_release);
    SignalQueueLocked();
}

int PreloadManager::GetQueuedOperationCount()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return static_cast<int>(m_Queue.size());
}

void* PreloadManager::ThreadEntry(void* self)
{
    static_cast<PreloadManager*>(self)->Run();
    return nullptr;
}

void PreloadManager::Run()
{
    const PreloadManagerHooks* hooks = GetPreloadManagerHooks();
    if (hooks != nullptr && hooks->scriptingAttachThread != nullptr)
        hooks->scriptingAttachThread(m_ManagedDomain);
    m_ManagedDomain = nullptr;

    while (!m_QuitRequested.load(std::memory_order_acquire))
    {
        m_QueueMutex.Lock();
        if (m_Queue.empty())
        {
            // Stale posts (the operations they announced were taken without a wait) are consumed
            // here, under the queue mutex: every counted post is in the semaphore, so none of these
            // waits blocks. The semaphore itself is never destroyed, since the main thread may post
            // to it at any moment.
            while (m_PendingQueueSignals > 0)
            {
                m_QueueSemaphore.WaitForSignal();
                --m_PendingQueueSignals;
            }
            m_QueueMutex.Unlock();
            m_QueueSemaphore.WaitForSignal();
            Mutex::AutoLock lock(m_QueueMutex);
            if (m_PendingQueueSignals > 0)
                --m_PendingQueueSignals;
            continue;
        }

        // The first operation of the highest priority: equal priorities run in the order queued.
        size_t chosen = 0;
        for (size_t i = 1; i < m_Queue.size(); ++i)
        {
            if (m_Queue[i]->GetPriority() > m_Queue[chosen]->GetPriority())
                chosen = i;
        }
        PreloadManagerOperation* operation = m_Queue[chosen];
        m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(chosen));
        m_HasQueued.store(!m_Queue.empty(), std::memory_order_release);
        m_CurrentOperation = operation;
        m_QueueMutex.Unlock();

        LockIntegration();
        operation->Perform();
        if (operation->NeedsMainThreadStep())
        {
            m_AwaitingIntegration.store(operation, std::memory_order_seq_cst);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            UnlockIntegration();
            m_IntegrationSemaphore.WaitForSignal();
            LockIntegration();
        }

        {
            Mutex::AutoLock lock(m_QueueMutex);
            // The queue's reference moves to the finished list.
            m_FinishedList.push_back(operation);
            m_CurrentOperation = nullptr;
        }
        UnlockIntegration();
    }

    if (hooks != nullptr && hooks->scriptingDetachThread != nullptr)
        hooks->scriptingDetachThread();
}

bool PreloadManager::IntegrateAwaitingOperation(bool forceIntegration)
{
    PreloadManagerOperation* operation = m_AwaitingIntegration.load(std::memory_order_seq_cst);
    if (operation == nullptr || (!forceIntegration && !operation->GetActivationAllowed()))
        return false;
    m_AwaitingIntegration.store(nullptr, std::memory_order_seq_cst);
    ++m_IntegrationDepth;
    operation->IntegrateMainThread();
    --m_IntegrationDepth;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_IntegrationSemaphore.Signal();
    return true;
}

void PreloadManager::ProcessCallbacks()
{
    std::vector<PreloadManagerOperation*> finished;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        finished.swap(m_FinishedList);
    }
    // Without the lock: a callback may queue new operations.
    for (PreloadManagerOperation* operation : finished)
    {
        operation->InvokeCoroutine();
        operation->Release();
    }
}

void PreloadManager::StepMainThread(bool forceIntegration)
{
    Thread::Sleep(kStepSleepSeconds);

    if (!m_Stopping && !m_Thread.IsRunning() && m_HasQueued.load(std::memory_order_acquire))
    {
        // A thread that has ended but was not joined still holds its handle.
        if (m_Thread.HasPlatformThread())
            m_Thread.WaitForExit(false);
        const PreloadManagerHooks* hooks = GetPreloadManagerHooks();
        m_ManagedDomain = hooks != nullptr && hooks->scriptingGetCurrentDomain != nullptr ? hooks->scriptingGetCurrentDomain() : nullptr;
        m_QuitRequested.store(false, std::memory_order_release);
        m_Thread.Run(&PreloadManager::ThreadEntry, this, kThreadStackSize, LoadingThreadProcessor());
    }

    if (const PreloadManagerHooks* hooks = GetPreloadManagerHooks())
    {
        if (hooks->processTextureUploadQueue != nullptr)
            hooks->processTextureUploadQueue();
        if (hooks->proceduralSystemHasWork != nullptr && hooks->proceduralSystemUpdate != nullptr && hooks->proceduralSystemHasWork())
            hooks->proceduralSystemUpdate(forceIntegration);
    }

    if (PersistentManager* persistentManager = GetPersistentManager())
        persistentManager->IntegrateThreadedObjects(GetIntegrationTimeBudget(m_Thread.GetPriority()));

    IntegrateAwaitingOperation(forceIntegration);
    ProcessCallbacks();
}

void PreloadManager::UpdatePreloading()
{
    bool mustFinish = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustFinish = mustFinish || operation->MustFinishThisFrame();
        if (m_CurrentOperation != nullptr)
            mustFinish = mustFinish || m_CurrentOperation->MustFinishThisFrame();
    }
    if (mustFinish)
        WaitForAllOperations();
    else
        StepMainThread(false);
}

void PreloadManager::WaitForAllOperations()
{
    // Inside an operation's main-thread half the loading thread waits for that half to return:
    // nothing it runs could end before the caller does, and waiting would never end.
    if (m_IntegrationDepth > 0 || !IsLoadingOrQueued())
        return;
    do
    {
        StepMainThread(false);
        // An operation that waits for the main thread with its activation disallowed would hold
        // the loading thread, and so this wait, for ever: a caller that waits for everything
        // has asked for its activation.
        IntegrateAwaitingOperation(true);
        PersistentManager* persistentManager = GetPersistentManager();
        if (persistentManager == nullptr || !persistentManager->HasObjectsToIntegrate())
            Thread::Sleep(kWaitIdleSeconds);
    } while (IsLoadingOrQueued());
}

bool PreloadManager::IsLoadingOrQueued()
{
    if (m_IntegrationLockCount.load(std::memory_order_acquire) > 0)
        return true;
    Mutex::AutoLock lock(m_QueueMutex);
    return m_CurrentOperation != nullptr || !m_Queue.empty();
}

void PreloadManager::HoldLoadingThread()
{
    while (!m_IntegrationMutex.TryLock())
    {
        StepMainThread(false);
        Thread::Sleep(kHoldRetrySeconds);
    }
    m_IntegrationLockCount.fetch_add(1, std::memory_order_acq_rel);
    ++m_HoldCount;
}

void PreloadManager::ReleaseLoadingThread()
{
    if (m_HoldCount == 0)
    {
        ORVEL_ERROR("PreloadManager::ReleaseLoadingThread called without a matching HoldLoadingThread");
        return;
    }
    --m_HoldCount;
    UnlockIntegration();
}

void PreloadManager::Stop()
{
    // The loading thread cannot end while it waits for the main-thread half running now.
    if (m_IntegrationDepth > 0)
        return;
    if (m_HoldCount > 0)
    {
        // The loading thread could never leave its operation, and the wait below would not end.
        ORVEL_ERROR("PreloadManager::Stop called while the loading thread is held; the hold is released");
        while (m_HoldCount > 0)
            ReleaseLoadingThread();
    }
    m_Stopping = true;
    m_QuitRequested.store(true, std::memory_order_release);
    while (m_Thread.IsRunning())
    {
        // An operation waiting for its main-thread half is integrated even when its activation is
        // disallowed; an idle thread wakes on the post and sees the request.
        StepMainThread(true);
        {
            Mutex::AutoLock lock(m_QueueMutex);
            SignalQueueLocked();
        }
        Thread::Sleep(kStopRetrySeconds);
    }
    m_Thread.WaitForExit(true);
    ProcessCallbacks();

    std::vector<PreloadManagerOperation*> abandoned;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        abandoned.swap(m_Queue);
        m_HasQueued.store(false, std::memory_order_release);
        // Posts the thread never consumed: nothing waits on them now, and the next thread must
        // not wake for operations that are gone.
        while (m_PendingQueueSignals > 0)
        {
            m_QueueSemaphore.WaitForSignal();
            --m_PendingQueueSignals;
        }
    }
    // Outside the lock: a clean-up or a last release may reach back into the manager.
    for (PreloadManagerOperation* operation : abandoned)
    {
        operation->CleanupCoroutine();
        operation->Release();
    }
    m_ManagedDomain = nullptr;
    m_Stopping = false;
}

// --- The singleton ---

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = ORVEL_NEW(kMemManager, PreloadManager)();
    return *s_PreloadManager;
}

bool HasPreloadManager() { return s_PreloadManager != nullptr; }

void DeletePreloadManager()
{
    if (s_PreloadManager == nullptr)
        return;
    PreloadManager* manager = s_PreloadManager;
    ORVEL_DELETE(manager, kMemManager);
    s_PreloadManager = nullptr;
}

void StopPreloadManager()
{
    if (s_PreloadManager != nullptr)
        s_PreloadManager->Stop();
}
