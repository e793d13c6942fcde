#pragma once
// The script side of the skinned mesh renderer: bones, root bone, quality, shared mesh, update when
// offscreen, local bounds, blend-shape weights and BakeMesh (Managed/Engine/SkinnedMeshRenderer.cs).
// The shell adds the table with AddInternalCallTable before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.SkinnedMeshRenderer::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetSkinnedMeshRendererInternalCalls();
