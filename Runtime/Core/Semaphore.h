#pragma once
// Semaphore: a counting semaphore over an unnamed POSIX semaphore. Its creation and destruction
// belong to the owner (Create/Destroy), so that it can live inside statically built objects.
// Every platform failure is reported ("Failed to %s a semaphore (errno:%d)") and never stops the program.

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore() = default;
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Create();
    void Destroy();
    void WaitForSignal();
    void Signal();
    bool IsCreated() const { return m_Created; }

private:
    sem_t m_Semaphore {};
    bool m_Created = false;
};
