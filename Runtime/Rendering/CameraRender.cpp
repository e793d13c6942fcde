// The camera's device work (viewport, matrices, clear), apart from Camera.cpp: the scene's and
// the device's transform-type enumerations share a name, so one file cannot include both.
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ViewportUtility.h"

// --- Per-camera rendering ------------------------------------------------------------------------

void Camera::Render(GfxDevice& device, uint32_t flags)
{
    // A camera without a viewport or clip range to speak of draws nothing (and its matrices would
    // not be finite).
    if (!IsValidToRender())
        return;
    if (m_IsRendering)
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camear.CopyFrom) if you wish to do this.");
        return;
    }
    m_IsRendering = true;
    UpdateVelocity();
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->SetCurrentCamera(this);
    SetupRender(device, flags);
    Clear(device);
    if (manager != nullptr)
    {
        // The render function may destroy the camera (a script destroying its own game object):
        // then nothing of it may be touched afterwards.
        const int instanceID = GetInstanceID();
        manager->InvokeCameraRenderFunction(*this);
        if (Object::IDToPointer(instanceID) != this)
            return;
    }
    m_IsRendering = false;
}

void Camera::SetupRender(GfxDevice& device, uint32_t flags)
{
    // The current viewport keeps the pixel rect's rows from the bottom; the device gets it flipped
    // where its rows count from the top (never on the OpenGL ES devices).
    const RectInt viewport = RoundRectfToRectInt(GetScreenViewportRect(false));
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentViewport(viewport);
    if ((flags & kCameraRenderSetupViewport) != 0)
    {
        RectInt deviceViewport = viewport;
        FlipScreenRectVertically(device, deviceViewport);
        device.SetViewport(deviceViewport.x, deviceViewport.y, deviceViewport.width, deviceViewport.height);
    }
    device.SetProjectionMatrix(GetProjectionMatrix().GetPtr());
    device.SetViewMatrix(GetWorldToCameraMatrix().GetPtr());
    SetCameraWorldClipPlanes(device);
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
    // A clear ignores the viewport: the scissor keeps it inside the camera's rect, flipped as the
    // viewport is.
    RectInt rect = RoundRectfToRectInt(GetScreenViewportRect(false));
    if (rect.width <= 0 || rect.height <= 0)
        return;
    FlipScreenRectVertically(device, rect);
    const float color[4] = {m_BackGroundColor.r, m_BackGroundColor.g, m_BackGroundColor.b, m_BackGroundColor.a};
    device.SetScissorRect(rect.x, rect.y, rect.width, rect.height);
    device.Clear(flags, color, 1.0f, 0);
    device.DisableScissor();
}

