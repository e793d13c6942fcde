#pragma once
// The script side of materials: the internal calls behind the managed Material (Managed/Engine/
// Material.Properties.cs): making materials from shader source, from a shader or from another
// material, property values by id (texture offsets and scales by name), keywords, the blend of
// two materials and passes for immediate drawing. The shell adds the table with
// AddInternalCallTable before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Material::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetMaterialInternalCalls();
