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

// LZMA properties byte with the literal-context settings kept small: lc + lp above 4 makes the
// decoder set up millions of probabilities per input without covering any other code. Bytes that
// are no valid properties (225 and up) are left for the decoder to refuse.
inline unsigned char TameLzmaProperties(unsigned char props)
{
    if (props >= 225)
        return props;
    unsigned lc = props % 9, lp = (props / 9) % 5, pb = props / 45;
    if (lc + lp <= 4)
        return props;
    return static_cast<unsigned char>((pb * 5 + (lp > 1 ? 1 : lp)) * 9 + (lc > 3 ? 3 : lc));
}
