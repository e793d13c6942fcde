#include "Runtime/Meshes/Renderer.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Rendering/LODGroup.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/Material.h"

namespace
{
constexpr uint32_t kLightmapMetaFlags = 0x800001;
// The supported-message bit of "OnWillRenderObject".
constexpr uint32_t kSupportsWillRenderObject = 0x10;

void OnTransformChangedMessage(Object* receiver, int /*messageIndex*/, MessageData& /*data*/)
{
    static_cast<Renderer*>(receiver)->TransformChanged();
}

void OnLayersChangedMessage(Object* receiver, int /*messageIndex*/, MessageData& /*data*/)
{
    static_cast<Renderer*>(receiver)->LayerChanged();
}
} // namespace

template <class TransferFunction>
void RendererTilingOffset::Transfer(TransferFunction& transfer)
{
    transfer.AddMetaFlag(kMetaFlowMappingStyle);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}

Renderer::Renderer(MemoryLabel label, ObjectCreationMode mode, RendererKind kind)
    : Component(label, mode), BaseRenderer(kind)
{
}

// Normally gone from the scene already (WillDestroyComponent); a renderer freed without that must
// still not leave a node naming it.
Renderer::~Renderer() { RemoveFromScene(false); }

bool Renderer::ShouldBeInScene() const
{
    if (!m_Enabled)
        return false;
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void Renderer::UpdateSceneRegistration()
{
    RendererScene* scene = GetRendererScene();
    if (scene == nullptr)
        return;
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    if (m_SceneHandle == kInvalidSceneHandle)
        m_SceneHandle = scene->AddRenderer(this);
    RefreshSceneNode();
}

void Renderer::RefreshSceneNode()
{
    RendererScene* scene = GetRendererScene();
    // Added while culling ran (refused): the next refresh adds it.
    if (scene == nullptr || m_SceneHandle < 0 || m_SceneHandle >= scene->GetNodeCount())
        return;
    SceneNode& node = scene->GetNode(m_SceneHandle);
    scene->SetNodeBounds(m_SceneHandle, GetWorldAABB());
    node.dirtyAABB = false;
    GameObject* gameObject = GetGameObjectPtr();
    node.needsCullCallback =
        gameObject != nullptr && (gameObject->GetSupportedMessages() & kSupportsWillRenderObject) != 0;
    node.layer = GetLayer();
    if (const LODGroup* group = GetLODGroup())
        group->GetLODGroupIndexAndMask(GetInstanceID(), node.lodGroup, node.lodIndexMask);
    else
        node.lodGroup = node.lodIndexMask = 0;
}

void Renderer::RemoveFromScene(bool notify)
{
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    if (RendererScene* scene = GetRendererScene())
        scene->RemoveRenderer(m_SceneHandle);
    m_SceneHandle = kInvalidSceneHandle;
    if (m_IsVisibleInScene && notify)
        RendererBecameInvisible();
    m_IsVisibleInScene = false;
}

void Renderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    SetTransformDirty();
    UpdateSceneRegistration();
}

void Renderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    RemoveFromScene();
}

void Renderer::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    RemoveFromScene();
}

void Renderer::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    UpdateSceneRegistration();
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    RendererScene* scene = GetRendererScene();
    if (scene != nullptr && m_SceneHandle >= 0 && m_SceneHandle < scene->GetNodeCount())
        scene->GetNode(m_SceneHandle).needsCullCallback = (mask & kSupportsWillRenderObject) != 0;
}

void Renderer::TransformChanged()
{
    SetTransformDirty();
    if (m_BoundsDirty)
        return;
    SetBoundsDirty();
    if (RendererScene* scene = GetRendererScene(); scene != nullptr && m_SceneHandle != kInvalidSceneHandle)
        scene->SetDirtyAABB(m_SceneHandle);
}

void Renderer::LayerChanged()
{
    RendererScene* scene = GetRendererScene();
    if (scene != nullptr && m_SceneHandle >= 0 && m_SceneHandle < scene->GetNodeCount())
        scene->GetNode(m_SceneHandle).layer = GetLayer();
}

int Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

int Renderer::GetSubsetIndex(int index) const
{
    if (index >= 0 && static_cast<size_t>(index) < m_SubsetIndices.size())
        return static_cast<int>(m_SubsetIndices[index]);
    return index;
}

void Renderer::SetSubsetIndices(const std::vector<uint32_t>& indices)
{
    m_SubsetIndices = indices;
    if (!m_SubsetIndices.empty() && !m_Materials.empty())
        m_SubsetIndices.resize(m_Materials.size(), 0);
}

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendBuiltinMessage(kBecameVisible);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendBuiltinMessage(kBecameInvisible);
}

void Renderer::Reset()
{
    Super::Reset();
    m_Enabled = true;
    m_CastShadows = true;
    m_ReceiveShadows = true;
    m_LightmapIndex = kNoLightmap;
    m_LightmapTilingOffset = LightmapTilingOffset();
    m_UseLightProbes = false;
    m_SortingLayerID = 0;
    m_SortingOrder = 0;
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (!m_SubsetIndices.empty() && m_SubsetIndices.size() != m_Materials.size())
        m_SubsetIndices.resize(m_Materials.size(), 0);
}

PPtr<Material> Renderer::GetMaterial(int index) const
{
    return index >= 0 && index < GetMaterialCount() ? m_Materials[index] : PPtr<Material>();
}

void Renderer::SetMaterial(PPtr<Material> material, int index)
{
    if (index < 0 || index >= GetMaterialCount())
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Renderer '%s': material slot %d does not exist (the renderer has %d)",
                           GetName(), index, GetMaterialCount());
        return;
    }
    m_Materials[index] = material;
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0)
        count = 0;
    m_Materials.resize(count);
    if (!m_SubsetIndices.empty())
        m_SubsetIndices.resize(count, 0);
}

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Materials, "m_Materials");
        transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1u);
        transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
        return;
    }
    transfer.Transfer(m_Enabled, "m_Enabled", 1u);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapMetaFlags);
    // The tiling and offset live in the BaseRenderer part; the stored form is a "Vector4f".
    RendererTilingOffset tilingOffset{m_LightmapTilingOffset.x, m_LightmapTilingOffset.y, m_LightmapTilingOffset.z,
                                      m_LightmapTilingOffset.w};
    transfer.Transfer(tilingOffset, "m_LightmapTilingOffset", kLightmapMetaFlags);
    if constexpr (TransferFunction::IsReading())
        m_LightmapTilingOffset = LightmapTilingOffset{tilingOffset.x, tilingOffset.y, tilingOffset.z, tilingOffset.w};
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1u);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1u);
    transfer.Transfer(m_UseLightProbes, "m_UseLightProbes");
    transfer.Align();
    transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1u);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1u);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Stored subset indices must pair with the material slots.
        if (!m_SubsetIndices.empty() && m_SubsetIndices.size() != m_Materials.size())
            m_SubsetIndices.resize(m_Materials.size(), 0);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Renderer)

template void Renderer::Transfer(BinaryWriteTransfer&);
template void Renderer::Transfer(BinaryReadTransfer&);
template void Renderer::Transfer(PPtrRemapTransfer&);
template void Renderer::Transfer(TypeTreeBuildTransfer&);

void Renderer::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Renderer), &ProduceNothing, true);
}

void Renderer::InitializeClass()
{
    CreateRendererScene();
    RegisterMessageHandler(kClassID, kTransformChanged, &OnTransformChangedMessage, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kLayerChanged, &OnLayersChangedMessage, 0);
}

void Renderer::CleanupClass() { DestroyRendererScene(); }

void Renderer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Renderer::RegisterClass, &Renderer::InitializeClass, nullptr, &Renderer::CleanupClass);
}
