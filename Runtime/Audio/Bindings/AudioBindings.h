#pragma once
// The script side of sound: the internal calls behind the managed AudioClip, AudioSource and
// Microphone (Managed/Engine). The shell adds the tables with AddInternalCallTable before the
// runtime starts.
//
// A clip or source wrapper resolves to an object of its class; a null or dead one raises a
// NullReferenceException without message. Sample arrays are managed float arrays, read and
// written in place; a null one given to GetData or to the output and spectrum helpers raises a
// NullReferenceException "(null)", and GetData refuses a negative offset with an
// ArgumentException, as SetData does (whose checks come before anything is written: an offset
// outside the clip, "AudioClip.SetData failed; invalid offsetSamples", then a null or empty
// array, "AudioClip.SetData failed; invalid data").

#include "Runtime/Mono/MonoRuntime.h"

// The tables ({"OrvelEngine.Class::Method", function}); they live as long as the process.
ScriptingInternalCallTable GetAudioClipInternalCalls();
ScriptingInternalCallTable GetAudioSourceInternalCalls();
ScriptingInternalCallTable GetMicrophoneInternalCalls();
