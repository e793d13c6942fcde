#pragma once
// RenderTextureCalls: held and called by orvel_textures (RenderTexture.cpp,
// RenderBufferManager.cpp); docs/upcalls.md lists who fills it and when.

// What the render textures need of the layers above them (the render manager's window rectangle,
// the current camera's pixel rectangle, the active colour space), registered by those layers. Null
// entries: a 0 × 0 window, no current camera, gamma colour space.
struct RenderTextureCalls
{
    // The render manager's current viewport (pixels), set as the viewport when the back buffer
    // becomes active.
    bool (*getWindowRect)(int outRect[4]) = nullptr;
    // The current camera's pixel rectangle (x, y, width, height, rounded), false without one.
    bool (*getCurrentCameraPixelRect)(int outRect[4]) = nullptr;
    // True when the project renders in linear colour space.
    bool (*isLinearColorSpace)() = nullptr;
};
// Null restores the defaults.
void SetRenderTextureCalls(const RenderTextureCalls* calls);
const RenderTextureCalls& GetRenderTextureCalls();
