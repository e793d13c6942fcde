// The mesh's compressed record (m_CompressedMesh): eleven packed bit vectors. This is the seam that
// the mesh compression code fills; until it packs and unpacks meshes, every pass moves an empty
// record (what a plainly stored mesh carries) and a compressed read is refused.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// The integer form: item count, bytes (aligned), bit size (aligned).
struct EmptyPackedInts
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data = dynamic_array<uint8_t>(kMemTempAlloc);
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// The float form: item count, range, start, bytes (aligned), bit size (aligned).
struct EmptyPackedFloats
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data = dynamic_array<uint8_t>(kMemTempAlloc);
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct EmptyCompressedMesh
{
    EmptyPackedFloats m_Vertices, m_UV, m_BindPoses, m_Normals, m_Tangents;
    EmptyPackedInts m_Weights, m_NormalSigns, m_TangentSigns, m_BoneIndices, m_Triangles, m_Colors;

    static const char* GetTypeString() { return "CompressedMesh"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_BindPoses, "m_BindPoses");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_Colors, "m_Colors");
    }
};
} // namespace

bool IsMeshCompressionAvailable() { return false; }

template <class TransferFunction>
bool TransferCompressedMesh(TransferFunction& transfer, Mesh& /*mesh*/, bool compressed)
{
    EmptyCompressedMesh record;
    transfer.Transfer(record, "m_CompressedMesh", kMetaHideInEditor);
    return !compressed;
}

template bool TransferCompressedMesh(BinaryReadTransfer&, Mesh&, bool);
template bool TransferCompressedMesh(BinaryWriteTransfer&, Mesh&, bool);
template bool TransferCompressedMesh(PPtrRemapTransfer&, Mesh&, bool);
template bool TransferCompressedMesh(TypeTreeBuildTransfer&, Mesh&, bool);
