#pragma once
// The scenes' frame: a headless OpenGL ES context of the frame's size per ES version (made on first
// use and kept to process exit, as making an EGL context costs more than a scene), the engine's
// device of that version on it, the render manager on a window of the frame's size, and the
// frame rendered by the render manager's camera loop and read back with the device's ReadPixels.
//
// A frame depends on nothing but the scene: no time manager is set (the built-in time values are
// those of time zero), nothing random is drawn, and the scenes are built the same way every time.

#include "Tests/Golden/GoldenImage.h"

#include <string>

class GfxDeviceGLES;

constexpr int kGoldenWidth = 128;
constexpr int kGoldenHeight = 128;

// The name a device's references carry ("gles30", "gles20").
std::string GoldenDeviceName(int glesMajorVersion);

// Every engine class registered and the object model started once for the program (its
// environment), stopped at its end.
void StartGoldenEngineObjects();
void StopGoldenEngineObjects();

class RenderTexture;
// A size x size temporary render texture of one colour with a frame of another, border pixels
// wide; null when none could be had. The caller releases it to the render buffer manager.
RenderTexture* NewFramedRenderTexture(int size, int border, const float frame[4], const float middle[4]);

class GoldenRenderer
{
public:
    // Makes the context current, the device, the render manager and the shader runtime on the
    // device; false with error when either cannot be made.
    bool Begin(int glesMajorVersion, std::string* error);
    // Unloads every shader's programs, then destroys the shader runtime, the render manager and the
    // device; the process's device is none again.
    void End();
    ~GoldenRenderer() { End(); }

    // One frame: begun on the device, every on-screen camera rendered, read back, ended.
    // afterCameras (with data) draws over the cameras' picture before it is read back, as a
    // camera's post-render step does.
    GoldenImage RenderFrame(void (*afterCameras)(void*) = nullptr, void* data = nullptr);
    GfxDeviceGLES& Device() { return *m_Device; }

private:
    GfxDeviceGLES* m_Device = nullptr;
};
