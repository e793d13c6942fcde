#pragma once
// Renderer (class id 25, bases Component and BaseRenderer, abstract): what every renderer
// component shares: its material slots, its stored lightmap and shadow state (kept in the
// BaseRenderer part, which culling and the render loops read), and its node in the renderer scene.
//
// A renderer is registered with the renderer scene while it should be drawn: enabled, with its
// game object active in the hierarchy. Entering that state (after load or when added, when its
// game object becomes active, when enabled) adds it when it has no handle and refreshes its node
// (world bounds, layer, whether its game object handles "OnWillRenderObject"); leaving it (when
// disabled, deactivated or destroyed) removes it, forgets the handle and reports became-invisible
// if it was visible. A transform change marks its bounds dirty for the next culling pass.
// Became-visible / became-invisible send "OnBecameVisible" / "OnBecameInvisible" to its game
// object.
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
#include "Runtime/Rendering/BaseRenderer.h"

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

class Renderer : public Component, public BaseRenderer
{
public:
    DECLARE_OBJECT_CLASS(Renderer, Component)
    static constexpr uint8_t kNoLightmap = kNoLightmapIndex;

    ~Renderer() override;

    void Reset() override;
    // A renderer added from code gets one (empty) material slot.
    void ResetFittedToObject() override { SetMaterialCount(1); }
    // Keeps the subset indices either empty or one per material slot.
    void CheckConsistency() override;

    DECLARE_OBJECT_SERIALIZE()

    // The Component part, then the scene registration follows m_Enabled and the game object's
    // activity.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;
    void WillDestroyComponent() override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int index) const override;
    // The game object's layer; 0 without one.
    int GetLayer() const override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    SceneHandle GetSceneHandle() const override { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) override { m_SceneHandle = handle; }
    // Marks the transform dirty and, once per culling pass, queues the node's bounds for update.
    void TransformChanged();
    // Rewrites the node's layer after the game object's layer changed.
    void LayerChanged();
    // Stores the reference in the slot. A slot that does not exist is reported and nothing
    // changes.
    void SetMaterial(PPtr<Material> material, int index);
    // Grows with empty slots or shrinks; the subset indices follow when there are any.
    void SetMaterialCount(int count);
    const std::vector<PPtr<Material>>& GetMaterials() const { return m_Materials; }

    bool GetEnabled() const { return m_Enabled; }
    // Stores the flag and re-evaluates the scene registration.
    void SetEnabled(bool enabled);
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    const std::vector<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    // The sub-mesh each material slot draws from a combined static-batch mesh (empty: slot i draws
    // sub-mesh i). Resized to the material count when that is not zero.
    void SetSubsetIndices(const std::vector<uint32_t>& indices);

    // Creates the renderer scene (its init callback) and destroys it (cleanup); the registry lives
    // as long as the renderer classes are set up.
    static void InitializeClass();
    static void CleanupClass();

protected:
    Renderer(MemoryLabel label, ObjectCreationMode mode, RendererKind kind = kRendererUnknown);

    // Should be drawn: enabled and the game object active in the hierarchy.
    bool ShouldBeInScene() const;
    // Adds or removes the node as ShouldBeInScene says; refreshes the node when registered.
    void UpdateSceneRegistration();
    // Leaves the scene; reports became-invisible when it was visible and notify is set (not while
    // the renderer is being destroyed).
    void RemoveFromScene(bool notify = true);
    void RefreshSceneNode();

    std::vector<PPtr<Material>> m_Materials;
    std::vector<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    SceneHandle m_SceneHandle = kInvalidSceneHandle;
    uint32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    bool m_Enabled = true;
};
