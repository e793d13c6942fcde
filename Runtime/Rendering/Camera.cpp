/*
 * Turns a camera's stored parameters and its Transform into view, projection and world-to-clip
 * matrices, and uses them to convert points between world, screen and viewport space. Three cached
 * matrices share dirty flags: setters, loading and Transform messages only mark them, and the
 * const getters rebuild them on demand. Separate implicit flags record whether the view,
 * projection and aspect follow their sources or were set explicitly. The conversions combine these
 * matrices with the rounded pixel rect, which comes from the normalized viewport and the target
 * size. Adding the camera to the render manager also fixes its aspect and the starting point for
 * velocity.
 */
#include "Runtime/Rendering/Camera.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"
#include "Runtime/Serialization/Transfer/BitField.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{

// The handler is registered under Camera's class id, which is what makes the static cast of the
// receiver valid. It only sets dirty flags, so many moves between two renders cost one rebuild.
void OnCameraTransformChanged(Object* receiver, int /*messageIndex*/, MessageData& /*data*/)
{
    static_cast<Camera*>(receiver)->TransformChanged();
}

// Whether a moving Transform tells its camera (the handler is registered by the class set-up). A
// program that set the classes up without their init functions gets no such message: the view is
// then rebuilt at every call instead.
bool TransformChangesReachCameras()
{
    const MessageHandlerRegistry* registry = GetMessageHandlerRegistry();
    // The index is tested first, so a message identifier without a valid index is never looked up
    // in the registry.
    return registry != nullptr && kTransformChanged.m_MessageIndex >= 0 &&
           registry->HasMessageCallback(Camera::kClassID, kTransformChanged.m_MessageIndex);
}
} // namespace

// The render loop is created while the camera is still under construction. Members declared after
// m_RenderLoop, such as m_DepthTexture and the stereo values, are not initialised yet at that
// point, so CreateRenderLoop must not read them through the reference.
Camera::Camera(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_RenderLoop(CreateRenderLoop(*this)) {}

// Restores only the fields listed here; others, such as m_CullingMask and the stereo values, keep
// what they hold. The implicit flags are not touched either, so a projection set explicitly stays
// in force even though it is marked dirty.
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
    m_TransparencySortMode = 0;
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
    // The near plane is corrected before the far plane because the far limit is measured from it.
    // A perspective camera with near 0 and far 0 ends with 0.01 and 0.02; an orthographic one with
    // near -5 and far -10 keeps -5 and gets far -4.99.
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
    // Removing and adding again puts the camera at the place its new depth calls for. A camera
    // that is not in the manager is left out of it.
    if ((mode & 1) == 0 && manager != nullptr && IsAddedToManager())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
    m_ViewDirty = m_ProjectionDirty = m_ClipDirty = true;
    // An implicit aspect is not stored, so it is derived again from the viewport rect that was
    // just loaded.
    if (m_ImplicitAspect)
        UpdateAspect();
    if (m_HDR)
        DisplayHDRWarnings();
}

// The order, the names and the Align calls together are the stored layout, so changing one of them
// changes what existing data reads into. The spaced names, such as "near clip plane", are keys and
// not labels.
template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A remapping pass is only concerned with object references, and the target texture is the
    // only one this class stores, so the plain values are skipped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_TargetTexture, "m_TargetTexture");
        return;
    }
    else
    {
        transfer.Transfer(m_ClearFlags, "m_ClearFlags", kMetaSimpleEditor);
        transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kMetaSimpleEditor);
        transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
        transfer.Transfer(m_NearClip, "near clip plane");
        transfer.Transfer(m_FarClip, "far clip plane");
        transfer.Transfer(m_FieldOfView, "field of view", kMetaSimpleEditor);
        transfer.Transfer(m_Orthographic, "orthographic");
        // Pads after the one-byte bool so that the following float starts aligned; the second
        // Align does the same after the two bools m_HDR and m_OcclusionCulling.
        transfer.Align();
        transfer.Transfer(m_OrthographicSize, "orthographic size");
        transfer.Transfer(m_Depth, "m_Depth");
        TransferBitField(transfer, m_CullingMask, "m_CullingMask");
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

Matrix4x4f Camera::ComputeProjection(float nearClip, float farClip) const
{
    // Parameters without a finite matrix leave the identity (the camera is then not valid to
    // render either).
    Matrix4x4f projection = Matrix4x4f::identity();
    // The orthographic size is half the view's height, and the aspect widens it: size 5 with
    // aspect 1.6 spans -8 to 8 across and -5 to 5 up.
    if (m_Orthographic)
        projection.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                            m_OrthographicSize, nearClip, farClip);
    else
        projection.SetPerspective(m_FieldOfView, m_Aspect, nearClip, farClip);
    return projection;
}

// Rebuilds only when the matrix is both dirty and implicit. With an explicit projection the
// parameter setters still raise the dirty flag, but the matrix set by the caller is returned
// unchanged until ResetMatrices. The reference is to the cached member, so a later rebuild shows
// through it.
const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionDirty && m_ImplicitProjection)
    {
        m_Projection = ComputeProjection(m_NearClip, m_FarClip);
        m_ProjectionDirty = false;
    }
    return m_Projection;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    // Clearing the implicit flag is what protects the matrix from being recomputed; the
    // world-to-clip product still has to be redone from it.
    m_ImplicitProjection = false;
    m_ProjectionDirty = false;
    m_ClipDirty = true;
    // An oblique near plane puts terms into row 2 of columns 0 and 1: such a matrix is no base
    // for other near planes.
    if (matrix.m_Data[2] == 0.0f && matrix.m_Data[6] == 0.0f)
    {
        // An oblique matrix skips this branch, so a base recorded by an earlier call stays in use
        // for the near-plane variants.
        m_StandardProjection = false;
        m_ExplicitNonObliqueProjection = matrix;
    }
}

float Camera::GetProjectionNear() const
{
    const Matrix4x4f& p = GetProjectionMatrix();
    const float* e = p.m_Data;
    const bool offDiagonal = e[1] != 0.0f || e[2] != 0.0f || e[4] != 0.0f || e[6] != 0.0f || e[8] != 0.0f || e[9] != 0.0f;
    if (m_ImplicitProjection || offDiagonal)
        return m_NearClip;
    // The near plane is the sum of rows 2 and 3, and dividing by the length of its normal turns
    // the constant into a distance. For a perspective matrix with near 1 and far 3, elements 10,
    // 11, 14 and 15 are -2, -1, -3 and 0, giving 3 / 3 = 1.
    const float length = Magnitude(Vector3f(e[2] + e[3], e[6] + e[7], e[10] + e[11]));
    return length != 0.0f ? -(e[14] + e[15]) / length : m_NearClip;
}

float Camera::GetProjectionFar() const
{
    const Matrix4x4f& p = GetProjectionMatrix();
    const float* e = p.m_Data;
    const bool offDiagonal = e[1] != 0.0f || e[2] != 0.0f || e[4] != 0.0f || e[6] != 0.0f || e[8] != 0.0f || e[9] != 0.0f;
    if (m_ImplicitProjection || offDiagonal)
        return m_FarClip;
    // The far plane is row 3 minus row 2. With the same near 1 and far 3 matrix the normal's
    // length is |-1 + 2| = 1 and the constant is 0 + 3, giving 3. A zero-length normal has no
    // distance, so the stored plane is used.
    const float length = Magnitude(Vector3f(e[3] - e[2], e[7] - e[6], e[11] - e[10]));
    return length != 0.0f ? (e[15] - e[14]) / length : m_FarClip;
}

Matrix4x4f Camera::CalculateProjectionWithClipPlanes(float nearClip, float farClip) const
{
    return ComputeProjection(nearClip, farClip);
}

Matrix4x4f Camera::CalculateProjectionWithNearPlane(float nearClip) const
{
    if (m_StandardProjection)
        return ComputeProjection(nearClip, m_FarClip);
    // The recorded projection's frustum edges on its own near plane m, scaled out to nearClip.
    const float* e = m_ExplicitNonObliqueProjection.m_Data;
    const float n = nearClip;
    const float f = m_FarClip;
    const float m = m_NearClip;
    // Moving the near plane scales its edges in proportion, which keeps the view angles. With
    // element 0 = 1, element 8 = 0, m = 0.3 and n = 0.6, s is 2, a is 0.6 and b is -0.6, so result
    // element 0 is 1.2 / 1.2 = 1, as before. Only the depth terms, elements 10 and 14, really
    // change.
    const float s = n / m;
    const float a = s * (2.0f * m / e[0]) * ((e[8] + 1.0f) * 0.5f);
    const float b = s * (2.0f * m / e[0]) * ((e[8] + 1.0f) * 0.5f - 1.0f);
    const float c = s * (2.0f * m / e[5]) * ((e[9] + 1.0f) * 0.5f);
    const float d = s * (2.0f * m / e[5]) * ((e[9] + 1.0f) * 0.5f - 1.0f);
    Matrix4x4f result;
    std::fill(result.m_Data, result.m_Data + 16, 0.0f);
    result.m_Data[0] = 2.0f * n / (a - b);
    result.m_Data[8] = (a + b) / (a - b);
    result.m_Data[5] = 2.0f * n / (c - d);
    result.m_Data[9] = (c + d) / (c - d);
    result.m_Data[10] = -(n + f) / (f - n);
    result.m_Data[14] = -2.0f * f * n / (f - n);
    result.m_Data[11] = -1.0f;
    return result;
}

// Only flags change here: the explicit matrices stay in their members until the next getter call
// overwrites them.
void Camera::ResetMatrices()
{
    m_ImplicitView = true;
    m_ImplicitProjection = true;
    m_StandardProjection = true;
    m_ViewDirty = m_ProjectionDirty = m_ClipDirty = true;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    // The view is dirty after the Transform moved ("OnTransformChanged").
    if (m_ImplicitView && (m_ViewDirty || !TransformChangesReachCameras()))
    {
        // The Transform faces along its positive z axis while view space looks along negative z,
        // so z is negated after the world-to-local step. A point 5 units ahead, local (0, 0, 5),
        // becomes (0, 0, -5).
        Matrix4x4f flipZ = Matrix4x4f::identity();
        flipZ.m_Data[10] = -1.0f;
        GameObject* gameObject = GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
        m_WorldToCamera = transform != nullptr ? flipZ * transform->GetWorldToLocalMatrixNoScale() : flipZ;
        m_ViewDirty = false;
        // The world-to-clip matrix contains the view, so each rebuild of the view must invalidate
        // it, also when the rebuild happens because no Transform messages arrive.
        m_ClipDirty = true;
    }
    return m_WorldToCamera;
}

// The camera stops following its Transform until ResetMatrices: later moves still mark the view
// dirty, but the getter ignores that for an explicit view.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitView = false;
    m_ViewDirty = false;
    m_ClipDirty = true;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse = Matrix4x4f::identity();
    // The result is reset on failure because the inversion is not relied on to leave its output
    // untouched.
    if (!InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse))
        inverse = Matrix4x4f::identity();
    return inverse;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // Both getters must run before m_ClipDirty is tested, since rebuilding the view sets that
    // flag. Testing it first could return a product made with the old view.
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
    // From here on, viewport changes, loading and joining the render manager leave the aspect
    // alone; UpdateAspect makes it follow the rect again.
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::UpdateAspect()
{
    // The rect is the clipped one, so only the visible part counts. On a 1920 x 1080 target a full
    // viewport gives about 1.78 and a left half 960 / 1080, about 0.89.
    const Rectf rect = GetScreenViewportRect(true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_ImplicitAspect = true;
    MarkProjectionDirty();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    RenderManager* manager = GetRenderManagerPtr();
    // The manager keeps its cameras in depth order, so a new depth needs a new place in the list.
    // A camera that is not added is placed by its depth when it joins.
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

// The caller must pass at least kLayerCount readable floats; the length is not checked, and null
// is not allowed.
void Camera::SetLayerCullDistances(const float* distances)
{
    std::copy(distances, distances + kLayerCount, m_LayerCullDistances);
}

// --- Viewport ------------------------------------------------------------------------------------

Rectf Camera::GetScreenViewportRect(bool zeroOrigin) const
{
    const Rectf base = GetCameraTargetSize(zeroOrigin);
    const Rectf& v = m_NormalizedViewPortRect;
    const Rectf rect(base.x + v.x * base.width, base.y + v.y * base.height, v.width * base.width, v.height * base.height);
    // Clipping keeps a viewport that reaches past the target inside it. On an 800 x 600 target at
    // the origin, (0.5, 0, 1, 1) first gives x 400 and width 800, which is cut to width 400.
    return rect.Clipped(base);
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    if (v.width <= 0.00001f || v.height <= 0.00001f || v.x >= 1.0f || v.GetXMax() <= 0.0f || v.y >= 1.0f ||
        v.GetYMax() <= 0.0f)
        return false;
    // Written as a negated comparison so that a NaN clip plane is rejected too; far <= near would
    // let it through.
    if (!(m_FarClip > m_NearClip))
        return false;
    // The absolute value accepts a negative size, which mirrors the picture but still gives a
    // usable matrix; only values near 0 would divide by zero.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

// --- Conversions ---------------------------------------------------------------------------------

RectInt Camera::GetPixelRect() const { return RoundRectfToRectInt(GetScreenViewportRect(true)); }

Vector3f Camera::GetPosition() const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr)
        return transform->GetPosition();
    // Without a Transform the translation of the inverse view stands in, so a camera with an
    // explicit view still has a position.
    return GetCameraToWorldMatrix().GetPosition();
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok) const
{
    Vector3f screen;
    const bool projected = WorldToScreen(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetPixelRect(), screen);
    if (ok != nullptr)
        *ok = projected;
    return screen;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    const RectInt rect = GetPixelRect();
    const Vector3f screen = WorldToScreenPoint(point);
    // An empty rect has nothing to divide by, so only the depth survives. Otherwise the rect's
    // origin and size are taken out: with x 100 and width 400, screen x 300 becomes 0.5.
    if (rect.width <= 0 || rect.height <= 0)
        return Vector3f(0.0f, 0.0f, screen.z);
    return Vector3f((screen.x - static_cast<float>(rect.x)) / static_cast<float>(rect.width),
                    (screen.y - static_cast<float>(rect.y)) / static_cast<float>(rect.height), screen.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    // Uses the unrounded rect, unlike the conversions built on GetPixelRect, so the two can differ
    // by a fraction of a pixel.
    const Rectf rect = GetScreenViewportRect(false);
    if (rect.width <= 0.0f || rect.height <= 0.0f)
        return Vector3f(0.0f, 0.0f, point.z);
    return Vector3f((point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) const
{
    Matrix4x4f clipToWorld;
    Vector3f world = Vector3f::zero();
    // When the world-to-clip matrix has no inverse, the zero vector set above is returned. Callers
    // get no separate sign of the failure.
    if (InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld))
        ScreenToWorld(point, GetCameraToWorldMatrix(), clipToWorld, GetPixelRect(), world);
    return world;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    const RectInt rect = GetPixelRect();
    // Reverses the mapping of WorldToViewportPoint on the same rounded rect, so the two agree. z
    // passes through as a distance in front of the camera.
    const Vector3f screen(static_cast<float>(rect.width) * point.x + static_cast<float>(rect.x),
                          static_cast<float>(rect.height) * point.y + static_cast<float>(rect.y), point.z);
    return ScreenToWorldPoint(screen);
}

// Unprojects the same pixel at two depths and takes the line between them, which serves
// perspective and orthographic cameras alike. The z of the given point is not used.
CameraRay Camera::ScreenPointToRay(const Vector3f& point) const
{
    Matrix4x4f clipToWorld;
    if (InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld))
    {
        const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
        const RectInt rect = GetPixelRect();
        Vector3f onNear;
        Vector3f beyond;
        if (ScreenToWorld(Vector3f(point.x, point.y, m_NearClip), cameraToWorld, clipToWorld, rect, onNear) &&
            ScreenToWorld(Vector3f(point.x, point.y, m_NearClip + 1.0f), cameraToWorld, clipToWorld, rect, beyond))
        {
            const Vector3f direction = beyond - onNear;
            const float length = Magnitude(direction);
            // Guards the division: two points that coincide, or that overflow to a length that is
            // not finite, would give a direction that is not a unit vector.
            if (length > 0.0f && std::isfinite(length))
                return {onNear, direction / length};
        }
    }
    return {GetPosition(), Vector3f(0.0f, 0.0f, 1.0f)};
}

CameraRay Camera::ViewportPointToRay(const Vector3f& point) const
{
    const RectInt rect = GetPixelRect();
    return ScreenPointToRay(Vector3f(point.x * static_cast<float>(rect.width) + static_cast<float>(rect.x),
                                     point.y * static_cast<float>(rect.height) + static_cast<float>(rect.y), point.z));
}

float Camera::GetFarPlaneWorldWidth() const
{
    const RectInt rect = GetPixelRect();
    // Unprojects the rect's two bottom corners at the far distance and measures between them. If
    // the matrix cannot be inverted both come back as zero, and so the width is 0.
    const Vector3f left = ScreenToWorldPoint(Vector3f(static_cast<float>(rect.x), static_cast<float>(rect.y), m_FarClip));
    const Vector3f right = ScreenToWorldPoint(
        Vector3f(static_cast<float>(rect.x + rect.width), static_cast<float>(rect.y), m_FarClip));
    return Magnitude(right - left);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point) const
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(GetProjectionMatrix(), inverse))
        return Vector3f(0.0f, 0.0f, point.z);
    // Maps the 0..1 viewport range to the -1..1 range the inverse projection expects: 0.75 becomes
    // 0.5.
    const float x = 2.0f * point.x - 1.0f;
    const float y = 2.0f * point.y - 1.0f;
    const float z = 2.0f * (point.z - m_NearClip) / m_FarClip - 1.0f;
    const float* m = inverse.m_Data;
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, point.z);
    return Vector3f((m[0] * x + m[4] * y + m[8] * z + m[12]) / w, (m[1] * x + m[5] * y + m[9] * z + m[13]) / w, point.z);
}

// --- Copying and rendering -----------------------------------------------------------------------

void Camera::CopyFrom(const Camera* other)
{
    if (other == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Camera to copy from must not be null");
        return;
    }
    if (other == this)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    GameObject* otherObject = other->GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    Transform* otherTransform = otherObject != nullptr ? otherObject->GetTransformPtr() : nullptr;
    if (transform != nullptr && otherTransform != nullptr)
    {
        // World position and rotation are set rather than local ones, so the poses match even when
        // the two objects have different parents. The scale is copied as the local value.
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPosition(otherTransform->GetPosition());
        transform->SetRotation(NormalizeSafe(otherTransform->GetRotation()));
    }
    if (gameObject != nullptr && otherObject != nullptr)
        gameObject->SetLayer(otherObject->GetLayer());

    // Fields are assigned directly and not through the setters, which would mark matrices dirty or
    // recompute the aspect. Each cached matrix travels with its dirty and implicit flags; a matrix
    // copied without them could be taken as current when it is stale. This also overrides any
    // dirty flags raised by the pose change above.
    m_ClearFlags = other->m_ClearFlags;
    m_BackGroundColor = other->m_BackGroundColor;
    m_NormalizedViewPortRect = other->m_NormalizedViewPortRect;
    m_CullingMask = other->m_CullingMask;
    m_EventMask = other->m_EventMask;
    m_Depth = other->m_Depth;
    m_Velocity = other->m_Velocity;
    m_LastPosition = other->m_LastPosition;
    m_OrthographicSize = other->m_OrthographicSize;
    m_FieldOfView = other->m_FieldOfView;
    m_NearClip = other->m_NearClip;
    m_FarClip = other->m_FarClip;
    m_Aspect = other->m_Aspect;
    m_WorldToCamera = other->m_WorldToCamera;
    m_Projection = other->m_Projection;
    m_WorldToClip = other->m_WorldToClip;
    m_ViewDirty = other->m_ViewDirty;
    m_ProjectionDirty = other->m_ProjectionDirty;
    m_ClipDirty = other->m_ClipDirty;
    m_ImplicitView = other->m_ImplicitView;
    m_ImplicitAspect = other->m_ImplicitAspect;
    m_Orthographic = other->m_Orthographic;
    m_TargetTexture = other->m_TargetTexture;
    m_CurrentTargetTexture = other->m_CurrentTargetTexture;
    m_TargetColorSurfaceCount = other->m_TargetColorSurfaceCount;
    std::copy(other->m_TargetColorSurfaces, other->m_TargetColorSurfaces + kMaxTargetColorSurfaces, m_TargetColorSurfaces);
    m_TargetDepthSurface = other->m_TargetDepthSurface;
    m_TargetBuffersTexture = other->m_TargetBuffersTexture;
    m_TargetBuffersOnBackBuffer = other->m_TargetBuffersOnBackBuffer;
    m_TargetBuffersOwner = other->m_TargetBuffersOwner;
    m_ReplacementShader = other->m_ReplacementShader;
    m_ReplacementTag = other->m_ReplacementTag;
    m_DepthTextureMode = other->m_DepthTextureMode;
    m_StereoSeparation = other->m_StereoSeparation;
    m_StereoConvergence = other->m_StereoConvergence;
    m_TargetDisplay = other->m_TargetDisplay;
    m_RenderingPath = other->m_RenderingPath;
    std::copy(other->m_LayerCullDistances, other->m_LayerCullDistances + kLayerCount, m_LayerCullDistances);
    m_TransparencySortMode = other->m_TransparencySortMode;
    m_LayerCullSpherical = other->m_LayerCullSpherical;
    m_OcclusionCulling = other->m_OcclusionCulling;
    m_ImplicitProjection = other->m_ImplicitProjection;
}

// Divides the movement since the last call by the frame time: 0.5 units at an inverse delta time
// of 60 is 30 units per second. Without a time manager the velocity is zero, but the position is
// still recorded for the next call.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManager();
    const float inverseDeltaTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    m_Velocity = (position - m_LastPosition) * inverseDeltaTime;
    m_LastPosition = position;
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
    // Starts the measurement at the current position, so the first UpdateVelocity does not see a
    // jump from wherever the camera was last measured.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f::zero();
    // A camera meant for a display the platform does not have turns itself off.
    if (m_TargetDisplay >= kDisplayCount)
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    // The manager may not exist, for example when it has not been made; there is then no list to
    // leave.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
}

void Camera::RegisterClass()
{
    // The base class must be on record before a class that names it as its base, and the check
    // keeps it from being registered twice.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Camera), &ProduceObjectOfClass<Camera>, false);
    RegisterFieldNameConversion(kClassName, "is ortho graphic", "orthographic");
}

// This registration is what TransformChangesReachCameras looks for. When it is skipped because
// there is no registry, the view is rebuilt at every request instead.
void Camera::InitializeClass()
{
    if (GetMessageHandlerRegistry() != nullptr)
        RegisterMessageHandler(kClassID, kTransformChanged, &OnCameraTransformChanged, kMessageParameterInt);
}

void Camera::CleanupClass() {}

void Camera::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Camera::RegisterClass, &Camera::InitializeClass, nullptr, &Camera::CleanupClass);
}

Camera* FindMainCamera()
{
    constexpr uint32_t kMainCameraTag = 5;
    dynamic_array<GameObject*> tagged;
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* gameObject : tagged)
    {
        // The exact class match is what makes the static casts valid. An object without a camera,
        // or with a disabled one, does not end the search; the next tagged object is tried.
        Component* component = gameObject->GetComponentExactClassID(Camera::kClassID);
        if (component != nullptr && static_cast<Camera*>(component)->GetEnabled())
            return static_cast<Camera*>(component);
    }
    return nullptr;
}
