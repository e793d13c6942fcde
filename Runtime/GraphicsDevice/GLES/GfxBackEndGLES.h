#pragma once
// The OpenGL ES back end's registration: its table for the device interface (GfxBackEnd.h), which
// makes the process's device (OpenGL ES 3.0 with a fall-back to 2.0, or the version asked for) on a
// headless display surface, destroys both at shut-down, and makes the GLSL ES programs
// (GlslGpuProgramGLES). Whoever creates the device calls RegisterGfxBackEndGLES first (the
// shell's graphics start-up, orvel-gfxinfo, the tests); calling it again changes nothing.

void RegisterGfxBackEndGLES();
