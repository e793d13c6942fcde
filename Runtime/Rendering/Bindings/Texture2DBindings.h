#pragma once
// The script side of Texture2D and Cubemap: the internal calls behind the managed Texture2D's
// creation, its LoadImage and its Apply (Managed/Engine/Texture2D.cs), its pixels (one, a block,
// a level as Color32), Resize, EncodeToPNG and ReadPixels (the active target's pixels into the
// texture), and the managed Cubemap's creation, pixels and Apply (Managed/Engine/Cubemap.cs). The
// shell adds the table with AddInternalCallTable before the runtime starts.
//
// Internal_Create makes the texture (under "BaseObject", reset, InitTexture with one image, the
// colour space sRGB unless linear), binds the wrapper and wakes it as made from code; parameters
// the texture refuses raise "Failed to create texture because of invalid parameters." and leave no
// object. LoadImage decodes the bytes (ImageDecoding.h) and answers whether they were an image.
// Apply raises "Texture '%s' is not readable, ..." for a texture scripts may not read; made no
// longer readable, the texture is no longer readable to scripts either, and every pixel call
// raises the same "is not readable" exception. A block whose array does not hold its pixels raises
// ArgumentException. A cubemap takes square power-of-two faces (refused sizes raise as for
// Texture2D and leave no object); a face outside 0..5 raises ArgumentException.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Texture2D::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetTexture2DInternalCalls();
