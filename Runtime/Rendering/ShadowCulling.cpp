/*
 * Decides which renderers cast shadows for a light and fits a directional light's cascades to the
 * camera's view. Camera culling reaches it through three hooks: one builds a ShadowCullState from
 * the camera, one names the state's owner and one frees it. That state is what the later steps
 * share: its planes and parameters cull a light's casters into index lists, and the lists become
 * entries with ranges of draw passes. Slices are then fitted from caster and receiver bounds, and
 * must be fitted before the entries are assigned to them. The split fractions in the state must be
 * filled before a slice is fitted.
 */
#include "Runtime/Rendering/ShadowCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Culling.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Capacity of a caster plane array. BuildCasterCullPlanes checks it before each append, and the
// arrays given to it must hold this many planes.
constexpr int kMaxCasterCullPlanes = 10;
// Large enough to act as no limit, yet its square, 1e30, still fits in a float, which the stored
// squared radius relies on.
constexpr float kNoRangeSphereRadius = 1e15f;

// Without quality settings there are no shadows: distance 0, close fit, one cascade.
float CurrentShadowDistance()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;
}
bool CurrentShadowProjectionIsStable()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Projection value 1 selects the stable fit; FitShadowCascade tests for the same value.
    return quality != nullptr && quality->GetCurrent().shadowProjection == 1;
}
int CurrentShadowProjection()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
}

// Minus the camera-to-world matrix's third column, normalised; zero when degenerate.
Vector3f CameraForward(const Matrix4x4f& cameraToWorld)
{
    const Vector3f back = cameraToWorld.GetAxisZ();
    const float length = Magnitude(back);
    return length > 0.00001f ? -back / length : Vector3f::zero();
}

// A light without a game object or transform counts as unrotated, so its forward direction is
// world +z.
Quaternionf LightRotation(const Light& light)
{
    GameObject* gameObject = light.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    return transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
}

// The output is usable either way: a singular matrix yields identity. Callers here ignore the
// result and carry on with whatever was written.
bool InvertOrIdentity(const Matrix4x4f& matrix, Matrix4x4f& out)
{
    if (InvertMatrix4x4Full(matrix, out))
        return true;
    out = Matrix4x4f::identity();
    return false;
}

// The clip-space direction of each frustum plane, in the order left, right, bottom, top, near, far.
constexpr float kClipPlaneDirections[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
// The side planes in the cyclic order around the view axis: left, bottom, right, top.
constexpr int kSideCycle[4] = {kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneRight, kFrustumPlaneTop};

// A clip-space point to world space (the divide skipped when w is all but 0), then moved away from
// or toward the view position by the near or far factor.
Vector3f ClipPointToScaledWorld(const Matrix4x4f& clipToWorld, const Vector3f& clip, const Vector3f& viewPosition,
                                float nearFactor, float farFactor)
{
    // The matrix is stored by columns, so elements 0, 4, 8 and 12 form the row that yields x.
    const float* m = clipToWorld.GetPtr();
    Vector3f p(m[0] * clip.x + m[4] * clip.y + m[8] * clip.z + m[12], m[1] * clip.x + m[5] * clip.y + m[9] * clip.z + m[13],
               m[2] * clip.x + m[6] * clip.y + m[10] * clip.z + m[14]);
    const float w = m[3] * clip.x + m[7] * clip.y + m[11] * clip.z + m[15];
    if (std::fabs(w) > 1e-7f)
        p /= w;
    // Negative clip z means the near end. Scaling about the view position slides a point along its
    // own view ray: with the camera at the origin and a far factor of 0.4, a corner at depth 100
    // moves to depth 40 and stays on the same frustum edge.
    const float factor = clip.z < 0.0f ? nearFactor : farFactor;
    return viewPosition + (p - viewPosition) * factor;
}

// The tag's value in the shader: the active subshader first, then any subshader; -1 without it.
int ShaderTagValue(Shader& shader, int tagID)
{
    const Quillan::ParsedShader* parsed = shader.GetParsedShader();
    if (parsed == nullptr)
        return -1;
    const int value = parsed->GetTag(tagID, true);
    return value != -1 ? value : parsed->GetTag(tagID, false);
}

// The light frustum of a spot light: its view without scale with z flipped, times a perspective of
// the spot's cotangent out to its range.
Matrix4x4f SpotLightWorldToClip(const Light& light)
{
    Matrix4x4f flip = Matrix4x4f::identity();
    // The light looks along its local +z while the projection looks along -z, so z is mirrored
    // before projecting.
    flip.Get(2, 2) = -1.0f;
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0001f, light.GetRange());
    return projection * (flip * light.GetWorldToLocalMatrix());
}

// Keeps, in order, the indices whose node passes keep(node, bounds).
template <class Keep>
void CompactList(IndexList& list, const CullingSource& source, Keep&& keep)
{
    // Works in place: the index is written to the next kept slot first, and the slot is claimed
    // only when the node passes. Since kept does not exceed i, no unread entry is overwritten. For
    // {4, 7, 9} with 7 refused, 9 overwrites 7 and the list ends as {4, 9} with size 2.
    int kept = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int index = list.indices[i];
        list.indices[kept] = index;
        kept += keep(source.nodes[index], source.bounds[index]) ? 1 : 0;
    }
    list.size = kept;
}

// Resets the flag and the matrices only. Sphere, split distances and light frame keep their old
// values, so FitShadowCascade clears the sphere itself.
void InvalidateSlice(CascadeSlice& slice)
{
    slice.valid = false;
    slice.viewMatrix = Matrix4x4f::identity();
    slice.projectionMatrix.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    slice.worldToClip = Matrix4x4f::identity();
    slice.worldToShadow = Matrix4x4f::identity();
}

// Hooks of camera culling.
ShadowCullState* PrepareHook(Camera& camera, const Vector3f& cameraPosition, const CullResults& results,
                             const CullingParameters& params)
{
    // Allocated with new and owned by camera culling until it comes back through DestroyHook. The
    // state keeps the addresses of the camera and the culling parameters, so both must outlive it.
    ShadowCullState* state = new ShadowCullState();
    PrepareShadowCullState(camera, cameraPosition, results.replacementShader, results.replacementTagID,
                           results.replacementTagSet, params, *state);
    return state;
}
// The owner is set apart from preparation. While it is null, CullLightShadowCasters does not try
// occlusion culling and uses the frustum path.
void SetOwnerHook(ShadowCullState& state, CullResults* results) { state.owner = results; }
void DestroyHook(ShadowCullState* state) { delete state; }
} // namespace

// Camera culling can build shadow state through these callbacks only once this has run. The three
// belong together, because what prepare allocates must be released by destroy.
void InstallShadowCulling()
{
    ShadowCullingHooks hooks;
    hooks.prepare = &PrepareHook;
    hooks.setOwner = &SetOwnerHook;
    hooks.destroy = &DestroyHook;
    SetShadowCullingHooks(hooks);
}

// Captures what the shadow steps need from the camera, so that they agree on one view. The camera,
// the culling input and the replacement shader are kept by address. Splits are not computed here.
void PrepareShadowCullState(Camera& camera, const Vector3f& viewPosition, Shader* replacementShader, int replacementTag,
                            bool hasReplacementTag, const CullingParameters& cullingInput, ShadowCullState& out)
{
    const Rectf rect = camera.GetScreenViewportRect();
    const float shadowDistance = CurrentShadowDistance();
    const float nearClip = camera.GetNear();
    const float farClip = camera.GetFar();
    out.camera = &camera;
    out.viewPosition = viewPosition;
    out.viewDirection = CameraForward(camera.GetCameraToWorldMatrix());
    out.viewportWidth = rect.width;
    out.viewportHeight = rect.height;
    out.shadowDistance = shadowDistance;
    out.nearClip = nearClip;
    out.farClip = farClip;
    // Pulls frustum corners from the camera's far clip back to the shadow distance: 40 over a far
    // clip of 100 gives 0.4. CullLightShadowCasters passes it as the far factor. A far clip of 0
    // gives 0 instead of a division by zero.
    out.distanceRatio = farClip != 0.0f ? shadowDistance / farClip : 0.0f;
    out.reserved = 0;

    // The silhouette planes scale frustum corners about the view position, which holds only for a
    // plain perspective seen from there; anything else (an oblique or off-centre projection, an
    // explicit view elsewhere, an orthographic camera) is replaced by the camera's own projection.
    out.cameraWorldToClip = camera.GetWorldToClipMatrix();
    out.shadowWorldToClip = out.cameraWorldToClip;
    InvertOrIdentity(out.shadowWorldToClip, out.shadowClipToWorld);
    Vector3f corners[8];
    GetFrustumCorners(out.shadowClipToWorld, corners);
    // Guards the division by the near clip below; a near clip of 0 or less goes straight to the
    // replacement projection.
    bool plainPerspective = nearClip > 0.0f;
    for (int edge = 0; edge < 4 && plainPerspective; ++edge)
    {
        // In a plain perspective a near corner scaled by far / near about the eye lands on its far
        // corner: with near 0.5 and far 100 the factor is 200. The squared tolerance of 0.01
        // allows a miss of a tenth of the edge's length.
        const Vector3f scaledNear = viewPosition + (corners[edge] - viewPosition) * (farClip / nearClip);
        const float edgeLengthSq = SqrMagnitude(corners[edge + 4] - corners[edge]);
        plainPerspective = SqrMagnitude(scaledNear - corners[edge + 4]) <= 0.01f * edgeLengthSq;
    }
    if (!plainPerspective)
    {
        out.shadowWorldToClip = camera.CalculateProjectionWithClipPlanes(nearClip, farClip) * camera.GetWorldToCameraMatrix();
        InvertOrIdentity(out.shadowWorldToClip, out.shadowClipToWorld);
    }

    // Near plane at the camera's near distance, far plane at the shadow distance.
    camera.CalculateFrustumPlanes(out.frustumPlanes, out.shadowWorldToClip, shadowDistance, out.cameraPlaneDistance, true);
    for (int p = 0; p < kFrustumPlaneCount; ++p)
        out.rangePlanes[p] = out.frustumPlanes[p];
    // The same planes as the frustum, except that the far one stands at the camera's far clip
    // instead of the shadow distance. GatherShadowCasters uses this set to choose which casters
    // widen the caster bounds.
    out.rangePlanes[kFrustumPlaneFar].distance = out.cameraPlaneDistance + farClip;

    out.rangeSphereCentre = Vector3f::zero();
    out.rangeSphereRadius = kNoRangeSphereRadius;
    // The defaults above must be set first, because the call leaves both values untouched when the
    // fit is not stable.
    out.useRangeSphere = ComputeStableShadowSphere(camera, out.rangeSphereCentre, out.rangeSphereRadius);
    out.rangeSphereRadiusSq = out.rangeSphereRadius * out.rangeSphereRadius;

    const float* layerDistances = camera.GetLayerCullDistances();
    std::copy(layerDistances, layerDistances + 32, out.layerCullDistances);
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    out.cullingInput = &cullingInput;
    out.replacementShader = replacementShader;
    // Tag and flag are dropped when there is no replacement shader, so a leftover tag cannot
    // affect pass selection.
    out.replacementTag = replacementShader != nullptr ? replacementTag : 0;
    out.hasReplacementTag = replacementShader != nullptr && hasReplacementTag;
}

// How far ahead of the camera the shadow sphere's centre sits, as a share of the range. It falls
// from 0.4 for a very narrow view to 0 at 180 degrees; at 60 degrees it is 0.4 * (1 - 60/180),
// about 0.267.
float StableSphereOffsetFactor(const Camera& camera)
{
    return 0.4f * std::clamp(1.0f - camera.GetFieldOfView() / 180.0f, 0.0f, 1.0f);
}

// Centre offset and radius add up to the range, so the sphere's front touches the shadow range on
// the view axis. At 60 degrees and a range of 30 the centre lies 8 ahead, the radius is 22 and the
// front is at 30. The second output receives the radius. In the other fits it returns false and
// changes neither output, so callers preload their fallback.
bool ComputeStableShadowSphere(const Camera& camera, Vector3f& inOutCentre, float& inOutDistance)
{
    if (!CurrentShadowProjectionIsStable())
        return false;
    const float range = std::min(CurrentShadowDistance(), camera.GetFar());
    const float k = StableSphereOffsetFactor(camera);
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    inOutCentre = cameraToWorld.GetPosition() + CameraForward(cameraToWorld) * (k * range);
    inOutDistance = (1.0f - k) * range;
    return true;
}

uint32_t ComputeShadowFadeParams(const Camera& camera, float shadowStrength, float outLightShadowData[4],
                                 float outFadeCenterAndType[4])
{
    const float farClip = camera.GetFar();
    const float range = std::min(CurrentShadowDistance(), farClip);
    Vector3f centre = camera.GetCameraToWorldMatrix().GetPosition();
    float distance = range;
    // Type 1 means centre and distance describe the stable sphere. Type 0 keeps the values set
    // above, the camera position and the plain range.
    const uint32_t fadeType = ComputeStableShadowSphere(camera, centre, distance) ? 1u : 0u;

    outLightShadowData[0] = 1.0f - shadowStrength;
    // A positive distance also proves range positive, since distance is either the range or at
    // least 0.6 of it. That makes the divisions below valid.
    if (distance > 0.0f)
    {
        const float band = 0.2f * range;
        outLightShadowData[1] = farClip / range;
        outLightShadowData[2] = 1.0f / band;
        // Together with the previous entry this forms a ramp, d * scale + offset, that is 0 at the
        // start of the band and 1 at the limit. For a range of 50 without the sphere the band is
        // 10, the scale 0.1 and the offset -4, so d = 40 gives 0 and d = 50 gives 1.
        outLightShadowData[3] = -(distance - band) / band;
    }
    else
    {
        outLightShadowData[1] = std::numeric_limits<float>::infinity();
        // Scale 0 with offset 1 makes the same ramp give 1 at any finite distance, so nothing is
        // divided by the empty range.
        outLightShadowData[2] = 0.0f;
        outLightShadowData[3] = 1.0f;
    }
    outFadeCenterAndType[0] = centre.x;
    outFadeCenterAndType[1] = centre.y;
    outFadeCenterAndType[2] = centre.z;
    outFadeCenterAndType[3] = static_cast<float>(fadeType);
    return fadeType;
}

// Without the sphere only the plane at the shadow distance is tested, so a box beside or behind
// the camera still counts as in range. With the sphere, a centre inside it settles the answer
// before the costlier box test.
bool IsBoundsInShadowRange(const ShadowCullState& state, const AABB& worldBounds)
{
    if (!state.useRangeSphere)
        return IntersectAABBPlaneBounds(worldBounds, &state.frustumPlanes[kFrustumPlaneFar], 1);
    if (SqrMagnitude(worldBounds.m_Center - state.rangeSphereCentre) < state.rangeSphereRadiusSq)
        return true;
    return IntersectAABBSphere(worldBounds, state.rangeSphereCentre, state.rangeSphereRadius);
}

// Builds the plane that holds the frustum edge shared by planeP and planeQ and runs along the
// light direction, or through the light's position. planeThird only picks the two ends of that
// edge, so it must be neither of the two planes nor opposite to one. Left, bottom and far give the
// clip corners (-1, -1, 1) and (-1, -1, -1).
bool MakeSilhouettePlane(const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& viewPosition,
                         int planeP, int planeQ, int planeThird, float nearFactor, float farFactor, int lightKind,
                         const Vector3f& lightDirOrPosition, Plane& outPlane)
{
    const Vector3f np(kClipPlaneDirections[planeP][0], kClipPlaneDirections[planeP][1], kClipPlaneDirections[planeP][2]);
    const Vector3f nq(kClipPlaneDirections[planeQ][0], kClipPlaneDirections[planeQ][1], kClipPlaneDirections[planeQ][2]);
    const Vector3f nt(kClipPlaneDirections[planeThird][0], kClipPlaneDirections[planeThird][1],
                      kClipPlaneDirections[planeThird][2]);
    const Vector3f a = ClipPointToScaledWorld(clipToWorld, np + nq + nt, viewPosition, nearFactor, farFactor);
    const Vector3f b = ClipPointToScaledWorld(clipToWorld, np + nq - nt, viewPosition, nearFactor, farFactor);

    Vector3f normal;
    if (lightKind == kLightDirectional)
    {
        normal = Cross(b - a, lightDirOrPosition);
        const float length = Magnitude(normal);
        // An edge almost parallel to the light spans no definite plane with it. outPlane is left
        // unwritten and the caller does not count it.
        if (length < 0.001f)
            return false;
        normal /= length;
    }
    else
    {
        normal = NormalizeSafe(Cross(b - a, lightDirOrPosition - a));
    }
    // The cross product's sign depends on the order of the edge's ends, so the normal is turned to
    // the side that both frustum planes point to, which is inward.
    if (Dot(normal, frustumPlanes[planeP].normal + frustumPlanes[planeQ].normal) < 0.0f)
        normal = -normal;
    outPlane = Plane(normal, -Dot(normal, a));
    return true;
}

// Builds the volume in which a caster can still shadow the frustum, with normals pointing inward.
// Planes on the side the light leaves through are kept, and the others are dropped so that the
// volume stays open toward the light. Where a kept plane meets a dropped one, a silhouette plane
// closes the gap. Returns the number of planes written, at most 10; fewer planes only let more
// casters through.
int BuildCasterCullPlanes(const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& viewPosition,
                          float nearFactor, float farFactor, int lightKind, const Vector3f& lightDirOrPosition,
                          const bool skipPlanes[6], Plane outPlanes[10])
{
    int count = 0;
    bool facing[kFrustumPlaneCount];
    bool usable[kFrustumPlaneCount];
    const bool directional = lightKind == kLightDirectional;
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        const Plane& plane = frustumPlanes[i];
        if (directional)
        {
            // The normals point inward, so a negative product means the light leaves the frustum
            // through this plane and a caster beyond it throws its shadow away. With light going
            // straight down (0, -1, 0), a bottom plane with normal (0, 1, 0) gives -1 and is kept;
            // a top plane gives 1 and is dropped, which keeps casters overhead.
            facing[i] = Dot(plane.normal, lightDirOrPosition) < 0.0f;
            usable[i] = true;
            if (facing[i] && !skipPlanes[i] && count < kMaxCasterCullPlanes)
                outPlanes[count++] = plane;
            continue;
        }
        // A local light behind a plane it faces moves the plane back to itself, so casters between
        // the light and the frustum stay; a light on the plane gives no silhouette through it.
        const float s = Dot(plane.normal, lightDirOrPosition) + plane.distance;
        // s is the light's signed distance to the plane, positive inside. From inside, a caster
        // beyond the plane throws its shadow further out, so the plane can cull. The 0.01 margin
        // counts a light lying on the plane as inside.
        facing[i] = s > -0.01f;
        usable[i] = !(s > -0.01f && s < 0.01f);
        if (facing[i] && !skipPlanes[i] && count < kMaxCasterCullPlanes)
            outPlanes[count++] = s < 0.0f ? Plane(plane.normal, plane.distance - s) : plane;
    }

    // Silhouette edges between neighbouring side planes.
    for (int k = 0; k < 4 && count < kMaxCasterCullPlanes; ++k)
    {
        const int p = kSideCycle[k];
        const int q = kSideCycle[(k + 1) % 4];
        // Only an edge between a facing and a non-facing plane lies on the outline seen from the
        // light; other edges add no boundary.
        if (skipPlanes[p] || facing[p] == facing[q] || !usable[p] || !usable[q])
            continue;
        // The plane is built directly in the next free slot, and count moves only on success, so a
        // failed edge's slot is reused.
        if (MakeSilhouettePlane(frustumPlanes, clipToWorld, viewPosition, p, q, kFrustumPlaneFar, nearFactor, farFactor,
                                lightKind, lightDirOrPosition, outPlanes[count]))
            ++count;
    }
    // Silhouette edges of the near and the far plane with the side planes.
    for (int p : {static_cast<int>(kFrustumPlaneNear), static_cast<int>(kFrustumPlaneFar)})
    {
        if (skipPlanes[p])
            continue;
        for (int k = 0; k < 4 && count < kMaxCasterCullPlanes; ++k)
        {
            const int q = kSideCycle[k];
            // The side plane's own skip flag is not consulted here. AssignCastersToCascades relies
            // on that: it skips the four sides yet still needs their silhouettes with the near and
            // far planes.
            if (facing[p] == facing[q] || !usable[p] || !usable[q])
                continue;
            // The third plane is the side next to q in the cycle, which is never q's opposite, so
            // the two points are the true ends of the edge.
            if (MakeSilhouettePlane(frustumPlanes, clipToWorld, viewPosition, p, q, kSideCycle[(k + 1) % 4], nearFactor,
                                    farFactor, lightKind, lightDirOrPosition, outPlanes[count]))
                ++count;
        }
    }
    return count;
}

// The last input of the plane builder depends on the light: a direction of travel for a
// directional light, a world position for the others. No plane is skipped, as the whole shadow
// range is covered.
int ComputeLightCullPlanes(const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& viewPosition,
                           float nearScale, float farScale, int lightKind, const Light& light, Plane outPlanes[10])
{
    const Vector3f lightDirOrPosition = lightKind == kLightDirectional ? light.GetForwardDirection() : light.GetWorldPosition();
    const bool skipNone[kFrustumPlaneCount] = {};
    return BuildCasterCullPlanes(frustumPlanes, clipToWorld, viewPosition, nearScale, farScale, lightKind,
                                 lightDirOrPosition, skipNone, outPlanes);
}

// Tests that do not depend on the light's shape, so each kind of light shares them. The flag and
// layer checks come before the distance tests.
bool AcceptsShadowCaster(const ShadowCasterFilter& filter, const SceneNode& node, const AABB& worldBounds)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || !renderer->GetCastShadows())
        return false;
    // A lightmap index other than -1 marks a renderer with a lightmap, which this option keeps out
    // of the shadow map.
    if (filter.lightmappedCastNoShadows && renderer->GetLightmapIndex() != -1)
        return false;
    // The range check must precede the shift, because shifting a 32-bit value by 32 or more, or by
    // a negative amount, is undefined.
    if (node.layer < 0 || node.layer >= 32 || (filter.layerMask & (1u << node.layer)) == 0)
        return false;
    const ShadowCullState& state = *filter.state;
    const float distance = state.layerCullDistances[node.layer];
    // A layer distance of 0 means no limit for that layer, not a limit at the camera.
    if (distance == 0.0f)
        return true;
    // Spherical culling measures to the box's centre only, so a large box goes as soon as its
    // centre is too far. The plane test below keeps a box while part of it is within the distance.
    if (state.layerCullSpherical)
        return SqrMagnitude(state.viewPosition - worldBounds.m_Center) <= distance * distance;
    const Plane plane(state.frustumPlanes[kFrustumPlaneFar].normal, state.cameraPlaneDistance + distance);
    return IntersectAABBPlaneBounds(worldBounds, &plane, 1);
}

// Fills one index list per source in two stages: a coarse cull against the light's caster volume,
// then a filter per node that shrinks each list in place. The lists index the sources of the
// state's culling input, so GatherShadowCasters must be given the same state.
void CullLightShadowCasters(const Light& light, const ShadowCullState& state, bool lightmappedCastNoShadows,
                            IndexList* lists)
{
    if (state.camera == nullptr || state.cullingInput == nullptr)
    {
        for (int s = 0; s < kVisibleListCount; ++s)
            lists[s].size = 0;
        return;
    }
    const int lightKind = light.GetType();
    Plane planes[kMaxCasterCullPlanes];
    // The corners come from a matrix that reaches the far clip, while the far plane already stands
    // at the shadow distance. The far scale brings the corners back to that plane; the near end
    // needs no change.
    const int planeCount = ComputeLightCullPlanes(state.frustumPlanes, state.shadowClipToWorld, state.viewPosition, 1.0f,
                                                  state.distanceRatio, lightKind, light, planes);

    // Works on a copy, because the light's planes, owner and direction are written into it while
    // the shared input must go on describing the camera's cull.
    CullingParameters params = *state.cullingInput;
    state.camera->SetupCullingParameters(params, planes, planeCount);
    AllocateVisibleLists(params.sources, lists);
    bool culled = false;
    if (lightKind == kLightDirectional && state.owner != nullptr && params.useOcclusionCulling)
    {
        params.owner = state.owner;
        GameObject* gameObject = light.GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
        // Local -z turned into world space points back toward the light, opposite to its travel.
        params.lightDir = transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f))
                                               : Vector3f(0.0f, 0.0f, -1.0f);
        culled = OcclusionCullShadowCasters(params, lists);
    }
    // Occlusion culling can decline by returning false, and the frustum cull then fills the lists
    // instead.
    if (!culled)
        FrustumCullSources(params, lists);

    ShadowCasterFilter filter;
    filter.state = &state;
    filter.lightmappedCastNoShadows = lightmappedCastNoShadows;
    // A layer must be enabled for both the light and the camera, so an object the camera's mask
    // hides casts no shadow either.
    filter.layerMask = light.GetCullingMask() & state.camera->GetCullingMask();
    for (int s = 0; s < kVisibleListCount; ++s)
    {
        const CullingSource& source = params.sources[s];
        IndexList& list = lists[s];
        if (list.size == 0)
            continue;
        if (lightKind == kLightSpot)
        {
            const Matrix4x4f lightClip = SpotLightWorldToClip(light);
            Plane lightPlanes[kFrustumPlaneCount];
            ExtractProjectionPlanes(lightClip, lightPlanes);
            CompactList(list, source, [&](const SceneNode& node, const AABB& bounds) {
                if (!AcceptsShadowCaster(filter, node, bounds) || !IntersectAABBFrustumFull(bounds, lightPlanes))
                    return false;
                // The world box of a rotated renderer is loose; its own box in its own space is not.
                const RendererTransformInfo& info = node.renderer->GetTransformInfo();
                Plane localPlanes[kFrustumPlaneCount];
                // Planes taken from the light's clip matrix times the world matrix are in the
                // renderer's own space, so the local box can be tested without transforming it.
                ExtractProjectionPlanes(lightClip * info.worldMatrix, localPlanes);
                return IntersectAABBFrustumFull(info.localAABB, localPlanes);
            });
        }
        else if (lightKind == kLightPoint)
        {
            const Vector3f position = light.GetWorldPosition();
            const float range = light.GetRange();
            CompactList(list, source, [&](const SceneNode& node, const AABB& bounds) {
                return AcceptsShadowCaster(filter, node, bounds) && IntersectAABBSphere(bounds, position, range);
            });
        }
        else
        {
            // No volume test remains here: the planes passed to the cull already bounded the
            // casters, and a directional light has no range or cone to add.
            CompactList(list, source,
                        [&](const SceneNode& node, const AABB& bounds) { return AcceptsShadowCaster(filter, node, bounds); });
        }
    }
}

// Turns the culled lists into entries, each owning the half-open range firstPass to endPass in
// outPasses. Both outputs are appended to, not cleared. Entries point into the source's node and
// bounds arrays, which must not move while the entries are in use.
void GatherShadowCasters(const Light& light, const ShadowCullState& state, const IndexList* lists,
                         MinMaxAABB& inOutCasterBounds, ShadowCasterEntries& outEntries, ShadowCasterPasses& outPasses)
{
    if (state.cullingInput == nullptr)
        return;
    outEntries.reserve(64);
    outPasses.reserve(64);
    const bool directional = light.GetType() == kLightDirectional;
    Shader* replacement = state.replacementShader;
    for (int s = 0; s < kVisibleListCount; ++s)
    {
        const CullingSource& source = state.cullingInput->sources[s];
        const IndexList& list = lists[s];
        for (int i = 0; i < list.size; ++i)
        {
            const int index = list.indices[i];
            const SceneNode& node = source.nodes[index];
            const AABB& bounds = source.bounds[index];
            BaseRenderer* renderer = node.renderer;
            if (renderer == nullptr)
                continue;
            // Only a directional light's casters that touch the camera's range widen the bounds.
            // Others are still listed for drawing but leave the bounds unchanged.
            const bool inRange = directional && IntersectAABBFrustumFull(bounds, state.rangePlanes);
            const int firstPass = static_cast<int>(outPasses.size());
            const int materialCount = renderer->GetMaterialCount();
            for (int m = 0; m < materialCount; ++m)
            {
                Material* material = renderer->GetMaterial(m);
                if (material == nullptr)
                    continue;
                Shader* shader = material->GetShader();
                if (shader == nullptr)
                    continue;
                Shader* drawShader = shader;
                int subShaderIndex = -1;
                if (replacement != nullptr)
                {
                    drawShader = replacement;
                    if (state.hasReplacementTag)
                    {
                        // With a replacement tag, the material's own shader must carry the tag and
                        // the replacement must have a subshader with the same value; otherwise
                        // this material is left out.
                        const int value = ShaderTagValue(*shader, state.replacementTag);
                        if (value == -1)
                            continue;
                        subShaderIndex = replacement->GetSubShaderWithTagValue(state.replacementTag, value);
                        if (subShaderIndex == -1)
                            continue;
                    }
                }
                const Quillan::ParsedShader* parsed = drawShader->GetParsedShader();
                if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
                    continue;
                if (subShaderIndex == -1)
                    subShaderIndex = parsed->GetActiveSubShaderIndex();
                // Every check precedes the append, so a material without a shadow caster pass
                // leaves no partial record in outPasses.
                if (subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount() ||
                    parsed->GetSubShader(subShaderIndex).m_ShadowCasterPass < 0)
                    continue;
                ShadowCasterPass& pass = outPasses.emplace_back();
                pass.subMeshIndex = renderer->GetSubsetIndex(m);
                pass.subShaderIndex = subShaderIndex;
                pass.shader = drawShader;
                pass.material = material;
            }
            const int endPass = static_cast<int>(outPasses.size());
            // No material yielded a pass, so no entry is made; a listed entry has at least one
            // pass.
            if (endPass == firstPass)
                continue;
            ShadowCasterEntry& entry = outEntries.emplace_back();
            entry.node = &node;
            entry.worldAABB = &bounds;
            entry.firstPass = firstPass;
            entry.endPass = endPass;
            // Only the bit of cascade 0 is set, which suits a light with one slice.
            // AssignCastersToCascades overwrites the mask.
            entry.cascadeMask = 1;
            if (inRange)
            {
                inOutCasterBounds.Encapsulate(bounds.GetMin());
                inOutCasterBounds.Encapsulate(bounds.GetMax());
            }
        }
    }
}

// Writes the borders of the slices: slice i runs from entry i to entry i + 1. With one cascade
// only entries 0 and 1 are written, so callers must not read further.
void SplitShadowCascades(float nearPlane, float farPlane, int count, float outDistances[5], float outFractions[5])
{
    // The split table knows 1, 2 and 4 cascades; any other count draws one.
    if (count != 2 && count != 4)
        count = 1;
    outDistances[0] = nearPlane;
    outFractions[0] = 0.0f;
    outDistances[count] = farPlane;
    outFractions[count] = 1.0f;
    if (count == 1)
        return;
    if (count == 4)
    {
        // The slices take 1, 2, 4 and 8 fifteenths of the range, each twice as deep as the one
        // before. From 0 to 60 the borders fall at about 4, 12, 28 and 60.
        outFractions[1] = 0.0666667f;
        outFractions[2] = 0.2f;
        outFractions[3] = 0.4666667f;
    }
    else
    {
        outFractions[1] = 1.0f / 3.0f;
    }
    for (int i = 1; i < count; ++i)
        outDistances[i] = nearPlane + (farPlane - nearPlane) * outFractions[i];
    // Entries past the last slice keep growing, so the table stays in ascending order. With two
    // cascades ending at 60, entries 3 and 4 become 66 and 72.6.
    for (int i = count + 1; i <= 4; ++i)
    {
        outDistances[i] = outDistances[i - 1] * 1.1f;
        outFractions[i] = outFractions[i - 1] * 1.1f;
    }
}

int GetShadowCascadeCount(const Camera& camera, int lightKind)
{
    if (lightKind != kLightDirectional || camera.GetOrthographic())
        return 1;
    // The OpenGL ES devices (renderer ids 8, 11 and 12) draw a single cascade.
    if (IsGfxDevice())
    {
        const int renderer = GetGfxDevice().GetRenderer();
        if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES30 || renderer == 12)
            return 1;
    }
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int count = quality != nullptr ? quality->GetCurrent().shadowCascades : 1;
    // The same rule as in SplitShadowCascades, so the count returned here matches the number of
    // slices the table is split into.
    return count == 2 || count == 4 ? count : 1;
}

// Fits one slice of the view with an orthographic light projection. The slice is reset first and
// marked valid only at the very end, so any early return leaves it invalid. It reads the state's
// split fractions at cascadeIndex and the one after, which is why the index stops at 3.
bool FitShadowCascade(int cascadeIndex, const ShadowCullState& state, const Light& light,
                      const MinMaxAABB& casterBounds, const MinMaxAABB& receiverBounds, int sliceWidth,
                      int sliceHeight, CascadeSlice& slice)
{
    // Whatever the slice held before: an invalid slice has identity matrices and no sphere.
    InvalidateSlice(slice);
    slice.sphereCentre = Vector3f::zero();
    // A negative radius means no sphere; AssignCastersToCascades skips its cylinder test on it.
    slice.sphereRadius = -1e9f;
    if (state.camera == nullptr || cascadeIndex < 0 || cascadeIndex > 3)
        return false;
    const Camera& camera = *state.camera;
    const int projection = CurrentShadowProjection();
    const bool stable = projection == 1;
    const float nearClip = state.nearClip;
    const float farClip = state.farClip;
    const float range = farClip - nearClip;
    // Written as a negated comparison so that a NaN range is refused too.
    if (!(range > 0.0f))
        return false;

    // 1. How much of the camera's depth range the shadow range covers.
    const Matrix4x4f cameraProjection = camera.CalculateProjectionWithClipPlanes(nearClip, farClip);
    Matrix4x4f clipToCamera;
    InvertOrIdentity(cameraProjection, clipToCamera);
    float scale = 1.0f;
    if (stable)
    {
        // Where the frustum's corner ray leaves the shadow sphere.
        Vector3f corner;
        clipToCamera.PerspectiveMultiplyPoint3(Vector3f(1.0f, 1.0f, 1.0f), corner);
        const float k = StableSphereOffsetFactor(camera);
        const float cornerRatio = Magnitude(corner) / farClip;
        const float a = cornerRatio * cornerRatio;
        const float under = k * k + a * ((1.0f - k) * (1.0f - k) - k * k);
        if (a > 0.0f && under >= 0.0f)
            scale = (k + std::sqrt(under)) / a;
    }
    // The share of the depth range that gets shadows. With near 1, far 101, shadow distance 51 and
    // scale 1 it is 0.5. A shadow distance that does not reach past the near clip fails the test
    // below, as does NaN.
    const float t = (scale * state.shadowDistance - nearClip) / range;
    if (!(t > 1e-5f))
        return false;

    // 2. The slice's corners and split distances.
    const float t0 = t * state.splitFractions[cascadeIndex];
    const float t1 = t * state.splitFractions[cascadeIndex + 1];
    Vector3f corners[8];
    // The stable fit takes corners in camera space, so turning or moving the camera does not alter
    // the sphere's size. The other fits need them in world space.
    GetFrustumCorners(stable ? clipToCamera : state.shadowClipToWorld, corners);
    SliceFrustumCorners(corners, t0, t1, corners);
    slice.splitNear = nearClip + range * t0;
    slice.splitFar = nearClip + range * t1;

    const Quaternionf rotation = LightRotation(light);
    const Vector3f right = RotateVectorByQuat(rotation, Vector3f(1.0f, 0.0f, 0.0f));
    const Vector3f up = RotateVectorByQuat(rotation, Vector3f(0.0f, 1.0f, 0.0f));
    const Vector3f forward = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));

    // 3. The points the light's projection must hold.
    dynamic_array<Vector3f> points(kMemTempAlloc);
    if (stable)
    {
        Vector3f centre;
        float radius = 0.0f;
        SliceBoundingSphere(corners, centre, radius);
        // Camera space looks along -z, hence the absolute value. The slice cannot reach deeper
        // than the far side of its sphere.
        slice.splitFar = std::min(slice.splitFar, std::fabs(centre.z) + radius);
        slice.sphereCentre = camera.GetCameraToWorldMatrix().MultiplyPoint3(centre);
        slice.sphereRadius = radius;
    }
    else if (projection == 0)
    {
        // Only the part of the slice that can matter to the receivers is fitted. An empty result
        // means there is nothing to shadow, and the slice stays invalid.
        ComputeFocusedHull(corners, forward, receiverBounds, points);
        if (points.empty())
            return false;
    }
    else
    {
        points.assign(corners, corners + 8);
    }

    // 4. The light frame, placed provisionally before the casters.
    const MinMaxAABB& casters = casterBounds.IsEmpty() ? receiverBounds : casterBounds;
    if (casters.IsEmpty())
        return false;
    // Merely an origin for measuring. Step 7 adds it back, so the choice cancels out apart from
    // rounding, and measuring near the scene keeps the numbers small.
    const Vector3f provisional = casters.GetCenter() - forward * (1.2f * Magnitude(casters.GetExtent()));

    // 5. The depth range of casters and receivers along the light.
    MinMaxAABB both;
    UnionBounds(both, casterBounds, receiverBounds);
    Vector3f boxCorners[8];
    GetBoundsCorners(both, boxCorners);
    float zMin = std::numeric_limits<float>::infinity();
    float zMax = -std::numeric_limits<float>::infinity();
    for (const Vector3f& c : boxCorners)
    {
        const float z = Dot(c - provisional, forward);
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    }
    // A flat scene seen edge-on along the light has no depth: a small one keeps the projection
    // finite.
    const float halfDepth = std::max((zMax - zMin) * 0.5f, 1e-4f);
    const float depthCentre = (zMin + zMax) * 0.5f;

    // 6. The extent across the light.
    float xMin, xMax, yMin, yMax;
    if (stable)
    {
        const float cx = Dot(slice.sphereCentre - provisional, right);
        const float cy = Dot(slice.sphereCentre - provisional, up);
        // The width is the sphere's diameter whatever way the light or camera turns, which keeps
        // the texel size constant for the snapping in step 8.
        xMin = cx - slice.sphereRadius;
        xMax = cx + slice.sphereRadius;
        yMin = cy - slice.sphereRadius;
        yMax = cy + slice.sphereRadius;
    }
    else
    {
        xMin = yMin = std::numeric_limits<float>::infinity();
        xMax = yMax = -std::numeric_limits<float>::infinity();
        for (const Vector3f& p : points)
        {
            const float x = Dot(p - provisional, right);
            const float y = Dot(p - provisional, up);
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
    }
    const float xExtent = xMax - xMin;
    const float yExtent = yMax - yMin;
    // Rejects an empty or NaN extent through the negated comparisons and an infinite one through
    // isfinite, before it is used as a divisor.
    if (!(xExtent > 0.0f) || !(yExtent > 0.0f) || !std::isfinite(xExtent) || !std::isfinite(yExtent))
        return false;

    // 7. The centre of the box.
    Vector3f centre = provisional + right * ((xMin + xMax) * 0.5f) + up * ((yMin + yMax) * 0.5f) + forward * depthCentre;

    // 8. Whole texels across the light, so the map does not crawl as the camera moves.
    const double texelX = static_cast<double>(xExtent) / std::max(sliceWidth, 1);
    const double texelY = static_cast<double>(yExtent) / std::max(sliceHeight, 1);
    const double alongRight = static_cast<double>(right.x) * centre.x + static_cast<double>(right.y) * centre.y +
                              static_cast<double>(right.z) * centre.z;
    const double alongUp =
        static_cast<double>(up.x) * centre.x + static_cast<double>(up.y) * centre.y + static_cast<double>(up.z) * centre.z;
    centre -= right * static_cast<float>(std::fmod(alongRight, texelX));
    centre -= up * static_cast<float>(std::fmod(alongUp, texelY));

    // 9. The light's position and projection.
    slice.lightPosition = centre - forward * (1.1f * halfDepth);
    slice.lightRight = right;
    slice.lightUp = up;
    slice.lightForward = forward;
    slice.orthoNear = 0.1f * halfDepth;
    slice.orthoFar = 2.2f * halfDepth;
    slice.projectionMatrix.SetOrtho(-xExtent * 0.5f, xExtent * 0.5f, -yExtent * 0.5f, yExtent * 0.5f, slice.orthoNear,
                                    slice.orthoFar);

    // 10. View, world-to-clip and world-to-shadow matrices.
    Matrix4x4f lightFrame = Matrix4x4f::identity();
    // The view looks along its -z, so the frame's z axis is the reversed light direction. Its
    // inverse is the view matrix.
    lightFrame.SetBasisTransform(right, up, -forward, slice.lightPosition);
    InvertMatrix4x4Affine(lightFrame, slice.viewMatrix);
    slice.worldToClip = slice.projectionMatrix * slice.viewMatrix;
    Matrix4x4f bias = Matrix4x4f::identity();
    for (int axis = 0; axis < 3; ++axis)
    {
        // Maps clip coordinates from -1..1 to 0..1: -1 becomes 0 and 1 becomes 1.
        bias.Get(axis, axis) = 0.5f;
        bias.Get(axis, 3) = 0.5f;
    }
    slice.worldToShadow = bias * slice.worldToClip;
    slice.valid = true;
    return true;
}

// Each entry starts with a bit for every cascade, and the tests only clear bits, so a caster is
// dropped from a slice only when shown not to reach it. The slices must be fitted already; an
// invalid one clears nothing. An entry's mask may end up as 0.
void AssignCastersToCascades(ShadowCasterEntries& entries, const CascadeSlice* slices, int count,
                             const Quaternionf& lightRotation, const ShadowCullState& state)
{
    count = std::clamp(count, 1, 4);
    const uint32_t allCascades = (1u << count) - 1u;
    for (ShadowCasterEntry& entry : entries)
        entry.cascadeMask = allCascades;

    const Vector3f right = RotateVectorByQuat(lightRotation, Vector3f(1.0f, 0.0f, 0.0f));
    const Vector3f up = RotateVectorByQuat(lightRotation, Vector3f(0.0f, 1.0f, 0.0f));
    const Vector3f forward = RotateVectorByQuat(lightRotation, Vector3f(0.0f, 0.0f, 1.0f));

    // The cylinder along the light through each fitted sphere: a caster beside it casts nothing into
    // the cascade. Only a stable fit gives the slices a sphere (a negative radius means none).
    for (int i = 0; i < count; ++i)
    {
        const CascadeSlice& slice = slices[i];
        if (!slice.valid || slice.sphereRadius < 0.0f)
            continue;
        const float sx = Dot(slice.sphereCentre, right);
        const float sy = Dot(slice.sphereCentre, up);
        for (ShadowCasterEntry& entry : entries)
        {
            const AABB& box = *entry.worldAABB;
            const float dx = Dot(box.m_Center, right) - sx;
            const float dy = Dot(box.m_Center, up) - sy;
            // The box is replaced by the sphere around it, so its orientation does not matter.
            // With a half diagonal of 2 and a slice radius of 10 the reach is 12; a caster 13 from
            // the axis gives 169 > 144 and loses the bit.
            const float reach = Magnitude(box.m_Extent) + slice.sphereRadius;
            if (dx * dx + dy * dy > reach * reach)
                entry.cascadeMask &= ~(1u << i);
        }
    }
    // A single slice has no inner borders, and its near and far planes would both be skipped
    // below.
    if (count == 1)
        return;

    // Each slice's own caster volume: the frustum's near and far planes moved to the slice's split
    // distances with the silhouettes of their edges. The near plane stands at the slice's own near
    // distance: it is kept only when it faces the light, that is when the light travels toward the
    // camera, and then a caster wholly nearer than the slice throws its shadow further toward the
    // camera, never onto the slice.
    for (int i = 0; i < count; ++i)
    {
        const CascadeSlice& slice = slices[i];
        if (!slice.valid)
            continue;
        Plane frustum[kFrustumPlaneCount];
        for (int p = 0; p < kFrustumPlaneCount; ++p)
            frustum[p] = state.frustumPlanes[p];
        // Moving the far plane nearer lowers its distance: from a shadow distance of 100 to a
        // split at 20 it drops by 80. The near plane's normal points the other way, so moving it
        // out from 1 to 20 subtracts 19.
        frustum[kFrustumPlaneFar].distance += slice.splitFar - state.shadowDistance;
        frustum[kFrustumPlaneNear].distance -= slice.splitNear - state.nearClip;
        // The side planes are the same for each slice and cannot tell slices apart. The first
        // slice's near border and the last one's far border are the ends of the whole range, so
        // only borders between slices are tested.
        bool skip[kFrustumPlaneCount] = {true, true, true, true, i == 0, i == count - 1};
        // These factors move the corners from the camera's clip planes to the split distances, so
        // the silhouette edges lie on the planes moved above. A near clip of 0.5 and a split at 10
        // give 20.
        const float nearFactor = state.nearClip > 0.0f ? slice.splitNear / state.nearClip : 1.0f;
        const float farFactor = state.farClip > 0.0f ? slice.splitFar / state.farClip : 1.0f;
        Plane planes[kMaxCasterCullPlanes];
        const int planeCount = BuildCasterCullPlanes(frustum, state.shadowClipToWorld, state.viewPosition, nearFactor,
                                                     farFactor, kLightDirectional, forward, skip, planes);
        for (ShadowCasterEntry& entry : entries)
        {
            if (!IntersectAABBPlaneBounds(*entry.worldAABB, planes, planeCount))
                entry.cascadeMask &= ~(1u << i);
        }
    }
}
