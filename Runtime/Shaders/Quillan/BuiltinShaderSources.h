#pragma once
// The engine's own shader sources (the .shader files of Resources/Shaders), embedded into the
// library when it is built, in file-name order.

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

// Parses every built-in source for the renderer kind and prints "N built-in shaders parsed, M
// errors" on the console, with a line "  FILE:LINE: message" for each error and warning. Answers
// the number of sources that failed (no parse tree, or errors in the list).
int ParseBuiltinShaders(int rendererKind);
} // namespace Quillan
