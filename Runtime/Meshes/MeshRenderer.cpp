#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/BatchRenderer.h"

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererMesh) {}

void MeshRenderer::UpdateTransformInfo()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    Matrix4x4f matrix = Matrix4x4f::identity();
    if (transform != nullptr)
        matrix = transform->GetLocalToWorldMatrix();
    float scale = 1.0f;
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.transformType = ComputeTransformTypeAndScale(matrix, scale);
    m_TransformInfo.invScale = scale != 0.0f ? 1.0f / scale : 1.0f;
    Mesh* mesh = GetCachedMesh();
    m_TransformInfo.localAABB = mesh != nullptr ? mesh->GetLocalAABB() : AABB::ZeroAABB;
    TransformAABB(m_TransformInfo.localAABB, matrix, m_TransformInfo.worldAABB);
    // Culling never shows such a renderer; say so once each time its bounds stop being finite.
    const bool finite = IsFinite(m_TransformInfo.worldAABB);
    if (!finite && !m_ReportedNonFiniteBounds)
        ORVEL_WARNING_OBJECT(GetInstanceID(),
                             "Renderer '%s' has bounds that are not finite (a position or scale of NaN or infinity in its transform); it is not drawn until they are",
                             GetName());
    m_ReportedNonFiniteBounds = !finite;
}

void MeshRenderer::Render(int subsetIndex, const VertexChannelBindings& channels)
{
    Mesh* mesh = GetCachedMesh();
    if (mesh == nullptr)
        return;
    if (const MaterialPropertyBlockView* block = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*block);
    DrawMeshWithChannelBindings(channels, *mesh, subsetIndex);
}

void MeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // The mesh first: the Renderer part registers with the bounds of this mesh.
    Mesh* mesh = m_Mesh.Get();
    m_CachedMeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    Super::AwakeAfterLoad(mode);
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    Mesh* resolved = m_Mesh.Get();
    m_CachedMeshID = resolved != nullptr ? resolved->GetInstanceID() : 0;
    // The bounds follow the mesh; a registered renderer refreshes its node.
    SetBoundsDirty();
    RefreshSceneNode();
}

Mesh* MeshRenderer::GetCachedMesh() const { return m_CachedMeshID != 0 ? PPtr<Mesh>::Dereference(m_CachedMeshID) : nullptr; }

void MeshRenderer::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(MeshRenderer), &ProduceObjectOfClass<MeshRenderer>,
                              false);
    SetBatchMultiDraw(kRendererMesh, &MeshRenderer::RenderMultiple);
}

void MeshRenderer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
}
