/*
 * Turns a stored tile set into a live navigation mesh with a query over it and, where wanted, a
 * source of exact ground heights, then passes mesh and height source to the NavMeshManager.
 * Loading the settings object resolves its mesh reference, rebuilds that asset and loads the
 * manager; waking the asset alone rebuilds it and loads the manager again only if its crowd was
 * using the old mesh. Teardown runs through Destroy, which tells the manager before memory is
 * freed. The height source refers to the asset's own heightmap list, so it must not outlive the
 * asset.
 */
#include "Runtime/Navigation/Components/NavMeshAsset.h"

#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Components/NavMeshManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Services/ITerrainManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
constexpr int kNavMeshQueryNodes = 2048;
constexpr uint32_t kPositionMetaFlag = 0x200000;
} // namespace

template <class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position", kPositionMetaFlag);
    transfer.Transfer(terrainData, "terrainData");
}

dtNavStatus HeightMeshQuery::getHeight(const dtMeshTile* tile, const dtMeshPoly* poly, const float* point, float* height) const
{
    // Both candidates are measured from the lifted probe, not from the point. With point y 2 and
    // lift 0.5 the probe is at 2.5: a mesh height of 2.3 (0.2 away) loses to a terrain at 2.6 (0.1
    // away), although 2.3 is nearer to the point itself.
    const float probe[3] = {point[0], point[1] + m_Lift, point[2]};
    bool meshFound = false, terrainFound = false;
    float meshHeight = 0.0f, terrainHeight = 0.0f;
    float best = INFINITY;
    if (tile != nullptr && poly != nullptr && tile->header != nullptr)
    {
        // The polygon's position in its tile's array also selects its detail range, so poly must
        // belong to tile. An index outside the detail ranges skips the mesh part and leaves the
        // answer to the terrains.
        const int index = int(poly - tile->polys);
        if (index >= 0 && index < tile->header->detailCount)
        {
            const dtDetailRange& range = tile->details[index];
            for (int t = 0; t < range.triCount; ++t)
            {
                const dtDetailTri& tri = tile->detailTris[range.firstTri + t];
                const float* v[3];
                // Detail indices count the polygon's own corners first, then its extra vertices.
                // With vertCount 4 and firstVert 10, index 2 is the polygon's third corner and
                // index 6 is detail vertex 10 + 6 - 4 = 12.
                for (int k = 0; k < 3; ++k)
                    v[k] = tri.v[k] < poly->vertCount ? &tile->verts[poly->verts[tri.v[k]] * 3]
                                                      : &tile->detailVerts[(range.firstVert + tri.v[k] - poly->vertCount) * 3];
                float h = 0.0f;
                if (heightOnTriangle(probe, v[0], v[1], v[2], h) && std::fabs(probe[1] - h) < best)
                {
                    best = std::fabs(probe[1] - h);
                    meshHeight = h;
                    meshFound = true;
                }
            }
        }
    }
    ITerrainManager* terrain = GetTerrainManager();
    if (m_Heightmaps != nullptr && terrain != nullptr)
    {
        float terrainBest = INFINITY;
        const Vector3f at(probe[0], probe[1], probe[2]);
        for (const HeightmapData& entry : *m_Heightmaps)
        {
            float h = 0.0f;
            // The terrain reference is resolved on each call instead of being cached, so no
            // pointer to an unloaded terrain is kept here.
            if (terrain->SampleHeight(Object::IDToPointer(entry.terrainData.GetInstanceID()), entry.position, at, h) &&
                std::fabs(h - probe[1]) < terrainBest)
            {
                terrainBest = std::fabs(h - probe[1]);
                terrainHeight = h;
                terrainFound = true;
            }
        }
        if (terrainFound && meshFound && !(best < terrainBest))
            meshFound = false;
    }
    if (meshFound)
    {
        *height = meshHeight;
        return kNavSuccess;
    }
    if (terrainFound)
    {
        *height = terrainHeight;
        return kNavSuccess;
    }
    *height = point[1];
    // Even on failure the output is written, with the unlifted input height, so a caller that
    // ignores the status still reads a defined value.
    return kNavFailure;
}

// ---------------------------------------------------------------------------------------------

NavMesh::NavMesh(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

NavMesh::~NavMesh() { Destroy(); }

template <class TransferFunction>
void NavMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MeshData, "m_MeshData");
    // The byte array can end at any offset; the padding has to be consumed here or the heightmap
    // list would be read from the wrong position.
    transfer.Align();
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
}

IMPLEMENT_OBJECT_SERIALIZE(NavMesh)

void NavMesh::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    Create();
}

void NavMesh::Create()
{
    // A rebuild of the mesh the manager's crowd works on (the asset woken after the settings that
    // name it, whose load handed its first mesh over) hands the new mesh over again: otherwise the
    // manager would stay unloaded on a scene whose mesh is there.
    NavMeshManager* manager = GetNavMeshManager();
    // Has to be evaluated before Build, because Build starts with Destroy, which clears m_NavMesh
    // and notifies the manager; afterwards the old mesh could no longer be recognised.
    const bool serving = m_NavMesh != nullptr && manager != nullptr && manager->GetCrowdNavMesh() == m_NavMesh;
    Build();
    if (serving)
        manager->LoadData(m_NavMesh, m_HeightQuery);
}

void NavMesh::Build()
{
    // Old state goes first, so each early return below leaves the asset either empty or with the
    // new mesh, never with the previous one. Missing data is not reported as an error.
    Destroy();
    if (m_MeshData.empty())
        return;
    m_NavMesh = allocNavMesh();
    if (m_NavMesh == nullptr || navFailed(m_NavMesh->initFromTileSet(m_MeshData.data(), m_MeshData.size())))
    {
        ORVEL_ERROR("Creating NavMesh failed");
        Destroy();
        return;
    }
    // A blob that loads but holds no tiles counts as having no mesh: everything is released,
    // without an error message.
    if (m_NavMesh->tileCount() == 0)
    {
        Destroy();
        return;
    }
    m_Query = allocNavMeshQuery(m_NavMesh, kNavMeshQueryNodes);
    if (m_Query == nullptr)
    {
        ORVEL_ERROR("Creating NavMesh failed");
        Destroy();
        return;
    }
    // Slot 0 alone decides for the whole mesh whether exact heights are used, and its agent climb
    // sets the probe lift: a climb of 0.4 gives 0.42.
    const dtMeshTile* first = m_NavMesh->slot(0);
    if (first == nullptr || first->header == nullptr)
        return;
    if ((first->header->flags & 1u) != 0 || !m_Heightmaps.empty())
    {
        // Receives the address of m_Heightmaps, not a copy, so later edits to the list reach the
        // running query.
        m_HeightQuery = new HeightMeshQuery(&m_Heightmaps, first->header->agentClimb * 1.05f);
        m_Query->setHeightQuery(m_HeightQuery);
    }
    else
        m_Query->setHeightQuery(nullptr);
}

void NavMesh::Destroy()
{
    // The manager must hear of this while the mesh still exists, since its crowd may be working on
    // it. Clearing the pointers at the end lets Destroy run again, as it does when Build is
    // followed by the destructor.
    if (m_NavMesh != nullptr)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->NavMeshDestroyed(m_NavMesh);
    freeNavMesh(m_NavMesh);
    freeNavMeshQuery(m_Query);
    delete m_HeightQuery;
    m_NavMesh = nullptr;
    m_Query = nullptr;
    m_HeightQuery = nullptr;
}

void NavMesh::RegisterClass()
{
    // The base class record has to exist before a class can be registered under it; the check
    // keeps it from being registered twice.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(NavMesh), &ProduceObjectOfClass<NavMesh>, false);
}

void NavMesh::RegisterClassID() { RegisterClassCallbacks(kClassID, &NavMesh::RegisterClass, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------------------------

NavMeshSettings::NavMeshSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

NavMeshSettings::~NavMeshSettings()
{
    // Without settings no scene mesh is named any more, so the manager gives up its mesh here.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Unload();
}

template <class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_NavMesh, "m_NavMesh");
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

NavMesh* NavMeshSettings::GetNavMesh() const
{
    Object* object = Object::IDToPointer(m_NavMesh.GetInstanceID());
    // The cast is allowed only on an exact class id match; an unresolved reference or an object of
    // another class yields null.
    return object != nullptr && object->GetClassID() == NavMesh::kClassID ? static_cast<NavMesh*>(object) : nullptr;
}

dtNavMesh* NavMeshSettings::GetNavMeshData() const
{
    NavMesh* mesh = GetNavMesh();
    return mesh != nullptr ? mesh->GetNavMesh() : nullptr;
}

void NavMeshSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    NavMeshManager* manager = GetNavMeshManager();
    if (NavMesh* mesh = GetNavMesh())
    {
        // Built here because the asset may not have been woken yet. On a first load the manager
        // does not use this mesh, so Create does not hand it over and the LoadData call below is
        // needed. If the build failed, both arguments are null.
        mesh->Create();
        if (manager != nullptr)
            manager->LoadData(mesh->GetNavMesh(), mesh->GetHeightQuery());
        return;
    }
    // Reached when the reference is empty or does not resolve to a NavMesh; a mesh left from
    // earlier settings must not stay in use.
    if (manager != nullptr)
    {
        manager->Unload();
        manager->LoadData(nullptr, nullptr);
    }
}

bool NavMeshSettings::SetOffMeshUserID(dtPolyHandle handle, int userValue)
{
    dtNavMesh* mesh = GetNavMeshData();
    // The signed value is stored by its bit pattern: -1 becomes 4294967295. False means there is
    // no mesh or the mesh refused the handle.
    return mesh != nullptr && navSucceeded(mesh->setOffMeshUserValue(handle, uint32_t(userValue)));
}

dtNavStatus NavMeshSettings::SetOffMeshCostOverride(dtPolyHandle handle, float cost)
{
    dtNavMesh* mesh = GetNavMeshData();
    // All negative costs are folded into the single value -1, so -7 and -0.5 are stored alike,
    // while 0 passes through as a real cost. With no mesh loaded the status is plain 0.
    return mesh != nullptr ? mesh->setOffMeshCost(handle, cost < 0.0f ? -1.0f : cost) : 0;
}

dtNavStatus NavMeshSettings::SetOffMeshActivated(dtPolyHandle handle, bool on)
{
    dtNavMesh* mesh = GetNavMeshData();
    return mesh != nullptr ? mesh->setOffMeshActive(handle, on ? 1 : 0) : 0;
}

void NavMeshSettings::InitializeClass() { StartNavigationModule(); }
void NavMeshSettings::CleanupClass() { StopNavigationModule(); }

void NavMeshSettings::RegisterClass()
{
    if (Object::ClassIDToClassRecord(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, LevelGameManager::kClassID, kClassName, sizeof(NavMeshSettings),
                              &ProduceObjectOfClass<NavMeshSettings>, false);
}

void NavMeshSettings::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &NavMeshSettings::RegisterClass, &NavMeshSettings::InitializeClass, nullptr,
                           &NavMeshSettings::CleanupClass);
}

NavMeshSettings* GetNavMeshSettings()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kNavMeshSettings);
    // The context slot holds a general GameManager pointer, so its class is checked before the
    // cast; callers have to handle null.
    return manager != nullptr && manager->GetClassID() == NavMeshSettings::kClassID ? static_cast<NavMeshSettings*>(manager) : nullptr;
}
