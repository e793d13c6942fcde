#pragma once
// Included by the fuzz target that starts the managed runtime (once per program): the runtime keeps its own
// allocations (type and image tables) until the process ends, which the leak checker would report
// after every run. Only leaks from inside the runtime's library are suppressed; the engine's own
// are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonoboehm-2.0.so\n";
}
