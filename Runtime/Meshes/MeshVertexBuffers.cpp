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
    uint32_t version = 0; // the mesh's content version uploaded
};

// By mesh (a mesh forgets its buffer when it is destroyed, so no entry outlives its mesh); the device the buffers were made on.
std::unordered_map<const Mesh*, MeshBuffer> s_Buffers;
GfxDevice* s_BufferDevice = nullptr;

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
    MeshBuffer& buffer = s_Buffers[&mesh];
    if (buffer.vbo != nullptr && buffer.version == mesh.GetContentVersion())
        return buffer.vbo;
    const VertexData& vertices = mesh.GetInterleavedVertexData();
    if (buffer.vbo == nullptr)
    {
        buffer.vbo = device.CreateVBO();
        if (buffer.vbo == nullptr)
        {
            s_Buffers.erase(&mesh);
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
    buffer.version = mesh.GetContentVersion();
    return buffer.vbo;
}
} // namespace

void ForgetMeshVertexBuffer(const Mesh& mesh)
{
    const auto found = s_Buffers.find(&mesh);
    if (found == s_Buffers.end())
        return;
    if (s_BufferDevice != nullptr && IsGfxDevice() && &GetGfxDevice() == s_BufferDevice)
        s_BufferDevice->DeleteVBO(found->second.vbo);
    s_Buffers.erase(found);
}

void InstallMeshVertexBuffers()
{
    SetMeshVertexBufferSource(&GetMeshVertexBuffer);
    Mesh::SetDestroyedFunction(&ForgetMeshVertexBuffer);
}

void ReleaseMeshVertexBuffers()
{
    if (GetMeshVertexBufferSource() == &GetMeshVertexBuffer)
    {
        SetMeshVertexBufferSource(nullptr);
        Mesh::SetDestroyedFunction(nullptr);
    }
    if (s_BufferDevice != nullptr && IsGfxDevice() && &GetGfxDevice() == s_BufferDevice)
        for (auto& entry : s_Buffers)
            s_BufferDevice->DeleteVBO(entry.second.vbo);
    s_Buffers.clear();
    s_BufferDevice = nullptr;
}

int GetMeshVertexBufferCount() { return static_cast<int>(s_Buffers.size()); }
