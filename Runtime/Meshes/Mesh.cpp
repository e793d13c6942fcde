#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
AABB BoundsOf(const std::vector<Vector3f>& vertices, const uint16_t* indices, size_t indexCount, bool allVertices)
{
    Vector3f lo(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::infinity());
    Vector3f hi = -lo;
    bool any = false;
    auto grow = [&](const Vector3f& v) {
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
        any = true;
    };
    if (allVertices)
    {
        for (const Vector3f& v : vertices)
            grow(v);
    }
    else
    {
        for (size_t i = 0; i < indexCount; ++i)
        {
            if (indices[i] < vertices.size())
                grow(vertices[indices[i]]);
        }
    }
    AABB box;
    if (any)
    {
        box.m_Center = (lo + hi) * 0.5f;
        box.m_Extent = (hi - lo) * 0.5f;
    }
    return box;
}
} // namespace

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

Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_SubMeshes(1) {}

template <class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A mesh holds no references.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(8);
    transfer.Transfer(m_SubMeshes, "m_SubMeshes", 1u);
    transfer.Transfer(m_IndexBuffer, "m_IndexBuffer", 1u);
    transfer.Align();
    transfer.Transfer(m_Vertices, "m_Vertices", 1u);
    transfer.Transfer(m_Normals, "m_Normals", 1u);
    transfer.Transfer(m_UV, "m_UV", 1u);
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", 1u);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", 1u);
    if constexpr (TransferFunction::IsReading())
    {
        MarkContentChanged();
        // Stored data is outside input: channels of the wrong length are dropped rather than
        // indexed past their end, and sub-meshes must lie inside the index buffer.
        if (m_Normals.size() != m_Vertices.size())
            m_Normals.clear();
        if (m_UV.size() != m_Vertices.size())
            m_UV.clear();
        if (m_IndexBuffer.size() % 2 != 0)
            m_IndexBuffer.pop_back();
        for (SubMesh& subMesh : m_SubMeshes)
        {
            const uint64_t end = uint64_t(subMesh.firstByte) + 2ull * subMesh.indexCount;
            if (end > m_IndexBuffer.size())
            {
                ORVEL_ERROR_OBJECT(GetInstanceID(),
                                   "Mesh '%s': a sub-mesh reaches past the index buffer; it is emptied", GetName());
                subMesh.firstByte = 0;
                subMesh.indexCount = 0;
            }
        }
        if (m_SubMeshes.empty())
            m_SubMeshes.resize(1);
        NotifyUsersChanged();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh)

namespace
{
Mesh::DestroyedFunction s_MeshDestroyed = nullptr;
}

void Mesh::SetDestroyedFunction(DestroyedFunction function)
{
    s_MeshDestroyed = function;
}

Mesh::~Mesh()
{
    if (s_MeshDestroyed != nullptr)
        s_MeshDestroyed(*this);
    NotifyObjectUsers(m_ObjectUsers, kObjectUserDeleted);
}

void Mesh::MarkContentChanged()
{
    m_InterleavedDirty = true;
    ++m_ContentVersion;
}

bool Mesh::SetVertices(const std::vector<Vector3f>& vertices)
{
    if (vertices.size() > kMaxVertexCount)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Mesh.vertices is too large. A mesh may not have more than %zu vertices.",
                           kMaxVertexCount);
        return false;
    }
    m_Vertices = vertices;
    MarkContentChanged();
    if (m_Normals.size() != m_Vertices.size())
        m_Normals.clear();
    if (m_UV.size() != m_Vertices.size())
        m_UV.clear();
    ComputeBounds();
    NotifyUsersChanged();
    return true;
}

bool Mesh::SetNormals(const std::vector<Vector3f>& normals)
{
    if (!normals.empty() && normals.size() != m_Vertices.size())
    {
        ORVEL_ERROR_OBJECT(
            GetInstanceID(),
            "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
        return false;
    }
    m_Normals = normals;
    MarkContentChanged();
    NotifyUsersChanged();
    return true;
}

bool Mesh::SetUV(const std::vector<Vector2f>& uv)
{
    if (!uv.empty() && uv.size() != m_Vertices.size())
    {
        ORVEL_ERROR_OBJECT(
            GetInstanceID(),
            "Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
        return false;
    }
    m_UV = uv;
    MarkContentChanged();
    NotifyUsersChanged();
    return true;
}

uint32_t Mesh::GetAvailableChannels() const
{
    if (m_Vertices.empty())
        return 0;
    uint32_t mask = kVertexMaskPosition;
    if (m_Normals.size() == m_Vertices.size())
        mask |= kVertexMaskNormal;
    if (m_UV.size() == m_Vertices.size())
        mask |= kVertexMaskTexCoord0;
    return mask;
}

const VertexData& Mesh::GetInterleavedVertexData()
{
    if (!m_InterleavedDirty)
        return m_InterleavedView;
    m_InterleavedDirty = false;
    m_InterleavedView = VertexData();
    const uint32_t mask = GetAvailableChannels();
    const uint32_t count = static_cast<uint32_t>(m_Vertices.size());
    m_InterleavedBytes.assign(BuildVertexLayout(m_InterleavedView, mask, count), 0);
    m_InterleavedView.data = m_InterleavedBytes.empty() ? nullptr : m_InterleavedBytes.data();
    if (m_InterleavedView.data == nullptr)
        return m_InterleavedView;
    const uint32_t stride = m_InterleavedView.streams[0].stride;
    uint8_t* position = GetChannelDataPointer(m_InterleavedView, kVertexChannelPosition);
    uint8_t* normal = GetChannelDataPointer(m_InterleavedView, kVertexChannelNormal);
    uint8_t* uv = GetChannelDataPointer(m_InterleavedView, kVertexChannelTexCoord0);
    for (uint32_t v = 0; v < count; ++v)
    {
        std::memcpy(position + size_t(v) * stride, &m_Vertices[v], 12);
        if (normal != nullptr)
            std::memcpy(normal + size_t(v) * stride, &m_Normals[v], 12);
        if (uv != nullptr)
            std::memcpy(uv + size_t(v) * stride, &m_UV[v], 8);
    }
    return m_InterleavedView;
}

bool Mesh::SetTriangles(const std::vector<uint16_t>& indices)
{
    if (indices.size() % 3 != 0)
    {
        ORVEL_ERROR_OBJECT(
            GetInstanceID(),
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    for (uint16_t index : indices)
    {
        if (index >= m_Vertices.size())
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(),
                               "Failed setting triangles. Some indices are referencing out of bounds vertices.");
            return false;
        }
    }
    m_IndexBuffer.resize(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(m_IndexBuffer.data(), indices.data(), m_IndexBuffer.size());
    MarkContentChanged();
    m_SubMeshes.assign(1, SubMesh());
    m_SubMeshes[0].indexCount = static_cast<uint32_t>(indices.size());
    m_SubMeshes[0].topology = kMeshTopologyTriangles;
    ComputeBounds();
    NotifyUsersChanged();
    return true;
}

std::vector<uint16_t> Mesh::GetIndices() const
{
    std::vector<uint16_t> indices(m_IndexBuffer.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), m_IndexBuffer.data(), indices.size() * 2);
    return indices;
}

int Mesh::GetPrimitiveCount() const
{
    int total = 0;
    for (const SubMesh& subMesh : m_SubMeshes)
    {
        const int n = static_cast<int>(subMesh.indexCount);
        switch (subMesh.topology)
        {
        case kMeshTopologyTriangles: total += n / 3; break;
        case kMeshTopologyTriangleStrip: total += n - 2; break;
        case kMeshTopologyQuads: total += (n / 4) * 2; break;
        case kMeshTopologyLines: total += n / 2; break;
        case kMeshTopologyLineStrip: total += n - 1; break;
        case kMeshTopologyPoints: total += n; break;
        default: break;
        }
    }
    return total;
}

void Mesh::RecalculateBounds()
{
    ComputeBounds();
    NotifyUsersChanged();
}

void Mesh::ComputeBounds()
{
    m_LocalAABB = BoundsOf(m_Vertices, nullptr, 0, true);
    const std::vector<uint16_t> indices = GetIndices();
    for (SubMesh& subMesh : m_SubMeshes)
    {
        const size_t first = subMesh.firstByte / 2;
        const size_t count = first <= indices.size() ? std::min<size_t>(subMesh.indexCount, indices.size() - first) : 0;
        const uint16_t* begin = indices.data() + std::min(first, indices.size());
        subMesh.localAABB = BoundsOf(m_Vertices, begin, count, false);
        if (count == 0)
        {
            subMesh.firstVertex = 0;
            subMesh.vertexCount = 0;
            continue;
        }
        const auto [lo, hi] = std::minmax_element(begin, begin + count);
        subMesh.firstVertex = *lo;
        subMesh.vertexCount = static_cast<uint32_t>(*hi - *lo + 1);
    }
}

void Mesh::RegisterClass()
{
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Mesh), &ProduceObjectOfClass<Mesh>, false);
}

void Mesh::RegisterClassID() { RegisterClassCallbacks(kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr); }
