/*
 * Turns a target frame rate into a whole number of 60 Hz refreshes and paces frames with a
 * periodic timerfd of that length. Start makes and arms the descriptor, WaitForTick blocks reading
 * it, SetFrameInterval re-arms it in place, and Stop closes it. An m_Fd of -1 stands for no timer.
 */
#include "Classes/Orvel/DisplayLink.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int ClampTargetFrameRateForDisplayLink(int targetFrameRate)
{
    if (targetFrameRate <= 0)
        return 30;
    return targetFrameRate > kScreenRefreshRate ? kScreenRefreshRate : targetFrameRate;
}

int FrameIntervalAtCreation(int targetFrameRate)
{
    // Truncation rounds the rate up: 45 gives 60 / 45 = 1, so 60 frames a second.
    const int interval = kScreenRefreshRate / ClampTargetFrameRateForDisplayLink(targetFrameRate);
    return interval < 1 ? 1 : interval;
}

int FrameIntervalAfterChange(int targetFrameRate)
{
    if (targetFrameRate < 1)
        return 1;
    // Targets above 60 are not clamped: 100 gives 0.6, cut to 0 and raised to 1 below.
    const int interval = static_cast<int>(static_cast<double>(kScreenRefreshRate) / static_cast<double>(targetFrameRate));
    return interval < 1 ? 1 : interval;
}

DisplayLink::~DisplayLink() { Stop(); }

int64_t DisplayLink::PeriodNanoseconds(int frameInterval)
{
    const int interval = frameInterval < 1 ? 1 : frameInterval;
    return static_cast<int64_t>(interval) * 1000000000LL / kScreenRefreshRate;
}

bool DisplayLink::Start(int frameInterval)
{
    Stop();
    m_Interval = frameInterval < 1 ? 1 : frameInterval;
    m_Fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (m_Fd < 0)
    {
        m_Error = std::strerror(errno);
        return false;
    }
    Arm();
    return true;
}

void DisplayLink::Stop()
{
    if (m_Fd >= 0)
        close(m_Fd);
    m_Fd = -1;
}

void DisplayLink::SetFrameInterval(int frameInterval)
{
    const int interval = frameInterval < 1 ? 1 : frameInterval;
    if (interval == m_Interval)
        return;
    m_Interval = interval;
    if (m_Fd >= 0)
        Arm();
}

void DisplayLink::Arm()
{
    const int64_t period = PeriodNanoseconds(m_Interval);
    itimerspec spec {};
    spec.it_interval.tv_sec = static_cast<time_t>(period / 1000000000LL);
    spec.it_interval.tv_nsec = static_cast<long>(period % 1000000000LL);
    // An it_value of zero would disarm the timer, so the first tick comes one full period after
    // arming.
    spec.it_value = spec.it_interval;
    timerfd_settime(m_Fd, 0, &spec, nullptr);
}

uint64_t DisplayLink::WaitForTick()
{
    if (m_Fd < 0)
        return 0;
    uint64_t expirations = 0;
    for (;;)
    {
        const ssize_t got = read(m_Fd, &expirations, sizeof(expirations));
        if (got == static_cast<ssize_t>(sizeof(expirations)))
            return expirations;
        // A signal can end the read before a tick, so the wait starts again.
        if (got < 0 && errno == EINTR)
            continue;
        m_Error = got < 0 ? std::strerror(errno) : "short read";
        return 0;
    }
}
