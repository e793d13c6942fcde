#pragma once
// Mesh (class id 43, base NamedObject): the geometry asset. Its vertex data (channels in
// interleaved streams, VertexData.h), a 16-bit index buffer cut into sub-meshes, bone influences
// and bind poses for skinning, blend-shape deltas, bounds, and the settings that decide how it is
// laid out, uploaded and kept in memory.
//
// Lifecycle: made empty (one empty sub-mesh, readable, both dirty flags set), filled by the read
// pass or by the setters, awakened once after loading (AwakeAfterLoad uploads it and gives it its
// mesh id from a free list: 1, 2, ... and the last released first), drawn through GetDeviceBuffer,
// then released (ReleaseResources: the users are told, the device buffer and the id go back) and
// destroyed.
//
// Users: components link a MeshUserNode (AddUserNode) and receive the built-in messages
// "OnDidModifyMesh", "OnDidModifyMeshBounds" and "OnDidModifyMeshDelete" with the mesh as data;
// the objects on the object-user list (ObjectUserList, ObjectLinkList.h) are told "changed" after
// every bounds change and "deleted" when the mesh releases its resources.
//
// Indices are 16-bit: at most 65536 vertices can be referenced. SetVertices refuses 65536 and
// more; a stored mesh with more than 65536 vertices is refused when read. The sub-meshes' index
// ranges follow each other without gaps (firstByte(i + 1) = firstByte(i) + 2 × indexCount(i)).
//
// Stored form (every pass, layout version 8): m_Name; m_SubMeshes; m_Shapes; m_BindPose (matrices
// row by row); m_BoneNameHashes; m_RootBoneNameHash; m_MeshCompression, m_StreamCompression,
// m_IsReadable, m_KeepVertices, m_KeepIndices, aligned; m_IndexBuffer (aligned); m_Skin;
// m_VertexData, aligned; m_CompressedMesh; m_LocalAABB; m_MeshUsageFlags. A read record whose
// vertex data, sub-mesh ranges, indices, skin or blend-shape ranges do not fit is reported and
// leaves the mesh without geometry (nothing drawn, nothing skinned).
//
// Physics: the mesh keeps the physics meshes cooked from it for the colliders that share them
// (MeshPhysicsCache.h): cooked on request, or on the loading thread after a read when
// m_MeshUsageFlags asks (PrepareLoadedData), marked stale by position and index changes, released
// with the mesh's resources.
//
// Main thread only (but PrepareLoadedData); skinning jobs read a mesh only while the main thread
// waits for them.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/BoneInfluence.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/MeshLod.h"
#include "Runtime/Meshes/MeshPhysicsCache.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/ObjectLinkList.h"

class GfxDevice;
class VBO;
struct CombineInstance;
struct IndexBufferData;
struct MessageIdentifier;

enum MeshTopology : int
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};

// The primitives that n indices of a topology make: triangles n / 3, strip n − 2, quads
// (n / 4) × 2, lines n / 2, line strip n − 1, points n; 0 for other topologies (integer divisions,
// nothing clamped).
int GetMeshPrimitiveCount(int topology, int indexCount);

// Area-weighted vertex normals: every normal the sum of the (unnormalised) face normals
// (p1 - p0) x (p2 - p0) of the triangles that use the vertex, then normalised (a zero sum stays
// zero). Positions and normals are strided Vector3f arrays of vertexCount elements; a triangle with
// an index that names no vertex is skipped.
void CalculateVertexNormals(const uint8_t* positions, uint32_t positionStride, const int32_t* triangles, size_t vertexCount,
                            size_t triangleCount, uint8_t* normals, uint32_t normalStride);

struct SubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kMeshTopologyTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localAABB;

    static const char* GetTypeString() { return "SubMesh"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A tangent: direction x, y, z and the bitangent sign w.
struct MeshTangent
{
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const MeshTangent&) const = default;
};

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0; // the vertex the deltas move

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One frame: a range of BlendShapeData::vertices.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A named channel: a range of BlendShapeData::shapes.
struct MeshBlendShapeChannel
{
    std::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices = dynamic_array<BlendShapeVertex>(kMemDynamicArray);
    dynamic_array<MeshBlendShape> shapes = dynamic_array<MeshBlendShape>(kMemDynamicArray);
    std::vector<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights = dynamic_array<float>(kMemDynamicArray); // one per shape

    void Clear();
    // Every range lies inside its array and every vertex index below vertexCount.
    bool RangesValid(uint32_t vertexCount) const;

    static const char* GetTypeString() { return "BlendShapeData"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A component's link in a mesh's user list; the component owns it and unlinks it when it lets the
// mesh go (destroying it unlinks it too).
struct MeshUserNode
{
    explicit MeshUserNode(Object* component = nullptr) : owner(component) {}
    ~MeshUserNode() { Unlink(); }
    MeshUserNode(const MeshUserNode&) = delete;
    MeshUserNode& operator=(const MeshUserNode&) = delete;
    bool IsInList() const { return previous != nullptr; }
    void Unlink();

    MeshUserNode* previous = nullptr;
    MeshUserNode* next = nullptr;
    Object* owner = nullptr;
};

class Mesh : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Mesh, NamedObject)
    // The most vertices SetVertices takes (exclusive) and a stored mesh may hold (inclusive).
    static constexpr uint32_t kMaxVertexCount = 65536;

    Mesh(MemoryLabel label, ObjectCreationMode mode);
    ~Mesh() override;

    bool IsClassQueryFlagSet() const override { return true; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    DECLARE_OBJECT_SERIALIZE()

    // ---- Editing (MeshEditing.cpp) ----------------------------------------------------------------
    // A setter checks its arguments first, in a fixed order; a bad one is reported as an error
    // (no context object) and changes nothing. While the stream compression is set, the vertex
    // setters and RecalculateNormals do nothing at all (compressed formats are never produced).

    // Replaces the positions. 65536 or more vertices are refused ("Mesh.vertices is too large.
    // ..."), and so are fewer vertices than the indices reference ("Mesh.vertices is too small.
    // ..."). Growing a mesh that had vertices fills the other channels of the new vertices with
    // their defaults (FillDefaultChannelValues). The bounds are recomputed (and the users told)
    // only when the vertex count changed.
    bool SetVertices(const Vector3f* positions, size_t count);
    bool SetVertices(const std::vector<Vector3f>& positions) { return SetVertices(positions.data(), positions.size()); }
    // Channel setters: a null array or a count of 0 removes the channel; otherwise the count must
    // be the vertex count ("Mesh.<name> is out of bounds. ..."). The bounds are not touched.
    bool SetNormals(const Vector3f* normals, size_t count);
    bool SetNormals(const std::vector<Vector3f>& normals) { return SetNormals(normals.data(), normals.size()); }
    bool SetTangents(const MeshTangent* tangents, size_t count);
    bool SetTangents(const std::vector<MeshTangent>& tangents) { return SetTangents(tangents.data(), tangents.size()); }
    // Index 0 the first texture coordinates ("uv"), 1 the second ("uv2").
    bool SetUv(int index, const Vector2f* uvs, size_t count);
    bool SetUV(const std::vector<Vector2f>& uv) { return SetUv(0, uv.data(), uv.size()); }
    bool SetUV2(const std::vector<Vector2f>& uv) { return SetUv(1, uv.data(), uv.size()); }
    // Each component is clamped to [0, 1] (NaN to 0) and stored as the byte c × 255 + 0.5.
    bool SetColors(const ColorRGBAf* colors, size_t count);
    bool SetColors(const std::vector<ColorRGBAf>& colors) { return SetColors(colors.data(), colors.size()); }
    bool SetColors32(const ColorRGBA32* colors, size_t count);
    bool SetColors32(const std::vector<ColorRGBA32>& colors) { return SetColors32(colors.data(), colors.size()); }
    // Area-weighted normals of the triangles of every sub-mesh, normalised (a vertex that no
    // triangle reaches gets (0, 0, 0)); adds the normal channel when it is missing.
    void RecalculateNormals();

    // Flags of SetIndicesWithFlags.
    enum SetIndicesFlags : int
    {
        kIndicesAre16Bit = 1,      // the input is uint16_t, else int32_t
        kIndicesDropPhysics = 4,   // also mark the physics-shape cache stale
        kIndicesDontWrite = 8,     // no null or range check and no copy: the caller writes the
                                   // indices itself (GetSubMeshBuffer16)
        kIndicesWholeMeshRange = 16, // the sub-mesh takes the whole vertex range and the mesh's
                                     // bounds, sparing the index scan
    };
    // Sets one sub-mesh's indices and topology, moving the later sub-meshes' ranges so that they
    // stay packed. Refused, in this order: null indices with a count; a sub-mesh index not below
    // the sub-mesh count; a triangle count not a multiple of 3; an index not below the vertex
    // count (32-bit input is truncated to 16 bits after that check).
    bool SetIndicesWithFlags(const void* indices, size_t count, int subMesh, int topology, int flags);
    bool SetIndices(const int32_t* indices, size_t count, int subMesh, int topology)
    {
        return SetIndicesWithFlags(indices, count, subMesh, topology, kIndicesDropPhysics);
    }
    bool SetIndices(int subMesh, const std::vector<uint16_t>& indices, int topology)
    {
        return SetIndicesWithFlags(indices.data(), indices.size(), subMesh, topology, kIndicesAre16Bit | kIndicesDropPhysics);
    }
    // One sub-mesh of triangles: the checks of SetIndicesWithFlags come first, then the sub-mesh
    // count becomes 1.
    bool SetTriangles(const std::vector<uint16_t>& indices);
    bool SetTriangles(const int32_t* indices, size_t count);
    // Triangles read back as a list: strips expanded, quads split in two (trailing indices
    // ignored); a lines, line-strip or points sub-mesh is reported and gives nothing. Append
    // leaves the output as it was for a sub-mesh index out of range (reported); the others clear
    // it first. GetTriangles gathers every sub-mesh in order.
    void GetTriangles(std::vector<int32_t>& out) const;
    void GetSubMeshTriangles(std::vector<int32_t>& out, int subMesh) const;
    void AppendTriangles(std::vector<int32_t>& out, int subMesh) const;
    // The sub-mesh's indices as stored, in its own topology.
    void GetIndices(std::vector<int32_t>& out, int subMesh) const;
    // 0 empties the index buffer; fewer cuts it after the last kept sub-mesh; more appends empty
    // sub-meshes at its end and recomputes the bounds.
    void SetSubMeshCount(size_t count);
    // Empty (count 0) removes the skin; otherwise one per vertex ("Mesh.boneWeights is out of
    // bounds. ..."). The streams layout follows whether there is skin.
    bool SetBoneWeights(const BoneInfluence* influences, size_t count);
    bool SetBoneWeights(const std::vector<BoneInfluence>& influences) { return SetBoneWeights(influences.data(), influences.size()); }
    // Exactly these matrices; nothing is marked or sent.
    void SetBindposes(const Matrix4x4f* matrices, size_t count);
    void SetBindposes(const std::vector<Matrix4x4f>& matrices) { SetBindposes(matrices.data(), matrices.size()); }
    void SetBoneNameHashes(const std::vector<uint32_t>& hashes, uint32_t rootHash);
    void SetBlendShapes(const BlendShapeData& shapes);
    // Vertices, indices, skin and blend shapes gone; one empty sub-mesh. keepVertexLayout keeps
    // the channels and layout at 0 vertices, else no channel is left. Bind poses, bone names,
    // bounds, the compression settings and the device buffer stay.
    void Clear(bool keepVertexLayout = true);

    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetStreamCompression(uint8_t selector) { m_StreamCompression = selector; }
    uint8_t GetStreamCompression() const { return m_StreamCompression; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    void SetMeshUsageFlags(int flags) { m_MeshUsageFlags = flags; }

    // Re-lays the vertex data out with the mesh's layouts (GetStreamsLayout, GetChannelsLayout)
    // for the count and channels when any of them differs, keeping what survives (new vertices and
    // channels zero; a skin follows the new count with zero records); false when the layout is
    // refused. addedChannels, when given, receives the channels that were not there before.
    // Formats are only ever expanded: a channel held as floats stays floats where the mesh's
    // layout asks for half or byte values.
    bool ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t* addedChannels = nullptr);
    bool ResizeVerticesWithLayout(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                                  const VertexChannelsLayout& channelsLayout, uint32_t* addedChannels = nullptr);
    // Re-lays the vertex data out for the current skin and blend shapes (they decide the streams
    // layout) and brings the colours into the device's order.
    void ApplyVertexLayout();
    // The vertex or index data changed by hand: the buffer is uploaded again and the users told
    // ("OnDidModifyMesh"); changed positions or indices also drop the bone bounds and mark the
    // physics-shape cache stale.
    void SetChannelsDirty(uint32_t changedChannels, bool indicesChanged);
    // Vertices first ... first + count - 1 of the channels in the mask: position, normal, uv and
    // tangent zero, colour opaque white, uv2 the vertex's uv when the mesh has uv (else zero).
    void FillDefaultChannelValues(uint32_t first, uint32_t count, uint32_t channels);

    // ---- Queries ---------------------------------------------------------------------------------
    std::vector<Vector3f> GetVertices() const;
    std::vector<Vector3f> GetNormals() const;
    std::vector<MeshTangent> GetTangents() const;
    std::vector<Vector2f> GetUV(int channel = 0) const;
    // The colours as stored, and as floats (each byte / 255).
    std::vector<ColorRGBA32> GetColors32() const;
    std::vector<ColorRGBAf> GetColors() const;
    // The elements a channel read gives: the vertex count when the channel has data (present,
    // with a vertex block), else 0.
    size_t GetChannelElementCount(int channel) const;
    // Writes GetChannelElementCount elements of elementSize bytes (floats; colours as 4 bytes):
    // each vertex's channel value, half and byte formats expanded to floats, bytes the channel
    // lacks zero. Nothing is written when the channel has no data.
    void CopyChannel(int channel, size_t elementSize, void* destination) const;
    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_VertexData.GetChannelMask(); }
    const VertexData& GetVertexData() const { return m_VertexData; }
    size_t GetSubMeshCount() const { return m_SubMeshes.size(); }
    const SubMesh& GetSubMesh(size_t index) const { return m_SubMeshes[index]; }
    // The sub-mesh's first index, or null when the index buffer is empty or its first byte lies
    // outside it.
    const uint16_t* GetSubMeshBuffer16(size_t index) const;
    uint16_t* GetSubMeshBuffer16(size_t index);
    // Bytes of the index buffer / 2.
    size_t GetTotalIndexCount() const { return m_IndexBuffer.size() / 2; }
    // All indices of all sub-meshes, in order.
    std::vector<uint16_t> GetIndices() const;
    // The 16-bit indices of all sub-meshes as bytes (a sub-mesh's firstByte is its offset).
    const uint8_t* GetIndexData() const { return m_IndexBuffer.data(); }
    // Sum over the sub-meshes of GetMeshPrimitiveCount.
    int GetPrimitiveCount() const;
    const dynamic_array<BoneInfluence>& GetSkin() const { return m_Skin; }
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_BindPose; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    const BlendShapeData& GetBlendShapes() const { return m_Shapes; }
    bool GetIsReadable() const { return m_IsReadable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    uint32_t GetMeshID() const { return m_MeshID; }

    // The skinned streams layout with bone influences or blend-shape channels, else the default.
    VertexStreamsLayout GetStreamsLayout() const;
    // Half or byte-normal channels by the stream compression (1, 2) where the device takes
    // half-float vertex attributes, else float channels.
    VertexChannelsLayout GetChannelsLayout() const;

    // ---- Bounds ----------------------------------------------------------------------------------
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetBounds(const AABB& bounds);
    // RecalculateBoundsInternal, then the users are told.
    void RecalculateBounds();
    // The bounds of all vertices and of their blend-shape deltas (records naming no vertex
    // skipped; zero without vertices), then each sub-mesh's box and vertex range from its indices
    // (blend shapes not included; zero without indices or for a range outside the index buffer).
    void RecalculateBoundsInternal();

    // ---- Device buffer ---------------------------------------------------------------------------
    // The mesh's buffer on the current device, brought up to date with at least these channels
    // (0 = position); null without a device or without indices.
    VBO* GetDeviceBuffer(uint32_t channels);
    void UpdateDeviceBuffer(uint32_t channels);
    // Fills another buffer with this mesh's vertices and indices; false without indices.
    bool FillDeviceBuffer(uint32_t channels, VBO& vbo);
    // The records handed to the device: uv2 read from uv where only uv exists.
    VertexBufferData GetVertexBufferDescription(uint32_t channels);
    IndexBufferData GetIndexBufferDescription() const;
    // Adds an opaque white colour channel when asked for colours the mesh lacks.
    void EnsureColorChannel(uint32_t channels);
    // Takes the current layouts and uploads; releases the CPU copies a non-readable mesh does not
    // keep (after markNoLongerReadable, the mesh is no longer readable).
    void UploadMeshData(bool markNoLongerReadable);
    void MarkDynamic() { m_Dynamic = true; }
    // The simplified index lists of a sub-mesh (MeshLod.h), made with the device buffer's index
    // data and made again when its indices or vertices change; null for a sub-mesh that has none
    // (small, not triangles, skinned, with blend shapes, dynamic, or no device buffer yet). They are
    // not stored: the device index buffer holds them after the sub-meshes' own indices.
    const SubMeshLods* GetSubMeshLods(size_t subMesh) const;
    // The device index buffer's bytes (the sub-meshes' indices, then the simplified lists): what
    // a draw of a list's firstByte reads.
    const uint8_t* GetDeviceIndexData() const;
    bool IsDynamic() const { return m_Dynamic; }
    // Handed to the device buffer when it is made.
    void SetBufferFlag(bool flag) { m_BufferFlag = flag; }
    uint32_t GetUploadedChannels() const { return m_UploadedChannels; }
    bool HasDeviceBuffer() const { return m_VBO != nullptr; }
    // Deletes the buffers of every mesh on the device that made them (before that device goes).
    static void DeleteAllDeviceBuffers();
    // The meshes that hold a device buffer.
    static int GetDeviceBufferCount();
    // A recorded draw of this mesh that a renderer obtained from the device.
    void SetDeviceDrawHandle(uintptr_t handle);
    void ReleaseDeviceDrawHandle();

    // ---- Users -----------------------------------------------------------------------------------
    void AddUserNode(MeshUserNode& node);
    void SendMessageToUsers(const MessageIdentifier& message);
    void AddObjectUser(ObjectUserListNode& node) { m_ObjectUsers.Add(node); }
    ObjectUserList& GetObjectUsers() { return m_ObjectUsers; }

    // ---- Lifecycle -------------------------------------------------------------------------------
    // Tells the users, drops the device buffer and returns the mesh id; true.
    bool ReleaseResources();
    // The mesh an owner component may modify (its own instance, made on first use).
    static Mesh* GetInstanceForOwner(Mesh* mesh, Object& owner);
    int GetOwner() const { return m_Owner; }
    void SetOwner(int instanceID) { m_Owner = instanceID; }
    // Makes this mesh a transformed copy of source (positions by the matrix, normals and tangents
    // by its inverse transpose, renormalised); bounds, bind poses and blend shapes stay.
    void AssignTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // ---- Combining (MeshCombiner.cpp) -------------------------------------------------------------
    // Makes target the combination of the inputs (MeshCombiner.h); problems are reported and an
    // error leaves the target untouched.
    static void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes,
                              bool useMatrices);

    // ---- Skin ------------------------------------------------------------------------------------
    // The influences for 4, 2 or 1 bones per vertex (cached); null without skin or for another n.
    const void* GetSkinForBonesPerVertex(int bones);
    int GetHighestBoneIndex();
    // Per bind pose, the bounds of the vertices it moves (in its bone's space); cached.
    const dynamic_array<MinMaxAABB>& GetBoneBounds();

    // Rewrites the colours in the order the device wants them.
    void MatchDeviceColorOrder();
    // Whether the device wants vertex colours in its alternative byte order.
    static bool DeviceWantsAlternativeColorOrder();

    // ---- Physics shapes --------------------------------------------------------------------------
    // The shared physics meshes of the mesh's untransformed vertices (MeshPhysicsCache.h); null
    // without a physics module or when cooking fails.
    PhysicsMeshHandle GetSharedTriangleShape();
    PhysicsMeshHandle GetSharedConvexShape();
    const MeshPhysicsCache& GetPhysicsCache() const { return m_PhysicsCache; }
    // The loading-thread step after a read: cooks the physics streams m_MeshUsageFlags asks for.
    void PrepareLoadedData();
    void AwakeAfterLoadThreaded() override;

private:
    // The compressed record's packing and unpacking (MeshCompressedTransfer.cpp).
    friend struct MeshCompressedRecordAccess;
    friend struct MeshCombineAccess;
    template <class TransferFunction>
    void TransferGeometry(TransferFunction& transfer, bool compressed);
    // After a read: the stored ranges checked; false (reported) leaves no geometry.
    bool ValidateLoadedGeometry();
    void ClearGeometry();
    void ClearSkinCaches();
    void NotifyBoundsChanged();
    // The sub-mesh's first index and count within the index buffer (count 0 for a range outside).
    size_t GetSubMeshIndexRange(const SubMesh& subMesh, const uint16_t*& first) const;
    void RecalculateSubMeshBounds(SubMesh& subMesh);
    // The argument checks of SetIndicesWithFlags, in their order, each failure reported.
    bool CheckIndices(const void* indices, size_t count, int subMesh, int topology, int flags, bool checkSubMesh = true) const;
    // The shared part of the channel setters: false when refused or ignored.
    bool SetChannel(int channel, const void* values, size_t elementSize, size_t count);
    void CopyIntoChannel(int channel, const void* values, size_t elementSize, size_t count);
    std::vector<uint8_t> ChannelBytes(int channel, size_t elementSize) const;
    void ForgetDeviceBuffer(bool deleteIt);
    // Makes the simplified lists again (or drops them) for the current indices and vertices.
    void RebuildLods();

    VertexData m_VertexData;
    MeshPhysicsCache m_PhysicsCache;
    uint8_t m_MeshCompression = 0;
    uint8_t m_StreamCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint32_t m_MeshID = 0;
    int m_MeshUsageFlags = 0;
    dynamic_array<uint8_t> m_IndexBuffer = dynamic_array<uint8_t>(kMemVertexData);
    dynamic_array<SubMesh> m_SubMeshes = dynamic_array<SubMesh>(kMemGeometry);
    // One entry per sub-mesh while any has simplified lists, else empty; the index buffer the
    // device gets (m_IndexBuffer, then the lists) while there are any.
    dynamic_array<SubMeshLods> m_SubMeshLods = dynamic_array<SubMeshLods>(kMemGeometry);
    dynamic_array<uint8_t> m_DeviceIndexBuffer = dynamic_array<uint8_t>(kMemVertexData);
    // How many times new vertices went to the device (up to 255): past kMeshLodMaxVertexUploads the
    // mesh gets no simplified lists.
    uint8_t m_VertexUploads = 0;
    dynamic_array<Matrix4x4f> m_BindPose;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash = 0;
    dynamic_array<MinMaxAABB> m_BoneBounds;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_Skin2;
    dynamic_array<int32_t> m_Skin1;
    int m_HighestBoneIndex = -1;
    AABB m_LocalAABB;
    MeshUserNode m_Users;  // the sentinel of the user list
    ObjectUserList m_ObjectUsers;
    uintptr_t m_DrawHandle = 0;
    bool m_DrawHandleSet = false;
    int m_Owner = 0;
    VBO* m_VBO = nullptr;
    GfxDevice* m_VBODevice = nullptr;
    uint32_t m_UploadedChannels = 0;
    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    bool m_Dynamic = false;
    bool m_BufferFlag = false;
    bool m_ColorsInDeviceOrder = false;
};

// The compressed record (field m_CompressedMesh) in each pass: with `compressed` set, the write
// pass packs the mesh at its compression level into the record and the read pass rebuilds the
// mesh's index buffer, vertex data, bind poses and skin from it; otherwise an empty record is
// moved. Returns false when a read record cannot be decoded (the caller reports it and leaves the
// mesh without geometry). Implemented by the mesh compression code (MeshCompressedTransfer.cpp).
template <class TransferFunction>
bool TransferCompressedMesh(TransferFunction& transfer, Mesh& mesh, bool compressed);
// Whether TransferCompressedMesh packs and unpacks meshes (true: a mesh with a compression level
// is stored compressed); while it could not, such meshes were stored plainly (at level 0).
bool IsMeshCompressionAvailable();
