/*
 * Turns per-frame measurements into two kinds of console line, one for each second of game time
 * reached and one for the whole run. The first keeps only running sums, cleared after each line,
 * while the second keeps every frame's times because a percentile cannot be had from sums. Both
 * only format the text; the caller prints it.
 */
#include "Classes/FrameReport/FrameReport.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

bool FrameRateReport::AddFrame(double gameSeconds, double realSeconds, double cpuSeconds, long drawCalls, std::string& outLine)
{
    // The first frame's real start is unknown, so it only starts the second in progress: the
    // count begins at its end.
    if (m_IntervalStart < 0.0)
    {
        m_IntervalStart = realSeconds;
        // A first frame already past the mark goes on to report itself over 0 elapsed seconds,
        // hence the guarded division below.
        if (gameSeconds < m_NextReport)
            return false;
    }
    ++m_Frames;
    m_CpuSeconds += cpuSeconds;
    m_DrawCalls += drawCalls;
    // Written as a negation so that a game time that is not a number gives no line.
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
    // Counted from the time reached, not from the old mark: a leap to 3.25 s sets the next mark at
    // 4.
    m_NextReport = std::floor(gameSeconds) + 1.0;
    m_IntervalStart = realSeconds;
    m_Frames = 0;
    m_CpuSeconds = 0.0;
    m_DrawCalls = 0;
    return true;
}

void FrameTimeSummary::AddFrame(double realSeconds, double cpuSeconds, long drawCalls, long triangles)
{
    m_RealSeconds.push_back(realSeconds);
    m_CpuSeconds.push_back(cpuSeconds);
    m_DrawCalls += drawCalls;
    m_Triangles += triangles;
}

namespace
{
// The value at the fraction of the sorted values by nearest rank (0.5 the median, 0.95 the 95th
// percentile): the smallest value that at least that share of the values does not exceed.
double Percentile(std::vector<double> values, double fraction)
{
    // Of 20 values the 0.95 rank is 19, index 18; of 21 it is 19.95 rounded up to 20, index 19.
    // The values must not be empty, which GetLine ensures.
    const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    const size_t index = rank == 0 ? 0 : std::min(rank, values.size()) - 1;
    // Orders only as far as this index needs, in the function's own copy, so the caller's frame
    // order is kept.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}
} // namespace

bool FrameTimeSummary::GetLine(std::string& outLine) const
{
    if (m_RealSeconds.empty())
        return false;
    const double frames = static_cast<double>(m_RealSeconds.size());
    char line[320];
    std::snprintf(line, sizeof(line),
                  "Orvel player: frame times over %zu frames: median %.2f ms, 95th percentile %.2f ms of real time; median %.2f ms "
                  "of main-thread CPU; %.1f draw calls and %.0f triangles per frame\n",
                  m_RealSeconds.size(), Percentile(m_RealSeconds, 0.5) * 1000.0, Percentile(m_RealSeconds, 0.95) * 1000.0,
                  Percentile(m_CpuSeconds, 0.5) * 1000.0, static_cast<double>(m_DrawCalls) / frames,
                  static_cast<double>(m_Triangles) / frames);
    outLine = line;
    return true;
}

double ThreadCPUSeconds()
{
    // This clock counts the calling thread alone, so two readings can be subtracted only when the
    // same thread took both.
    timespec now {};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
