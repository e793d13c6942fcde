#include "Runtime/Mono/ScriptingThreadAttach.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialization/PreloadManager.h"

namespace
{
struct AttachedThread
{
    ThreadID m_Thread = 0;
    // The runtime's thread, null when the thread was attached before it got its entry (it is then
    // never detached through the table).
    MonoThread* m_Handle = nullptr;
    int32_t m_Count = 0;
};

AttachedThread s_AttachedThreads[kMaxAttachedThreads];

// Made on first use: attach and detach may come from any thread at any time, also before the
// engine's own start-up has run.
Mutex& GetAttachTableMutex()
{
    static Mutex mutex;
    return mutex;
}

AttachedThread* FindEntry(ThreadID thread)
{
    for (AttachedThread& entry : s_AttachedThreads)
        if (entry.m_Count > 0 && pthread_equal(entry.m_Thread, thread))
            return &entry;
    return nullptr;
}
} // namespace

ThreadID ScriptingThreadAttach(ScriptingDomainPtr domain)
{
    if (domain == nullptr)
        return 0;
    const ThreadID self = Thread::GetCurrentThreadID();
    Mutex::AutoLock lock(GetAttachTableMutex());
    // The caller's own entry first: taking the first entry that is free or the caller's would give
    // a thread whose entry lies behind a freed one a second entry, and the inner detach would then
    // detach it from the runtime while the outer scope still runs managed code.
    if (AttachedThread* own = FindEntry(self))
    {
        // An entry of this identifier on a thread the runtime does not know was left by a thread
        // that ended attached and whose identifier the system has given to this one: it starts over.
        if (mono_domain_get() == nullptr)
        {
            own->m_Handle = mono_thread_attach(domain);
            own->m_Count = 1;
            return self;
        }
        ++own->m_Count;
        return self;
    }
    for (AttachedThread& entry : s_AttachedThreads)
    {
        if (entry.m_Count != 0)
            continue;
        entry.m_Thread = self;
        entry.m_Handle = mono_domain_get() == nullptr ? mono_thread_attach(domain) : nullptr;
        entry.m_Count = 1;
        return self;
    }
    ORVEL_ERROR(
        "ScriptingThreadAttach: all %d entries for attached threads are in use; this thread is not attached to the scripting runtime and must not run managed code",
        kMaxAttachedThreads);
    return 0;
}

bool ScriptingThreadDetach()
{
    const ThreadID self = Thread::GetCurrentThreadID();
    Mutex::AutoLock lock(GetAttachTableMutex());
    AttachedThread* entry = FindEntry(self);
    if (entry == nullptr)
        return false;
    if (--entry->m_Count == 0)
    {
        if (entry->m_Handle != nullptr)
            mono_thread_detach(entry->m_Handle);
        *entry = AttachedThread();
    }
    return true;
}

int GetScriptingThreadAttachCount()
{
    const ThreadID self = Thread::GetCurrentThreadID();
    Mutex::AutoLock lock(GetAttachTableMutex());
    const AttachedThread* entry = FindEntry(self);
    return entry != nullptr ? entry->m_Count : 0;
}

ScopedThreadAttach::ScopedThreadAttach(ScriptingDomainPtr domain)
{
    if (Thread::CurrentThreadIsMainThread())
        return;
    m_NeededAttach = true;
    m_Attached = ScriptingThreadAttach(domain) != 0;
}

ScopedThreadAttach::~ScopedThreadAttach()
{
    if (m_Attached)
        ScriptingThreadDetach();
}

// ---------------------------------------------------------------------------------------------
// The loading thread

namespace
{
void* PreloadGetCurrentDomain() { return ScriptingDomainGet(); }

void PreloadAttachThread(void* domain)
{
    if (domain != nullptr)
        ScriptingThreadAttach(static_cast<ScriptingDomainPtr>(domain));
}

// Without an entry (the start found no domain, or the table was full) this does nothing.
void PreloadDetachThread() { ScriptingThreadDetach(); }
} // namespace

void RegisterPreloadThreadAttachHooks()
{
    const PreloadManagerHooks* current = GetPreloadManagerHooks();
    PreloadManagerHooks hooks = current != nullptr ? *current : PreloadManagerHooks();
    hooks.scriptingGetCurrentDomain = &PreloadGetCurrentDomain;
    hooks.scriptingAttachThread = &PreloadAttachThread;
    hooks.scriptingDetachThread = &PreloadDetachThread;
    SetPreloadManagerHooks(&hooks);
}
