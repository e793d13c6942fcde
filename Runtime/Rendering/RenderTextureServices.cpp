#include "Runtime/Rendering/RenderTextureServices.h"

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cstdint>
#include <cstring>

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


// --- Grab passes ---
// The shader runtime keeps the grab textures across the passes of a camera's render and may hold
// one whose texture was destroyed meanwhile (the pool cleaned up, the render textures released).
// Its handle is therefore the texture's instance id, never its address: every call finds the
// texture again by id, and a destroyed one is simply not found.
void* GrabHandleOf(const RenderTexture* texture)
{
    return texture != nullptr ? reinterpret_cast<void*>(static_cast<intptr_t>(texture->GetInstanceID())) : nullptr;
}

RenderTexture* GrabTextureOf(void* handle)
{
    const int instanceID = static_cast<int>(reinterpret_cast<intptr_t>(handle));
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), RenderTexture::kClassID)
               ? static_cast<RenderTexture*>(object)
               : nullptr;
}

bool GetGrabCamera(Quillan::GrabPassCalls::CameraInfo& out)
{
    const RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    const Rectf target = camera->GetCameraTargetRect();
    const float targetRect[4] = {target.x, target.y, target.width, target.height};
    std::memcpy(out.targetRect, targetRect, sizeof(targetRect));
    const Rectf viewport = camera->GetScreenViewportRect();
    const float screenViewport[4] = {viewport.x, viewport.y, viewport.width, viewport.height};
    std::memcpy(out.screenViewport, screenViewport, sizeof(screenViewport));
    std::memcpy(out.projection, camera->GetProjectionMatrix().GetPtr(), sizeof(out.projection));
    out.hdr = camera->GetUsingHDR();
    return true;
}

bool GetActiveRenderTextureSize(int& width, int& height)
{
    const RenderTexture* active = RenderTexture::GetActive();
    if (active == nullptr)
        return false;
    width = active->GetWidth();
    height = active->GetHeight();
    return true;
}

void* GetGrabTempBuffer(int width, int height, int depthFormat, int colorFormat)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    return pool != nullptr ? GrabHandleOf(pool->GetTempBuffer(width, height, depthFormat, colorFormat, 0)) : nullptr;
}

void ReleaseGrabTempBuffer(void* handle)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (RenderTexture* texture = GrabTextureOf(handle); texture != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(texture);
}

bool IsGrabTextureAlive(void* handle) { return GrabTextureOf(handle) != nullptr; }

void GrabIntoTexture(void* handle, int x, int y, int width, int height)
{
    RenderTexture* texture = GrabTextureOf(handle);
    if (texture == nullptr || !IsGfxDevice())
        return;
    texture->GrabPixels(x, y, width, height);
    // Grabbed while drawing into a texture (the projection flipped), the picture lies as textures
    // are sampled; grabbed from the back buffer of a device whose targets run top-down, it is
    // upside down, which the negative texel height tells shaders.
    texture->CorrectVerticalTexelSize(GetGfxDevice().GetInvertProjectionMatrix());
}

Quillan::TexEnv* BindGrabToGlobal(void* handle, int propertyID)
{
    RenderTexture* texture = GrabTextureOf(handle);
    Quillan::PropertySheet* sheet = Quillan::PropertySheet::GetGlobal();
    if (texture == nullptr || sheet == nullptr)
        return nullptr;
    texture->SetFilterMode(1); // bilinear
    texture->SetGlobalShaderProperty(FastPropertyName::GetName(propertyID));
    return sheet->GetTexEnv(propertyID);
}

// Kept for as long as it is registered: the shader runtime holds the table's address.
Quillan::GrabPassCalls MakeGrabPassCalls()
{
    Quillan::GrabPassCalls calls;
    calls.getCurrentCamera = &GetGrabCamera;
    calls.getActiveRenderTextureSize = &GetActiveRenderTextureSize;
    calls.getTempBuffer = &GetGrabTempBuffer;
    calls.releaseTempBuffer = &ReleaseGrabTempBuffer;
    calls.isAlive = &IsGrabTextureAlive;
    calls.grabPixels = &GrabIntoTexture;
    calls.bindToGlobal = &BindGrabToGlobal;
    return calls;
}
const Quillan::GrabPassCalls s_RenderingGrabPassCalls = MakeGrabPassCalls();

// The device's answer for the active colour space: textures and targets read and write sRGB.
bool DeviceReadsAndWritesSRGB() { return gGraphicsCaps.srgbTextures; }
} // namespace

void InstallRenderTextureServices()
{
    RenderTextureCalls calls;
    calls.getWindowRect = &GetWindowRect;
    calls.getCurrentCameraPixelRect = &GetCurrentCameraPixelRect;
    calls.isLinearColorSpace = &IsActiveColorSpaceLinear;
    SetRenderTextureCalls(&calls);
    Quillan::SetGrabPassCalls(&s_RenderingGrabPassCalls);

    ColorSpaceSources sources;
    if (const ColorSpaceSources* current = GetColorSpaceSources())
        sources = *current;
    sources.deviceHasSRGBReadWrite = &DeviceReadsAndWritesSRGB;
    SetColorSpaceSources(&sources);
}

void RemoveRenderTextureServices()
{
    // Grab textures still held go back to the pool while the calls that return them are there.
    Quillan::ReleaseGrabTextures();
    Quillan::SetGrabPassCalls(nullptr);
    SetRenderTextureCalls(nullptr);
    if (const ColorSpaceSources* current = GetColorSpaceSources();
        current != nullptr && current->deviceHasSRGBReadWrite == &DeviceReadsAndWritesSRGB)
    {
        ColorSpaceSources sources = *current;
        sources.deviceHasSRGBReadWrite = nullptr;
        SetColorSpaceSources(&sources);
    }
}
