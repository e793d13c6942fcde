#pragma once
// The engine's global frame counter: frames the player loop has finished since start (or since
// the last reset). The loop increments it once per frame on the main thread; caches that keep
// per-frame results (skinning, meshes) read it, possibly from job threads, to tell whether what
// they hold is from the current frame.

#include <cstdint>

int32_t GetEngineFrameCount();
// Main thread, once per frame (the player loop). Wraps around at the int32 range.
void IncrementEngineFrameCount();
// Back to 0: engine shut-down, and tests that need a known count.
void ResetEngineFrameCount();
