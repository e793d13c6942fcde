#pragma once
// Attaching threads other than the main thread to the managed runtime. A thread must be attached to
// the root domain before it runs managed code or touches managed objects (the loading thread while
// it reads script fields and makes wrappers, a sound-kit thread that runs a script's audio filter).
// A table of kMaxAttachedThreads entries, under its own recursive mutex, counts nested attachments
// per thread, so that only the outermost detach detaches the thread from the runtime.
//
// Any thread may call these. A thread must drop its attachments before it ends; an entry a thread
// left behind keeps its place in the table until a thread with the same identifier attaches again. A thread that was already attached to the runtime outside this table
// (the main thread, which the runtime's start-up attaches) gets an entry that counts its nesting
// but never detaches it.

#include "Runtime/Core/Thread.h"
#include "Runtime/Services/ScriptingTypes.h"

inline constexpr int kMaxAttachedThreads = 4;

// Attaches the calling thread to the domain, or counts one more attachment when it already has an
// entry. Returns the calling thread's identifier; 0 when the domain is null or when every entry
// belongs to another thread (reported; the thread is then not attached).
ThreadID ScriptingThreadAttach(ScriptingDomainPtr domain);
// Drops one attachment of the calling thread; the last one detaches it from the runtime and frees
// its entry. False when the calling thread has no entry.
bool ScriptingThreadDetach();
// The number of attachments the calling thread holds in the table (0 without an entry).
int GetScriptingThreadAttachCount();

// Attaches the current thread for the scope's lifetime when it is not the main thread.
class ScopedThreadAttach
{
public:
    explicit ScopedThreadAttach(ScriptingDomainPtr domain);
    ~ScopedThreadAttach();
    ScopedThreadAttach(const ScopedThreadAttach&) = delete;
    ScopedThreadAttach& operator=(const ScopedThreadAttach&) = delete;

    // False when the thread needed an attachment and could not get one.
    bool IsAttached() const { return m_Attached || !m_NeededAttach; }

private:
    bool m_NeededAttach = false;
    bool m_Attached = false;
};

// Enters the script runtime's entries into the preload manager's hooks (keeping the entries other
// subsystems entered): the loading thread attaches to the domain that is current on the main thread
// when it starts, and detaches when it ends. Called by the runtime's start-up.
void RegisterPreloadThreadAttachHooks();
