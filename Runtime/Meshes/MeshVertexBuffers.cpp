/*
 * Connects the mesh draws to the buffer each mesh owns by registering a forwarding function, and
 * on release unregisters it before the buffers are deleted.
 */
#include "Runtime/Meshes/MeshVertexBuffers.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

namespace
{
VBO* GetMeshVertexBuffer(Mesh& mesh, uint32_t channelMask) { return mesh.GetDeviceBuffer(channelMask); }
} // namespace

void InstallMeshVertexBuffers() { SetMeshVertexBufferSource(&GetMeshVertexBuffer); }

void ReleaseMeshVertexBuffers()
{
    // A source registered by other code stays in place.
    if (GetMeshVertexBufferSource() == &GetMeshVertexBuffer)
        SetMeshVertexBufferSource(nullptr);
    Mesh::DeleteAllDeviceBuffers();
    // The skinned renderers' own buffers go with the device too.
    SkinnedMeshRenderer::DeleteAllDeviceResources();
}

int GetMeshVertexBufferCount() { return Mesh::GetDeviceBufferCount(); }
