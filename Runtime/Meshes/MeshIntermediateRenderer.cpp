/*
 * Queues single draws of a sub-mesh and carries them out when the renderer list is drawn.
 * AddMeshIntermediateRenderer picks the list, allocates from the shared pool, initialises the
 * renderer and then adds it. Only the mesh's instance id is kept, and Render resolves it again at
 * draw time.
 */
#include "Runtime/Meshes/MeshIntermediateRenderer.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/IntermediateRendererPool.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/RendererScene.h"

namespace
{
// Blocks are sized for exactly this class, so a derived class with more fields would ask for more
// than one block holds.
IntermediateRendererPool s_MeshPool("MeshIntermediateRenderer", static_cast<int>(sizeof(MeshIntermediateRenderer)));
} // namespace

// Because this is noexcept, a new expression tests the result and skips the constructor on null,
// which is what makes the null check in AddMeshIntermediateRenderer work.
void* MeshIntermediateRenderer::operator new(size_t size) noexcept { return s_MeshPool.Allocate(size); }

void MeshIntermediateRenderer::operator delete(void* block) noexcept { s_MeshPool.Deallocate(block); }

int MeshIntermediateRenderer::GetPoolBlocksPerBubble() { return s_MeshPool.GetBlocksPerBubble(); }

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                          PPtr<Material> material, int layer, bool castShadows, bool receiveShadows,
                                          int subMeshIndex)
{
    m_MeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    m_SubMeshIndex = subMeshIndex;
    // With three sub-meshes, -1 and 3 both become 0 while 2 stays. Without a mesh there is no
    // count to test against, so the index is kept as given.
    if (mesh != nullptr && (subMeshIndex < 0 || static_cast<size_t>(subMeshIndex) >= mesh->GetSubMeshCount()))
        m_SubMeshIndex = 0;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, castShadows, receiveShadows);
}

Mesh* MeshIntermediateRenderer::GetMesh() const
{
    return m_MeshID != 0 ? PPtr<Mesh>::Dereference(m_MeshID) : nullptr;
}

void MeshIntermediateRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& channels)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    if (const MaterialPropertyBlockView* block = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*block);
    DrawMeshWithChannelBindings(channels, *mesh, m_SubMeshIndex);
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material,
                                                      int layer, bool castShadows, bool receiveShadows,
                                                      int subMeshIndex, IntermediateRenderers* cameraRenderers)
{
    IntermediateRenderers* list = cameraRenderers;
    if (list == nullptr)
    {
        RendererScene* scene = GetRendererScene();
        // Tested before anything is allocated, so this early return has nothing to free.
        if (scene == nullptr)
            return nullptr;
        list = &scene->GetIntermediateRenderers();
    }
    // A null mesh still yields a queued renderer, with zero bounds, whose Render draws nothing.
    const AABB localBounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB::ZeroAABB;
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->Initialize(matrix, mesh, localBounds, material, layer, castShadows, receiveShadows, subMeshIndex);
    // The layer is read back from the renderer, so Initialize has to come first. The returned
    // pointer is good only until the list is cleared.
    list->Add(renderer, renderer->GetLayer());
    return renderer;
}
