// Fuzzes the mesh's read pass on the stored bytes of a Mesh record. The read must stay inside the
// stream and leave a mesh that is safe to draw and skin: sub-meshes inside the index buffer, every
// index below the vertex count, the skin empty or one per vertex, blend-shape ranges inside their
// arrays, the vertex data's streams inside its block; its derived data (bounds, primitive counts,
// skin forms, bone bounds, the device description) can be computed, and its written bytes read
// back into a mesh that writes the same bytes (a compressed mesh: one of the same shape).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Fuzz/ClassFuzzSupport.h"
#include "Fuzz/FuzzSupport.h"
#include "Fuzz/MeshFuzzSupport.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{

void CheckSafe(Mesh& mesh)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    FuzzCheck(vertexCount <= Mesh::kMaxVertexCount);
    const VertexData& vertices = mesh.GetVertexData();
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = vertices.GetStream(s);
        if (stream.channelMask != 0 && vertices.GetDataPtr() != nullptr)
            FuzzCheck(uint64_t(stream.offset) + uint64_t(stream.stride) * vertexCount <= vertices.GetDataSize());
    }
    const size_t indexBytes = mesh.GetTotalIndexCount() * 2;
    const std::vector<uint16_t> indices = mesh.GetIndices();
    for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(i);
        FuzzCheck(uint64_t(subMesh.firstByte) + 2ull * subMesh.indexCount <= indexBytes);
        for (uint32_t k = 0; k < subMesh.indexCount; ++k)
            FuzzCheck(indices[subMesh.firstByte / 2 + k] < vertexCount);
    }
    FuzzCheck(mesh.GetSkin().empty() || mesh.GetSkin().size() == vertexCount);
    FuzzCheck(mesh.GetBlendShapes().RangesValid(vertexCount));
    mesh.GetPrimitiveCount();
    mesh.GetVertices();
    mesh.GetNormals();
    mesh.GetTangents();
    mesh.GetSkinForBonesPerVertex(2);
    mesh.GetSkinForBonesPerVertex(1);
    mesh.GetHighestBoneIndex();
    mesh.GetBoneBounds();
    mesh.RecalculateBounds();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Mesh::RegisterClassID});
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.assign(data, data + size);
    Mesh* mesh = NewMesh();
    ReadMesh(*mesh, bytes);
    CheckSafe(*mesh);

    // Compared as bytes: stored floats may be NaN, which never equal themselves.
    const dynamic_array<uint8_t> written = WriteMesh(*mesh);
    Mesh* again = NewMesh();
    ReadMesh(*again, written);
    CheckSafe(*again);
    const dynamic_array<uint8_t> rewritten = WriteMesh(*again);
    if (mesh->GetMeshCompression() == 0)
        FuzzCheck(rewritten.size() == written.size() && std::memcmp(rewritten.data(), written.data(), written.size()) == 0);
    else
    {
        // A compressed mesh is quantised again on every write: its values may move by a step, its
        // shape may not.
        FuzzCheck(again->GetVertexCount() == mesh->GetVertexCount());
        FuzzCheck(again->GetAvailableChannels() == mesh->GetAvailableChannels());
        FuzzCheck(again->GetIndices() == mesh->GetIndices());
        FuzzCheck(again->GetSkin().size() == mesh->GetSkin().size());
    }
    // What the device is handed (this may add a white colour channel, hence after the comparison).
    const VertexBufferData description = again->GetVertexBufferDescription(kVertexMaskAll);
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (description.streams[s].channelMask != 0 && description.data != nullptr)
            FuzzCheck(uint64_t(description.streams[s].offset) + uint64_t(description.streams[s].stride) * description.vertexCount <=
                      description.dataSize);
    Object::DestroySingleObject(mesh);
    Object::DestroySingleObject(again);
    return 0;
}
