#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Scene/GameObject.h"

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode) {}

void MeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    Mesh* mesh = m_Mesh.Get();
    m_CachedMeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    Mesh* resolved = m_Mesh.Get();
    m_CachedMeshID = resolved != nullptr ? resolved->GetInstanceID() : 0;
}

Mesh* MeshRenderer::GetCachedMesh() const { return m_CachedMeshID != 0 ? PPtr<Mesh>::Dereference(m_CachedMeshID) : nullptr; }

void MeshRenderer::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(MeshRenderer), &ProduceObjectOfClass<MeshRenderer>,
                              false);
}

void MeshRenderer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
}
