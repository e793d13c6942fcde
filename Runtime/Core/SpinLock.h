#pragma once
// SpinLock: a non-recursive lock for critical sections of a few dozen instructions that many
// threads enter at once (the heap allocators' owner bitmaps and counters). A sleeping mutex would
// put every contending thread through the kernel for a section far shorter than the sleep; this
// spins on a read of the flag (so waiting costs no bus traffic) and yields the processor after a
// while, so a preempted holder still gets to run on a machine with fewer cores than threads.

#include <atomic>
#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class SpinLock
{
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock()
    {
        for (;;)
        {
            if (!m_Locked.exchange(true, std::memory_order_acquire))
                return;
            int spins = 0;
            while (m_Locked.load(std::memory_order_relaxed))
            {
                if (++spins < kSpinsBeforeYield)
                    Pause();
                else
                {
                    sched_yield();
                    spins = 0;
                }
            }
        }
    }

    bool TryLock() { return !m_Locked.load(std::memory_order_relaxed) && !m_Locked.exchange(true, std::memory_order_acquire); }
    void Unlock() { m_Locked.store(false, std::memory_order_release); }

    class AutoLock
    {
    public:
        explicit AutoLock(SpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        SpinLock& m_Lock;
    };

private:
    static constexpr int kSpinsBeforeYield = 128;

    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

    std::atomic<bool> m_Locked {false};
};
