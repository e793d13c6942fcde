#include "Runtime/Player/PlayerInitialize.h"

#include <cstdlib>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"

namespace
{
bool s_RuntimeInitialized = false;
bool s_RuntimeCleanedUp = false;

void CleanupRuntimeAtExit()
{
    CleanupRuntime();
}
} // namespace

void InitializeRuntime()
{
    if (s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = true;

    // The main thread's id comes first: the memory manager's set-up asks whether it runs there.
    Thread::InitializeMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunInitCallbacks();
    std::atexit(CleanupRuntimeAtExit);
}

void CleanupRuntime()
{
    if (!s_RuntimeInitialized || s_RuntimeCleanedUp)
        return;
    s_RuntimeCleanedUp = true;

    RunCleanupCallbacks();
    // Every engine thread is stopped by what started it; one still running here would go on into
    // the memory manager and the services this clean-up takes down.
    if (const int running = Thread::GetRunningCount(); running > 0)
        ORVEL_ERROR("%d engine thread(s) still running at exit; whatever started them did not stop them", running);
    ClearBaseFolder();
    MemoryManager& manager = GetMemoryManager();
    manager.FrameMaintenance(true);
    // From here on every label is served by the fallback heap again, until the process ends.
    manager.CleanupMainThread();
}

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized && !s_RuntimeCleanedUp;
}
