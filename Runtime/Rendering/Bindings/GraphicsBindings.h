#pragma once
// The internal calls behind the managed Graphics, GeometryUtility, Screen and QualitySettings
// classes (Managed/Engine/Graphics.cs, GeometryUtility.cs, Screen.cs, QualitySettings.cs); the GL
// class has its own table (GLBindings.h). The shell adds the tables with AddInternalCallTable
// before the runtime starts.
//
// Graphics: DrawTexture (a texture into a GUI pixel rect, DrawGUITexture), Blit (the built-in
// copy) and Internal_BlitMaterial (a material's pass, or all of them; without a material
// "Graphics.Blit: material is null" is reported and nothing drawn). GeometryUtility: the six
// frustum planes of a matrix into an array of at least six planes (ArgumentException for a shorter
// one). Screen: the screen manager's size and orientation (0 and nothing changed before the
// screen exists). QualitySettings: the current level's pixel-light count, the active colour space.

#include <cstdint>

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetGraphicsInternalCalls();

// The draw-texture record as the managed side passes it (by reference): Graphics.cs's
// Internal_DrawTextureArguments, field for field on a 64-bit runtime.
struct ScriptingDrawTextureArguments
{
    float screenRect[4];
    void* texture;
    float sourceRect[4];
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    uint8_t color[4];
    void* material;
};
static_assert(sizeof(ScriptingDrawTextureArguments) == 72, "the managed record's size on a 64-bit runtime");
