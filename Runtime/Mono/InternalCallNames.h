#pragma once
// The names of the managed API's internal calls ("OrvelEngine." + class + "::" + method), in the
// order the runtime's start-up registers them.

inline constexpr int kEngineInternalCallCount = 780;

// kEngineInternalCallCount names; the array lives as long as the process.
const char* const* GetEngineInternalCallNames();
