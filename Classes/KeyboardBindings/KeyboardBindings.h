#pragma once
// The script side of the on-screen keyboard: the internal calls behind the managed
// TouchScreenKeyboard and iPhoneKeyboard (Managed/Engine/TouchScreenKeyboard.cs). Each managed
// keyboard holds one KeyboardOnScreen (Classes/UI/Keyboard.h) in its first field, made by its
// constructor (which opens the keyboard) and freed by Destroy (which does not hide it).

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

ScriptingInternalCallTable GetKeyboardInternalCalls();
