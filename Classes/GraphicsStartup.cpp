#include "Classes/GraphicsStartup.h"

#include "Classes/Screenshot/Screenshot.h"
#include "Classes/ScreenManager/ScreenManagerLinux.h"
#include "Classes/DemoAnimatorReport.h"
#include "Classes/DemoAvatarReport.h"
#include "Classes/DemoControllerReport.h"
#include "Classes/DemoDanceReport.h"
#include "Classes/DemoMeshReport.h"
#include "Classes/EngineRegistration.h"
#include "Classes/SpriteAtlasReport.h"
#include "Classes/StageEffectsReport.h"
#include "Classes/StageLightReport.h"

#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Classes/Orvel/ShellState.h"
#include "Classes/OrvelAppController.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexBuffers.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The frame statistics summed over the run: the loop resets the device's own at the end of every
// frame, so they are taken after each present.
struct RunStatistics
{
    long frames = 0;
    long long drawCalls = 0;
    long long triangles = 0;
    long long vertices = 0;
};
RunStatistics s_RunStatistics;

// The first frame tells, per camera, how many of the scene's renderers its culling kept, its render
// path and the effects it draws over the stage (StageEffectsReport.h).
bool s_FirstFrameReported = false;
// Which reports the frames print (--report first-frame, --report frames).
bool s_FirstFrameReport = false;
bool s_FramesReport = false;
int s_FirstFrameCameras = 0;
std::vector<int> s_FirstFrameCameraIDs; // in render order, for the lines told after the renders

void ReportFirstFrameCamera(Camera& camera, const CullResults& results)
{
    const RendererScene* scene = GetRendererScene();
    const int registered = scene != nullptr ? scene->GetNodeCount() : 0;
    ++s_FirstFrameCameras;
    PrintToConsole("Orvel player: camera \"%s\" (depth %g): %d of %d renderers visible in the first frame\n",
                   camera.GetName(), camera.GetDepth(), static_cast<int>(results.nodes.size()), registered);
    ReportDeferredCamera(camera, results);
    ReportStageProjectors(camera, results);
    s_FirstFrameCameraIDs.push_back(camera.GetInstanceID());
}

// After each camera render: the first frame's culling line, and every frame the lights chosen for
// the dancer.
void ReportCameraRender(Camera& camera, const CullResults& results, void*)
{
    if (!s_FirstFrameReported && s_FirstFrameReport)
        ReportFirstFrameCamera(camera, results);
    if (s_FramesReport)
        ReportDancerLights(camera, results, static_cast<int>(s_RunStatistics.frames + 1));
}

void (*s_PresentOverlay)() = nullptr;
bool (*s_RedrawPausedFrame)() = nullptr;

// A frame the shell runs outside the display link is not presented: it is neither captured nor
// counted, and the displays show the previous one.
bool CanPresent() { return IsGfxDevice() && !GetShellState().presentSuppressed && !GetShellState().resigned; }

void PresentAndCount()
{
    if (!CanPresent())
        return;
    GfxDevice& device = GetGfxDevice();
    CaptureScreenshotAtPresent(s_RunStatistics.frames + 1, s_PresentOverlay);
    device.Present();
    const GfxDeviceStats& stats = device.GetFrameStats();
    ++s_RunStatistics.frames;
    s_RunStatistics.drawCalls += stats.drawCalls;
    s_RunStatistics.triangles += stats.triangles;
    s_RunStatistics.vertices += stats.vertices;
}

// Each call tolerates a missing device, so a loop run before the device exists (or after it is
// gone) does what it would without graphics.
void InstallPlayerLoopDeviceCalls()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.deviceIsValidState = [] { return !IsGfxDevice() || GetGfxDevice().IsValidState(); };
    loop.deviceHandleInvalidState = [] { return IsGfxDevice() && GetGfxDevice().HandleInvalidState(); };
    loop.deviceIsPresentExternal = [] { return !IsGfxDevice() || GetGfxDevice().IsPresentExternal(); };
    loop.deviceResetFrameStats = [] {
        if (IsGfxDevice())
            GetGfxDevice().ResetFrameStats();
    };
    loop.deviceIsInsideFrame = [] { return IsGfxDevice() && GetGfxDevice().IsInsideFrame(); };
    // Beginning a frame binds the display's back buffer and clears it.
    loop.deviceBeginFrame = [] {
        if (IsGfxDevice())
            GetGfxDevice().BeginFrame();
    };
    loop.deviceEndFrame = [] {
        if (IsGfxDevice())
            GetGfxDevice().EndFrame();
    };
    loop.devicePresent = &PresentAndCount;
    // Temporary render textures that nobody took for that many frames are destroyed.
    loop.garbageCollectRenderTextures = [](int unusedFrames) {
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->GarbageCollect(unusedFrames);
    };
    // The renderer scene's frame: visibility bookkeeping at the start, the queued bounds before the
    // cameras, the one-frame renderers released after them.
    loop.notifyRendererVisibilityChanges = [] {
        if (RendererScene* scene = GetRendererScene())
            scene->NotifyVisibilityChanges();
    };
    loop.updatePendingRenderers = &UpdatePendingRenderers;
    // After all cameras: the one-frame renderers go, and shaders that had to draw with the error
    // shader's programs this frame are switched to the error shader for good.
    loop.clearIntermediateRenderers = [] {
        if (RendererScene* scene = GetRendererScene())
            scene->ClearIntermediateRenderers();
        Shader::SwitchFailedShadersToErrorShader();
    };
    // The cameras render on the drawable's whole size, told to the render manager when it changes
    // (the off-screen cameras come first in the frame).
    loop.renderOffscreenCameras = [] {
        RenderManager* manager = GetRenderManagerPtr();
        if (manager == nullptr)
            return;
        if (DisplaySurface* surface = GetGfxDisplaySurface())
        {
            const Rectf window(0.0f, 0.0f, static_cast<float>(surface->GetWidth()), static_cast<float>(surface->GetHeight()));
            if (manager->GetWindowRect() != window)
                manager->SetWindowRect(window);
        }
        // The cameras drawing into textures (the monitor feed) are told by the reports too.
        manager->SetCameraRenderFunction(&ReportCameraRender, nullptr);
        manager->RenderOffscreenCameras();
        manager->SetCameraRenderFunction(nullptr, nullptr);
    };
    loop.renderCameras = [] {
        RenderManager* manager = GetRenderManagerPtr();
        if (manager == nullptr)
            return;
        manager->SetCameraRenderFunction(&ReportCameraRender, nullptr);
        manager->RenderCameras();
        manager->SetCameraRenderFunction(nullptr, nullptr);
        if (!s_FirstFrameReported && !s_FirstFrameReport)
            s_FirstFrameReported = true;
        if (!s_FirstFrameReported)
        {
            if (s_FirstFrameCameras == 0)
                PrintToConsole("Orvel player: no camera rendered the first frame\n");
            ReportShadowCastingLights();
            ReportDemoMeshes();
            ReportSpriteAtlases();
            ReportDemoAvatars();
            ReportDemoDances();
            ReportDemoControllers();
            ReportDemoAnimatorBindings();
            for (int instanceID : s_FirstFrameCameraIDs)
                if (auto* camera = dynamic_cast<Camera*>(Object::IDToPointer(instanceID)))
                    ReportStageOverlays(*camera);
            s_FirstFrameCameraIDs.clear();
            s_FirstFrameReported = true;
        }
        // Each second the dancer's state, parameter and root, and the legacy stage animations.
        if (s_FramesReport)
            ReportDemoAnimations(static_cast<int>(s_RunStatistics.frames + 1));
    };
}

void RemovePlayerLoopDeviceCalls()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.deviceIsValidState = nullptr;
    loop.deviceHandleInvalidState = nullptr;
    loop.deviceIsPresentExternal = nullptr;
    loop.deviceResetFrameStats = nullptr;
    loop.deviceIsInsideFrame = nullptr;
    loop.deviceBeginFrame = nullptr;
    loop.deviceEndFrame = nullptr;
    loop.devicePresent = nullptr;
    loop.garbageCollectRenderTextures = nullptr;
    loop.notifyRendererVisibilityChanges = nullptr;
    loop.updatePendingRenderers = nullptr;
    loop.clearIntermediateRenderers = nullptr;
    loop.renderOffscreenCameras = nullptr;
    loop.renderCameras = nullptr;
}
} // namespace

bool StartGraphicsDevice(const GfxDeviceOptions* options)
{
    // The device's client frame timing runs on the engine's clock.
    SetGfxTimeSource(&GetTimeSinceStartup);
    // The player's device is the OpenGL ES back end's.
    RegisterGfxBackEndGLES();
    if (!(options != nullptr ? InitializeGfxDevice(*options) : InitializeGfxDevice()))
        return false;
    // The devices' present ends with the shell's (the displays, the window's overlay).
    GfxDeviceGLES::SetPresentCallback([](GfxDeviceGLES&) { OrvelPresentFrame(); });
    InstallPlayerLoopDeviceCalls();
    return true;
}

void SetPlayerReports(bool firstFrame, bool frames)
{
    s_FirstFrameReport = firstFrame;
    s_FramesReport = frames;
}

bool IsFramesReportOn() { return s_FramesReport; }

long GetPresentedFrameCount() { return s_RunStatistics.frames; }

namespace
{
// The engine's graphics initialisation: the shader runtime's globals, the built-in textures on the
// new device (and the textures' side of the runtime), and the calls of the shader asset.
void InitializeShaderRuntime()
{
    Quillan::InitializeQuillanRuntime();
    InitBuiltinTextures();
    // The shaders' runtime calls, the meshes' device buffers and the deferred loop's light volumes.
    RegisterShaderRuntimeServices();
}

// Once the built-in resources are known: the error shader, built for the device. A missing one is
// reported by the resource look-up; shaders that fail then have nothing to draw with.
void LoadErrorShader()
{
    if (Shader::GetErrorShader() == nullptr)
        PrintToConsole("Orvel player: the error shader '%s' is missing; shaders that fail will not draw\n",
                       kErrorShaderResourceName);
}

// The reverse of the start-up, while the device still exists: every shader lets go of its device
// programs (a shader still alive parses again on its next use), then the shared error parsed
// shader, the built-in textures and the runtime's globals go.
void CleanupShaderRuntime()
{
    ReleaseMeshVertexBuffers();
    std::vector<Shader*> shaders;
    Shader::UnloadAllParsedShaders(shaders);
    Shader::CleanupErrorShader();
    CleanupBuiltinTextures();
    Quillan::CleanupQuillanRuntime();
}
} // namespace

namespace
{
std::string DescribeShader(Shader& shader)
{
    const Quillan::ParsedShader* parsed = shader.GetParsedShader();
    // The error shader draws with the shared error parsed shader, which is its own.
    const bool isErrorShader = &shader == Shader::GetErrorShader();
    if ((!shader.IsSupported() && !isErrorShader) || parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return "-> error shader";
    const Quillan::SubShader& active = parsed->GetActiveSubShader();
    std::string passes;
    for (int i = 0; i < active.GetPassCount(); ++i)
    {
        const std::string& name = active.GetPass(i)->GetName();
        passes += (i > 0 ? ", " : "") + (name.empty() ? std::string("(unnamed)") : name);
    }
    return FormatString("subshader %d of %d, %d pass%s [%s]; path subshaders vertex-lit %d, lightmapped %d, forward %d, "
                        "deferred %d%s",
                        parsed->GetActiveSubShaderIndex(), parsed->GetSubShaderCount(), active.GetPassCount(),
                        active.GetPassCount() == 1 ? "" : "es", passes.c_str(),
                        parsed->GetPathSubShader(Quillan::kRenderPathVertexLit),
                        parsed->GetPathSubShader(Quillan::kRenderPathVertexLitLightmapped),
                        parsed->GetPathSubShader(Quillan::kRenderPathForward),
                        parsed->GetPathSubShader(Quillan::kRenderPathDeferred), isErrorShader ? " (the error shader)" : "");
}
} // namespace

void PrintBuiltinShaders()
{
    // The shaders the script mapper names, loaded from the built-in resource file as any asset is
    // (and built for this device by their load); by name, so that the lines keep their order.
    std::vector<std::pair<std::string, Shader*>> shaders;
    std::vector<int> made;
    if (const ScriptMapper* mapper = GetScriptMapper())
    {
        for (const auto& [reference, name] : mapper->GetShaders().m_ObjectToName)
        {
            if (Shader* shader = reference.Get())
                shaders.push_back({name, shader});
            else
                PrintToConsole("Orvel player: shader \"%s\" could not be loaded\n", name.c_str());
        }
    }
    else
    {
        // Without the data's mapper the embedded sources are built here, then let go.
        for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
        {
            auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemResource, kCreationModeMainThread));
            if (shader == nullptr)
                break;
            shader->Reset();
            shader->SetScript(std::string(source.text, source.length), true);
            made.push_back(shader->GetInstanceID());
            shaders.push_back({shader->GetName(), shader});
        }
    }
    std::sort(shaders.begin(), shaders.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    int fellBack = 0;
    for (const auto& [name, shader] : shaders)
    {
        fellBack += shader->IsSupported() || shader == Shader::GetErrorShader() ? 0 : 1;
        PrintToConsole("Orvel player: shader \"%s\": %s\n", name.c_str(), DescribeShader(*shader).c_str());
    }
    PrintToConsole("Orvel player: %d built-in shaders built for the device, %d fell back to the error shader\n",
                   static_cast<int>(shaders.size()), fellBack);
    for (int id : made)
        Object::DestroyByInstanceID(id);
}

void FillGraphicsEngineServices(PlayerEngineServices& services)
{
    // The pool of temporary render textures lives from the engine's start to its shut-down, which
    // destroys every texture it holds while the device still exists.
    services.createRenderBufferManager = &InitRenderBufferManager;
    services.destroyRenderBufferManager = [] {
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
        {
            PrintToConsoleAbout(kConsoleTopicDetail, "Orvel player: temporary render textures: %d made, %d requests answered from the pool, %d taken and "
                           "%d free at exit\n",
                           manager->GetCreatedCount(), manager->GetReusedCount(), manager->GetTakenCount(), manager->GetFreeCount());
            manager->Cleanup();
        }
        CleanupRenderBufferManager();
    };
    // The screen: the Linux screen manager over the drawing surface, with its player-loop calls.
    services.createScreenManager = [] {
        InstallScreenManagerLinux();
        InitScreenManager();
    };
    services.destroyScreenManager = [] {
        ReleaseScreenManager();
        GetPlayerLoopServices().applyPendingResolution = nullptr;
        GetPlayerLoopServices().getScreenSize = nullptr;
    };
    services.releaseAllRenderTextures = [] {
        if (IsGfxDevice())
            RenderTexture::ReleaseAll();
    };
    services.initializeShaderRuntime = &InitializeShaderRuntime;
    services.loadErrorShader = &LoadErrorShader;
    services.cleanupShaderRuntime = &CleanupShaderRuntime;
    services.checkGpuSupported = &CheckGpuSupported;
    services.hasGraphicsDevice = &IsGfxDevice;
    services.finishRendering = [] {
        if (IsGfxDevice())
            GetGfxDevice().FinishRendering();
    };
}

void FillRenderTextureLevelServices(PlayerLevelServices& services)
{
    // A loaded level starts without the previous one's free temporary textures.
    services.clearTextAndRenderTextureCaches = [] {
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->GarbageCollect(0);
    };
}

long long GetPresentedDrawCalls() { return s_RunStatistics.drawCalls; }

long long GetPresentedTriangles() { return s_RunStatistics.triangles; }

void StopGraphicsDevice()
{
    if (IsGfxDevice())
        PrintToConsole("Orvel player: the device presented %ld frames: %lld draw calls, %lld triangles, %lld vertices\n",
                       s_RunStatistics.frames, s_RunStatistics.drawCalls, s_RunStatistics.triangles,
                       s_RunStatistics.vertices);
    const DynamicFontStatistics fonts = GetDynamicFontStatistics();
    PrintToConsole("Orvel player: dynamic fonts: %d used, %d glyphs cached, largest font texture %ux%u, %d rebuilds\n", fonts.fonts, fonts.glyphs,
                   fonts.textureWidth, fonts.textureHeight, fonts.rebuilds);
    s_RunStatistics = RunStatistics();
    s_FirstFrameReported = false;
    s_FirstFrameCameras = 0;
    s_FirstFrameCameraIDs.clear();
    ResetDemoAnimationReport();
    RemovePlayerLoopDeviceCalls();
    GfxDeviceGLES::SetPresentCallback(nullptr);
    // The screenshots still being written finish, and the writer thread ends, before the process
    // goes on to exit.
    StopScreenshotWriter();
    ReportStoredScreenshots();
    CleanupGfxDevice();
}

void SetPresentOverlay(void (*drawOverlay)()) { s_PresentOverlay = drawOverlay; }

void SetPausedFrameRedraw(bool (*redraw)()) { s_RedrawPausedFrame = redraw; }

bool PresentPausedFrame()
{
    if (!CanPresent() || s_RedrawPausedFrame == nullptr || !s_RedrawPausedFrame())
        return false;
    PresentAndCount();
    return true;
}
bool IsPresentOverlaySet() { return s_PresentOverlay != nullptr; }
