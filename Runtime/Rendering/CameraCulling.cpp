// The camera's half of culling: the culling parameters of a camera and the cull of the scene for
// one of its renders (Culling.h does the work).
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Services/ITerrainManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Culling.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"
#include "Runtime/Shaders/Shader.h"

// Runs the culling step for one render of a camera and supplies the frustum data for it. Cull and
// CullWithShaderReplacement only build a CullArgs; CustomCull does the run, in a fixed order:
// checks, pre-cull message, terrain and bounds updates, preparation, shader and shadow setup, then
// the scene cull. The result counts only if isValid is true at the end. CalculateCullingParameters
// fills planes and per-layer distances from the camera's matrices and clip settings.
void Camera::Cull(CullResults& results)
{
    CullArgs args;
    args.camera = this;
    args.cullFlags = kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0u);
    CustomCull(args, results);
}

// The standalone flag lets this cull run on a disabled or inactive camera. With a null shader the
// tag is ignored too, and CustomCull falls back to the camera's own replacement shader.
void Camera::CullWithShaderReplacement(Shader* shader, std::string_view replacementTag, CullResults& results)
{
    CullArgs args;
    args.camera = this;
    args.cullFlags = kCullFlagNeedsLighting | kCullFlagStandalone | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0u);
    if (shader != nullptr)
    {
        args.replacementShader = shader;
        args.replacementTagID = ShaderTagIDFromName(replacementTag);
        args.replacementTagSet = !replacementTag.empty();
    }
    CustomCull(args, results);
}

// Shader and tag are set and cleared as a pair, so a null shader also drops the old tag.
void Camera::SetReplacementShader(Shader* shader, std::string_view replacementTag)
{
    if (shader == nullptr)
    {
        ResetReplacementShader();
        return;
    }
    m_ReplacementShader = PPtr<Shader>(shader);
    m_ReplacementTag = std::string(replacementTag);
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = PPtr<Shader>();
    m_ReplacementTag.clear();
}

Shader* Camera::GetReplacementShader() const { return m_ReplacementShader; }

void Camera::CustomCull(const CullArgs& args, CullResults& results)
{
    // Cleared before any check, so every early return leaves the results marked unusable, even if
    // they held an earlier successful cull.
    results.isValid = false;
    if (m_IsCulling)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Recursive culling with the same camera is not possible.");
        return;
    }
    if (!IsValidToRender())
        return;

    // A handler may disable the camera, deactivate its game object or destroy it.
    const int instanceID = GetInstanceID();
    // Quiet suppresses both script-facing effects: the pre-cull message here and the visibility
    // callbacks during CullScene.
    const bool quiet = (args.cullFlags & kCullFlagQuiet) != 0;
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && !quiet)
    {
        MessageData data;
        gameObject->SendBuiltinMessage(kPreCull, data);
        // Looks up the saved ID instead of reading a member, because this may already be freed
        // after the handler ran.
        if (Object::IDToPointer(instanceID) != this)
            return;
    }
    // Fetched again and tested only now, since the handler may have changed the active state.
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
    if (!active && (args.cullFlags & kCullFlagStandalone) == 0)
        return;

    m_IsCulling = true;
    if (m_CullingMask != 0)
    {
        if (ITerrainManager* terrain = GetTerrainManager())
            terrain->CullAllTerrains(static_cast<int>(m_CullingMask));
    }
    // Pending bounds changes, including those made by the pre-cull handler, must be applied before
    // the scene is culled.
    if (RendererScene* scene = GetRendererScene())
        scene->UpdateDirtyBounds();
    PrepareSceneCulling(args, GetRenderingPath(), results);

    // A replacement shader the caller gives wins over the camera's own one.
    if (args.replacementShader != nullptr)
    {
        results.replacementShader = args.replacementShader;
        results.replacementTagID = args.replacementTagID;
        results.replacementTagSet = args.replacementTagSet;
    }
    else if (Shader* own = GetReplacementShader())
    {
        results.replacementShader = own;
        results.replacementTagID = ShaderTagIDFromName(m_ReplacementTag);
        results.replacementTagSet = !m_ReplacementTag.empty();
    }
    else
    {
        // Results can be reused between culls, so the fields are reset to keep an earlier
        // replacement shader from carrying over.
        results.replacementShader = nullptr;
        results.replacementTagID = 0;
        results.replacementTagSet = false;
    }

    CullingParameters& params = results.sceneCullParameters;
    const ShadowCullingHooks& shadowHooks = GetShadowCullingHooks();
    // Shadow data left from an earlier cull is released before the pointer is overwritten. The
    // null that follows matters when lights and shadows are not culled, as nothing else then
    // replaces the pointer.
    if (results.shadowCullData != nullptr && shadowHooks.destroy != nullptr)
        shadowHooks.destroy(results.shadowCullData);
    results.shadowCullData = nullptr;
    if (params.cullLightsAndShadows && shadowHooks.prepare != nullptr)
    {
        results.shadowCullData = shadowHooks.prepare(*this, GetPosition(), results, params);
        if (results.shadowCullData != nullptr && params.useOcclusionCulling && results.occlusionVisibility != nullptr &&
            shadowHooks.setOwner != nullptr)
            shadowHooks.setOwner(*results.shadowCullData, &results);
    }

    // What light culling reads of this camera and the current shadow distance.
    if (params.cullLightsAndShadows)
        SetupLightCullCamera(*this, GetPosition(), results.lightCullCamera);

    params.visibilityCallbacks = !quiet;
    CullScene(params, results);
    // "OnWillRenderObject" handlers may have destroyed the camera.
    if (Object::IDToPointer(instanceID) != this)
        return;
    // Reached only while the camera still exists; after its destruction, clearing m_IsCulling
    // would write to freed memory.
    results.isValid = true;
    m_IsCulling = false;
}

void Camera::CalculateCullingParameters(CullingParameters& params) const
{
    Plane planes[kFrustumPlaneCount];
    float baseFarDistance = 0.0f;
    CalculateFrustumPlanes(planes, GetWorldToClipMatrix(), m_FarClip, baseFarDistance, false);
    // Must come before the layer setup, because it resets layerCull to kLayerCullNone.
    SetupCullingParameters(params, planes, kFrustumPlaneCount);
    if (m_LayerCullSpherical)
    {
        // Distances are copied raw here: no plane offset is added and zero stays zero.
        for (int layer = 0; layer < kLayerCount; ++layer)
            params.layerCullDistances[layer] = m_LayerCullDistances[layer];
        params.layerCull = kLayerCullSpherical;
    }
    else
    {
        // A layer without a distance of its own ends at the far plane.
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            const float distance = m_LayerCullDistances[layer] != 0.0f ? m_LayerCullDistances[layer] : m_FarClip;
            // Gives the distance term of a far plane moved to the layer's own range. With
            // baseFarDistance -10 and a layer distance of 50 the term is 40; a zero entry with a
            // far clip of 100 gives 90, the camera's far plane itself.
            params.layerCullDistances[layer] = baseFarDistance + distance;
        }
        params.layerCull = kLayerCullPlanar;
    }
}

// Near and far come from the matrix only when the view is not implicit and exact planes are not
// forced. Otherwise they are rebuilt from the camera's transform and clip distances. Either way
// baseFarDistance is the far plane's distance term without the far clip.
void Camera::CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float farClip, float& baseFarDistance,
                                    bool forceExactNearFar) const
{
    ExtractProjectionPlanes(worldToClip, planes);
    if (!m_ImplicitView && !forceExactNearFar)
    {
        baseFarDistance = planes[kFrustumPlaneFar].distance - farClip;
        return;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f back = cameraToWorld.GetAxisZ();
    const float length = Magnitude(back);
    // A degenerate matrix gives a zero axis instead of a division by almost zero.
    const Vector3f axis = length > 0.00001f ? back / length : Vector3f::zero();
    const Vector3f position = cameraToWorld.GetPosition();
    const float along = Dot(axis, position);
    // A point is inside where normal · point + distance is at least 0, and the axis points
    // backwards. For a camera at z = 10 with axis (0, 0, 1), near 0.3 and far 100, along is 10:
    // the near term 9.7 puts that plane at z = 9.7, the far term 90 puts the other at z = -90.
    planes[kFrustumPlaneNear] = Plane(-axis, along - m_NearClip);
    planes[kFrustumPlaneFar] = Plane(axis, -along + farClip);
    baseFarDistance = -along;
}

void Camera::SetupCullingParameters(CullingParameters& params, const Plane* planes, int planeCount) const
{
    params.lodPosition = GetPosition();
    params.lodFieldOfView = m_FieldOfView;
    params.lodOrthoSize = m_OrthographicSize;
    params.cameraPixelHeight = static_cast<int32_t>(GetScreenViewportRect(false).height);
    // Clamps the count to the fixed array: -1 becomes 0, and planes beyond kMaxPlanes are dropped.
    const int count = planeCount < 0 ? 0 : (planeCount > CullingParameters::kMaxPlanes ? CullingParameters::kMaxPlanes : planeCount);
    for (int p = 0; p < count; ++p)
        params.cullingPlanes[p] = planes[p];
    params.cullingPlaneCount = count;
    params.layerCull = kLayerCullNone;
    params.isOrthographic = m_Orthographic;
    params.cullingMask = m_CullingMask;
    params.worldToClipMatrix = GetWorldToClipMatrix();
    params.position = GetPosition();
}
