// Fuzzes the decompressors of stored compressed records. The first input byte picks one:
// - 0 to 2: the rest is the stored bytes of a CompressedMesh (read through the read pass), or,
//   for 1 and 2, the stored bytes of a real record compressed from a small mesh made of the input
//   (at level 1 or 2) with input bytes laid over them, so that the damage lands in records whose
//   other counts agree. The check must accept or refuse without reading past any vector; a record
//   it accepts decompresses within the sizes of its shape, with every index below the vertex
//   count and one skin record per vertex, and a refused one leaves the mesh empty.
// - 3: the rest is the stored bytes of a CompressedAnimationCurve; a curve that decompresses has
//   one value per key and no NaN in its values (the rebuilt component's radicand is held at 0),
//   and compresses again into a record that decompresses to as many keys.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
template <class Record>
void ReadRecord(Record& record, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    record.Transfer(transfer);
    transfer.GetCachedReader().End();
}

template <class Record>
dynamic_array<uint8_t> WriteRecord(Record& record)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    record.Transfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

float FloatFrom(const uint8_t* data, size_t size, size_t index)
{
    return size == 0 ? 0.0f : static_cast<float>(data[index % size]) / 64.0f - 2.0f;
}

// A small mesh whose values come from the input: up to 16 vertices with every channel.
MeshArrays MeshFrom(const uint8_t* data, size_t size)
{
    MeshArrays mesh;
    const uint32_t count = size == 0 ? 1 : 1 + data[0] % 16;
    for (uint32_t v = 0; v < count; ++v)
    {
        size_t k = 8 * v;
        mesh.positions.push_back(Vector3f(FloatFrom(data, size, k), FloatFrom(data, size, k + 1), FloatFrom(data, size, k + 2)));
        mesh.normals.push_back(Normalize(Vector3f(FloatFrom(data, size, k + 3), 1.0f, FloatFrom(data, size, k + 4))));
        mesh.tangents.push_back({1.0f, 0.0f, 0.0f, FloatFrom(data, size, k + 5)});
        mesh.uv0.push_back(Vector2f(FloatFrom(data, size, k + 6), 0.5f));
        if (count % 2 == 0)
            mesh.uv1.push_back(Vector2f(0.25f, FloatFrom(data, size, k + 7)));
        mesh.colors.push_back(0x10203040u * v);
        MeshArrays::Influence influence;
        influence.weight[0] = 0.5f + FloatFrom(data, size, k) * 0.1f;
        influence.weight[1] = 1.0f - influence.weight[0];
        influence.weight[3] = v % 3 == 0 ? 0.25f : 0.0f;
        influence.boneIndex[0] = static_cast<int32_t>(v);
        influence.boneIndex[1] = static_cast<int32_t>(v + 1);
        influence.boneIndex[3] = 7;
        mesh.skin.push_back(influence);
    }
    for (uint32_t i = 0; i < 3 * count; ++i)
        mesh.indices.push_back(static_cast<uint16_t>(size == 0 ? 0 : data[i % size] % count));
    return mesh;
}

void FuzzMesh(int mode, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    if (mode == 0)
    {
        bytes.assign(data, data + size);
    }
    else
    {
        // The first half makes the mesh; the second is laid over the real record from an offset.
        const size_t half = size / 2;
        CompressedMesh real;
        CompressMesh(real, MeshFrom(data, half), mode);
        bytes = WriteRecord(real);
        if (size - half >= 2 && !bytes.empty())
        {
            const size_t offset = (data[half] * 4u) % bytes.size();
            for (size_t i = half + 1, j = offset; i < size && j < bytes.size(); ++i, ++j)
                bytes[j] = data[i];
        }
    }
    CompressedMesh compressed;
    ReadRecord(compressed, bytes);

    CompressedMeshShape shape;
    std::string reason;
    const bool accepted = CheckCompressedMesh(compressed, shape, reason);
    MeshArrays mesh = MeshFrom(data, size);
    const bool decompressed = DecompressMesh(compressed, mesh);
    FuzzCheck(accepted == decompressed);
    if (!decompressed)
    {
        FuzzCheck(mesh.positions.empty() && mesh.indices.empty() && mesh.skin.empty() && mesh.normals.empty());
        return;
    }
    FuzzCheck(shape.vertexCount <= kMaxCompressedVertexCount);
    FuzzCheck(mesh.positions.size() == shape.vertexCount);
    FuzzCheck(mesh.indices.size() == shape.indexCount);
    for (uint16_t index : mesh.indices)
        FuzzCheck(index < shape.vertexCount);
    FuzzCheck(mesh.skin.empty() || mesh.skin.size() == shape.vertexCount);
    FuzzCheck(mesh.normals.empty() || mesh.normals.size() == shape.vertexCount);
    FuzzCheck(mesh.uv1.empty() || mesh.uv0.size() == shape.vertexCount);
    // What decompressed compresses again into a record that the check accepts.
    CompressedMesh again;
    CompressMesh(again, mesh, 3);
    FuzzCheck(CheckCompressedMesh(again, shape, reason));
}

void FuzzCurve(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.assign(data, data + size);
    CompressedAnimationCurve compressed;
    ReadRecord(compressed, bytes);
    QuaternionCurve curve;
    std::string path;
    if (!DecompressRotationCurve(compressed, path, curve))
    {
        FuzzCheck(curve.GetKeyCount() == 0);
        return;
    }
    FuzzCheck(static_cast<uint32_t>(curve.GetKeyCount()) == compressed.m_Values.m_NumItems);
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const Quaternionf& q = curve.GetKey(i).value;
        FuzzCheck(!std::isnan(q.x) && !std::isnan(q.y) && !std::isnan(q.z) && !std::isnan(q.w));
    }
    // A decompressed curve compresses and decompresses to the same key count.
    CompressedAnimationCurve again;
    CompressRotationCurve(again, path, curve);
    QuaternionCurve back;
    FuzzCheck(DecompressRotationCurve(again, path, back));
    FuzzCheck(back.GetKeyCount() == curve.GetKeyCount());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0] % 4;
    if (mode == 3)
        FuzzCurve(data + 1, size - 1);
    else
        FuzzMesh(mode, data + 1, size - 1);
    return 0;
}
