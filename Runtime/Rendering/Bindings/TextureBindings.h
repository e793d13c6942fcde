#pragma once
// The internal calls behind the managed Texture and RenderTexture classes (Managed/Engine/
// Texture.cs, RenderTexture.cs): a texture's size and sampling settings; render textures made by
// scripts (under "BaseObject", marked as made from a script, reset, woken as made from code), their
// size, depth, colour format and sRGB mode while they have no surfaces (afterwards the change is
// reported and the stored value stays), their surfaces made and released, the pool of temporary
// render textures, the active render target and the half-texel offset. Texture2D and Cubemap have
// their table in Texture2DBindings.h.
//
// Depth bits to the depth format: 0 or less none (0), 1 to 16 16-bit depth (1), more depth with
// stencil (2).

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetTextureInternalCalls();

// The depth format of a depth-buffer bit count.
int DepthBitsToDepthFormat(int bits);
