/*
 * Keeps the list of active terrains, draws them for a camera, and answers height, size, collider
 * and tree queries about terrain assets. Each entry owns one set of renderers per camera
 * (heightmap quad tree, details, trees), built on first use and found by the camera's instance id.
 * A cull works in passes over the visible terrains: refresh the sets and select levels, link
 * neighbours, reconcile levels across the links, then render. The set lookups read the render
 * manager's current camera, so a cull makes its own camera current and puts the previous one back
 * at the end.
 */
#include "Runtime/Terrain/TerrainManager.h"

#include <algorithm>
#include <limits>

#include "Runtime/Core/Rectf.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainPatchMesh.h"
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"

namespace
{
TerrainManager* s_Manager = nullptr;
// Compared with "greater than": a set last used in frame 200 survives a cull in frame 300 and is
// destroyed by one in frame 301.
constexpr int kUnusedFramesBeforeRelease = 100;

// Without a time manager the frame stays 0, so sets created meanwhile do not age.
int CurrentFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

Camera* CurrentCamera()
{
    return GetRenderManager().GetCurrentCamera();
}

// The range test comes before the shift because shifting a 32-bit value by a negative count or by
// 32 and more is undefined. Layer 5 passes when the mask has bit 0x20.
bool LayerInMask(int layer, uint32_t mask) { return layer >= 0 && layer < 32 && (mask & (1u << layer)) != 0; }

// The lights that reach the layer: directional ones first, then points and spots.
std::vector<Light*> LightsOfLayer(int layer)
{
    std::vector<Light*> lights;
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return lights;
    dynamic_array<Light*> found;
    for (LightType type : {kLightDirectional, kLightPoint, kLightSpot})
    {
        found.clear();
        manager->GetLights(type, layer, found);
        lights.insert(lights.end(), found.begin(), found.end());
    }
    return lights;
}

// Overwrites both pointers without deleting them, so the caller must pass a set whose details and
// trees are already freed or never made. The data must not be null.
void MakeDetailAndTreeRenderers(TerrainCameraRenderers& set, TerrainData* data, const Vector3f& position, int lightmapIndex)
{
    set.details = new DetailRenderer(PPtr<TerrainData>(data), position, lightmapIndex);
    set.trees = new TreeRenderer(data->GetTreeDatabase(), position, lightmapIndex);
}
} // namespace

// Sets are copied by value and do not free their renderers themselves, so one copy of each set has
// to pass through here. Null members are fine, and resetting the pointers makes a second call on
// the same set harmless.
void DestroyTerrainCameraRenderers(TerrainCameraRenderers& set)
{
    delete set.quadTree;
    delete set.details;
    delete set.trees;
    set.quadTree = nullptr;
    set.details = nullptr;
    set.trees = nullptr;
}

// A repeated start keeps the existing manager and its registered terrains.
void StartTerrainModule()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new TerrainManager();
    SetTerrainManager(s_Manager);
}

void StopTerrainModule()
{
    // The published pointer is withdrawn before the delete so that nobody can fetch a dead
    // manager, and only if it is still this one.
    if (GetTerrainManager() == s_Manager)
        SetTerrainManager(nullptr);
    delete s_Manager;
    s_Manager = nullptr;
    ClearPatchIndexStrips();
}

TerrainManager* GetTerrainManagerInstance() { return s_Manager; }

// --- TerrainEntry ---

int TerrainEntry::GetLayer() const
{
    // An entry without a game object counts as layer 0, so a mask holding bit 0 still accepts it.
    const GameObject* object = gameObject;
    return object != nullptr ? object->GetLayer() : 0;
}

Vector3f TerrainEntry::GetPosition() const
{
    GameObject* object = gameObject;
    Transform* transform = object != nullptr ? object->GetTransformPtr() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// Pure lookup: it neither creates a set nor renews its last used frame. Null means there is no
// current camera, its mask lacks the layer, or it has no set yet.
TerrainCameraRenderers* TerrainEntry::FindCameraRenderers()
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr || !LayerInMask(GetLayer(), camera->GetCullingMask()))
        return nullptr;
    for (TerrainCameraRenderers& set : cameraRenderers)
        if (set.cameraInstanceID == camera->GetInstanceID())
            return &set;
    return nullptr;
}

// Finds or creates the current camera's set and marks it as used. The result points into the
// cameraRenderers vector, so creating or destroying sets can invalidate it; fetch it again rather
// than keep it.
TerrainCameraRenderers* TerrainEntry::GetCameraRenderers()
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr || !LayerInMask(GetLayer(), camera->GetCullingMask()))
        return nullptr;
    for (TerrainCameraRenderers& set : cameraRenderers)
        if (set.cameraInstanceID == camera->GetInstanceID())
        {
            if (set.quadTree->GetTerrainData() != nullptr)
            {
                set.lastUsedFrame = CurrentFrame();
                return &set;
            }
            // The quad tree has lost its asset, and the other cameras' sets were built for the
            // same entry, so all of them go. The loop must stop here because its vector was just
            // emptied; the code below then builds a new set if the entry has data.
            DestroyCameraRenderers();
            break;
        }
    TerrainData* data = terrainData;
    if (data == nullptr)
        return nullptr;
    TerrainCameraRenderers set;
    set.cameraInstanceID = camera->GetInstanceID();
    set.quadTree = new TerrainQuadTreeRenderer(data, GetPosition(), lightmapIndex);
    MakeDetailAndTreeRenderers(set, data, GetPosition(), lightmapIndex);
    set.lastUsedFrame = CurrentFrame();
    cameraRenderers.push_back(set);
    return &cameraRenderers.back();
}

void TerrainEntry::DestroyCameraRenderers()
{
    for (TerrainCameraRenderers& set : cameraRenderers)
        DestroyTerrainCameraRenderers(set);
    // Clearing only drops the pointers, hence the loop that deletes the renderers first.
    cameraRenderers.clear();
}

// --- TerrainManager ---

PhysicsHeightFieldHandle TerrainManager::GetHeightField(Object* object)
{
    // ToTerrainData yields null for a null object or one of another class, so this query and those
    // below answer such input with an empty or zero result, or ignore it.
    TerrainData* data = ToTerrainData(object);
    return data != nullptr ? data->GetHeightmap().GetNxHeightField() : nullptr;
}

int TerrainManager::GetHeightmapMaterialIndex(Object* object)
{
    TerrainData* data = ToTerrainData(object);
    return data != nullptr ? data->GetHeightmap().GetMaterialIndex() : 0;
}

Vector3f TerrainManager::GetTerrainSize(Object* object)
{
    TerrainData* data = ToTerrainData(object);
    return data != nullptr ? data->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
}

// Returns false and leaves outScale untouched when the object is no terrain asset.
bool TerrainManager::GetHeightmapScale(Object* object, Vector3f& outScale)
{
    TerrainData* data = ToTerrainData(object);
    if (data == nullptr)
        return false;
    outScale = data->GetHeightmap().GetScale();
    return true;
}

void TerrainManager::AddTerrainCollider(Object* object, Component* collider)
{
    if (TerrainData* data = ToTerrainData(object))
        data->GetHeightmap().AddCollider(collider);
}

void TerrainManager::RemoveTerrainCollider(Object* object, Component* collider)
{
    if (TerrainData* data = ToTerrainData(object))
        data->GetHeightmap().RemoveCollider(collider);
}

void TerrainManager::GetTreePlacements(Object* object, std::vector<TerrainTreePlacement>& out)
{
    // Cleared before the type check, so a caller reusing its vector never sees the placements of
    // an earlier asset.
    out.clear();
    TerrainData* data = ToTerrainData(object);
    if (data == nullptr)
        return;
    const Vector3f size = data->GetHeightmap().GetSize();
    const TreeDatabase& trees = data->GetTreeDatabase();
    for (const TreeInstance& tree : trees.instances)
    {
        // An instance naming no prototype (a damaged or edited asset) has no tree to collide with.
        if (tree.index < 0 || size_t(tree.index) >= trees.prototypes.size())
            continue;
        TerrainTreePlacement placement;
        // Relative to the terrain's origin; the terrain's own position is not added. With a size
        // of 200 on x, a stored 0.25 gives an offset of 50.
        placement.offset = Vector3f(size.x * tree.position.x, size.y * tree.position.y, size.z * tree.position.z);
        placement.widthScale = tree.widthScale;
        placement.heightScale = tree.heightScale;
        placement.prefabInstanceID = trees.prototypes[size_t(tree.index)].prefab.GetInstanceID();
        out.push_back(placement);
    }
}

bool TerrainManager::SampleHeight(Object* object, const Vector3f& terrainPosition, const Vector3f& worldPosition, float& outHeight)
{
    TerrainData* data = ToTerrainData(object);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    // Each axis needs two samples, since with a single one the divisor below would be 0.
    if (!heightmap.IsValid() || heightmap.GetWidth() < 2 || heightmap.GetHeight() < 2)
        return false;
    // Samples span one cell less than their count: with 5 samples at scale 2 the terrain is 8
    // units wide, so a point 6 units from its origin gets u = 0.75.
    const float u = (worldPosition.x - terrainPosition.x) / (heightmap.GetScale().x * float(heightmap.GetWidth() - 1));
    // Written as a negated range test so that NaN is rejected too. Both borders, 0 and 1, count as
    // inside.
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const float v = (worldPosition.z - terrainPosition.z) / (heightmap.GetScale().z * float(heightmap.GetHeight() - 1));
    if (!(v >= 0.0f && v <= 1.0f))
        return false;
    outHeight = terrainPosition.y + heightmap.InterpolateHeight(u, v);
    return true;
}

// Adding a terrain again does not duplicate it but still makes it the active one. The manager
// keeps the raw pointer, so the entry must be removed before it is destroyed.
void TerrainManager::AddTerrain(TerrainEntry* terrain)
{
    if (terrain == nullptr)
        return;
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(terrain);
    m_ActiveTerrain = terrain;
}

// Clears the pointer from both lists, from the neighbour links of the remaining terrains and from
// the active slot. No other terrain is promoted to active; that slot stays null until the next
// AddTerrain.
void TerrainManager::RemoveTerrain(TerrainEntry* terrain)
{
    m_ActiveTerrains.erase(std::remove(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), terrain), m_ActiveTerrains.end());
    m_VisibleTerrains.erase(std::remove(m_VisibleTerrains.begin(), m_VisibleTerrains.end(), terrain), m_VisibleTerrains.end());
    for (TerrainEntry* other : m_ActiveTerrains)
        for (TerrainEntry*& neighbour : other->neighbors)
            if (neighbour == terrain)
                neighbour = nullptr;
    if (m_ActiveTerrain == terrain)
        m_ActiveTerrain = nullptr;
}

void TerrainManager::SetRendererSettingForAll(int lightmapIndex)
{
    for (TerrainEntry* terrain : m_ActiveTerrains)
    {
        // Stored on the entry for sets created later, while the loop below updates those that
        // already exist.
        terrain->lightmapIndex = lightmapIndex;
        for (TerrainCameraRenderers& set : terrain->cameraRenderers)
        {
            set.quadTree->SetLightmapIndex(lightmapIndex);
            if (set.details != nullptr)
                set.details->SetLightmapIndex(lightmapIndex);
            if (set.trees != nullptr)
                set.trees->SetLightmapIndex(lightmapIndex);
        }
    }
}

void TerrainManager::UnloadRenderData()
{
    for (TerrainEntry* terrain : m_ActiveTerrains)
    {
        // Only the quad trees' buffers are unloaded; the sets and their renderers stay in place.
        const std::vector<TerrainCameraRenderers> sets = terrain->cameraRenderers;
        for (const TerrainCameraRenderers& set : sets)
            set.quadTree->UnloadBuffers();
    }
}

// Relies on the visible list left by the latest cull and on the current camera. A terrain for
// which that camera has no set contributes nothing.
void TerrainManager::CollectTreeRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    for (TerrainEntry* terrain : m_VisibleTerrains)
        if (TerrainCameraRenderers* renderers = terrain->FindCameraRenderers())
            if (renderers->trees != nullptr && terrain->drawTreesAndDetails && (terrain->drawFlags & TerrainEntry::kDrawTrees) != 0)
                renderers->trees->CollectTreeRenderers(nodes, bounds);
}

// Shrinks detail and tree distances for views lower than the window: a 540 pixel view in a 1080
// pixel window gives 0.5, turning a distance of 80 into 40. Views as high as the window or higher,
// and heights that are zero, negative or NaN, give 1.
float TerrainDetailDistanceScale(float viewPixelHeight, float windowPixelHeight)
{
    if (!(viewPixelHeight > 0.0f) || !(windowPixelHeight > 0.0f) || viewPixelHeight >= windowPixelHeight)
        return 1.0f;
    return viewPixelHeight / windowPixelHeight;
}

void TerrainManager::CullAllTerrains(int cullingMask) { CullAllTerrainsForCamera(CurrentCamera(), cullingMask); }

void TerrainManager::CullAllTerrainsForCamera(Camera* camera, int cullingMask)
{
    // Emptied before the null check, so a cull without a camera leaves no terrains from an earlier
    // one.
    m_VisibleTerrains.clear();
    if (camera == nullptr)
        return;
    RenderManager& renderManager = GetRenderManager();
    Camera* previous = renderManager.GetCurrentCamera();
    // FindCameraRenderers and GetCameraRenderers work on the current camera, not on a parameter,
    // so it has to be this one until the last pass is done.
    if (previous != camera)
        renderManager.SetCurrentCamera(camera);
    const int frame = CurrentFrame();
    const float detailScale =
        TerrainDetailDistanceScale(camera->GetScreenViewportRect(true).height, renderManager.GetWindowRect().height);
    for (TerrainEntry* terrain : m_ActiveTerrains)
    {
        // This tests the caller's mask, whereas the set lookups test the camera's own. A terrain
        // passing only the first is listed as visible but gets no renderers, which is why each
        // pass checks for null.
        if (!LayerInMask(terrain->GetLayer(), uint32_t(cullingMask)))
            continue;
        m_VisibleTerrains.push_back(terrain);
        const Vector3f position = terrain->GetPosition();
        // Renderers receive the terrain's position when they are built, so a move discards the
        // sets of all cameras.
        if (position.x != terrain->cachedPosition.x || position.y != terrain->cachedPosition.y || position.z != terrain->cachedPosition.z)
        {
            terrain->cachedPosition = position;
            terrain->DestroyCameraRenderers();
        }
        // Sets of cameras that are gone or unused for a while are dropped.
        auto& sets = terrain->cameraRenderers;
        // Compacts in place: if the second of three sets is stale, the third moves into slot 1 and
        // the size becomes 2. The resize drops only leftover copies of pointers, as stale sets
        // were freed in the loop.
        size_t kept = 0;
        for (size_t i = 0; i < sets.size(); ++i)
        {
            const bool cameraGone = Object::IDToPointer(sets[i].cameraInstanceID) == nullptr;
            if (cameraGone || frame - sets[i].lastUsedFrame > kUnusedFramesBeforeRelease)
                DestroyTerrainCameraRenderers(sets[i]);
            else
                sets[kept++] = sets[i];
        }
        sets.resize(kept);
        // Applied to every camera's set, not just the one being drawn, because the flags are
        // cleared afterwards. It comes before GetCameraRenderers, so a set created there already
        // starts from the changed data.
        if (terrain->pendingChanges != 0)
        {
            for (TerrainCameraRenderers& set : sets)
            {
                if ((terrain->pendingChanges & TerrainEntry::kChangedHeights) != 0)
                    set.quadTree->RefreshErrors();
                if ((terrain->pendingChanges & TerrainEntry::kChangedEverything) != 0)
                {
                    set.quadTree->Rebuild();
                    delete set.details;
                    delete set.trees;
                    // Reset because the asset may no longer resolve; both then stay null, and
                    // later users check for that.
                    set.details = nullptr;
                    set.trees = nullptr;
                    if (TerrainData* data = terrain->terrainData)
                        MakeDetailAndTreeRenderers(set, data, terrain->GetPosition(), terrain->lightmapIndex);
                }
                else
                {
                    if ((terrain->pendingChanges & TerrainEntry::kChangedHeights) != 0 && set.details != nullptr)
                        set.details->ClearPatchCaches();
                    // Changed heights reload the trees as well, while a change to trees alone
                    // leaves the detail patch caches intact.
                    if ((terrain->pendingChanges & (TerrainEntry::kChangedHeights | TerrainEntry::kChangedTrees)) != 0 &&
                        set.trees != nullptr)
                        set.trees->ReloadTrees();
                }
            }
            terrain->pendingChanges = 0;
        }
        TerrainCameraRenderers* renderers = terrain->GetCameraRenderers();
        if (renderers == nullptr)
            continue;
        // Brings the base map up to date before the render pass draws with it.
        if (TerrainData* data = terrain->terrainData)
            data->GetSplatDatabase().ComputeBaseMapIfDirty();
        if ((terrain->drawFlags & TerrainEntry::kDrawHeightmap) != 0)
        {
            // An equality test, not a mask test: only when the heightmap is the sole thing drawn
            // is the base map distance pushed out to the largest float.
            const float baseMapDistance =
                terrain->drawFlags == TerrainEntry::kDrawHeightmap ? std::numeric_limits<float>::max() : terrain->baseMapDistance;
            Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->GetTransformPtr() : nullptr;
            // A camera without a transform is treated as standing at the origin.
            const Vector3f cameraPosition = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
            renderers->quadTree->SelectLOD(cameraPosition, camera->GetFieldOfView(), camera->GetNear(),
                                           camera->GetScreenViewportRect(true).height, terrain->maximumLOD, terrain->pixelError,
                                           baseMapDistance);
        }
    }
    // A separate pass, because a neighbour's set may be created later in the loop above than this
    // terrain's. Neighbours that have no set for this camera are linked as null.
    for (TerrainEntry* terrain : m_VisibleTerrains)
    {
        TerrainCameraRenderers* renderers = terrain->FindCameraRenderers();
        if (renderers == nullptr || (terrain->drawFlags & TerrainEntry::kDrawHeightmap) == 0)
            continue;
        TerrainQuadTreeRenderer* linked[4] = {};
        for (int i = 0; i < 4; ++i)
            if (TerrainEntry* neighbour = terrain->neighbors[i])
                if (TerrainCameraRenderers* other = neighbour->FindCameraRenderers())
                    linked[i] = other->quadTree;
        renderers->quadTree->SetNeighbors(linked[0], linked[1], linked[2], linked[3]);
    }
    // Starts only after the visible quad trees have their levels and links, since it compares
    // levels across those links.
    for (TerrainEntry* terrain : m_VisibleTerrains)
    {
        TerrainCameraRenderers* renderers = terrain->FindCameraRenderers();
        if (renderers != nullptr && (terrain->drawFlags & TerrainEntry::kDrawHeightmap) != 0)
            renderers->quadTree->EnforceNeighborLevels();
    }
    // Rendering comes last so that it uses the levels as adjusted by the pass above.
    for (TerrainEntry* terrain : m_VisibleTerrains)
    {
        TerrainCameraRenderers* renderers = terrain->GetCameraRenderers();
        if (renderers == nullptr)
            continue;
        if ((terrain->drawFlags & TerrainEntry::kDrawHeightmap) != 0)
            terrain->lastDrawnPatches =
                renderers->quadTree->Render(camera, terrain->GetLayer(), terrain->castShadows, terrain->materialTemplate);
        const bool treesAndDetails = terrain->drawTreesAndDetails;
        terrain->lastDetailPatches = 0;
        // A scaled distance of 0.001 or less skips the renderer altogether, so setting the
        // distance to 0 turns details off; trees below follow the same rule.
        if (treesAndDetails && renderers->details != nullptr && (terrain->drawFlags & TerrainEntry::kDrawDetails) != 0 &&
            terrain->detailDistance * detailScale > 0.001f)
            terrain->lastDetailPatches =
                renderers->details->Render(camera, terrain->detailDistance * detailScale, terrain->GetLayer(), terrain->detailDensity);
        terrain->lastMeshTrees = terrain->lastBillboardTrees = 0;
        if (treesAndDetails && renderers->trees != nullptr && (terrain->drawFlags & TerrainEntry::kDrawTrees) != 0 &&
            terrain->treeDistance * detailScale > 0.001f)
        {
            // Both tree distances are scaled with the view height, but the cross-fade length and
            // the full tree limit are passed unchanged.
            renderers->trees->Render(*camera, LightsOfLayer(terrain->GetLayer()), terrain->treeBillboardDistance * detailScale,
                                     terrain->treeDistance * detailScale,
                                     terrain->treeCrossFadeLength, terrain->maximumFullTrees, terrain->GetLayer());
            terrain->lastMeshTrees = renderers->trees->GetMeshTreeCount();
            terrain->lastBillboardTrees = renderers->trees->GetBillboardTreeCount();
        }
    }
    // Gives the caller back the camera that was current on entry, even if that was none.
    if (previous != camera)
        renderManager.SetCurrentCamera(previous);
}
