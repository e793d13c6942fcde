#include "Runtime/Meshes/MeshVertexBuffers.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"

namespace
{
VBO* GetMeshVertexBuffer(Mesh& mesh, uint32_t channelMask) { return mesh.GetDeviceBuffer(channelMask); }
} // namespace

void InstallMeshVertexBuffers() { SetMeshVertexBufferSource(&GetMeshVertexBuffer); }

void ReleaseMeshVertexBuffers()
{
    if (GetMeshVertexBufferSource() == &GetMeshVertexBuffer)
        SetMeshVertexBufferSource(nullptr);
    Mesh::DeleteAllDeviceBuffers();
}

int GetMeshVertexBufferCount() { return Mesh::GetDeviceBufferCount(); }
