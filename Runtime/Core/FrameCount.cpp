#include "Runtime/Core/FrameCount.h"

#include <atomic>

namespace
{
// Written by the main thread only; atomic so readers on job threads see a whole value.
std::atomic<uint32_t> s_EngineFrameCount {0};
} // namespace

int32_t GetEngineFrameCount()
{
    return static_cast<int32_t>(s_EngineFrameCount.load(std::memory_order_relaxed));
}

void IncrementEngineFrameCount()
{
    // Unsigned arithmetic, so a counter at the int32 maximum wraps instead of overflowing.
    s_EngineFrameCount.fetch_add(1U, std::memory_order_relaxed);
}

void ResetEngineFrameCount()
{
    s_EngineFrameCount.store(0, std::memory_order_relaxed);
}
