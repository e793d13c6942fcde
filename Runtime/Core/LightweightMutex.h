#pragma once
// LightweightMutex: an atomic count of holders and waiters that touches its semaphore only under
// contention. Not recursive.

#include <atomic>

#include "Runtime/Core/Semaphore.h"

class LightweightMutex
{
public:
    LightweightMutex();
    ~LightweightMutex();
    LightweightMutex(const LightweightMutex&) = delete;
    LightweightMutex& operator=(const LightweightMutex&) = delete;

    void Lock();
    void Unlock();

    class AutoLock
    {
    public:
        explicit AutoLock(LightweightMutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        LightweightMutex& m_Mutex;
    };

private:
    std::atomic<int> m_Counter {0};
    Semaphore m_Semaphore;
};
