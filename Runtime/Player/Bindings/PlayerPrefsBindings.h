#pragma once
// The internal calls behind the managed "PlayerPrefs" class: one to one onto PlayerPrefs (keys
// folded "@" to "_" there). A null key is reported by PlayerPrefs and reads the default; a null
// default text reads as "".
//
// Main thread only.

#include "Runtime/Mono/MonoRuntime.h"

ScriptingInternalCallTable GetPlayerPrefsInternalCalls();
