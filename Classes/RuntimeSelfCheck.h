#pragma once
// The player's start-up self-check of the memory system: allocations under several labels from
// the main thread and from engine threads, each checked for its routing, alignment and contents,
// then the memory overview (per allocator and per label) while they are live.

// Returns true when every check passed; failures are reported through the error reporter.
bool RunRuntimeSelfCheck(int threadCount);
