#pragma once
// NavMesh (class id 194, a named asset): a scene's baked walkable surface as its stored tile set
// (m_MeshData) and the terrains whose heightmaps give exact ground heights (m_Heightmaps). After
// loading (and whenever Create runs) the asset holds the run-time dtNavMesh, a query over it with
// 2048 search nodes and, when slot 0's tile has the height-mesh flag or there are heightmaps, a
// HeightMeshQuery that serves exact heights to the query. Destroying or rebuilding that state
// while the NavMeshManager's crowd works on its mesh unloads the manager first.
//
// NavMeshSettings (class id 196, the level manager of context slot 21) names the scene's NavMesh;
// its load rebuilds the asset and hands mesh and height source to the NavMeshManager. Three
// calls of it set the user value, cost and activity of stored off-mesh connections.
//
// Stored forms: NavMesh: m_Name, m_MeshData (vector of UInt8, aligned), m_Heightmaps (vector of
// HeightmapData: position (Vector3f), terrainData (PPtr<Object>)). NavMeshSettings: the level
// manager part, m_NavMesh (PPtr<NavMesh>).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Navigation/Components/NavClassIDs.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/NamedObject.h"

struct HeightmapData
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    PPtr<Object> terrainData;

    static const char* GetTypeString() { return "HeightmapData"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Exact heights for the query: the polygon's height-mesh triangles and the listed terrains, the
// probe lifted by the agent climb x 1.05; the closer of the two wins (the terrain on a tie).
class HeightMeshQuery final : public dtHeightQuery
{
public:
    HeightMeshQuery(const std::vector<HeightmapData>* heightmaps, float lift) : m_Heightmaps(heightmaps), m_Lift(lift) {}
    dtNavStatus getHeight(const dtMeshTile* tile, const dtMeshPoly* poly, const float* point, float* height) const override;
    float GetLift() const { return m_Lift; }

private:
    const std::vector<HeightmapData>* m_Heightmaps;
    float m_Lift;
};

class NavMesh : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(NavMesh, NamedObject)

    NavMesh(MemoryLabel label, ObjectCreationMode mode);
    ~NavMesh() override;

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Rebuilds the run-time state from m_MeshData ("Creating NavMesh failed" for a blob that
    // does not load); when the manager's crowd worked on the old mesh, the new one (or none) is
    // handed to the manager. Destroy releases it.
    void Create();
    void Destroy();

    void SetMeshData(const uint8_t* data, size_t size) { m_MeshData.assign(data, data + size); }
    const std::vector<uint8_t>& GetMeshData() const { return m_MeshData; }
    std::vector<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    dtNavMesh* GetNavMesh() const { return m_NavMesh; }
    dtNavMeshQuery* GetQuery() const { return m_Query; }
    const HeightMeshQuery* GetHeightQuery() const { return m_HeightQuery; }

private:
    void Build();

    std::vector<uint8_t> m_MeshData;
    std::vector<HeightmapData> m_Heightmaps;
    dtNavMesh* m_NavMesh = nullptr;
    dtNavMeshQuery* m_Query = nullptr;
    HeightMeshQuery* m_HeightQuery = nullptr;
};

class NavMeshSettings : public LevelGameManager
{
public:
    DECLARE_OBJECT_CLASS(NavMeshSettings, LevelGameManager)

    NavMeshSettings(MemoryLabel label, ObjectCreationMode mode);
    ~NavMeshSettings() override;

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override {}

    // The module's start-up and shut-down ride on this class's init and cleanup.
    static void InitializeClass();
    static void CleanupClass();

    void SetNavMesh(NavMesh* mesh) { m_NavMesh = PPtr<NavMesh>(mesh); }
    NavMesh* GetNavMesh() const;
    dtNavMesh* GetNavMeshData() const;

    bool SetOffMeshUserID(dtPolyHandle handle, int userValue);
    dtNavStatus SetOffMeshCostOverride(dtPolyHandle handle, float cost);
    dtNavStatus SetOffMeshActivated(dtPolyHandle handle, bool on);

private:
    PPtr<NavMesh> m_NavMesh;
};

NavMeshSettings* GetNavMeshSettings();
