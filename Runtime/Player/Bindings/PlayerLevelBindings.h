#pragma once
// The script side of the player's levels: the internal calls behind the managed
// Application.loadedLevel, loadedLevelName, levelCount, isLoadingLevel, LoadLevel,
// LoadLevelAdditive and LoadLevelAsync (Managed/Engine/Application.Levels.cs), the managed
// AsyncOperation's isDone and progress (AsyncOperation.Progress.cs) and Object.DontDestroyOnLoad
// (Object.DontDestroyOnLoad.cs).
//
// The shell adds the table with AddInternalCallTable before the runtime starts (or at any later
// time: a table added after start-up is registered at once).

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetPlayerLevelInternalCalls();

class AsyncOperation;
// A new managed AsyncOperation (its constructor not run) holding a reference of its own to the
// operation, dropped by its finalizer (InternalDestroy); null when the engine module is not loaded.
MonoObject* WrapAsyncOperation(AsyncOperation* operation);
