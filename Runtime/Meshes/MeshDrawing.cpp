#include "Runtime/Meshes/MeshDrawing.h"

#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
MeshVertexBufferSource g_VertexBufferSource = nullptr;
} // namespace

void SetMeshVertexBufferSource(MeshVertexBufferSource source) { g_VertexBufferSource = source; }

MeshVertexBufferSource GetMeshVertexBufferSource() { return g_VertexBufferSource; }

void DrawVBOSubMesh(VBO& vbo, const Mesh& mesh, const VertexChannelBindings& channels, int subMeshIndex)
{
    const size_t count = mesh.GetSubMeshCount();
    if (count == 0)
        return;
    size_t index = subMeshIndex < 0 ? 0 : static_cast<size_t>(subMeshIndex);
    if (index >= count)
        index = count - 1;
    const SubMesh& subMesh = mesh.GetSubMesh(index);
    vbo.DrawVBO(channels, subMesh.firstByte, subMesh.indexCount, subMesh.topology, subMesh.firstVertex,
                subMesh.vertexCount);
}

void DrawMeshWithChannelBindings(const VertexChannelBindings& channels, Mesh& mesh, int subMeshIndex)
{
    if (g_VertexBufferSource == nullptr)
        return;
    VBO* vbo = g_VertexBufferSource(mesh, channels.GetChannelMask());
    if (vbo == nullptr)
        return;
    DrawVBOSubMesh(*vbo, mesh, channels, subMeshIndex);
}
