// The navigation module through its components: a scene's NavMesh and NavMeshSettings loaded into
// the manager, agents walking to destinations, layers and their costs, carving obstacles cutting
// holes and the baked tile coming back, off-mesh link components, and the bad-input messages.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Navigation/Core/NavCarve.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshAsset.h"
#include "Runtime/Navigation/Components/NavMeshCarving.h"
#include "Runtime/Navigation/Components/NavMeshLayers.h"
#include "Runtime/Navigation/Components/NavMeshManager.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Tests/NavTestMeshes.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

using namespace navtest;

namespace
{
// Two 10 x 10 tiles side by side (x 0-20), 4 x 4 squares each (or finer), stored in slots 0 and 1.
std::vector<uint8_t> StageTileSet(bool slotZeroEmpty = false, int squares = 4)
{
    const dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 4, 1024};
    dtNavMesh* probe = allocNavMesh();
    probe->initFromSetup(setup, 4);
    std::vector<NavTileSetEntry> entries;
    if (!slotZeroEmpty)
        entries.push_back({probe->encodeHandle(1, 0, 0), buildTileBlob(gridTile(0, 0, 10, squares, squares))});
    entries.push_back({probe->encodeHandle(1, 1, 0), buildTileBlob(gridTile(1, 0, 10, squares, squares))});
    freeNavMesh(probe);
    return buildTileSetBlob(setup, entries);
}

template <class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

class NavModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
            Behaviour::RegisterClassID();
            RegisterNavigationClasses();
        }});
        m_Layers = Make<NavMeshLayers>();
        m_Layers->Reset();
        SetManagerInContext(ManagerContext::kNavMeshLayers, m_Layers);
        m_Settings = Make<NavMeshSettings>();
        SetManagerInContext(ManagerContext::kNavMeshSettings, m_Settings);
    }

    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        SetManagerInContext(ManagerContext::kNavMeshSettings, nullptr);
        Object::DestroySingleObject(m_Settings);
        if (m_Asset != nullptr)
            Object::DestroySingleObject(m_Asset);
        SetManagerInContext(ManagerContext::kNavMeshLayers, nullptr);
        Object::DestroySingleObject(m_Layers);
        StopTestWorld();
    }

    // The scene's settings name a NavMesh holding the tile set; its load hands it to the manager.
    void LoadScene(const std::vector<uint8_t>& set)
    {
        m_Asset = Make<NavMesh>();
        m_Asset->SetMeshData(set.data(), set.size());
        m_Asset->AwakeAfterLoad(kAwakeMadeFromCode);
        m_Settings->SetNavMesh(m_Asset);
        m_Settings->AwakeAfterLoad(kAwakeMadeFromCode);
    }

    GameObject& MakeObject(const char* name, const Vector3f& at)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
        go->GetTransformPtr()->SetPosition(at);
        m_Objects.push_back(go->GetInstanceID());
        return *go;
    }
    NavMeshAgent& MakeAgent(const Vector3f& at)
    {
        return *static_cast<NavMeshAgent*>(AddComponent(MakeObject("Agent", at), NavMeshAgent::kClassID));
    }

    bool OnMesh(float x, float z) const
    {
        const float c[3] = {x, 0.0f, z}, ext[3] = {0.05f, 1.0f, 0.05f};
        dtPolyHandle h = 0;
        float nearest[3];
        m_Asset->GetQuery()->findNearestPoly(c, ext, dtQueryFilter(), &h, nearest);
        return h != 0 && std::fabs(nearest[0] - x) < 1e-3f && std::fabs(nearest[2] - z) < 1e-3f;
    }

    NavMeshLayers* m_Layers = nullptr;
    NavMeshSettings* m_Settings = nullptr;
    NavMesh* m_Asset = nullptr;
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(NavModuleTest, AgentWalksToItsDestinationAndStopsWithinTheStoppingDistance)
{
    LoadScene(StageTileSet());
    NavMeshManager* manager = GetNavMeshManager();
    ASSERT_NE(nullptr, manager->GetCrowd());
    NavMeshAgent& agent = MakeAgent({1.0f, 0.0f, 1.0f});
    agent.m_StoppingDistance = 0.5f;
    ASSERT_GE(agent.GetMemberHandle(), 0);
    ASSERT_TRUE(agent.SetDestination({17.0f, 0.0f, 8.0f}));
    Transform* t = agent.GetGameObjectPtr()->GetTransformPtr();
    Vector3f last = t->GetPosition();
    bool started = false;
    for (int frame = 0; frame < 400 && !agent.HasArrived(); ++frame)
    {
        manager->Step(0.05f);
        const Vector3f now = t->GetPosition();
        // Once the path is there, every frame moves the agent until it arrives.
        if (started && !agent.HasArrived())
            EXPECT_GT(SqrMagnitude(now - last), 0.0f) << "frame " << frame;
        started = started || SqrMagnitude(now - last) > 0.0f;
        last = now;
    }
    EXPECT_TRUE(agent.HasArrived());
    EXPECT_LT(agent.GetRemainingDistance(), 0.5f);
    EXPECT_LT(Magnitude(t->GetPosition() - Vector3f(17.0f, 0.0f, 8.0f)), 0.6f);
    // Facing its way: the heading turned from 0 towards +x.
    EXPECT_GT(t->GetRotation().y, 0.1f);
}

TEST_F(NavModuleTest, LayersHoldTheirDefaultCostsAndRefuseIndicesOutsideThem)
{
    EXPECT_FLOAT_EQ(1.0f, m_Layers->GetLayerCost(0));
    EXPECT_FLOAT_EQ(1.0f, m_Layers->GetLayerCost(1));
    EXPECT_FLOAT_EQ(2.0f, m_Layers->GetLayerCost(2));
    EXPECT_EQ("Jump", m_Layers->GetLayer(2).name);
    EXPECT_FLOAT_EQ(1.0f, m_Layers->GetLayerCost(31));
    for (unsigned bad : {32u, unsigned(-1)})
    {
        CapturedReports reports;
        EXPECT_FLOAT_EQ(0.0f, m_Layers->GetLayerCost(bad));
        EXPECT_TRUE(reports.Contains("Index out of bounds")) << bad;
    }
    // An agent walks with the table's costs: a path across "Jump" squares costs double.
    LoadScene(StageTileSet());
    NavMeshAgent& agent = MakeAgent({1.0f, 0.0f, 1.0f});
    ASSERT_GE(agent.GetMemberHandle(), 0);
    EXPECT_FLOAT_EQ(2.0f, GetNavMeshManager()->GetCrowd()->filters[agent.GetMemberHandle()].areaCost[2]);
}

// The stored forms: the layer records' type tree marks what may not be edited, and the NavMesh
// asset reads back through the transfer into a mesh, or reports a damaged tile set.
TEST_F(NavModuleTest, StoredFormsReadBackAndTheLayerTreeFollowsTheEditTypes)
{
    auto flagsOf = [this](const char* record, const char* field) {
        TypeTree tree;
        BuildTypeTree(*m_Layers, tree, 0);
        for (const TypeTree& r : tree.m_Children)
            if (std::string(r.m_FieldName.c_str()) == record)
                for (const TypeTree& f : r.m_Children)
                    if (std::string(f.m_FieldName.c_str()) == field)
                        return int(f.m_MetaFlags & 0x11u);
        return -1;
    };
    EXPECT_EQ(0x10, flagsOf("Built-in Layer 0", "name"));
    EXPECT_EQ(0, flagsOf("Built-in Layer 0", "cost"));
    EXPECT_EQ(0x10, flagsOf("Built-in Layer 1", "cost"));
    EXPECT_EQ(0x11, flagsOf("Built-in Layer 1", "editType"));
    EXPECT_EQ(0, flagsOf("User Layer 28", "name"));
    m_Layers->GetLayer(0).editType = 3;
    EXPECT_EQ(0, flagsOf("Built-in Layer 0", "name"));
    EXPECT_EQ(0, flagsOf("Built-in Layer 0", "cost"));

    const std::vector<uint8_t> set = StageTileSet();
    NavMesh* stored = Make<NavMesh>();
    stored->SetMeshData(set.data(), set.size());
    HeightmapData entry;
    entry.position = Vector3f(1.0f, 2.0f, 3.0f);
    stored->GetHeightmaps().push_back(entry);
    dynamic_array<uint8_t> bytes;
    WriteObjectToBuffer(*stored, bytes, 0);
    Object::DestroySingleObject(stored);
    for (bool damaged : {false, true})
    {
        dynamic_array<uint8_t> input = bytes;
        if (damaged) // the tile set's magic, just after the name and the array's count
            input[8] ^= 0x5A;
        NavMesh* read = Make<NavMesh>();
        ReadObjectFromBuffer(*read, input, 0);
        CapturedReports reports;
        read->AwakeAfterLoad(kAwakeMadeFromCode);
        ASSERT_EQ(set.size(), read->GetMeshData().size());
        ASSERT_EQ(1u, read->GetHeightmaps().size());
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), read->GetHeightmaps()[0].position);
        EXPECT_EQ(damaged, reports.Contains("Creating NavMesh failed"));
        EXPECT_EQ(damaged, read->GetNavMesh() == nullptr);
        // Heightmaps make a height source even without the height-mesh flag.
        EXPECT_EQ(damaged, read->GetHeightQuery() == nullptr);
        Object::DestroySingleObject(read);
    }
}

TEST_F(NavModuleTest, BadInputGivesItsMessageAndKeepsWorking)
{
    // An agent enabled before any mesh: no member, and SetDestination says so.
    {
        CapturedReports reports;
        NavMeshAgent& early = MakeAgent({1.0f, 0.0f, 1.0f});
        EXPECT_TRUE(reports.Contains("Failed to create agent because there is no valid NavMesh"));
        EXPECT_EQ(-1, early.GetMemberHandle());
        EXPECT_FALSE(early.SetDestination({5.0f, 0.0f, 5.0f}));
        EXPECT_TRUE(reports.Contains("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."));
    }
    // Corrupt mesh data: reported, no crowd.
    {
        std::vector<uint8_t> set = StageTileSet();
        set[0] ^= 0xFF;
        CapturedReports reports;
        LoadScene(set);
        EXPECT_TRUE(reports.Contains("Creating NavMesh failed"));
        EXPECT_EQ(nullptr, GetNavMeshManager()->GetCrowd());
        Object::DestroySingleObject(m_Asset);
        m_Asset = nullptr;
    }
    // A mesh with tile slot 0 empty gets no crowd either.
    LoadScene(StageTileSet(true));
    EXPECT_EQ(nullptr, GetNavMeshManager()->GetCrowd());
    Object::DestroySingleObject(m_Asset);
    // A sound mesh: the early agent is placed now; one far off the mesh is refused with a warning.
    LoadScene(StageTileSet());
    EXPECT_GE(static_cast<NavMeshAgent*>(GetNavMeshManager()->GetAgents()[0])->GetMemberHandle(), 0);
    CapturedReports reports;
    NavMeshAgent& far = MakeAgent({60.0f, 0.0f, 60.0f});
    EXPECT_TRUE(reports.Contains("Failed to create agent because it is not close enough to the NavMesh"));
    EXPECT_EQ(-1, far.GetMemberHandle());
    EXPECT_EQ(Vector3f(60.0f, 0.0f, 60.0f), far.GetGameObjectPtr()->GetTransformPtr()->GetPosition());
    // A stored avoidance type beyond the five presets is held to the last.
    far.m_ObstacleAvoidanceType = 7;
    far.m_AvoidancePriority = 150;
    far.CheckConsistency();
    EXPECT_EQ(4, far.m_ObstacleAvoidanceType);
    EXPECT_EQ(0, far.BuildParams().priority);
}

// The scene's asset woken after the settings that name it (the load order of a level's managers
// and assets) rebuilds the mesh the crowd works on: the manager takes the new mesh and the agents
// stay on it. Destroying the asset takes them off.
TEST_F(NavModuleTest, TheCrowdFollowsItsAssetWhenItIsRebuiltAfterTheSettings)
{
    LoadScene(StageTileSet());
    NavMeshAgent& agent = MakeAgent({1.0f, 0.0f, 1.0f});
    ASSERT_GE(agent.GetMemberHandle(), 0);
    m_Asset->AwakeAfterLoad(kAwakeMadeFromCode);
    NavMeshManager* manager = GetNavMeshManager();
    ASSERT_NE(nullptr, manager->GetCrowd());
    EXPECT_EQ(m_Asset->GetNavMesh(), manager->GetCrowdNavMesh());
    EXPECT_GE(agent.GetMemberHandle(), 0);
    EXPECT_TRUE(agent.SetDestination({15.0f, 0.0f, 5.0f}));
    Object::DestroySingleObject(m_Asset);
    m_Asset = nullptr;
    EXPECT_EQ(nullptr, manager->GetCrowd());
    EXPECT_EQ(-1, agent.GetMemberHandle());
}

TEST_F(NavModuleTest, RemovingAnAgentMovesTheLastIntoItsPlace)
{
    LoadScene(StageTileSet());
    NavMeshAgent& a = MakeAgent({1.0f, 0.0f, 1.0f});
    NavMeshAgent& b = MakeAgent({3.0f, 0.0f, 1.0f});
    NavMeshAgent& c = MakeAgent({5.0f, 0.0f, 1.0f});
    a.SetEnabled(false);
    const std::vector<NavMeshAgent*>& agents = GetNavMeshManager()->GetAgents();
    ASSERT_EQ(2u, agents.size());
    EXPECT_EQ(&c, agents[0]);
    EXPECT_EQ(&b, agents[1]);
    EXPECT_EQ(0, c.ManagerIndex());
    EXPECT_EQ(-1, a.ManagerIndex());
    EXPECT_EQ(-1, a.GetMemberHandle());
}

TEST_F(NavModuleTest, CarvingObstacleCutsAHoleAndRemovingItRestoresTheBakedTile)
{
    LoadScene(StageTileSet());
    NavMeshManager* manager = GetNavMeshManager();
    dtNavMesh* mesh = m_Asset->GetNavMesh();
    const dtPolyHandle tileHandle = mesh->tileHandle(mesh->tileAtCell(0, 0, 0));
    const int bakedPolys = mesh->tileAtCell(0, 0, 0)->header->polyCount;
    GameObject& go = MakeObject("Obstacle", {3.75f, 0.0f, 3.75f});
    NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AddComponent(go, NavMeshObstacle::kClassID));
    obstacle->m_Radius = 0.4f;
    obstacle->m_Height = 1.0f;
    obstacle->SetCarving(true);
    obstacle->AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(-1, obstacle->GetCrowdObstacle()) << "a carving obstacle is not also avoided";
    ASSERT_TRUE(OnMesh(3.75f, 3.75f));

    manager->Step(0.0f); // a paused frame still carves
    EXPECT_FALSE(OnMesh(3.75f, 3.75f));
    EXPECT_TRUE(OnMesh(1.0f, 1.0f));
    EXPECT_EQ(tileHandle, mesh->tileHandle(mesh->tileAtCell(0, 0, 0))) << "the salt stays";
    EXPECT_EQ(1, manager->GetStats().tilesRecarved);

    // A small move below the threshold re-carves nothing; a move past it re-carves.
    obstacle->m_MoveThreshold = 0.5f;
    go.GetTransformPtr()->SetPosition({3.9f, 0.0f, 3.75f});
    manager->Step(0.0f);
    EXPECT_EQ(1, manager->GetStats().tilesRecarved);
    go.GetTransformPtr()->SetPosition({6.25f, 0.0f, 6.25f});
    manager->Step(0.0f);
    EXPECT_TRUE(OnMesh(3.75f, 3.75f));
    EXPECT_FALSE(OnMesh(6.25f, 6.25f));

    // Carving switched off: the hole is gone and the obstacle is avoided by the crowd instead.
    obstacle->SetCarving(false);
    obstacle->AwakeAfterLoad(kAwakeMadeFromCode);
    manager->Step(0.0f);
    EXPECT_TRUE(OnMesh(6.25f, 6.25f));
    EXPECT_EQ(bakedPolys, mesh->tileAtCell(0, 0, 0)->header->polyCount);
    EXPECT_GE(obstacle->GetCrowdObstacle(), 0);
}

TEST_F(NavModuleTest, AnAgentRoutesAroundACarvedHole)
{
    LoadScene(StageTileSet());
    NavMeshManager* manager = GetNavMeshManager();
    GameObject& wall = MakeObject("Wall", {10.0f, 0.0f, 3.0f});
    wall.GetTransformPtr()->SetLocalScale({1.0f, 1.0f, 6.0f});
    NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AddComponent(wall, NavMeshObstacle::kClassID));
    obstacle->m_Radius = 0.5f;
    obstacle->SetCarving(true);
    obstacle->AwakeAfterLoad(kAwakeMadeFromCode);
    manager->Step(0.0f);
    EXPECT_EQ(2, manager->GetStats().tilesRecarved) << "the wall straddles both tiles";
    NavMeshAgent& agent = MakeAgent({5.0f, 0.0f, 2.0f});
    agent.m_StoppingDistance = 0.3f;
    ASSERT_TRUE(agent.SetDestination({15.0f, 0.0f, 2.0f}));
    float maxZ = 0.0f;
    for (int i = 0; i < 600 && !agent.HasArrived(); ++i)
    {
        manager->Step(0.05f);
        maxZ = std::max(maxZ, agent.GetGameObjectPtr()->GetTransformPtr()->GetPosition().z);
    }
    EXPECT_TRUE(agent.HasArrived());
    EXPECT_GT(maxZ, 3.0f) << "the path went round the wall's end";
}

TEST_F(NavModuleTest, OffMeshLinkKeepsARuntimeLinkBetweenItsEnds)
{
    LoadScene(StageTileSet());
    NavMeshManager* manager = GetNavMeshManager();
    GameObject& a = MakeObject("From", {1.0f, 0.0f, 1.0f});
    GameObject& b = MakeObject("To", {18.0f, 0.0f, 9.0f});
    GameObject& holder = MakeObject("Link", {0.0f, 0.0f, 0.0f});
    OffMeshLink* link = static_cast<OffMeshLink*>(AddComponent(holder, OffMeshLink::kClassID));
    link->m_Start = PPtr<Transform>(a.GetTransformPtr());
    link->m_End = PPtr<Transform>(b.GetTransformPtr());
    link->m_AutoUpdatePositions = true;
    link->AwakeAfterLoad(kAwakeMadeFromCode);
    manager->Step(0.0f);
    const dtPolyHandle first = link->GetRuntimeLink();
    ASSERT_NE(0u, first);
    const dtDynamicLink* record = m_Asset->GetNavMesh()->runtimeLinkOfHandle(first);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(uint32_t(link->GetInstanceID()), record->userValue);
    // A move smaller than the link radius keeps the link; one of the radius rebuilds it.
    b.GetTransformPtr()->SetPosition({18.0f, 0.0f, 9.0f + record->radius * 0.5f});
    manager->Step(0.0f);
    EXPECT_EQ(first, link->GetRuntimeLink());
    EXPECT_FLOAT_EQ(9.0f, record->requestedEnd[2]);
    b.GetTransformPtr()->SetPosition({18.0f, 0.0f, 9.0f - record->radius * 1.01f});
    manager->Step(0.0f);
    ASSERT_NE(0u, link->GetRuntimeLink());
    record = m_Asset->GetNavMesh()->runtimeLinkOfHandle(link->GetRuntimeLink());
    ASSERT_NE(nullptr, record);
    EXPECT_LT(record->requestedEnd[2], 9.0f) << "rebuilt at the moved end";
    // Layer 1 ("Not Walkable") makes no run-time link, yet the link stays listed.
    link->m_NavMeshLayer = 1;
    link->Rebuild();
    EXPECT_EQ(0u, link->GetRuntimeLink());
    EXPECT_EQ(1u, manager->GetLinks().size());
}

// A carving obstacle sliding across the agents' tile every few frames re-places and re-plans them
// at each re-carve: they all still reach their marks, and none counts as arrived while farther
// from its mark than its stopping distance (a re-plan still waiting for its path is no arrival).
TEST_F(NavModuleTest, AgentsReachTheirMarksWhileACarvingObstacleMovesAcrossTheirTile)
{
    LoadScene(StageTileSet(false, 16));
    NavMeshManager* manager = GetNavMeshManager();
    GameObject& crate = MakeObject("Crate", {5.0f, 0.0f, 5.0f});
    NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AddComponent(crate, NavMeshObstacle::kClassID));
    obstacle->m_Radius = 0.3f;
    obstacle->m_Height = 1.0f;
    obstacle->m_MoveThreshold = 0.05f;
    obstacle->SetCarving(true);
    obstacle->AwakeAfterLoad(kAwakeMadeFromCode);
    const float kStop = 0.15f;
    const Vector3f starts[] = {{1.0f, 0, 1.0f}, {1.0f, 0, 3.0f}, {1.0f, 0, 5.0f}, {1.0f, 0, 7.0f}, {1.0f, 0, 9.0f}, {9.0f, 0, 9.0f}};
    const Vector3f marks[] = {{9.0f, 0, 1.5f}, {8.5f, 0, 3.5f}, {9.0f, 0, 5.5f}, {8.5f, 0, 7.0f}, {9.0f, 0, 8.5f}, {1.5f, 0, 1.5f}};
    std::vector<NavMeshAgent*> agents;
    for (int k = 0; k < 6; ++k)
    {
        NavMeshAgent& agent = MakeAgent(starts[k]);
        agent.m_Radius = 0.25f;
        agent.m_StoppingDistance = kStop;
        agent.UpdateParams();
        ASSERT_TRUE(agent.SetDestination(marks[k]));
        agents.push_back(&agent);
    }
    const int carvedBefore = manager->GetStats().tilesRecarved;
    bool allArrived = false;
    for (int frame = 0; frame < 600 && !allArrived; ++frame)
    {
        if (frame % 3 == 0)
            crate.GetTransformPtr()->SetPosition({5.0f + 2.0f * std::sin(frame * 0.05f), 0.0f, 5.0f});
        manager->Step(0.05f);
        allArrived = true;
        for (int k = 0; k < 6; ++k)
        {
            NavMeshAgent* agent = agents[size_t(k)];
            allArrived = allArrived && agent->HasArrived();
            if (!agent->HasArrived())
                continue;
            const Vector3f at = agent->GetGameObjectPtr()->GetTransformPtr()->GetPosition();
            const float dx = at.x - marks[k].x, dz = at.z - marks[k].z;
            EXPECT_LE(std::sqrt(dx * dx + dz * dz), kStop + 0.05f) << "agent " << k << " at frame " << frame;
        }
    }
    EXPECT_TRUE(allArrived);
    EXPECT_GT(manager->GetStats().tilesRecarved - carvedBefore, 10) << "the crate re-carved the tile while they walked";
}
