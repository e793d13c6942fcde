#pragma once
// The UI canvas. UI::Canvas (class id 223, base Behaviour) gathers the UI::UIRenderer components
// (class id 222) of its game object and its descendants into draw records, batches them into
// meshes named "BatchedMesh" (CanvasBatching.h) and draws them once per frame: render mode 0 as an
// overlay on the screen after all cameras (the root canvas fitted to the screen, one unit per
// pixel at scale factor 1, the origin at the screen centre), render mode 1 as world geometry that
// every camera draws (one-frame mesh renderers, sorting order = batch index). Other render modes
// are not drawn. A canvas below another is drawn in the place of its placeholder batch there, and
// its root's render mode decides. Masks are UI renderers that draw their descendants between an
// opening and a closing record, drawn with two stencil copies of their material.
//
// Root canvases are drawn in the order of their world z when enabled (largest first, so a smaller
// z draws over). Alpha multiplies down the canvas tree; a canvas whose effective alpha is not
// above 0 is neither rebuilt nor drawn.
//
// Stored form of Canvas after the Behaviour fields: "m_Alpha" (float), "m_RenderMode" (int),
// "m_Camera" (PPtr<Camera>), "m_Normals", "m_PositionUVs", "m_PixelPerfect" (bool). UIRenderer
// stores only the Component fields.
//
// RegisterUIModule registers the three classes (222, 224, 223); the UI's registration
// (UIRegistration.h) installs the canvas steps of the player loop (FitOverlayCanvases,
// SubmitWorldCanvases, DrawOverlayCanvases).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"
#include "Runtime/UI/CanvasBatching.h"

class Camera;
class Mesh;
class ShaderPropertyBlock;

namespace UI
{
class Canvas;
class CanvasRecordList;

// An owner's reference to its record: {list, index}, or {null, -1}.
struct CanvasRecordRef
{
    CanvasRecordList* list = nullptr;
    int index = -1;
};

class CanvasRecordList
{
public:
    ~CanvasRecordList() { Clear(); }
    Matrix4x4f worldToLocal = Matrix4x4f::identity();
    std::vector<CanvasDrawRecord> records;
    std::vector<CanvasRecordRef*> owners; // back references, parallel to records
    bool recordsDirty = true;
    bool batchesDirty = true;

    // Appends a record owned through ref (which then points at it).
    CanvasDrawRecord& Add(CanvasRecordRef* ref);
    // Forgets the owner's record (it stays until the next rebuild) and dirties the list.
    static void Remove(CanvasRecordRef& ref);
    // Empties the list; every owner loses its reference.
    void Clear();
};

class UIRenderer : public Component
{
public:
    DECLARE_OBJECT_CLASS(UIRenderer, Component)
    DECLARE_OBJECT_SERIALIZE()

    UIRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~UIRenderer() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Copies the vertices (whole quads) and refreshes both records.
    void SetVertices(const CanvasVertex* vertices, int count);
    void SetColor(ColorRGBA32 color);
    // The material (instance id, 0 none) with its two stencil copies, and the texture.
    void SetMaterial(int material, int texture);
    void SetIsMask(bool mask);

    const std::vector<CanvasVertex>& GetVertices() const { return m_Vertices; }
    ColorRGBA32 GetColor() const { return m_Color; }
    int GetMaterial() const { return m_Material; }
    int GetStencilPushMaterial() const { return m_StencilPushMaterial; }
    int GetStencilPopMaterial() const { return m_StencilPopMaterial; }
    int GetTexture() const { return m_Texture; }
    bool IsMask() const { return m_IsMask; }

    // Finds the nearest canvas on the game object or above; only when it is canvas, appends the
    // record of kind (0 plain, 1 mask opening, 2 mask closing) to its list. Returns the nearest.
    Canvas* AddToCanvas(Canvas& canvas, int kind);
    void OnTransformChanged(int flags);

    static void InitializeClass();

private:
    void FillRecord(CanvasDrawRecord& record, int mode);
    void RefreshRecords(bool vertices, bool matrix, bool color, bool material);
    void ReleaseStencilMaterials();

    std::vector<CanvasVertex> m_Vertices;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    int m_Material = 0;
    int m_StencilPushMaterial = 0;
    int m_StencilPopMaterial = 0;
    int m_Texture = 0;
    bool m_IsMask = false;
    CanvasRecordRef m_Records[2];
};

class Canvas : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Canvas, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

    enum RenderMode : int
    {
        kScreenSpaceOverlay = 0,
        kWorldSpace = 1,
    };

    Canvas(MemoryLabel label, ObjectCreationMode mode);
    ~Canvas() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Alpha into 0..1 (NaN 0) and the scale factor at least 0.001; then the dimension message.
    void CheckConsistency() override;

    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float alpha);
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode);
    float GetScaleFactor() const { return m_ScaleFactor; }
    void SetScaleFactor(float factor);
    bool GetNormals() const { return m_Normals; }
    void SetNormals(bool value) { m_Normals = value; m_Records.batchesDirty = true; }
    bool GetPositionUVs() const { return m_PositionUVs; }
    void SetPositionUVs(bool value) { m_PositionUVs = value; m_Records.batchesDirty = true; }
    float GetSortDepth() const { return m_SortDepth; }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();

    float GetEffectiveAlpha() const;
    void SetDirty(bool records, bool batches);
    CanvasRecordList& GetRecordList() { return m_Records; }

    // Rebuilds the records from the hierarchy (when dirty), the batches (when dirty or the alpha
    // changed); true when there is at least one batch.
    bool Prepare();
    void RebuildRecords();
    // The built batches (after Prepare) and their meshes.
    const CanvasBatches& GetBatches() const { return m_Batches; }
    int GetBatchCount() const { return static_cast<int>(m_Batches.batches.size()); }
    Mesh* GetBatchedMesh(int index) const;
    const std::vector<Canvas*>& GetChildCanvases() const { return m_ChildCanvases; }

    void DrawOverlay();
    void SubmitWorld();
    // A root overlay canvas with a rect transform takes the screen's size and centre.
    void FitToScreen();
    void OnTransformChanged(int flags);

    // The root canvases, largest sort depth first.
    static const std::vector<Canvas*>& GetRootCanvases();
    static void InitializeClass();
    static void CleanupClass();
    // The canvas steps of the player loop (ModuleCallbackTable: FitOverlayCanvases,
    // SubmitWorldCanvases, DrawOverlayCanvases), entered and taken out by the UI's registration
    // (UIRegistration.h).
    static void InstallModuleSteps();
    static void RemoveModuleSteps();

    // The player loop's steps.
    static void FitOverlayCanvases();
    static void SubmitWorldCanvases();
    static void DrawOverlayCanvases();

    // The overlay canvases' draw statistics of the last frame: batches drawn, canvases drawn.
    struct Statistics
    {
        int overlayCanvases = 0;
        int overlayBatches = 0;
        int worldBatches = 0;
        int rebuilds = 0;
    };
    static Statistics& GetStatistics();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void UpdateCanvasHierarchy();
    void LeaveParent();
    void DestroyBatches();
    void BuildBatches(float alpha);

    float m_Alpha = 1.0f;
    int m_RenderMode = kWorldSpace;
    PPtr<Camera> m_Camera;
    bool m_Normals = false;
    bool m_PositionUVs = false;
    bool m_PixelPerfect = true;

    float m_ScaleFactor = 1.0f;
    float m_SortDepth = 0.0f;
    Canvas* m_ParentCanvas = nullptr;
    std::vector<Canvas*> m_ChildCanvases;
    CanvasRecordList m_Records;
    CanvasBatches m_Batches;
    std::vector<int> m_MeshIDs;
    std::vector<std::unique_ptr<ShaderPropertyBlock>> m_PropertyBlocks; // per batch, null when none
    float m_BatchAlpha = -1.0f;
};

// Registers UIRenderer, RectTransform and Canvas (in that order) with the class registry.
void RegisterUIModule();
} // namespace UI
