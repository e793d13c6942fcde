#pragma once
// One entry of the renderer scene (RendererScene.h) or of an intermediate renderer list
// (IntermediateRenderer.h): the renderer that culling considers, with what culling reads of it
// without touching the renderer.

#include <cstdint>

class BaseRenderer;

struct SceneNode
{
    // Null for a placeholder that stands for an occlusion object whose renderer is not loaded.
    BaseRenderer* renderer = nullptr;
    // The renderer's game-object layer (0..31).
    int32_t layer = 0;
    // The node's occlusion object; -1 when none.
    int32_t occlusionIndex = -1;
    // Index into the LOD group table; 0 = not in an enabled LOD group.
    uint32_t lodGroup = 0;
    // Bit i set = the renderer belongs to LOD level i of its group; 0 = not subject to LOD.
    uint32_t lodIndexMask = 0;
    // The renderer's game object handles "OnWillRenderObject".
    bool needsCullCallback = false;
    // The node's entry in the dirty-bounds list is outstanding.
    bool dirtyAABB = false;
    // The node's removal was deferred; culling skips it.
    bool pendingRemoval = false;

    SceneNode() = default;
    SceneNode(BaseRenderer* r, int32_t l) : renderer(r), layer(l) {}
};
