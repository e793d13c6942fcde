#pragma once
// Renderer (class id 25, bases Component and BaseRenderer, abstract): what every renderer
// component shares: its material slots and the sub-meshes they draw (subset indices), its stored
// lightmap, shadow and sorting state (kept in the BaseRenderer part, which culling and the render
// loops read), its rendering transform and its node in the renderer scene.
//
// Scene membership. A renderer belongs in the scene while it is enabled, its own visibility wish
// holds and its game object is active in the hierarchy (ShouldBeInScene). Leaving that state
// removes it at once (became-invisible is reported when it was visible); entering it links the
// renderer into the global pending-update list, and ProcessPendingSceneUpdates, which the camera
// pipeline runs once per frame before rendering, adds it (UpdateInScene). The scene refuses
// additions while it is locked (a camera culls or visibility callbacks run): such a renderer
// stays out until it is queued again. A transform or bounds change queues the node once for the
// scene's bounds refresh (MarkSceneNodeDirty).
//
// Rendering transform: the game object's transform, except for a statically batched renderer
// (subset indices set), which draws with m_StaticBatchRoot, or with the shared identity transform
// when that does not resolve. UpdateTransformInfo takes that transform's matrix and type; under a
// non-uniform scale the drawing matrix keeps no scale and the local bounds are scaled instead
// (subclasses draw geometry with the scale baked in).
//
// Sorting key: (m_SortingOrder as 16 bits << 16) | (sorting layer value as 16 bits), where the
// layer value is the position of the layer m_SortingLayerID names in the tag manager's sorting
// layers minus the default layer's position (0 for ID 0 or an unknown ID).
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
// Main thread only (the pending list and the shared transform are unlocked globals).

#include <cstdint>
#include <vector>

#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/BaseRenderer.h"

class Material;
class ShaderPropertyBlock;
class Transform;
class Renderer;

// The lightmap tiling and offset: x, y scale, z, w offset; stored as "Vector4f".
struct RendererTilingOffset
{
    float x = 1.0f, y = 1.0f, z = 0.0f, w = 0.0f;

    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A renderer's link in an intrusive list of renderers (the pending scene updates). Unlinked when
// both links are null; a list is a sentinel node linked to itself when empty.
struct RendererListNode
{
    explicit RendererListNode(Renderer* renderer = nullptr) : owner(renderer) {}
    ~RendererListNode() { Unlink(); }
    RendererListNode(const RendererListNode&) = delete;
    RendererListNode& operator=(const RendererListNode&) = delete;

    bool IsInList() const { return previous != nullptr; }
    void Unlink();
    // Links this node right after the given one (at the head when that is the sentinel).
    void InsertAfter(RendererListNode& node);

    RendererListNode* previous = nullptr;
    RendererListNode* next = nullptr;
    Renderer* owner = nullptr;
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
    // The Component check, then SyncSubsetIndices.
    void CheckConsistency() override;

    DECLARE_OBJECT_SERIALIZE()

    // The Component part; unless the renderer was just read (mode bit 1), SetVisible with the
    // current wish; queued for the scene when the game object is active; the sorting key is
    // recomputed.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Leaves the scene and the pending list.
    void Deactivate(int deactivateMode) override;
    void WillDestroyComponent() override;
    // Copies the OnWillRenderObject bit (16) into the scene node.
    void SupportedMessagesDidChange(uint32_t mask) override;

    // ---- BaseRenderer ----------------------------------------------------------------------------
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    // The slot's reference; none for a slot that does not exist.
    PPtr<Material> GetMaterial(int index) const override;
    // index when there are no subset indices, else the slot's entry.
    int GetSubsetIndex(int index) const override;
    // The game object's layer; 0 without one.
    int GetLayer() const override;
    // Sets / clears the visible flag, fires the object's event callbacks (kind 0 / 1) and sends
    // "OnBecameVisible" / "OnBecameInvisible" to the game object.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    SceneHandle GetSceneHandle() const override { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) override { m_SceneHandle = handle; }
    // The rendering transform's matrix and type, the local bounds (UpdateLocalAABB) and the world
    // bounds; under a non-uniform scale the matrix loses its scale and the local bounds take it.
    void UpdateTransformInfo() override;

    // ---- Renderer's own virtual operations ---------------------------------------------------------
    // Fills m_TransformInfo.localAABB; the base leaves it as it is.
    virtual void UpdateLocalAABB() {}
    // Fills the subset indices with 0 .. material count - 1 when empty, then stores the sub-mesh
    // at index when 0 <= index < their count (others ignored); marks the node dirty.
    virtual void SetSubsetIndex(int index, int subMesh);
    // Adds, refreshes or removes the scene node as ShouldBeInScene says.
    virtual void UpdateInScene();

    // ---- Scene membership --------------------------------------------------------------------------
    bool GetEnabled() const { return m_Enabled; }
    // Stores the flag, then SetVisible with the current wish.
    void SetEnabled(bool enabled);
    bool GetVisible() const { return m_Visible; }
    // Stores the wish and reconciles the scene membership (removal now, addition at the next
    // pending pass).
    void SetVisible(bool visible);
    // Enabled, the wish, and a game object active in the hierarchy.
    bool ShouldBeInScene() const;
    // Links into (true) or out of (false) the pending-update list; a linked renderer stays once.
    void SetPendingSceneUpdate(bool pending);
    bool IsPendingSceneUpdate() const { return m_PendingNode.IsInList(); }
    // Every pending renderer, from the head: unlinked, then UpdateInScene.
    static void ProcessPendingSceneUpdates();
    // Sets bounds dirty and queues the node for the scene's bounds refresh (once).
    void MarkSceneNodeDirty();
    // Sets transform dirty, then MarkSceneNodeDirty (the OnTransformChanged handler).
    void MarkTransformDirty();
    // The former name of MarkTransformDirty, kept for subclasses.
    void TransformChanged() { MarkTransformDirty(); }
    // Rewrites the node's layer after the game object's layer changed.
    void LayerChanged();

    // ---- Materials ---------------------------------------------------------------------------------
    // Stores the reference in the slot. A slot that does not exist is reported and nothing
    // changes.
    void SetMaterial(PPtr<Material> material, int index);
    // Resizes the slots (new ones empty); the subset indices follow (SyncSubsetIndices); marks the
    // node dirty. The same count does nothing; a negative count counts as 0.
    void SetMaterialCount(int count);
    const std::vector<PPtr<Material>>& GetMaterials() const { return m_Materials; }
    // The renderer's own copy of the slot's material (the slot grows to index + 1 when needed):
    // the material itself when the renderer owns it already, else a new " (Instance)" copy stored
    // in the slot. quiet suppresses the edit-mode leak report.
    Material* GetOrCreateMaterialInstance(int index, bool quiet = false);

    // ---- Subset indices and the rendering transform -------------------------------------------------
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }
    const std::vector<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    // Replaces the subset indices (kept one per material slot when there are slots); marks the
    // node dirty.
    void SetSubsetIndices(const std::vector<uint32_t>& indices);
    // Frees the subset indices and marks the node dirty.
    void ClearSubsetIndices();
    // Non-empty subset indices are resized to the material count, new entries i holding i.
    void SyncSubsetIndices();
    // The transform to draw with (see the header comment); null only for the identity stand-in
    // when the shared identity transform does not exist.
    Transform* GetRenderTransform() const;
    // The scale split of the transform's world matrix: returns its type (ComputeTransformType-
    // AndScale); drawMatrix keeps a uniform scale, or no scale at all when the scale is not
    // uniform, and then scaleMatrix holds the part drawMatrix lost (full = drawMatrix x
    // scaleMatrix); otherwise scaleMatrix is the identity. uniformScale is the kept scale (1 when
    // none).
    static int CalculateScaleSplit(Transform& transform, Matrix4x4f& drawMatrix, Matrix4x4f& scaleMatrix,
                                   float& uniformScale);
    // The one hidden identity transform statically batched renderers without a root draw with;
    // null before the class's post-init.
    static Transform* GetSharedIdentityTransform();

    // ---- Lightmaps, light probes, properties, sorting ----------------------------------------------
    // SetLightmapIndex (BaseRenderer): -1 stores 255; above 255 (or another negative value)
    // reports "Lightmap index must be less than 256" and stores 255.
    // The anchor's world position when it resolves, else the fallback.
    Vector3f GetLightProbeInterpolationPosition(const Vector3f& fallback) const
    {
        return GetLightProbeSamplePosition(fallback);
    }
    // The per-renderer property values drawn over the materials' own: the renderer keeps a copy
    // of the block (null or an empty block removes it) and the hash of its values.
    void SetPropertyBlock(const ShaderPropertyBlock* block);
    // The renderer's values into out (cleared first; left empty without a block).
    void GetPropertyBlock(ShaderPropertyBlock& out) const;
    uint32_t GetSortingLayerID() const { return m_SortingLayerID; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayerValue() const { return m_SortingLayerValue; }
    // Each stores the value and recomputes the sorting key.
    void SetSortingLayerID(uint32_t uniqueID);
    void SetSortingOrder(int16_t order);
    // (order << 16) | layer value, each as 16 bits.
    void UpdateSortingKey() { m_SortingKey = MakeSortingKey(m_SortingOrder, m_SortingLayerValue); }

    // Creates the renderer scene and registers the message handlers (init), creates the shared
    // identity transform (post-init), forgets it and destroys the scene (cleanup).
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    // The render manager's step that moves the renderers' pending changes into the renderer scene
    // (SetPendingSceneUpdateFunction), entered and taken out by the meshes' registration
    // (MeshRegistration.h).
    static void InstallPendingSceneUpdates();
    static void RemovePendingSceneUpdates();

protected:
    Renderer(MemoryLabel label, ObjectCreationMode mode, RendererKind kind = kRendererUnknown);

    // The former name of UpdateInScene, kept for subclasses.
    void UpdateSceneRegistration() { UpdateInScene(); }
    // Leaves the scene; reports became-invisible when it was visible and notify is set (not while
    // the renderer is being destroyed).
    void RemoveFromScene(bool notify = true);
    // The node's bounds, layer, OnWillRenderObject flag and LOD fields (a registered node only).
    void RefreshSceneNode();
    void UpdateSceneNodeLOD();

    std::vector<PPtr<Material>> m_Materials;
    std::vector<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    SceneHandle m_SceneHandle = kInvalidSceneHandle;
    RendererListNode m_PendingNode{this};
    uint32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayerValue = 0;
    bool m_Enabled = true;
    bool m_Visible = true;
};
