/*
 * Sets up the culling records and releases the index lists, occlusion buffer and shadow state they
 * own.
 */
#include "Runtime/Rendering/CullResults.h"

#include "Runtime/Rendering/Culling.h"

CullingOcclusionVisibility::CullingOcclusionVisibility() : clusterStorage(kMemCulling) {}

CullingOcclusionVisibility::~CullingOcclusionVisibility()
{
    // The installed kit may have changed since, so the buffer returns to its maker.
    if (kit != nullptr && buffer != nullptr)
        kit->ReleaseBuffer(buffer);
}

CullResults::CullResults()
    : nodes(kMemCulling), objectLightIndices(kMemCulling), objectLightOffsets(kMemCulling), shadowedLights(kMemCulling),
      lodMasks(kMemCulling), lodFades(kMemCulling), treeSceneNodes(kMemCulling), treeBoundingBoxes(kMemCulling)
{
    // Occlusion culling finds occlusionVisibility through this pointer; if it were null, culling
    // would fall back to the planes.
    sceneCullParameters.owner = this;
}

CullResults::~CullResults()
{
    delete occlusionVisibility;
    FreeVisibleLists(visibleLists);
    if (shadowCullData != nullptr)
    {
        const ShadowCullingHooks& hooks = GetShadowCullingHooks();
        if (hooks.destroy != nullptr)
            hooks.destroy(shadowCullData);
    }
}
