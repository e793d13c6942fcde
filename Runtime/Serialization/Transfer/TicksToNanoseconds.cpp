#include "Runtime/Serialization/Transfer/TicksToNanoseconds.h"

#include <atomic>
#include <ctime>

#include "Runtime/Core/ErrorReporting.h"

namespace
{
// The time base packed as numer << 32 | denom; 0 until it is read. A validated base never packs to
// 0 since its denominator is at least 1, so 0 is free to mean "not yet read", and one atomic word
// lets any thread read or publish the whole pair.
std::atomic<uint64_t> s_TimeBase {0};

uint64_t PackTimeBase(uint32_t numer, uint32_t denom)
{
    if (denom == 0)
    {
        ORVEL_ERROR("TicksToNanoseconds: the tick time base has a denominator of 0; using 1.");
        denom = 1;
    }
    return (static_cast<uint64_t>(numer) << 32) | denom;
}

uint64_t ReadPlatformTimeBase()
{
    // GetMonotonicTicks counts CLOCK_MONOTONIC nanoseconds.
    return PackTimeBase(1, 1);
}

uint64_t CachedTimeBase()
{
    uint64_t packed = s_TimeBase.load(std::memory_order_acquire);
    if (packed != 0)
        return packed;
    // Two threads may both read the platform's base on first use; they read the same value, and
    // the first to publish wins.
    uint64_t fresh = ReadPlatformTimeBase();
    if (s_TimeBase.compare_exchange_strong(packed, fresh, std::memory_order_acq_rel))
        return fresh;
    return packed;
}
} // namespace

uint64_t GetMonotonicTicks()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks, uint32_t numer, uint32_t denom)
{
    if (denom == 0)
    {
        ORVEL_ERROR("TicksToNanoseconds: the tick time base has a denominator of 0; using 1.");
        denom = 1;
    }
    // Unsigned arithmetic: the product wraps modulo 2^64 before the division.
    return ticks * numer / denom;
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    const uint64_t packed = CachedTimeBase();
    const uint32_t numer = static_cast<uint32_t>(packed >> 32);
    const uint32_t denom = static_cast<uint32_t>(packed);
    return ticks * numer / denom;
}

void SetTickTimeBaseForTesting(uint32_t numer, uint32_t denom)
{
    s_TimeBase.store(PackTimeBase(numer, denom), std::memory_order_release);
}

void ResetTickTimeBaseForTesting() { s_TimeBase.store(0, std::memory_order_release); }
