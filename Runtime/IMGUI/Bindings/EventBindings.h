#pragma once
// The script side of GUI events: the internal calls behind the managed Event (Managed/Engine/
// Event.Fields.cs). A managed Event holds the address of a native InputEvent in its first field:
// one it owns (made by Init or InitCopy, freed by Cleanup) or one native code owns (InitPtr,
// never freed by it). Types are read through the current GUI state's filters.

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

struct InputEvent;

// The table ({"OrvelEngine.Event::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetEventInternalCalls();

// The record a managed Event holds (null for none or a null object).
InputEvent* GetScriptEventNative(ScriptingObjectPtr event);
// How many records managed Events own right now (tests).
int CountScriptOwnedEvents();
