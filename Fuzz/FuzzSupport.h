#pragma once
// What every fuzz target shares: the runtime started on the fuzzing thread, the reporter silenced
// (corruption reports are expected by the thousand), and a check that stops the run where a
// property is broken, so that libFuzzer records the input.

#include <cstdarg>
#include <cstdlib>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"

inline void FuzzCheck(bool condition)
{
    if (!condition)
        abort();
}

inline int FuzzSwallowConsole(int, const char*, va_list) { return 0; }

inline void StartRuntimeForFuzzing()
{
    Thread::InitializeMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunInitCallbacks();
    SetConsolePrintCallback(&FuzzSwallowConsole);
}
