#pragma once
// The native bodies behind the managed Object, Component, GameObject, Behaviour and MonoBehaviour
// classes that MonoInternalCalls.cpp does not hold: names, cloning, the component shortcuts,
// creation of game objects, layers, tags, activation, search by name and path, added components
// and the enabled flag. InitializeMonoRuntime adds the table beside the subsystem's own.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetObjectInternalCalls();
