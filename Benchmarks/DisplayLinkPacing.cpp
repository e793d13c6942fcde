// Frame pacing of the headless display link: 600 ticks at frame intervals 1 and 2 (60 and 30
// frames a second), each tick doing the little work a paced frame loop does around its frame
// (read the clock, keep the time). The reported time of a row is the spread of its tick times:
// the standard deviation of the intervals between ticks, against the plain timerfd loop of the
// same period in the same run (the peer). Lower is steadier.

#include <benchmark/benchmark.h>

#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Classes/Orvel/DisplayLink.h"

namespace
{
constexpr int kPacingFrames = 600;

double SpreadSeconds(const std::vector<double>& times)
{
    if (times.size() < 3)
        return 0.0;
    std::vector<double> intervals;
    for (size_t i = 1; i < times.size(); ++i)
        intervals.push_back(times[i] - times[i - 1]);
    double mean = 0.0;
    for (double interval : intervals)
        mean += interval;
    mean /= static_cast<double>(intervals.size());
    double variance = 0.0;
    for (double interval : intervals)
        variance += (interval - mean) * (interval - mean);
    return std::sqrt(variance / static_cast<double>(intervals.size()));
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void BM_DisplayLinkPacing(benchmark::State& state)
{
    const int interval = static_cast<int>(state.range(0));
    std::vector<double> times;
    times.reserve(kPacingFrames);
    for (auto _ : state)
    {
        times.clear();
        DisplayLink link;
        if (!link.Start(interval))
        {
            state.SkipWithError("no timerfd");
            return;
        }
        for (int frame = 0; frame < kPacingFrames; ++frame)
        {
            benchmark::DoNotOptimize(link.WaitForTick());
            times.push_back(Now());
        }
        state.SetIterationTime(SpreadSeconds(times));
    }
    state.counters["ticks"] = kPacingFrames;
}

// The peer: a timerfd of the same period read in a loop, nothing else.
void BM_PlainTimerfdPacingPeer(benchmark::State& state)
{
    const int interval = static_cast<int>(state.range(0));
    std::vector<double> times;
    times.reserve(kPacingFrames);
    for (auto _ : state)
    {
        times.clear();
        const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        if (fd < 0)
        {
            state.SkipWithError("no timerfd");
            return;
        }
        const int64_t period = static_cast<int64_t>(interval) * 1000000000LL / 60;
        itimerspec spec {};
        spec.it_interval.tv_sec = static_cast<time_t>(period / 1000000000LL);
        spec.it_interval.tv_nsec = static_cast<long>(period % 1000000000LL);
        spec.it_value = spec.it_interval;
        timerfd_settime(fd, 0, &spec, nullptr);
        for (int frame = 0; frame < kPacingFrames; ++frame)
        {
            uint64_t expirations = 0;
            benchmark::DoNotOptimize(read(fd, &expirations, sizeof(expirations)));
            times.push_back(Now());
        }
        close(fd);
        state.SetIterationTime(SpreadSeconds(times));
    }
    state.counters["ticks"] = kPacingFrames;
}
} // namespace

BENCHMARK(BM_DisplayLinkPacing)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTimerfdPacingPeer)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
