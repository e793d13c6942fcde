#pragma once
// SetRegisterAllInternalCallsFunction: held and called by orvel_scene (ScriptCreationHelpers.cpp);
// docs/upcalls.md lists who fills it and when.

// The shell's registration of every internal call of the managed API; null removes it.
using RegisterAllInternalCallsFunction = void (*)();
void SetRegisterAllInternalCallsFunction(RegisterAllInternalCallsFunction function);
