#pragma once
// The internal calls behind the managed GL class (Managed/Engine/GL.cs): immediate-mode drawing on
// the process's device (Begin with the script mode, vertices, colours and texture coordinates, End
// draws), the 0..1 orthographic projection of LoadOrtho, and saving and restoring the device's
// world, view and projection matrices on three matrix stacks (MatrixStack.h) that this file owns.
//
// Script modes and the device's primitive kinds: 1 lines -> lines, 4 triangles -> triangles,
// 5 triangle strip -> triangle strip, 7 quads -> quads; another mode raises OrvelException
// "Invalid mode for GL.Begin" and starts nothing. A 16th PushMatrix without a pop reports "Matrix
// stack full depth reached" once for each stack and saves nothing; a PopMatrix with nothing saved
// reports "Matrix stack empty" for each stack and restores the matrices of the outermost push
// (the identity when nothing was ever pushed).
//
// Immediate-mode geometry is drawn with the pass a script set (Material.SetPass) as long as nothing
// else was applied since; otherwise Begin applies the default pass: the vertices' colours blended by
// their alpha, depth-tested, not written to depth, both faces.

#include "Runtime/Mono/MonoRuntime.h"

class MatrixStack;

// The table ({"OrvelEngine.GL::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetGLInternalCalls();

// Destroys the default pass's material and shader (made again when next needed).
void DestroyGLImmediateModeMaterial();

// The device primitive kind of a script mode, -1 for a mode GL.Begin refuses.
int GLModeToPrimitive(int mode);

// The three stacks (world, view, projection), for tests.
MatrixStack& GetGLWorldMatrixStack();
MatrixStack& GetGLViewMatrixStack();
MatrixStack& GetGLProjectionMatrixStack();
