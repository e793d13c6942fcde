#pragma once
// The display link: the timer that fires the engine's frames at 60 Hz divided by a whole frame
// interval. Headless it is a timerfd of the monotonic clock armed at the refresh period times the
// interval; a missed tick is not made up (the expirations read are counted as one tick, as a
// display that skipped refreshes fires once). With --window the window's vertical sync paces the
// frames instead (WaitForTick is then not used: the caller presents and the swap waits).
//
// The interval rules are free functions so that they can be checked on their own:
//   at creation: a target of 0 or less counts as 30 frames a second, above 60 as 60, and the
//   interval is 60 / target truncated (never below 1);
//   on a later change: a target below 1 gives interval 1, else 60 / target truncated, never below 1.
//
// Main thread only.

#include <cstdint>

inline constexpr int kScreenRefreshRate = 60;

// The target frame rate clamped for the display link (0 or less -> 30, above 60 -> 60).
int ClampTargetFrameRateForDisplayLink(int targetFrameRate);
// The interval of a display link created for the target.
int FrameIntervalAtCreation(int targetFrameRate);
// The interval after the scripts change the target while the link runs.
int FrameIntervalAfterChange(int targetFrameRate);

class DisplayLink
{
public:
    DisplayLink() = default;
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Arms the timer for the interval (at least 1). False (with errno's text in GetError) when no
    // timerfd can be made.
    bool Start(int frameInterval);
    void Stop();
    bool IsRunning() const { return m_Fd >= 0; }
    // Changes the interval from the next tick on.
    void SetFrameInterval(int frameInterval);
    int GetFrameInterval() const { return m_Interval; }
    // Blocks until the next tick; returns the refreshes that passed (1 on time, more when ticks
    // were missed), 0 when the timer is not running or the wait failed.
    uint64_t WaitForTick();
    const char* GetError() const { return m_Error; }

    // The tick period of an interval in nanoseconds (1/60 s times the interval).
    static int64_t PeriodNanoseconds(int frameInterval);

private:
    void Arm();

    int m_Fd = -1;
    int m_Interval = 1;
    const char* m_Error = "";
};
