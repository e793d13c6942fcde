#pragma once
// NavMeshCarving: one record per carving obstacle (its box matrix, half-extents and world
// bounds). Each frame it asks the obstacles whether they changed beyond their threshold and
// rebuilds only the touched tiles: every stored tile of the scene's NavMesh whose area (widened
// by the agent radius) a carving box or an old box left behind overlaps is restored from the
// stored tile set under its own handle and cut by every overlapping box in a fixed order.
//
// Every slot is walked, and a slot is restored from the stored entry whose handle names it (the
// map is built once per mesh), so a set stored in another order or with gaps restores the right
// tile into the right slot.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"

class NavMeshObstacle;
inline namespace orvelnav
{
class dtNavMesh;
}

struct NavCarveRecord
{
    Matrix4x4f matrix;
    Vector3f extents{0.0f, 0.0f, 0.0f};
    float bounds[6] = {0, 0, 0, 0, 0, 0};
    NavMeshObstacle* owner = nullptr;
};

class NavMeshCarving
{
public:
    void AddObstacle(NavMeshObstacle& obstacle, int& outIndex);
    void RemoveObstacle(int& index);
    // True when at least one tile was rebuilt.
    bool Update();
    // The same over a given mesh and its stored tile set (the benchmark and tests drive it so).
    bool UpdateMesh(dtNavMesh& mesh, const uint8_t* tileSet, size_t size);

    int GetRecordCount() const { return int(m_Records.size()); }
    const NavCarveRecord& GetRecord(int i) const { return m_Records[size_t(i)]; }
    int GetTilesRebuilt() const { return m_TilesRebuilt; }

    // Fills a record's bounds from its box (the 8 corners carried by the matrix).
    static void ComputeBounds(NavCarveRecord& record);
    // Rebuilds the tiles touched by the records and the dirty bounds; the count of tiles rebuilt.
    int RebuildTiles(dtNavMesh& mesh, const uint8_t* tileSet, size_t size);
    std::vector<NavCarveRecord>& Records() { return m_Records; }
    std::vector<std::vector<float>>& DirtyBounds() { return m_Dirty; }

private:
    std::vector<NavCarveRecord> m_Records;
    std::vector<std::vector<float>> m_Dirty;
    const dtNavMesh* m_MappedMesh = nullptr;
    const uint8_t* m_MappedSet = nullptr;
    std::vector<int> m_SlotEntries;
    int m_TilesRebuilt = 0;
};
