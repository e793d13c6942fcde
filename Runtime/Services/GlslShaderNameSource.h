#pragma once
// SetGlslShaderNameSource: held and called by orvel_gfx_gles (GlslGpuProgramGLES.cpp);
// docs/upcalls.md lists who fills it and when.

// The name of the shader being loaded, for the creation messages; the shader loader registers
// it. Null (the default) gives "".
using GlslShaderNameSource = const char* (*)();
void SetGlslShaderNameSource(GlslShaderNameSource source);
