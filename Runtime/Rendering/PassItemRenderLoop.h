#pragma once
// The frame of the forward and vertex-lit loops: both turn one render-object list into pass
// items, sort them and draw them in that order through the batch renderer. This class holds what
// they share: a record per entry (its node's inverse scale and LOD fade, its subshader, where its
// light data lies in a packed byte buffer), the pass items, the walk over the entries that can
// draw, the flags of an entry's drawn passes, and the draw walk that invokes the camera
// renderables at their queues between the items. Each loop adds its own pass choice, light data,
// render-state key and draw set-up.
//
// Main thread only.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoopShared.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"

struct PassItemObjectRecord
{
    float invScale = 1.0f;
    float lodFade = 0.0f;
    int32_t lightDataOffset = -1; // byte offset of the entry's light data; -1: the entry is skipped
    int32_t subShaderIndex = -1;
};

// PassItem: {objectIndex, passData}; the sorted records name items by their `item` index.
template <class PassItem>
class PassItemRenderLoop
{
protected:
    PassItemRenderLoop(RenderLoopContext& context, RenderObjectDataList& list)
        : m_Context(context)
        , m_Objects(list)
        , m_ObjectRecords(kMemTempAlloc)
        , m_LightData(kMemTempAlloc)
        , m_PassItems(kMemTempAlloc)
    {
    }

    // A record for every entry, room for lightBytesPerEntry bytes of light data and one pass item
    // each; then prepare(index, entry, record, parsed) for every entry with a visible node, a
    // renderer, a material and a shader whose parsed form has a subshader. Every record with a
    // node keeps the node's inverse scale and LOD fade.
    template <class Prepare>
    void PrepareEntries(size_t lightBytesPerEntry, Prepare&& prepare)
    {
        const int count = static_cast<int>(m_Objects.size());
        m_ObjectRecords.resize_initialized(static_cast<size_t>(count));
        m_LightData.reserve(static_cast<size_t>(count) * lightBytesPerEntry);
        m_PassItems.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const RenderObjectData& entry = m_Objects[static_cast<size_t>(i)];
            PassItemObjectRecord& record = m_ObjectRecords[static_cast<size_t>(i)];
            if (entry.visibleNode == nullptr)
                continue;
            record.invScale = entry.visibleNode->invScale;
            record.lodFade = entry.visibleNode->lodFade;
            if (entry.material == nullptr || entry.shader == nullptr || entry.visibleNode->renderer == nullptr)
                continue;
            Quillan::ParsedShader* parsed = entry.shader->GetParsedShader();
            if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
                continue;
            prepare(i, entry, record, *parsed);
        }
    }

    // One item per pass p below passLimit (and below indexLimit, what an item's pass index can
    // name) for which draws(p): its data is passData(p), with firstFlag on the first one and
    // multipleFlag on all when two or more of the passes below passLimit draw.
    template <class Draws, class PassData>
    void AddPassItems(int objectIndex, int passLimit, int indexLimit, Draws&& draws, PassData&& passData,
                      uint32_t firstFlag, uint32_t multipleFlag)
    {
        int drawn = 0;
        for (int p = 0; p < passLimit && drawn < 2; ++p)
            if (draws(p))
                ++drawn;
        bool first = true;
        for (int p = 0; p < passLimit && p < indexLimit; ++p)
        {
            if (!draws(p))
                continue;
            uint32_t data = passData(p);
            if (first)
                data |= firstFlag;
            if (drawn >= 2)
                data |= multipleFlag;
            first = false;
            m_PassItems.push_back(PassItem{objectIndex, data});
        }
    }

    // Draws the sorted items in order: draw(item, entry, record) for each. Where an item's queue
    // passes the last one, the batch is flushed and the camera renderables up to the item's queue
    // are invoked; when any was, restartRun() is called (a renderable draws with its own pass,
    // lights and matrices, so the next item cannot continue the run it interrupted) and the
    // camera's view is set again. The batch is flushed at the end.
    template <class SortRecord, class RestartRun, class Draw>
    void DrawSortedItems(GfxDevice& device, const std::vector<SortRecord>& sorted, RestartRun&& restartRun, Draw&& draw)
    {
        int lastQueue = m_Context.queueStart;
        for (const SortRecord& record : sorted)
        {
            const PassItem& item = m_PassItems[record.item];
            const RenderObjectData& entry = m_Objects[static_cast<size_t>(item.objectIndex)];
            if (entry.queue > lastQueue)
            {
                m_BatchRenderer.Flush();
                if (InvokeCameraRenderables(m_Context, INT_MIN, entry.queue) > 0)
                {
                    restartRun();
                    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
                }
                lastQueue = entry.queue;
            }
            draw(item, entry, m_ObjectRecords[static_cast<size_t>(item.objectIndex)]);
        }
        m_BatchRenderer.Flush();
    }

    // The fields both loops' render-state keys share, from the item's entry and record.
    template <class Key>
    static void FillSharedKeyFields(Key& key, const RenderObjectData& entry, const PassItemObjectRecord& record,
                                    int passIndex)
    {
        const VisibleNode& node = *entry.visibleNode;
        key.rendererKind = node.renderer->GetRendererKind();
        key.transformType = node.transformType;
        key.invScale = record.invScale;
        key.lodFade = record.lodFade;
        key.material = entry.material;
        key.shader = entry.shader;
        key.subShaderIndex = record.subShaderIndex;
        key.passIndex = passIndex;
        key.lightmapIndex = entry.lightmapIndex;
        key.customPropertiesHash = node.renderer->GetCustomPropertiesHash();
    }

    // The object's own values for its draws: the scene ambient, its inverse scale and LOD fade,
    // its renderer's custom properties.
    static void SetUpObject(GfxDevice& device, const PassItemObjectRecord& record, BaseRenderer& renderer,
                            Material& material, Shader* shader)
    {
        SetupSceneAmbient(device);
        device.SetInverseScale(record.invScale);
        BaseRenderer::SetupObjectLODFade(record.lodFade);
        renderer.ApplyCustomProperties(material, shader, record.subShaderIndex);
    }

    // Adds the entry's draw to the batch when its pass was set (channels not null).
    void AddToBatch(const RenderObjectData& entry, const VertexChannelBindings* channels)
    {
        if (channels == nullptr)
            return;
        const VisibleNode& node = *entry.visibleNode;
        m_BatchRenderer.Add(node.renderer, entry.subMeshIndex, channels, node.worldMatrix, node.transformType);
    }

    // The camera renderables of the list's queues not yet invoked; the caller gets the camera's
    // view back, as a renderable may draw with its own.
    void InvokeRemainingRenderables(GfxDevice& device)
    {
        InvokeCameraRenderables(m_Context, m_Context.queueStart, m_Context.queueEnd - 1);
        device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
    }

    RenderLoopContext& m_Context;
    RenderObjectDataList& m_Objects;
    dynamic_array<PassItemObjectRecord> m_ObjectRecords;
    // The entries' light data, packed; the records hold their byte offsets.
    dynamic_array<uint8_t> m_LightData;
    dynamic_array<PassItem> m_PassItems;
    BatchRenderer m_BatchRenderer;
};
