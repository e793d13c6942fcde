// The mesh renderer's multi-draw: static batches of one combined mesh and dynamic batches of small
// meshes, everything else drawn one by one.
#include "Runtime/Meshes/MeshRenderer.h"

#include <bit>
#include <typeinfo>
#include <vector>

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceBatching.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshLod.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Rendering/BatchRenderer.h"

namespace
{
// What one item draws, resolved once per multi-draw (renderer null: the item draws nothing here).
struct ResolvedItem
{
    MeshRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    VBO* vbo = nullptr;
    const SubMesh* subMesh = nullptr;
    int staticBatch = 0;
    uint32_t channelSet = 0;
    // Not a mesh renderer although of its kind: drawn on its own, in its place.
    bool otherClass = false;
};

// Reused from one multi-draw to the next (main thread only).
std::vector<ResolvedItem> s_Resolved;

bool Resolve(const BatchItem& item, MeshRenderer* renderer, uint32_t request, MeshVertexBufferSource source,
             ResolvedItem& out)
{
    out = ResolvedItem();
    // The private scaled copy under a non-uniform scale (its vertices hold the scale the item's
    // matrix lost).
    Mesh* mesh = renderer != nullptr ? renderer->GetMeshForRendering() : nullptr;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return false;
    VBO* vbo = source != nullptr ? source(*mesh, request) : nullptr;
    if (vbo == nullptr)
        return false;
    size_t subMesh = item.subsetIndex < 0 ? 0 : static_cast<size_t>(item.subsetIndex);
    if (subMesh >= mesh->GetSubMeshCount())
        subMesh = mesh->GetSubMeshCount() - 1;
    out.renderer = renderer;
    out.mesh = mesh;
    out.vbo = vbo;
    out.subMesh = &mesh->GetSubMesh(subMesh);
    out.staticBatch = renderer->GetStaticBatchIndex();
    out.channelSet = mesh->GetAvailableChannels() & request;
    return true;
}

uint32_t StripExtra(int topology, bool first)
{
    return topology == kMeshTopologyTriangleStrip ? (first ? 1u : 3u) : 0u;
}

// The sub-mesh's vertices lie inside the mesh (stored data may claim more).
bool SubMeshInsideMesh(const Mesh& mesh, const SubMesh& subMesh)
{
    return uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= mesh.GetVertexCount();
}

bool QualifiesForDynamicBatch(const ResolvedItem& r, uint32_t request)
{
    const SubMesh& s = *r.subMesh;
    return r.staticBatch == 0 && s.topology != kMeshTopologyLineStrip && s.indexCount < MeshRenderer::kMaxDynamicBatchIndices &&
           SubMeshInsideMesh(*r.mesh, s) && MeshRenderer::CanDynamicBatch(*r.mesh, request, s.vertexCount);
}

bool DynamicBatchingEnabled()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings == nullptr || settings->GetEnableDynamicBatching();
}

void DrawAlone(const BatchItem& item, const VertexChannelBindings& channels, float inverseScale)
{
    GetGfxDevice().SetInverseScale(inverseScale);
    SetWorldMatrixAndType(item.worldMatrix, item.matrixType);
    item.renderer->Render(item.subsetIndex, channels);
}
} // namespace

int MeshRenderer::GetStaticBatchIndex() const
{
    if (m_SubsetIndices.empty())
        return 0;
    const Mesh* mesh = GetCachedMesh();
    return mesh != nullptr ? mesh->GetInstanceID() : 0;
}

bool MeshRenderer::CanDynamicBatch(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount)
{
    if (mesh.GetStreamCompression() != 0 || mesh.GetTotalIndexCount() == 0 || mesh.GetVertexCount() == 0 ||
        vertexCount > kMaxDynamicBatchMeshVertices)
        return false;
    return vertexCount * static_cast<uint32_t>(std::popcount(channelMask & kVertexMaskAll)) <= kMaxDynamicBatchAttributes;
}

namespace
{
// The item's renderer as a mesh renderer, or null for another class. A batch's items are mesh
// renderers themselves nearly always: their exact type is one comparison, where the cast's walk
// of the class graph (through the renderer's two bases) took a tenth of a batch's time.
MeshRenderer* AsMeshRenderer(BaseRenderer* renderer)
{
    if (renderer != nullptr && typeid(*renderer) == typeid(MeshRenderer))
        return static_cast<MeshRenderer*>(renderer);
    return dynamic_cast<MeshRenderer*>(renderer);
}
} // namespace

void MeshRenderer::RenderMultiple(const BatchItem* items, int count, const VertexChannelBindings& channels)
{
    if (items == nullptr || count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const float inverseScale = device.GetBuiltinParamValues().GetScale().w;
    // The batch draws with the first item's custom properties (the render loops group items by
    // their hash, so they agree).
    if (const MaterialPropertyBlockView* block = items[0].renderer != nullptr ? items[0].renderer->GetCustomProperties() : nullptr)
        device.SetMaterialProperties(*block);
    const uint32_t request = channels.GetChannelMask();
    const bool dynamicAllowed = DynamicBatchingEnabled();

    s_Resolved.resize(static_cast<size_t>(count));
    const MeshVertexBufferSource source = GetMeshVertexBufferSource();
    for (int k = 0; k < count; ++k)
    {
        auto* renderer = AsMeshRenderer(items[k].renderer);
        Resolve(items[k], renderer, request, source, s_Resolved[k]);
        s_Resolved[k].otherClass = renderer == nullptr && items[k].renderer != nullptr;
    }
    const ResolvedItem* resolved = s_Resolved.data();

    int i = 0;
    while (i < count)
    {
        const ResolvedItem& head = resolved[i];
        // Without a mesh or a vertex buffer an item draws nothing.
        if (head.renderer == nullptr)
        {
            if (head.otherClass)
                DrawAlone(items[i], channels, inverseScale);
            ++i;
            continue;
        }
        const SubMesh& first = *head.subMesh;
        const int topology = first.topology;
        const int matrixType = items[i].matrixType;
        int end = i + 1;

        if (head.staticBatch != 0)
        {
            uint32_t indices = first.indexCount + StripExtra(topology, true);
            while (end < count && items[end].matrixType == matrixType && resolved[end].renderer != nullptr &&
                   resolved[end].staticBatch == head.staticBatch && resolved[end].subMesh->topology == topology &&
                   resolved[end].vbo == head.vbo && resolved[end].channelSet == head.channelSet &&
                   indices + resolved[end].subMesh->indexCount + StripExtra(topology, false) <= kMaxStaticBatchIndices)
            {
                indices += resolved[end].subMesh->indexCount + StripExtra(topology, false);
                ++end;
            }
            const void* indexData = head.mesh->GetIndexData();
            if (end - i >= 2 && indexData != nullptr && device.BeginStaticBatching(channels, topology))
            {
                for (int k = i; k < end; ++k)
                {
                    const SubMesh& s = *resolved[k].subMesh;
                    device.StaticBatchMesh(static_cast<int>(s.firstVertex), static_cast<int>(s.vertexCount), &indexData,
                                           s.firstByte, static_cast<int>(s.indexCount));
                }
                device.EndStaticBatching(*head.vbo, items[i].worldMatrix.GetPtr(), matrixType);
                // The device's recorded draw of the batch (none on the OpenGL ES devices: 0).
                head.mesh->SetDeviceDrawHandle(0);
                i = end;
                continue;
            }
        }
        else if (dynamicAllowed && QualifiesForDynamicBatch(head, request))
        {
            uint32_t vertices = first.vertexCount;
            uint32_t indices = first.indexCount + StripExtra(topology, true);
            while (end < count && items[end].matrixType == matrixType && resolved[end].renderer != nullptr &&
                   resolved[end].subMesh->topology == topology && QualifiesForDynamicBatch(resolved[end], request) &&
                   resolved[end].channelSet == head.channelSet &&
                   vertices + resolved[end].subMesh->vertexCount < kMaxDynamicBatchVertices &&
                   indices + resolved[end].subMesh->indexCount + StripExtra(topology, false) <= kMaxDynamicBatchIndices)
            {
                vertices += resolved[end].subMesh->vertexCount;
                indices += resolved[end].subMesh->indexCount + StripExtra(topology, false);
                ++end;
            }
            if (end - i >= 2 && vertices > 0 && indices > 0 &&
                device.BeginDynamicBatching(channels, head.channelSet, static_cast<int>(vertices), static_cast<int>(indices),
                                            topology))
            {
                int lastType = matrixType;
                for (int k = i; k < end; ++k)
                {
                    const ResolvedItem& r = resolved[k];
                    const SubMesh& s = *r.subMesh;
                    r.mesh->SetDeviceDrawHandle(0);
                    BatchMeshSource meshSource;
                    const VertexBufferData vertexData = r.mesh->GetVertexData().GetBufferDescription();
                    meshSource.vertexData = &vertexData;
                    // The item's simplified list for the view, as when it is drawn alone.
                    const size_t subMeshIndex = static_cast<size_t>(r.subMesh - &r.mesh->GetSubMesh(0));
                    const int lodLevel = ChooseMeshLodLevelForCurrentView(*r.mesh, subMeshIndex, items[k].worldMatrix.GetPtr());
                    uint32_t firstByte = 0, indexCount = 0;
                    GetSubMeshDrawRange(*r.mesh, subMeshIndex, lodLevel, firstByte, indexCount);
                    const void* indexData = r.mesh->GetDeviceIndexData();
                    device.DynamicBatchMesh(meshSource, items[k].worldMatrix.GetPtr(), static_cast<int>(s.firstVertex),
                                            static_cast<int>(s.vertexCount), &indexData, firstByte,
                                            static_cast<int>(indexCount));
                    lastType = items[k].matrixType;
                }
                // The vertices are in world space: nothing is left to scale, and a uniformly scaled
                // batch needs its normals renormalised like a non-uniform one.
                device.SetInverseScale(1.0f);
                if ((lastType & kUniformScaleTransform) != 0)
                    lastType = (lastType & ~kUniformScaleTransform) | kNonUniformScaleTransform;
                device.EndDynamicBatching(lastType);
                i = end;
                continue;
            }
        }
        for (int k = i; k < end; ++k)
            DrawAlone(items[k], channels, inverseScale);
        i = end;
    }
    device.SetInverseScale(inverseScale);
}
