#pragma once
// The internal calls behind the managed "Application" class that the shell's system queries
// answer: OpenURL, systemLanguage and internetReachability (Classes/Device/SystemInfo.h). A URL is
// handed over as one argument and never through a shell; an empty URL, one with control
// characters or one that begins with '-' is refused there (reported), and a null URL is reported
// here. The shell adds the table before the runtime starts.
//
// Main thread only.

#include "Runtime/Mono/MonoRuntime.h"

ScriptingInternalCallTable GetApplicationShellInternalCalls();
