#pragma once
// What the player's "--report frame" prints while the frames run, so that a person sees whether the
// app keeps up: once a second of game time, the frames per second of real time over that second,
// the main thread's CPU time per frame and the draw calls per frame.
//
// The caller feeds every frame it ran; the report keeps the sums of the second in progress.

#include <string>
#include <vector>

class FrameRateReport
{
public:
    // One frame: the game time and the real time (seconds) at its end, the main thread's CPU time
    // it took (seconds) and the draw calls it made. Returns true with the report's line (ending in
    // a newline) in outLine when the frame reached the next whole second of game time; a frame that
    // leaps over several seconds (a level load, a stall) gives one line.
    bool AddFrame(double gameSeconds, double realSeconds, double cpuSeconds, long drawCalls, std::string& outLine);

private:
    double m_NextReport = 1.0;
    double m_IntervalStart = -1.0; // real time where the second in progress began; < 0: not yet
    long m_Frames = 0;
    double m_CpuSeconds = 0.0;
    long m_DrawCalls = 0;
};

// What "--report frame" adds at the end of the run: the spread of the frames' times, which a
// once-a-second average hides (a frame in twenty that stalls is what a person sees): the median and
// the 95th percentile of each frame's real time, the median of its main-thread CPU time, and the
// draw calls and triangles a frame drew on average.
class FrameTimeSummary
{
public:
    // One frame's real time and main-thread CPU time (seconds), draw calls and triangles.
    void AddFrame(double realSeconds, double cpuSeconds, long drawCalls, long triangles);
    // The report's line (ending in a newline); false, with no line, before the first frame.
    bool GetLine(std::string& outLine) const;

private:
    std::vector<double> m_RealSeconds;
    std::vector<double> m_CpuSeconds;
    long long m_DrawCalls = 0;
    long long m_Triangles = 0;
};

// The calling thread's CPU time in seconds (user and system), 0 when the clock cannot be read.
double ThreadCPUSeconds();
