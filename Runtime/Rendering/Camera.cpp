#include "Runtime/Rendering/Camera.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace
{
// Shown as a colour, enumeration or angle in the inspector; changes no pass.
constexpr uint32_t kInspectorMetaFlags = 0x800;

// The stored form of a layer mask.
struct CameraBitField
{
    uint32_t bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", kMetaHideInEditor);
    }
};
} // namespace

Camera::Camera(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void Camera::Reset()
{
    Super::Reset();
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = false;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = kCameraClearSkybox;
    m_TargetDisplay = 0;
    m_ViewDirty = m_ProjectionDirty = m_ClipDirty = true;
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 2);
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A loaded depth may differ from the one the camera was sorted by.
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr && IsAddedToManager())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
    m_ViewDirty = m_ProjectionDirty = m_ClipDirty = true;
    if (m_ImplicitAspect)
        UpdateAspect();
}

template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_TargetTexture, "m_TargetTexture");
        return;
    }
    else
    {
        transfer.Transfer(m_ClearFlags, "m_ClearFlags", kInspectorMetaFlags);
        transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kInspectorMetaFlags);
        transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
        transfer.Transfer(m_NearClip, "near clip plane");
        transfer.Transfer(m_FarClip, "far clip plane");
        transfer.Transfer(m_FieldOfView, "field of view", kInspectorMetaFlags);
        transfer.Transfer(m_Orthographic, "orthographic");
        transfer.Align();
        transfer.Transfer(m_OrthographicSize, "orthographic size");
        transfer.Transfer(m_Depth, "m_Depth");
        CameraBitField mask{m_CullingMask};
        transfer.Transfer(mask, "m_CullingMask");
        m_CullingMask = mask.bits;
        transfer.Transfer(m_RenderingPath, "m_RenderingPath");
        transfer.Transfer(m_TargetTexture, "m_TargetTexture");
        transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
        transfer.Transfer(m_HDR, "m_HDR");
        transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
        transfer.Align();
        transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
        transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Camera)

// --- Matrices ------------------------------------------------------------------------------------

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionDirty && m_ImplicitProjection)
    {
        // Parameters without a finite matrix leave the identity (the camera is then not valid to
        // render either).
        if (m_Orthographic)
            m_Projection.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                                  m_OrthographicSize, m_NearClip, m_FarClip);
        else
            m_Projection.SetPerspective(m_FieldOfView, m_Aspect, m_NearClip, m_FarClip);
        m_ProjectionDirty = false;
    }
    return m_Projection;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    m_ProjectionDirty = false;
    m_ClipDirty = true;
}

void Camera::ResetMatrices()
{
    m_ImplicitView = true;
    m_ImplicitProjection = true;
    m_ViewDirty = m_ProjectionDirty = m_ClipDirty = true;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    // The transform may have moved since the last call: there is no change notification yet, so
    // an implicit view is rebuilt on every call.
    if (m_ImplicitView)
    {
        Matrix4x4f flipZ = Matrix4x4f::identity();
        flipZ.m_Data[10] = -1.0f;
        GameObject* gameObject = GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
        m_WorldToCamera = transform != nullptr ? flipZ * transform->GetWorldToLocalMatrixNoScale() : flipZ;
        m_ViewDirty = false;
        m_ClipDirty = true;
    }
    return m_WorldToCamera;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitView = false;
    m_ViewDirty = false;
    m_ClipDirty = true;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    const Matrix4x4f& view = GetWorldToCameraMatrix();
    const Matrix4x4f& projection = GetProjectionMatrix();
    if (m_ClipDirty)
    {
        m_WorldToClip = projection * view;
        m_ClipDirty = false;
    }
    return m_WorldToClip;
}

// --- Parameters ----------------------------------------------------------------------------------

void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = degrees;
    MarkProjectionDirty();
}

void Camera::SetNear(float nearClip)
{
    m_NearClip = nearClip;
    MarkProjectionDirty();
}

void Camera::SetFar(float farClip)
{
    m_FarClip = farClip;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::UpdateAspect()
{
    const Rectf rect = GetScreenViewportRect(true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_ImplicitAspect = true;
    MarkProjectionDirty();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr && IsAddedToManager())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    MarkProjectionDirty();
    if (m_ImplicitAspect)
        UpdateAspect();
}

// --- Viewport ------------------------------------------------------------------------------------

Rectf Camera::GetScreenViewportRect(bool zeroOrigin) const
{
    // No render targets yet: the base is always the window.
    const RenderManager* manager = GetRenderManagerPtr();
    Rectf base = manager != nullptr ? manager->GetWindowRect() : Rectf(0.0f, 0.0f, 128.0f, 128.0f);
    if (zeroOrigin)
        base.x = base.y = 0.0f;
    const Rectf& v = m_NormalizedViewPortRect;
    const Rectf rect(base.x + v.x * base.width, base.y + v.y * base.height, v.width * base.width, v.height * base.height);
    return rect.Clipped(base);
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    if (v.width <= 0.00001f || v.height <= 0.00001f || v.x >= 1.0f || v.GetXMax() <= 0.0f || v.y >= 1.0f ||
        v.GetYMax() <= 0.0f)
        return false;
    if (!(m_FarClip > m_NearClip))
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

// --- Manager and class ---------------------------------------------------------------------------

void Camera::AddToManager()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    manager->AddCamera(*this);
    if (m_ImplicitAspect)
        UpdateAspect();
    // One display only: a camera meant for another one turns itself off.
    if (m_TargetDisplay >= 1)
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
}

void Camera::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Camera), &ProduceObjectOfClass<Camera>, false);
    RegisterFieldNameConversion(kClassName, "is ortho graphic", "orthographic");
}

void Camera::InitializeClass() { CreateRenderManager(); }

void Camera::CleanupClass() { DestroyRenderManager(); }

void Camera::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Camera::RegisterClass, &Camera::InitializeClass, nullptr, &Camera::CleanupClass);
}
