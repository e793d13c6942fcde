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
// manager runs each frame (set-up, clear, then the manager's render function), and the culling of
// the scene for it (CameraCulling.cpp, Culling.h). Render targets, image filters, depth textures
// and stereo are not part of it yet: the stored fields that drive them are kept and round-trip,
// and a camera always draws on the screen.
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
#include <string_view>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/Rectf.h"

class GfxDevice;
class Shader;
struct CullArgs;
struct CullResults;
struct CullingParameters;
struct Plane;

// The class of a camera's target texture (the render-texture class is not built yet); its name and
// id describe and check the stored reference.
struct CameraTargetTextureClass
{
    static constexpr int kClassID = kRenderTextureClassID;
    static constexpr const char* kClassName = "RenderTexture";
};

// The value of m_ClearFlags.
enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4
};

// The bits of Camera::Render's flags.
enum CameraRenderFlags : uint32_t
{
    // A script's one-off render: drawn even when the component is disabled.
    kCameraRenderStandalone = 0x01,
    // Select the render target and set the device viewport.
    kCameraRenderSetupViewport = 0x02,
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
    // parameters, matrices and their flags, target and stored settings. m_HDR, the recorded
    // non-oblique projection and the place in the render manager's list stay this camera's.
    // A null camera is reported and changes nothing.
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
    int GetRenderingPath() const { return m_RenderingPath; }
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
    // The camera's pixel rect on the render manager's window rect B (x and y of B taken as 0 when
    // zeroOrigin): (B.x + vx·B.w, B.y + vy·B.h, vw·B.w, vh·B.h), clipped to B. Rows count from the
    // bottom, as the device's viewports do.
    Rectf GetScreenViewportRect(bool zeroOrigin = false) const;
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

    // --- Per-camera rendering ---
    // Nothing for a camera that is not valid to render. A camera already rendering (a render
    // function that renders it again) is warned about and not rendered. Otherwise: velocity
    // measured, the camera made the render manager's current one, SetupRender (flags), Clear, then
    // the render manager's render function.
    void Render(GfxDevice& device, uint32_t flags);
    bool IsRendering() const { return m_IsRendering; }
    // Stores the rounded pixel rect as the render manager's current viewport and, with
    // kCameraRenderSetupViewport, sets it as the device viewport, flipped for the device
    // (FlipScreenRectVertically, ViewportUtility.h); then loads the projection and view matrices
    // and the camera world clip planes that follow from them.
    void SetupRender(GfxDevice& device, uint32_t flags = kCameraRenderSetupViewport);
    // Clears the pixel rect by the clear flags: Skybox and SolidColor clear colour (to the
    // background colour; no skybox is drawn yet) and depth, Depth clears depth, Nothing nothing.
    // colorOnly leaves the depth alone. The scissor is the rounded pixel rect, flipped as the
    // viewport is.
    void Clear(GfxDevice& device, bool colorOnly = false);

    // Creates / destroys the render manager (the class set-up of the graphics settings, which own
    // it, is not built yet). The set-up also registers the "OnTransformChanged" handler when the
    // message handler registry takes registrations.
    static void InitializeClass();
    static void CleanupClass();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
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

    mutable Matrix4x4f m_WorldToCamera = Matrix4x4f::identity();
    mutable Matrix4x4f m_Projection = Matrix4x4f::identity();
    mutable Matrix4x4f m_WorldToClip = Matrix4x4f::identity();
    Matrix4x4f m_ExplicitNonObliqueProjection = Matrix4x4f::identity();

    PPtr<CameraTargetTextureClass> m_TargetTexture;
    uint32_t m_TargetDisplay = 0;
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
    // The one-frame renderers drawn by this camera only.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(0); }

private:
    IntermediateRenderers m_IntermediateRenderers;
};
