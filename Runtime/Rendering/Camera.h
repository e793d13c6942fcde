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
// This is the part of the camera that the player's frame and the screenshot capture need: the
// stored fields (the whole stored form), the matrices, the pixel rect and the clear. Culling, the
// render loops, render targets, image filters, depth textures, stereo and the coordinate
// conversions come with the camera and render-pipeline issue, which completes this class.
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

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Rectf.h"

class GfxDevice;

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

class Camera : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Camera, Behaviour)

    Camera(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // Viewport (0, 0, 1, 1), background (49, 77, 121, 5)/255, depth 0, near 0.3, far 1000, field of
    // view 60, orthographic size 5, perspective, clear flags Skybox, aspect 1, rendering path -1.
    void Reset() override;
    // Rendering path into -1..2; a perspective camera's near plane at least 0.01; far at least
    // near + 0.01.
    void CheckConsistency() override;
    // The Behaviour part, then re-sorted in the render manager when added, matrices dirty, aspect
    // recomputed when implicit.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // --- Matrices (column-major) ---
    // Computed from the parameters when the projection is implicit (rebuilt when dirty), else the
    // explicit one.
    const Matrix4x4f& GetProjectionMatrix() const;
    // Stores an explicit projection: implicit projection off, the world-to-clip matrix dirty.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    // Back to the computed view and projection, all matrices dirty.
    void ResetMatrices();
    // Scale(1, 1, -1) × the Transform's world-to-local matrix without scale (identity without a
    // Transform), unless an explicit one was set.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetWorldToClipMatrix() const;
    bool IsImplicitProjection() const { return m_ImplicitProjection; }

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
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    // Stores the rect; recomputes the aspect when it is implicit.
    void SetNormalizedViewportRect(const Rectf& rect);

    // --- Viewport ---
    // The camera's pixel rect on the render manager's window rect B (x and y of B taken as 0 when
    // zeroOrigin): (B.x + vx·B.w, B.y + vy·B.h, vw·B.w, vh·B.h), clipped to B. Rows count from the
    // bottom, as the device's viewports do.
    Rectf GetScreenViewportRect(bool zeroOrigin = false) const;
    // A viewport of some size inside the target, far beyond near, and a projection that is not
    // degenerate (orthographic size or field of view not 0, perspective near above 0).
    bool IsValidToRender() const;

    // --- Per-camera rendering (called by the render manager) ---
    // Sets the device viewport to the rounded pixel rect (stored as the render manager's current
    // viewport), flipped for the device (FlipScreenRectVertically, ViewportUtility.h), loads the
    // projection and view matrices and the camera world clip planes that follow from them.
    void SetupRender(GfxDevice& device);
    // Clears the pixel rect by the clear flags: Skybox and SolidColor clear colour (to the
    // background colour; no skybox is drawn yet) and depth, Depth clears depth, Nothing nothing.
    // colorOnly leaves the depth alone. The scissor is the rounded pixel rect, flipped as the
    // viewport is.
    void Clear(GfxDevice& device, bool colorOnly = false);

    // Creates / destroys the render manager: the class set-up of the graphics settings, which own
    // it, is not built yet.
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

    mutable Matrix4x4f m_WorldToCamera = Matrix4x4f::identity();
    mutable Matrix4x4f m_Projection = Matrix4x4f::identity();
    mutable Matrix4x4f m_WorldToClip = Matrix4x4f::identity();

    PPtr<CameraTargetTextureClass> m_TargetTexture;
    uint32_t m_TargetDisplay = 0;
    uint32_t m_ClearFlags = kCameraClearSkybox;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    float m_Depth = 0.0f;
    float m_OrthographicSize = 5.0f;
    float m_FieldOfView = 60.0f;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    int32_t m_RenderingPath = -1;
    float m_Aspect = 1.0f;
    mutable bool m_ViewDirty = true;
    mutable bool m_ProjectionDirty = true;
    mutable bool m_ClipDirty = true;
    bool m_ImplicitView = true;
    bool m_ImplicitProjection = true;
    bool m_ImplicitAspect = true;
    bool m_Orthographic = false;
    bool m_OcclusionCulling = true;
    bool m_HDR = false;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;
};
