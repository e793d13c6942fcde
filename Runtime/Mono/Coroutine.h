#pragma once
// Coroutine: the engine's record of one running script coroutine. A coroutine is a script method
// that returns an enumerator (System.Collections.IEnumerator); the engine steps it with MoveNext,
// reads what it yielded through get_Current and resumes it later by what that was: the next frame
// (null, anything unknown), a time (WaitForSeconds), the next fixed step (WaitForFixedUpdate), the
// end of the frame (WaitForEndOfFrame), the end of another coroutine (Coroutine), a web request or
// an asynchronous operation (AsyncOperation). Resumptions are delayed calls keyed by the owner's
// instance id (CallDelayed.h), so they vanish with the behaviour.
//
// The behaviour that starts a coroutine (MonoBehaviour, whose coroutine members are defined in
// MonoBehaviourCoroutines.cpp) links the record into its coroutine list, oldest first.
//
// Lifetime: a record counts references held by its creation, by each queued continuation (a
// delayed call, an operation's callback, a web-request wait, a wait on another coroutine) and by
// each running step. The last Release ends the coroutine (done set, unlinked, enumerator handle
// freed) and frees the record, unless a managed Coroutine object still points at it: then the
// record stays, cleared, until that object is finalized (CleanupCoroutineGC).
//
// Main thread only. The managed Coroutine's finalizer runs on the runtime's finalizer thread: it
// only queues the record (QueueCoroutineReleaseFromFinalizer), and the main thread finishes the
// release the next time coroutine code runs there (ProcessPendingCoroutineReleases).

#include <cstdint>

// The record derives from the list node that MonoBehaviour.h defines.
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Services/CoroutineWebRequestHooks.h"

class AsyncOperation;
class Object;

class Coroutine : public CoroutineListNode
{
public:
    // Records are made with new by MonoBehaviour::StartCoroutineManaged and deleted by the last
    // Release or by CleanupCoroutineGC; both count the records alive.
    Coroutine();
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // The enumerator being stepped, kept alive by a pinned handle while the record lives.
    ScriptingObjectPtr m_CoroutineEnumerator = nullptr;
    ScriptingGCHandle m_CoroutineEnumeratorGCHandle = 0;
    // The method whose return value the enumerator is (named in messages); null when started from
    // an enumerator.
    const ScriptingMethod* m_CoroutineMethod = nullptr;
    // The enumerator class's own MoveNext and get_Current.
    const ScriptingMethod* m_MoveNext = nullptr;
    const ScriptingMethod* m_Current = nullptr;
    // The behaviour that runs it; null once detached (StopAllCoroutines, the owner's destruction).
    MonoBehaviour* m_Behaviour = nullptr;
    int32_t m_RefCount = 0;
    // Set while a managed Coroutine object points at the record.
    int32_t m_IsReferencedByMono = 0;
    // Set when the count reached zero.
    uint8_t m_DoneRunning = 0;
    // The one coroutine that waits for this one to finish.
    Coroutine* m_ContinueWhenFinished = nullptr;
    // The coroutine this one waits for.
    Coroutine* m_WaitingFor = nullptr;
    // The operation this one waits for; the record holds one reference of it.
    AsyncOperation* m_AsyncOperation = nullptr;

    // One step: MoveNext, then what it yielded decides how the coroutine resumes. Takes a reference
    // for the step; the record may be freed when it returns.
    static void Run(Coroutine* coroutine);
    // The continuation callback of delayed calls, operations and web requests (userData is the
    // record): runs the step when owner is still the record's behaviour, otherwise reports
    // "Coroutine continue failure".
    static void ContinueCoroutine(Object* owner, void* userData);
    // The clean-up of every continuation (userData is the record): drops one reference.
    static void Release(void* userData);
    // The managed Coroutine object is gone (on the main thread): the record is freed now when the
    // coroutine has ended, else by its last Release.
    static void CleanupCoroutineGC(Coroutine* coroutine);

    // What a step does with the value get_Current gave (null included): queues the continuation
    // the value asks for, or, for a finished coroutine, continues at once (Run does that in its
    // own loop).
    static void HandleYieldedObject(Coroutine* coroutine, ScriptingObjectPtr yielded);
};

// How many records exist (running, waiting, or kept for their managed object), and how many of
// them have ended and are only kept for their managed object (diagnostics and tests).
int GetLiveCoroutineRecordCount();
int GetKeptCoroutineRecordCount();

// --- The managed Coroutine's finalizer ---
// Called on the finalizer thread (or any thread): queues the record for CleanupCoroutineGC.
void QueueCoroutineReleaseFromFinalizer(Coroutine* coroutine);
// On the main thread: runs CleanupCoroutineGC for every queued record. Called by the coroutine
// entry points; safe to call at any time on the main thread.
void ProcessPendingCoroutineReleases();
// How many records are queued (tests).
int GetPendingCoroutineReleaseCount();
// On the main thread, once no managed code runs any more (the scripting runtime's end): frees the
// records kept for managed Coroutine objects, whose finalizers will not run; a finalizer that runs
// after this queues nothing.
void FreeCoroutineRecordsKeptForScripts();

// --- Internal calls of the managed side (MonoInternalCalls.cpp lists them) ---
// Coroutine.ReleaseCoroutine, from the finalizer.
void Coroutine_ReleaseCoroutine(MonoObject* self);
// MonoBehaviour.StartCoroutine_Auto, StartCoroutine (by name, with a value), StopAllCoroutines.
MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine);
MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value);
void MonoBehaviour_StopAllCoroutines(MonoObject* self);
