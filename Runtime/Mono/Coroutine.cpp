#include "Runtime/Mono/Coroutine.h"

#include <atomic>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Serialization/AsyncOperation.h"

namespace
{
int s_LiveRecords = 0;

// The records that ended while a managed Coroutine object still pointed at them, until that
// object is finalized; freed together when the scripts have ended (its finalizer never comes then).
std::unordered_set<Coroutine*>& KeptRecords()
{
    static std::unordered_set<Coroutine*> s_Kept;
    return s_Kept;
}

// Set once the kept records were freed with the end of the scripts: a finalizer that still runs
// after that hands over a record that no longer exists, which is then dropped.
std::atomic<bool> s_ScriptsEnded {false};
} // namespace

Coroutine::Coroutine() { ++s_LiveRecords; }

Coroutine::~Coroutine() { --s_LiveRecords; }

int GetLiveCoroutineRecordCount() { return s_LiveRecords; }

int GetKeptCoroutineRecordCount() { return static_cast<int>(KeptRecords().size()); }

// ---------------------------------------------------------------------------------------------
// Stepping.

namespace
{
// Delayed-call modes of the continuations: the first pass after Update or LateUpdate of a later
// frame; the pass after each fixed step; the end of the frame.
constexpr int kContinueNextFrame = kRunDynamicFrameRate | kWaitForNextFrame;
constexpr int kContinueFixedStep = kRunFixedFrameRate;
constexpr int kContinueEndOfFrame = kEndOfFrame;

int OwnerInstanceID(const Coroutine* coroutine)
{
    return coroutine->m_Behaviour != nullptr ? coroutine->m_Behaviour->GetInstanceID() : 0;
}

// The managed object's first instance field, which for the yield classes holds their value (the
// seconds of WaitForSeconds, the native pointer of Coroutine and AsyncOperation): the objects are
// laid out sequentially after the object header.
template <class T> T ReadFirstField(ScriptingObjectPtr object)
{
    return *reinterpret_cast<T*>(static_cast<char*>(object) + sizeof(MonoObject));
}

// Queues the continuation: one reference for the delayed call, dropped by its clean-up.
void QueueContinue(Coroutine* coroutine, float delay, int mode)
{
    ++coroutine->m_RefCount;
    CallDelayed(&Coroutine::ContinueCoroutine, PPtr<Object>(OwnerInstanceID(coroutine)), delay, coroutine, 0.0F,
                &Coroutine::Release, mode);
}

// MoveNext takes no argument: the record without an argument block, whose bool call gets the
// result from the method's thunk where it has one, without a boxed bool per step.
bool InvokeMoveNext(Coroutine* coroutine, ScriptingExceptionPtr* exception)
{
    ScriptingInvocationNoArgs invocation(coroutine->m_MoveNext);
    invocation.object = coroutine->m_CoroutineEnumerator;
    invocation.logContext = OwnerInstanceID(coroutine);
    invocation.logException = true;
    return invocation.InvokeBoolean(exception);
}

// get_Current; false when it threw (logged).
bool InvokeCurrent(Coroutine* coroutine, ScriptingObjectPtr& current)
{
    ScriptingInvocationNoArgs invocation(coroutine->m_Current);
    invocation.object = coroutine->m_CoroutineEnumerator;
    invocation.logContext = OwnerInstanceID(coroutine);
    invocation.logException = true;
    ScriptingExceptionPtr exception = nullptr;
    current = invocation.Invoke(&exception);
    return exception == nullptr;
}

bool DispatchYield(Coroutine* coroutine, ScriptingObjectPtr yielded);

// What the step yielded; true when the coroutine is to go on at once (it yielded a finished
// coroutine).
bool ProcessCurrent(Coroutine* coroutine)
{
    ScriptingObjectPtr current = nullptr;
    if (!InvokeCurrent(coroutine, current))
        return false;
    return DispatchYield(coroutine, current);
}
} // namespace

void Coroutine::Run(Coroutine* coroutine)
{
    // One pass per step; a yielded finished coroutine starts the next step at once, in this loop
    // rather than in a nested call, so that any number of them in a row costs no native stack.
    for (;;)
    {
        ++coroutine->m_RefCount;
        ScriptingExceptionPtr exception = nullptr;
        const bool keepRunning = InvokeMoveNext(coroutine, &exception);

        const int count = coroutine->m_RefCount;
        Release(coroutine);
        // Nothing else held it: the coroutine was stopped during the step and the record is gone
        // (or kept cleared for its managed object).
        if (count == 1)
            return;
        if (exception != nullptr)
            return;

        if (keepRunning)
        {
            if (coroutine->m_Behaviour != nullptr && ProcessCurrent(coroutine))
                continue;
            return;
        }

        // Finished: the coroutine waiting for this one goes on at once.
        if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
        {
            waiter->m_WaitingFor = nullptr;
            coroutine->m_ContinueWhenFinished = nullptr;
            if (waiter->m_Behaviour != nullptr)
                Run(waiter);
            // The wait's reference.
            Release(waiter);
        }
        return;
    }
}

namespace
{
bool DispatchYield(Coroutine* coroutine, ScriptingObjectPtr yielded)
{
    if (yielded == nullptr)
    {
        QueueContinue(coroutine, 0.0F, kContinueNextFrame);
        return false;
    }
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
    {
        QueueContinue(coroutine, 0.0F, kContinueNextFrame);
        return false;
    }
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    ScriptingClass* klass = ScriptingObjectGetClass(yielded);
    auto is = [klass](ScriptingClass* base) { return base != nullptr && ScriptingClassIsSubclassOfDirect(klass, base); };

    if (is(common.waitForSeconds))
    {
        QueueContinue(coroutine, ReadFirstField<float>(yielded), kContinueNextFrame);
        return false;
    }
    if (is(common.waitForFixedUpdate))
    {
        QueueContinue(coroutine, 0.0F, kContinueFixedStep);
        return false;
    }
    if (is(common.waitForEndOfFrame))
    {
        QueueContinue(coroutine, 0.0F, kContinueEndOfFrame);
        return false;
    }
    if (is(common.coroutine))
    {
        Coroutine* other = ReadFirstField<Coroutine*>(yielded);
        // The managed API never makes a Coroutine without record; such an object is treated as
        // a value the engine does not know and resumes in the next frame.
        if (other == nullptr)
        {
            QueueContinue(coroutine, 0.0F, kContinueNextFrame);
            return false;
        }
        // Finished already: the coroutine goes on at once, in the same step.
        if (other->m_DoneRunning)
            return true;
        if (other->m_ContinueWhenFinished != nullptr)
        {
            ORVEL_LOG_OBJECT(
                OwnerInstanceID(coroutine),
                "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!");
            return false;
        }
        ++coroutine->m_RefCount;
        other->m_ContinueWhenFinished = coroutine;
        coroutine->m_WaitingFor = other;
        return false;
    }
    if (is(common.www))
    {
        void* request = ReadFirstField<void*>(yielded);
        const CoroutineWebRequestHooks& hooks = GetCoroutineWebRequestHooks();
        // Without a native request (or without the web module's wait) the coroutine is not
        // resumed.
        if (request == nullptr || hooks.callWhenDone == nullptr)
            return false;
        ++coroutine->m_RefCount;
        hooks.callWhenDone(request, &Coroutine::ContinueCoroutine, coroutine->m_Behaviour, coroutine,
                           &Coroutine::Release);
        return false;
    }
    if (is(common.asyncOperation))
    {
        AsyncOperation* operation = ReadFirstField<AsyncOperation*>(yielded);
        if (operation != nullptr)
        {
            if (operation->IsDone())
            {
                QueueContinue(coroutine, 0.0F, kContinueNextFrame);
                return false;
            }
            if (!operation->HasCoroutineCallback())
            {
                ++coroutine->m_RefCount;
                operation->SetCoroutineCallback(&Coroutine::ContinueCoroutine, coroutine->m_Behaviour, coroutine,
                                                &Coroutine::Release);
                // A record waits for one operation at a time, but a coroutine that already
                // resumed from one keeps it until it ends: drop that one first.
                if (coroutine->m_AsyncOperation != nullptr && coroutine->m_AsyncOperation != operation)
                    coroutine->m_AsyncOperation->Release();
                if (coroutine->m_AsyncOperation != operation)
                {
                    coroutine->m_AsyncOperation = operation;
                    operation->Retain();
                }
                return false;
            }
            ORVEL_ERROR_OBJECT(
                OwnerInstanceID(coroutine),
                "This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.");
        }
        QueueContinue(coroutine, 0.0F, kContinueNextFrame);
        return false;
    }
    QueueContinue(coroutine, 0.0F, kContinueNextFrame);
    return false;
}
} // namespace

void Coroutine::HandleYieldedObject(Coroutine* coroutine, ScriptingObjectPtr yielded)
{
    if (DispatchYield(coroutine, yielded))
        ContinueCoroutine(coroutine->m_Behaviour, coroutine);
}

void Coroutine::ContinueCoroutine(Object* owner, void* userData)
{
    auto* coroutine = static_cast<Coroutine*>(userData);
    ProcessPendingCoroutineReleases();
    if (owner == nullptr || owner != static_cast<Object*>(coroutine->m_Behaviour))
    {
        ORVEL_ERROR("Coroutine continue failure");
        return;
    }
    Run(coroutine);
}

void Coroutine::Release(void* userData)
{
    auto* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->m_RefCount > 0)
        return;

    coroutine->m_DoneRunning = 1;
    // The waiter loses its wait: both links go before its reference, so that neither record is
    // left pointing at the other (this one may be freed below).
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    if (Coroutine* awaited = coroutine->m_WaitingFor)
    {
        awaited->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->RemoveFromList();
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        coroutine->m_AsyncOperation = nullptr;
        operation->Release();
    }
    ScriptingGCHandleFree(coroutine->m_CoroutineEnumeratorGCHandle);
    coroutine->m_CoroutineEnumeratorGCHandle = 0;
    coroutine->m_CoroutineEnumerator = nullptr;

    if (coroutine->m_IsReferencedByMono == 0)
        delete coroutine;
    else
        KeptRecords().insert(coroutine);
}

void Coroutine::CleanupCoroutineGC(Coroutine* coroutine)
{
    if (coroutine == nullptr || coroutine->m_IsReferencedByMono == 0)
        return;
    if (coroutine->m_RefCount > 0)
    {
        // Still running: its last Release frees it.
        coroutine->m_IsReferencedByMono = 0;
        return;
    }
    if (coroutine->IsInList())
    {
        ORVEL_ERROR("coroutine->IsInList()");
        coroutine->RemoveFromList();
    }
    KeptRecords().erase(coroutine);
    delete coroutine;
}

// ---------------------------------------------------------------------------------------------
// The finalizer's queue.

namespace
{
Mutex& PendingReleasesMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

std::vector<Coroutine*>& PendingReleases()
{
    static std::vector<Coroutine*> s_Pending;
    return s_Pending;
}

// Read without the lock on every continuation; a record queued just after the read waits for the
// next one.
std::atomic<int> s_PendingCount {0};
} // namespace

void QueueCoroutineReleaseFromFinalizer(Coroutine* coroutine)
{
    if (coroutine == nullptr || s_ScriptsEnded.load(std::memory_order_acquire))
        return;
    Mutex::AutoLock lock(PendingReleasesMutex());
    PendingReleases().push_back(coroutine);
    s_PendingCount.store(static_cast<int>(PendingReleases().size()), std::memory_order_release);
}

void ProcessPendingCoroutineReleases()
{
    if (s_PendingCount.load(std::memory_order_acquire) == 0 || !Thread::CurrentThreadIsMainThread())
        return;
    std::vector<Coroutine*> pending;
    {
        Mutex::AutoLock lock(PendingReleasesMutex());
        pending.swap(PendingReleases());
        s_PendingCount.store(0, std::memory_order_release);
    }
    for (Coroutine* coroutine : pending)
        Coroutine::CleanupCoroutineGC(coroutine);
}

void FreeCoroutineRecordsKeptForScripts()
{
    // The queued ones first (their objects were finalized), then those whose objects never will be.
    ProcessPendingCoroutineReleases();
    {
        Mutex::AutoLock lock(PendingReleasesMutex());
        s_ScriptsEnded.store(true, std::memory_order_release);
    }
    std::unordered_set<Coroutine*> kept;
    kept.swap(KeptRecords());
    for (Coroutine* coroutine : kept)
        delete coroutine;
}

int GetPendingCoroutineReleaseCount()
{
    Mutex::AutoLock lock(PendingReleasesMutex());
    return static_cast<int>(PendingReleases().size());
}

// ---------------------------------------------------------------------------------------------
// The web request's wait.

namespace
{
CoroutineWebRequestHooks& WebRequestHooks()
{
    static CoroutineWebRequestHooks s_Hooks;
    return s_Hooks;
}
} // namespace

void SetCoroutineWebRequestHooks(const CoroutineWebRequestHooks* hooks)
{
    WebRequestHooks() = hooks != nullptr ? *hooks : CoroutineWebRequestHooks();
}

const CoroutineWebRequestHooks& GetCoroutineWebRequestHooks() { return WebRequestHooks(); }
