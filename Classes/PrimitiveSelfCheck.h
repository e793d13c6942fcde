#pragma once
// The player's primitive check: makes the six ready-made game objects, checks what each holds and
// destroys them again. Needs the built-in resource file (meshes and the default shader) remapped.

// Prints one line per primitive and a summary; returns 0 when every check passed, else 1.
int RunPrimitiveSelfCheck();
