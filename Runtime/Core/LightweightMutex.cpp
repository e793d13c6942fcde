#include "Runtime/Core/LightweightMutex.h"

#include "Runtime/Core/ErrorReporting.h"

LightweightMutex::LightweightMutex()
{
    m_Semaphore.Create();
}

LightweightMutex::~LightweightMutex()
{
    m_Semaphore.Destroy();
}

void LightweightMutex::Lock()
{
    // The counter holds the holder plus every waiter: the one who brings it to 1 owns the lock,
    // everyone else sleeps until an Unlock hands the lock over through the semaphore.
    if (m_Counter.fetch_add(1, std::memory_order_acq_rel) + 1 == 1)
        return;
    m_Semaphore.WaitForSignal();
}

void LightweightMutex::Unlock()
{
    // A compare-exchange rather than a plain decrement, so that an unlock of a free mutex is caught
    // before the counter goes negative: a negative count would let the next Lock wait for a signal
    // nobody sends.
    int count = m_Counter.load(std::memory_order_relaxed);
    do
    {
        if (count <= 0)
        {
            ORVEL_ERROR("LightweightMutex unlocked while it is not locked");
            return;
        }
    } while (!m_Counter.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed));

    if (count - 1 == 0)
        return; // nobody waits
    m_Semaphore.Signal();
}
