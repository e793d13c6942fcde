/*
 * Turns the UI renderers beneath each canvas into draw records, merges these into batched meshes,
 * and draws the batches over the screen or submits them as intermediate renderers. Changes to
 * renderers, transforms or settings mostly just patch a record or set the flags recordsDirty and
 * batchesDirty; Prepare does the pending work right before drawing. A nested canvas keeps its own
 * records and batches, and a placeholder record in its parent marks the point where it is drawn.
 * Canvases without a parent are reached through the shared list s_RootCanvases, which
 * InitializeClass must create before a canvas enters the hierarchy.
 */
#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshIntermediateRenderer.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Textures/ScreenManager.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/RectTransform.h"

namespace UI
{
namespace
{
// Hidden, never saved: the batched meshes and the stencil copies.
constexpr int kUIHideFlags = 13;

// Not owning: LeaveParent takes a canvas out again. InsertRoot and SortRoots put the greatest sort
// depth first.
std::vector<Canvas*>* s_RootCanvases = nullptr;
// The overlay and world counters restart with their pass, while rebuilds keeps adding up across
// frames.
Canvas::Statistics s_Statistics;

// Objects are held by instance ID and looked up at each use, so one destroyed in the meantime, or
// one of another type, comes back as null instead of a stale pointer.
template <class T>
T* Alive(int instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(Object::IDToPointer(instanceID)) : nullptr;
}

Transform* TransformOf(Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

// The nearest canvas on transform's game object or above it.
Canvas* FindCanvasFrom(Transform* transform)
{
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* gameObject = transform->GetGameObjectPtr();
        // The loop's own step still moves on to the parent here.
        if (gameObject == nullptr)
            continue;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            // The exact class ID match above is what justifies the static_cast. Whether the canvas
            // is enabled or active plays no part in the search.
            if (component != nullptr && component->GetClassIDVirtual() == kCanvasClassID)
                return static_cast<Canvas*>(component);
        }
    }
    return nullptr;
}

// Goes in before the first root of smaller depth, so equal depths keep their order of arrival: a
// new 3 in the list 5, 3, 1 lands between 3 and 1.
void InsertRoot(Canvas& canvas)
{
    std::vector<Canvas*>& list = *s_RootCanvases;
    auto it = std::find_if(list.begin(), list.end(), [&](Canvas* other) { return other->GetSortDepth() < canvas.GetSortDepth(); });
    list.insert(it, &canvas);
}

// Stable, so roots of equal depth do not swap places between two sorts.
void SortRoots()
{
    std::stable_sort(s_RootCanvases->begin(), s_RootCanvases->end(), [](Canvas* a, Canvas* b) { return a->GetSortDepth() > b->GetSortDepth(); });
}

// Depth first, with a game object's own renderers before those of its children. This order becomes
// the draw order, and the mask handling in RebuildRecords depends on it. Renderers below nested
// canvases are collected too and sorted out later by AddToCanvas.
void CollectRenderers(Transform& transform, std::vector<UIRenderer*>& out)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (Component* component = gameObject->GetComponentAtIndex(i); component != nullptr && component->GetClassIDVirtual() == kUIRendererClassID)
                out.push_back(static_cast<UIRenderer*>(component));
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectRenderers(*child, out);
}

// The handlers are registered per class ID, which is why the receiver can be cast without a check.
// The integer in the message carries the change flags.
void OnUIRendererTransformChanged(Object* receiver, int, MessageData& data) { static_cast<UIRenderer*>(receiver)->OnTransformChanged(data.GetInt()); }
void OnCanvasTransformChanged(Object* receiver, int, MessageData& data) { static_cast<Canvas*>(receiver)->OnTransformChanged(data.GetInt()); }

// Leads from the renderer's space to the canvas's space, not to the world: the canvas's own matrix
// is applied only when its batches are drawn. A missing transform counts as an identity
// local-to-world matrix.
Matrix4x4f RecordMatrix(const CanvasRecordList& list, Transform* transform)
{
    return transform != nullptr ? list.worldToLocal * transform->GetLocalToWorldMatrix() : list.worldToLocal;
}
} // namespace

// --- CanvasRecordList ---

CanvasDrawRecord& CanvasRecordList::Add(CanvasRecordRef* ref)
{
    // Capacity doubles from 1 (1, 2, 4, 8). Growth moves the records, so a reference returned by
    // Add holds only until the next Add.
    if (records.size() == records.capacity())
        records.reserve(std::max<size_t>(1, records.capacity() * 2));
    records.emplace_back();
    // owners runs parallel to records: entry i is the back link of record i, or null for a record
    // that belongs to no renderer.
    owners.push_back(ref);
    if (ref != nullptr)
        *ref = CanvasRecordRef{this, static_cast<int>(records.size()) - 1};
    recordsDirty = batchesDirty = true;
    return records.back();
}

// Only the link is cut; the record stays in place so that the indices held by other renderers
// remain right. Its vertex pointer may go stale, but recordsDirty makes Prepare rebuild the
// records before they are batched again.
void CanvasRecordList::Remove(CanvasRecordRef& ref)
{
    if (ref.list != nullptr && ref.index >= 0 && ref.index < static_cast<int>(ref.list->owners.size()))
    {
        ref.list->owners[static_cast<size_t>(ref.index)] = nullptr;
        ref.list->recordsDirty = ref.list->batchesDirty = true;
    }
    ref = CanvasRecordRef();
}

void CanvasRecordList::Clear()
{
    // The back links are reset first, or renderers would later write through an index into an
    // emptied list. The dirty flags are left as they are, so callers set them where needed.
    for (CanvasRecordRef* owner : owners)
        if (owner != nullptr)
            *owner = CanvasRecordRef();
    records.clear();
    owners.clear();
}

// --- UIRenderer ---

UIRenderer::UIRenderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

UIRenderer::~UIRenderer()
{
    // Both links must go before the members do, since the list would otherwise write to this
    // renderer's m_Records in its next Clear.
    CanvasRecordList::Remove(m_Records[0]);
    CanvasRecordList::Remove(m_Records[1]);
    ReleaseStencilMaterials();
}

void UIRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    // A renderer that already has a record needs no rebuild, and an inactive one is not announced
    // to its canvas here.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || m_Records[0].list != nullptr || (static_cast<int>(mode) & 1) != 0)
        return;
    if (Canvas* canvas = FindCanvasFrom(TransformOf(*this)))
        canvas->SetDirty(true, false);
}

// Mode 0 draws with the renderer's own material, 1 with the stencil push copy and 2 with the pop
// copy. The vertices are borrowed from m_Vertices, not copied. Matrix and bounds are left to
// AddToCanvas.
void UIRenderer::FillRecord(CanvasDrawRecord& record, int mode)
{
    record.mode = mode;
    record.material = mode == 0 ? m_Material : mode == 1 ? m_StencilPushMaterial : m_StencilPopMaterial;
    record.texture = m_Texture;
    record.color = m_Color;
    record.vertices = m_Vertices.data();
    record.vertexCount = static_cast<int>(m_Vertices.size());
    record.placeholder = false;
}

// Patches the existing records in place, so the canvas rebuilds its batches but need not walk the
// hierarchy again. A mask has two records, push and pop, and both are updated; a renderer without
// records is left alone until the canvas collects it.
void UIRenderer::RefreshRecords(bool vertices, bool matrix, bool color, bool material)
{
    for (CanvasRecordRef& ref : m_Records)
    {
        if (ref.list == nullptr)
            continue;
        CanvasDrawRecord& record = ref.list->records[static_cast<size_t>(ref.index)];
        if (vertices)
        {
            record.vertices = m_Vertices.data();
            record.vertexCount = static_cast<int>(m_Vertices.size());
        }
        if (matrix)
            record.matrix = RecordMatrix(*ref.list, TransformOf(*this));
        if (color)
            record.color = m_Color;
        if (material)
        {
            record.material = record.mode == 0 ? m_Material : record.mode == 1 ? m_StencilPushMaterial : m_StencilPopMaterial;
            record.texture = m_Texture;
        }
        // The bounds derive from the vertices and the matrix, so a change of colour or material
        // alone leaves them valid.
        if (vertices || matrix)
            ComputeRecordBounds(record);
        ref.list->batchesDirty = true;
    }
}

void UIRenderer::SetVertices(const CanvasVertex* vertices, int count)
{
    count = std::max(count, 0);
    // Swapping with an empty vector gives the memory back, which clear() would not promise. A
    // negative count ends here as well, and vertices is then not read.
    if (count == 0)
        std::vector<CanvasVertex>().swap(m_Vertices);
    else
        m_Vertices.assign(vertices, vertices + count);
    // Must follow every change of m_Vertices, because the records hold its raw data pointer and a
    // reallocation would leave them pointing at freed memory.
    RefreshRecords(true, false, false, false);
}

void UIRenderer::SetColor(ColorRGBA32 color)
{
    // An unchanged colour returns early, as a refresh would cost the canvas a full batch rebuild.
    if (color == m_Color)
        return;
    m_Color = color;
    RefreshRecords(false, false, true, false);
}

// The renderer owns both copies. Zeroing the IDs makes a second call harmless, for example from
// the destructor after SetMaterial(0, 0).
void UIRenderer::ReleaseStencilMaterials()
{
    for (int* id : {&m_StencilPushMaterial, &m_StencilPopMaterial})
    {
        if (Material* copy = Alive<Material>(*id))
            Object::DestroySingleObject(copy);
        *id = 0;
    }
}

// The stencil copies are snapshots of the material, taken only when its ID changes. They are made
// for every renderer, mask or not, so SetIsMask can switch without creating materials.
void UIRenderer::SetMaterial(int material, int texture)
{
    const bool materialChanged = material != m_Material;
    if (materialChanged)
    {
        ReleaseStencilMaterials();
        m_Material = material;
        if (Material* source = Alive<Material>(material))
        {
            const int stencilOp = FastPropertyName("_StencilOp").index;
            const int colorMask = FastPropertyName("_ColorMask").index;
            const int stencil = FastPropertyName("_Stencil").index;
            Material* push = Material::CreateWithMaterial(*source, kUIHideFlags);
            Material* pop = Material::CreateWithMaterial(*source, kUIHideFlags);
            if (push != nullptr)
            {
                push->SetFloat(stencilOp, 3.0f);
                m_StencilPushMaterial = push->GetInstanceID();
            }
            if (pop != nullptr)
            {
                pop->SetFloat(stencilOp, 4.0f);
                pop->SetFloat(colorMask, 0.0f);
                // The pop copy uses a stencil value one above the source's: a material with
                // _Stencil 1 gives a pop copy with 2. Materials without the property are left
                // alone.
                if (source->HasProperty(stencil))
                    pop->SetFloat(stencil, source->GetFloat(stencil) + 1.0f);
                m_StencilPopMaterial = pop->GetInstanceID();
            }
        }
    }
    if (materialChanged || texture != m_Texture)
    {
        m_Texture = texture;
        // Runs after the copies exist, since push and pop records take their new IDs from the
        // members set above.
        RefreshRecords(false, false, false, true);
    }
}

void UIRenderer::SetIsMask(bool mask)
{
    if (mask == m_IsMask)
        return;
    m_IsMask = mask;
    // A mask needs two records and a plain renderer one, so the records have to be rebuilt;
    // patching them in place would not do.
    if (Canvas* canvas = FindCanvasFrom(TransformOf(*this)))
        canvas->SetDirty(true, true);
}

// Answers the nearest canvas in either case, but adds a record only when that is the given canvas.
// RebuildRecords uses a different answer to recognise renderers that belong to a nested canvas.
Canvas* UIRenderer::AddToCanvas(Canvas& canvas, int kind)
{
    Canvas* nearest = FindCanvasFrom(TransformOf(*this));
    if (nearest != &canvas)
        return nearest;
    CanvasRecordList& list = canvas.GetRecordList();
    // The pop record gets the second slot, so that it does not overwrite the link to the mask's
    // push record.
    CanvasRecordRef& ref = m_Records[kind == 2 ? 1 : 0];
    CanvasDrawRecord& record = list.Add(&ref);
    FillRecord(record, kind);
    record.matrix = RecordMatrix(list, TransformOf(*this));
    // Comes last because it needs the vertices from FillRecord and the matrix.
    ComputeRecordBounds(record);
    return nearest;
}

void UIRenderer::OnTransformChanged(int flags)
{
    // A move in the hierarchy concerns two canvases: the new one has to gain the record and the
    // former one has to lose it. When both are the same, the first SetDirty already covers it.
    if ((flags & TransformChangedParent) != 0)
    {
        Canvas* nearest = FindCanvasFrom(TransformOf(*this));
        if (nearest != nullptr)
            nearest->SetDirty(true, false);
        CanvasRecordList* holder = m_Records[0].list;
        if (holder != nullptr && (nearest == nullptr || holder != &nearest->GetRecordList()))
            holder->recordsDirty = holder->batchesDirty = true;
    }
    RefreshRecords(false, true, false, false);
}

// Adds nothing to the base class's data: vertices, colour, materials and the mask flag exist only
// at run time and have to be set again after loading.
template <class TransferFunction>
void UIRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(UIRenderer)

void UIRenderer::RegisterClass()
{
    // The base class has to be known before a class can be registered under it; the check avoids
    // registering it twice.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(UIRenderer), &ProduceObjectOfClass<UIRenderer>, false);
}

void UIRenderer::InitializeClass() { RegisterMessageHandler(kClassID, kTransformChanged, &OnUIRendererTransformChanged, kMessageParameterInt); }

void UIRenderer::RegisterClassID() { RegisterClassCallbacks(kClassID, &UIRenderer::RegisterClass, &UIRenderer::InitializeClass, nullptr, nullptr); }

// --- Canvas ---

Canvas::Canvas(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Renderers can outlive the canvas, so Clear resets their links into m_Records. Leaving the parent
// or root list is done by RemoveFromManager, not here.
Canvas::~Canvas()
{
    DestroyBatches();
    m_Records.Clear();
}

void Canvas::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_Records.recordsDirty = m_Records.batchesDirty = true;
    // Loading may come before InitializeClass has created the list.
    if (s_RootCanvases != nullptr)
        SortRoots();
}

void Canvas::CheckConsistency()
{
    // Clamps to 0..1: 1.5 becomes 1 and -0.2 becomes 0. NaN fails both comparisons and ends as 0.
    m_Alpha = m_Alpha > 1.0f ? 1.0f : (m_Alpha >= 0.0f ? m_Alpha : 0.0f);
    // Written as a negated comparison so that NaN is caught too. The lower bound keeps the
    // divisions in FitToScreen finite.
    if (!(m_ScaleFactor >= 0.001f))
        m_ScaleFactor = 0.001f;
    if (Transform* transform = TransformOf(*this))
    {
        MessageData data;
        transform->BroadcastBuiltinMessage(kRectTransformDimensionsChange, data);
    }
}

// Sets no dirty flag: Prepare compares the effective alpha with the one its batches were built
// with, which also catches a change in a parent canvas.
void Canvas::SetAlpha(float alpha)
{
    m_Alpha = alpha;
    CheckConsistency();
}

// The mode of the root decides in which pass a whole canvas tree is drawn; the mode of a nested
// canvas is not consulted.
void Canvas::SetRenderMode(int mode)
{
    m_RenderMode = mode;
    SetDirty(false, true);
}

// Only stores the factor and sends the message; the rectangle and the scale follow at the next
// FitToScreen.
void Canvas::SetScaleFactor(float factor)
{
    m_ScaleFactor = factor;
    CheckConsistency();
}

Canvas& Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

// The product along the chain of parents: a canvas of 0.5 inside one of 0.5 is drawn at 0.25.
float Canvas::GetEffectiveAlpha() const { return m_Alpha * (m_ParentCanvas != nullptr ? m_ParentCanvas->GetEffectiveAlpha() : 1.0f); }

// Only ever raises flags. Dirty records imply dirty batches, since batches are built from records.
// RebuildRecords and Prepare lower the flags again.
void Canvas::SetDirty(bool records, bool batches)
{
    m_Records.recordsDirty |= records;
    m_Records.batchesDirty |= batches || records;
}

// Erasing a canvas that is not in the list does nothing, so this also serves one that was never
// attached. The former parent is marked because its records still hold a placeholder for this
// canvas.
void Canvas::LeaveParent()
{
    std::vector<Canvas*>& list = m_ParentCanvas != nullptr ? m_ParentCanvas->m_ChildCanvases : *s_RootCanvases;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDirty(true, true);
    m_ParentCanvas = nullptr;
}

void Canvas::UpdateCanvasHierarchy()
{
    Transform* transform = TransformOf(*this);
    // The search starts one level up, or the canvas would find itself.
    Canvas* parent = transform != nullptr ? FindCanvasFrom(transform->GetParent()) : nullptr;
    // The second condition covers a canvas attached for the first time: its parent is null before
    // and after, yet it is missing from the root list.
    if (parent != m_ParentCanvas || (parent == nullptr && std::find(s_RootCanvases->begin(), s_RootCanvases->end(), this) == s_RootCanvases->end()))
    {
        // Has to run before m_ParentCanvas changes, because it picks the list to leave by the old
        // parent.
        LeaveParent();
        m_ParentCanvas = parent;
        if (parent != nullptr)
            parent->m_ChildCanvases.push_back(this);
        else
            InsertRoot(*this);
    }
    // A nested canvas stops here: its m_SortDepth is not a z position but the placeholder number
    // its parent assigns in RebuildRecords.
    if (m_ParentCanvas != nullptr)
    {
        m_ParentCanvas->SetDirty(true, true);
        return;
    }
    const float z = transform != nullptr ? transform->GetPosition().z : 0.0f;
    // Changes of at most 0.0001 are ignored, so a z going from 5 to 5.00005 keeps the old depth
    // and causes no sort.
    if (std::fabs(m_SortDepth - z) > 1e-4f)
    {
        m_SortDepth = z;
        if (m_RenderMode == kScreenSpaceOverlay)
            SortRoots();
    }
}

// The order matters: FitToScreen needs to know whether there is a parent, and the inverse matrix
// is read after it because fitting can move and scale the transform.
void Canvas::AddToManager()
{
    UpdateCanvasHierarchy();
    FitToScreen();
    if (Transform* transform = TransformOf(*this))
        m_Records.worldToLocal = transform->GetWorldToLocalMatrix();
    SetDirty(true, true);
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDirty(true, true);
}

void Canvas::RemoveFromManager()
{
    LeaveParent();
    // The children's back pointers must not outlast this canvas's place in the hierarchy. They are
    // not attached elsewhere here; UpdateCanvasHierarchy does that.
    for (Canvas* child : m_ChildCanvases)
        child->m_ParentCanvas = nullptr;
    m_ChildCanvases.clear();
    DestroyBatches();
    m_Records.Clear();
    // Clear leaves the flags untouched, so they are raised here to have everything rebuilt if the
    // canvas is added again.
    SetDirty(true, true);
}

void Canvas::OnTransformChanged(int flags)
{
    // Only while added to the manager, since the update would otherwise enter a removed canvas
    // into a list again.
    if ((flags & TransformChangedParent) != 0 && IsAddedToManager())
        UpdateCanvasHierarchy();
    if (Transform* transform = TransformOf(*this))
        m_Records.worldToLocal = transform->GetWorldToLocalMatrix();
    SetDirty(false, true);
}

void Canvas::FitToScreen()
{
    // Only a root overlay canvas takes its size from the screen. For a nested canvas this
    // condition fails and the call merely passes on to its children.
    if (m_ParentCanvas == nullptr && m_RenderMode == kScreenSpaceOverlay)
    {
        GameObject* gameObject = GetGameObjectPtr();
        auto* rect = gameObject != nullptr ? static_cast<RectTransform*>(gameObject->GetComponentDerivedFrom(kRectTransformClassID)) : nullptr;
        ScreenManager* screen = GetScreenManagerPtr();
        if (rect != nullptr && screen != nullptr)
        {
            const float w = static_cast<float>(screen->GetWidth()), h = static_cast<float>(screen->GetHeight());
            rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
            rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
            rect->SetPivot(Vector2f(0.5f, 0.5f));
            // Size and scale cancel out: on a 1920 × 1080 screen with factor 2 the rectangle
            // becomes 960 × 540, and the scale of 2 stretches it back over the full screen,
            // centred at (960, 540).
            rect->SetSizeDelta(Vector2f(w / m_ScaleFactor, h / m_ScaleFactor));
            rect->SetPosition(Vector2f(w * 0.5f, h * 0.5f));
            if (Transform* transform = TransformOf(*this))
            {
                const Vector3f scale(m_ScaleFactor, m_ScaleFactor, m_ScaleFactor);
                // A fit that changes nothing leaves the scale unwritten.
                if (!(transform->GetLocalScale() == scale))
                    transform->SetLocalScale(scale);
            }
        }
    }
    for (Canvas* child : m_ChildCanvases)
        child->FitToScreen();
}

// Walks the renderers in draw order and writes one record for each of its own, a push and a pop
// record around the content of a mask, and a placeholder where a nested canvas begins. m_SortDepth
// of the child canvases serves as scratch space for numbering the placeholders.
void Canvas::RebuildRecords()
{
    Transform* transform = TransformOf(*this);
    std::vector<UIRenderer*> renderers;
    if (transform != nullptr)
        CollectRenderers(*transform, renderers);
    // Before any renderer is added again, since AddToCanvas writes new links that a later Clear
    // would erase.
    m_Records.Clear();
    // -1 means that no placeholder has been made for this child yet.
    for (Canvas* child : m_ChildCanvases)
        child->m_SortDepth = -1.0f;
    // The masks still open, innermost at the back.
    std::vector<UIRenderer*> masks;
    int placeholders = 0;
    for (UIRenderer* r : renderers)
    {
        if (r->IsMask())
            masks.push_back(r);
        Transform* rt = TransformOf(*r);
        // A mask closes as soon as a renderer outside it follows. For a mask M with a child C,
        // followed by a plain sibling S, the records are M push, C, M pop, S.
        while (!masks.empty() && masks.back() != r && !(rt != nullptr && rt->IsChildOf(TransformOf(*masks.back()))))
        {
            masks.back()->AddToCanvas(*this, 2);
            masks.pop_back();
        }
        Canvas* nearest = r->AddToCanvas(*this, r->IsMask() ? 1 : 0);
        // Only the first renderer found under a direct child canvas makes a placeholder; after
        // that the depth is no longer -1. A canvas nested deeper belongs to its own parent's
        // rebuild.
        if (nearest != nullptr && nearest != this && nearest->m_ParentCanvas == this && nearest->m_SortDepth == -1.0f)
        {
            CanvasDrawRecord& record = m_Records.Add(nullptr);
            Transform* ct = TransformOf(*nearest);
            record.matrix = RecordMatrix(m_Records, ct);
            record.placeholder = true;
            GameObject* g = nearest->GetGameObjectPtr();
            if (auto* rect = g != nullptr ? static_cast<RectTransform*>(g->GetComponentDerivedFrom(kRectTransformClassID)) : nullptr)
            {
                const Vector2f p = rect->GetPosition(), s = rect->GetSizeDelta();
                // Taking minimum and maximum keeps the bounds ordered for a negative size: x 10
                // with width -4 spans 6 to 10.
                record.localMin = Vector3f(std::min(p.x, p.x + s.x), std::min(p.y, p.y + s.y), 0.0f);
                record.localMax = Vector3f(std::max(p.x, p.x + s.x), std::max(p.y, p.y + s.y), 0.0f);
            }
            else
            {
                // Without a rect transform the placeholder is a point at the nested canvas's origin.
                record.localMin = record.localMax = Vector3f(0.0f, 0.0f, 0.0f);
            }
            const Vector3f a = record.matrix.MultiplyPoint3(record.localMin), b = record.matrix.MultiplyPoint3(record.localMax);
            // The matrix can mirror the corners, so they are ordered once more.
            record.canvasRect = Rectf(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
            nearest->m_SortDepth = static_cast<float>(placeholders++);
        }
    }
    // Masks that reach to the end of the hierarchy are closed here, innermost first, to mirror the
    // order in which they were opened.
    while (!masks.empty())
    {
        masks.back()->AddToCanvas(*this, 2);
        masks.pop_back();
    }
    // DrawOverlay and SubmitWorld step through this list with a cursor, one child per placeholder,
    // so its order has to follow the placeholder numbers.
    std::stable_sort(m_ChildCanvases.begin(), m_ChildCanvases.end(), [](Canvas* a, Canvas* b) { return a->m_SortDepth < b->m_SortDepth; });
    m_Records.batchesDirty = true;
    // Stands at the end because each Add raises the flag again.
    m_Records.recordsDirty = false;
}

// The canvas owns its batched meshes through their IDs. Meshes, property blocks and batches go
// together, since they refer to each other by index.
void Canvas::DestroyBatches()
{
    for (int id : m_MeshIDs)
        if (Mesh* mesh = Alive<Mesh>(id))
            Object::DestroySingleObject(mesh);
    m_MeshIDs.clear();
    m_PropertyBlocks.clear();
    m_Batches = CanvasBatches();
}

// Keeps two index relations that drawing depends on: m_MeshIDs runs parallel to m_Batches.meshes,
// and m_PropertyBlocks to m_Batches.batches.
void Canvas::BuildBatches(float alpha)
{
    DestroyBatches();
    ++s_Statistics.rebuilds;
    BuildCanvasBatches(m_Records.records.data(), static_cast<int>(m_Records.records.size()), alpha, m_Normals, m_PositionUVs, m_Batches);
    for (const CanvasMeshData& data : m_Batches.meshes)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        if (mesh == nullptr)
        {
            // A 0 holds the place of a mesh that could not be created, so the indices of the
            // following meshes stay right. GetBatchedMesh answers null for it.
            m_MeshIDs.push_back(0);
            continue;
        }
        mesh->Reset();
        mesh->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        mesh->SetName("BatchedMesh");
        mesh->SetHideFlags(kUIHideFlags);
        mesh->SetVertices(data.positions);
        mesh->SetColors32(data.colors);
        mesh->SetUV(data.uv0);
        if (!data.uv1.empty())
            mesh->SetUV2(data.uv1);
        if (!data.normals.empty())
        {
            mesh->SetNormals(data.normals);
            mesh->SetTangents(data.tangents);
        }
        mesh->SetSubMeshCount(data.subMeshes.size());
        for (size_t i = 0; i < data.subMeshes.size(); ++i)
            mesh->SetIndices(static_cast<int>(i), data.subMeshes[i], 0);
        mesh->RecalculateBounds();
        m_MeshIDs.push_back(mesh->GetInstanceID());
    }
    const int mainTex = FastPropertyName("_MainTex").index;
    for (const CanvasBatch& batch : m_Batches.batches)
    {
        std::unique_ptr<ShaderPropertyBlock> block;
        if (!batch.placeholder)
            if (Texture* texture = Alive<Texture>(batch.texture))
            {
                block = std::make_unique<ShaderPropertyBlock>();
                // The texture travels in a property block instead of the material, so batches with
                // different textures can share one material unchanged.
                block->AddPropertyTexture(mainTex, texture->GetDimension(), texture->GetTextureID());
            }
        // Placeholders and batches without a live texture get a null entry, which keeps the list
        // in step with the batches.
        m_PropertyBlocks.push_back(std::move(block));
    }
    // Prepare compares against this to notice that the alpha used for the batches is out of date.
    m_BatchAlpha = alpha;
}

Mesh* Canvas::GetBatchedMesh(int index) const
{
    return index >= 0 && index < static_cast<int>(m_MeshIDs.size()) ? Alive<Mesh>(m_MeshIDs[static_cast<size_t>(index)]) : nullptr;
}

// Brings records and batches up to date, in that order, and answers whether there is anything to
// draw.
bool Canvas::Prepare()
{
    const float alpha = GetEffectiveAlpha();
    // An invisible canvas returns before any work, NaN included; its dirty flags stay up until it
    // can be seen again.
    if (!(alpha > 0.0f))
        return false;
    if (m_Records.recordsDirty)
        RebuildRecords();
    Canvas& root = GetRootCanvas();
    // A nested canvas follows its root in which vertex channels are built, and a difference forces
    // new batches.
    if (&root != this && (root.m_Normals != m_Normals || root.m_PositionUVs != m_PositionUVs))
    {
        m_Normals = root.m_Normals;
        m_PositionUVs = root.m_PositionUVs;
        m_Records.batchesDirty = true;
    }
    if (m_Records.batchesDirty || alpha != m_BatchAlpha)
    {
        BuildBatches(alpha);
        m_Records.batchesDirty = false;
    }
    return !m_Batches.batches.empty();
}

void Canvas::DrawOverlay()
{
    if (!Prepare() || !IsGfxDevice())
        return;
    ++s_Statistics.overlayCanvases;
    GfxDevice& device = GetGfxDevice();
    ScreenManager* screen = GetScreenManagerPtr();
    const float w = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    const float h = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, w, 0.0f, h, -1000.0f, 1000.0f);
    Transform* transform = TransformOf(GetRootCanvas());
    // Batched vertices are in canvas space. The canvas's matrix takes them to the world, where one
    // unit is one pixel, and the orthographic matrix takes them to the screen. All of it sits in
    // the projection, so view and world stay identity.
    const Matrix4x4f projection = ortho * (transform != nullptr ? TransformOf(*this)->GetLocalToWorldMatrix() : Matrix4x4f::identity());
    // The overlay covers the whole screen, whatever viewport the last camera left.
    if (w > 0.0f && h > 0.0f)
        device.SetViewport(0, 0, static_cast<int>(w), static_cast<int>(h));
    size_t cursor = 0;
    for (size_t i = 0; i < m_Batches.batches.size(); ++i)
    {
        const CanvasBatch& batch = m_Batches.batches[i];
        if (batch.placeholder)
        {
            // The nested canvas is drawn at exactly this point, above the batches before it and
            // below those after it.
            if (cursor < m_ChildCanvases.size())
                m_ChildCanvases[cursor++]->DrawOverlay();
            continue;
        }
        // Set anew for every batch, because a nested canvas drawn in between leaves its own
        // matrices on the device.
        device.SetProjectionMatrix(projection.GetPtr());
        device.SetViewMatrix(Matrix4x4f::identity().GetPtr());
        device.SetWorldMatrix(Matrix4x4f::identity().GetPtr());
        Material* material = Alive<Material>(batch.material);
        Mesh* mesh = GetBatchedMesh(batch.mesh);
        if (material == nullptr || mesh == nullptr)
            continue;
        Shader* shader = material->GetShader();
        Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        const int passes = material->GetPassCount();
        for (int pass = 0; pass < passes; ++pass)
        {
            if (parsed != nullptr && pass < parsed->GetActiveSubShader().GetPassCount())
            {
                const Quillan::Pass* p = parsed->GetActiveSubShader().GetPass(pass);
                // No lighting is set up for the overlay, so passes of any other light mode are
                // skipped.
                if (p != nullptr && p->GetLightMode() != Quillan::kLightModeAlways)
                    continue;
            }
            const VertexChannelBindings* channels = material->SetPass(pass);
            if (channels == nullptr)
                continue;
            // Indexed by the batch, not by the cursor or the mesh, as BuildBatches stores one
            // entry per batch.
            if (const ShaderPropertyBlock* block = m_PropertyBlocks[i].get())
            {
                const MaterialPropertyBlockView view = block->GetView();
                device.SetMaterialProperties(view);
            }
            DrawMeshWithChannelBindings(*channels, *mesh, batch.subMesh);
            ++s_Statistics.overlayBatches;
        }
    }
}

void Canvas::SubmitWorld()
{
    if (!Prepare())
        return;
    Transform* transform = TransformOf(*this);
    // The same canvas-to-world step as in the overlay, but handed over as the renderer's matrix;
    // the camera supplies the rest.
    const Matrix4x4f matrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity();
    GameObject* gameObject = GetGameObjectPtr();
    const int layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    size_t cursor = 0;
    for (size_t i = 0; i < m_Batches.batches.size(); ++i)
    {
        const CanvasBatch& batch = m_Batches.batches[i];
        if (batch.placeholder)
        {
            if (cursor < m_ChildCanvases.size())
                m_ChildCanvases[cursor++]->SubmitWorld();
            continue;
        }
        Mesh* mesh = GetBatchedMesh(batch.mesh);
        MeshIntermediateRenderer* renderer =
            AddMeshIntermediateRenderer(matrix, mesh, PPtr<Material>(batch.material), layer, false, false, batch.subMesh);
        if (renderer == nullptr)
            continue;
        if (const ShaderPropertyBlock* block = m_PropertyBlocks[i].get())
        {
            const MaterialPropertyBlockView view = block->GetView();
            renderer->SetCustomProperties(&view);
        }
        // The batch index becomes the sorting key, so that batches keep their order although they
        // are drawn later.
        renderer->SetSortingKey(BaseRenderer::MakeSortingKey(static_cast<int16_t>(i), 0));
        ++s_Statistics.worldBatches;
    }
}

// Answers an empty list before InitializeClass and after CleanupClass, so callers need no null
// check.
const std::vector<Canvas*>& Canvas::GetRootCanvases()
{
    static const std::vector<Canvas*> empty;
    return s_RootCanvases != nullptr ? *s_RootCanvases : empty;
}

Canvas::Statistics& Canvas::GetStatistics() { return s_Statistics; }

void Canvas::FitOverlayCanvases()
{
    if (s_RootCanvases == nullptr)
        return;
    for (Canvas* canvas : *s_RootCanvases)
        canvas->FitToScreen();
}

void Canvas::SubmitWorldCanvases()
{
    // A global shader value shared with the overlay pass, which sets 8. Each pass therefore writes
    // its own value first, even when there are no canvases.
    if (Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal())
        global->SetFloat(FastPropertyName("orvel_GUIZTestMode").index, 4.0f);
    if (s_RootCanvases == nullptr)
        return;
    s_Statistics.worldBatches = 0;
    // The loop runs over a copy, so a change to the root list on the way does not invalidate the
    // iteration.
    const std::vector<Canvas*> roots = *s_RootCanvases;
    for (Canvas* canvas : roots)
        if (canvas->GetRootCanvas().m_RenderMode == kWorldSpace)
            canvas->SubmitWorld();
}

void Canvas::DrawOverlayCanvases()
{
    if (Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal())
        global->SetFloat(FastPropertyName("orvel_GUIZTestMode").index, 8.0f);
    if (s_RootCanvases == nullptr)
        return;
    s_Statistics.overlayCanvases = s_Statistics.overlayBatches = 0;
    const std::vector<Canvas*> roots = *s_RootCanvases;
    for (Canvas* canvas : roots)
        if (canvas->GetRootCanvas().m_RenderMode == kScreenSpaceOverlay)
            canvas->DrawOverlay();
}

template <class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The names are the keys of the stored data, so renaming one loses the value in existing
    // files. Scale factor and sort depth are not stored.
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", 2048);
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_PositionUVs, "m_PositionUVs");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
}

IMPLEMENT_OBJECT_SERIALIZE(Canvas)

void Canvas::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Canvas), &ProduceObjectOfClass<Canvas>, false);
}

void Canvas::InitializeClass()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &OnCanvasTransformChanged, kMessageParameterInt);
    // An existing list is kept, as replacing it would lose the canvases already entered.
    if (s_RootCanvases == nullptr)
        s_RootCanvases = new std::vector<Canvas*>();
}

void Canvas::InstallModuleSteps()
{
    ModuleCallbackTable& table = GetModuleCallbackTable();
    table.canvasLayoutStep = &Canvas::FitOverlayCanvases;
    table.canvasBeforeRenderStep = &Canvas::SubmitWorldCanvases;
    table.canvasAfterCamerasStep = &Canvas::DrawOverlayCanvases;
}

// Clears all three entries without checking who set them.
void Canvas::RemoveModuleSteps()
{
    ModuleCallbackTable& table = GetModuleCallbackTable();
    table.canvasLayoutStep = table.canvasBeforeRenderStep = table.canvasAfterCamerasStep = nullptr;
}

void Canvas::CleanupClass()
{
    delete s_RootCanvases;
    // Back to null, so that the static steps and GetRootCanvases see that there is no list any
    // more.
    s_RootCanvases = nullptr;
}

void Canvas::RegisterClassID() { RegisterClassCallbacks(kClassID, &Canvas::RegisterClass, &Canvas::InitializeClass, nullptr, &Canvas::CleanupClass); }

void RegisterUIModule()
{
    UIRenderer::RegisterClassID();
    RectTransform::RegisterClassID();
    Canvas::RegisterClassID();
}
} // namespace UI
