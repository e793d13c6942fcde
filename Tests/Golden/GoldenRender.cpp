#include "Tests/Golden/GoldenRender.h"

#include "Classes/EngineObjects.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES20.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshVertexBuffers.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cstring>

namespace
{
struct SurfaceSlot
{
    DisplaySurface* surface = nullptr;
    std::string error;
    bool tried = false;
};

DisplaySurface* AcquireSurface(int glesMajorVersion, std::string* error)
{
    static SurfaceSlot slots[2];
    SurfaceSlot& slot = slots[glesMajorVersion == 2 ? 0 : 1];
    if (!slot.tried)
    {
        slot.tried = true;
        // Kept to process exit: tearing EGL down from a static destructor races the driver's own
        // exit handlers.
        DisplaySurface* surface = new DisplaySurface();
        DisplaySurface::Options options;
        options.glesMajorVersion = glesMajorVersion;
        options.width = kGoldenWidth;
        options.height = kGoldenHeight;
        if (surface->Create(options) && surface->GetGLESMajorVersion() == glesMajorVersion)
            slot.surface = surface;
        else
        {
            slot.error = surface->IsCreated() ? "an OpenGL ES " + std::to_string(glesMajorVersion) +
                                                    " context was asked for and another version granted"
                                              : surface->GetError();
            delete surface;
        }
    }
    if (slot.surface == nullptr)
    {
        *error = slot.error;
        return nullptr;
    }
    if (!slot.surface->MakeCurrent())
    {
        *error = "the OpenGL ES " + std::to_string(glesMajorVersion) + " context could not be made current";
        return nullptr;
    }
    return slot.surface;
}

GraphicsCaps s_SavedCaps;
} // namespace

std::string GoldenDeviceName(int glesMajorVersion)
{
    return glesMajorVersion == 2 ? "gles20" : "gles30";
}

void StartGoldenEngineObjects()
{
    StartEngineObjects();
}

void StopGoldenEngineObjects()
{
    StopEngineObjects();
}

bool GoldenRenderer::Begin(int glesMajorVersion, std::string* error)
{
    DisplaySurface* surface = AcquireSurface(glesMajorVersion, error);
    if (surface == nullptr)
        return false;
    surface->BindBackBuffer();
    // The back end makes the shaders' GLSL ES programs; the device itself is made here, on the
    // frame-sized surface.
    RegisterGfxBackEndGLES();
    s_SavedCaps = gGraphicsCaps;
    // The device's program binaries go to the process's private folder, never the user's cache.
    SetProgramBinaryCacheFolderOverride(::testing::TempDir() + "OrvelShaderCache");
    {
        CapturedReports quiet; // the creation lines and the extension list
        if (glesMajorVersion == 2)
            m_Device = CreateGfxDeviceGLES20();
        else
            m_Device = CreateGfxDeviceGLES30();
    }
    if (m_Device == nullptr)
    {
        *error = "the OpenGL ES " + std::to_string(glesMajorVersion) + " device could not be made";
        gGraphicsCaps = s_SavedCaps;
        return false;
    }
    m_Device->SetBackBuffer(surface->GetBackBufferFramebuffer(), kGoldenWidth, kGoldenHeight);
    // As the player's device start-up decides it: whether cameras may draw on the deferred path.
    UpdateDeferredLightingCap(gGraphicsCaps);
    SetGfxDevice(m_Device);
    // The shader runtime and the built-in textures on this device, as the player's graphics
    // start-up makes them.
    Quillan::InitializeQuillanRuntime();
    InitBuiltinTextures();
    InitRenderBufferManager();
    Shader::InstallRuntimeCalls();
    InstallMeshVertexBuffers();
    CreateRenderManager();
    GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, float(kGoldenWidth), float(kGoldenHeight)));
    return true;
}

void GoldenRenderer::End()
{
    if (m_Device == nullptr)
        return;
    DestroyRenderManager();
    ReleaseMeshVertexBuffers();
    // Every shader lets go of this device's programs before the device goes.
    std::vector<Shader*> shaders;
    Shader::UnloadAllParsedShaders(shaders);
    Shader::CleanupErrorShader();
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->Cleanup();
    CleanupRenderBufferManager();
    CleanupBuiltinTextures();
    Quillan::CleanupQuillanRuntime();
    SetGfxDevice(nullptr);
    delete m_Device;
    m_Device = nullptr;
    gGraphicsCaps = s_SavedCaps;
    ShutdownProgramBinaryCache();
    SetProgramBinaryCacheFolderOverride(std::string());
}

GoldenImage GoldenRenderer::RenderFrame(void (*afterCameras)(void*), void* data)
{
    GoldenImage image;
    image.width = kGoldenWidth;
    image.height = kGoldenHeight;
    std::vector<uint8_t> bottomUp(size_t(kGoldenWidth) * kGoldenHeight * 4, 0);
    m_Device->BeginFrame();
    // As the player loop does before rendering: renderers made or activated since enter the scene.
    UpdatePendingRenderers();
    // Cameras drawing into render textures first, as the player loop has them.
    GetRenderManager().RenderOffscreenCameras();
    GetRenderManager().RenderCameras();
    if (afterCameras != nullptr)
        afterCameras(data);
    const bool read = m_Device->ReadPixels(0, 0, kGoldenWidth, kGoldenHeight, bottomUp.data());
    m_Device->EndFrame();
    if (!read)
        return GoldenImage();
    // The frame is read bottom row first; the images are kept top row first, as PNGs store them.
    image.rgba.resize(bottomUp.size());
    const size_t rowBytes = size_t(kGoldenWidth) * 4;
    for (int row = 0; row < kGoldenHeight; ++row)
        std::memcpy(&image.rgba[row * rowBytes], &bottomUp[(kGoldenHeight - 1 - row) * rowBytes], rowBytes);
    return image;
}

RenderTexture* NewFramedRenderTexture(int size, int border, const float frame[4], const float middle[4])
{
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(size, size, 0, kRTFormatARGB32, 0);
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(0, 0, size, size);
    device.Clear(kGfxClearColor, frame, 1.0f, 0);
    device.SetScissorRect(border, border, size - 2 * border, size - 2 * border);
    device.Clear(kGfxClearColor, middle, 1.0f, 0);
    device.DisableScissor();
    RenderTexture::SetActive(nullptr);
    return texture;
}
