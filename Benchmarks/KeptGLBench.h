#pragma once
// The GL set-up of a benchmark file (a type with a bool Create() and a DisplaySurface surface),
// made on first use and kept to process exit on purpose: tearing EGL down from a static destructor
// races the driver's own exit handlers.

#include "Benchmarks/BenchGLContext.h"

// The one set-up of the type with its surface made current, or null when it could not be made (it
// is tried once).
template <class Bench>
Bench* GetKeptGLBench()
{
    static Bench* const bench = [] {
        Bench* made = new Bench();
        if (made->Create())
            return made;
        delete made;
        return static_cast<Bench*>(nullptr);
    }();
    if (bench != nullptr)
        MakeBenchSurfaceCurrent(bench->surface);
    return bench;
}
