#pragma once
// GfxBackEnd: held and called by orvel_gfx (GfxBackEnd.cpp (InitializeGfxDevice, …),
// GpuProgram.cpp); docs/upcalls.md lists who fills it and when.

#include <string>

class DisplaySurface;
struct GfxDeviceOptions;
class GpuProgram;
class GpuProgramCreation;

struct GfxBackEnd
{
    // Makes the device on a display surface of its own, stores it with SetGfxDevice and lets the
    // capability record decide its deferred-lighting flag; true when a device was made.
    bool (*initializeDevice)(const GfxDeviceOptions& options);
    // Destroys the device made by initializeDevice (and its surface) and clears it.
    void (*cleanupDevice)();
    // The display surface the device draws into (null before start-up or after shut-down).
    DisplaySurface* (*getDisplaySurface)();
    // The program of a GLSL ES text, given without its "!!GLES" or "!!GLES3" prefix.
    GpuProgram* (*createGlslProgram)(const std::string& source, GpuProgramCreation& creation);
    // Gives the display surface a new size and makes it the device's back buffer again; false,
    // the old size kept, for a size the surface cannot take. Null: the size cannot change.
    bool (*resizeDisplaySurface)(int width, int height) = nullptr;
};
// Stores the back end's table (null clears it); the table must outlive its registration.
void SetGfxBackEnd(const GfxBackEnd* backEnd);
// The registered table, or null.
const GfxBackEnd* GetGfxBackEnd();
