#pragma once
// The managed Gradient (Managed/Engine/Gradient.cs) and its native gradient: a managed gradient
// owns one Gradient record (Runtime/Core/Gradient.h) through its first field, m_Ptr, made by its
// constructor (internal call Init) and freed by its finalizer (Cleanup). The internal calls move
// keys in and out with the checks of the script API and evaluate the gradient; the script-field
// passes (Serialization/ScriptFieldValues.cpp) copy the record itself.
//
// Every record a managed gradient holds is also listed here, so that the end of the scripting
// runtime, after which no finalizer runs, frees what is left.

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

class Gradient;

// The table ({"OrvelEngine.Gradient::Method", function}); the runtime adds it at start-up, since
// the script-field passes construct managed gradients.
ScriptingInternalCallTable GetGradientInternalCalls();

// The native gradient of a managed OrvelEngine.Gradient; null for null, for an object of another
// class, or while it has none.
Gradient* GetScriptGradientNative(ScriptingObjectPtr wrapper);
// The same, making a default gradient for a managed gradient that has none (null for null or
// another class).
Gradient* GetOrCreateScriptGradientNative(ScriptingObjectPtr wrapper);
// Frees every native gradient still held by a managed one and clears their m_Ptr (the runtime's
// end).
void FreeScriptGradientsHeldByWrappers();
// How many native gradients managed ones hold (tests).
int CountScriptGradientsHeld();
