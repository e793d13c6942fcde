// Thread: start and join, the entry's environment (stack, scratch memory, name, processor), the
// quit handshake, priorities, sleeping and the main-thread record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <sched.h>
#include <string>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer enlarges every stack it is asked for by room of its own.
constexpr bool kStacksAreEnlarged = true;
#else
constexpr bool kStacksAreEnlarged = false;
#endif

namespace
{
size_t StackSizeOfCallingThread()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

size_t DefaultStackSize()
{
    pthread_attr_t attributes;
    pthread_getattr_default_np(&attributes);
    size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

// What an entry function saw of its own environment.
struct Observed
{
    Thread* self = nullptr;
    int calls = 0;
    bool wasRunning = false;
    bool wasMainThread = true;
    size_t stackSize = 0;
    std::string platformName;
    int processorCount = 0;
    bool onProcessor = false;
};

void* Observe(void* data)
{
    Observed& observed = *static_cast<Observed*>(data);
    ++observed.calls;
    observed.wasRunning = observed.self->IsRunning();
    observed.wasMainThread = Thread::CurrentThreadIsMainThread();
    observed.stackSize = StackSizeOfCallingThread();
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    observed.platformName = name;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) == 0)
        observed.processorCount = CPU_COUNT(&set);
    return &observed;
}

int FirstAllowedProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return -1;
}
} // namespace

TEST(Thread, RunsEntryWithUserDataAndCollectsItsResult)
{
    CapturedReports reports;
    Thread thread;
    Observed observed;
    observed.self = &thread;

    thread.Run(&Observe, &observed);
    EXPECT_TRUE(thread.HasPlatformThread());
    EXPECT_EQ(thread.WaitForExit(), 0);

    EXPECT_EQ(observed.calls, 1);
    EXPECT_TRUE(observed.wasRunning);
    EXPECT_FALSE(observed.wasMainThread);
    EXPECT_EQ(thread.GetExitValue(), &observed);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.HasPlatformThread());
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    EXPECT_TRUE(pthread_equal(Thread::GetMainThreadID(), Thread::GetCurrentThreadID()));
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST(Thread, StackSizeIsTheDefaultOrTheOneAskedFor)
{
    struct Case
    {
        size_t asked;
        size_t expected;
        bool reported;
    };
    const Case cases[] = {
        {0, DefaultStackSize(), false},
        {256 * 1024, 256 * 1024, false},
        // Below the platform minimum: refused with a report, the thread still runs on the default.
        {1, DefaultStackSize(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        CapturedReports reports;
        Thread thread;
        Observed observed;
        observed.self = &thread;
        thread.Run(&Observe, &observed, c.asked);
        thread.WaitForExit();
        EXPECT_EQ(observed.calls, 1);
        if (kStacksAreEnlarged)
            EXPECT_GE(observed.stackSize, c.expected);
        else
            EXPECT_EQ(observed.stackSize, c.expected);
        EXPECT_EQ(reports.Contains("cannot have a stack of 1 bytes"), c.reported) << reports.Text();
    }
}

TEST(Thread, NameIsAppliedCutToFifteenCharacters)
{
    struct Case
    {
        const char* name;
        const char* platformName;
    };
    const Case cases[] = {
        {"OrvelWorker", "OrvelWorker"},
        {"OrvelPreloadWithALongName", "OrvelPreloadWit"},
    };
    for (const Case& c : cases)
    {
        Thread thread;
        thread.SetName(c.name);
        Observed observed;
        observed.self = &thread;
        thread.Run(&Observe, &observed);
        thread.WaitForExit();
        EXPECT_EQ(observed.platformName, c.platformName);
    }
}

TEST(Thread, ProcessorBindsTheThreadAndABadOneIsReported)
{
    const int processor = FirstAllowedProcessor();
    ASSERT_GE(processor, 0);
    {
        CapturedReports reports;
        Thread thread;
        Observed observed;
        observed.self = &thread;
        thread.Run(&Observe, &observed, 0, processor);
        thread.WaitForExit();
        EXPECT_EQ(observed.processorCount, 1);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    {
        CapturedReports reports;
        Thread thread;
        thread.SetName("Unbindable");
        Observed observed;
        observed.self = &thread;
        thread.Run(&Observe, &observed, 0, 100000);
        thread.WaitForExit();
        EXPECT_EQ(observed.calls, 1);
        EXPECT_TRUE(reports.Contains("Failed to bind thread 'Unbindable' to processor 100000 (error 22)"))
            << reports.Text();
    }
}

namespace
{
void* SpinUntilQuit(void* data)
{
    Thread& self = *static_cast<Thread*>(data);
    while (!self.IsQuitSignaled())
        sched_yield();
    return nullptr;
}

struct Handshake
{
    Thread* self = nullptr;
    std::atomic<bool> release {false};
    bool quitSeenAtEnd = true;
};

void* SpinUntilReleased(void* data)
{
    Handshake& handshake = *static_cast<Handshake*>(data);
    while (!handshake.release.load())
        sched_yield();
    handshake.quitSeenAtEnd = handshake.self->IsQuitSignaled();
    return nullptr;
}
} // namespace

TEST(Thread, WaitForExitSignalsQuitOrWaitsForTheNaturalEnd)
{
    Thread thread;
    // A loop that only ends on the quit flag: WaitForExit(true) must end it (a hang fails here).
    thread.Run(&SpinUntilQuit, &thread);
    thread.WaitForExit(true);
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());

    // Run again on the same object: the quit flag of the last run is cleared, and
    // WaitForExit(false) leaves it clear while waiting for the entry to return by itself.
    Handshake handshake;
    handshake.self = &thread;
    thread.Run(&SpinUntilReleased, &handshake);
    EXPECT_FALSE(thread.IsQuitSignaled());
    handshake.release = true;
    thread.WaitForExit(false);
    EXPECT_FALSE(handshake.quitSeenAtEnd);
    EXPECT_FALSE(thread.IsQuitSignaled());
}

namespace
{
struct ScratchResult
{
    size_t reservedInside = 0;
    bool usable = false;
    bool allocated = false;
    bool fromOwnStack = false;
};

void* UseScratchMemory(void* data)
{
    ScratchResult& result = *static_cast<ScratchResult*>(data);
    BaseAllocator* temp = GetMemoryManager().GetThreadTempAllocator();
    result.usable = temp->IsUsableOnThisThread();
    result.reservedInside = temp->GetReservedBytes();
    char* block = static_cast<char*>(MallocWithLabel(1000, 16, kMemTempAlloc));
    result.allocated = block != nullptr;
    if (block != nullptr)
    {
        std::memset(block, 0x5a, 1000);
        result.fromOwnStack = temp->Contains(block);
        FreeWithLabel(block, kMemTempAlloc);
    }
    return nullptr;
}
} // namespace

TEST(Thread, EntryHasItsOwnScratchStackAndGivesItBack)
{
    CapturedReports reports;
    BaseAllocator* temp = GetMemoryManager().GetThreadTempAllocator();
    ASSERT_NE(temp, nullptr);
    // The stacks of all threads together: the thread adds exactly its 64 KB while it runs and
    // takes it away again when its entry returns. Twice, so a slot that is not given back shows.
    const size_t before = temp->GetReservedBytes();
    for (int run = 0; run < 2; ++run)
    {
        Thread thread;
        ScratchResult result;
        thread.Run(&UseScratchMemory, &result);
        thread.WaitForExit();
        EXPECT_TRUE(result.usable);
        EXPECT_TRUE(result.allocated);
        EXPECT_TRUE(result.fromOwnStack);
        EXPECT_EQ(result.reservedInside - before, MemoryManager::kThreadTempSize);
        EXPECT_EQ(temp->GetReservedBytes(), before);
    }
    // The main thread keeps its own stack through the workers coming and going.
    EXPECT_TRUE(temp->IsUsableOnThisThread());
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

namespace
{
void* JoinSelf(void* data)
{
    static_cast<Thread*>(data)->WaitForExit();
    return nullptr;
}
} // namespace

TEST(Thread, JoiningItselfIsReportedWithItsNameAndItStaysJoinable)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"OrvelWorker", "***Thread 'OrvelWorker' tried to join itself!*** (Filename: Runtime/Core/Thread.cpp Line: 103)\n"},
        {nullptr, "***Thread '(null)' tried to join itself!*** (Filename: Runtime/Core/Thread.cpp Line: 103)\n"},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        Thread thread;
        thread.SetName(c.name);
        thread.Run(&JoinSelf, &thread);
        thread.WaitForExit();
        EXPECT_FALSE(thread.HasPlatformThread());
        const auto console = reports.Console();
        ASSERT_EQ(console.size(), 1u) << reports.Text();
        EXPECT_EQ(console[0].text, c.expected);
        EXPECT_EQ(console[0].consoleType, kConsoleTypeError);
    }
}

namespace
{
void* ReturnAtOnce(void*)
{
    return nullptr;
}

bool s_EntryRan = false;
void* MarkRan(void*)
{
    s_EntryRan = true;
    return nullptr;
}
} // namespace

TEST(Thread, MisuseIsReportedAndLeavesTheThreadUsable)
{
    CapturedReports reports;
    Thread thread;
    thread.SetName("Misused");

    // Never started: nothing to join, nothing reported.
    EXPECT_EQ(thread.WaitForExit(), 0);
    EXPECT_TRUE(reports.Empty());

    thread.Run(nullptr, nullptr);
    EXPECT_TRUE(reports.Contains("Thread 'Misused' started without an entry function"));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.HasPlatformThread());

    // Started twice: the second start is refused and the first thread can still be joined.
    thread.Run(&SpinUntilQuit, &thread);
    thread.Run(&ReturnAtOnce, nullptr);
    EXPECT_TRUE(reports.Contains("Thread 'Misused' started again before it was waited for"));
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.HasPlatformThread());
}

TEST(Thread, FailedCreationIsReportedAndLeavesNothingToJoin)
{
    CapturedReports reports;
    Thread thread;
    thread.SetName("Huge");
    s_EntryRan = false;
    // A stack far beyond any memory: the attributes accept it, the creation cannot.
    thread.Run(&MarkRan, nullptr, size_t(1) << 46);
    EXPECT_TRUE(reports.Contains("Failed to create thread 'Huge' (error ")) << reports.Text();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.HasPlatformThread());

    const size_t reportsBefore = reports.Console().size();
    EXPECT_EQ(thread.WaitForExit(), 0);
    EXPECT_EQ(reports.Console().size(), reportsBefore);
    EXPECT_FALSE(s_EntryRan);

    // The object is not spoiled by the failure.
    thread.Run(&MarkRan, nullptr);
    thread.WaitForExit();
    EXPECT_TRUE(s_EntryRan);
}

TEST(Thread, PriorityMapping)
{
    struct Case
    {
        int priority, policyMin, policyMax, defaultPriority, expected;
    };
    const Case cases[] = {
        {Thread::kHighPriority, 15, 47, 31, 47},
        {Thread::kNormalPriority, 15, 47, 31, 31},
        {Thread::kBelowNormalPriority, 15, 47, 31, 23},
        {Thread::kBelowNormalPriority, 15, 47, 16, 15}, // halfway rounds down
        {Thread::kBelowNormalPriority, 1, 99, 50, 25},
        {Thread::kLowPriority, 15, 47, 31, 15},
        {3, 15, 47, 31, 15}, // not an engine priority: the minimum
        {-1, 15, 47, 31, 15},
        {Thread::kBelowNormalPriority, 0, 0, 0, 0}, // the time-sharing policy has a single level
    };
    for (const Case& c : cases)
        EXPECT_EQ(Thread::MapPriority(c.priority, c.policyMin, c.policyMax, c.defaultPriority), c.expected)
            << "priority " << c.priority << " min " << c.policyMin << " default " << c.defaultPriority;
}

TEST(Thread, PriorityIsKeptAndAppliedWithoutReports)
{
    // Under the default time-sharing policy every engine priority maps to the one level there is,
    // so applying one (at start or on a running thread) must neither fail nor report.
    CapturedReports reports;
    Thread thread;
    thread.SetPriority(Thread::kHighPriority);
    EXPECT_EQ(thread.GetPriority(), Thread::kHighPriority);
    thread.Run(&SpinUntilQuit, &thread);
    thread.SetPriority(Thread::kLowPriority);
    thread.SetPriority(Thread::kBelowNormalPriority);
    EXPECT_EQ(thread.GetPriority(), Thread::kBelowNormalPriority);
    thread.WaitForExit(true);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST(Thread, SleepDurationSplit)
{
    struct Case
    {
        double seconds;
        long long wholeSeconds;
        long microseconds;
        bool sleeps;
    };
    const Case cases[] = {
        {1.5, 1, 500000, true},
        {2.25, 2, 250000, true},
        {2.3, 2, 300000, true},       // the fraction is 0.2999999999999998 in binary
        {0.9999996, 1, 0, true},      // rounds up into the next second
        {0.000001, 0, 1, true},
        {0.0000004, 0, 0, false},     // below half a microsecond: nothing to sleep
        {0.0, 0, 0, false},
        {-1.5, 0, 0, false}, // negative: already over, never a huge or failing sleep
        {-0.0, 0, 0, false},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, false},
        {-std::numeric_limits<double>::infinity(), 0, 0, false},
        {std::numeric_limits<double>::infinity(), 1000000000000LL, 0, true}, // capped, not undefined
    };
    for (const Case& c : cases)
    {
        long long wholeSeconds = -1;
        long microseconds = -1;
        EXPECT_EQ(Thread::SplitSleepDuration(c.seconds, wholeSeconds, microseconds), c.sleeps) << c.seconds;
        EXPECT_EQ(wholeSeconds, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(microseconds, c.microseconds) << c.seconds;
    }
}

TEST(Thread, SleepWaitsAtLeastTheDurationAndNegativeReturnsAtOnce)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Thread::Sleep(0.02);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));

    // Must return (a wrong floor or an unsigned wrap would sleep for ages or fail).
    Thread::Sleep(-1.0);
    Thread::Sleep(-0.25);
}
