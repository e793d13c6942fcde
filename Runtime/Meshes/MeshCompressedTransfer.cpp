// The mesh's compressed record (m_CompressedMesh). A mesh with a compression level is written as
// the packed record of its geometry (its plain index buffer, skin and vertex data go out empty);
// reading such a mesh checks the record and rebuilds the index buffer, the vertex data, the skin
// and (when the record carries them) the bind poses from it. A plainly stored mesh, every cloning
// pass and the layout and remap passes move an empty record.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// The float copies of channels that are not held as floats (half or byte formats): CompressMesh
// reads floats. Channels held as floats are packed straight out of the vertex stream.
struct ConvertedChannels
{
    std::vector<Vector3f> normals;
    std::vector<MeshTangent> tangents;
    std::vector<Vector2f> uv0;
    std::vector<Vector2f> uv1;
};

bool HeldAs(const VertexData& data, int channel, uint8_t format, uint8_t minimumDimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    return info.format == format && info.dimension >= minimumDimension;
}

template <class Array>
ConstStridedChannel ViewOf(const Array& array)
{
    ConstStridedChannel view;
    if (!array.empty())
    {
        view.data = reinterpret_cast<const uint8_t*>(array.data());
        view.stride = sizeof(array[0]);
    }
    return view;
}
} // namespace

bool IsMeshCompressionAvailable() { return true; }

// Reaches the mesh's geometry for the two directions of the compressed record.
struct MeshCompressedRecordAccess
{
    static void Compress(CompressedMesh& record, const Mesh& mesh);
    static bool Decompress(const CompressedMesh& record, Mesh& mesh);
};

// Packs the mesh at its compression level.
void MeshCompressedRecordAccess::Compress(CompressedMesh& record, const Mesh& mesh)
{
    const VertexData& data = mesh.m_VertexData;
    MeshCompressionSource source;
    ConvertedChannels converted;
    if (data.GetDataPtr() != nullptr && data.HasChannel(kVertexChannelPosition))
    {
        source.vertexCount = data.GetVertexCount();
        auto stream = [&data](int channel) {
            ConstStridedChannel view;
            view.data = data.GetChannelPointer(channel);
            view.stride = data.GetChannelStride(channel);
            return view;
        };
        if (HeldAs(data, kVertexChannelPosition, kChannelFormatFloat, 3))
            source.positions = stream(kVertexChannelPosition);
        else
            source.vertexCount = 0; // positions are always floats; anything else packs no vertices
        if (data.HasChannel(kVertexChannelNormal))
        {
            if (HeldAs(data, kVertexChannelNormal, kChannelFormatFloat, 3))
                source.normals = stream(kVertexChannelNormal);
            else
                source.normals = ViewOf(converted.normals = mesh.GetNormals());
        }
        if (data.HasChannel(kVertexChannelTangent))
        {
            if (HeldAs(data, kVertexChannelTangent, kChannelFormatFloat, 4))
                source.tangents = stream(kVertexChannelTangent);
            else
                source.tangents = ViewOf(converted.tangents = mesh.GetTangents());
        }
        if (data.HasChannel(kVertexChannelTexCoord0))
        {
            if (HeldAs(data, kVertexChannelTexCoord0, kChannelFormatFloat, 2))
                source.uv0 = stream(kVertexChannelTexCoord0);
            else
                source.uv0 = ViewOf(converted.uv0 = mesh.GetUV(0));
        }
        if (data.HasChannel(kVertexChannelTexCoord1))
        {
            if (HeldAs(data, kVertexChannelTexCoord1, kChannelFormatFloat, 2))
                source.uv1 = stream(kVertexChannelTexCoord1);
            else
                source.uv1 = ViewOf(converted.uv1 = mesh.GetUV(1));
        }
        if (data.HasChannel(kVertexChannelColor) && HeldAs(data, kVertexChannelColor, kChannelFormatColor, 1))
            source.colors = stream(kVertexChannelColor);
        if (!mesh.m_Skin.empty() && mesh.m_Skin.size() == source.vertexCount)
            source.skin = ViewOf(mesh.m_Skin);
    }
    source.indices = reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data());
    source.indexCount = mesh.m_IndexBuffer.size() / 2;
    CompressMesh(record, source, mesh.m_MeshCompression, mesh.GetInstanceID());
}

// Rebuilds the mesh's geometry from a record just read; a damaged record is reported and leaves
// the geometry untouched (false; the caller empties the mesh).
bool MeshCompressedRecordAccess::Decompress(const CompressedMesh& record, Mesh& mesh)
{
    CompressedMeshShape shape;
    std::string reason;
    if (!CheckCompressedMesh(record, shape, reason))
    {
        ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "Mesh '%s': its compressed data (level %d) is damaged (%s); the mesh is left empty",
                           mesh.GetName(), mesh.m_MeshCompression, reason.c_str());
        return false;
    }
    MeshDecompressionTarget target;

    mesh.m_IndexBuffer.resize_initialized(size_t(shape.indexCount) * 2, 0);
    target.indices = reinterpret_cast<uint16_t*>(mesh.m_IndexBuffer.data());

    // The skin first: it decides the streams layout.
    mesh.m_Skin.clear();
    if (shape.hasSkin)
    {
        mesh.m_Skin.resize_initialized(shape.vertexCount);
        target.skin.data = reinterpret_cast<uint8_t*>(mesh.m_Skin.data());
        target.skin.stride = sizeof(BoneInfluence);
    }
    // Bind poses travel beside the record; only a record that carries them replaces them.
    if (shape.bindPoseCount != 0)
    {
        mesh.m_BindPose.resize_initialized(shape.bindPoseCount, Matrix4x4f::identity());
        target.bindPoses = mesh.m_BindPose[0].GetPtr();
    }

    // The record holds float values: the vertices are laid out as float channels.
    mesh.m_VertexData.Clear();
    if (shape.vertexCount != 0 &&
        !mesh.ResizeVerticesWithLayout(shape.vertexCount, shape.channelMask, mesh.GetStreamsLayout(), kFloatChannelsLayout))
    {
        ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "Mesh '%s': its compressed data (level %d) gives a vertex layout that is refused; the mesh is left empty",
                           mesh.GetName(), mesh.m_MeshCompression);
        return false;
    }
    const VertexData& data = mesh.m_VertexData;
    auto stream = [&data](int channel) {
        WritableStridedChannel view;
        view.data = data.GetChannelPointer(channel);
        view.stride = data.GetChannelStride(channel);
        return view;
    };
    const struct
    {
        int channel;
        WritableStridedChannel MeshDecompressionTarget::*member;
    } channels[] = {
        {kVertexChannelPosition, &MeshDecompressionTarget::positions}, {kVertexChannelNormal, &MeshDecompressionTarget::normals},
        {kVertexChannelColor, &MeshDecompressionTarget::colors},       {kVertexChannelTexCoord0, &MeshDecompressionTarget::uv0},
        {kVertexChannelTexCoord1, &MeshDecompressionTarget::uv1},      {kVertexChannelTangent, &MeshDecompressionTarget::tangents},
    };
    for (const auto& c : channels)
    {
        if ((shape.channelMask & (1u << c.channel)) == 0)
            continue;
        target.*c.member = stream(c.channel);
        if (!(target.*c.member))
        {
            ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "Mesh '%s': the %s of its compressed data have no place in its vertex layout; the mesh is left empty",
                               mesh.GetName(), GetVertexChannelName(c.channel));
            return false;
        }
    }
    DecompressMeshInto(record, shape, target);
    return true;
}

template <class TransferFunction>
bool TransferCompressedMesh(TransferFunction& transfer, Mesh& mesh, bool compressed)
{
    CompressedMesh record;
    if constexpr (TransferFunction::IsWriting())
    {
        if (compressed)
            MeshCompressedRecordAccess::Compress(record, mesh);
    }
    transfer.Transfer(record, "m_CompressedMesh", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
    {
        if (compressed)
            return MeshCompressedRecordAccess::Decompress(record, mesh);
    }
    return true;
}

template bool TransferCompressedMesh(BinaryReadTransfer&, Mesh&, bool);
template bool TransferCompressedMesh(BinaryWriteTransfer&, Mesh&, bool);
template bool TransferCompressedMesh(PPtrRemapTransfer&, Mesh&, bool);
template bool TransferCompressedMesh(TypeTreeBuildTransfer&, Mesh&, bool);
