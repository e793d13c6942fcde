// The camera's per-render work on the device (set-up, built-in values, clear, the render itself,
// standalone and stereo renders), apart from Camera.cpp: the scene's and the device's
// transform-type enumerations share a name, so one file cannot include both. What needs the scene
// (the transform's pose, components, messages) is in CameraRenderScene.cpp.
#include "Runtime/Rendering/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
Camera::StereoscopicOutputSource s_StereoscopicOutput = nullptr;

// The render texture of an instance id (null for 0, a destroyed object or another class).
RenderTexture* GetRenderTextureByID(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), RenderTexture::kClassID) ? static_cast<RenderTexture*>(object)
                                                                                           : nullptr;
}

// The current quality level's antialiasing (0 without quality settings).
int QualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

bool DeviceSupportsHDRTarget()
{
    if (!IsGfxDevice())
        return false;
    const int format = GetGfxDevice().GetDefaultHDRRenderTextureFormat();
    return format >= 0 && format < GraphicsCaps::kRenderTextureFormatCount && gGraphicsCaps.renderTextureFormats[format];
}

// A delta time as the shaders get it: at least 0.005 (a near-zero step would blow its inverse
// up), at most 0.2.
float ClampShaderDeltaTime(float dt) { return dt < 0.005f ? 0.005f : std::min(dt, 0.2f); }

// The device state a standalone render saves and puts back.
struct SavedCameraRenderState
{
    int viewport[4] = {};
    void* activeRenderTexture = nullptr;
    int currentCamera = 0;
    float world[16] = {};
    float view[16] = {};
    float projection[16] = {};

    void Save(GfxDevice& device)
    {
        device.GetViewport(viewport);
        activeRenderTexture = device.GetActiveRenderTexture();
        const RenderManager* manager = GetRenderManagerPtr();
        const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        currentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
        std::copy(device.GetWorldMatrix(), device.GetWorldMatrix() + 16, world);
        std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, view);
        std::copy(device.GetProjectionMatrix(), device.GetProjectionMatrix() + 16, projection);
    }

    void Restore(GfxDevice& device)
    {
        Object* object = currentCamera != 0 ? Object::IDToPointer(currentCamera) : nullptr;
        Camera* camera = object != nullptr && object->GetClassID() == Camera::kClassID ? static_cast<Camera*>(object) : nullptr;
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->SetCurrentCamera(camera);
        if (camera != nullptr)
            camera->SetupRender(device, 0);
        // The saved render texture becomes active again: with no render textures that is the
        // back buffer, which no render here left.
        device.SetActiveRenderTexture(activeRenderTexture);
        device.SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
        device.SetProjectionMatrix(projection);
        SetCameraWorldClipPlanes(device);
    }
};
} // namespace

// --- Lifetime --------------------------------------------------------------------------------------

Camera::~Camera()
{
    // A camera destroyed during its own render (by a render message, an image filter or the
    // render function) never reaches the end of Render: the pool's textures that render took, the
    // grab passes' among them, go back here instead of staying taken.
    if (m_IsRendering && m_RenderLoop != nullptr)
        m_RenderLoop->ReleaseTempBuffers();
    ReleaseDepthTextures();
    DeleteRenderLoop(m_RenderLoop);
}


// --- The render --------------------------------------------------------------------------------------

void Camera::Render(GfxDevice& device, CullResults& results, uint32_t flags)
{
    // A camera without a viewport or clip range to speak of draws nothing (and its matrices would
    // not be finite); nor does one whose culling did not complete.
    if (!IsValidToRender() || !results.isValid)
        return;
    if (m_IsRendering)
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camear.CopyFrom) if you wish to do this.");
        return;
    }
    m_IsRendering = true;
    UpdateVelocity();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    UpdateDepthTextures(device, results);
    SetupRender(device, flags | kCameraRenderPrepareImageFilters);

    // A handler or the render function may destroy the camera (a script destroying its own game
    // object): then nothing of it may be touched afterwards.
    const int instanceID = GetInstanceID();
    DoRender(device, results, nullptr, nullptr, flags);
    if (Object::IDToPointer(instanceID) != this)
        return;

    const bool drawsExtras = (flags & kCameraRenderStandalone) != 0 || GetEnabled();
    // A replacement-shader render draws no flares or OnRenderObject callbacks.
    if (drawsExtras && results.replacementShader == nullptr)
    {
        // Lens flares first, for a camera whose game object has an enabled flare layer.
        GameObject* gameObject = GetGameObjectPtr();
        Component* flareLayer = gameObject != nullptr ? gameObject->GetComponentExactClassID(FlareLayer::kClassID) : nullptr;
        if (flareLayer != nullptr && static_cast<FlareLayer*>(flareLayer)->GetEnabled())
        {
            GetFlareManager().RenderFlares();
            if (Object::IDToPointer(instanceID) != this)
                return;
        }
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->InvokeOnRenderObjectCallbacks();
        if (Object::IDToPointer(instanceID) != this)
            return;
    }
    // The image filters that run after everything, into the camera's target texture.
    if (drawsExtras)
    {
        RenderImageFilters(*m_RenderLoop, GetTargetRenderTexture(), false);
        if (Object::IDToPointer(instanceID) != this)
            return;
    }

    Object* target = GetTargetTextureObject();
    m_CurrentTargetTexture = target != nullptr ? target->GetInstanceID() : 0;
    m_IsRendering = false;
    // Unless 0x20, a standalone render or an enabled camera draws the GUI layer of its game object.
    if (drawsExtras && (flags & kCameraRenderReplacementShader) == 0)
    {
        RenderGUILayer();
        if (Object::IDToPointer(instanceID) != this)
            return;
    }
    if ((flags & kCameraRenderKeepIntermediateRenderers) == 0)
        ClearIntermediateRenderers();
    ReleaseDepthTextures();
    m_RenderLoop->ReleaseTempBuffers();
}

void Camera::DoRender(GfxDevice& device, CullResults& results, RenderFunction function, void* userData, uint32_t flags)
{
    if (!IsValidToRender())
        return;
    const int instanceID = GetInstanceID();
    const bool messages = (flags & kCameraRenderReplacementShader) == 0;
    if (messages)
    {
        SendRenderMessage(kPreRender);
        if (Object::IDToPointer(instanceID) != this)
            return;
    }
    if (function != nullptr)
        function(*this, results, userData);
    else
        DoRenderLoop(device, *this, results);
    if (Object::IDToPointer(instanceID) != this)
        return;
    if (messages)
        SendRenderMessage(kPostRender);
    device.SetNormalizationBackface(0, false);
    // Shaders that failed while drawing would be switched to the error shader here; the shader
    // asset records no draw-time failures yet.
}

// --- Set-up ------------------------------------------------------------------------------------------

void Camera::SetupRender(GfxDevice& device, uint32_t flags)
{
    m_UsingHDR = CalculateUsingHDR();
    const bool usesImageFilters = GetUsesImageFilters();
    const int samples = GetAntiAliasingSamples();
    ImageFilters& filters = GetRenderLoopImageFilters(*m_RenderLoop);
    if ((flags & kCameraRenderPrepareImageFilters) != 0)
        filters.Prepare(usesImageFilters, m_UsingHDR, samples);
    // The camera draws into the filters' intermediate target while it has one, else into its
    // target texture (none: its own buffers).
    m_CurrentTargetTexture = 0;
    if (!GetRenderToBackBufferDirectly(usesImageFilters))
    {
        Object* target = (flags & kCameraRenderUseImageFilterCurrentTarget) != 0 ? filters.GetCurrentTarget()
                                                                                  : filters.GetPrimaryTarget();
        if (target == nullptr)
            target = GetTargetTextureObject();
        m_CurrentTargetTexture = target != nullptr ? target->GetInstanceID() : 0;
    }

    // The current viewport keeps the pixel rect's rows from the bottom; the device gets it flipped
    // where its rows count from the top (never on the OpenGL ES devices).
    const RectInt viewport = RoundRectfToRectInt(GetScreenViewportRect(false));
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentViewport(viewport);
    if ((flags & kCameraRenderSetupViewport) != 0)
    {
        // A non-zero target display has no surface of its own here (the platform offers one
        // display), so the device keeps its target display.
        // A target that cannot be made leaves the camera drawing into its own buffers.
        if (RenderTexture* current = GetCurrentTargetRenderTexture(); current != nullptr &&
                                                                      RenderTexture::GetCreatedOrNull(current) == nullptr)
            m_CurrentTargetTexture = 0;
        SetActiveTargetSurfaces(device);
        if (m_TargetDisplay == 0)
        {
            RectInt deviceViewport = device.GetActiveRenderColorSurface(0) == device.GetBackBufferColorSurface()
                                         ? viewport
                                         : RoundRectfToRectInt(GetCameraTargetRect());
            FlipScreenRectVertically(device, deviceViewport);
            device.SetViewport(deviceViewport.x, deviceViewport.y, deviceViewport.width, deviceViewport.height);
        }
    }
    device.SetProjectionMatrix(GetProjectionMatrix().GetPtr());
    device.SetViewMatrix(GetWorldToCameraMatrix().GetPtr());
    SetCameraShaderProps(device);
}

void Camera::SetCameraShaderProps(GfxDevice& device)
{
    BuiltinParamValues& values = device.GetBuiltinParamValues();
    Vector3f position;
    Matrix4x4f worldToLocal;
    Matrix4x4f localToWorld;
    GetRenderPose(position, worldToLocal, localToWorld);
    values.SetVectorParam(kShaderVecWorldSpaceCameraPos, position.x, position.y, position.z, 0.0f);
    values.SetMatrixParam(kShaderMatWorldToCamera, worldToLocal.GetPtr());
    values.SetMatrixParam(kShaderMatCameraToWorld, localToWorld.GetPtr());
    Matrix4x4f flipY = Matrix4x4f::identity();
    flipY.m_Data[5] = -1.0f;
    m_ReflectionMatrix = localToWorld * flipY;
    SetCameraWorldClipPlanes(device);

    // Time since the level finished loading, summed in double precision.
    const TimeManager* time = GetTimeManager();
    const float t = time != nullptr ? static_cast<float>(time->GetCurTime() + time->GetLevelLoadOffset()) : 0.0f;
    values.SetVectorParam(kShaderVecTime, t / 20.0f, t, t * 2.0f, t * 3.0f);
    values.SetVectorParam(kShaderVecSinTime, std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    values.SetVectorParam(kShaderVecCosTime, std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    constexpr float kPi = 3.14159265358979323846f;
    values.SetVectorParam(kShaderVecPiTime, std::fmod(t, kPi), std::fmod(t * 2.0f, kPi), std::fmod(t * 3.0f, kPi),
                          std::fmod(t * 4.0f, kPi));
    const float dt = ClampShaderDeltaTime(time != nullptr ? time->GetDeltaTime() : 0.0f);
    const float smoothDt = ClampShaderDeltaTime(time != nullptr ? time->GetSmoothDeltaTime() : 0.0f);
    values.SetVectorParam(kShaderVecDeltaTime, dt, 1.0f / dt, smoothDt, 1.0f / smoothDt);

    const float nearClip = GetProjectionNear();
    const float farClip = GetProjectionFar();
    values.SetVectorParam(kShaderVecProjectionParams, device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearClip, farClip,
                          1.0f / farClip);
    const Rectf pixels = GetScreenViewportRect(true);
    values.SetVectorParam(kShaderVecScreenParams, pixels.width, pixels.height, 1.0f + 1.0f / pixels.width,
                          1.0f + 1.0f / pixels.height);
    const float zFirst = static_cast<float>(1.0 - static_cast<double>(farClip) / static_cast<double>(nearClip));
    const float zSecond = farClip / nearClip;
    values.SetVectorParam(kShaderVecZBufferParams, zFirst, zSecond, zFirst / farClip, zSecond / farClip);

    const float grey = GetActiveColorSpace() == kLinearColorSpace ? std::pow((0.5f + 0.055f) / 1.055f, 2.4f) : 0.5f;
    values.SetVectorParam(kShaderVecColorSpaceGrey, grey, grey, grey, 0.5f);
}

// --- Decisions -------------------------------------------------------------------------------------

namespace
{
// What draws into render textures (the deferred path, depth textures) is chosen only where the
// device can make them.
bool RenderTexturesUsable() { return RenderTexture::IsEnabled(); }
} // namespace

int Camera::GetRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == kRenderPathUsePlayerSettings)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        path = settings != nullptr ? settings->GetMobileRenderingPath() : kRenderPathForward;
    }
    if (path == kRenderPathDeferredLighting)
    {
        // The deferred loop draws into render textures (normals, light buffer): without them, or
        // without the device's deferred support, the camera draws forward.
        if (!gGraphicsCaps.deferredLighting || m_Orthographic || !RenderTexture::IsEnabled())
            path = kRenderPathForward;
    }
    if (path == kRenderPathForward && gGraphicsCaps.shaderLevel < 20)
        path = kRenderPathVertexLit;
    return path;
}

bool Camera::CalculateUsingHDR() const
{
    return m_HDR && DeviceSupportsHDRTarget() &&
           (QualityAntiAliasing() == 0 || GetRenderingPath() == kRenderPathDeferredLighting);
}

bool Camera::GetUsesImageFilters() const
{
    if (GetRenderingPath() == kRenderPathDeferredLighting)
        return true;
    if (gGraphicsCaps.multisampleRenderTargets && QualityAntiAliasing() > 1)
        return false;
    return !GetRenderLoopImageFilters(*m_RenderLoop).IsEmpty();
}

int Camera::GetAntiAliasingSamples() const
{
    const RenderTexture* target = GetTargetRenderTexture();
    if (target != nullptr && gGraphicsCaps.multisampleRenderTargets && GetRenderingPath() != kRenderPathDeferredLighting)
        return std::max(target->GetAntiAliasing(), 1);
    return 1;
}

RenderTexture* Camera::GetTargetRenderTexture() const { return static_cast<RenderTexture*>(GetTargetTextureObject()); }

RenderTexture* Camera::GetCurrentTargetRenderTexture() const
{
    if (m_CurrentTargetTexture == 0)
        return nullptr;
    Object* object = Object::IDToPointer(m_CurrentTargetTexture);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), RenderTexture::kClassID) ? static_cast<RenderTexture*>(object)
                                                                                           : nullptr;
}

void Camera::InsertImageFilter(const ImageFilter& filter) { GetRenderLoopImageFilters(*m_RenderLoop).InsertFilter(filter); }

void Camera::RemoveImageFilter(const ImageFilter& filter) { GetRenderLoopImageFilters(*m_RenderLoop).RemoveFilter(filter); }

void Camera::InsertImageFilter(Object* component, ImageFilterCall function, bool transformsToLDR, bool afterOpaque)
{
    ImageFilter filter;
    filter.component = component;
    filter.function = function;
    filter.transformsToLDR = transformsToLDR ? 1 : 0;
    filter.afterOpaque = afterOpaque ? 1 : 0;
    InsertImageFilter(filter);
}

void Camera::RemoveImageFilter(Object* component, ImageFilterCall function)
{
    ImageFilter filter;
    filter.component = component;
    filter.function = function;
    RemoveImageFilter(filter);
}

bool Camera::GetRenderToBackBufferDirectly(bool usesImageFilters) const
{
    if (usesImageFilters || m_TargetTexture.GetInstanceID() != 0 || !IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceHandle color = GetTargetColorSurface(0);
    if (color == nullptr || color != device.GetBackBufferColorSurface())
        return false;
    const bool multisampled = QualityAntiAliasing() >= 2 && gGraphicsCaps.multisampleRenderTargets;
    return multisampled || (m_ClearFlags != kCameraClearSkybox && m_ClearFlags != kCameraClearSolidColor);
}

void Camera::SetActiveTargetSurfaces(GfxDevice& /*device*/)
{
    if (RenderTexture* current = GetCurrentTargetRenderTexture())
    {
        const int face = current->GetDimension() == kTexDimCUBE ? m_TargetCubeFace : -1;
        RenderTexture::SetActive(current, 0, face);
        return;
    }
    // The camera's own buffers; the render texture they belong to is what this render draws into.
    // (The activation may rewrite the array it is given: it gets a copy.)
    RenderSurfaceHandle colors[kMaxTargetColorSurfaces];
    RenderSurfaceHandle depth = nullptr;
    const int count = ResolveTargetBuffers(colors, depth);
    RenderTexture* buffersTexture = GetTargetBuffersTexture();
    if (count > 0 && colors[0] != nullptr)
    {
        RenderTexture::SetActiveSurfaces(count, colors, depth, buffersTexture, 0, -1, 0);
        m_CurrentTargetTexture = buffersTexture != nullptr ? buffersTexture->GetInstanceID() : 0;
    }
}

// --- Target buffers --------------------------------------------------------------------------------

int Camera::ResolveTargetBuffers(RenderSurfaceHandle colors[kMaxTargetColorSurfaces], RenderSurfaceHandle& depth) const
{
    bool onBackBuffer = m_TargetBuffersOnBackBuffer;
    // Surfaces of a render texture that is gone went with it.
    if (!onBackBuffer && m_TargetBuffersOwner != 0 && GetRenderTextureByID(m_TargetBuffersOwner) == nullptr)
        onBackBuffer = true;
    if (onBackBuffer)
    {
        std::fill(colors, colors + kMaxTargetColorSurfaces, nullptr);
        colors[0] = IsGfxDevice() ? GetGfxDevice().GetBackBufferColorSurface() : nullptr;
        depth = IsGfxDevice() ? GetGfxDevice().GetBackBufferDepthSurface() : nullptr;
        return 1;
    }
    std::copy(m_TargetColorSurfaces, m_TargetColorSurfaces + kMaxTargetColorSurfaces, colors);
    depth = m_TargetDepthSurface;
    return m_TargetColorSurfaceCount;
}

int Camera::GetTargetColorSurfaceCount() const
{
    RenderSurfaceHandle colors[kMaxTargetColorSurfaces];
    RenderSurfaceHandle depth = nullptr;
    return ResolveTargetBuffers(colors, depth);
}

RenderSurfaceHandle Camera::GetTargetColorSurface(int index) const
{
    if (index < 0 || index >= kMaxTargetColorSurfaces)
        return nullptr;
    RenderSurfaceHandle colors[kMaxTargetColorSurfaces];
    RenderSurfaceHandle depth = nullptr;
    ResolveTargetBuffers(colors, depth);
    return colors[index];
}

RenderSurfaceHandle Camera::GetTargetDepthSurface() const
{
    RenderSurfaceHandle colors[kMaxTargetColorSurfaces];
    RenderSurfaceHandle depth = nullptr;
    ResolveTargetBuffers(colors, depth);
    return depth;
}

RenderTexture* Camera::GetTargetBuffersTexture() const { return GetRenderTextureByID(m_TargetBuffersTexture); }

void Camera::SetTargetTexture(PPtr<RenderTexture> texture)
{
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    if (RenderTexture* target = GetRenderTextureByID(texture.GetInstanceID()))
    {
        color = target->GetColorSurfaceHandle();
        depth = target->GetDepthSurfaceHandle();
    }
    else if (IsGfxDevice())
    {
        color = GetGfxDevice().GetBackBufferColorSurface();
        depth = GetGfxDevice().GetBackBufferDepthSurface();
    }
    SetTargetBuffers(texture, 1, &color, depth, nullptr);
}

void Camera::SetTargetBuffers(PPtr<RenderTexture> texture, int colorCount, const RenderSurfaceHandle* colorSurfaces,
                              RenderSurfaceHandle depthSurface, RenderTexture* buffersTexture)
{
    if (colorCount < 1 || colorCount > kMaxTargetColorSurfaces || colorSurfaces == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "A camera draws into 1 to %d colour buffers (%d given).", kMaxTargetColorSurfaces,
                           colorSurfaces == nullptr ? 0 : colorCount);
        return;
    }
    if (texture == m_TargetTexture)
    {
        if (texture.GetInstanceID() != 0)
            return;
        RenderSurfaceHandle colors[kMaxTargetColorSurfaces];
        RenderSurfaceHandle depth = nullptr;
        const int count = ResolveTargetBuffers(colors, depth);
        if (count == colorCount && depth == depthSurface && std::equal(colorSurfaces, colorSurfaces + colorCount, colors))
            return;
    }
    m_TargetTexture = texture;
    std::fill(m_TargetColorSurfaces, m_TargetColorSurfaces + kMaxTargetColorSurfaces, nullptr);
    std::copy(colorSurfaces, colorSurfaces + colorCount, m_TargetColorSurfaces);
    m_TargetColorSurfaceCount = colorCount;
    m_TargetDepthSurface = depthSurface;
    m_TargetBuffersTexture = buffersTexture != nullptr ? buffersTexture->GetInstanceID() : 0;
    m_TargetBuffersOwner = m_TargetBuffersTexture != 0 ? m_TargetBuffersTexture : texture.GetInstanceID();
    m_TargetBuffersOnBackBuffer = false;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        m_TargetBuffersOnBackBuffer = colorCount == 1 && colorSurfaces[0] != nullptr &&
                                      colorSurfaces[0] == device.GetBackBufferColorSurface() &&
                                      depthSurface == device.GetBackBufferDepthSurface();
    }
    // The list a camera sits in follows its target.
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr && IsAddedToManager())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
}

Rectf Camera::GetCameraTargetSize(bool zeroOrigin) const
{
    if (const RenderTexture* target = GetTargetRenderTexture())
        return Rectf(0.0f, 0.0f, static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight()));
    const RenderSurfaceHandle color = GetTargetColorSurface(0);
    const RenderSurfaceHandle backBuffer = IsGfxDevice() ? GetGfxDevice().GetBackBufferColorSurface() : nullptr;
    if (color != nullptr && color != backBuffer && color->backBuffer == 0)
        return Rectf(0.0f, 0.0f, static_cast<float>(color->width), static_cast<float>(color->height));
    // A non-zero target display has no surface of its own here (the platform offers one display).
    const RenderManager* manager = GetRenderManagerPtr();
    Rectf base = manager != nullptr ? manager->GetWindowRect() : Rectf(0.0f, 0.0f, 128.0f, 128.0f);
    if (zeroOrigin)
        base.x = base.y = 0.0f;
    return base;
}

Rectf Camera::GetCameraTargetRect() const
{
    // An intermediate texture (the current target differing from the target texture) is drawn
    // whole, from its origin.
    const RenderTexture* current = GetCurrentTargetRenderTexture();
    if (current != nullptr && current != GetTargetRenderTexture())
        return Rectf(0.0f, 0.0f, static_cast<float>(current->GetWidth()), static_cast<float>(current->GetHeight()));
    return GetScreenViewportRect(false);
}

// --- Clear and sky ---------------------------------------------------------------------------------

uint32_t Camera::GetClearBits(uint32_t clearFlags, bool colorOnly)
{
    uint32_t bits = kGfxClearAll;
    switch (clearFlags)
    {
    case kCameraClearDepth: bits = kGfxClearDepth | kGfxClearStencil; break;
    case kCameraClearNothing: bits = 0; break;
    default: break;
    }
    return colorOnly ? bits & kGfxClearColor : bits;
}

void Camera::Clear(GfxDevice& device, bool colorOnly)
{
    const uint32_t bits = GetClearBits(m_ClearFlags, colorOnly);
    if (bits == 0)
        return;
    ColorRGBAf color = m_BackGroundColor;
    if (GetActiveColorSpace() == kLinearColorSpace)
        color = ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
                           color.a);
    // A clear ignores the viewport: the scissor keeps it inside the target rect, flipped as the
    // viewport is.
    RectInt rect = RoundRectfToRectInt(GetCameraTargetRect());
    if (rect.width <= 0 || rect.height <= 0)
        return;
    FlipScreenRectVertically(device, rect);
    const float values[4] = {color.r, color.g, color.b, color.a};
    const int64_t start = GfxDevice::GetTicks();
    device.SetScissorRect(rect.x, rect.y, rect.width, rect.height);
    device.Clear(bits, values, 1.0f, 0);
    device.GetFrameStats().drawTime += GfxDevice::GetTicks() - start;
    device.DisableScissor();
}

// --- Standalone renders ------------------------------------------------------------------------------

void Camera::StandaloneRender(GfxDevice& device, uint32_t flags, Shader* replacementShader, const char* replacementTag)
{
    UpdatePendingRenderers();
    const bool restore = (flags & kCameraRenderDontRestoreState) == 0;
    SavedCameraRenderState saved;
    if (restore)
        saved.Save(device);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    if (m_ImplicitAspect)
        UpdateAspect();
    // The camera's own render may destroy it (a script destroying its game object): nothing of it
    // is touched afterwards.
    const int instanceID = GetInstanceID();
    CullResults results;
    CullWithShaderReplacement(replacementShader, replacementTag != nullptr ? replacementTag : "", results);
    bool beganFrame = false;
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        beganFrame = true;
        if (!device.IsValidState())
        {
            device.EndFrame();
            return;
        }
    }
    if (Object::IDToPointer(instanceID) == this)
        Render(device, results,
               flags | (replacementShader != nullptr ? kCameraRenderStandalone | kCameraRenderReplacementShader
                                                     : kCameraRenderStandalone));
    if (restore)
        saved.Restore(device);
    if (beganFrame)
        device.EndFrame();
}

void Camera::RenderWithShader(GfxDevice& device, Shader* shader, const char* replacementTag)
{
    StandaloneRender(device, kCameraRenderSetupViewport, shader, replacementTag);
}

void Camera::StandaloneSetup(GfxDevice& device)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    SetupRender(device, kCameraRenderStandalone | kCameraRenderSetupViewport);
}

// --- Stereo ------------------------------------------------------------------------------------------

void Camera::SetStereoscopicOutputSource(StereoscopicOutputSource source) { s_StereoscopicOutput = source; }

bool Camera::GetStereoEnabled() const
{
    return m_TargetTexture.GetInstanceID() == 0 && s_StereoscopicOutput != nullptr && s_StereoscopicOutput();
}

void Camera::CalculateStereoMatrices(int eye, Matrix4x4f& view, Matrix4x4f& projection) const
{
    const float side = eye == 0 ? -1.0f : 1.0f;
    const float nearClip = GetProjectionNear();
    view = GetWorldToCameraMatrix();
    // Column-major: the x translation is element 12, row 0 of column 2 element 8.
    view.m_Data[12] += m_StereoSeparation * 0.5f * side;
    projection = GetProjectionMatrix();
    constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
    const float tanHalfFov = std::tan(m_FieldOfView * kDegreesToRadians * 0.5f);
    projection.m_Data[8] += -(nearClip * m_StereoSeparation * 0.5f / m_StereoConvergence) / (m_Aspect * nearClip * tanHalfFov) * side;
}

void Camera::RenderStereo(GfxDevice& device, uint32_t flags)
{
    const Matrix4x4f savedView = GetWorldToCameraMatrix();
    const Matrix4x4f savedProjection = GetProjectionMatrix();
    const bool implicitView = m_ImplicitView;
    const bool implicitProjection = m_ImplicitProjection;
    const bool standardProjection = m_StandardProjection;
    const Matrix4x4f explicitNonOblique = m_ExplicitNonObliqueProjection;
    Matrix4x4f views[2];
    Matrix4x4f projections[2];
    for (int eye = 0; eye < 2; ++eye)
        CalculateStereoMatrices(eye, views[eye], projections[eye]);
    // Each eye is culled with its own matrices, stored as explicit ones for its cull and render.
    CullResults results[2];
    const int instanceID = GetInstanceID();
    for (int eye = 0; eye < 2; ++eye)
    {
        SetWorldToCameraMatrix(views[eye]);
        SetProjectionMatrix(projections[eye]);
        Cull(results[eye]);
        if (Object::IDToPointer(instanceID) != this)
            return;
    }
    if (GetEnabled())
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            device.SetStereoEye(eye);
            // Each eye's matrices are explicit for its render; the pose of the camera is kept.
            SetWorldToCameraMatrix(views[eye]);
            SetProjectionMatrix(projections[eye]);
            Render(device, results[eye], eye == 0 ? flags | kCameraRenderKeepIntermediateRenderers : flags);
            if (Object::IDToPointer(instanceID) != this)
            {
                device.SetStereoEye(0);
                return;
            }
        }
        device.SetStereoEye(0);
    }
    m_WorldToCamera = savedView;
    m_Projection = savedProjection;
    m_ImplicitView = implicitView;
    m_ImplicitProjection = implicitProjection;
    m_StandardProjection = standardProjection;
    m_ExplicitNonObliqueProjection = explicitNonOblique;
    // The computed matrices follow their inputs again; the explicit ones are kept as saved.
    m_ViewDirty = implicitView;
    m_ProjectionDirty = implicitProjection;
    m_ClipDirty = true;
}

// --- HDR warnings ----------------------------------------------------------------------------------

void Camera::DisplayHDRWarnings() const
{
    if (QualityAntiAliasing() > 0 && GetRenderingPath() == kRenderPathForward)
        ORVEL_WARNING_OBJECT(GetInstanceID(), "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.");
    if (!DeviceSupportsHDRTarget())
        ORVEL_WARNING_OBJECT(GetInstanceID(), "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.");
}

// --- Depth textures --------------------------------------------------------------------------------

uint32_t Camera::GetEffectiveDepthTextureMode(int renderingPath) const
{
    uint32_t mode = m_DepthTextureMode;
    if (renderingPath == kRenderPathDeferredLighting)
    {
        // The deferred loop makes _CameraDepthTexture itself when the device has depth-stencil
        // textures, and _CameraDepthNormalsTexture always.
        const bool depthStencilTextures = gGraphicsCaps.packedDepthStencil && gGraphicsCaps.depthTextures;
        if (depthStencilTextures)
            mode &= ~uint32_t{kDepthTexDepthBit};
        else
            mode |= kDepthTexDepthBit;
        mode &= ~uint32_t{kDepthTexDepthNormalsBit};
    }
    return mode;
}

void Camera::UpdateDepthTextures(GfxDevice& device, const CullResults& results)
{
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    keywords.Disable(kKeywordSoftParticlesOn);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool soft = quality != nullptr && quality->GetCurrent().softParticles;
    const int path = GetRenderingPath();
    if (soft && path == kRenderPathDeferredLighting)
        keywords.Enable(kKeywordSoftParticlesOn);
    const uint32_t mode = GetEffectiveDepthTextureMode(path);
    if (mode == 0 || !RenderTexturesUsable() || gGraphicsCaps.shaderLevel < 20 ||
        !gGraphicsCaps.renderTextureFormats[kRTFormatDepth])
        return;
    if (soft && (mode & kDepthTexDepthBit) != 0)
        keywords.Enable(kKeywordSoftParticlesOn);
    if (!IsValidToRender())
        return;
    // The shaders are looked up by name each time; a missing or unsupported one skips its texture.
    const auto findShader = [](const char* name) -> Shader* {
        const ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
        return shader != nullptr && shader->IsSupported() ? shader : nullptr;
    };
    bool rendered = false;
    if ((mode & kDepthTexDepthBit) != 0)
        rendered |= RenderDepthTexture(device, results, m_DepthTexture, kRTFormatDepth,
                                       findShader("Hidden/Camera-DepthTexture"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f),
                                       "_CameraDepthTexture");
    if ((mode & kDepthTexDepthNormalsBit) != 0)
        rendered |= RenderDepthTexture(device, results, m_DepthNormalsTexture, kRTFormatARGB32,
                                       findShader("Hidden/Camera-DepthNormalTexture"),
                                       ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), "_CameraDepthNormalsTexture");
    if (rendered)
        RenderTexture::SetActive(GetCurrentTargetRenderTexture(), 0, -1, 0);
}

bool Camera::RenderDepthTexture(GfxDevice& device, const CullResults& results, int& texture, int colorFormat,
                                Shader* shader, const ColorRGBAf& clearColor, const char* propertyName)
{
    if (shader == nullptr)
        return false;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return false;
    // A texture still held from an earlier pass goes back first.
    if (auto* held = dynamic_cast<RenderTexture*>(Object::IDToPointer(texture)))
        pool->ReleaseTempBuffer(held);
    texture = 0;
    RenderTexture* made = pool->GetTempBuffer(-1, -1, kDepthFormat16, colorFormat, 0, kRTReadWriteLinear, 1);
    if (made == nullptr)
        return false;
    texture = made->GetInstanceID();
    made->SetFilterMode(0);
    RenderTexture::SetActive(made, 0, -1, 0);
    const float clear[4] = {clearColor.r, clearColor.g, clearColor.b, clearColor.a};
    device.Clear(kGfxClearAll, clear, 1.0f, 0);
    SetupRender(device, 0);

    std::vector<const VisibleNode*> nodes;
    nodes.reserve(results.nodes.size());
    for (const VisibleNode& node : results.nodes)
        nodes.push_back(&node);
    RenderSceneShaderReplacement(nodes, shader, "RenderType");

    device.SetNormalizationBackface(kNormalizationDisabled, false);
    made->SetGlobalShaderProperty(propertyName);
    return true;
}

RenderTexture* Camera::GetDepthTexture() const { return dynamic_cast<RenderTexture*>(Object::IDToPointer(m_DepthTexture)); }

RenderTexture* Camera::GetDepthNormalsTexture() const
{
    return dynamic_cast<RenderTexture*>(Object::IDToPointer(m_DepthNormalsTexture));
}

void Camera::ReleaseDepthTextures()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    for (int* texture : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (auto* held = pool != nullptr ? dynamic_cast<RenderTexture*>(Object::IDToPointer(*texture)) : nullptr)
            pool->ReleaseTempBuffer(held);
        *texture = 0;
    }
}
