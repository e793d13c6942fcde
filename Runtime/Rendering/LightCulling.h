#pragma once
// Light culling: which lights a camera sees (ActiveLights: every directional light with the most
// important one first, then the point and spot lights whose volumes reach the view, each with its
// screen rectangle, and last those just outside the view that still fade into spherical-harmonics
// lighting), and for every visible object the active lights that can touch it.
//
// The groups of ActiveLights, in order: [main directional light] [other directional lights]
// [on-screen spot] [on-screen point] [offscreen spot] [offscreen point]; within a local group the
// lights keep light-manager order.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"

class Camera;
class Light;
struct CullingParameters;

struct ActiveLight
{
    Light* light = nullptr;
    // The light's shadow record for this frame: this record itself when the light casts shadows
    // this frame (CullVisibleLights), else null; GetShadowedLight (ShadowCulling.h) reads it.
    void* shadowedLight = nullptr;
    bool inShadowRange = true;
    bool visible = true;
    // 2 for an area light; otherwise the light's lightmapping mode when it is actually
    // lightmapped, else 0.
    int32_t lightmappingKind = 0;
    uint32_t cullingMask = 0;
    bool intersectsNear = false;
    bool intersectsFar = false;
    AABB bounds;
    // x, y, width, height in viewport coordinates 0..1.
    float screenRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool hasCookie = false;
    int32_t renderMode = 0;
    int32_t lightType = 0;
    bool isOffscreen = false;
    float fade = 1.0f;
};

struct ActiveLights
{
    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    int32_t numDirLights = 0;
    int32_t numOnscreenSpot = 0;
    int32_t numOnscreenPoint = 0;
    int32_t numOffscreenSpot = 0;
    int32_t numOffscreenPoint = 0;

    int32_t GetOnscreenCount() const { return numOnscreenSpot + numOnscreenPoint; }
    int32_t size() const { return static_cast<int32_t>(lights.size()); }
    void Reset()
    {
        lights.resize_uninitialized(0);
        hasMainLight = false;
        numDirLights = numOnscreenSpot = numOnscreenPoint = numOffscreenSpot = numOffscreenPoint = 0;
    }
};

// What light culling reads of the camera and its shadow range. The culling driver fills it from
// the camera and the current quality level (the shadow-culling state holds the same values).
struct LightCullCamera
{
    Camera* camera = nullptr;
    Vector3f position;
    // Minus the camera-to-world matrix's third column, normalised (zero when degenerate).
    Vector3f viewDirection;
    Matrix4x4f worldToClip = Matrix4x4f::identity();
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 0.0f;
    // The spherical shadow range (stable fit), when in use.
    Vector3f shadowSphereCentre;
    float shadowSphereRadius = 1e15f;
    float shadowSphereRadiusSq = 1e30f;
    bool useShadowSphere = false;
};

// Fills the camera's active lights from the light manager ("Unsupported light type" for a light of
// another type, which is skipped).
void CullLights(const CullingParameters& params, const LightCullCamera& camera, ActiveLights& out);

// The on-screen rectangle of a spot or point light's volume; false when nothing of it survives the
// near-plane clip.
bool ComputeLightScreenRect(const Light& light, const Matrix4x4f& worldToClip, float outRect[4]);

// Appends, in ActiveLights order, the indices of the active lights that can touch one object.
void ComputeObjectLightIndices(const ActiveLights& activeLights, const AABB& worldAABB, const AABB& localAABB,
                               const Matrix4x4f& localToWorld, float invScale, int rendererKind, uint32_t layerBit,
                               bool lightmapped, bool dualLightmaps, dynamic_array<int32_t>& outIndices);
