#pragma once
// ShadowCullingHooks: held and called by orvel_rendering (CameraCulling.cpp (Camera::CustomCull),
// CullResults.cpp); docs/upcalls.md lists who fills it and when.

#include "Runtime/Core/Vector3f.h"

class Camera;
struct CullResults;
struct CullingParameters;
struct ShadowCullState;

// The shadow-culling state of a camera belongs to the shadow code; culling creates it through
// these hooks when they are set (and leaves shadowCullData null when they are not).
struct ShadowCullingHooks
{
    // A zeroed state filled for the camera, its world position, the replacement shader data and
    // the culling parameters.
    ShadowCullState* (*prepare)(Camera& camera, const Vector3f& cameraPosition, const CullResults& results,
                                const CullingParameters& params) = nullptr;
    // When the scene is occlusion culled, the state points back to the results.
    void (*setOwner)(ShadowCullState& state, CullResults* results) = nullptr;
    void (*destroy)(ShadowCullState* state) = nullptr;
};
void SetShadowCullingHooks(const ShadowCullingHooks& hooks);
const ShadowCullingHooks& GetShadowCullingHooks();
