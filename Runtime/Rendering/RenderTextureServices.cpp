#include "Runtime/Rendering/RenderTextureServices.h"

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
void ToArray(const RectInt& rect, int out[4])
{
    out[0] = rect.x;
    out[1] = rect.y;
    out[2] = rect.width;
    out[3] = rect.height;
}

// The viewport the back buffer gets back when it becomes the target again: the render manager's
// current viewport (the rendering camera's pixel rect, so that a camera drawn in an inset returns
// to its inset after drawing into a texture, not to the whole window), flipped for devices whose
// screen origin is at the top.
bool GetWindowRect(int out[4])
{
    const RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || !IsGfxDevice())
        return false;
    RectInt rect = manager->GetCurrentViewport();
    FlipScreenRectVertically(GetGfxDevice(), rect);
    ToArray(rect, out);
    return true;
}

bool GetCurrentCameraPixelRect(int out[4])
{
    const RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    ToArray(RoundRectfToRectInt(camera->GetScreenViewportRect(true)), out);
    return true;
}

bool IsLinearColorSpace() { return GetActiveColorSpace() == kLinearColorSpace; }
} // namespace

void InstallRenderTextureServices()
{
    RenderTextureCalls calls;
    calls.getWindowRect = &GetWindowRect;
    calls.getCurrentCameraPixelRect = &GetCurrentCameraPixelRect;
    calls.isLinearColorSpace = &IsLinearColorSpace;
    SetRenderTextureCalls(&calls);
}

void RemoveRenderTextureServices() { SetRenderTextureCalls(nullptr); }
