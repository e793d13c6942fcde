// The vertex-lit render loop: draws one render-object list of a vertex-lit camera, the opaque and
// the transparent part alike. Every entry draws with its shader's vertex-lit subshader (the
// lightmapped one when the object's lightmap exists), lit by the few most important lights in the
// device's per-vertex light slots and by its lightmap; there are no per-pixel lights and no
// shadows. Consecutive pass items with equal state form runs that share one light, lightmap and
// pass set-up and go through the batch renderer together. A pass that reads no vertex light (an
// unlit sprite, text or texture) draws alike under any lights: its objects' light lists do not
// split its runs.

#include "Runtime/Rendering/VertexLitRenderLoop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/PassItemRenderLoop.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoopShared.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/VertexLitRenderSort.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"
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

// Lightmapped for this loop: the index names an entry of the lightmap settings' texture-id cache
// whose far lightmap resolved to a texture. An index past the list, or at an entry without a
// texture, draws the object unlit by lightmaps rather than with a missing map.
bool IsDrawnLightmapped(const LightmapSettings* settings, int lightmapIndex)
{
    return settings != nullptr && lightmapIndex < settings->GetTextureIDCount() &&
           settings->GetTextureIDs(lightmapIndex)[0] != 0;
}

// The light list of the passes that read none: no lights (a count of 0).
alignas(void*) const uint8_t kNoVertexLights[kVertexLitLightListHeaderSize] = {};

// A built-in vector the vertex-light set-up writes: a slot's colour, position, spot direction or
// attenuation.
bool IsVertexLightParam(int32_t nameId)
{
    const uint32_t id = static_cast<uint32_t>(nameId);
    if ((id & FastPropertyName::kBuiltinMask) != FastPropertyName::kBuiltinVectorBit)
        return false;
    const uint32_t index = id & ~FastPropertyName::kBuiltinMask;
    return index >= kShaderVecLightColor0 && index < kShaderVecLightAtten0 + 8;
}

bool ParamsReadVertexLights(const GpuProgramParameters& params)
{
    for (const GpuProgramParameters::ValueParameter& value : params.GetValueParams())
        if (IsVertexLightParam(value.nameId))
            return true;
    for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
        for (const GpuProgramParameters::ValueParameter& value : buffer.valueParams)
            if (IsVertexLightParam(value.nameId))
                return true;
    return false;
}

// Whether the pass's picture can depend on the vertex lights set up for its object: a VERTEX pass
// (lit by them by its light mode), fixed-function lighting, or a program variant of any fog mode
// that reads a vertex-light value. Anything else draws the same under any lights.
bool PassReadsVertexLights(const Pass& pass)
{
    if (pass.GetLightMode() == kLightModeVertex)
        return true;
    const ShaderState& state = pass.GetState();
    if (state.lighting)
        return true;
    for (int slot = kProgramSlotVertex; slot < kProgramSlots; ++slot)
    {
        const Program* program = state.GetProgram(slot);
        if (program == nullptr)
            continue;
        for (int i = 0; i < program->GetSubProgramCount(); ++i)
        {
            const SubProgram* sub = program->GetSubProgram(i);
            if (sub == nullptr)
                continue;
            for (int fog = 0; fog < ShaderSubProgram::kFogModes; ++fog)
                if (const GpuProgramParameters* params = sub->FindParams(fog))
                    if (ParamsReadVertexLights(*params))
                        return true;
        }
    }
    return false;
}

// The light data of an entry is its vertex-light list.
class VertexLitRenderLoop : public PassItemRenderLoop<VertexLitPassItem>
{
public:
    VertexLitRenderLoop(RenderLoopContext& context, RenderObjectDataList& list)
        : PassItemRenderLoop(context, list)
    {
    }

    void Prepare(const ActiveLights& activeLights);
    void Sort(bool opaque);
    void PerformRendering(GfxDevice& device, bool clearFirst);

private:
    // Whether a pass reads the vertex lights, found once per pass a render meets: every object of a
    // material asks for the same few passes.
    bool ReadsVertexLights(const Pass& pass);

    std::vector<VertexLitSortRecord> m_SortRecords;
    std::vector<std::pair<const Pass*, bool>> m_PassesReadingLights;
};

bool VertexLitRenderLoop::ReadsVertexLights(const Pass& pass)
{
    for (const auto& [known, reads] : m_PassesReadingLights)
        if (known == &pass)
            return reads;
    const bool reads = PassReadsVertexLights(pass);
    m_PassesReadingLights.emplace_back(&pass, reads);
    return reads;
}

void VertexLitRenderLoop::Prepare(const ActiveLights& activeLights)
{
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    const uint32_t availableOptions = GetSoftVegetation() ? kPassOptionSoftVegetation : 0u;
    // RGBM lightmap decoding needs a device with three texture units that reports the decoding;
    // neither GLES device reports it.
    const bool rgbm = false;

    PrepareEntries(kVertexLightBytesPerEntry, [&](int i, const RenderObjectData& entry, PassItemObjectRecord& record,
                                                  ParsedShader& parsed) {
        const bool lightmapped = IsDrawnLightmapped(lightmapSettings, entry.lightmapIndex);
        int subShaderIndex = entry.subShaderIndex;
        if (subShaderIndex == -1)
            subShaderIndex = parsed.GetPathSubShader(lightmapped ? Quillan::kRenderPathVertexLitLightmapped : Quillan::kRenderPathVertexLit);
        // No vertex-lit subshader for the object's lightmapping state: nothing of it draws here.
        if (subShaderIndex < 0 || subShaderIndex >= parsed.GetSubShaderCount())
            return;

        int lightCount = 0;
        const int32_t* lightIndices = FindObjectLightIndices(m_Context.cullResults, entry.visibleNode, lightCount);
        record.subShaderIndex = subShaderIndex;
        record.lightDataOffset = static_cast<int32_t>(
            ComputeVertexLitLights(m_LightData, lightIndices, lightCount, activeLights, *entry.visibleNode));

        const SubShader& subShader = parsed.GetSubShader(subShaderIndex);
        // Only the first 256 passes can be named by an item's pass index.
        const int indexLimit = static_cast<int>(kVertexLitPassIndexMask) + 1;
        AddPassItems(
            i, std::min(subShader.GetPassCount(), indexLimit), indexLimit,
            [&](int p) {
                const Pass* pass = subShader.GetPass(p);
                return pass != nullptr && VertexLitShouldRenderPass(availableOptions, pass->GetRequiredOptions(),
                                                                    pass->GetLightMode(), lightmapped, rgbm);
            },
            [&](int p) {
                const Pass* pass = subShader.GetPass(p);
                const bool ignoresLights = pass != nullptr && !ReadsVertexLights(*pass);
                return static_cast<uint32_t>(p) | (ignoresLights ? kVertexLitPassIgnoresLights : 0u);
            },
            kVertexLitPassFirst, kVertexLitPassMultiple);
    });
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

    DrawSortedItems(
        device, m_SortRecords, [&] { previous = VertexLitRenderStateKey(); },
        [&](const VertexLitPassItem& item, const RenderObjectData& entry, const PassItemObjectRecord& record) {
            const VisibleNode& node = *entry.visibleNode;
            BaseRenderer* renderer = node.renderer;
            const int passIndex = GetVertexLitPassIndex(item.passData);

            const bool staticBatched = entry.staticBatchIndex != 0;
            // A static batch holds its lightmap coordinates already transformed.
            const LightmapTilingOffset& tilingOffset = staticBatched ? unitTilingOffset : renderer->GetLightmapTilingOffset();
            VertexLitRenderStateKey state;
            FillSharedKeyFields(state, entry, record, passIndex);
            state.vertexLights = (item.passData & kVertexLitPassIgnoresLights) != 0
                                     ? kNoVertexLights
                                     : m_LightData.data() + record.lightDataOffset;
            state.lightmapTilingOffset[0] = tilingOffset.x;
            state.lightmapTilingOffset[1] = tilingOffset.y;
            state.lightmapTilingOffset[2] = tilingOffset.z;
            state.lightmapTilingOffset[3] = tilingOffset.w;

            // An object drawn by two or more passes never shares a batch unless statically batched:
            // its passes interleave with other objects' and each needs its own set-up.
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
            SetUpObject(device, record, *renderer, *material, shader);

            if (newRun)
            {
                SetupObjectLightmaps(lightmapSettings, entry.lightmapIndex, tilingOffset, true);
                int lightCount = 0;
                const ActiveLight* const* lights = GetVertexLitLights(state.vertexLights, lightCount);
                SetupVertexLights(device, lightCount, lights);
                channels = material->SetPassWithShader(passIndex, shader, record.subShaderIndex);
            }
            AddToBatch(entry, channels);
        });

    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
    InvokeRemainingRenderables(device);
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
