#pragma once
// The engine's own shader sources (the .shader files of Resources/Shaders), embedded into the
// library when it is built, in file-name order. The data builder stores them in the built-in
// resource file; the player builds them from there (Classes/GraphicsStartup.h reports them).

#include <cstddef>
#include <span>

namespace Quillan
{
struct BuiltinShaderSource
{
    const char* fileName; // "Internal-ErrorShader.shader"
    const char* text;     // NUL-terminated; length bytes long
    size_t length;
};

std::span<const BuiltinShaderSource> GetBuiltinShaderSources();
} // namespace Quillan
