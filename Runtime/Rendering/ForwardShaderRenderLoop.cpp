// The forward render loop: draws one render-object list of a camera with forward shading. Per entry
// it chooses the subshader and the passes that apply by their light modes, sorts the passes (opaque:
// grouped by material and state, front to back within; transparent: back to front) and draws them
// through the batch renderer, starting a new draw set-up only where the forward render-state key
// changes.
//
// Lights and shadows: the camera sees no lights yet, so every entry's light block is empty (ambient
// only), FORWARDADD passes have no additional light to draw for, and no shadow map is rendered.
// The per-light work plugs in at the places marked "Lights:" below.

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
#include "Runtime/Rendering/ForwardRenderSort.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
using namespace Quillan;

// The render settings' ambient colour until the scene carries render settings (their default).
constexpr float kDefaultAmbientLight[4] = {0.2f, 0.2f, 0.2f, 1.0f};
// 2 sqrt(pi): the ambient colour's weight in SH coefficient 0.
constexpr float kAmbientToSH0 = 3.5449077f;

// The per-object lighting of one entry. Lights: the pixel, vertex and main lights of the object
// join here once the camera's lights are culled; until then a block holds the ambient SH only.
struct ForwardLightBlock
{
    float sh[27] = {};
    int numPixelLights = 0;
    int numVertexLights = 0;
    float pixelFade = 1.0f;
    float vertexFade = 1.0f;
    bool hasMainLight = false;
};

bool LightBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b)
{
    if (a.hasMainLight != b.hasMainLight || a.numPixelLights != b.numPixelLights ||
        a.numVertexLights != b.numVertexLights)
        return false;
    if (std::memcmp(a.sh, b.sh, sizeof(a.sh)) != 0)
        return false;
    return std::fabs(a.pixelFade - b.pixelFade) <= 1e-6f && std::fabs(a.vertexFade - b.vertexFade) <= 1e-6f;
}

void ComputeAmbientOnlyLightBlock(const float ambient[4], ForwardLightBlock& block)
{
    block = ForwardLightBlock();
    for (int c = 0; c < 3; ++c)
        block.sh[c] = ambient[c] * kAmbientToSH0;
}

// The block's SH coefficients into the device's SH vectors.
void SetSHConstants(const float sh[27], BuiltinParamValues& values)
{
    const float a = std::sqrt(3.14159265358979f);
    const float c0 = 1.0f / (2.0f * a);
    const float c1 = std::sqrt(3.0f) / (3.0f * a);
    const float c2 = std::sqrt(5.0f) / (16.0f * a);
    const float c3 = std::sqrt(15.0f) / (8.0f * a);
    const float c4 = 3.0f * c2;
    const float c5 = c3 * 0.5f;
    auto L = [sh](int k, int ch) { return sh[k * 3 + ch]; };
    for (int ch = 0; ch < 3; ++ch)
    {
        values.SetVectorParam(kShaderVecSHAr + ch, -c1 * L(3, ch), -c1 * L(1, ch), c1 * L(2, ch),
                              c0 * L(0, ch) - c2 * L(6, ch));
        values.SetVectorParam(kShaderVecSHBr + ch, c3 * L(4, ch), -c3 * L(5, ch), c4 * L(6, ch), -c3 * L(7, ch));
    }
    values.SetVectorParam(kShaderVecSHC, c5 * L(8, 0), c5 * L(8, 1), c5 * L(8, 2), 1.0f);
}

// The base pass's light values from the block. Lights: the vertex lights and the main directional
// light of the block are set here; without them the main light's colour is black, which leaves
// the built-in lit shaders with the ambient term.
void SetupForwardBaseLights(GfxDevice& device, const ForwardLightBlock& block)
{
    BuiltinParamValues& values = device.GetBuiltinParamValues();
    SetSHConstants(block.sh, values);
    GetGlobalShaderKeywords().Disable(kKeywordVertexLightOn);
    values.SetVectorParam(kShaderVecLightColor0Forward, 0.0f, 0.0f, 0.0f, 0.0f);
    // A unit direction, so that shaders normalising it stay finite while its colour is black.
    values.SetVectorParam(kShaderVecWorldSpaceLightPos0, 0.0f, 0.0f, 1.0f, 0.0f);
}

// The vertex-lit passes' lights. Lights: the block's vertex lights go into the fixed-function
// slots here.
void SetupVertexLights(GfxDevice& device, const ForwardLightBlock& /*block*/) { device.DisableLights(0); }

struct ForwardObjectRecord
{
    float invScale = 1.0f;
    float lodFade = 0.0f;
    int32_t lightBlockOffset = -1; // index into the light blocks; -1: the entry is skipped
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

// Whether the forward loop draws a pass of this light mode.
bool ForwardShouldRenderPass(uint32_t availableOptions, const Pass& pass, bool lightmapped, bool rgbm,
                             bool vertexFallback, bool hasAdditionalLights)
{
    if (!pass.HasRequiredOptions(availableOptions))
        return false;
    const int lightMode = pass.GetLightMode();
    if (vertexFallback)
    {
        switch (lightMode)
        {
        case kLightModeAlways: return true;
        case kLightModeVertex: return !lightmapped;
        case kLightModeVertexLM: return lightmapped && !rgbm;
        case kLightModeVertexLMRGBM: return lightmapped && rgbm;
        default: return false;
        }
    }
    switch (lightMode)
    {
    case kLightModeAlways:
    case kLightModeForwardBase: return true;
    case kLightModeForwardAdd: return hasAdditionalLights;
    default: return false;
    }
}

// Invokes, in queue order, every camera renderable in [minQueue, maxQueue] not yet invoked during
// this camera render. The due ones are collected first: a renderable may add or remove renderables
// while it draws.
void InvokeCameraRenderables(RenderLoopContext& context, int minQueue, int maxQueue)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || context.cullResults == nullptr)
        return;
    const RenderManager::CameraRenderables& renderables = manager->GetCameraRenderables();
    const size_t firstDue = context.invokedRenderables.size();
    for (auto it = renderables.lower_bound(minQueue); it != renderables.end() && it->first <= maxQueue; ++it)
    {
        const std::pair<int, const Renderable*> entry(it->first, it->second);
        if (std::find(context.invokedRenderables.begin(), context.invokedRenderables.end(), entry) ==
            context.invokedRenderables.end())
            context.invokedRenderables.push_back(entry);
    }
    for (size_t i = firstDue; i < context.invokedRenderables.size(); ++i)
    {
        const std::pair<int, const Renderable*> due = context.invokedRenderables[i];
        // Still registered at that queue (an earlier one of this walk may have removed it).
        const auto [begin, end] = manager->GetCameraRenderables().equal_range(due.first);
        for (auto it = begin; it != end; ++it)
            if (it->second == due.second)
            {
                it->second->Render(*context.cullResults);
                break;
            }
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
    void Sort(bool opaque);
    void PerformRendering(GfxDevice& device, bool noDynamicBatching, bool clearFirst);

private:
    RenderLoopContext& m_Context;
    RenderObjectDataList& m_Objects;
    dynamic_array<ForwardObjectRecord> m_ObjectRecords;
    dynamic_array<ForwardLightBlock> m_LightBlocks;
    dynamic_array<ForwardPassItem> m_PassItems;
    std::vector<ForwardSortKey> m_SortKeys;
    BatchRenderer m_BatchRenderer;
};

void ForwardShaderRenderLoop::Prepare(bool /*opaque*/)
{
    const int count = static_cast<int>(m_Objects.size());
    m_ObjectRecords.resize_initialized(count);
    m_LightBlocks.reserve(count);
    m_PassItems.reserve(count);

    // Lights: the ambient comes from the render settings (linearised in linear colour space) once
    // the scene has them.
    float ambient[4];
    std::memcpy(ambient, kDefaultAmbientLight, sizeof(ambient));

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

        record.lightBlockOffset = static_cast<int32_t>(m_LightBlocks.size());
        record.subShaderIndex = subShaderIndex;
        // Lights: ComputeForwardLightBlock over the entry's light indices in the culling results,
        // and the shadow receivers' bounds (opaque part only), go here.
        m_LightBlocks.emplace_back();
        ComputeAmbientOnlyLightBlock(ambient, m_LightBlocks.back());
        const bool hasAdditionalLights = m_LightBlocks.back().numPixelLights > 0;

        const SubShader& subShader = parsed->GetSubShader(subShaderIndex);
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

    float deviceAmbient[4];
    for (int c = 0; c < 4; ++c)
        deviceAmbient[c] = kDefaultAmbientLight[c] * 0.5f;
    const ForwardLightBlock noLights;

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
            InvokeCameraRenderables(m_Context, INT32_MIN, entry.queue);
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
        state.lightBlock = &m_LightBlocks[record.lightBlockOffset];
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
        device.SetAmbient(deviceAmbient);
        device.SetInverseScale(record.invScale);
        BaseRenderer::SetupObjectLODFade(record.lodFade);
        renderer->ApplyCustomProperties(*material, shader, record.subShaderIndex);
        if (lightMode == kLightModeForwardAdd)
        {
            // Lights: one draw per additional light of the block, each under the light's scissor
            // rect, never batched. The blocks hold no additional lights yet.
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
                SetupVertexLights(device, block);
                break;
            case kLightModeForwardBase:
                device.SetWorldMatrix(Matrix4x4f::identity().GetPtr());
                SetupForwardBaseLights(device, block);
                break;
            default:
                device.DisableLights(0);
                SetupForwardBaseLights(device, noLights);
                break;
            }
            channels = material->SetPassWithShader(passIndex, shader, record.subShaderIndex);
        }
        if (channels != nullptr)
            m_BatchRenderer.Add(renderer, entry.subMeshIndex, channels, node.worldMatrix, node.transformType);
    }

    m_BatchRenderer.Flush();
    if (scissorWasEnabled)
        device.SetScissorRect(savedScissor[0], savedScissor[1], savedScissor[2], savedScissor[3]);
    else
        device.DisableScissor();

    InvokeCameraRenderables(m_Context, m_Context.queueStart, m_Context.queueEnd - 1);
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
