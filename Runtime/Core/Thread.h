#pragma once
// Thread: a named engine thread. Its entry function runs between the memory manager's
// ThreadInitialize and ThreadCleanup, so it has its own scratch stack (TempAlloc).

#include <atomic>
#include <cstddef>
#include <pthread.h>

using ThreadID = pthread_t;

class Thread
{
public:
    using EntryFunction = void* (*)(void* userData);

    enum Priority : int
    {
        kLowPriority = 0,
        kBelowNormalPriority = 1,
        kNormalPriority = 2,
        kHighPriority = 4,
    };

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 takes the platform default; processor -1 means any processor.
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processor = -1);
    // Sets the quit flag first when signalQuit is true, then joins. Returns 0.
    int WaitForExit(bool signalQuit = true);
    // What the entry function returned, as collected by the last WaitForExit that joined.
    void* GetExitValue() const { return m_ExitValue; }

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    bool IsQuitSignaled() const { return m_Quit.load(std::memory_order_acquire); }

    // Stored at once; applied now when the thread is running, else when it next starts.
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    // The name must outlive the thread (a static text). On Linux the first 15 characters also
    // become the platform thread name.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    bool HasPlatformThread() const { return m_HasThread; }

    // Negative and NaN durations do not sleep at all.
    static void Sleep(double seconds);
    // How Sleep splits a duration: whole seconds and the rest to the nearest microsecond. Negative
    // and NaN durations give zero; absurdly long ones are capped. Returns false when nothing is left
    // to sleep.
    static bool SplitSleepDuration(double seconds, long long& wholeSeconds, long& microseconds);
    static ThreadID GetCurrentThreadID();
    static void InitializeMainThreadID();
    // Zero until InitializeMainThreadID has run; until then no thread is the main thread.
    static ThreadID GetMainThreadID();
    static bool CurrentThreadIsMainThread();
    // The engine threads started and not yet ended (their entry function has not returned). The
    // runtime's clean-up at exit reports any: a thread left running then reaches services that are
    // being taken down.
    static int GetRunningCount();

    // The platform priority that an engine priority maps to, for a policy with the given bounds and
    // the default priority the thread had at creation: 4 the maximum, 2 the default, 1 halfway
    // between minimum and default (rounded down), anything else the minimum.
    static int MapPriority(int priority, int policyMin, int policyMax, int defaultPriority);

private:
    static void* ThreadEntry(void* self);
    void UpdatePriority();

    pthread_t m_Thread {};
    bool m_HasThread = false;
    int m_DefaultPriority = 0;
    int m_Processor = -1;
    void* m_UserData = nullptr;
    void* m_ExitValue = nullptr;
    EntryFunction m_Entry = nullptr;
    std::atomic<bool> m_Running {false};
    std::atomic<bool> m_Quit {false};
    int m_Priority = kNormalPriority;
    const char* m_Name = nullptr;
};

inline bool CurrentThreadIsMainThread() { return Thread::CurrentThreadIsMainThread(); }
