#pragma once
// Mesh compression: a mesh stored at compression level 1, 2 or 3 keeps every vertex channel, its
// bone weights and indices and its triangle indices quantised in packed bit vectors, the
// CompressedMesh record. CompressMesh fills the record when the mesh is written; the read pass
// checks it (CheckCompressedMesh) and rebuilds the mesh from it (DecompressMeshInto). Compression
// is lossy; a higher level spends fewer bits:
//
//   channel                                   level 1        level 2        level 3
//   positions                                 20             16             10
//   UVs (both channels, over their range)     16 + ceil(log2(range)), 10 + ..., 8 + ... (1 to 32)
//   normals, tangents (x and y)               8              8              6
//   signs, weights, bone indices, triangles,  the bits the largest value needs
//   colours
//
// Normals and tangents keep x and y; z is rebuilt from the unit length and a sign bit (tangents
// keep the sign of w as a second bit). Bone weights are quantised to 31sts that sum to exactly 31
// per vertex: a vertex stores one to three weights, and a fourth bone's weight is what is left.
// Bind poses are not packed (they travel uncompressed beside the record); a record that carries
// them is still read.
//
// The functions work on strided views of the vertex channels, so that positions and a lone first
// UV channel pack straight out of an interleaved vertex stream, and decompression writes into a
// stream that its caller laid out from the checked shape. MeshArrays is the same over plain arrays.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Meshes/PackedBitVector.h"

// Fields in the order of the stored form (the type name is "CompressedMesh").
struct CompressedMesh
{
    PackedFloatVector m_Vertices;    // x, y, z of every position
    PackedFloatVector m_UV;          // u, v of the first UV channel, then of the second if any
    PackedFloatVector m_BindPoses;   // 16 floats per matrix, column by column
    PackedFloatVector m_Normals;     // x, y of every normal
    PackedIntVector m_NormalSigns;   // 1 when a normal's z > 0
    PackedFloatVector m_Tangents;    // x, y of every tangent
    PackedIntVector m_TangentSigns;  // per tangent: z > 0, then w > 0
    PackedIntVector m_Weights;       // weights in 31sts
    PackedIntVector m_BoneIndices;   // the bone of each weight (and of an implied fourth)
    PackedIntVector m_Triangles;     // the 16-bit index buffer
    PackedIntVector m_Colors;        // one 32-bit colour per vertex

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

// The mesh compression levels.
enum MeshCompressionLevel : int
{
    kMeshCompressionOff = 0,
    kMeshCompressionLow = 1,
    kMeshCompressionMedium = 2,
    kMeshCompressionHigh = 3,
};

// Bits per value at a level (1 to 3; others are taken as the nearest level).
int CompressedPositionBits(int level);
int CompressedUVBaseBits(int level);
int CompressedNormalBits(int level);

// Indices are 16-bit: a decompressed mesh has at most this many vertices.
inline constexpr uint32_t kMaxCompressedVertexCount = 65536;
// Bounds on what a record may claim where its items need not take any bytes (items of 0 bits):
// an index buffer of 32 MB (some 85 triangles per vertex of the largest mesh), and a bind pose for
// every bone a 16-bit-indexed mesh can name.
inline constexpr uint32_t kMaxCompressedIndexCount = 1u << 24;
inline constexpr uint32_t kMaxCompressedBindPoseCount = 65536;

// One vertex channel: element v at data + v x stride. A null data pointer is an absent channel.
template <class Byte>
struct StridedChannelOf
{
    Byte* data = nullptr;
    size_t stride = 0;
    explicit operator bool() const { return data != nullptr; }
};
using ConstStridedChannel = StridedChannelOf<const uint8_t>;
using WritableStridedChannel = StridedChannelOf<uint8_t>;

// What CompressMesh reads. positions and normals are three floats, tangents four, UVs two,
// colours one 32-bit colour (four bytes), skin one record of four float weights followed by four
// int32 bone indices (32 bytes) per vertex.
struct MeshCompressionSource
{
    uint32_t vertexCount = 0;
    ConstStridedChannel positions;
    ConstStridedChannel normals;
    ConstStridedChannel tangents;
    ConstStridedChannel uv0;
    ConstStridedChannel uv1;
    ConstStridedChannel colors;
    ConstStridedChannel skin;
    const uint16_t* indices = nullptr;
    size_t indexCount = 0;
};

// Fills the record (every vector replaced; m_BindPoses left empty). A second UV channel without a
// first is reported and the UVs are dropped; the rest is compressed. instanceID names the mesh in
// that report.
void CompressMesh(CompressedMesh& compressed, const MeshCompressionSource& source, int level, int instanceID = 0);

// What a checked record decompresses to: the vertex count, the channels (VertexData mask bits:
// position, normal, colour, first and second UV, tangent), the index count, the bind poses and
// whether it has skin (then one skin record per vertex).
struct CompressedMeshShape
{
    uint32_t vertexCount = 0;
    uint32_t channelMask = 0;
    uint32_t indexCount = 0;
    uint32_t bindPoseCount = 0;
    bool hasSkin = false;
};

// Checks a record read from outside before anything is decompressed: every bit size at most 32
// and every byte array long enough for its items; positions in threes and at most 65536 vertices;
// UVs, normals, tangents, their signs and colours one (or two) per vertex or none; the weight
// walk within the vertex count and taking every bone index; bind poses in sixteens; every index
// below the vertex count; the index and bind-pose counts within the bounds above. True with the shape filled, or false with the reason (the shape then empty).
bool CheckCompressedMesh(const CompressedMesh& compressed, CompressedMeshShape& shape, std::string& reason);

// Where DecompressMeshInto writes: channel layouts as in MeshCompressionSource; indices hold
// shape.indexCount values, bindPoses 16 floats per bind pose. Every channel of the shape's mask,
// the skin when the shape has it, and the arrays of non-zero counts must be given.
struct MeshDecompressionTarget
{
    WritableStridedChannel positions;
    WritableStridedChannel normals;
    WritableStridedChannel tangents;
    WritableStridedChannel uv0;
    WritableStridedChannel uv1;
    WritableStridedChannel colors;
    WritableStridedChannel skin;
    uint16_t* indices = nullptr;
    float* bindPoses = nullptr;
};

// Rebuilds the mesh from a record that CheckCompressedMesh accepted with this shape.
void DecompressMeshInto(const CompressedMesh& compressed, const CompressedMeshShape& shape,
                        const MeshDecompressionTarget& target);

// A mesh over plain arrays: the channels are one per vertex or empty (positions give the count).
struct MeshArrays
{
    struct Tangent
    {
        float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    };
    // The layout of a mesh's skin record.
    struct Influence
    {
        float weight[4] = {};
        int32_t boneIndex[4] = {};
    };

    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Tangent> tangents;
    std::vector<Vector2f> uv0;
    std::vector<Vector2f> uv1;
    std::vector<uint32_t> colors;
    std::vector<Influence> skin;
    std::vector<Matrix4x4f> bindPoses;
    std::vector<uint16_t> indices;

    // Views of the arrays (an array of another length than positions counts as absent).
    MeshCompressionSource Source() const;
    void Clear();
};

void CompressMesh(CompressedMesh& compressed, const MeshArrays& mesh, int level, int instanceID = 0);
// Checks and decompresses into mesh. A damaged record is reported (naming instanceID) and leaves
// the mesh empty; false then.
bool DecompressMesh(const CompressedMesh& compressed, MeshArrays& mesh, int instanceID = 0);
