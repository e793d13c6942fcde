#include "Runtime/Core/Semaphore.h"

#include <cerrno>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

namespace
{
// Every failure, including use of a semaphore that was never created, is reported with the
// platform's error code and the program carries on. Each operation's report carries a fixed line.
constexpr long kOpenFailedLine = 36;
constexpr long kCloseFailedLine = 46;
constexpr long kWaitFailedLine = 56;
constexpr long kPostFailedLine = 66;

void ReportSemaphoreFailure(const char* operation, int error, long line)
{
    ORVEL_ERROR_AT_LINE(line, "Failed to %s a semaphore (errno:%d)\n", operation, error);
}
} // namespace

Semaphore::~Semaphore()
{
    if (m_Created)
        Destroy();
}

void Semaphore::Create()
{
    if (m_Created)
    {
        // Initialising a live semaphore again would strand its waiters.
        ReportSemaphoreFailure("open", EBUSY, kOpenFailedLine);
        return;
    }
    if (sem_init(&m_Semaphore, 0, 0) != 0)
    {
        ReportSemaphoreFailure("open", errno, kOpenFailedLine);
        return;
    }
    m_Created = true;
}

void Semaphore::Destroy()
{
    if (!m_Created)
    {
        ReportSemaphoreFailure("close", EINVAL, kCloseFailedLine);
        return;
    }
    m_Created = false;
    if (sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("close", errno, kCloseFailedLine);
}

void Semaphore::WaitForSignal()
{
    if (!m_Created)
    {
        // Waiting on an uninitialised semaphore would block for ever or worse.
        ReportSemaphoreFailure("wait on", EINVAL, kWaitFailedLine);
        return;
    }
    // A signal handler interrupting the wait is not a signal of this semaphore.
    while (sem_wait(&m_Semaphore) != 0)
    {
        const int error = errno;
        if (error == EINTR)
            continue;
        ReportSemaphoreFailure("wait on", error, kWaitFailedLine);
        return;
    }
}

void Semaphore::Signal()
{
    if (!m_Created)
    {
        ReportSemaphoreFailure("post to", EINVAL, kPostFailedLine);
        return;
    }
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to", errno, kPostFailedLine);
}
