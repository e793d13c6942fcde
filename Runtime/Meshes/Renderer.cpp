#include "Runtime/Meshes/Renderer.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
constexpr uint32_t kLightmapMetaFlags = 0x800001;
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

Renderer::Renderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

void Renderer::Reset()
{
    Super::Reset();
    m_Enabled = true;
    m_CastShadows = true;
    m_ReceiveShadows = true;
    m_LightmapIndex = kNoLightmap;
    m_LightmapTilingOffset = RendererTilingOffset();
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
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kLightmapMetaFlags);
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

void Renderer::RegisterClassID() { RegisterClassCallbacks(kClassID, &Renderer::RegisterClass, nullptr, nullptr, nullptr); }
