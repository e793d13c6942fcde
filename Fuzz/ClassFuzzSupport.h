#pragma once
// The start of the fuzz targets that make engine objects: the runtime started once per process,
// with the classes they need registered and initialised.

#include <initializer_list>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Objects/BaseObject.h"

// Registers each class (its RegisterClassID) on the first call only, after starting the runtime.
inline void StartRuntimeWithClassesForFuzzing(std::initializer_list<void (*)()> registerClassIDs)
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartRuntimeForFuzzing();
    for (void (*registerClassID)() : registerClassIDs)
        registerClassID();
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}
