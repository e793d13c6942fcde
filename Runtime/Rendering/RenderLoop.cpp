/*
 * Turns a camera's culling results into draw entries and runs them in render order.
 * BuildRenderObjects makes one entry per drawable material slot and splits them by queue into an
 * opaque and a transparent list; DoRenderLoop then draws the opaque list by the chosen path, the
 * skybox, the after-opaque image filters and the transparent list. The lists, the context and the
 * temporary textures live in the camera's RenderLoop, and PrepareFrame must refresh them before
 * entries are built. Entries point into the culling results, which must outlive them. The
 * replacement functions draw nodes or entries again with another shader, for instance to fill
 * depth textures.
 */
#include "Runtime/Rendering/RenderLoop.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The queue that splits the entries: at most this goes to the opaque list.
constexpr int kOpaqueQueueLast = 2500;
// One above kOpaqueQueueLast, and the two must stay in step: one splits the entries, the other
// bounds the queue ranges given to the loops. A projector's default queue, 2501, is the first of
// the transparent range.
constexpr int kTransparentQueueStart = 2501;
constexpr int kQueueEnd = 5000;
// Typical renders take a handful of temporary textures (the deferred loop up to five); the list
// starts with room for eight and grows beyond that.
constexpr size_t kTypicalTempBufferCount = 8;

// Row 2 of a column-major matrix applied to a point with w = 1: its camera-space z.
float ViewSpaceZ(const Matrix4x4f& worldToCamera, const Vector3f& p)
{
    // The camera looks down -z, so points in front give negative values and a larger result is
    // nearer: -2 lies closer than -10.
    return worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y + worldToCamera.Get(2, 2) * p.z +
           worldToCamera.Get(2, 3);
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

// The first subshader of the replacement shader whose tag has the value, or -1.
int ReplacementSubShader(Shader& replacement, int tagID, int value)
{
    // Both callers drop the value -1 beforehand, so a missing tag is not searched for. They take
    // -1 from here as a reason to skip the draw.
    const Quillan::ParsedShader* parsed = replacement.GetParsedShader();
    if (parsed == nullptr)
        return -1;
    for (int i = 0; i < parsed->GetSubShaderCount(); ++i)
        if (parsed->GetSubShader(i).GetTag(tagID) == value)
            return i;
    return -1;
}

// The material's shader queue, or that of the chosen replacement subshader.
int EntryQueue(Material& material, Shader& shader, Shader* replacement, int subShaderIndex)
{
    // A queue set on the material wins even under a replacement shader; a negative one means that
    // none is set.
    if (material.GetCustomRenderQueue() >= 0)
        return material.GetCustomRenderQueue();
    if (replacement != nullptr)
    {
        const Quillan::ParsedShader* parsed = replacement->GetParsedShader();
        if (parsed != nullptr && subShaderIndex >= 0 && subShaderIndex < parsed->GetSubShaderCount())
            return parsed->GetSubShaderQueue(subShaderIndex);
        // Without a parsed shader there is no queue to read, and the entry goes with ordinary
        // geometry at 2000.
        return parsed != nullptr ? parsed->GetQueue() : 2000;
    }
    const Quillan::ParsedShader* parsed = shader.GetParsedShader();
    return parsed != nullptr ? parsed->GetQueue() : 2000;
}

// The entry stores 16 bits. A bare cast would wrap 40000 to -25536 and sort it first; clamped, it
// stays last at 32767.
int16_t ClampQueue(int queue) { return static_cast<int16_t>(std::clamp(queue, -32768, 32767)); }

// Appends the render entries of every visible node to the two lists.
void BuildRenderObjects(RenderLoop& loop, const CullResults& results)
{
    const RenderLoopContext& context = loop.GetContext();
    RenderObjectDataList& opaque = loop.GetObjects(0);
    RenderObjectDataList& transparent = loop.GetObjects(1);
    Shader* replacement = results.replacementShader;
    // A replacement shader can be set without a tag; its first subshader then draws all entries,
    // with no matching.
    const bool useTag = replacement != nullptr && results.replacementTagSet;
    const Vector3f cameraPosition(context.cameraPosition[0], context.cameraPosition[1], context.cameraPosition[2]);

    for (const VisibleNode& node : results.nodes)
    {
        // A degenerate scale (a zero axis gives an infinite inverse) has no drawable geometry.
        if (!std::isfinite(node.invScale) || node.renderer == nullptr)
            continue;
        BaseRenderer& renderer = *node.renderer;
        const Vector3f center = node.worldAABB.m_Center;
        const float viewZ = ViewSpaceZ(context.worldToCamera, center);
        const Vector3f offset = center - cameraPosition;
        // Both measures grow towards the camera. The distance is left squared, since only the
        // order counts, and negated: an object 3 units away gets -9 and beats one 5 units away at
        // -25.
        const float depth =
            context.sortByViewAxis ? viewZ : -(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        // A positive fudge makes the object count as farther away: a depth of -10 with fudge 5
        // sorts as -15.
        const float sortDepth = depth - renderer.GetSortingFudge();
        const int staticBatchIndex = renderer.GetStaticBatchIndex();
        const uint16_t lightmapIndex = renderer.GetLightmapIndexByte();

        const int materialCount = renderer.GetMaterialCount();
        for (int i = 0; i < materialCount; ++i)
        {
            Material* material = renderer.GetMaterial(i);
            if (material == nullptr)
                material = Material::GetDefault();
            // The default material can be missing too; the slot is then left out, not drawn
            // without a material.
            if (material == nullptr)
                continue;
            Shader* shader = material->GetShader();
            if (shader == nullptr)
                continue; // neither the material's shader nor the error shader: nothing can draw it

            // -1 marks an entry drawn with its material's own shader, with no subshader chosen by
            // a replacement.
            int subShaderIndex = -1;
            if (useTag)
            {
                // The material's shader supplies the tag value and the replacement shader the
                // subshader that carries the same value. Without a partner on either side the slot
                // is not drawn.
                const int value = ShaderTagValue(*shader, results.replacementTagID);
                if (value == -1)
                    continue;
                subShaderIndex = ReplacementSubShader(*replacement, results.replacementTagID, value);
                if (subShaderIndex == -1)
                    continue;
            }
            else if (replacement != nullptr)
            {
                subShaderIndex = 0;
            }

            const int queue = EntryQueue(*material, *shader, replacement, subShaderIndex);
            // The split uses the queue before clamping. The reference points into the vector and
            // holds only until the next entry is added to that list, so it is filled at once and
            // not kept.
            RenderObjectData& entry = (queue > kOpaqueQueueLast ? transparent : opaque).emplace_back();
            entry.material = material;
            entry.queue = ClampQueue(queue);
            entry.subMeshIndex = static_cast<uint16_t>(renderer.GetSubsetIndex(i));
            entry.subShaderIndex = static_cast<int16_t>(subShaderIndex);
            // The slot number is kept beside the subset index because
            // RenderObjectsShaderReplacement looks the material up again by slot.
            entry.materialIndex = static_cast<uint16_t>(i);
            entry.lightmapIndex = lightmapIndex;
            entry.staticBatchIndex = staticBatchIndex;
            entry.sortDepth = sortDepth;
            // The sign is turned so that this is positive in front of the camera. It leaves out
            // the sorting fudge, unlike sortDepth.
            entry.viewDistance = -viewZ;
            // Points into results.nodes: the results must stay alive and unchanged while the lists
            // are in use.
            entry.visibleNode = &node;
            entry.shader = replacement != nullptr ? replacement : shader;
            entry.sortingLayerValue = renderer.GetSortingLayerValueFromKey();
            entry.sortingOrder = renderer.GetSortingOrderFromKey();
        }
    }
}

void RunReplacementItems(ReplacementItems& items)
{
    if (items.empty())
        return;
    // Copied: a draw may reach the render manager and change its current camera.
    const RenderManager* manager = GetRenderManagerPtr();
    // Without a current camera the view falls back to the identity and the items are still drawn.
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    const Matrix4x4f view = camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity();
    RenderReplacementItems(items, view);
}
} // namespace

// --- RenderLoop ----------------------------------------------------------------------------------

void SetRenderLoopActiveTarget(Camera& camera, RenderTexture* texture, bool ownDepth)
{
    // A texture with its own depth, no texture, or no device needs no pairing and is activated as
    // it is. Otherwise the code below joins the texture's colour surface to the depth the camera
    // is already drawing with, so new draws are tested against the geometry already there.
    if (ownDepth || texture == nullptr || !IsGfxDevice())
    {
        RenderTexture::SetActive(texture, 0, -1, 0);
        return;
    }
    RenderTexture* created = RenderTexture::GetCreatedOrNull(texture);
    if (created == nullptr)
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        return;
    }
    // The camera's current target: its own target texture, or the image filters' intermediate one.
    RenderTexture* target = RenderTexture::GetCreatedOrNull(camera.GetCurrentTargetRenderTexture());
    // Without a target texture the camera draws to the back buffer, so the depth comes from there.
    RenderSurfaceHandle depth = target != nullptr ? target->GetDepthSurfaceHandle() : GetGfxDevice().GetBackBufferDepthSurface();
    RenderSurfaceHandle color = created->GetColorSurfaceHandle();
    RenderTexture::SetActiveSurfaces(1, &color, depth, created, 0, -1, 0);
}

RenderLoop::RenderLoop(Camera& camera)
{
    // The context keeps plain pointers to the camera and to this loop; both must outlive its use.
    m_Context.camera = &camera;
    m_Context.renderLoop = this;
    m_TempBuffers.reserve(kTypicalTempBufferCount);
}

// Has to run before BuildRenderObjects, which reads the camera matrix, position and sort mode from
// the context and appends to lists it expects to be empty.
void RenderLoop::PrepareFrame()
{
    Camera& camera = *m_Context.camera;
    m_Context.worldToCamera = camera.GetWorldToCameraMatrix();
    const Vector3f position = camera.GetPosition();
    m_Context.cameraPosition[0] = position.x;
    m_Context.cameraPosition[1] = position.y;
    m_Context.cameraPosition[2] = position.z;
    const Rectf rect = camera.GetCameraTargetRect();
    m_Context.cameraTargetRect[0] = rect.x;
    m_Context.cameraTargetRect[1] = rect.y;
    m_Context.cameraTargetRect[2] = rect.width;
    m_Context.cameraTargetRect[3] = rect.height;
    const int mode = camera.GetTransparencySortMode();
    // Mode 2 sorts along the view axis and mode 1 by distance from the camera. Other values follow
    // the projection: axis for an orthographic camera, distance for a perspective one.
    m_Context.sortByViewAxis = mode == 2 ? true : mode == 1 ? false : camera.GetOrthographic();
    m_Objects[0].clear();
    m_Objects[1].clear();
    m_Context.invokedRenderables.clear();
    // A render cut short (its camera render never reached its end) leaves its textures here:
    // they are given back rather than forgotten.
    ReleaseRecordedTempBuffers();
}

void RenderLoop::AddTempBuffer(RenderTexture* texture)
{
    // Null is dropped, so a caller can record a request that yielded no texture without testing
    // it.
    if (texture != nullptr)
        m_TempBuffers.push_back(texture);
}

void RenderLoop::ReleaseRecordedTempBuffers()
{
    // Without a manager there is nobody to give the textures back to; the list is emptied all the
    // same, so no pointer is released twice.
    if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
        for (RenderTexture* texture : m_TempBuffers)
            manager->ReleaseTempBuffer(texture);
    m_TempBuffers.clear();
}

void RenderLoop::ReleaseTempBuffers()
{
    // The grab textures are released only here, at the end of a render, not by the clean-up in
    // PrepareFrame.
    ReleaseRecordedTempBuffers();
    Quillan::ReleaseGrabTextures();
}

// The caller owns the result and ends it with DeleteRenderLoop, which accepts null as delete does.
RenderLoop* CreateRenderLoop(Camera& camera) { return new RenderLoop(camera); }

void DeleteRenderLoop(RenderLoop* renderLoop) { delete renderLoop; }

ImageFilters& GetRenderLoopImageFilters(RenderLoop& renderLoop) { return renderLoop.GetImageFilters(); }

void AddTempBuffer(RenderLoop& renderLoop, RenderTexture* texture) { renderLoop.AddTempBuffer(texture); }

void ReleaseTempBuffers(RenderLoop& renderLoop) { renderLoop.ReleaseTempBuffers(); }

// --- The render loop -----------------------------------------------------------------------------

void DoRenderLoop(GfxDevice& device, Camera& camera, const CullResults& results)
{
    RenderLoop& loop = camera.GetRenderLoop();
    RenderLoopContext& context = loop.GetContext();
    // Borrowed for the length of this call and cleared at the end, since the context lives on in
    // the render loop.
    context.cullResults = &results;
    context.shadowCullState = results.shadowCullData;
    // Empties what an earlier render left, so that its shadow map is not taken for this one's.
    context.sharedMainShadow = SharedLightShadowMap();
    loop.PrepareFrame();
    BuildRenderObjects(loop, results);

    // The opaque part, by the rendering path recorded in the culling results. The deferred loop
    // hands back what it cannot light (no deferred subshader), which the forward loop draws into
    // the same target without batching it again, and into the depth textures the loop made. The
    // forward and vertex-lit loops clear the target first; the deferred loop clears it itself.
    const int renderPath = results.sceneCullParameters.renderPath;
    // Deferred lighting counts as forward here because its transparent objects go through the
    // forward loop as well.
    const bool forwardPath = renderPath == kRenderPathForward || renderPath == kRenderPathDeferredLighting;
    context.queueStart = 0;
    context.queueEnd = kTransparentQueueStart;
    // These stay null on the forward and vertex-lit paths, and
    // RenderForwardObjectsIntoDepthTextures then returns at once.
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthTextureHasOwnDepth = false;
    if (renderPath == kRenderPathDeferredLighting)
    {
        RenderObjectDataList leftovers;
        RenderTexture* mainShadowTexture = nullptr;
        DoPrePassRenderLoop(context, loop.GetObjects(0), leftovers, depthTexture, depthNormalsTexture, mainShadowTexture,
                            results.activeLights, depthTextureHasOwnDepth);
        if (!leftovers.empty())
        {
            // Uses the main shadow texture that the deferred loop handed out, so this has to come
            // before the shared shadow is cleared below.
            DoForwardShaderRenderLoop(context, leftovers, true, true, mainShadowTexture, false);
            // The first true skips the plain depth texture, so only the depth-normals one can be
            // filled; the second says that this follows the opaque part.
            RenderForwardObjectsIntoDepthTextures(camera, depthTexture, depthNormalsTexture, leftovers,
                                                  depthTextureHasOwnDepth, true, true);
        }
        // The shared map stays with the render loop's temporary textures; no later loop samples it.
        context.sharedMainShadow = SharedLightShadowMap();
    }
    else if (forwardPath)
    {
        DoForwardShaderRenderLoop(context, loop.GetObjects(0), true, false, nullptr, true);
    }
    else
    {
        DoVertexLitRenderLoop(context, loop.GetObjects(0), true, results.activeLights, true);
    }

    // The sky comes after the opaque geometry and before the transparent part, whose blending
    // needs the finished background.
    camera.RenderSkybox(device);
    RenderImageFilters(loop, camera.GetTargetRenderTexture(), true);

    // The transparent part, by the same path, without a clear.
    context.queueStart = kTransparentQueueStart;
    // The queue range moves on before the second list is drawn; the loops receive it through the
    // context.
    context.queueEnd = kQueueEnd;
    if (forwardPath)
        DoForwardShaderRenderLoop(context, loop.GetObjects(1), false, false, nullptr, false);
    else
        DoVertexLitRenderLoop(context, loop.GetObjects(1), false, results.activeLights, false);
    // The transparent entries go into the depth textures once their colour is drawn, this time
    // with the plain depth texture included.
    RenderForwardObjectsIntoDepthTextures(camera, depthTexture, depthNormalsTexture, loop.GetObjects(1),
                                          depthTextureHasOwnDepth, false, false);

    // Code that draws a camera by itself (tests, benchmarks, the first-frame report) does so
    // after the scene's entries. It may destroy the camera, and the render loop with it.
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        // The id is read while the camera surely exists. Afterwards only addresses are compared,
        // without touching the camera: if the id no longer leads to the same object, context and
        // loop may be gone too, and the function leaves before writing to them.
        const int instanceID = camera.GetInstanceID();
        manager->InvokeCameraRenderFunction(camera, results);
        if (Object::IDToPointer(instanceID) != &camera)
            return;
    }

    context.cullResults = nullptr;
    context.shadowCullState = nullptr;
}

void DrawShadowMapsAheadOfRender(Camera& camera, const CullResults& results)
{
    // Serves the forward path only, and only when culling produced shadow data; in other cases
    // nothing is prepared or cleared.
    if (results.sceneCullParameters.renderPath != kRenderPathForward || results.shadowCullData == nullptr)
        return;
    RenderLoop& loop = camera.GetRenderLoop();
    RenderLoopContext& context = loop.GetContext();
    context.cullResults = &results;
    context.shadowCullState = results.shadowCullData;
    context.sharedMainShadow = SharedLightShadowMap();
    // Same order as in DoRenderLoop: the context is filled before the entries that depend on it
    // are built. DoRenderLoop later builds its own lists afresh.
    loop.PrepareFrame();
    BuildRenderObjects(loop, results);
    context.queueStart = 0;
    context.queueEnd = kTransparentQueueStart;
    DrawForwardShadowMapsAhead(context, loop.GetObjects(0));
    // The entries point into results, which this call only borrows, so neither list may keep them
    // after the return.
    loop.GetObjects(0).clear();
    loop.GetObjects(1).clear();
    context.cullResults = nullptr;
    context.shadowCullState = nullptr;
}

void RenderImageFilters(RenderLoop& renderLoop, RenderTexture* targetTexture, bool afterOpaque)
{
    if (!IsGfxDevice())
        return;
    Camera& camera = *renderLoop.GetContext().camera;
    ImageFilters& filters = renderLoop.GetImageFilters();
    const bool usesFilters = camera.GetUsesImageFilters();
    // An empty filter list needs no detour, so the back buffer is read only when there are filters
    // to feed.
    const bool toBackBuffer = !filters.IsEmpty() && camera.GetRenderToBackBufferDirectly(usesFilters);
    if (toBackBuffer)
    {
        // The camera drew into the back buffer: the filters read its pixels from their source.
        if (RenderTexture* source = filters.GetSourceTarget(usesFilters, toBackBuffer))
        {
            // The viewport is rounded by its edges to whole pixels, because the grab works in
            // integer coordinates.
            const RectInt rect = RoundRectfToRectInt(camera.GetScreenViewportRect(false));
            // The grab is limited to the source texture's size: a viewport 1025 pixels wide over a
            // 1024 wide source copies 1024.
            const int width = std::min(rect.width, source->GetWidth());
            const int height = std::min(rect.height, source->GetHeight());
            source->GrabPixels(rect.x, rect.y, width, height);
            source->CorrectVerticalTexelSize(false);
        }
    }
    // Called even when there are no filters; targetTexture is where the chain's result is meant to
    // go.
    filters.DoRender(targetTexture, usesFilters, afterOpaque, toBackBuffer, camera.GetUsingHDR());
    // The transparent part goes on drawing into what the after-opaque stage left.
    if (afterOpaque && !toBackBuffer && (usesFilters || !filters.IsEmpty()))
        camera.SetupRender(GetGfxDevice(), kCameraRenderSetupViewport | kCameraRenderUseImageFilterCurrentTarget);
}

// Draws the listed entries again with the built-in depth shaders so that the depth textures
// include them. Each part switches the render target and then sets the camera up again, so the
// caller goes on drawing where it was.
void RenderForwardObjectsIntoDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                           const RenderObjectDataList& list, bool depthTextureHasOwnDepth, bool skipDepth,
                                           bool afterForwardOpaque)
{
    if (depthTexture == nullptr || list.empty() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Decides which target the camera returns to: after the opaque part its normal one, later the
    // image filters' current one, since the after-opaque stage may have moved the picture there.
    const uint32_t flags = afterForwardOpaque ? kCameraRenderSetupViewport
                                              : kCameraRenderSetupViewport | kCameraRenderUseImageFilterCurrentTarget;
    const ScriptMapper* mapper = GetScriptMapper();
    // Four conditions must hold: depth textures and packed depth-stencil are supported, the caller
    // did not opt out, and the camera asks for a depth texture.
    if (gGraphicsCaps.depthTextures && gGraphicsCaps.packedDepthStencil && !skipDepth &&
        (camera.GetDepthTextureMode() & kDepthTexDepthBit) != 0)
    {
        if (Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthTexture") : nullptr)
        {
            SetRenderLoopActiveTarget(camera, depthTexture, depthTextureHasOwnDepth);
            // The RenderType tag picks the fitting subshader for each entry; entries whose shader
            // lacks the tag, or has a value unknown to the depth shader, are left out.
            RenderObjectsShaderReplacement(list, shader, "RenderType");
            camera.SetupRender(device, flags);
        }
    }
    if (depthNormalsTexture != nullptr && (camera.GetDepthTextureMode() & kDepthTexDepthNormalsBit) != 0)
    {
        if (Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr)
        {
            // Passing false pairs this texture with the camera's depth surface, so hidden surfaces
            // do not overwrite the normals.
            SetRenderLoopActiveTarget(camera, depthNormalsTexture, false);
            RenderObjectsShaderReplacement(list, shader, "RenderType");
            camera.SetupRender(device, flags);
        }
    }
}

// --- Replacement-shader rendering ----------------------------------------------------------------

bool ReplacementItemLess(const ReplacementItem& a, const ReplacementItem& b)
{
    // The sorting layer decides first, then the order within it, then the subshader, which keeps
    // draws of one subshader together. Depth comes last with the nearest first: -2 goes before
    // -10. Items equal in all four have no fixed order, as std::sort is not stable.
    if (a.sortingLayerValue != b.sortingLayerValue)
        return a.sortingLayerValue < b.sortingLayerValue;
    if (a.sortingOrder != b.sortingOrder)
        return a.sortingOrder < b.sortingOrder;
    if (a.subShaderIndex != b.subShaderIndex)
        return a.subShaderIndex < b.subShaderIndex;
    return a.depth > b.depth;
}

void AddReplacementItem(ReplacementItems& items, Material* material, Shader* replacementShader, bool useTag, int tagID,
                        const VisibleNode& node, int materialIndex, int16_t sortingLayerValue, int16_t sortingOrder,
                        float depth)
{
    // An empty slot is drawn with the default material, as in BuildRenderObjects, so both ways
    // select the same slots.
    if (material == nullptr)
        material = Material::GetDefault();
    if (material == nullptr || replacementShader == nullptr)
        return;
    int subShaderIndex = 0;
    if (useTag)
    {
        Shader* shader = material->GetShader();
        const int value = shader != nullptr ? ShaderTagValue(*shader, tagID) : -1;
        if (value == -1)
            return;
        subShaderIndex = ReplacementSubShader(*replacementShader, tagID, value);
        if (subShaderIndex == -1)
            return;
    }
    ReplacementItem& item = items.emplace_back();
    item.depth = depth;
    item.subShaderIndex = subShaderIndex;
    item.material = material;
    // Only the address is kept, so the node must stay in place until RenderReplacementItems has
    // run.
    item.visibleNode = &node;
    item.replacementShader = replacementShader;
    item.materialIndex = materialIndex;
    item.sortingLayerValue = sortingLayerValue;
    item.sortingOrder = sortingOrder;
}

void RenderReplacementItems(ReplacementItems& items, const Matrix4x4f& viewMatrix)
{
    if (!IsGfxDevice())
        return;
    // Sorts the caller's list in place; the order in which items were added does not survive.
    std::sort(items.begin(), items.end(), ReplacementItemLess);
    GfxDevice& device = GetGfxDevice();
    // The view is set once for the whole list and is not put back here.
    device.SetViewMatrix(viewMatrix.GetPtr());
    for (const ReplacementItem& item : items)
    {
        const VisibleNode& node = *item.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        // Reset for each item, so a value left by an earlier draw does not carry over.
        device.SetInverseScale(1.0f);
        const Quillan::ParsedShader* parsed = item.replacementShader->GetParsedShader();
        // Items made without a tag carry index 0 unchecked, so a replacement shader with no
        // subshaders is caught here.
        if (parsed == nullptr || item.subShaderIndex >= parsed->GetSubShaderCount())
            continue;
        // The renderer's own property values that the replacement subshader's states read.
        renderer.ApplyCustomProperties(*item.material, item.replacementShader, item.subShaderIndex);
        const int passCount = parsed->GetSubShader(item.subShaderIndex).GetPassCount();
        const int subset = renderer.GetSubsetIndex(item.materialIndex);
        for (int pass = 0; pass < passCount; ++pass)
        {
            // The item's material supplies the property values while the replacement shader
            // supplies the pass. A pass that yields no channels is skipped, and the next ones are
            // still tried.
            const VertexChannelBindings* channels =
                item.material->SetPassWithShader(pass, item.replacementShader, item.subShaderIndex);
            if (channels == nullptr)
                continue;
            device.SetWorldMatrixAndType(node.worldMatrix.GetPtr(), node.transformType);
            renderer.Render(subset, *channels);
        }
    }
}

void RenderSceneShaderReplacement(const std::vector<const VisibleNode*>& nodes, Shader* replacementShader,
                                  const char* tagName)
{
    if (replacementShader == nullptr)
        return;
    // A null or empty tag name turns matching off, and the first subshader then draws each item.
    const bool useTag = tagName != nullptr && tagName[0] != '\0';
    const int tagID = useTag ? ShaderTagIDFromName(tagName) : 0;
    const RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    ReplacementItems items;
    // Room for one item per node; renderers with several materials let the list grow further.
    items.reserve(nodes.size());
    for (const VisibleNode* node : nodes)
    {
        if (node == nullptr || node->renderer == nullptr)
            continue;
        // Depth is measured along the view axis here whatever the camera's sort mode, and without
        // the sorting fudge.
        const float depth = ViewSpaceZ(view, node->worldAABB.m_Center);
        BaseRenderer& renderer = *node->renderer;
        // Layer and order are passed as 0 for each item, so only the subshader and the depth
        // decide the sequence.
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            AddReplacementItem(items, renderer.GetMaterial(i), replacementShader, useTag, tagID, *node, i, 0, 0, depth);
    }
    RenderReplacementItems(items, view);
}

void RenderObjectsShaderReplacement(const RenderObjectDataList& list, Shader* replacementShader, const char* tagName)
{
    if (replacementShader == nullptr)
        return;
    const bool useTag = tagName != nullptr && tagName[0] != '\0';
    const int tagID = useTag ? ShaderTagIDFromName(tagName) : 0;
    ReplacementItems items;
    items.reserve(list.size());
    for (const RenderObjectData& entry : list)
    {
        // Used without a null test because BuildRenderObjects adds no entry for a node that lacks
        // a renderer.
        const VisibleNode& node = *entry.visibleNode;
        // The material is taken from the renderer's slot again, not from the entry, and the
        // entry's own sort values are reused, so fudge and sort mode still count.
        AddReplacementItem(items, node.renderer->GetMaterial(entry.materialIndex), replacementShader, useTag, tagID, node,
                           entry.materialIndex, entry.sortingLayerValue, entry.sortingOrder, entry.sortDepth);
    }
    RunReplacementItems(items);
}
