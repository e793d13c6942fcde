// Mutex (recursive), LightweightMutex (counter plus semaphore) and Semaphore.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <sched.h>

#include "Runtime/Core/LightweightMutex.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"

namespace
{
// Several threads add to a plain counter under a lock. Any hole in the mutual exclusion shows as a
// lost update in the total.
template <class Lock>
struct Contention
{
    static constexpr int kThreads = 4;
    static constexpr int kIncrements = 20000;

    Lock lock;
    long counter = 0;
    std::atomic<int> ready {0};

    static void* Work(void* data)
    {
        Contention& self = *static_cast<Contention*>(data);
        // Start together so that the lock is actually contended.
        self.ready.fetch_add(1);
        while (self.ready.load() < kThreads)
            sched_yield();
        for (int i = 0; i < kIncrements; ++i)
        {
            typename Lock::AutoLock guard(self.lock);
            self.counter = self.counter + 1;
        }
        return nullptr;
    }

    long Run()
    {
        Thread threads[kThreads];
        for (Thread& thread : threads)
            thread.Run(&Work, this);
        for (Thread& thread : threads)
            thread.WaitForExit(false);
        return counter;
    }
};

struct ForeignProbe
{
    Mutex* mutex = nullptr;
    bool isLocked = false;
    bool tryLock = true;
};

void* ProbeFromAnotherThread(void* data)
{
    ForeignProbe& probe = *static_cast<ForeignProbe*>(data);
    probe.isLocked = probe.mutex->IsLocked();
    probe.tryLock = probe.mutex->TryLock();
    if (probe.tryLock)
        probe.mutex->Unlock();
    return nullptr;
}

ForeignProbe Probe(Mutex& mutex)
{
    ForeignProbe probe;
    probe.mutex = &mutex;
    Thread thread;
    thread.Run(&ProbeFromAnotherThread, &probe);
    thread.WaitForExit();
    return probe;
}

void* UnlockForeign(void* data)
{
    static_cast<Mutex*>(data)->Unlock();
    return nullptr;
}
} // namespace

TEST(Mutex, IsRecursiveAndIsLockedAnswersOnlyForOtherThreads)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_FALSE(mutex.IsLocked()); // the holder's own try succeeds
    EXPECT_FALSE(mutex.IsLocked()); // ...and gives the extra level back each time

    ForeignProbe held = Probe(mutex);
    EXPECT_TRUE(held.isLocked);
    EXPECT_FALSE(held.tryLock);

    mutex.Unlock();
    mutex.Unlock();
    EXPECT_FALSE(Probe(mutex).tryLock); // one level still held
    mutex.Unlock();

    ForeignProbe released = Probe(mutex);
    EXPECT_FALSE(released.isLocked);
    EXPECT_TRUE(released.tryLock);
}

TEST(Mutex, AutoLockReleasesAtScopeEnd)
{
    Mutex mutex;
    {
        Mutex::AutoLock lock(mutex);
        EXPECT_TRUE(Probe(mutex).isLocked);
    }
    EXPECT_FALSE(Probe(mutex).isLocked);
}

TEST(Mutex, UnlockByANonHolderIsReportedAndTheHolderKeepsIt)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer stops at the very misuse under test";
#endif
    CapturedReports reports;
    Mutex mutex;
    mutex.Lock();
    Thread thread;
    thread.Run(&UnlockForeign, &mutex);
    thread.WaitForExit();
    EXPECT_TRUE(reports.Contains("Mutex unlocked by a thread that does not hold it")) << reports.Text();
    EXPECT_TRUE(Probe(mutex).isLocked);
    mutex.Unlock();
}

TEST(Mutex, MutualExclusionUnderContention)
{
    Contention<Mutex> contention;
    EXPECT_EQ(contention.Run(), long(Contention<Mutex>::kThreads) * Contention<Mutex>::kIncrements);
}

TEST(LightweightMutex, MutualExclusionUnderContention)
{
    CapturedReports reports;
    Contention<LightweightMutex> contention;
    EXPECT_EQ(contention.Run(), long(Contention<LightweightMutex>::kThreads) * Contention<LightweightMutex>::kIncrements);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST(LightweightMutex, UnlockWhileFreeIsReportedAndTheMutexStillWorks)
{
    CapturedReports reports;
    Contention<LightweightMutex> contention;
    contention.lock.Unlock();
    EXPECT_TRUE(reports.Contains("LightweightMutex unlocked while it is not locked")) << reports.Text();

    // Had the counter gone negative, the next Lock would wait for a signal that never comes, or
    // two holders would overlap.
    contention.lock.Lock();
    contention.lock.Unlock();
    EXPECT_EQ(contention.Run(), long(Contention<LightweightMutex>::kThreads) * Contention<LightweightMutex>::kIncrements);
    EXPECT_EQ(reports.Console().size(), 1u) << reports.Text();
}

TEST(Semaphore, CountsSignalsAndWakesAnotherThread)
{
    CapturedReports reports;
    Semaphore semaphore;
    semaphore.Create();
    ASSERT_TRUE(semaphore.IsCreated());
    // Signals given before anyone waits are kept, one wait each.
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();

    // Ping-pong across threads: neither side can pass before the other has signalled.
    struct PingPong
    {
        Semaphore ping, pong;
        int rounds = 0;
    } game;
    game.ping.Create();
    game.pong.Create();
    Thread thread;
    thread.Run(
        [](void* data) -> void* {
            PingPong& g = *static_cast<PingPong*>(data);
            for (int i = 0; i < 100; ++i)
            {
                g.ping.WaitForSignal();
                ++g.rounds;
                g.pong.Signal();
            }
            return nullptr;
        },
        &game);
    for (int i = 0; i < 100; ++i)
    {
        game.ping.Signal();
        game.pong.WaitForSignal();
        EXPECT_EQ(game.rounds, i + 1);
    }
    thread.WaitForExit();

    semaphore.Destroy();
    EXPECT_FALSE(semaphore.IsCreated());
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST(Semaphore, UseOutsideItsLifetimeIsReported)
{
    struct Case
    {
        void (*misuse)(Semaphore&);
        const char* expected;
    };
    const Case cases[] = {
        {[](Semaphore& s) { s.WaitForSignal(); }, "Failed to wait on a semaphore (errno:22)\n \n(Filename: Runtime/Core/Semaphore.cpp Line: 56)\n\n"},
        {[](Semaphore& s) { s.Signal(); }, "Failed to post to a semaphore (errno:22)\n \n(Filename: Runtime/Core/Semaphore.cpp Line: 66)\n\n"},
        {[](Semaphore& s) { s.Destroy(); }, "Failed to close a semaphore (errno:22)\n \n(Filename: Runtime/Core/Semaphore.cpp Line: 46)\n\n"},
        {[](Semaphore& s) {
             s.Create();
             s.Create();
         },
         "Failed to open a semaphore (errno:16)\n \n(Filename: Runtime/Core/Semaphore.cpp Line: 36)\n\n"},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        {
            Semaphore semaphore;
            c.misuse(semaphore);
        } // the destructor destroys a created semaphore once and reports nothing
        const auto console = reports.Console();
        ASSERT_EQ(console.size(), 1u) << reports.Text();
        // The message ends in its own line break, so the report takes the multi-line form.
        EXPECT_EQ(console[0].text, c.expected);
        EXPECT_EQ(console[0].consoleType, kConsoleTypeError);
    }
}

namespace
{
std::atomic<int> s_SignalsHandled {0};
void CountSignal(int)
{
    s_SignalsHandled.fetch_add(1);
}

struct InterruptedWait
{
    Semaphore semaphore;
    std::atomic<pthread_t> waiter {};
    std::atomic<bool> aboutToWait {false};
    std::atomic<bool> woke {false};
};
} // namespace

TEST(Semaphore, WaitIsNotEndedByAnInterruptingSignal)
{
    CapturedReports reports;
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = &CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the interrupted wait returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    InterruptedWait wait;
    wait.semaphore.Create();
    Thread thread;
    thread.Run(
        [](void* data) -> void* {
            InterruptedWait& w = *static_cast<InterruptedWait*>(data);
            w.waiter = pthread_self();
            w.aboutToWait = true;
            w.semaphore.WaitForSignal();
            w.woke = true;
            return nullptr;
        },
        &wait);
    while (!wait.aboutToWait)
        sched_yield();

    // Interrupt the waiter repeatedly; each handled signal is acknowledged before the next, so most
    // of them land while it sits in the wait.
    for (int i = 0; i < 20 && !wait.woke; ++i)
    {
        const int before = s_SignalsHandled.load();
        pthread_kill(wait.waiter.load(), SIGUSR1);
        while (s_SignalsHandled.load() == before && !wait.woke)
            sched_yield();
    }
    EXPECT_FALSE(wait.woke);

    wait.semaphore.Signal();
    thread.WaitForExit();
    EXPECT_TRUE(wait.woke);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}
