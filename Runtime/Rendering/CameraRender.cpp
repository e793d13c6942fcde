// The camera's device work (viewport, matrices, clear), apart from Camera.cpp: the scene's and
// the device's transform-type enumerations share a name, so one file cannot include both.
#include "Runtime/Rendering/Camera.h"

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/RenderManager.h"

// --- Per-camera rendering ------------------------------------------------------------------------

void Camera::SetupRender(GfxDevice& device)
{
    const RectInt viewport = RoundRectfToRectInt(GetScreenViewportRect(false));
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentViewport(viewport);
    // The device takes rows from the bottom, as the pixel rect counts them: no flip.
    device.SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    device.SetProjectionMatrix(GetProjectionMatrix().GetPtr());
    device.SetViewMatrix(GetWorldToCameraMatrix().GetPtr());
}

void Camera::Clear(GfxDevice& device, bool colorOnly)
{
    uint32_t flags = 0;
    switch (m_ClearFlags)
    {
    case kCameraClearSkybox:
    case kCameraClearSolidColor: flags = colorOnly ? uint32_t{kGfxClearColor} : uint32_t{kGfxClearColor | kGfxClearDepth}; break;
    case kCameraClearDepth: flags = colorOnly ? 0u : uint32_t{kGfxClearDepth}; break;
    default: break;
    }
    if (flags == 0)
        return;
    // A clear ignores the viewport: the scissor keeps it inside the camera's rect.
    const RectInt rect = RoundRectfToRectInt(GetScreenViewportRect(false));
    if (rect.width <= 0 || rect.height <= 0)
        return;
    const float color[4] = {m_BackGroundColor.r, m_BackGroundColor.g, m_BackGroundColor.b, m_BackGroundColor.a};
    device.SetScissorRect(rect.x, rect.y, rect.width, rect.height);
    device.Clear(flags, color, 1.0f, 0);
    device.DisableScissor();
}

