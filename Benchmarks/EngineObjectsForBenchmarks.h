#pragma once
// The object model started once for every benchmark that builds scenes, the way the player starts
// it (the shell's StartEngineObjects), whichever benchmark needs it first.

#include "Classes/EngineObjects.h"

inline void EnsureEngineObjectsStarted()
{
    static const bool s_Started = (StartEngineObjects(), true);
    (void)s_Started;
}
