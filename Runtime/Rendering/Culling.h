#pragma once
// Scene culling: turns the culling parameters of a camera (CullResults.h) and the renderer scene
// into the visible lists and visible nodes of its culling results. Camera::Cull
// (CameraCulling.cpp) drives it: PrepareSceneCulling gathers the five sources and the parameters,
// CullScene culls them by the frustum planes or through the occlusion kit, applies the node test
// (culling mask, LOD selection, per-layer cull distance), collects the visible nodes, culls the
// lights, marks the scene nodes visible, sends "OnWillRenderObject" and freezes the transforms.
//
// Visible order: source order, and within a source the node index order.
//
// Main thread only. While "OnWillRenderObject" handlers run, the renderer scene refuses additions
// and defers removals, so the lists keep indexing the nodes they were made from.

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Services/ShadowCullingHooks.h"

class BaseRenderer;
class Camera;

// Gathers the sources, sizes the visible lists (and the occlusion visibility when the scene has
// occlusion data and the args ask for it), computes the camera's culling parameters and its LOD
// selection. renderingPath is the camera's resolved path (0 vertex-lit, 1 forward, 2 deferred).
void PrepareSceneCulling(const CullArgs& args, int renderingPath, CullResults& results);
// Empties every list and gives it room for its source's count (the storage is kept when it is
// large enough, and is 16-byte aligned).
void AllocateVisibleLists(const CullingSource* sources, IndexList* lists);
// Frees the lists' storage (lists that AllocateVisibleLists sized outside a CullResults).
void FreeVisibleLists(IndexList* lists);
// Culls the sources, collects the visible nodes, culls the lights, marks visible, sends
// "OnWillRenderObject" and refreshes the visible nodes.
void CullScene(CullingParameters& params, CullResults& results);
// Every source by the culling planes, then the node test.
void FrustumCullSources(const CullingParameters& params, IndexList* lists);
// The static source by the occlusion query, the others by the query's occlusion buffer, then the
// node test. A query answering kOcclusionQueryFailed falls back to FrustumCullSources (and turns
// the occlusion flags of the parameters off).
void OcclusionCullSources(CullingParameters& params, IndexList* lists);
// The shadow casters of a directional light (params.lightDir) through the occlusion kit, over the
// camera's visible dynamic lists held by params.owner; lists receive the casters per source.
// False, with every list empty, when the camera has no occlusion visibility or the kit cannot
// answer: the caller then finds the casters by its planes.
bool OcclusionCullShadowCasters(const CullingParameters& params, IndexList* lists);
// Keeps, in order, the indices whose node passes IsNodeVisible.
void FilterVisibleNodes(IndexList& list, const SceneNode* nodes, const AABB* bounds, const CullingParameters& params);
bool IsNodeVisible(const SceneNode& node, const AABB& bounds, const CullingParameters& params);
// Culls the lights (for the camera values in results.lightCullCamera) and builds the per-object
// light lists and the shadowed-light list.
void CullVisibleLights(const CullingParameters& params, CullResults& results);
// The camera (at its world position), its view direction, world-to-clip matrix and clip
// distances, with the current quality level's shadow distance and, for a stable fit, the spherical
// shadow range (ComputeStableShadowSphere, ShadowCulling.h).
void SetupLightCullCamera(const Camera& camera, const Vector3f& position, LightCullCamera& out);
// Refreshes each visible renderer's transform info when dirty and copies it into its node.
void RefreshVisibleNodes(dynamic_array<VisibleNode>& nodes);
// Sends "OnWillRenderObject" to each renderer's component with additions and removals of the
// renderer scene prevented.
void SendWillRenderObject(const dynamic_array<BaseRenderer*>& renderers);

