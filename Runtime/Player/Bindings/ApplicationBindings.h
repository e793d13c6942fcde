#pragma once
// The internal calls behind the managed "Application" class that the player answers itself:
// streaming queries of the build's levels, the player's state and platform, data folders, the
// player settings' web texts, versions, the target frame rate, the log callback, the background
// loading priority, user authorization requests, the deliberate crash of CommitSuicide, and the
// managed "OrvelLogWriter" (the scripts' Console output). The level loads, Quit and the
// screenshot are in their own tables (PlayerLevelBindings.h, InputBindings.h, the shell's
// screenshot bindings); the device queries and URLs in the shell's application bindings.
//
// Queries without their manager answer as an empty player does: no levels, no build version,
// false, "". Application.ExternalCall executes nothing: the text is only logged ("External Call:
// <text>"). The log callback invokes Application.CallLogCallback with each report's message,
// trace and type, on the main thread or, when installed as threaded, on any thread attached to
// the script runtime (a thread the runtime does not know is skipped: calling into it from there
// would crash).
//
// Main thread only, apart from the log callback.

#include <cstdint>

#include "Runtime/Mono/MonoRuntime.h"

// The engine's version as scripts see it.
inline constexpr const char* kOrvelVersion = "4.5.3f3";

// The log callback that SetLogCallbackDefined installs (exposed for tests).
void ApplicationLogCallbackTrampoline(const char* message, const char* trace, int logType);

// The table ({"OrvelEngine.Application::Method", function}, and the log writer's); lives as long
// as the process.
ScriptingInternalCallTable GetApplicationInternalCalls();
