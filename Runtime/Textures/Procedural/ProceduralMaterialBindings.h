#pragma once
// The script side of procedural materials: the internal calls behind the managed
// ProceduralMaterial (Managed/Engine/ProceduralMaterial.cs). The shell adds the table with
// AddInternalCallTable before the runtime starts.
//
// A wrapper that resolves to no procedural material raises a NullReferenceException without
// message; a null input name is treated as a name no input has. Set calls go through the
// procedural system (ProceduralMaterial::SetInputQueued): a linked material shows the new value
// after its next RebuildTextures; values are clamped to the input's range.

#include "Runtime/Mono/MonoRuntime.h"

// {"OrvelEngine.ProceduralMaterial::<Method>", function}; lives as long as the process.
ScriptingInternalCallTable GetProceduralMaterialInternalCalls();
