/*
 * Turns a mesh, a set of channel bindings and a matrix into vertex-buffer draws. The matrix draws
 * swap the device's view and world matrices around the work, then pass through
 * DrawMeshWithChannelBindings, which asks the registered source for a buffer, and DrawVBOSubMesh,
 * which resolves the index range and issues the draw. The source is a file-wide pointer, so it has
 * to be set before a draw can show anything. The last part hands two mesh callbacks to the
 * deferred lighting loop, which knows its light volumes as plain objects.
 */
#include "Runtime/Meshes/MeshDrawing.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/LightVolumeMeshes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"

namespace
{
// Null until SetMeshVertexBufferSource runs; DrawMeshWithChannelBindings returns early while it
// is.
MeshVertexBufferSource g_VertexBufferSource = nullptr;
} // namespace

void SetMeshVertexBufferSource(MeshVertexBufferSource source) { g_VertexBufferSource = source; }

MeshVertexBufferSource GetMeshVertexBufferSource() { return g_VertexBufferSource; }

void GetSubMeshDrawRange(const Mesh& mesh, size_t subMesh, int lodLevel, uint32_t& firstByte, uint32_t& indexCount)
{
    const SubMesh& range = mesh.GetSubMesh(subMesh);
    firstByte = range.firstByte;
    indexCount = range.indexCount;
    const SubMeshLods* lods = lodLevel > 0 ? mesh.GetSubMeshLods(subMesh) : nullptr;
    if (lods == nullptr)
        return;
    // Level 0 is the full range, so simplified level 1 sits in levels[0]. With three levels, a
    // lodLevel of 5 becomes min(5, 3) - 1 = 2, the last entry. The subtraction relies on a
    // non-null lods holding at least one level.
    const MeshLodLevel& level = lods->levels[std::min(lodLevel, lods->count) - 1];
    firstByte = level.firstByte;
    indexCount = level.indexCount;
}

void DrawVBOSubMesh(VBO& vbo, const Mesh& mesh, const VertexChannelBindings& channels, int subMeshIndex, int lodLevel)
{
    const size_t count = mesh.GetSubMeshCount();
    if (count == 0)
        return;
    size_t index = subMeshIndex < 0 ? 0 : static_cast<size_t>(subMeshIndex);
    if (index >= count)
        index = count - 1;
    const SubMesh& subMesh = mesh.GetSubMesh(index);
    uint32_t firstByte = 0, indexCount = 0;
    GetSubMeshDrawRange(mesh, index, lodLevel, firstByte, indexCount);
    // Topology and vertex range come from the full sub-mesh even when a simplified list is drawn,
    // so that list has to share the topology and stay within the same vertices.
    vbo.DrawVBO(channels, firstByte, indexCount, subMesh.topology, subMesh.firstVertex, subMesh.vertexCount);
}

void DrawMeshWithChannelBindings(const VertexChannelBindings& channels, Mesh& mesh, int subMeshIndex, int lodLevel)
{
    if (g_VertexBufferSource == nullptr)
        return;
    VBO* vbo = g_VertexBufferSource(mesh, channels.GetChannelMask());
    if (vbo == nullptr)
        return;
    DrawVBOSubMesh(*vbo, mesh, channels, subMeshIndex, lodLevel);
}

void DrawMeshNow(const VertexChannelBindings& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex,
                 int transformType)
{
    GfxDevice& device = GetGfxDevice();
    float savedView[16];
    float savedWorld[16];
    // The values are copied instead of keeping the pointers, so the sets below cannot alter what
    // is put back at the end.
    std::memcpy(savedView, device.GetViewMatrix(), sizeof(savedView));
    std::memcpy(savedWorld, device.GetWorldMatrix(), sizeof(savedWorld));

    RenderManager* renderManager = GetRenderManagerPtr();
    if (Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr)
        device.SetViewMatrix(camera->GetWorldToCameraMatrix().GetPtr());
    SetWorldMatrixAndType(matrix, transformType);
    // Just -1 means every sub-mesh. Another negative value, such as -2, goes to the else branch
    // and is clamped to sub-mesh 0 by DrawVBOSubMesh.
    if (subMeshIndex == -1)
    {
        for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
            DrawMeshWithChannelBindings(channels, mesh, static_cast<int>(i));
    }
    else
    {
        DrawMeshWithChannelBindings(channels, mesh, subMeshIndex);
    }

    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void DrawMeshNowPositionRotation(const VertexChannelBindings& channels, Mesh& mesh, const Vector3f& position,
                                 const Quaternionf& rotation, int subMeshIndex)
{
    Matrix4x4f matrix;
    matrix.SetTRS(position, rotation, Vector3f(1, 1, 1));
    DrawMeshNow(channels, mesh, matrix, subMeshIndex, 0);
}

namespace
{
void DrawLightVolumeMesh(Object& object, const VertexChannelBindings& channels, const Matrix4x4f& matrix)
{
    // The class test is what makes the downcast below valid; an object of another class draws
    // nothing.
    if (object.GetClassID() != Mesh::kClassID)
        return;
    // Every sub-mesh; the volume's scale needs no normal normalisation.
    DrawMeshNow(channels, static_cast<Mesh&>(object), matrix, -1, 1);
}
} // namespace

float LightVolumeMeshEnclosedRadius(Object& object)
{
    if (object.GetClassID() != Mesh::kClassID)
        return 0.0f;
    const Mesh& mesh = static_cast<const Mesh&>(object);
    // All vertices and indices go to EnclosedSphereRadius in one call with no topology, so one
    // sub-mesh that is not a triangle list rules out the whole mesh.
    for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
        if (mesh.GetSubMesh(i).topology != kMeshTopologyTriangles)
            return 0.0f;
    return EnclosedSphereRadius(mesh.GetVertices(), mesh.GetIndices());
}

void RegisterLightVolumeMeshDrawing()
{
    PrePassMeshCalls calls;
    calls.drawMesh = &DrawLightVolumeMesh;
    calls.enclosedRadius = &LightVolumeMeshEnclosedRadius;
    SetPrePassMeshCalls(&calls);
}
