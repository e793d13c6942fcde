// The mesh's stored form in the four transfer passes, and the checks a read record must pass.
#include "Runtime/Meshes/Mesh.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

// The same calls serve reads and writes, so their order is the stored order, and moving or
// dropping a field changes the format. No range is checked here: the index buffer is transferred
// later, and ValidateLoadedGeometry compares the two.
template <class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(topology, "topology");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
}

template <class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template <class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    // The two flags may end off the alignment boundary; the padding lets whatever follows start on
    // it.
    transfer.Align();
}

template <class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

// Values are taken as they come. ValidateLoadedGeometry has RangesValid check them once the mesh's
// vertex count is known.
template <class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

// The compression level goes before the geometry because a read needs it to know which form the
// geometry takes.
template <class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    // The base class takes part in the remap pass too; that pass then leaves before any of the
    // members below is touched.
    Super::Transfer(transfer);
    // A mesh holds no references.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(8);

    // Colours are stored in the plain byte order.
    const bool colorsInDeviceOrder = m_ColorsInDeviceOrder;
    m_ColorsInDeviceOrder = false;

    transfer.Transfer(m_SubMeshes, "m_SubMeshes", kMetaHideInEditor);
    transfer.Transfer(m_Shapes, "m_Shapes", kMetaHideInEditor);
    transfer.Transfer(m_BindPose, "m_BindPose", kMetaHideInEditor);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMetaHideInEditor);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMetaHideInEditor);

    // In-memory copies (cloning) carry the plain data, so a copy is never quantised twice.
    const bool cloning = transfer.HasFlag(kTransferMemoryCopy);
    // A local copy is lowered so that the mesh keeps its own setting: with level 2 and no
    // compressed record available, a write stores 0 and plain geometry while m_MeshCompression
    // stays 2.
    uint8_t compression = m_MeshCompression;
    if constexpr (TransferFunction::IsWriting())
    {
        // Were the compressed record not available, a mesh with a level would be stored plainly.
        if (compression != 0 && !cloning && !IsMeshCompressionAvailable())
            compression = 0;
    }
    transfer.Transfer(compression, "m_MeshCompression", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
        m_MeshCompression = compression;
    transfer.Transfer(m_StreamCompression, "m_StreamCompression", kMetaHideInEditor);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaHideInEditor);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMetaHideInEditor);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMetaHideInEditor);
    transfer.Align();

    // Worked out after the transfer, so a read goes by the stored level. A clone of a level 2 mesh
    // stores 2 yet gives false here, so the reading side must carry kTransferMemoryCopy too, or it
    // would expect a compressed record.
    const bool compressed = compression != 0 && !cloning;
    TransferGeometry(transfer, compressed);

    m_ColorsInDeviceOrder = colorsInDeviceOrder;
    if constexpr (TransferFunction::IsReading())
        m_ColorsInDeviceOrder = false;
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaHideInEditor);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaHideInEditor);

    // The dirty channels and the bounds notice come after validation, so they apply to the
    // geometry finally kept, whether loaded or emptied.
    if constexpr (TransferFunction::IsReading())
    {
        ClearSkinCaches();
        ReleaseDeviceDrawHandle();
        m_VerticesDirty = m_IndicesDirty = true;
        if (!ValidateLoadedGeometry())
            ClearGeometry();
        SetChannelsDirty(kVertexMaskAll, true);
        NotifyBoundsChanged();
    }
}

// Both branches transfer the same three names in the same order, so these fields are present at
// every level. TransferCompressedMesh is called either way and learns from its last argument which
// form applies.
template <class TransferFunction>
void Mesh::TransferGeometry(TransferFunction& transfer, bool compressed)
{
    if (!compressed)
    {
        transfer.Transfer(m_IndexBuffer, "m_IndexBuffer", kMetaHideInEditor);
        transfer.Align();
        transfer.Transfer(m_Skin, "m_Skin", kMetaHideInEditor);
        transfer.Transfer(m_VertexData, "m_VertexData", kMetaHideInEditor);
    }
    else
    {
        // The compressed record holds the geometry: these stay empty when written, and whatever
        // a read finds in them is discarded.
        dynamic_array<uint8_t> indexBuffer(kMemTempAlloc);
        dynamic_array<BoneInfluence> skin(kMemTempAlloc);
        VertexData vertexData;
        transfer.Transfer(indexBuffer, "m_IndexBuffer", kMetaHideInEditor);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kMetaHideInEditor);
        transfer.Transfer(vertexData, "m_VertexData", kMetaHideInEditor);
    }
    transfer.Align();
    const bool decoded = TransferCompressedMesh(transfer, *this, compressed);
    // The result counts only for a compressed read: a plain read has filled the members already,
    // and a write must leave the mesh as it is.
    if constexpr (TransferFunction::IsReading())
    {
        // A record that cannot be decoded was reported with its reason.
        if (compressed && !decoded)
            ClearGeometry();
    }
}

// Changes nothing itself: on false the caller must empty the mesh, as the error text promises. The
// first failing test in the chain picks the message, and the scans over weights and indices run
// only if that chain found nothing.
bool Mesh::ValidateLoadedGeometry()
{
    if (m_VertexData.ReadFailed())
        return false; // reported by the vertex data
    const uint32_t vertexCount = GetVertexCount();
    const char* problem = nullptr;
    // Exactly 65536 vertices pass, since 16-bit indices run from 0 to 65535.
    if (vertexCount > kMaxVertexCount)
        problem = "it holds more than 65536 vertices, which 16-bit indices cannot reach";
    else if (m_IndexBuffer.size() % 2 != 0)
        problem = "its index buffer holds an odd number of bytes";
    else if (!m_Skin.empty() && m_Skin.size() != vertexCount)
        problem = "its bone weights are not one per vertex";
    else if (!m_Shapes.RangesValid(vertexCount))
        problem = "a blend-shape range reaches outside its array or past the vertices";
    if (problem == nullptr)
    {
        for (const BoneInfluence& influence : m_Skin)
            for (int k = 0; k < 4; ++k)
                if (influence.boneIndex[k] < 0)
                    problem = "a bone weight names a negative bone index";
    }
    for (size_t i = 0; problem == nullptr && i < m_SubMeshes.size(); ++i)
    {
        const SubMesh& subMesh = m_SubMeshes[i];
        // firstByte counts bytes, indexCount counts two-byte indices: firstByte 12 with 6 indices
        // needs at least 24 bytes. The sum is made in 64 bits because in 32 bits an indexCount of
        // 2^31 would double to 0 and pass.
        if (subMesh.firstByte % 2 != 0 || uint64_t(subMesh.firstByte) + 2ull * subMesh.indexCount > m_IndexBuffer.size())
        {
            problem = "a sub-mesh reaches past the index buffer";
            break;
        }
        for (uint32_t k = 0; k < subMesh.indexCount; ++k)
        {
            uint16_t index;
            // The buffer is bytes, so each index is copied out instead of being read through a
            // cast pointer.
            std::memcpy(&index, m_IndexBuffer.data() + subMesh.firstByte + 2 * k, 2);
            if (index >= vertexCount)
            {
                problem = "an index references a vertex it does not have";
                // This leaves only the inner loop; the outer one stops because its condition tests
                // problem.
                break;
            }
        }
    }
    if (problem == nullptr)
        return true;
    ORVEL_ERROR_OBJECT(GetInstanceID(), "Mesh '%s' refused: %s (%u vertices, %zu indices, %zu sub-meshes); the mesh is left empty", GetName(),
                       problem, vertexCount, m_IndexBuffer.size() / 2, m_SubMeshes.size());
    return false;
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh)
