// The NavMesh asset's exact heights over terrain: its height query compares the polygon's own
// surface with the listed terrains' heights (through the terrain module's SampleHeight), from a
// probe lifted by the agent climb x 1.05, and answers with the closer one. Its own process: it
// starts the terrain module beside the navigation module.
#include <gtest/gtest.h>

#include "Runtime/Navigation/Components/NavMeshAsset.h"
#include "Runtime/Navigation/Components/NavMeshManager.h"
#include "Runtime/Navigation/Tests/NavTestMeshes.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"

using namespace navtest;

namespace
{
template <class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

class NavTerrainHeightTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
            Behaviour::RegisterClassID();
            TerrainData::RegisterClassID();
            RegisterNavigationClasses();
        }});
        StartTerrainModule();
    }
    static void TearDownTestSuite()
    {
        StopTerrainModule();
        StopTestWorld();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
    }

    // 17 x 17 samples 1 m apart (16 x 16 m), every one at the given height above its position.
    TerrainData* FlatTerrain(float height)
    {
        auto* data = Make<TerrainData>();
        m_Objects.push_back(data);
        std::vector<int16_t> heights(17 * 17, int16_t(height / 4.0f * 32766.0f + 0.5f));
        EXPECT_TRUE(data->GetHeightmap().SetHeights(0, Vector3f(1, 4, 1), heights));
        return data;
    }

    // A flat 10 x 10 m tile at y 0 with agent climb 0.4 (the probe is lifted by 0.42).
    NavMesh* Asset(const std::vector<HeightmapData>& heightmaps)
    {
        NavTileSource tile = gridTile(0, 0, 10, 2, 2);
        tile.agentClimb = 0.4f;
        const dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 1, 64};
        dtNavMesh* probe = allocNavMesh();
        probe->initFromSetup(setup, 1);
        const std::vector<uint8_t> set = buildTileSetBlob(setup, {{probe->encodeHandle(1, 0, 0), buildTileBlob(tile)}});
        freeNavMesh(probe);
        auto* asset = Make<NavMesh>();
        m_Objects.insert(m_Objects.begin(), asset);
        asset->SetMeshData(set.data(), set.size());
        asset->GetHeightmaps() = heightmaps;
        asset->AwakeAfterLoad(kAwakeMadeFromCode);
        return asset;
    }

    // The height the asset's query gives at (x, y, z) on the polygon there.
    static float HeightAt(NavMesh& asset, float x, float y, float z)
    {
        const float c[3] = {x, y, z}, ext[3] = {0.1f, 2.0f, 0.1f};
        dtPolyHandle h = 0;
        float nearest[3];
        asset.GetQuery()->findNearestPoly(c, ext, dtQueryFilter(), &h, nearest);
        EXPECT_NE(0u, h);
        float height = -100.0f;
        EXPECT_TRUE(navSucceeded(asset.GetQuery()->getPolyHeight(h, c, &height)));
        return height;
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(NavTerrainHeightTest, TheCloserOfMeshAndTerrainFromTheLiftedProbeWins)
{
    ASSERT_NE(nullptr, GetTerrainManager());
    TerrainData* above = FlatTerrain(0.25f); // 0.25 over the mesh at terrain position y 0
    float ground = 0;
    ASSERT_TRUE(GetTerrainManager()->SampleHeight(above, Vector3f(-3, 0, -3), Vector3f(5, 0, 5), ground));
    ASSERT_NEAR(0.25f, ground, 1e-3f);
    NavMesh* notTerrain = Asset({});
    struct Case
    {
        const char* what;
        Vector3f terrainAt;
        Object* data;
        float x, y;
        float expected;
    } cases[] = {
        // Probe 0.42: the mesh is 0.42 away, the terrain 0.17; unlifted, the mesh (0 away) would win.
        {"terrain just above the point", {-3, 0, -3}, above, 5, 0, ground},
        {"terrain far below", {-3, -1.5f, -3}, above, 5, 0, 0.0f},
        // The terrain ends at x 6 and z 13: the point at x 9.5 is off it.
        {"point beyond the terrain's edge", {-10, 0, -3}, above, 9.5f, 0, 0.0f},
        {"terrain data that is no terrain", {-3, 0, -3}, notTerrain, 5, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        HeightmapData entry;
        entry.position = c.terrainAt;
        entry.terrainData = PPtr<Object>(c.data);
        NavMesh* asset = Asset({entry});
        ASSERT_NE(nullptr, asset->GetHeightQuery()) << c.what;
        EXPECT_FLOAT_EQ(0.4f * 1.05f, asset->GetHeightQuery()->GetLift());
        EXPECT_NEAR(c.expected, HeightAt(*asset, c.x, c.y, c.x), 1e-4f) << c.what;
    }
    // The nearer of two terrains wins, whatever their order: one 0.25 above beats one 0.5 below
    // listed after it (which alone would lose to the mesh).
    HeightmapData a, b;
    a.position = Vector3f(-3, -0.5f - 0.25f, -3);
    a.terrainData = PPtr<Object>(above);
    b.position = Vector3f(-3, 0, -3);
    b.terrainData = PPtr<Object>(above);
    EXPECT_NEAR(ground, HeightAt(*Asset({b, a}), 5, 0, 5), 1e-4f);
    // No polygon and no terrain under the point: failure, and the point's own height.
    HeightmapData away;
    away.position = Vector3f(100, 0, 100);
    away.terrainData = PPtr<Object>(above);
    NavMesh* lonely = Asset({away});
    const float point[3] = {5, 0.7f, 5};
    float height = 0;
    EXPECT_TRUE(navFailed(lonely->GetHeightQuery()->getHeight(nullptr, nullptr, point, &height)));
    EXPECT_FLOAT_EQ(0.7f, height);
    // Without heightmaps and without the height-mesh flag there is no height source at all.
    EXPECT_EQ(nullptr, notTerrain->GetHeightQuery());
}
