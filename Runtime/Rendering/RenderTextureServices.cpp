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

// The window rectangle as the device's viewport wants it: rounded, then flipped for devices whose
// screen origin is at the top (the back buffer is the target by then).
bool GetWindowRect(int out[4])
{
    const RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || !IsGfxDevice())
        return false;
    RectInt rect = RoundRectfToRectInt(manager->GetWindowRect());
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
