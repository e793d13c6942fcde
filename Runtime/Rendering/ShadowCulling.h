#pragma once
// Shadow caster culling and cascades: for one camera and one shadow-casting light, which renderers
// cast into the light's shadow map, how the camera's shadow range is cut into cascades for a
// directional light, and where each cascade's orthographic light projection sits.
//
// Camera culling fills the camera half of a ShadowCullState once per camera (through the shadow
// culling hooks of Culling.h, which InstallShadowCulling registers); the shadow-map renderer
// (ShadowMap.h) culls and gathers the casters and fits the cascades once per light; the render
// loops read the fade and range values for the receivers.
//
// Light kinds: 0 spot, 1 directional, 2 point. Planes are inside at non-negative distance, boxes
// centre and extents unless said otherwise, matrices column-major.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Rendering/CullResults.h"

class Camera;
class Light;
class Material;
class Shader;
struct ActiveLight;
struct SceneNode;

struct ShadowCullState
{
    Camera* camera = nullptr;
    Matrix4x4f shadowClipToWorld = Matrix4x4f::identity();
    Matrix4x4f shadowWorldToClip = Matrix4x4f::identity();
    Matrix4x4f cameraWorldToClip = Matrix4x4f::identity();
    Vector3f viewPosition;
    Vector3f viewDirection;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    float cameraPlaneDistance = 0.0f;
    Plane rangePlanes[6];
    Plane frustumPlanes[6];
    Vector3f rangeSphereCentre;
    float rangeSphereRadius = 1e15f;
    float rangeSphereRadiusSq = 1e30f;
    bool useRangeSphere = false;
    float shadowDistance = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float distanceRatio = 0.0f;
    int32_t reserved = 0;
    const CullingParameters* cullingInput = nullptr;
    // The results the state was made for (set when the scene is occlusion culled, else null).
    CullResults* owner = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    bool hasReplacementTag = false;
    int32_t cascadeCount = 1;
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    // Centre xyz and radius squared (w).
    float splitSpheres[4][4] = {};
    int32_t resolutionShift = 0;
};

struct ShadowCasterEntry
{
    const SceneNode* node = nullptr;
    const AABB* worldAABB = nullptr;
    int32_t firstPass = 0;
    int32_t endPass = 0;
    uint32_t cascadeMask = 1;
};

struct ShadowCasterPass
{
    int32_t subMeshIndex = 0;
    int32_t subShaderIndex = 0;
    Shader* shader = nullptr;
    Material* material = nullptr;
};

struct CascadeSlice
{
    Vector3f sphereCentre;
    float sphereRadius = -1e9f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float orthoNear = 0.0f;
    float orthoFar = 0.0f;
    Vector3f lightPosition;
    Vector3f lightRight;
    Vector3f lightUp;
    Vector3f lightForward;
    Matrix4x4f viewMatrix = Matrix4x4f::identity();
    Matrix4x4f projectionMatrix = Matrix4x4f::identity();
    Matrix4x4f worldToClip = Matrix4x4f::identity();
    Matrix4x4f worldToShadow = Matrix4x4f::identity();
    bool valid = false;
};

using ShadowCasterEntries = dynamic_array<ShadowCasterEntry>;
using ShadowCasterPasses = dynamic_array<ShadowCasterPass>;

// What light culling's shadowed lights point to: ActiveLight::shadowedLight of a light that gets a
// shadow map this frame is the ActiveLight record itself (null for the others), so that the
// shadow-map and deferred code reach the light, its screen rectangle and its shadow range from it.
inline ActiveLight* GetShadowedLight(void* shadowedLight) { return static_cast<ActiveLight*>(shadowedLight); }

// The per-node filter of CullLightShadowCasters.
struct ShadowCasterFilter
{
    const ShadowCullState* state = nullptr;
    // Lightmapped renderers (a lightmap index other than -1) cast no shadows.
    bool lightmappedCastNoShadows = false;
    // The light's culling mask AND the camera's.
    uint32_t layerMask = 0;
};

// Registers the hooks through which camera culling prepares and frees a camera's state.
void InstallShadowCulling();

void PrepareShadowCullState(Camera& camera, const Vector3f& viewPosition, Shader* replacementShader, int replacementTag,
                            bool hasReplacementTag, const CullingParameters& cullingInput, ShadowCullState& out);

// k = 0.4 × clamp(1 − field of view ÷ 180, 0, 1).
float StableSphereOffsetFactor(const Camera& camera);
// The spherical shadow range of a stable fit (true, centre and distance moved); close fit: false,
// nothing changed.
bool ComputeStableShadowSphere(const Camera& camera, Vector3f& inOutCentre, float& inOutDistance);
// "_LightShadowData" and "orvel_ShadowFadeCenterAndType" (four floats each); returns the fade type
// (0 view distance, 1 spherical).
uint32_t ComputeShadowFadeParams(const Camera& camera, float shadowStrength, float outLightShadowData[4],
                                 float outFadeCenterAndType[4]);
bool IsBoundsInShadowRange(const ShadowCullState& state, const AABB& worldBounds);

// At most 10 planes; returns the count.
int BuildCasterCullPlanes(const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& viewPosition,
                          float nearFactor, float farFactor, int lightKind, const Vector3f& lightDirOrPosition,
                          const bool skipPlanes[6], Plane outPlanes[10]);
// The plane through the frustum edge shared by planes p and q (ends found with the third plane) and
// along the light (directional) or through it (point, spot); false when the edge runs along the
// light's direction.
bool MakeSilhouettePlane(const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& viewPosition,
                         int planeP, int planeQ, int planeThird, float nearFactor, float farFactor, int lightKind,
                         const Vector3f& lightDirOrPosition, Plane& outPlane);
int ComputeLightCullPlanes(const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& viewPosition,
                           float nearScale, float farScale, int lightKind, const Light& light, Plane outPlanes[10]);

bool AcceptsShadowCaster(const ShadowCasterFilter& filter, const SceneNode& node, const AABB& worldBounds);
// Fills the light's five node lists with the nodes that can cast into it. The lists index the
// sources of state.cullingInput; they are sized for them here (AllocateVisibleLists keeps storage
// that is large enough) and the caller frees them with FreeVisibleLists.
void CullLightShadowCasters(const Light& light, const ShadowCullState& state, bool lightmappedCastNoShadows,
                            IndexList* lists);
// Appends the entries and passes of the kept nodes; grows the caster bounds by the casters inside
// the range planes (directional lights).
void GatherShadowCasters(const Light& light, const ShadowCullState& state, const IndexList* lists,
                         MinMaxAABB& inOutCasterBounds, ShadowCasterEntries& outEntries, ShadowCasterPasses& outPasses);

// count + 1 distances and fractions (then filled on up to index 4 by × 1.1).
void SplitShadowCascades(float nearPlane, float farPlane, int count, float outDistances[5], float outFractions[5]);
// The cascade count for the light on this camera and device (1 for a non-directional light, an
// orthographic camera and the OpenGL ES device kinds).
int GetShadowCascadeCount(const Camera& camera, int lightKind);
// Fits cascade i of a directional light from state.splitFractions; false leaves the slice invalid.
// The slice's sphere (stable fit) is for the caller's state.splitSpheres[i].
bool FitShadowCascade(int cascadeIndex, const ShadowCullState& state, const Light& light,
                      const MinMaxAABB& casterBounds, const MinMaxAABB& receiverBounds, int sliceWidth,
                      int sliceHeight, CascadeSlice& slice);
void AssignCastersToCascades(ShadowCasterEntries& entries, const CascadeSlice* slices, int count,
                             const Quaternionf& lightRotation, const ShadowCullState& state);
