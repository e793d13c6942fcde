#pragma once
// The script side of Texture2D: the internal calls behind the managed Texture2D's creation, its
// LoadImage and its Apply (Managed/Engine/Texture2D.cs). The shell adds the table with
// AddInternalCallTable before the runtime starts.
//
// Internal_Create makes the texture (under "BaseObject", reset, InitTexture with one image, the
// colour space sRGB unless linear), binds the wrapper and wakes it as made from code; parameters
// the texture refuses raise "Failed to create texture because of invalid parameters." and leave no
// object. LoadImage decodes the bytes (ImageDecoding.h) and answers whether they were an image.
// Apply raises "Texture '%s' is not readable, ..." for a texture scripts may not read; made no
// longer readable, the texture is no longer readable to scripts either.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Texture2D::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetTexture2DInternalCalls();
