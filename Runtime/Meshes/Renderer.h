#pragma once
// Renderer (class id 25, base Component, abstract): what every renderer component shares, its
// material slots first of all. Drawing, culling and the renderer scene come with the rendering
// subsystem; what exists so far is the component's stored state and its material list.
//
// Stored form (every pass): the Component fields; "m_Enabled" (bool, meta flags 1);
// "m_CastShadows", "m_ReceiveShadows" (bool); "m_LightmapIndex" (UInt8, meta flags 0x800001);
// "m_LightmapTilingOffset" (Vector4f, meta flags 0x800001); "m_Materials" (vector of
// PPtr<Material>); "m_SubsetIndices" (vector of unsigned int, meta flags 1); "m_StaticBatchRoot"
// (PPtr<Transform>, meta flags 1); "m_UseLightProbes" (bool), aligned; "m_LightProbeAnchor"
// (PPtr<Transform>), aligned; "m_SortingLayerID" (unsigned int, meta flags 1), "m_SortingOrder"
// (SInt16, meta flags 1), aligned. The remap pass visits the game-object link, the materials, the
// static-batch root and the light-probe anchor.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class Transform;

// The lightmap tiling and offset: x, y scale, z, w offset; stored as "Vector4f".
struct RendererTilingOffset
{
    float x = 1.0f, y = 1.0f, z = 0.0f, w = 0.0f;

    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class Renderer : public Component
{
public:
    DECLARE_OBJECT_CLASS(Renderer, Component)
    static constexpr uint8_t kNoLightmap = 255;

    void Reset() override;
    // A renderer added from code gets one (empty) material slot.
    void ResetFittedToObject() override { SetMaterialCount(1); }
    // Keeps the subset indices either empty or one per material slot.
    void CheckConsistency() override;

    DECLARE_OBJECT_SERIALIZE()

    int GetMaterialCount() const { return static_cast<int>(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const;
    // Stores the reference in the slot. A slot that does not exist is reported and nothing
    // changes.
    void SetMaterial(PPtr<Material> material, int index);
    // Grows with empty slots or shrinks; the subset indices follow when there are any.
    void SetMaterialCount(int count);
    const std::vector<PPtr<Material>>& GetMaterials() const { return m_Materials; }

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    PPtr<Transform> GetLightProbeAnchor() const { return m_LightProbeAnchor; }
    void SetLightProbeAnchor(PPtr<Transform> anchor) { m_LightProbeAnchor = anchor; }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    const std::vector<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    int GetLightmapIndex() const { return m_LightmapIndex == kNoLightmap ? -1 : m_LightmapIndex; }

protected:
    Renderer(MemoryLabel label, ObjectCreationMode mode);

    std::vector<PPtr<Material>> m_Materials;
    std::vector<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    PPtr<Transform> m_LightProbeAnchor;
    RendererTilingOffset m_LightmapTilingOffset;
    uint32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    uint8_t m_LightmapIndex = kNoLightmap;
    bool m_Enabled = true;
    bool m_CastShadows = true;
    bool m_ReceiveShadows = true;
    bool m_UseLightProbes = false;
};
