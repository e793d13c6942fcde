#pragma once
// The script runtime's side of the object model's ScriptingBridge
// (Runtime/Services/ScriptingBridge.h): the pinned handles and wrappers, the class queries, and the
// script-asset queries. The entries that belong to script behaviours (class 114) are not set here:
// the behaviours register them (RegisterMonoBehaviourBridgeEntries, MonoBehaviour.h), and callers
// skip them while null.
//
// RegisterMonoScriptingBridge is called once at start-up by the shell; tests call it in their
// fixtures. The internal calls that the wrappers, the object utilities and the component queries
// implement are in the subsystem's one table (GetMonoInternalCalls, MonoInternalCalls.cpp).

#include "Runtime/Mono/MonoRuntime.h"

struct ScriptingBridge;

// The bridge with this subsystem's entries (behaviour entries null).
ScriptingBridge MakeMonoScriptingBridge();
// SetScriptingBridge with MakeMonoScriptingBridge.
void RegisterMonoScriptingBridge();
// Removes the bridge (SetScriptingBridge with null).
void UnregisterMonoScriptingBridge();
