#pragma once
// Quillan::GrabPassCalls: held and called by orvel_quillan (Pass.cpp (ApplyGrabPass,
// ReleaseGrabTextures)); docs/upcalls.md lists who fills it and when.

namespace Quillan
{
class TexEnv;

// What a grab pass needs of the camera and the render targets (registered by the layers that own
// them; unregistered, a grab pass grabs nothing). Render textures are opaque here.
struct GrabPassCalls
{
    struct CameraInfo
    {
        float targetRect[4];     // x, y, width, height of the camera's target rectangle, pixels
        float screenViewport[4]; // the camera's screen viewport rectangle
        float projection[16];
        bool hdr = false;
    };
    // False when there is no current camera.
    bool (*getCurrentCamera)(CameraInfo& out) = nullptr;
    // False when the back buffer is the target; otherwise the active render texture's size.
    bool (*getActiveRenderTextureSize)(int& width, int& height) = nullptr;
    // A temporary render texture from the pool (null when none can be had) and its return.
    void* (*getTempBuffer)(int width, int height, int depthFormat, int colorFormat) = nullptr;
    void (*releaseTempBuffer)(void* renderTexture) = nullptr;
    bool (*isAlive)(void* renderTexture) = nullptr;
    // Copies the frame buffer rectangle into the texture and matches its vertical texel-size sign
    // to the device's orientation.
    void (*grabPixels)(void* renderTexture, int x, int y, int width, int height) = nullptr;
    // Sets bilinear filtering and binds the texture to the property in the global sheet; answers
    // that binding.
    TexEnv* (*bindToGlobal)(void* renderTexture, int propertyID) = nullptr;
};
void SetGrabPassCalls(const GrabPassCalls* calls);
} // namespace Quillan
