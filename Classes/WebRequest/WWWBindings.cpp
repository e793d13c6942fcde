/*
 * Connects the managed WWW class to engine requests and lets coroutines wait on them. Each managed
 * object keeps a raw request pointer, and a table under a mutex records which of those pointers
 * still carry a reference that scripts must give back. Whoever takes a pointer out of the table
 * takes over that one release, so constructor, dispose, finalizer and runtime end cannot release
 * it twice. Finalizers move their pointer to a queue that main-thread entry points drain. A wait
 * retains the request for itself, so it keeps working after the managed object is disposed.
 */
#include "Classes/WebRequest/WWWBindings.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "Classes/WebRequest/WWW.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"

namespace
{
// Held only while the two containers are touched. Cancel and Release run after it is let go, so a
// finalizer never waits for a request's teardown.
Mutex s_WWWFinalizedMutex;
// Requests that have left the table but still carry the managed object's reference, until
// ReleaseQueuedManagedWWWs drops it.
std::vector<WWW*> s_WWWFinalized;
// The requests live managed objects hold, under the same mutex (finalizers run on their own thread).
std::unordered_set<WWW*> s_WWWOwnedByScripts;

// Takes the request out of the scripts' table; false when it is not there (freed at the runtime's
// end, or never ours), and then the caller must not release it.
bool DisownManagedWWW(WWW* request)
{
    Mutex::AutoLock lock(s_WWWFinalizedMutex);
    // Lookup and removal are one step under the lock, so of two callers holding the same pointer
    // only one gets true.
    return s_WWWOwnedByScripts.erase(request) != 0;
}

// The runtime runs no finalizer at exit, so the requests that live managed objects still hold are
// cancelled and released at the runtime's end. A finalizer that ran later would find its request
// gone from the table and release nothing.
void ReleaseManagedWWWsAtRuntimeEnd()
{
    std::unordered_set<WWW*> owned;
    {
        Mutex::AutoLock lock(s_WWWFinalizedMutex);
        // The swap empties the table at once; from here on DisownManagedWWW answers false for
        // these requests.
        owned.swap(s_WWWOwnedByScripts);
    }
    for (WWW* request : owned)
    {
        request->Cancel();
        WWW::Release(request);
    }
    // Requests finalized before the swap are in the queue and not in the table, so the loop above
    // did not reach them.
    ReleaseQueuedManagedWWWs();
}

RegisterRuntimeInitializeAndCleanup s_ReleaseManagedWWWs(nullptr, &ReleaseManagedWWWsAtRuntimeEnd);

WWW*& ManagedWWWField(MonoObject* self)
{
    // The pointer lies directly behind the object header, so the managed class must keep it as its
    // first instance field. A reference is returned so that callers can also overwrite it.
    return *reinterpret_cast<WWW**>(reinterpret_cast<char*>(self) + sizeof(MonoObject));
}

// The request of a managed WWW; null for a disposed one (a null self raises).
WWW* ManagedWWWRequest(MonoObject* self)
{
    // Nearly every internal call passes through here, which is what keeps the finalizers' queue
    // short.
    ReleaseQueuedManagedWWWs();
    if (self == nullptr)
        RaiseNullException("%s", "");
    return ManagedWWWField(self);
}

std::string ManagedText(MonoString* text) { return text != nullptr ? MonoStringToStdString(text) : std::string(); }

// Copies all managed input into native containers first and only then replaces the object's
// request.
void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headerPairs)
{
    // Called for its queue drain and null check; the returned request is not needed.
    ManagedWWWRequest(self);
    if (url == nullptr)
        RaiseNullException("%s", "(null)");
    std::vector<uint8_t> body;
    if (postData != nullptr)
    {
        const int length = ScriptingArrayLength(postData);
        if (length > 0)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(ScriptingArrayElementAddress(postData, 0, 1));
            body.assign(bytes, bytes + length);
        }
    }
    WWW::HeaderMap headers;
    if (headerPairs != nullptr)
    {
        const int count = ScriptingArrayLength(headerPairs);
        // The array is flat: name, value, name, value. With three elements, i = 0 takes the first
        // pair and i = 2 fails the test (3 < 3), so a trailing name without a value is dropped. A
        // null name skips its pair, a null value becomes an empty string.
        for (int i = 0; i + 1 < count; i += 2)
        {
            MonoString* name = static_cast<MonoString*>(ScriptingArrayGetElement(headerPairs, i));
            MonoString* value = static_cast<MonoString*>(ScriptingArrayGetElement(headerPairs, i + 1));
            if (name != nullptr)
                headers[MonoStringToStdString(name)] = ManagedText(value);
        }
    }
    WWW*& field = ManagedWWWField(self);
    // Only matters when the object already holds a request: the old reference is dropped before
    // the field is overwritten, provided the table still lists it.
    if (field != nullptr && DisownManagedWWW(field))
        WWW::Release(field);
    // Without post data the length is 0 and the body pointer may be null.
    field = WWW::Create(MonoStringToStdString(url), body.data(), static_cast<int>(body.size()), headers);
    // A null result stays in the field unregistered, and the getters then treat the object like a
    // disposed one.
    if (field != nullptr)
    {
        Mutex::AutoLock lock(s_WWWFinalizedMutex);
        s_WWWOwnedByScripts.insert(field);
    }
}

void WWW_Dispose(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    // Cleared before the table is asked, so a second Dispose or the later finalizer finds null and
    // stops.
    ManagedWWWField(self) = nullptr;
    if (request == nullptr || !DisownManagedWWW(request))
        return;
    request->Cancel();
    WWW::Release(request);
}

void WWW_DestroyFromFinalizer(MonoObject* self)
{
    if (self == nullptr)
        return;
    // Reads the field directly, because ManagedWWWRequest would drain the queue and so release
    // requests on the finalizer's thread.
    WWW* request = ManagedWWWField(self);
    ManagedWWWField(self) = nullptr;
    if (request == nullptr)
        return;
    // One lock spans both steps, so the cleanup at the runtime's end finds the request either in
    // the table or in the queue. DisownManagedWWW would unlock between them.
    Mutex::AutoLock lock(s_WWWFinalizedMutex);
    if (s_WWWOwnedByScripts.erase(request) != 0)
        s_WWWFinalized.push_back(request);
}

MonoBoolean WWW_get_isDone(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    // A disposed request counts as done, so a script polling this property does not loop forever.
    return request == nullptr || request->IsDone();
}

MonoString* WWW_get_error(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    if (request == nullptr)
        return ScriptingStringNew("The request was disposed.");
    const std::string error = request->GetError();
    // Scripts see null, not an empty string, when there is no error.
    return error.empty() ? nullptr : ScriptingStringNew(error);
}

MonoString* WWW_get_text(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    return ScriptingStringNew(request != nullptr ? request->GetText() : std::string());
}

MonoArray* WWW_get_bytes(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    const std::vector<uint8_t> none;
    const std::vector<uint8_t>& bytes = request != nullptr ? request->GetBytes() : none;
    MonoArray* array = ScriptingArrayNew(GetScriptingManager().GetCommonClasses().byteClass, static_cast<int>(bytes.size()));
    // An empty array has no element 0 to take the address of, so the copy is skipped.
    if (array != nullptr && !bytes.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

int WWW_get_size(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    return request != nullptr ? static_cast<int>(request->GetBytes().size()) : 0;
}

float WWW_get_progress(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    return request != nullptr ? request->GetProgress() : 1.0F;
}

float WWW_get_uploadProgress(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    return request != nullptr ? request->GetUploadProgress() : 1.0F;
}

MonoString* WWW_get_url(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    return ScriptingStringNew(request != nullptr ? request->GetURL() : std::string());
}

MonoString* WWW_get_responseHeadersString(MonoObject* self)
{
    WWW* request = ManagedWWWRequest(self);
    return ScriptingStringNew(request != nullptr ? request->GetResponseHeaders() : std::string());
}

// The cast drops the signature, so the compiler cannot check an entry against its managed
// declaration; the two must be kept in step by hand.
template <class Function> const void* WWWEntry(Function* function) { return reinterpret_cast<const void*>(function); }

const ScriptingInternalCall kWWWInternalCalls[] = {
    {"OrvelEngine.WWW::InitWWW", WWWEntry(&WWW_InitWWW)},
    {"OrvelEngine.WWW::InternalDispose", WWWEntry(&WWW_Dispose)},
    {"OrvelEngine.WWW::InternalDestroyFromFinalizer", WWWEntry(&WWW_DestroyFromFinalizer)},
    {"OrvelEngine.WWW::get_isDone", WWWEntry(&WWW_get_isDone)},
    {"OrvelEngine.WWW::get_error", WWWEntry(&WWW_get_error)},
    {"OrvelEngine.WWW::get_text", WWWEntry(&WWW_get_text)},
    {"OrvelEngine.WWW::get_bytes", WWWEntry(&WWW_get_bytes)},
    {"OrvelEngine.WWW::get_size", WWWEntry(&WWW_get_size)},
    {"OrvelEngine.WWW::get_progress", WWWEntry(&WWW_get_progress)},
    {"OrvelEngine.WWW::get_uploadProgress", WWWEntry(&WWW_get_uploadProgress)},
    {"OrvelEngine.WWW::get_url", WWWEntry(&WWW_get_url)},
    {"OrvelEngine.WWW::get_responseHeadersString", WWWEntry(&WWW_get_responseHeadersString)},
};

// The record of one wait.
struct WWWWaitRecord
{
    // Carries the reference taken in WaitForWWW, given back in WWWWaitCleanup.
    WWW* request;
    void (*callback)(Object*, void*);
    void* userData;
    // May be null; otherwise receives userData once the wait ends, whether it completed or was
    // cancelled.
    void (*cleanup)(void*);
};

// Compares record addresses, so cancelling one wait leaves the same owner's other waits running.
bool IsSameWWWWait(void* callUserData, void* cancelUserData) { return callUserData == cancelUserData; }

void WWWWaitCheck(Object* owner, void* data)
{
    ReleaseQueuedManagedWWWs();
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(data);
    if (!record->request->IsDone())
        return;
    // The callback may stop the owner's coroutines, which ends this wait (and frees the record):
    // nothing of the record is read after it.
    record->callback(owner, record->userData);
    // The record may already be freed here; data is only compared as an address.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(PPtr<Object>(owner), &WWWWaitCheck, &IsSameWWWWait, data);
}

// Runs when the delayed call goes away. The record is deleted last because the caller's cleanup
// still needs its userData.
void WWWWaitCleanup(void* data)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(data);
    WWW::Release(record->request);
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    delete record;
}

void WWWCoroutineWait(void* request, void (*resume)(Object*, void*), MonoBehaviour* owner, Coroutine* coroutine,
                      void (*cleanup)(void*))
{
    // The coroutine travels as the wait's userData, so both resume and cleanup receive it.
    WaitForWWW(static_cast<WWW*>(request), resume, owner, coroutine, cleanup);
}
} // namespace

ScriptingInternalCallTable GetWWWInternalCalls()
{
    // The count follows from the array, so a new entry needs no other change.
    return {kWWWInternalCalls, static_cast<int>(sizeof(kWWWInternalCalls) / sizeof(kWWWInternalCalls[0]))};
}

void WaitForWWW(WWW* request, void (*callback)(Object*, void*), MonoBehaviour* owner, void* userData,
                void (*cleanup)(void*))
{
    // Taken before the wait is scheduled, so a Dispose between two checks cannot free the request.
    // The request must not be null.
    request->Retain();
    WWWWaitRecord* record = new WWWWaitRecord {request, callback, userData, cleanup};
    // Due at once and checked on every update after this frame's (a negative repeat rate keeps
    // it due); the record goes with its cleanup.
    CallDelayed(&WWWWaitCheck, PPtr<Object>(owner), 0.0F, record, -1.0F, &WWWWaitCleanup,
                kRunDynamicFrameRate | kWaitForNextFrame);
}

void RegisterWWWCoroutineHooks()
{
    CoroutineWebRequestHooks hooks;
    hooks.callWhenDone = &WWWCoroutineWait;
    hooks.waitCallback = &WWWWaitCheck;
    SetCoroutineWebRequestHooks(&hooks);
}

void ReleaseQueuedManagedWWWs()
{
    std::vector<WWW*> queued;
    {
        Mutex::AutoLock lock(s_WWWFinalizedMutex);
        // Swapping keeps the lock short; a request queued during the loop below waits for the next
        // call.
        queued.swap(s_WWWFinalized);
    }
    for (WWW* request : queued)
        WWW::Release(request);
}
