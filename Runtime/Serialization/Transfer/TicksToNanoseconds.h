#pragma once
// The engine's monotonic tick clock and its conversion to nanoseconds, used to time loading,
// unloading and the script runtime. A tick count converts as ticks * numer / denom of the
// platform's time base, in unsigned 64-bit arithmetic: the product wraps modulo 2^64 before the
// division, so very large tick counts with a numerator above 1 give wrapped results (callers
// convert differences of nearby readings, never absolute counts from a long-running clock).
#include <cstdint>

// The current tick count of the monotonic clock. On Linux a tick is one nanosecond of
// CLOCK_MONOTONIC, so the time base is 1/1.
uint64_t GetMonotonicTicks();

// Converts through the time base, read from the platform on first use and cached (safe to call
// from any thread).
uint64_t TicksToNanoseconds(uint64_t ticks);
// Converts through the given time base. A denominator of 0 is reported and taken as 1.
uint64_t TicksToNanoseconds(uint64_t ticks, uint32_t numer, uint32_t denom);

// Replaces the cached time base (a denominator of 0 is reported once and taken as 1);
// ResetTickTimeBaseForTesting makes the next conversion read the platform's again.
void SetTickTimeBaseForTesting(uint32_t numer, uint32_t denom);
void ResetTickTimeBaseForTesting();
