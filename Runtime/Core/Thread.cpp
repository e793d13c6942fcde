#include "Runtime/Core/Thread.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <type_traits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// The main thread's id, written once at start-up and read by any thread afterwards. Zero (the
// value before start-up) is never the id of a live thread, so "no main thread yet" needs no flag.
static_assert(std::is_integral_v<ThreadID> || std::is_pointer_v<ThreadID>,
              "the main-thread id is kept in one atomic word");
std::atomic<ThreadID> s_MainThreadID {};

// Linux thread names hold at most 15 characters and a terminator; a longer name is refused
// outright, so it is cut here.
constexpr size_t kMaxPlatformThreadName = 15;

// Beyond this a sleep would overflow the platform's seconds; no caller means to sleep longer.
constexpr double kMaxSleepSeconds = 1.0e12;

// The lines that the join and priority failures report are fixed.
constexpr long kJoinSelfLine = 103;
constexpr long kJoinFailedLine = 110;
constexpr long kGetSchedParamFailedLine = 133;
constexpr long kSetSchedParamFailedLine = 170;

// The Thread whose entry runs on the calling thread; lets a thread recognise itself without
// depending on when the platform stores the new handle for its creator.
thread_local Thread* t_CurrentThread = nullptr;

// Engine threads between their start and the end of their entry function.
std::atomic<int> s_RunningCount {0};

const char* NameForMessages(const char* name)
{
    return name != nullptr ? name : "(null)";
}
} // namespace

Thread::Thread() = default;

Thread::~Thread()
{
    // A thread still attached here would run on with a dangling `this`; it cannot be stopped
    // safely from a destructor, so at least say so.
    if (m_HasThread)
        ORVEL_ERROR("Thread '%s' destroyed before it was waited for", NameForMessages(m_Name));
}

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processor)
{
    if (entry == nullptr)
    {
        ORVEL_ERROR("Thread '%s' started without an entry function", NameForMessages(m_Name));
        return;
    }
    if (m_HasThread)
    {
        // Starting over a live handle would lose it, and the old thread could never be joined.
        ORVEL_ERROR("Thread '%s' started again before it was waited for", NameForMessages(m_Name));
        return;
    }

    m_Quit.store(false, std::memory_order_release);
    m_Entry = entry;
    m_UserData = userData;
    m_ExitValue = nullptr;
    m_Processor = processor;
    m_Running.store(true, std::memory_order_release);
    // Set before the thread exists so that the thread itself sees it (a self-join check reads it).
    m_HasThread = true;
    s_RunningCount.fetch_add(1, std::memory_order_acq_rel);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
    {
        const int error = pthread_attr_setstacksize(&attributes, stackSize);
        if (error != 0)
            ORVEL_ERROR("Thread '%s' cannot have a stack of %zu bytes (error %d); using the default",
                        NameForMessages(m_Name), stackSize, error);
    }

    const int error = pthread_create(&m_Thread, &attributes, ThreadEntry, this);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        // Nothing runs, so nothing will clear the running flag or need joining.
        s_RunningCount.fetch_sub(1, std::memory_order_acq_rel);
        m_Running.store(false, std::memory_order_release);
        m_HasThread = false;
        m_Thread = pthread_t {};
        ORVEL_ERROR("Failed to create thread '%s' (error %d)", NameForMessages(m_Name), error);
        return;
    }

    // The handle stays valid until joined, even if the thread has already finished.
    int policy = 0;
    sched_param parameters {};
    if (pthread_getschedparam(m_Thread, &policy, &parameters) == 0)
        m_DefaultPriority = parameters.sched_priority;
    if (m_Priority != kNormalPriority)
        UpdatePriority();
}

void* Thread::ThreadEntry(void* selfPointer)
{
    Thread* self = static_cast<Thread*>(selfPointer);

#if defined(__linux__)
    if (self->m_Name != nullptr)
    {
        char platformName[kMaxPlatformThreadName + 1];
        std::strncpy(platformName, self->m_Name, kMaxPlatformThreadName);
        platformName[kMaxPlatformThreadName] = '\0';
        pthread_setname_np(pthread_self(), platformName);
    }
    // Bound from inside, so the entry function already runs on the processor asked for.
    if (self->m_Processor >= 0)
    {
        int error = EINVAL;
        if (self->m_Processor < CPU_SETSIZE)
        {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(self->m_Processor, &set);
            error = pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
        }
        if (error != 0)
            ORVEL_ERROR("Failed to bind thread '%s' to processor %d (error %d)", NameForMessages(self->m_Name),
                        self->m_Processor, error);
    }
#endif

    t_CurrentThread = self;
    GetMemoryManager().ThreadInitialize(0);
    void* result = self->m_Entry(self->m_UserData);
    t_CurrentThread = nullptr;
    // After this store the owner may see the thread as finished; `self` is not touched again.
    self->m_Running.store(false, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    GetMemoryManager().ThreadCleanup();
    s_RunningCount.fetch_sub(1, std::memory_order_acq_rel);
    return result;
}

int Thread::GetRunningCount()
{
    return s_RunningCount.load(std::memory_order_acquire);
}

int Thread::WaitForExit(bool signalQuit)
{
    if (!m_HasThread)
        return 0; // never started, or its creation failed: nothing to join

    if (t_CurrentThread == this || pthread_equal(m_Thread, pthread_self()))
    {
        // Joining itself would deadlock; the handle is kept so that its owner can still join it.
        ORVEL_ERROR_AT_LINE(kJoinSelfLine, "***Thread '%s' tried to join itself!***", NameForMessages(m_Name));
        return 0;
    }

    if (signalQuit && m_Running.load(std::memory_order_acquire))
        m_Quit.store(true, std::memory_order_release);

    void* exitValue = nullptr;
    const int error = pthread_join(m_Thread, &exitValue);
    if (error != 0)
        ORVEL_ERROR_AT_LINE(kJoinFailedLine, "Error joining threads: %d", error);
    else
        m_ExitValue = exitValue;

    m_Running.store(false, std::memory_order_release);
    m_Thread = pthread_t {};
    m_HasThread = false;
    return 0;
}

void Thread::SetPriority(int priority)
{
    if (priority == m_Priority)
        return;
    m_Priority = priority;
    if (m_HasThread && m_Running.load(std::memory_order_acquire))
        UpdatePriority();
}

int Thread::MapPriority(int priority, int policyMin, int policyMax, int defaultPriority)
{
    switch (priority)
    {
    case kHighPriority:
        return policyMax;
    case kNormalPriority:
        return defaultPriority;
    case kBelowNormalPriority:
        return policyMin + (defaultPriority - policyMin) / 2;
    default:
        return policyMin;
    }
}

void Thread::UpdatePriority()
{
    int policy = 0;
    sched_param parameters {};
    if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0)
    {
        ORVEL_ERROR_AT_LINE(kGetSchedParamFailedLine, "pthread_getschedparam(m_Thread, &policy, &param)");
        return;
    }

    const int target = MapPriority(m_Priority, sched_get_priority_min(policy), sched_get_priority_max(policy),
                                   m_DefaultPriority);
    if (target == parameters.sched_priority)
        return;

    parameters.sched_priority = target;
    if (pthread_setschedparam(m_Thread, policy, &parameters) != 0)
        ORVEL_ERROR_AT_LINE(kSetSchedParamFailedLine, "pthread_setschedparam(m_Thread, policy, &param)");
}

bool Thread::SplitSleepDuration(double seconds, long long& wholeSeconds, long& microseconds)
{
    wholeSeconds = 0;
    microseconds = 0;
    // Also false for NaN. A negative duration has already passed: sleeping on its floored seconds
    // would be an error (or, cast unsigned, an endless sleep).
    if (!(seconds > 0.0))
        return false;
    if (seconds > kMaxSleepSeconds)
        seconds = kMaxSleepSeconds;

    const double whole = std::floor(seconds);
    wholeSeconds = static_cast<long long>(whole);
    // Rounded, not truncated: 2.3 - 2 is 0.29999999999999982, which must still be 300000 us.
    microseconds = static_cast<long>(std::llround((seconds - whole) * 1.0e6));
    if (microseconds >= 1000000)
    {
        ++wholeSeconds;
        microseconds -= 1000000;
    }
    return wholeSeconds != 0 || microseconds != 0;
}

void Thread::Sleep(double seconds)
{
    long long wholeSeconds = 0;
    long microseconds = 0;
    if (!SplitSleepDuration(seconds, wholeSeconds, microseconds))
        return;

    timespec request {};
    request.tv_sec = static_cast<time_t>(wholeSeconds);
    request.tv_nsec = microseconds * 1000;
    timespec remaining {};
    // A signal cuts the sleep short; sleep on for what is left.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

ThreadID Thread::GetCurrentThreadID()
{
    return pthread_self();
}

void Thread::InitializeMainThreadID()
{
    s_MainThreadID.store(pthread_self(), std::memory_order_release);
}

ThreadID Thread::GetMainThreadID()
{
    return s_MainThreadID.load(std::memory_order_acquire);
}

bool Thread::CurrentThreadIsMainThread()
{
    const ThreadID mainThread = s_MainThreadID.load(std::memory_order_acquire);
    return mainThread != ThreadID {} && pthread_equal(mainThread, pthread_self());
}
