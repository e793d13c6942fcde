#pragma once
// Camera (class id 20, base Behaviour): a point of view and where it is drawn: its clear
// behaviour and background colour, normalized viewport, clip planes, perspective or orthographic
// projection and depth order among cameras. An enabled camera adds itself to the render manager
// (RenderManager.h), which keeps the cameras sorted by depth and renders them each frame.
//
// The projection is computed lazily from the parameters (field of view or orthographic size,
// aspect, near, far) unless an explicit one was set (SetProjectionMatrix); ResetMatrices goes back
// to the computed ones. The view follows the game object's Transform.
//
// The class holds the matrices and parameters, the pixel rect, the conversions between world,
// screen and viewport points, copying another camera, and the per-camera render the render
// manager runs each frame (CameraRender.cpp): depth-texture decisions, target and viewport set-up,
// the built-in camera values, the pre- and post-render messages around the render loop
// (RenderLoop.h), OnRenderObject callbacks, standalone (script) renders and stereo pairs; and the
// culling of the scene for it (CameraCulling.cpp, Culling.h). A target texture moves the camera to
// the render manager's off-screen list, and the camera draws into it; with image filters
// (ImageFilters.h) it draws into their intermediate targets, and the filters write the picture
// into the target texture (or the back buffer). Without a target texture the camera draws into its
// target buffers: the device's back buffer unless SetTargetBuffers gave other colour and depth
// surfaces. A replacement shader set on the camera (SetReplacementShader) draws every render of it
// with that shader's subshaders, matched by the replacement tag, as a one-off render with a
// replacement shader does. Components on the camera's game object add to
// its picture: a Skybox its own sky, a FlareLayer the lens flares (FlareManager.h) after the
// scene, a GUILayer the GUI elements last (RenderGUILayer).
//
// Stored form (version 2), after the Behaviour part: "m_ClearFlags" (unsigned int, meta 0x800),
// "m_BackGroundColor" (ColorRGBA, 0x800), "m_NormalizedViewPortRect" (Rectf), "near clip plane",
// "far clip plane", "field of view" (0x800), "orthographic" (bool, aligned), "orthographic size",
// "m_Depth", "m_CullingMask" (BitField), "m_RenderingPath" (int), "m_TargetTexture"
// (PPtr<RenderTexture>), "m_TargetDisplay" (unsigned int), "m_HDR", "m_OcclusionCulling" (bools,
// aligned), "m_StereoConvergence", "m_StereoSeparation" (floats). Data stored as "is ortho graphic"
// reads into "orthographic".
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/IntermediateRenderer.h"

class GfxDevice;
struct MessageIdentifier;
class Material;
class Object;
class RenderLoop;
class RenderSurfaceBase;
class RenderTexture;
class Shader;
// As GfxDevice.h names it (the same alias, so that this header needs not the whole device).
using RenderSurfaceHandle = RenderSurfaceBase*;
struct ImageFilter;
struct CullArgs;
struct CullResults;
struct CullingParameters;
struct Plane;

// The value of m_ClearFlags.
enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4
};

// The bits of Camera::Render's, Camera::SetupRender's and Camera::StandaloneRender's flags.
enum CameraRenderFlags : uint32_t
{
    // A script's one-off render: drawn even when the component is disabled, image filters and the
    // GUI layer included.
    kCameraRenderStandalone = 0x01,
    // Select the render target and set the device viewport.
    kCameraRenderSetupViewport = 0x02,
    // Prepare the image filters' intermediate targets.
    kCameraRenderPrepareImageFilters = 0x04,
    // StandaloneRender: do not save and restore the render state.
    kCameraRenderDontRestoreState = 0x08,
    // SetupRender: draw into the image filters' current target rather than their primary one.
    kCameraRenderUseImageFilterCurrentTarget = 0x10,
    // A replacement-shader render: no "OnPreRender"/"OnPostRender", flares, OnRenderObject or GUI.
    kCameraRenderReplacementShader = 0x20,
    // Keep the camera's intermediate renderers after the render (the first eye of a stereo pair).
    kCameraRenderKeepIntermediateRenderers = 0x40,
};

// The value of m_RenderingPath (-1: the player settings' path).
enum CameraRenderingPath : int32_t
{
    kRenderPathUsePlayerSettings = -1,
    kRenderPathVertexLit = 0,
    kRenderPathForward = 1,
    kRenderPathDeferredLighting = 2,
};

// The bits of a camera's depth texture mode.
enum CameraDepthTextureMode : uint32_t
{
    kDepthTexDepthBit = 1,
    kDepthTexDepthNormalsBit = 2,
};

// A half-line from a camera into the world.
struct CameraRay
{
    Vector3f origin;
    Vector3f direction;
};

class Camera : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Camera, Behaviour)

    // The number of layers a camera has a cull distance for.
    static constexpr int kLayerCount = 32;
    // The displays a camera may target: the platform offers one.
    static constexpr uint32_t kDisplayCount = 1;
    // The colour surfaces a camera can draw into at once.
    static constexpr int kMaxTargetColorSurfaces = 4;

    Camera(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // Viewport (0, 0, 1, 1), background (49, 77, 121, 5)/255, depth 0, near 0.3, far 1000, field of
    // view 60, orthographic size 5, perspective, no HDR, clear flags Skybox, aspect 1, rendering
    // path -1, transparency sort mode 0, target display 0, all matrices dirty.
    void Reset() override;
    // Rendering path into -1..2; a perspective camera's near plane at least 0.01 (an orthographic
    // one keeps any near plane, negative included); far at least near + 0.01.
    void CheckConsistency() override;
    // The Behaviour part, then re-sorted in the render manager when added (unless mode bit 0 is
    // set), matrices dirty, aspect recomputed when implicit.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Takes the other camera's pose (local scale, world position and rotation), layer and
    // parameters, matrices and their flags, target texture and target buffers, replacement shader
    // and tag, and stored settings. m_HDR, the recorded non-oblique projection and the place in
    // the render manager's list stay this camera's. A null camera is reported and changes nothing.
    void CopyFrom(const Camera* other);

    // --- Matrices (column-major) ---
    // Computed from the parameters when the projection is implicit (rebuilt when dirty), else the
    // explicit one.
    const Matrix4x4f& GetProjectionMatrix() const;
    // Stores an explicit projection: implicit projection off, the world-to-clip matrix dirty. A
    // matrix without an oblique near plane (elements 2 and 6 both 0) is also recorded as the base
    // of the near-plane variants (CalculateProjectionWithNearPlane).
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    // Back to the computed view and projection, all matrices dirty; the near-plane variants follow
    // the parameters again.
    void ResetMatrices();
    // Scale(1, 1, -1) x the Transform's world-to-local matrix without scale (identity without a
    // Transform), unless an explicit one was set.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    // The full inverse of the view (identity when it has none).
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    // The Transform moved: the view and the world-to-clip matrix are rebuilt when next asked for.
    void TransformChanged()
    {
        m_ViewDirty = true;
        m_ClipDirty = true;
    }
    bool IsImplicitProjection() const { return m_ImplicitProjection; }
    // The stored clip planes for a computed projection or one with off-diagonal terms in its upper
    // 3x3; otherwise the planes an explicit projection encodes.
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    // The computed projection with other clip planes, whatever matrix was set explicitly.
    Matrix4x4f CalculateProjectionWithClipPlanes(float nearClip, float farClip) const;
    // The projection with near plane nearClip: the computed one while no non-oblique projection was
    // set explicitly, else that recorded projection's frustum scaled to the new near plane.
    Matrix4x4f CalculateProjectionWithNearPlane(float nearClip) const;

    // --- Parameters (each setter marks the projection dirty) ---
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float degrees);
    float GetNear() const { return m_NearClip; }
    void SetNear(float nearClip);
    float GetFar() const { return m_FarClip; }
    void SetFar(float farClip);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_Aspect; }
    // An explicit aspect: it no longer follows the pixel rect.
    void SetAspect(float aspect);
    // aspect = pixel width / pixel height (1 when the height is 0); the aspect follows the pixel
    // rect again.
    void UpdateAspect();
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    float GetDepth() const { return m_Depth; }
    // Re-sorts the camera in the render manager when it is added.
    void SetDepth(float depth);
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    // Stores the rect; recomputes the aspect when it is implicit.
    void SetNormalizedViewportRect(const Rectf& rect);
    // The stored path; GetRenderingPath resolves it.
    int GetStoredRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool occlusionCulling) { m_OcclusionCulling = occlusionCulling; }
    uint32_t GetTargetDisplay() const { return m_TargetDisplay; }
    // Takes effect when the camera is next added to the render manager: a display at or beyond
    // kDisplayCount then disables the camera.
    void SetTargetDisplay(uint32_t display) { m_TargetDisplay = display; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoConvergence(float convergence) { m_StereoConvergence = convergence; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode) { m_DepthTextureMode = mode; }
    // Per-layer cull distances (0: the far plane); kLayerCount entries.
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    // Copies kLayerCount distances.
    void SetLayerCullDistances(const float* distances);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    // World units per second, measured at each render.
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // --- Viewport ---
    // The camera's pixel rect on its target rect B (GetCameraTargetSize): (B.x + vx·B.w,
    // B.y + vy·B.h, vw·B.w, vh·B.h), clipped to B. Rows count from the bottom, as the device's
    // viewports do.
    Rectf GetScreenViewportRect(bool zeroOrigin = false) const;
    // What the camera draws into, at the origin: its target texture's size; else the size of its
    // first target colour surface when that is not the back buffer; else the render manager's
    // window rect (x and y 0 when zeroOrigin).
    Rectf GetCameraTargetSize(bool zeroOrigin) const;
    // A viewport of some size inside the target, far beyond near, and a projection that is not
    // degenerate (orthographic size or field of view not 0, perspective near above 0).
    bool IsValidToRender() const;

    // --- Conversions ---
    // Screen points are pixels on the zero-origin pixel rect, rounded to integers, with z the
    // distance in front of the camera along its view axis; viewport points are 0..1 across that
    // rect. A degenerate projection (or an empty rect) gives (0, 0, 0) rather than a failure.
    // ok, when given, tells whether the point could be projected (its clip w is not 0).
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    // On the pixel rect with the window's origin kept (hit tests of screen-space GUI).
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    // From the point on the near plane through the one a unit further; from the camera's position
    // along (0, 0, 1) when either cannot be unprojected.
    CameraRay ScreenPointToRay(const Vector3f& point) const;
    CameraRay ViewportPointToRay(const Vector3f& point) const;
    // The width of the far plane's bottom edge across the pixel rect, in world units.
    float GetFarPlaneWorldWidth() const;
    // A viewport point (z the distance along the view axis) in camera space, through the inverse
    // projection; (0, 0, z) when that gives no finite point.
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;

    // --- Per-camera rendering (CameraRender.cpp, CameraRenderScene.cpp) ---
    // Releases the depth textures (the intermediate renderers go with their list).
    ~Camera() override;
    // Nothing for a camera that is not valid to render or culling results that are not valid. A
    // camera already rendering (a render
    // function or handler that renders it again) is warned about and not rendered. Otherwise:
    // velocity measured, the camera made the render manager's current one, depth textures,
    // SetupRender (flags | 0x04), DoRender; then, for a standalone render or an enabled camera, the
    // flares and OnRenderObject callbacks (unless a replacement shader is used) and the image
    // filters that run after everything; the GUI layer (unless 0x20); the intermediate renderers
    // emptied (unless 0x40) and the depth textures released.
    void Render(GfxDevice& device, CullResults& results, uint32_t flags);
    // "OnPreRender" (unless 0x20), the render function when one is given, else the render loop of
    // the camera's rendering path (DoRenderLoop, RenderLoop.h), "OnPostRender" (unless 0x20), then
    // the device's normalization and backface state reset.
    using RenderFunction = void (*)(Camera& camera, CullResults& results, void* userData);
    void DoRender(GfxDevice& device, CullResults& results, RenderFunction function, void* userData, uint32_t flags);
    bool IsRendering() const { return m_IsRendering; }
    // The using-HDR decision, the image filters' targets (0x04, 0x10), the current target texture,
    // the rounded pixel rect as the render manager's current viewport; with 0x02 the target and the
    // device viewport (flipped for the device, FlipScreenRectVertically); then the projection and
    // view matrices and the built-in camera values (SetCameraShaderProps).
    void SetupRender(GfxDevice& device, uint32_t flags = kCameraRenderSetupViewport);
    // The per-camera built-in shader values (camera pose, clip planes, time, projection, screen,
    // depth-buffer and colour-space values) into the device's built-in table.
    void SetCameraShaderProps(GfxDevice& device);
    // The matrix of the global "_Reflection" property: the local-to-world matrix without scale
    // times Scale(1, -1, 1). Computed by SetCameraShaderProps; the global property sheet that
    // shaders read it from is not built, so it is kept here.
    const Matrix4x4f& GetReflectionMatrix() const { return m_ReflectionMatrix; }
    // The stored path resolved: -1 the player settings' path; deferred only on a perspective
    // camera with a device that supports it and usable render textures, else forward; forward
    // becomes vertex-lit below shader level 20.
    int GetRenderingPath() const;
    bool CalculateUsingHDR() const;
    bool GetUsingHDR() const { return m_UsingHDR; }
    bool GetUsesImageFilters() const;
    int GetAntiAliasingSamples() const;
    bool GetRenderToBackBufferDirectly(bool usesImageFilters) const;
    // The target texture's surfaces (its cube face when a cube map) or the camera's own buffers.
    void SetActiveTargetSurfaces(GfxDevice& device);
    // An intermediate target's size at the origin, else the pixel rect with the window origin kept.
    Rectf GetCameraTargetRect() const;
    // Clears the camera target rect by the clear flags: Skybox and SolidColor colour, depth and
    // stencil, Depth depth and stencil, Nothing nothing; colorOnly keeps the colour bit only. The
    // background colour is linearised in the linear colour space.
    void Clear(GfxDevice& device, bool colorOnly = false);
    // The device clear bits Clear uses for these flags.
    static uint32_t GetClearBits(uint32_t clearFlags, bool colorOnly);
    // The enabled Skybox component's material on the game object, else the render settings' sky
    // (none while no render settings exist).
    Material* GetSkyboxMaterial() const;
    // The sky for clear flag Skybox, when there is a material.
    void RenderSkybox(GfxDevice& device);
    // The GUI elements, drawn by the game object's GUILayer (GUILayer.h) when it has an enabled one.
    void RenderGUILayer();
    // A script's one-off render (OrvelEngine.Camera::Render / RenderWithShader): renderer updates
    // applied, the render state saved (unless 0x08), the camera rendered as current camera inside a
    // frame of its own when none runs, the state put back. Without a replacement shader the
    // camera's own one (SetReplacementShader) applies, and the render sends its render messages.
    void StandaloneRender(GfxDevice& device, uint32_t flags, Shader* replacementShader, const char* replacementTag);
    // OrvelEngine.Camera::RenderWithShader: StandaloneRender with flags 0x02, the shader (null: the
    // camera's own, if any) and the tag (null counts as empty).
    void RenderWithShader(GfxDevice& device, Shader* shader, const char* replacementTag);

    // --- Camera-wide replacement shader ---
    // Every cull of the camera that is not given a replacement shader takes this one (while it
    // exists) with the tag: objects are drawn with the shader's first subshader whose tag value
    // equals that of their own shader, and objects whose shader lacks the tag are not drawn; an
    // empty tag draws every object with subshader 0. Null is ResetReplacementShader.
    void SetReplacementShader(Shader* shader, std::string_view replacementTag);
    void ResetReplacementShader();
    // The replacement shader when it exists, else null.
    Shader* GetReplacementShader() const;
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }
    // The camera made current and set up (SetupRender 0x01 | 0x02) to draw outside the camera loop.
    void StandaloneSetup(GfxDevice& device);
    // No target texture and a stereoscopic display (SetStereoscopicOutputSource).
    bool GetStereoEnabled() const;
    // Both eyes, each with its shifted view and projection, then the matrices put back.
    void RenderStereo(GfxDevice& device, uint32_t flags);
    // The view and projection of one eye (0 left, 1 right) from the camera's matrices.
    void CalculateStereoMatrices(int eye, Matrix4x4f& view, Matrix4x4f& projection) const;
    // Warns when the camera asks for HDR that it will not get (multisampling in forward, or no HDR
    // render-texture format).
    void DisplayHDRWarnings() const;
    // The soft-particles keyword and the depth textures the camera's mode asks for, drawn from the
    // visible objects of the culling results with the depth shaders.
    void UpdateDepthTextures(GfxDevice& device, const CullResults& results);
    // The depth texture mode after the rendering path's own textures are taken out.
    uint32_t GetEffectiveDepthTextureMode(int renderingPath) const;
    // One depth texture (a temporary of the camera's pixel size, held by instance id in texture)
    // drawn with the replacement shader and bound to the global texture property; false when no
    // shader or texture.
    bool RenderDepthTexture(GfxDevice& device, const CullResults& results, int& texture, int colorFormat, Shader* shader,
                            const ColorRGBAf& clearColor, const char* propertyName);
    void ReleaseDepthTextures();
    // The depth textures this render made (null when none).
    RenderTexture* GetDepthTexture() const;
    RenderTexture* GetDepthNormalsTexture() const;
    // The target texture when it refers to a render texture that exists, else none.
    Object* GetTargetTextureObject() const;
    const PPtr<RenderTexture>& GetTargetTexture() const { return m_TargetTexture; }
    // The texture's colour and depth surfaces as the target buffers (none: the device's back
    // buffer), through SetTargetBuffers with no buffers texture.
    void SetTargetTexture(PPtr<RenderTexture> texture);
    // The target texture and the buffers the camera draws into without one: count colour
    // surfaces (at most kMaxTargetColorSurfaces; a count outside 1..4 is reported and changes
    // nothing), a depth surface, and the render texture the buffers belong to (none: surfaces of
    // their own, such as a display's). Nothing changes when the texture is the one set already and
    // either it is not none or the buffers are the stored ones; otherwise the remaining colour slots
    // are cleared and an added camera moves between the render manager's lists as its target
    // changes. Surfaces equal to the device's back buffer stand for the back buffer of whichever
    // device draws; buffers whose render texture (the buffers texture, else the target texture
    // they were taken from) no longer exists are not drawn into: the camera falls back to the
    // back buffer.
    void SetTargetBuffers(PPtr<RenderTexture> texture, int colorCount, const RenderSurfaceHandle* colorSurfaces,
                          RenderSurfaceHandle depthSurface, RenderTexture* buffersTexture);
    // The target buffers as the camera draws into them now (slots beyond the count are none).
    int GetTargetColorSurfaceCount() const;
    RenderSurfaceHandle GetTargetColorSurface(int index) const;
    RenderSurfaceHandle GetTargetDepthSurface() const;
    // The render texture recorded with the target buffers (null when none or gone).
    RenderTexture* GetTargetBuffersTexture() const;
    // The target texture as a render texture (null when it names none).
    RenderTexture* GetTargetRenderTexture() const;
    // The texture this render draws into (instance id, 0 for the camera's own buffers).
    int GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    RenderTexture* GetCurrentTargetRenderTexture() const;
    // An "OnRenderImage" behaviour joins / leaves the camera's image filters (ImageFilters.h).
    void InsertImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    // The same from a filter's parts (the script behaviours' bindings hand them over from the
    // script runtime's own image-effect record).
    using ImageFilterCall = void (*)(Object* component, Object* source, Object* destination);
    void InsertImageFilter(Object* component, ImageFilterCall function, bool transformsToLDR, bool afterOpaque);
    void RemoveImageFilter(Object* component, ImageFilterCall function);
    // The camera's render loop (RenderLoop.h), made with the camera and destroyed with it.
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    // The one-frame renderers drawn by this camera only (emptied after each render).
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(0); }

    // Where stereoscopic output is known (the screen manager); none: no stereo.
    using StereoscopicOutputSource = bool (*)();
    static void SetStereoscopicOutputSource(StereoscopicOutputSource source);

    // Registers the "OnTransformChanged" handler when the message handler registry takes
    // registrations. The render manager is made by the graphics settings' class set-up
    // (GraphicsSettings.h).
    static void InitializeClass();
    static void CleanupClass();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The render loop reads the transform's world position.
    friend class RenderLoop;
    void MarkProjectionDirty()
    {
        m_ProjectionDirty = true;
        m_ClipDirty = true;
    }
    // The projection the parameters give with these clip planes.
    Matrix4x4f ComputeProjection(float nearClip, float farClip) const;
    // The zero-origin pixel rect, rounded.
    RectInt GetPixelRect() const;
    // The transform's world position (the view's position without a transform).
    Vector3f GetPosition() const;
    // velocity = (position - last position) / delta time; last position = position.
    void UpdateVelocity();
    // The transform's world position and its world-to-local and local-to-world matrices without
    // scale (the view's position and identities without a transform).
    void GetRenderPose(Vector3f& position, Matrix4x4f& worldToLocal, Matrix4x4f& localToWorld) const;
    // A built-in message to the camera's game object.
    void SendRenderMessage(const MessageIdentifier& message);
    // The target buffers as drawn into now: the device's back buffer while they stand for it or
    // their render texture is gone, else the stored ones. Returns the colour count.
    int ResolveTargetBuffers(RenderSurfaceHandle colors[kMaxTargetColorSurfaces], RenderSurfaceHandle& depth) const;

    mutable Matrix4x4f m_WorldToCamera = Matrix4x4f::identity();
    mutable Matrix4x4f m_Projection = Matrix4x4f::identity();
    mutable Matrix4x4f m_WorldToClip = Matrix4x4f::identity();
    Matrix4x4f m_ExplicitNonObliqueProjection = Matrix4x4f::identity();

    PPtr<RenderTexture> m_TargetTexture;
    // The target buffers (SetTargetBuffers). While m_TargetBuffersOnBackBuffer is set they stand
    // for the back buffer of the current device (looked up at each use, so that a camera made
    // before the device, or kept across a new one, holds no stale surface); the stored handles are
    // then not read.
    RenderSurfaceHandle m_TargetColorSurfaces[kMaxTargetColorSurfaces] = {};
    int32_t m_TargetColorSurfaceCount = 1;
    RenderSurfaceHandle m_TargetDepthSurface = nullptr;
    int m_TargetBuffersTexture = 0;
    bool m_TargetBuffersOnBackBuffer = true;
    // The render texture the stored surfaces were taken from (0: none known): once it is gone
    // its surfaces are too, and the camera draws into the back buffer instead.
    int m_TargetBuffersOwner = 0;
    uint32_t m_TargetDisplay = 0;
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;
    uint32_t m_ClearFlags = kCameraClearSkybox;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    uint32_t m_EventMask = 0xFFFFFFFFu;
    float m_Depth = 0.0f;
    Vector3f m_Velocity = Vector3f::zero();
    Vector3f m_LastPosition = Vector3f::zero();
    float m_OrthographicSize = 5.0f;
    float m_FieldOfView = 60.0f;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    int32_t m_RenderingPath = -1;
    float m_LayerCullDistances[kLayerCount] = {};
    float m_Aspect = 1.0f;
    int32_t m_TransparencySortMode = 0;
    int32_t m_TargetCubeFace = -1;
    uint32_t m_DepthTextureMode = 0;
    mutable bool m_ViewDirty = true;
    mutable bool m_ProjectionDirty = true;
    mutable bool m_ClipDirty = true;
    bool m_ImplicitView = true;
    bool m_ImplicitProjection = true;
    bool m_StandardProjection = true;
    bool m_ImplicitAspect = true;
    bool m_Orthographic = false;
    bool m_OcclusionCulling = true;
    bool m_LayerCullSpherical = false;
    bool m_HDR = false;
    bool m_UsingHDR = false;
    bool m_IsRendering = false;
    bool m_IsCulling = false;
    // Per-camera rendering.
    Matrix4x4f m_ReflectionMatrix = Matrix4x4f::identity();
    IntermediateRenderers m_IntermediateRenderers;
    RenderLoop* m_RenderLoop = nullptr;
    int m_CurrentTargetTexture = 0;
    int m_DepthTexture = 0;
    int m_DepthNormalsTexture = 0;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;

    // --- Culling (CameraCulling.cpp) ---
public:
    // Culls the scene for this camera's render, with the lights, and through the occlusion data
    // when m_OcclusionCulling is set.
    void Cull(CullResults& results);
    // The same for a one-off render with a replacement shader (or none) and tag; the camera is culled
    // even when it is not active.
    void CullWithShaderReplacement(Shader* shader, std::string_view replacementTag, CullResults& results);
    // Culling as the args ask. Nothing happens, and the results stay invalid, for a camera that is
    // culling already (an error), is not valid to render, or (without the standalone flag) is not
    // active and enabled once its "OnPreCull" handlers ran.
    void CustomCull(const CullArgs& args, CullResults& results);
    // The six frustum planes, the LOD values and the per-layer distances of this camera.
    void CalculateCullingParameters(CullingParameters& params) const;
    // What every culling pass of this camera shares: LOD values, planes (count of them), layer
    // cull mode 0, culling mask and matrices.
    void SetupCullingParameters(CullingParameters& params, const Plane* planes, int planeCount) const;
    // The six planes of worldToClip (left, right, bottom, top, near, far). For a view that follows the
    // transform (or with forceExactNearFar) the near and far planes are put exactly at the clip
    // distances along the view axis; baseFarDistance is what a far-plane distance d adds to, so
    // that baseFarDistance + d is the far plane moved to distance d.
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float farClip, float& baseFarDistance,
                                bool forceExactNearFar) const;
    bool IsCulling() const { return m_IsCulling; }
};

// The scene's main camera: among the active game objects tagged "MainCamera" (tag 5), in the
// tagged list's order, the Camera (exactly that class) of the first one whose camera is enabled;
// null when there is none. Main thread only.
Camera* FindMainCamera();
