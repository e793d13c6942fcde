#pragma once
// The script side of the immediate-mode GUI's state: the internal calls behind the managed GUI,
// GUIUtility, GUIClip, GUILayoutUtility and GUISettings (Managed/Engine/GUI.State.cs and its
// neighbours). Every body works on the current GUI state (GetGUIState); styles arrive as the
// address of their native record.

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

struct GUIContent;

// The table ({"OrvelEngine.GUI::Method", function} and the other classes); lives as long as the
// process.
ScriptingInternalCallTable GetGUIStateInternalCalls();

// A managed GUIContent as the GUI reads it: one shared temporary record, refilled on every call.
// A null content reports "GUIContent is null. Use GUIContent.none." and reads as empty.
GUIContent& GUIContentFromManagedTemp(ScriptingObjectPtr content);
