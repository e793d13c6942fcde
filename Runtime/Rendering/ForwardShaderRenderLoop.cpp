// The forward render loop: draws one render-object list of a camera with forward shading. Per entry
// it chooses the subshader and the passes that apply by their light modes, sorts the passes (opaque:
// grouped by material and state, front to back within; transparent: back to front) and draws them
// through the batch renderer, starting a new draw set-up only where the forward render-state key
// changes.
//
// Every entry gets a forward light block (ForwardLights.h): the base pass draws with its main light,
// vertex lights and SH, and a FORWARDADD pass draws once per additional light under the light's
// scissor rect, never batched. Shadows are not rendered yet: the shadow work plugs in at the places
// marked "Lights:" below.

#include "Runtime/Rendering/RenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/ForwardRenderSort.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderLoopShared.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
using namespace Quillan;

bool LightBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b)
{
    if (a.mainLight != b.mainLight || a.numPixelLights != b.numPixelLights || a.numVertexLights != b.numVertexLights)
        return false;
    const ActiveLight* const* lightsA = a.GetLights();
    const ActiveLight* const* lightsB = b.GetLights();
    for (int i = 0; i < a.numPixelLights + a.numVertexLights; ++i)
        if (lightsA[i] != lightsB[i])
            return false;
    if (std::memcmp(a.sh, b.sh, sizeof(a.sh)) != 0)
        return false;
    return std::fabs(a.pixelFade - b.pixelFade) <= 1e-6f && std::fabs(a.vertexFade - b.vertexFade) <= 1e-6f;
}

struct ForwardObjectRecord
{
    float invScale = 1.0f;
    float lodFade = 0.0f;
    int32_t lightBlockOffset = -1; // byte offset of the entry's block in the light-block buffer; -1: skipped
    int32_t subShaderIndex = -1;
};

// What decides whether consecutive pass items share one draw set-up.
struct ForwardRenderStateKey
{
    uint8_t rendererKind = 0;
    int32_t transformType = 0;
    float invScale = 0.0f;
    float lodFade = 0.0f;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int32_t subShaderIndex = 0;
    int32_t lightMode = kLightModeCount; // matches no pass before the first item
    int32_t passIndex = 0;
    const ForwardLightBlock* lightBlock = nullptr;
    bool receiveShadows = false;
    int32_t lightmapIndex = 0;
    LightmapTilingOffset tilingOffset;
    uint32_t customPropertiesHash = 0;
};

bool ForwardRenderStateEquals(const ForwardRenderStateKey& a, const ForwardRenderStateKey& b)
{
    if (&a == &b)
        return true;
    if (a.rendererKind != b.rendererKind || a.transformType != b.transformType || a.material != b.material ||
        a.shader != b.shader)
        return false;
    if (a.lightBlock == nullptr || b.lightBlock == nullptr)
        return false;
    if (a.lightBlock != b.lightBlock && !LightBlocksEqual(*a.lightBlock, *b.lightBlock))
        return false;
    if (a.subShaderIndex != b.subShaderIndex || a.lightMode != b.lightMode || a.passIndex != b.passIndex)
        return false;
    if (std::fabs(a.invScale - b.invScale) > 1e-6f || std::fabs(a.lodFade - b.lodFade) > 0.0625f)
        return false;
    return a.receiveShadows == b.receiveShadows && a.lightmapIndex == b.lightmapIndex &&
           std::memcmp(&a.tilingOffset, &b.tilingOffset, sizeof(LightmapTilingOffset)) == 0 &&
           a.customPropertiesHash == b.customPropertiesHash;
}

// Whether the forward loop draws a pass of this light mode. Through the vertex fallback the passes
// of a vertex-lit subshader draw as in the vertex-lit loop.
bool ForwardShouldRenderPass(uint32_t availableOptions, const Pass& pass, bool lightmapped, bool rgbm,
                             bool vertexFallback, bool hasAdditionalLights)
{
    const int lightMode = pass.GetLightMode();
    if (vertexFallback)
        return VertexLitShouldRenderPass(availableOptions, pass.GetRequiredOptions(), lightMode, lightmapped, rgbm);
    if (!pass.HasRequiredOptions(availableOptions))
        return false;
    switch (lightMode)
    {
    case kLightModeAlways:
    case kLightModeForwardBase: return true;
    case kLightModeForwardAdd: return hasAdditionalLights;
    default: return false;
    }
}

class ForwardShaderRenderLoop
{
public:
    ForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataList& list)
        : m_Context(context)
        , m_Objects(list)
        , m_ObjectRecords(kMemTempAlloc)
        , m_LightBlocks(kMemTempAlloc)
        , m_PassItems(kMemTempAlloc)
    {
    }

    void Prepare(bool opaque);
    const ForwardLightBlock& GetLightBlock(const ForwardObjectRecord& record) const
    {
        return *reinterpret_cast<const ForwardLightBlock*>(m_LightBlocks.data() + record.lightBlockOffset);
    }
    void Sort(bool opaque);
    void PerformRendering(GfxDevice& device, bool noDynamicBatching, bool clearFirst);

private:
    RenderLoopContext& m_Context;
    RenderObjectDataList& m_Objects;
    dynamic_array<ForwardObjectRecord> m_ObjectRecords;
    // The entries' light blocks, packed; the records hold their byte offsets.
    dynamic_array<uint8_t> m_LightBlocks;
    dynamic_array<ForwardPassItem> m_PassItems;
    std::vector<ForwardSortKey> m_SortKeys;
    BatchRenderer m_BatchRenderer;
};

void ForwardShaderRenderLoop::Prepare(bool /*opaque*/)
{
    const int count = static_cast<int>(m_Objects.size());
    m_ObjectRecords.resize_initialized(count);
    m_LightBlocks.reserve(static_cast<size_t>(count) * sizeof(ForwardLightBlock));
    m_PassItems.reserve(count);

    ForwardLightBlockArgs lightArgs;
    lightArgs.ambient = GetSceneAmbientLight();
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    lightArgs.dualLightmaps = lightmapSettings != nullptr && lightmapSettings->GetLightmapsMode() == kDualLightmapsMode;
    lightArgs.pixelLightBudget = GetPixelLightBudget();
    const CullResults* cull = m_Context.cullResults;
    static const ActiveLights kNoActiveLights;
    lightArgs.activeLights = cull != nullptr ? &cull->activeLights : &kNoActiveLights;

    const uint32_t availableOptions = GetSoftVegetation() ? kPassOptionSoftVegetation : 0u;
    // RGBM lightmap decoding needs device support that neither GLES device reports.
    const bool rgbm = false;

    for (int i = 0; i < count; ++i)
    {
        const RenderObjectData& entry = m_Objects[i];
        ForwardObjectRecord& record = m_ObjectRecords[i];
        if (entry.visibleNode != nullptr)
        {
            record.invScale = entry.visibleNode->invScale;
            record.lodFade = entry.visibleNode->lodFade;
        }
        if (entry.material == nullptr || entry.shader == nullptr || entry.visibleNode == nullptr ||
            entry.visibleNode->renderer == nullptr)
            continue;
        ParsedShader* parsed = entry.shader->GetParsedShader();
        if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
            continue;

        const bool lightmapped = entry.lightmapIndex < BaseRenderer::kFirstNonRenderedLightmapIndex;
        bool vertexFallback = false;
        int subShaderIndex = entry.subShaderIndex;
        if (subShaderIndex == -1)
        {
            subShaderIndex = parsed->GetPathSubShader(Quillan::kRenderPathForward);
            if (subShaderIndex == -1)
            {
                subShaderIndex =
                    parsed->GetPathSubShader(lightmapped ? Quillan::kRenderPathVertexLitLightmapped : Quillan::kRenderPathVertexLit);
                vertexFallback = subShaderIndex != -1;
            }
            // A shader with no subshader for the forward or vertex-lit paths draws what its active
            // subshader has for this loop.
            if (subShaderIndex == -1)
                subShaderIndex = parsed->GetActiveSubShaderIndex();
        }
        if (subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
            continue;

        record.subShaderIndex = subShaderIndex;
        const SubShader& subShader = parsed->GetSubShader(subShaderIndex);

        // The entry's lights: its visible node's run of the per-object light lists.
        lightArgs.lightIndices = FindObjectLightIndices(cull, entry.visibleNode, lightArgs.lightCount);
        lightArgs.node = entry.visibleNode;
        lightArgs.lightmapped = lightmapped;
        lightArgs.vertexOnly = vertexFallback;
        lightArgs.noAddPass = !vertexFallback && !subShader.m_HasForwardAddPass;
        record.lightBlockOffset = static_cast<int32_t>(ComputeForwardLightBlock(m_LightBlocks, lightArgs));
        // Lights: the shadow receivers' bounds (opaque part only) are collected here.
        const bool hasAdditionalLights = GetLightBlock(record).numPixelLights > 0;

        const int passCount = subShader.GetPassCount();
        int rendered = 0;
        for (int p = 0; p < passCount && rendered < 2; ++p)
            if (ForwardShouldRenderPass(availableOptions, *subShader.GetPass(p), lightmapped, rgbm, vertexFallback,
                                        hasAdditionalLights))
                ++rendered;
        bool first = true;
        for (int p = 0; p < passCount && p <= static_cast<int>(kForwardPassIndexMask); ++p)
        {
            const Pass& pass = *subShader.GetPass(p);
            if (!ForwardShouldRenderPass(availableOptions, pass, lightmapped, rgbm, vertexFallback, hasAdditionalLights))
                continue;
            uint32_t data = static_cast<uint32_t>(p) |
                            (static_cast<uint32_t>(pass.GetLightMode()) << kForwardPassLightModeShift);
            if (first)
                data |= kForwardPassFirst;
            if (rendered >= 2)
                data |= kForwardPassMultiple;
            first = false;
            m_PassItems.push_back(ForwardPassItem{i, data});
        }
    }
}

void ForwardShaderRenderLoop::Sort(bool opaque)
{
    BuildForwardSortKeys(m_Objects, m_PassItems.data(), static_cast<int>(m_PassItems.size()), opaque, m_SortKeys);
    SortForwardKeys(m_SortKeys.data(), static_cast<int>(m_SortKeys.size()));
}

void ForwardShaderRenderLoop::PerformRendering(GfxDevice& device, bool noDynamicBatching, bool clearFirst)
{
    const bool scissorWasEnabled = device.IsScissorEnabled();
    int savedScissor[4] = {0, 0, 0, 0};
    device.GetScissorRect(savedScissor);

    // Lights: the main light's and the shadowed additional lights' shadow maps are rendered here
    // (opaque part only), followed by Camera::SetupRender to restore the target.

    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
    if (clearFirst && m_Context.camera != nullptr)
        m_Context.camera->Clear(device);

    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    const ForwardLightBlock noLights;
    const float* targetRect = m_Context.cameraTargetRect;

    ForwardRenderStateKey previous;
    const VertexChannelBindings* channels = nullptr;
    int lastQueue = m_Context.queueStart;

    for (const ForwardSortKey& key : m_SortKeys)
    {
        const ForwardPassItem& item = m_PassItems[key.item];
        const RenderObjectData& entry = m_Objects[item.objectIndex];
        const ForwardObjectRecord& record = m_ObjectRecords[item.objectIndex];
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer* renderer = node.renderer;
        const int lightMode = GetForwardPassLightMode(item.passData);
        const int passIndex = GetForwardPassIndex(item.passData);

        if (entry.queue > lastQueue)
        {
            m_BatchRenderer.Flush();
            // A renderable draws with its own pass, lights and matrices: the next item cannot
            // continue the run it interrupted, and draws under the camera's view again.
            if (InvokeCameraRenderables(m_Context, INT32_MIN, entry.queue) > 0)
            {
                previous = ForwardRenderStateKey();
                device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
            }
            lastQueue = entry.queue;
        }

        ForwardRenderStateKey state;
        state.rendererKind = renderer->GetRendererKind();
        state.transformType = node.transformType;
        state.invScale = record.invScale;
        state.lodFade = record.lodFade;
        state.material = entry.material;
        state.shader = entry.shader;
        state.subShaderIndex = record.subShaderIndex;
        state.lightMode = lightMode;
        state.passIndex = passIndex;
        state.lightBlock = &GetLightBlock(record);
        // Lights: true when a shadow map was rendered, the renderer receives shadows and the object
        // is inside the shadow range.
        state.receiveShadows = false;
        state.lightmapIndex = entry.lightmapIndex;
        const bool staticBatched = entry.staticBatchIndex != 0;
        if (!staticBatched)
            state.tilingOffset = renderer->GetLightmapTilingOffset();
        state.customPropertiesHash = renderer->GetCustomPropertiesHash();

        bool newSetup = true;
        if (lightMode != kLightModeForwardAdd && ForwardRenderStateEquals(state, previous))
        {
            newSetup = false;
            // Lights: also when the main light is shadowed and the renderer casts shadows.
            if (!staticBatched && (noDynamicBatching || (item.passData & kForwardPassMultiple) != 0))
                m_BatchRenderer.Flush();
        }
        else
        {
            m_BatchRenderer.Flush();
            previous = state;
        }

        Material* material = entry.material;
        Shader* shader = entry.shader;
        SetupSceneAmbient(device);
        device.SetInverseScale(record.invScale);
        BaseRenderer::SetupObjectLODFade(record.lodFade);
        renderer->ApplyCustomProperties(*material, shader, record.subShaderIndex);
        if (lightMode == kLightModeForwardAdd)
        {
            // One draw per additional light, each under the light's scissor rect, never batched.
            const ForwardLightBlock& block = *state.lightBlock;
            const ActiveLight* const* lights = block.GetLights();
            for (int l = 0; l < block.numPixelLights; ++l)
            {
                const ActiveLight& light = *lights[l];
                // The last one is the last automatic pixel light while it fades out.
                SetupForwardAddLight(device, *light.light, l == block.numPixelLights - 1 ? block.pixelFade : 1.0f);
                const bool scissored = light.lightType != kLightDirectional;
                if (scissored)
                    SetLightScissorRect(device, light.screenRect, targetRect[0], targetRect[1], targetRect[2],
                                        targetRect[3], false);
                // Lights: a shadowed additional light's shadow values and keywords go here.
                const VertexChannelBindings* addChannels =
                    material->SetPassWithShader(passIndex, shader, record.subShaderIndex);
                if (addChannels != nullptr)
                {
                    SetWorldMatrixAndType(node.worldMatrix, node.transformType);
                    renderer->Render(entry.subMeshIndex, *addChannels);
                }
                if (scissored)
                    SetOrDisableScissor(device, scissorWasEnabled, savedScissor);
            }
            continue;
        }

        if (newSetup)
        {
            const ForwardLightBlock& block = *state.lightBlock;
            switch (lightMode)
            {
            case kLightModeVertex:
            case kLightModeVertexLM:
            case kLightModeVertexLMRGBM:
                device.SetWorldMatrix(Matrix4x4f::identity().GetPtr());
                // The vertex-lit form: the lightmap coordinates also as a texture matrix.
                SetupObjectLightmaps(lightmapSettings, entry.lightmapIndex, state.tilingOffset, true);
                SetupVertexLights(device, block.numVertexLights, block.GetLights() + block.numPixelLights);
                break;
            case kLightModeForwardBase:
                device.SetWorldMatrix(Matrix4x4f::identity().GetPtr());
                SetupForwardBaseLights(device, block);
                SetupObjectLightmaps(lightmapSettings, entry.lightmapIndex, state.tilingOffset, false);
                // Lights: the main light's shadow values and keywords go here.
                break;
            default:
                device.DisableLights(0);
                SetupForwardBaseLights(device, noLights);
                SetupObjectLightmaps(lightmapSettings, entry.lightmapIndex, state.tilingOffset, false);
                break;
            }
            channels = material->SetPassWithShader(passIndex, shader, record.subShaderIndex);
        }
        if (channels != nullptr)
            m_BatchRenderer.Add(renderer, entry.subMeshIndex, channels, node.worldMatrix, node.transformType);
    }

    m_BatchRenderer.Flush();
    SetOrDisableScissor(device, scissorWasEnabled, savedScissor);

    InvokeCameraRenderables(m_Context, m_Context.queueStart, m_Context.queueEnd - 1);
    // A renderable may draw with its own view: the caller gets the camera's back.
    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
}

} // namespace

void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataList& list, bool opaque,
                               bool noDynamicBatching, RenderTexture* /*givenShadowTexture*/, bool clearFirst)
{
    // The deferred loop's screen-space shadow texture is used only on devices with screen-space
    // shadow support, which neither GLES device has.
    ForwardShaderRenderLoop loop(context, list);
    loop.Prepare(opaque);
    loop.Sort(opaque);
    loop.PerformRendering(GetGfxDevice(), noDynamicBatching, clearFirst);
}
