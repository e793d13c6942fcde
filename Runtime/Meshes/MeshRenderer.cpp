/*
 * Keeps a renderer in step with the mesh it draws and supplies its bounds and its draws. Changes
 * arrive through the setter, the awake or messages from mesh and transform, and mostly just set
 * dirty flags. The costly work waits: GetMeshForRendering decides at draw time whether a copy with
 * baked scale is needed, and UpdateLocalAABB recomputes the box when asked. Both reach the mesh
 * through the cached instance id, so that id has to be current before either runs.
 */
#include "Runtime/Meshes/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshLod.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/BatchRenderer.h"

namespace
{
// Hide flags of the private scaled copy: hidden, not saved.
constexpr int kScaledMeshHideFlags = 13;
constexpr float kScaleMatrixTolerance = 0.00001f;

// The tolerance is absolute and per element: 2.0 against 2.000005 counts as close, 2.0 against
// 2.001 does not.
bool MatricesClose(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (std::fabs(a.GetPtr()[i] - b.GetPtr()[i]) > kScaleMatrixTolerance)
            return false;
    }
    return true;
}

// These adapters can cast without a check because InitializeClass registers them under this
// class's id; the integer carried here is the mask of what changed in the transform.
void OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<MeshRenderer*>(receiver)->OnTransformChanged(data.GetInt());
}
void OnDidModifyMeshBoundsMessage(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshBoundsChanged();
}
void OnDidModifyMeshMessage(Object* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->OnMeshChanged(); }
void OnDidDeleteMeshMessage(Object* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->OnMeshDeleted(); }
} // namespace

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererMesh) {}

MeshRenderer::~MeshRenderer()
{
    FreeScaledMesh();
    // A node left on the mesh's user list would let later mesh messages reach a destroyed
    // renderer.
    m_MeshUserNode.Unlink();
}

void MeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    FreeScaledMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* resolved = m_Mesh.Get();
    const int id = resolved != nullptr ? resolved->GetInstanceID() : 0;
    // Assigning the same mesh again stops here, so subset indices and the scaled copy survive.
    // Going from no mesh (id 0) to one also keeps the subset indices, since they cannot belong to
    // a previous mesh.
    if (id == m_CachedMeshID)
        return;
    // Subset indices name sub-meshes of the old mesh.
    if (m_CachedMeshID != 0)
        ClearSubsetIndices();
    // Two flags, because the first makes the next draw look at the scale again, while the second
    // forces an existing copy to be refilled even if the scale matrix is the same.
    m_ScaledMeshDirty = true;
    m_MeshChanged = true;
    // UpdateLocalAABB finds the mesh through this id, so it must be stored before RefreshSceneNode
    // takes the bounds.
    m_CachedMeshID = id;
    SetTransformDirty();
    MarkSceneNodeDirty();
    // Leaving the old list comes first, so that the old mesh's messages stop reaching this
    // renderer; with no new mesh the node stays unlinked.
    m_MeshUserNode.Unlink();
    if (resolved != nullptr)
        resolved->AddUserNode(m_MeshUserNode);
    // A registered renderer's node takes the new bounds now.
    RefreshSceneNode();
}

Mesh* MeshRenderer::GetCachedMesh() const { return m_CachedMeshID != 0 ? PPtr<Mesh>::Dereference(m_CachedMeshID) : nullptr; }

Mesh* MeshRenderer::GetScaledMesh() const
{
    return m_ScaledMesh != nullptr && m_ScaledMesh->meshID != 0 ? PPtr<Mesh>::Dereference(m_ScaledMesh->meshID) : nullptr;
}

void MeshRenderer::FreeScaledMesh()
{
    if (m_ScaledMesh != nullptr)
    {
        // The copy may already have been destroyed on its own; the lookup by id then gives null
        // and just the record is dropped.
        if (Mesh* copy = GetScaledMesh())
            Object::DestroySingleObject(copy);
        m_ScaledMesh.reset();
    }
    m_ScaledMeshDirty = false;
}

Mesh* MeshRenderer::GetMeshForRendering()
{
    Mesh* mesh = GetCachedMesh();
    if (mesh == nullptr)
        return nullptr;
    // The usual path: nothing changed since the last decision, so the scale split is not computed
    // again.
    if (!m_ScaledMeshDirty || !m_SubsetIndices.empty())
    {
        Mesh* copy = GetScaledMesh();
        return copy != nullptr ? copy : mesh;
    }
    m_ScaledMeshDirty = false;
    Transform* transform = GetRenderTransform();
    Matrix4x4f drawMatrix, scaleMatrix;
    float scale = 1.0f;
    const int type = transform != nullptr ? CalculateScaleSplit(*transform, drawMatrix, scaleMatrix, scale) : 0;
    // A uniform scale, a missing transform (type 0) or a mesh without vertices needs no baked
    // copy, so one left from an earlier scale is freed.
    if ((type & kNonUniformScaleTransform) == 0 || mesh->GetVertexCount() == 0)
    {
        FreeScaledMesh();
        m_MeshChanged = false;
        return mesh;
    }
    if (Mesh* copy = GetScaledMesh())
    {
        // The comparison is with the scale last baked, not the last one seen, so small steps add
        // up until they pass the tolerance and cause a rebuild.
        if (!m_MeshChanged && MatricesClose(m_ScaledMesh->scale, scaleMatrix))
            return copy;
        m_MeshChanged = false;
        m_ScaledMesh->scale = scaleMatrix;
        copy->AssignTransformed(*mesh, scaleMatrix);
        return copy;
    }
    auto* copy = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (copy == nullptr)
        return mesh;
    copy->Reset();
    copy->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    copy->SetHideFlags(kScaledMeshHideFlags);
    m_MeshChanged = false;
    m_ScaledMesh = std::make_unique<ScaledMesh>();
    m_ScaledMesh->scale = scaleMatrix;
    m_ScaledMesh->meshID = copy->GetInstanceID();
    copy->AssignTransformed(*mesh, scaleMatrix);
    return copy;
}

void MeshRenderer::UpdateTransformInfo()
{
    // The base call comes first because it computes the world box tested below.
    Renderer::UpdateTransformInfo();
    // Culling never shows such a renderer; say so once each time its bounds stop being finite.
    const bool finite = IsFinite(m_TransformInfo.worldAABB);
    if (!finite && !m_ReportedNonFiniteBounds)
        ORVEL_WARNING_OBJECT(GetInstanceID(),
                             "Renderer '%s' has bounds that are not finite (a position or scale of NaN or infinity in its transform); it is not drawn until they are",
                             GetName());
    m_ReportedNonFiniteBounds = !finite;
}

void MeshRenderer::UpdateLocalAABB()
{
    const Mesh* mesh = GetCachedMesh();
    if (mesh == nullptr)
    {
        m_TransformInfo.localAABB = AABB::ZeroAABB;
        return;
    }
    if (m_SubsetIndices.empty())
    {
        m_TransformInfo.localAABB = mesh->GetLocalAABB();
        return;
    }
    // Stored subset indices may name sub-meshes the mesh does not have: those are left out.
    const size_t subMeshCount = mesh->GetSubMeshCount();
    // The box starts inside out, so the first sub-mesh's box replaces both corners.
    Vector3f minimum(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::infinity());
    Vector3f maximum = -minimum;
    bool any = false;
    // Without materials the first slot still counts, so the box is not lost.
    const int slots = std::max(1, GetMaterialCount());
    for (int i = 0; i < slots; ++i)
    {
        const int subMesh = GetSubsetIndex(i);
        if (subMesh < 0 || static_cast<size_t>(subMesh) >= subMeshCount)
            continue;
        const AABB& box = mesh->GetSubMesh(static_cast<size_t>(subMesh)).localAABB;
        const Vector3f lo = box.GetMin(), hi = box.GetMax();
        minimum = Vector3f(std::min(minimum.x, lo.x), std::min(minimum.y, lo.y), std::min(minimum.z, lo.z));
        maximum = Vector3f(std::max(maximum.x, hi.x), std::max(maximum.y, hi.y), std::max(maximum.z, hi.z));
        any = true;
    }
    // With no sub-mesh found the corners are still infinite, and their sum would be NaN.
    if (!any)
    {
        m_TransformInfo.localAABB = AABB::ZeroAABB;
        return;
    }
    // Corners become centre and half size: boxes spanning x -1 to 1 and 3 to 5 merge to -1 to 5,
    // giving centre 2 and extent 3.
    m_TransformInfo.localAABB = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void MeshRenderer::SetSubsetIndex(int index, int subMesh)
{
    Renderer::SetSubsetIndex(index, subMesh);
    FreeScaledMesh();
}

void MeshRenderer::Render(int subsetIndex, const VertexChannelBindings& channels)
{
    Mesh* mesh = GetMeshForRendering();
    if (mesh == nullptr)
        return;
    if (const MaterialPropertyBlockView* block = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*block);
    // The buffer first: it makes the simplified lists that the choice reads.
    const MeshVertexBufferSource source = GetMeshVertexBufferSource();
    VBO* vbo = source != nullptr ? source(*mesh, channels.GetChannelMask()) : nullptr;
    // A count of zero must leave here, since the clamp below subtracts one from an unsigned count.
    // With 3 sub-meshes that clamp turns index 5 into 2, and -1 into 0.
    if (vbo == nullptr || mesh->GetSubMeshCount() == 0)
        return;
    // The coarsest list whose error stays under the threshold in the view drawing it.
    const size_t subMesh = std::min<size_t>(subsetIndex < 0 ? 0 : size_t(subsetIndex), mesh->GetSubMeshCount() - 1);
    DrawVBOSubMesh(*vbo, *mesh, channels, subsetIndex, ChooseMeshLodLevelForCurrentView(*mesh, subMesh));
}

uint32_t MeshRenderer::GetMeshID() const
{
    // Taken from the shared mesh, even while the scaled copy is the one drawn.
    const Mesh* mesh = GetCachedMesh();
    return mesh != nullptr ? mesh->GetMeshID() : 0;
}

void MeshRenderer::OnTransformChanged(int changeMask)
{
    // Moving or rotating leaves the copy valid, as its vertices hold nothing but the scale; the
    // world bounds are out of date either way.
    if ((changeMask & TransformChangedScale) != 0)
        m_ScaledMeshDirty = true;
    MarkTransformDirty();
}

void MeshRenderer::OnMeshBoundsChanged()
{
    // The copy's flags stay as they are: new bounds alone do not call for baking the vertices
    // again.
    SetTransformDirty();
    MarkSceneNodeDirty();
}

void MeshRenderer::OnMeshChanged()
{
    m_MeshChanged = true;
    m_ScaledMeshDirty = true;
    SetTransformDirty();
    MarkSceneNodeDirty();
}

void MeshRenderer::OnMeshDeleted()
{
    // Clearing the id makes GetCachedMesh return null from here on, so the recomputed bounds
    // become the zero box and draws do nothing.
    m_CachedMeshID = 0;
    m_MeshUserNode.Unlink();
    FreeScaledMesh();
    SetTransformDirty();
    MarkSceneNodeDirty();
}

void MeshRenderer::RegisterClass()
{
    // The base class record has to exist before this class names it as its parent.
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(MeshRenderer), &ProduceObjectOfClass<MeshRenderer>,
                              false);
    SetBatchMultiDraw(kRendererMesh, &MeshRenderer::RenderMultiple);
}

void MeshRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &OnTransformChangedMessage, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kDidModifyBounds, &OnDidModifyMeshBoundsMessage, 0);
    RegisterMessageHandler(kClassID, kDidModifyMesh, &OnDidModifyMeshMessage, 0);
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &OnDidDeleteMeshMessage, Mesh::kClassID);
}

void MeshRenderer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MeshRenderer::RegisterClass, &MeshRenderer::InitializeClass, nullptr, nullptr);
}
