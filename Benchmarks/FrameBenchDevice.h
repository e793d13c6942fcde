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
