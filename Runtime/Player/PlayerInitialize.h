#pragma once
// The runtime's start-up and clean-up around the engine: the main thread's id, the memory
// manager's main-thread set-up and the registered init and cleanup callbacks.

// Runs once per process: records the calling thread as the main thread, sets up the memory
// manager for it, runs the init callbacks and registers CleanupRuntime to run at exit.
void InitializeRuntime();
// Runs once at process exit, only after InitializeRuntime: the cleanup callbacks in reverse
// order, the base folder of relative paths, then the memory manager's main-thread clean-up.
void CleanupRuntime();
bool IsRuntimeInitialized();
