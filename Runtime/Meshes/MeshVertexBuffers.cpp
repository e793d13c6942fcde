#include "Runtime/Meshes/MeshVertexBuffers.h"

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>
#include <unordered_map>

namespace
{
struct MeshBuffer
{
    VBO* vbo = nullptr;
    uint64_t digest = 0;
};

// By the mesh's instance id; the device the buffers were made on.
std::unordered_map<int, MeshBuffer> s_Buffers;
GfxDevice* s_BufferDevice = nullptr;

uint64_t Digest(uint64_t hash, const void* bytes, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

uint64_t DigestMesh(Mesh& mesh, const VertexData& vertices)
{
    uint64_t hash = 14695981039346656037ull;
    hash = Digest(hash, &vertices.vertexCount, sizeof(vertices.vertexCount));
    hash = Digest(hash, vertices.data, vertices.dataSize);
    hash = Digest(hash, mesh.GetIndexData(), mesh.GetTotalIndexCount() * 2);
    return hash;
}

void DeleteBuffersOfDestroyedMeshes()
{
    for (auto it = s_Buffers.begin(); it != s_Buffers.end();)
    {
        if (Object::IDToPointer(it->first) == nullptr)
        {
            s_BufferDevice->DeleteVBO(it->second.vbo);
            it = s_Buffers.erase(it);
        }
        else
            ++it;
    }
}

VBO* GetMeshVertexBuffer(Mesh& mesh, uint32_t /*channelMask*/)
{
    if (!IsGfxDevice() || mesh.GetVertexCount() == 0)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    if (s_BufferDevice != &device)
    {
        // Buffers of another device cannot be drawn here (nor deleted: that device made them).
        s_Buffers.clear();
        s_BufferDevice = &device;
    }
    DeleteBuffersOfDestroyedMeshes();
    const VertexData& vertices = mesh.GetInterleavedVertexData();
    const uint64_t digest = DigestMesh(mesh, vertices);
    MeshBuffer& buffer = s_Buffers[mesh.GetInstanceID()];
    if (buffer.vbo != nullptr && buffer.digest == digest)
        return buffer.vbo;
    if (buffer.vbo == nullptr)
    {
        buffer.vbo = device.CreateVBO();
        if (buffer.vbo == nullptr)
        {
            s_Buffers.erase(mesh.GetInstanceID());
            return nullptr;
        }
        buffer.vbo->SetVertexStreamMode(0, kStreamModeStatic);
        buffer.vbo->SetIndicesDynamic(false);
    }
    buffer.vbo->UpdateVertexData(vertices);
    IndexBufferData indices;
    indices.indices = mesh.GetIndexData();
    indices.count = static_cast<int>(mesh.GetTotalIndexCount());
    buffer.vbo->UpdateIndexData(indices);
    buffer.digest = digest;
    return buffer.vbo;
}
} // namespace

void InstallMeshVertexBuffers() { SetMeshVertexBufferSource(&GetMeshVertexBuffer); }

void ReleaseMeshVertexBuffers()
{
    if (GetMeshVertexBufferSource() == &GetMeshVertexBuffer)
        SetMeshVertexBufferSource(nullptr);
    if (s_BufferDevice != nullptr && IsGfxDevice() && &GetGfxDevice() == s_BufferDevice)
        for (auto& entry : s_Buffers)
            s_BufferDevice->DeleteVBO(entry.second.vbo);
    s_Buffers.clear();
    s_BufferDevice = nullptr;
}

int GetMeshVertexBufferCount() { return static_cast<int>(s_Buffers.size()); }
