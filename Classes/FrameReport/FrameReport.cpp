#include "Classes/FrameReport/FrameReport.h"

#include <time.h>

#include <cmath>
#include <cstdio>

bool FrameRateReport::AddFrame(double gameSeconds, double realSeconds, double cpuSeconds, long drawCalls, std::string& outLine)
{
    // The first frame's real start is unknown, so it only starts the second in progress: the
    // count begins at its end.
    if (m_IntervalStart < 0.0)
    {
        m_IntervalStart = realSeconds;
        if (gameSeconds < m_NextReport)
            return false;
    }
    ++m_Frames;
    m_CpuSeconds += cpuSeconds;
    m_DrawCalls += drawCalls;
    if (!(gameSeconds >= m_NextReport))
        return false;
    const double elapsed = realSeconds - m_IntervalStart;
    const double frames = static_cast<double>(m_Frames);
    char line[256];
    std::snprintf(line, sizeof(line),
                  "Orvel player: frame report at %.2f s of game time: %ld frames in %.3f s, %.1f frames per second, "
                  "%.2f ms of main-thread CPU per frame, %.1f draw calls per frame\n",
                  gameSeconds, m_Frames, elapsed, elapsed > 0.0 ? frames / elapsed : 0.0,
                  m_Frames > 0 ? m_CpuSeconds * 1000.0 / frames : 0.0,
                  m_Frames > 0 ? static_cast<double>(m_DrawCalls) / frames : 0.0);
    outLine = line;
    m_NextReport = std::floor(gameSeconds) + 1.0;
    m_IntervalStart = realSeconds;
    m_Frames = 0;
    m_CpuSeconds = 0.0;
    m_DrawCalls = 0;
    return true;
}

double ThreadCPUSeconds()
{
    timespec now {};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
