// The vertex-lit render loop: draws one render-object list of a vertex-lit camera, the opaque and
// the transparent part alike. Every entry draws with its shader's vertex-lit subshader (the
// lightmapped one when the object's lightmap exists), lit by the few most important lights in the
// device's per-vertex light slots and by its lightmap; there are no per-pixel lights and no
// shadows. Consecutive pass items with equal state form runs that share one light, lightmap and
// pass set-up and go through the batch renderer together.

#include "Runtime/Rendering/VertexLitRenderLoop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoopShared.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/VertexLitRenderSort.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Shader.h"

bool VertexLitRenderStateEquals(const VertexLitRenderStateKey& a, const VertexLitRenderStateKey& b)
{
    if (&a == &b)
        return true;
    if (a.rendererKind != b.rendererKind || a.transformType != b.transformType || a.material != b.material ||
        a.shader != b.shader)
        return false;
    if (a.vertexLights == nullptr || b.vertexLights == nullptr)
        return false;
    if (a.vertexLights != b.vertexLights)
    {
        int countA = 0, countB = 0;
        const ActiveLight* const* lightsA = GetVertexLitLights(a.vertexLights, countA);
        const ActiveLight* const* lightsB = GetVertexLitLights(b.vertexLights, countB);
        if (countA != countB || std::memcmp(lightsA, lightsB, sizeof(const ActiveLight*) * static_cast<size_t>(countA)) != 0)
            return false;
    }
    if (a.subShaderIndex != b.subShaderIndex || a.passIndex != b.passIndex)
        return false;
    if (!(std::fabs(a.invScale - b.invScale) <= 1e-6f) || !(std::fabs(a.lodFade - b.lodFade) <= 0.0625f))
        return false;
    return a.lightmapIndex == b.lightmapIndex &&
           std::memcmp(a.lightmapTilingOffset, b.lightmapTilingOffset, sizeof(a.lightmapTilingOffset)) == 0 &&
           a.customPropertiesHash == b.customPropertiesHash;
}

namespace
{
using namespace Quillan;

// The vertex-light lists take a count and a few light references: 16 bytes per entry covers the
// common case of one or two lights without regrowing.
constexpr size_t kVertexLightBytesPerEntry = 16;

struct VertexLitObjectRecord
{
    float invScale = 1.0f;
    float lodFade = 0.0f;
    int32_t vertexLightOffset = -1; // into the vertex-light buffer; -1: the entry is skipped
    int32_t subShaderIndex = -1;
};

// Lightmapped for this loop: the index names an entry of the lightmap settings' texture-id cache
// whose far lightmap resolved to a texture. An index past the list, or at an entry without a
// texture, draws the object unlit by lightmaps rather than with a missing map.
bool IsDrawnLightmapped(const LightmapSettings* settings, int lightmapIndex)
{
    return settings != nullptr && lightmapIndex < settings->GetTextureIDCount() &&
           settings->GetTextureIDs(lightmapIndex)[0] != 0;
}

class VertexLitRenderLoop
{
public:
    VertexLitRenderLoop(RenderLoopContext& context, RenderObjectDataList& list)
        : m_Context(context)
        , m_Objects(list)
        , m_ObjectRecords(kMemTempAlloc)
        , m_VertexLights(kMemTempAlloc)
        , m_PassItems(kMemTempAlloc)
    {
    }

    void Prepare(const ActiveLights& activeLights);
    void Sort(bool opaque);
    void PerformRendering(GfxDevice& device, bool clearFirst);

private:
    RenderLoopContext& m_Context;
    RenderObjectDataList& m_Objects;
    dynamic_array<VertexLitObjectRecord> m_ObjectRecords;
    dynamic_array<uint8_t> m_VertexLights;
    dynamic_array<VertexLitPassItem> m_PassItems;
    std::vector<VertexLitSortRecord> m_SortRecords;
    BatchRenderer m_BatchRenderer;
};

void VertexLitRenderLoop::Prepare(const ActiveLights& activeLights)
{
    const int count = static_cast<int>(m_Objects.size());
    m_ObjectRecords.resize_initialized(static_cast<size_t>(count));
    m_VertexLights.reserve(static_cast<size_t>(count) * kVertexLightBytesPerEntry);
    m_PassItems.reserve(static_cast<size_t>(count));

    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    const uint32_t availableOptions = GetSoftVegetation() ? kPassOptionSoftVegetation : 0u;
    // RGBM lightmap decoding needs a device with three texture units that reports the decoding;
    // neither GLES device reports it.
    const bool rgbm = false;

    for (int i = 0; i < count; ++i)
    {
        const RenderObjectData& entry = m_Objects[static_cast<size_t>(i)];
        VertexLitObjectRecord& record = m_ObjectRecords[static_cast<size_t>(i)];
        if (entry.visibleNode == nullptr)
            continue;
        record.invScale = entry.visibleNode->invScale;
        record.lodFade = entry.visibleNode->lodFade;
        if (entry.material == nullptr || entry.shader == nullptr || entry.visibleNode->renderer == nullptr)
            continue;
        ParsedShader* parsed = entry.shader->GetParsedShader();
        if (parsed == nullptr)
            continue;

        const bool lightmapped = IsDrawnLightmapped(lightmapSettings, entry.lightmapIndex);
        int subShaderIndex = entry.subShaderIndex;
        if (subShaderIndex == -1)
            subShaderIndex = parsed->GetPathSubShader(lightmapped ? Quillan::kRenderPathVertexLitLightmapped : Quillan::kRenderPathVertexLit);
        // No vertex-lit subshader for the object's lightmapping state: nothing of it draws here.
        if (subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
            continue;

        int lightCount = 0;
        const int32_t* lightIndices = FindObjectLightIndices(m_Context.cullResults, entry.visibleNode, lightCount);
        record.subShaderIndex = subShaderIndex;
        record.vertexLightOffset = static_cast<int32_t>(
            ComputeVertexLitLights(m_VertexLights, lightIndices, lightCount, activeLights, *entry.visibleNode));

        const SubShader& subShader = parsed->GetSubShader(subShaderIndex);
        // Only the first 256 passes can be named by an item's pass index.
        const int passCount = std::min(subShader.GetPassCount(), static_cast<int>(kVertexLitPassIndexMask) + 1);
        auto renders = [&](int p) {
            const Pass* pass = subShader.GetPass(p);
            return pass != nullptr && VertexLitShouldRenderPass(availableOptions, pass->GetRequiredOptions(),
                                                                pass->GetLightMode(), lightmapped, rgbm);
        };
        int rendered = 0;
        for (int p = 0; p < passCount && rendered < 2; ++p)
            if (renders(p))
                ++rendered;
        bool first = true;
        for (int p = 0; p < passCount; ++p)
        {
            if (!renders(p))
                continue;
            uint32_t data = static_cast<uint32_t>(p);
            if (first)
                data |= kVertexLitPassFirst;
            if (rendered >= 2)
                data |= kVertexLitPassMultiple;
            first = false;
            m_PassItems.push_back(VertexLitPassItem{i, data});
        }
    }
}

void VertexLitRenderLoop::Sort(bool opaque)
{
    BuildVertexLitSortRecords(m_Objects, m_PassItems.data(), static_cast<int>(m_PassItems.size()), m_SortRecords);
    SortVertexLitRecords(m_SortRecords, opaque);
}

void VertexLitRenderLoop::PerformRendering(GfxDevice& device, bool clearFirst)
{
    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
    if (clearFirst && m_Context.camera != nullptr)
        m_Context.camera->Clear(device);

    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    const LightmapTilingOffset unitTilingOffset;

    VertexLitRenderStateKey previous;
    const VertexChannelBindings* channels = nullptr;
    int lastQueue = m_Context.queueStart;

    for (const VertexLitSortRecord& sorted : m_SortRecords)
    {
        const VertexLitPassItem& item = m_PassItems[sorted.item];
        const RenderObjectData& entry = m_Objects[static_cast<size_t>(item.objectIndex)];
        const VertexLitObjectRecord& record = m_ObjectRecords[static_cast<size_t>(item.objectIndex)];
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer* renderer = node.renderer;
        const int passIndex = GetVertexLitPassIndex(item.passData);

        if (entry.queue > lastQueue)
        {
            m_BatchRenderer.Flush();
            // A renderable draws with its own pass, lights and matrices: the next item cannot
            // continue the run it interrupted.
            if (InvokeCameraRenderables(m_Context, INT_MIN, entry.queue) > 0)
            {
                previous = VertexLitRenderStateKey();
                device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
            }
            lastQueue = entry.queue;
        }

        const bool staticBatched = entry.staticBatchIndex != 0;
        // A static batch holds its lightmap coordinates already transformed.
        const LightmapTilingOffset& tilingOffset = staticBatched ? unitTilingOffset : renderer->GetLightmapTilingOffset();
        VertexLitRenderStateKey state;
        state.rendererKind = renderer->GetRendererKind();
        state.transformType = node.transformType;
        state.invScale = record.invScale;
        state.lodFade = record.lodFade;
        state.material = entry.material;
        state.shader = entry.shader;
        state.subShaderIndex = record.subShaderIndex;
        state.passIndex = passIndex;
        state.vertexLights = m_VertexLights.data() + record.vertexLightOffset;
        state.lightmapIndex = entry.lightmapIndex;
        state.lightmapTilingOffset[0] = tilingOffset.x;
        state.lightmapTilingOffset[1] = tilingOffset.y;
        state.lightmapTilingOffset[2] = tilingOffset.z;
        state.lightmapTilingOffset[3] = tilingOffset.w;
        state.customPropertiesHash = renderer->GetCustomPropertiesHash();

        // An object drawn by two or more passes never shares a batch unless statically batched: its
        // passes interleave with other objects' and each needs its own set-up.
        const bool newRun = (!staticBatched && (item.passData & kVertexLitPassMultiple) != 0) ||
                            !VertexLitRenderStateEquals(state, previous);
        if (newRun)
        {
            m_BatchRenderer.Flush();
            previous = state;
        }

        Material* material = entry.material;
        Shader* shader = entry.shader;
        device.SetWorldMatrix(Matrix4x4f::identity().GetPtr());
        SetupSceneAmbient(device);
        device.SetInverseScale(record.invScale);
        BaseRenderer::SetupObjectLODFade(record.lodFade);
        renderer->ApplyCustomProperties(*material, shader, record.subShaderIndex);

        if (newRun)
        {
            SetupObjectLightmaps(lightmapSettings, entry.lightmapIndex, tilingOffset, true);
            int lightCount = 0;
            const ActiveLight* const* lights = GetVertexLitLights(state.vertexLights, lightCount);
            SetupVertexLights(device, lightCount, lights);
            channels = material->SetPassWithShader(passIndex, shader, record.subShaderIndex);
        }
        if (channels != nullptr)
            m_BatchRenderer.Add(renderer, entry.subMeshIndex, channels, node.worldMatrix, node.transformType);
    }

    m_BatchRenderer.Flush();
    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
    InvokeCameraRenderables(m_Context, m_Context.queueStart, m_Context.queueEnd - 1);
    // A renderable may draw with its own view: the caller gets the camera's back.
    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
}
} // namespace

void DoVertexLitRenderLoop(RenderLoopContext& context, RenderObjectDataList& list, bool opaque,
                           const ActiveLights& activeLights, bool clearFirst)
{
    VertexLitRenderLoop loop(context, list);
    loop.Prepare(activeLights);
    loop.Sort(opaque);
    loop.PerformRendering(GetGfxDevice(), clearFirst);
}
