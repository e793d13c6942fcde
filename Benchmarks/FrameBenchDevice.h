#pragma once
// The one ES 3.0 device (a 512 x 512 headless llvmpipe surface) that the whole-frame benchmarks draw
// on, made by the forward frame benchmark: one GL context, so that the built-in textures and the
// programs made on it serve every frame row.

#include <string>

class DisplaySurface;
class GfxDeviceGLES30;

struct FrameBenchDevice
{
    DisplaySurface* surface = nullptr;
    GfxDeviceGLES30* device = nullptr;
    int size = 0; // the surface's width and height
};

// Made on first use and kept to process exit; null (the reason in error) when it cannot be made.
const FrameBenchDevice* GetFrameBenchDevice(std::string& error);

// The built-in "Diffuse" shader's first ES 3.0 program (its forward base pass), compiled and
// linked for the raw GLES peers with the engine's attribute slots (0 vertex, 1 normal, 2 first
// texture coordinate); 0 when the text is missing or does not link. The bench device's context
// must be current. The caller deletes the program.
unsigned CompileDiffusePeerProgram();
// The same for the sub-program of the pass of that light mode ("ForwardBase", "ForwardAdd",
// "ShadowCaster") whose keyword list is exactly keywords, as the source writes it (e.g.
// "\"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\""; "" for the one without keywords).
unsigned CompileDiffusePeerProgram(const char* lightMode, const char* keywords);
