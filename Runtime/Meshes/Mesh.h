#pragma once
// Mesh (class id 43, base NamedObject): the geometry asset. Vertex positions, normals and texture
// coordinates, a 16-bit index buffer cut into sub-meshes, and the bounds of the vertices.
//
// What exists so far is the mesh as the primitives, colliders and data builder need it: plain
// float channels (no packed vertex streams, compression, skin or blend shapes yet), set and read
// from code, and a stored form:
//   m_Name; "m_SubMeshes" (vector of SubMesh, meta flags 1); "m_IndexBuffer" (vector of UInt8, the
//   16-bit indices as raw bytes, aligned); "m_Vertices", "m_Normals" (vector of Vector3f); "m_UV"
//   (vector of Vector2f); "m_LocalAABB" (AABB); "m_MeshUsageFlags" (int).
// The stored vertex channels are the least form: the packed vertex data of the full mesh replaces
// them when the mesh subsystem grows it.
//
// The objects that use the mesh (ObjectUserList, ImageFilters.h) are told after every change of its
// vertex channels, indices, sub-meshes or bounds (changed) and when it goes (deleted).
//
// Indices are 16-bit: at most 65536 vertices can be referenced. The sub-meshes' index ranges
// follow each other without gaps (firstByte(i + 1) = firstByte(i) + 2 x indexCount(i)).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Rendering/ImageFilters.h"

enum MeshTopology : int
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};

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

class Mesh : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Mesh, NamedObject)
    static constexpr size_t kMaxVertexCount = 65536;

    Mesh(MemoryLabel label, ObjectCreationMode mode);
    // Tells the registered function (the device vertex buffers, MeshVertexBuffers.h) and every
    // user that the mesh goes.
    ~Mesh() override;
    using DestroyedFunction = void (*)(const Mesh& mesh);
    static void SetDestroyedFunction(DestroyedFunction function);

    bool IsClassQueryFlagSet() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()

    // Replaces the positions; false (reported, nothing changed) for more than 65536 vertices.
    // Normals and texture coordinates of another length are dropped. Recomputes the bounds.
    bool SetVertices(const std::vector<Vector3f>& vertices);
    // Empty clears the channel; otherwise false (reported, nothing changed) unless one per vertex.
    bool SetNormals(const std::vector<Vector3f>& normals);
    bool SetUV(const std::vector<Vector2f>& uv);
    // Replaces all sub-meshes by one triangle list of the indices; false (reported, nothing
    // changed) when the count is not a multiple of 3 or an index names no vertex.
    bool SetTriangles(const std::vector<uint16_t>& indices);

    const std::vector<Vector3f>& GetVertices() const { return m_Vertices; }
    const std::vector<Vector3f>& GetNormals() const { return m_Normals; }
    const std::vector<Vector2f>& GetUV() const { return m_UV; }
    size_t GetVertexCount() const { return m_Vertices.size(); }
    size_t GetSubMeshCount() const { return m_SubMeshes.size(); }
    const SubMesh& GetSubMesh(size_t index) const { return m_SubMeshes[index]; }
    // Bytes of the index buffer / 2.
    size_t GetTotalIndexCount() const { return m_IndexBuffer.size() / 2; }
    // All indices of all sub-meshes, in order.
    std::vector<uint16_t> GetIndices() const;
    // The primitives of every sub-mesh by its topology: triangles n/3, strip n-2, quads (n/4)x2,
    // lines n/2, line strip n-1, points n (integer divisions, not clamped).
    int GetPrimitiveCount() const;

    // The vertex channels the mesh has (position with any vertices, normal and first texture
    // coordinate when stored), as a VertexData channel mask.
    uint32_t GetAvailableChannels() const;
    // The vertices interleaved in one stream (float3 position, float3 normal, float2 texture
    // coordinate, as available), the form dynamic batching reads. Built on first use after a
    // change of the vertices, normals or texture coordinates; the view stays valid until then.
    const VertexData& GetInterleavedVertexData();
    uint32_t GetContentVersion() const { return m_ContentVersion; }
    // The 16-bit indices of all sub-meshes as bytes (a sub-mesh's firstByte is its offset).
    const uint8_t* GetIndexData() const { return m_IndexBuffer.data(); }

    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    // The bounds of all vertices, and of each sub-mesh's vertices; the users are told.
    void RecalculateBounds();

    // The objects told of changes (a node leaves by being unlinked or destroyed).
    void AddObjectUser(ObjectUserListNode& node) { m_ObjectUsers.Add(node); }
    ObjectUserList& GetObjectUsers() { return m_ObjectUsers; }
    bool GetIsReadable() const { return m_IsReadable; }
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }

private:
    std::vector<SubMesh> m_SubMeshes;
    std::vector<uint8_t> m_IndexBuffer;
    std::vector<Vector3f> m_Vertices;
    std::vector<Vector3f> m_Normals;
    std::vector<Vector2f> m_UV;
    AABB m_LocalAABB;
    int m_MeshUsageFlags = 0;
    bool m_IsReadable = true;
    bool m_InterleavedDirty = true;
    void MarkContentChanged();
    void ComputeBounds();
    void NotifyUsersChanged() { NotifyObjectUsers(m_ObjectUsers, kObjectUserChanged); }
    ObjectUserList m_ObjectUsers;
    // Raised by every change of vertices, normals, UVs or indices (and by a read), so that copies
    // made from the data (the device vertex buffer) know when to refresh.
    uint32_t m_ContentVersion = 0;
    std::vector<uint8_t> m_InterleavedBytes;
    VertexData m_InterleavedView;
};
