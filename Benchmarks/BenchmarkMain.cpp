// The benchmark program starts the runtime the way the player does (main-thread id, the memory
// manager's main-thread set-up, the init callbacks), so the engine's allocators are the ones
// serving requests and the main thread has its scratch stack, then runs the benchmarks.
#include <benchmark/benchmark.h>

#include "Benchmarks/PeerAllocators.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"

int main(int argc, char** argv)
{
    Thread::InitializeMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunInitCallbacks();
    LoadPeerAllocators();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // No CleanupMainThread: the benchmark library's static objects are released after main, and
    // blocks of the engine's allocators freed once those allocators are gone would be lost.
    return 0;
}
