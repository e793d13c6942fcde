#pragma once
// The script side of shaders: the internal calls behind the managed Shader (Managed/Engine/
// Shader.cs): finding shaders by name, property ids, the global keywords and property values, the
// level-of-detail limits. The shell adds the table with AddInternalCallTable before the runtime
// starts.

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

// The table ({"OrvelEngine.Shader::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetShaderInternalCalls();

// The shader property id of a managed string (-1 for null), as Shader.PropertyToID gives it.
int ScriptingStringToShaderPropertyID(ScriptingStringPtr name);
