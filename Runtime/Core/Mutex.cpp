#include "Runtime/Core/Mutex.h"

#include "Runtime/Core/ErrorReporting.h"

Mutex::Mutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void Mutex::Lock()
{
    pthread_mutex_lock(&m_Mutex);
}

void Mutex::Unlock()
{
    // A recursive mutex refuses an unlock by a thread that does not hold it; left unsaid, the
    // caller would go on believing it released a lock that some other thread still holds.
    if (pthread_mutex_unlock(&m_Mutex) != 0)
        ORVEL_ERROR("Mutex unlocked by a thread that does not hold it");
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

bool Mutex::IsLocked()
{
    if (pthread_mutex_trylock(&m_Mutex) == 0)
    {
        pthread_mutex_unlock(&m_Mutex);
        return false;
    }
    return true;
}
