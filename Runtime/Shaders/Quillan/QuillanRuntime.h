#pragma once
// The process-wide state of the shader language's runtime and the calls it makes into the layers
// above it (the shader asset, the textures, the camera and render targets). Those layers register
// their tables at start-up; a table that is not registered is a null holder that callers skip:
// no texture user lists, no default textures (id 0), no other shaders found by name, no grab.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "Runtime/Services/QuillanShaderAssetCalls.h"
#include "Runtime/Services/QuillanTextureCalls.h"

class Texture;

namespace Quillan
{
class Pass;
class ParsedShader;
class TexEnv;

// --- Start-up and shut-down ---
// Idempotent: the first call sets the global maximum LOD to 2147483647, creates the global
// property sheet and the six default texture environments. Called by the engine's graphics
// initialisation and by every shader asset's construction.
void InitializeQuillanRuntime();
bool IsQuillanRuntimeInitialized();
// Releases the global sheet and the default texture environments, clears the property, tag and
// keyword names, the current shader name and the parser's queue. The next InitializeQuillanRuntime
// starts afresh (tests rely on this).
void CleanupQuillanRuntime();

// The largest LOD a subshader may have to take part in the choice of subshaders.
int GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int lod);

// The name of the shader being parsed or built, used in messages (the parser sets it from the
// shader's header; the shader asset saves and restores it around look-ups of other shaders).
void SetCurrentShaderName(const std::string& name);

// The scene's fog mode, for passes whose fog mode is -1 (follow the scene): 0 off, 1 linear, 2
// exponential, 3 exponential squared. Set every frame by the render settings; 0 until then.
int GetSceneFogMode();
void SetSceneFogMode(int mode);

// --- The shader asset (its calls: Runtime/Services/QuillanShaderAssetCalls.h) ---

// What the build of one shader needs of its shader asset: other shaders found by name for
// fallbacks, dependencies and UsePass (parsed on demand, and recorded in the asset's dependency
// list). Implemented by the shader asset; tests give their own.
class ShaderLookup
{
public:
    virtual ~ShaderLookup() = default;
    // The parsed shader of the shader of that name, or null when none is found or it has none.
    virtual const ParsedShader* FindShaderForParsing(const std::string& name) = 0;
    // Called by the build of a shader that is not baked before it looks anything up: the
    // dependency list is rebuilt from the shaders found.
    virtual void ClearDependencies() {}
};

// --- Textures: their calls are in Runtime/Services/QuillanTextureCalls.h ---
} // namespace Quillan
