#include "Runtime/Rendering/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/ViewportUtility.h"

namespace
{
// A local light's bounding sphere.
struct LightSphere
{
    Vector3f centre;
    float radius = 0.0f;
};

// What CullLights works from for every local record: the eye plane and the shadow flag.
struct LocalLightContext
{
    const LightCullCamera* camera = nullptr;
    Plane eyePlane;
    // The shadow distance reaches beyond the near plane.
    bool shadowsInRange = false;
};

// Below this a light adds nothing a viewer could see.
constexpr float kMinimumIntensity = 0.01f;
// Rectangles this thin cover no pixel.
constexpr float kMinimumRectSize = 1e-5f;

int LightmappingKind(const Light& light)
{
    if (light.GetType() == kLightArea)
        return 2;
    return light.GetActuallyLightmapped() ? static_cast<int>(light.GetLightmappingMode()) : 0;
}

bool IsBakedOnly(const Light& light)
{
    return light.GetActuallyLightmapped() && light.GetLightmappingMode() == kLightmappingBakedOnly;
}

// The light's local-to-world matrix without scale (the inverse of its rigid world-to-light).
Matrix4x4f LightToWorldWithoutScale(const Light& light)
{
    Matrix4x4f lightToWorld;
    if (!InvertMatrix4x4Affine(light.GetWorldToLocalMatrix(), lightToWorld))
    {
        lightToWorld = Matrix4x4f::identity();
        lightToWorld.SetPosition(light.GetWorldPosition());
    }
    return lightToWorld;
}

void GetSpotLightPyramid(const Light& light, Vector3f points[5])
{
    GetSpotPyramidPoints(light.GetRange(), light.GetCotanHalfSpotAngle(), LightToWorldWithoutScale(light), points);
}

float Luminance(const ColorRGBAf& color) { return 0.3f * color.r + 0.59f * color.g + 0.11f * color.b; }

// How much a directional light matters for being the one main light.
float MainLightScore(const Light& light)
{
    if (light.GetRenderMode() == kLightRenderModeNotImportant || IsBakedOnly(light))
        return 0.0f;
    float score = light.GetIntensity() * Luminance(light.GetColor());
    if (light.GetShadows() != 0)
        score *= 16.0f;
    return score;
}

void SetupCommonFields(Light& light, ActiveLight& out)
{
    out = ActiveLight();
    out.light = &light;
    out.shadowedLight = nullptr;
    out.lightmappingKind = LightmappingKind(light);
    out.cullingMask = light.GetCullingMask();
    out.hasCookie = light.HasCookie();
    out.renderMode = light.GetRenderMode();
    out.lightType = light.GetType();
    out.visible = true;
    out.isOffscreen = false;
    out.fade = 1.0f;
}

void SetupActiveDirectionalLight(Light& light, ActiveLight& out)
{
    SetupCommonFields(light, out);
    const float inf = std::numeric_limits<float>::infinity();
    out.inShadowRange = true;
    out.bounds = AABB(Vector3f::zero(), Vector3f(inf, inf, inf));
    out.screenRect[0] = 0.0f;
    out.screenRect[1] = 0.0f;
    out.screenRect[2] = 1.0f;
    out.screenRect[3] = 1.0f;
}

void MakeInvisible(ActiveLight& record)
{
    record.visible = false;
    std::fill(record.screenRect, record.screenRect + 4, 0.0f);
}

// Whether the light's sphere and box reach the camera's spherical shadow range.
bool ReachesShadowSphere(const LightSphere& sphere, const AABB& bounds, const LightCullCamera& camera)
{
    const float reach = sphere.radius + camera.shadowSphereRadius;
    if (SqrMagnitude(sphere.centre - camera.shadowSphereCentre) > reach * reach)
        return false;
    const bool centreInside = SqrMagnitude(bounds.m_Center - camera.shadowSphereCentre) <= camera.shadowSphereRadiusSq;
    return centreInside || IntersectAABBSphere(bounds, camera.shadowSphereCentre, camera.shadowSphereRadius);
}

// Fills a point or spot light's record: bounds, near and far plane reach, shadow range, and the
// visibility rules of lights beyond the far plane and of auto-lightmapped lights.
void SetupActiveLocalLight(const LocalLightContext& context, const LightSphere& sphere, Light& light, ActiveLight& out)
{
    const LightCullCamera& camera = *context.camera;
    SetupCommonFields(light, out);

    const float depth = context.eyePlane.GetDistanceToPoint(sphere.centre);
    const float nearDepth = camera.nearClip * 1.001f;
    const float farDepth = camera.farClip * 0.999f;
    float minDepth;
    if (light.GetType() == kLightSpot)
    {
        Vector3f corners[5];
        GetSpotLightPyramid(light, corners);
        float cornerMin = std::numeric_limits<float>::infinity();
        float cornerMax = -std::numeric_limits<float>::infinity();
        MinMaxAABB box;
        for (const Vector3f& corner : corners)
        {
            const float cornerDepth = context.eyePlane.GetDistanceToPoint(corner);
            cornerMin = std::min(cornerMin, cornerDepth);
            cornerMax = std::max(cornerMax, cornerDepth);
            box.Encapsulate(corner);
        }
        out.intersectsNear = cornerMin <= nearDepth;
        out.intersectsFar = cornerMax >= farDepth;
        minDepth = std::max(cornerMin, depth - sphere.radius);
        if (minDepth > camera.farClip)
            MakeInvisible(out);
        out.bounds = box.ToAABB();
    }
    else
    {
        out.bounds = AABB(sphere.centre, Vector3f(sphere.radius, sphere.radius, sphere.radius));
        out.intersectsNear = depth - 1.27f * sphere.radius <= nearDepth;
        out.intersectsFar = depth + 1.27f * sphere.radius >= farDepth;
        minDepth = depth - sphere.radius;
    }

    if (!(minDepth < camera.shadowDistance))
        out.inShadowRange = false;
    else
    {
        out.inShadowRange = context.shadowsInRange;
        if (out.inShadowRange && camera.useShadowSphere)
            out.inShadowRange = ReachesShadowSphere(sphere, out.bounds, camera);
    }

    // Outside the shadow range an auto-lightmapped light is left to the lightmaps.
    if (out.lightmappingKind == kLightmappingAuto && !out.inShadowRange)
        MakeInvisible(out);
}

// The occlusion kit's verdict on the visible local lights: their boxes against the camera's
// occlusion buffer, then the kit's local-light query. Nothing changes without an occlusion view
// of this camera (no occlusion data, or a query that failed and left culling to the planes).
void OcclusionCullLocalLights(const CullingParameters& params, const dynamic_array<LightSphere>& spheres,
                              dynamic_array<int>& visible)
{
    if (!params.occlusionForLights || !params.useOcclusionCulling || params.owner == nullptr || visible.empty())
        return;
    const CullingOcclusionVisibility* occlusion = params.owner->occlusionVisibility;
    OcclusionKit& kit = GetOcclusionKit();
    if (occlusion == nullptr || occlusion->kit != &kit)
        return;

    size_t kept = 0;
    for (size_t i = 0; i < visible.size(); ++i)
    {
        const LightSphere& sphere = spheres[static_cast<size_t>(visible[i])];
        const OcclusionBox box{{sphere.centre.x - sphere.radius, sphere.centre.y - sphere.radius, sphere.centre.z - sphere.radius},
                               {sphere.centre.x + sphere.radius, sphere.centre.y + sphere.radius, sphere.centre.z + sphere.radius}};
        visible[kept] = visible[i];
        kept += kit.IsBoxVisible(occlusion->buffer, box) ? 1 : 0;
    }
    visible.resize_uninitialized(kept);
    if (visible.empty())
        return;

    dynamic_array<float> packed(kMemTempAlloc);
    packed.resize_uninitialized(spheres.size() * 4);
    for (size_t i = 0; i < spheres.size(); ++i)
    {
        packed[i * 4 + 0] = spheres[i].centre.x;
        packed[i * 4 + 1] = spheres[i].centre.y;
        packed[i * 4 + 2] = spheres[i].centre.z;
        packed[i * 4 + 3] = spheres[i].radius;
    }
    const int count = static_cast<int>(visible.size());
    const int answer = kit.QueryLocalLights(params.occlusionQuery, params.occlusionData, occlusion->visibility, packed.data(),
                                            static_cast<int>(spheres.size()), visible.data(), count);
    // A kit keeps a subset; anything else is its mistake and keeps the list as it was.
    if (answer < 0 || answer > count)
        return;
    // Only indices of the spheres handed over name a light.
    size_t valid = 0;
    for (int i = 0; i < answer; ++i)
    {
        const int index = visible[static_cast<size_t>(i)];
        visible[valid] = index;
        valid += index >= 0 && static_cast<size_t>(index) < spheres.size() ? 1 : 0;
    }
    visible.resize_uninitialized(valid);
}
} // namespace

bool ComputeLightScreenRect(const Light& light, const Matrix4x4f& worldToClip, float outRect[4])
{
    // The volume as polygons: the cube of a point light, the pyramid of a spot light.
    Vector3f vertices[24];
    uint8_t counts[6];
    int polygonCount = 0;
    if (light.GetType() == kLightSpot)
    {
        Vector3f p[5];
        GetSpotLightPyramid(light, p);
        // The base quad, then the four sides from the apex.
        const Vector3f faces[] = {p[1], p[2], p[3], p[4], p[0], p[1], p[2], p[0], p[2], p[3], p[0], p[3], p[4], p[0], p[4], p[1]};
        std::copy(std::begin(faces), std::end(faces), vertices);
        counts[0] = 4;
        counts[1] = counts[2] = counts[3] = counts[4] = 3;
        polygonCount = 5;
    }
    else
    {
        const Vector3f c = light.GetWorldPosition();
        const float r = light.GetRange();
        Vector3f corners[8];
        GetAABBCorners(AABB(c, Vector3f(r, r, r)), corners);
        // Corner k has +x for bit 0, +y for bit 1, +z for bit 2.
        static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        for (int f = 0; f < 6; ++f)
        {
            for (int v = 0; v < 4; ++v)
                vertices[f * 4 + v] = corners[kFaces[f][v]];
            counts[f] = 4;
        }
        polygonCount = 6;
    }

    // The near plane, moved a little towards the camera so that a volume touching it survives.
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(worldToClip, planes);
    Plane nearPlane = planes[kFrustumPlaneNear];
    nearPlane.distance -= 1e-4f * std::fabs(nearPlane.distance);

    MinMaxAABB box;
    ClipPolygonsAndProject(vertices, counts, polygonCount, nearPlane, worldToClip, box);
    if (!(box.m_Max.x > box.m_Min.x) && !(box.m_Max.y > box.m_Min.y))
        return false;
    outRect[0] = (box.m_Min.x + 1.0f) * 0.5f;
    outRect[1] = (box.m_Min.y + 1.0f) * 0.5f;
    outRect[2] = (box.m_Max.x - box.m_Min.x) * 0.5f;
    outRect[3] = (box.m_Max.y - box.m_Min.y) * 0.5f;
    return true;
}

void CullLights(const CullingParameters& params, const LightCullCamera& camera, ActiveLights& out)
{
    out.Reset();
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;

    LocalLightContext context;
    context.camera = &camera;
    context.eyePlane = Plane(camera.viewDirection, -Dot(camera.viewDirection, camera.position));
    context.shadowsInRange = camera.shadowDistance > camera.nearClip;

    // The lights the camera may see, sorted into directional and local ones.
    dynamic_array<Light*> directional(kMemTempAlloc);
    dynamic_array<Light*> local(kMemTempAlloc);
    dynamic_array<LightSphere> spheres(kMemTempAlloc);
    for (Light& light : *manager)
    {
        const LightType type = light.GetType();
        if (type == kLightArea || IsBakedOnly(light) || (light.GetCullingMask() & params.cullingMask) == 0 ||
            light.GetIntensity() < kMinimumIntensity || !light.IsValidToRender())
            continue;
        if (type == kLightDirectional)
        {
            directional.push_back(&light);
        }
        else if (type == kLightSpot || type == kLightPoint)
        {
            LightSphere sphere;
            sphere.centre = light.GetWorldPosition();
            sphere.radius = light.GetRange();
            if (type == kLightSpot)
                sphere.radius *= light.GetInvCosHalfSpotAngle();
            spheres.push_back(sphere);
            local.push_back(&light);
        }
        else
        {
            ORVEL_ERROR_OBJECT(light.GetInstanceID(), "Unsupported light type");
        }
    }

    // Local lights by their spheres: inside, in the fade band just outside, or gone. The outside
    // distance is how far the centre lies behind the nearest plane it is behind.
    dynamic_array<int> visible(kMemTempAlloc);
    dynamic_array<int> offscreen(kMemTempAlloc);
    dynamic_array<float> offscreenFades(kMemTempAlloc);
    for (size_t i = 0; i < spheres.size(); ++i)
    {
        const LightSphere& sphere = spheres[i];
        const float outside = DeepestPlanePenetration(sphere.centre, params.cullingPlanes, params.cullingPlaneCount);
        if (sphere.radius > outside)
        {
            visible.push_back(static_cast<int>(i));
        }
        else if (outside < 2.0f * sphere.radius)
        {
            offscreen.push_back(static_cast<int>(i));
            offscreenFades.push_back(1.0f - (outside - sphere.radius) / sphere.radius);
        }
    }

    OcclusionCullLocalLights(params, spheres, visible);

    out.lights.reserve(visible.size() + offscreen.size() + directional.size());

    // The main directional light first: the highest score above 0, the earlier on a tie.
    int mainLight = -1;
    float bestScore = 0.0f;
    for (size_t i = 0; i < directional.size(); ++i)
    {
        const float score = MainLightScore(*directional[i]);
        if (score > bestScore)
        {
            bestScore = score;
            mainLight = static_cast<int>(i);
        }
    }
    if (mainLight >= 0)
        SetupActiveDirectionalLight(*directional[static_cast<size_t>(mainLight)], out.lights.emplace_back());
    out.hasMainLight = mainLight >= 0;
    for (size_t i = 0; i < directional.size(); ++i)
    {
        if (static_cast<int>(i) != mainLight)
            SetupActiveDirectionalLight(*directional[i], out.lights.emplace_back());
    }
    out.numDirLights = out.size();

    // On-screen lights, spot before point; a volume whose rectangle cannot be formed (nothing of
    // it in front of the near plane) still lights through the fade, as an offscreen light.
    int32_t* onscreenCounts[2] = {&out.numOnscreenSpot, &out.numOnscreenPoint};
    const LightType localTypes[2] = {kLightSpot, kLightPoint};
    for (int t = 0; t < 2; ++t)
    {
        for (int index : visible)
        {
            Light& light = *local[static_cast<size_t>(index)];
            if (light.GetType() != localTypes[t])
                continue;
            float rect[4];
            if (!ComputeLightScreenRect(light, camera.worldToClip, rect))
            {
                offscreen.push_back(index);
                offscreenFades.push_back(1.0f);
                continue;
            }
            if (!(rect[2] > kMinimumRectSize && rect[3] > kMinimumRectSize))
                continue;
            ActiveLight& record = out.lights.emplace_back();
            SetupActiveLocalLight(context, spheres[static_cast<size_t>(index)], light, record);
            if (record.visible)
                std::copy(rect, rect + 4, record.screenRect);
            ++*onscreenCounts[t];
        }
    }

    // Offscreen lights, spot before point, in the order they were found.
    int32_t* offscreenCounts[2] = {&out.numOffscreenSpot, &out.numOffscreenPoint};
    for (int t = 0; t < 2; ++t)
    {
        for (size_t i = 0; i < offscreen.size(); ++i)
        {
            const int index = offscreen[i];
            Light& light = *local[static_cast<size_t>(index)];
            if (light.GetType() != localTypes[t])
                continue;
            ActiveLight& record = out.lights.emplace_back();
            SetupActiveLocalLight(context, spheres[static_cast<size_t>(index)], light, record);
            MakeInvisible(record);
            record.isOffscreen = true;
            record.fade = offscreenFades[i];
            ++*offscreenCounts[t];
        }
    }
}

void ComputeObjectLightIndices(const ActiveLights& activeLights, const AABB& worldAABB, const AABB& localAABB,
                               const Matrix4x4f& localToWorld, float invScale, int rendererKind, uint32_t layerBit,
                               bool lightmapped, bool dualLightmaps, dynamic_array<int32_t>& outIndices)
{
    const int count = activeLights.size();
    for (int i = 0; i < count; ++i)
    {
        const ActiveLight& record = activeLights.lights[static_cast<size_t>(i)];
        // A lightmapped object has an auto-lightmapped light in its lightmap, unless dual
        // lightmaps leave the near light to real time.
        if (lightmapped && record.lightmappingKind == kLightmappingAuto && !dualLightmaps)
            continue;
        if ((record.cullingMask & layerBit) == 0)
            continue;
        if (i < activeLights.numDirLights)
        {
            outIndices.push_back(i);
            continue;
        }
        if (!IntersectAABBAABB(worldAABB, record.bounds))
            continue;
        const Light& light = *record.light;
        if (record.lightType == kLightSpot)
        {
            // The spot's projection taken into the object's space: its six planes against the
            // object's own box.
            Matrix4x4f projection;
            const float range = light.GetRange();
            projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), std::max(range * 1e-5f, 1e-4f), range);
            Matrix4x4f mirrorZ;
            mirrorZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            const Matrix4x4f objectToSpotClip = projection * mirrorZ * light.GetWorldToLocalMatrix() * localToWorld;
            Plane planes[kFrustumPlaneCount];
            ExtractProjectionPlanes(objectToSpotClip, planes);
            if (IntersectAABBPlaneBounds(localAABB, planes, kFrustumPlaneCount))
                outIndices.push_back(i);
            continue;
        }
        if (rendererKind == kRendererSprite)
        {
            outIndices.push_back(i);
            continue;
        }
        // The light's sphere in the object's space.
        const Vector3f toLight = light.GetWorldPosition() - localToWorld.GetPosition();
        const Vector3f localCentre = Vector3f(Dot(localToWorld.GetAxisX(), toLight), Dot(localToWorld.GetAxisY(), toLight),
                                              Dot(localToWorld.GetAxisZ(), toLight)) *
                                     (invScale * invScale);
        if (IntersectAABBSphere(localAABB, localCentre, light.GetRange() * invScale))
            outIndices.push_back(i);
    }
}
