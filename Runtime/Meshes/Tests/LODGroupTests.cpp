// LOD groups over real renderer components: claiming the renderers and marking their scene nodes,
// disabled groups, renderers claimed twice, the table following removals and transform changes,
// the renderer's own node refresh, renderers destroyed while claimed, and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/LODGroup.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
// Searching resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int CountOf(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Each test builds its renderers and groups through NewRenderer and NewGroup, which list the game
// objects for TearDown to destroy. Record 0 of the manager's table is reserved, so a table without
// groups counts 1 and the first group gets index 1.
class LODGroupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }

    void SetUp() override
    {
        // Taken before anything is created, so that the comparison at the end of TearDown covers
        // every object the test made.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        InitializeRendererTestClasses({&MeshRenderer::InitializeClass, &LODGroup::InitializeClass});
        RegisterRenderingServices();
        ASSERT_NE(GetRendererScene(), nullptr);
        ASSERT_NE(GetLODGroupManager(), nullptr);
    }

    void TearDown() override
    {
        // A test that destroys one of these objects itself must set its entry to null, or the
        // object would be destroyed a second time here.
        for (GameObject* gameObject : m_GameObjects)
        {
            if (gameObject != nullptr)
                DestroyObjectChecked(gameObject);
        }
        // Only the reserved record 0 may be left. This has to come before the services are
        // unregistered, because the manager is gone after that.
        EXPECT_EQ(GetLODGroupManager()->GetLODGroupCount(), 1) << "a group kept its record";
        UnregisterRenderingServices();
        LODGroup::CleanupClass();
        UnregisterMeshServices();
        Renderer::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(GetLODGroupManager(), nullptr);
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    MeshRenderer& NewRenderer(const char* name)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform", "MeshRenderer"});
        m_GameObjects.push_back(gameObject);
        // A renderer enters the scene through a queue. Working it off here gives the renderer its
        // node at once, which NodeOf relies on.
        Renderer::ProcessPendingSceneUpdates();
        return *static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));
    }

    // A group added from code (three empty levels 0.6 / 0.3 / 0.1), registered straight away.
    LODGroup& NewGroup(const char* name)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform", "LODGroup"});
        m_GameObjects.push_back(gameObject);
        return *static_cast<LODGroup*>(gameObject->GetComponentExactClassID(LODGroup::kClassID));
    }

    // Lists the renderers in the group's levels (level i gets levels[i]) and registers it again.
    static void Assign(LODGroup& group, const std::vector<std::vector<Object*>>& levels)
    {
        // Releases the renderers claimed through the old lists before those lists are overwritten.
        // Levels beyond the given ones keep their content, and no more levels may be given than
        // the group has, which is three for one from NewGroup.
        group.Unregister();
        for (size_t i = 0; i < levels.size(); ++i)
        {
            group.GetLODs()[i].renderers.clear();
            for (Object* renderer : levels[i])
                group.GetLODs()[i].renderers.push_back(LODRenderer{PPtr<Object>(renderer)});
        }
        group.Register();
    }

    // The node is looked up through the current handle at each call, since a renderer that leaves
    // the scene and returns gets a new node.
    static SceneNode& NodeOf(Renderer& renderer)
    {
        EXPECT_NE(renderer.GetSceneHandle(), kInvalidSceneHandle);
        return GetRendererScene()->GetNode(renderer.GetSceneHandle());
    }

    // Whether culling keeps the renderer's node for a camera at the given distance on +z.
    static bool Drawn(Renderer& renderer, float distance)
    {
        LODGroupManager& manager = *GetLODGroupManager();
        // One entry for each record, the reserved one included, because a node's lodGroup is used
        // directly as the index into the masks.
        std::vector<uint8_t> masks(manager.GetLODGroupCount());
        std::vector<float> fades(manager.GetLODGroupCount());
        LODParameters camera;
        camera.cameraPosition = Vector3f(0.0f, 0.0f, distance);
        manager.ComputeLODMasks(camera, masks.data(), fades.data());
        const SceneNode& node = NodeOf(renderer);
        // An index mask of 0 means that no group governs the node, so it is drawn at any distance.
        // Otherwise one of the renderer's level bits must be among those selected for its record.
        // Record 0 with a non-zero mask therefore hides a renderer as long as masks[0] is 0.
        return node.lodIndexMask == 0 || (masks[node.lodGroup] & node.lodIndexMask) != 0;
    }

    size_t m_ObjectCountAtStart = 0;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(LODGroupTest, AGroupAddedFromCodeHasThreeLevelsAndIsRegistered)
{
    LODGroup& group = NewGroup("Group");
    ASSERT_EQ(group.GetLODs().size(), 3u);
    EXPECT_EQ(group.GetLODs()[0].screenRelativeHeight, 0.6f);
    EXPECT_EQ(group.GetLODs()[1].screenRelativeHeight, 0.3f);
    EXPECT_EQ(group.GetLODs()[2].screenRelativeHeight, 0.1f);
    EXPECT_EQ(group.GetSize(), 1.0f);
    EXPECT_EQ(group.GetScreenRelativeTransitionHeight(), 0.0f);
    EXPECT_TRUE(group.GetEnabled());
    // Index 0 is the reserved record, so the first registered group gets 1.
    EXPECT_EQ(group.GetLODGroupIndex(), 1);
    EXPECT_EQ(GetLODGroupManager()->GetRecord(1).owner, &group);
    EXPECT_EQ(GetLODGroupManager()->GetRecord(1).lodCount, 3);

    // Reset drops the three levels but keeps the default size of 1.
    group.Reset();
    EXPECT_TRUE(group.GetLODs().empty());
    EXPECT_EQ(group.GetSize(), 1.0f);
}

TEST_F(LODGroupTest, RegisteringMarksEachRendererWithTheGroupAndItsLevelsAndUnregisteringClearsThem)
{
    MeshRenderer& fine = NewRenderer("Fine");
    MeshRenderer& shared = NewRenderer("Shared");
    MeshRenderer& coarse = NewRenderer("Coarse");
    MeshRenderer& outside = NewRenderer("Outside");
    LODGroup& group = NewGroup("Group");
    // Level i is bit i of the mask: fine gets 1, shared gets 1 | 2 = 3 and coarse gets 4. The null
    // entry must be passed over without disturbing the rest of its level.
    Assign(group, {{&fine, &shared}, {&shared}, {&coarse, nullptr}});

    ASSERT_EQ(group.GetLODGroupIndex(), 1);
    struct Expected
    {
        MeshRenderer* renderer;
        uint32_t mask;
    };
    for (const Expected& e : {Expected{&fine, 1}, Expected{&shared, 3}, Expected{&coarse, 4}})
    {
        EXPECT_EQ(e.renderer->GetLODGroup(), &group) << e.renderer->GetName();
        EXPECT_EQ(NodeOf(*e.renderer).lodGroup, 1u) << e.renderer->GetName();
        EXPECT_EQ(NodeOf(*e.renderer).lodIndexMask, e.mask) << e.renderer->GetName();
        // Start values that neither result can have, so an output left unwritten fails the
        // comparisons below.
        uint32_t index = 99, mask = 99;
        group.GetLODGroupIndexAndMask(e.renderer->GetInstanceID(), index, mask);
        EXPECT_EQ(index, 1u);
        EXPECT_EQ(mask, e.mask) << e.renderer->GetName();
    }
    // The shared renderer is listed twice but claimed once, and the null entry adds nothing.
    EXPECT_EQ(group.GetCachedRenderers().size(), 3u);
    EXPECT_EQ(outside.GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(outside).lodIndexMask, 0u);

    // The camera at distance 2 (size term 2.31) draws level 1 only; the outsider always.
    EXPECT_FALSE(Drawn(fine, 2.0f));
    // With size 1 the levels end at 1 / 0.6 = 1.67, 1 / 0.3 = 3.33 and 1 / 0.1 = 10. The size term
    // 2.31 lies between the first two, which selects level 1, and of the three only the shared
    // renderer has that bit.
    EXPECT_TRUE(Drawn(shared, 2.0f));
    EXPECT_FALSE(Drawn(coarse, 2.0f));
    EXPECT_TRUE(Drawn(outside, 2.0f));
    // Distance 1 gives the term 1.15, below 1.67, so level 0 is chosen. Distance 8 gives 9.24,
    // still within level 2, while 9 gives 10.39, past the last limit of 10, where the whole group
    // is culled.
    EXPECT_TRUE(Drawn(fine, 1.0f));
    EXPECT_FALSE(Drawn(coarse, 1.0f));
    EXPECT_TRUE(Drawn(coarse, 8.0f));
    EXPECT_FALSE(Drawn(coarse, 9.0f));

    group.Unregister();
    EXPECT_EQ(group.GetLODGroupIndex(), -1);
    EXPECT_EQ(GetLODGroupManager()->GetLODGroupCount(), 1);
    EXPECT_TRUE(group.GetCachedRenderers().empty());
    for (MeshRenderer* renderer : {&fine, &shared, &coarse})
    {
        EXPECT_EQ(renderer->GetLODGroup(), nullptr);
        EXPECT_EQ(NodeOf(*renderer).lodGroup, 0u);
        EXPECT_EQ(NodeOf(*renderer).lodIndexMask, 0u);
        // At distance 9 the group was culled a moment ago. With the mask back at 0 the renderers
        // no longer depend on it.
        EXPECT_TRUE(Drawn(*renderer, 9.0f));
    }
    // Unregistering twice changes nothing.
    group.Unregister();
    EXPECT_EQ(GetLODGroupManager()->GetLODGroupCount(), 1);
}

TEST_F(LODGroupTest, ADisabledGroupPointsItsRenderersAtTheReservedRecordSoTheyAreNeverDrawn)
{
    MeshRenderer& renderer = NewRenderer("Drawn");
    LODGroup& group = NewGroup("Group");
    group.SetEnabled(false);
    // The renderer is claimed although the group is disabled: it gets the level bits 1 | 2 = 3,
    // but together with index 0 and without a new record in the table.
    Assign(group, {{&renderer}, {&renderer}});
    EXPECT_EQ(group.GetLODGroupIndex(), 0);
    EXPECT_EQ(GetLODGroupManager()->GetLODGroupCount(), 1);
    EXPECT_EQ(NodeOf(renderer).lodGroup, 0u);
    EXPECT_EQ(NodeOf(renderer).lodIndexMask, 3u);
    // The mask is not 0, so Drawn has to consult record 0, which selects no level at any distance,
    // not even with the camera at the group's own position.
    for (float distance : {0.0f, 1.0f, 2.0f, 50.0f})
        EXPECT_FALSE(Drawn(renderer, distance)) << distance;

    // Unregistering a disabled group releases its renderers and removes no record.
    group.Unregister();
    EXPECT_EQ(renderer.GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(renderer).lodIndexMask, 0u);
    EXPECT_EQ(GetLODGroupManager()->GetLODGroupCount(), 1);
}

TEST_F(LODGroupTest, ARendererInTwoGroupsIsWarnedAboutAndStaysWithTheFirst)
{
    MeshRenderer& renderer = NewRenderer("Rock");
    LODGroup& first = NewGroup("Near");
    LODGroup& second = NewGroup("Far");
    Assign(first, {{&renderer}});
    {
        CapturedReports reports;
        // The warning names the group that tries to claim first and the group that holds the
        // renderer second. It must appear exactly once.
        Assign(second, {{}, {&renderer}});
        EXPECT_EQ(CountOf(reports.Text(), "Renderer 'Rock' is registered with more than one LODGroup ('Far' and 'Near')."),
                  1)
            << reports.Text();
    }
    EXPECT_EQ(renderer.GetLODGroup(), &first);
    EXPECT_TRUE(second.GetCachedRenderers().empty());
    // Mask 1 comes from level 0 of the first group. Had the second group overwritten the node, the
    // mask would be 2, because it lists the renderer in level 1.
    EXPECT_EQ(NodeOf(renderer).lodGroup, static_cast<uint32_t>(first.GetLODGroupIndex()));
    EXPECT_EQ(NodeOf(renderer).lodIndexMask, 1u);

    // Once the first lets go, the second claims it at its next registration.
    first.Unregister();
    {
        CapturedReports reports;
        // Awaking registers the group again from its unchanged lists, and this time the renderer
        // is free to be claimed.
        second.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        EXPECT_FALSE(reports.Contains("more than one LODGroup"));
    }
    EXPECT_EQ(renderer.GetLODGroup(), &second);
    // The index is asked for again and not assumed, since removing the first group can change the
    // record of the second.
    EXPECT_EQ(NodeOf(renderer).lodGroup, static_cast<uint32_t>(second.GetLODGroupIndex()));
    EXPECT_EQ(NodeOf(renderer).lodIndexMask, 2u);
}

// The table stays dense: the last record fills the gap, so a group's index can change when another
// group leaves, and the nodes of its renderers must follow or they would be culled by the wrong
// record.
TEST_F(LODGroupTest, RemovingAGroupMovesTheLastGroupIntoItsRecordAndUpdatesThatGroupsRenderers)
{
    std::vector<MeshRenderer*> renderers;
    std::vector<LODGroup*> groups;
    for (int i = 0; i < 3; ++i)
    {
        // Renderers and groups are created in turn, so m_GameObjects holds Renderer0, Group0,
        // Renderer1, Group1 and so on. Entry 1 is therefore the game object of the first group.
        renderers.push_back(&NewRenderer(("Renderer" + std::to_string(i)).c_str()));
        groups.push_back(&NewGroup(("Group" + std::to_string(i)).c_str()));
        groups.back()->GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(0, 0, 10.0f * float(i)));
        Assign(*groups.back(), {{renderers.back()}});
        ASSERT_EQ(groups.back()->GetLODGroupIndex(), i + 1);
    }

    // Destroying the first group's game object deactivates and so unregisters it.
    DestroyObjectChecked(m_GameObjects[1]);
    // Keeps TearDown from destroying it again. From here on groups[0] points to a destroyed
    // component and must not be used.
    m_GameObjects[1] = nullptr;
    LODGroupManager& manager = *GetLODGroupManager();
    // The reserved record and two groups. Group 2 moved from record 3 to record 1 with its
    // reference point, and group 1 stayed at 2.
    ASSERT_EQ(manager.GetLODGroupCount(), 3);
    EXPECT_EQ(groups[2]->GetLODGroupIndex(), 1);
    EXPECT_EQ(manager.GetRecord(1).owner, groups[2]);
    EXPECT_EQ(manager.GetRecord(1).worldReferencePoint, Vector3f(0, 0, 20));
    EXPECT_EQ(NodeOf(*renderers[2]).lodGroup, 1u);
    EXPECT_EQ(groups[1]->GetLODGroupIndex(), 2);
    EXPECT_EQ(NodeOf(*renderers[1]).lodGroup, 2u);
    // The renderer of the destroyed group is released, not left pointing at record 1, which now
    // belongs to another group.
    EXPECT_EQ(renderers[0]->GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(*renderers[0]).lodIndexMask, 0u);

    // The moved group is selected from its own record: level 0 from 1 unit away.
    EXPECT_TRUE(Drawn(*renderers[2], 21.0f));
    // The group is at z = 20, so this camera is 20 units away. The size term of about 23 is beyond
    // the last limit of 10.
    EXPECT_FALSE(Drawn(*renderers[2], 40.0f));

    // The last group leaves: nothing moves.
    groups[1]->GetGameObjectPtr()->SetActive(false);
    // Group 1 held record 2, the last one, so removing it leaves no gap to fill and group 2 keeps
    // its index.
    EXPECT_EQ(groups[1]->GetLODGroupIndex(), -1);
    EXPECT_EQ(manager.GetLODGroupCount(), 2);
    EXPECT_EQ(groups[2]->GetLODGroupIndex(), 1);
    // Active again: registered again at the end.
    groups[1]->GetGameObjectPtr()->SetActive(true);
    EXPECT_EQ(groups[1]->GetLODGroupIndex(), 2);
    EXPECT_EQ(NodeOf(*renderers[1]).lodGroup, 2u);
    EXPECT_EQ(NodeOf(*renderers[1]).lodIndexMask, 1u);
}

TEST_F(LODGroupTest, MovingUpdatesOnlyThePointAndScalingRecomputesTheRecord)
{
    LODGroup& group = NewGroup("Group");
    group.SetLocalReferencePoint(Vector3f(1, 0, 0));
    group.SetSize(2.0f);
    // Registers the group again, so that its record is built from the point and size just set.
    group.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    LODGroupManager& manager = *GetLODGroupManager();
    Transform& transform = *group.GetGameObjectPtr()->GetTransformPtr();
    // A level's distance is the world-space size divided by its screen height, here 2 / 0.6 =
    // 3.33.
    EXPECT_NEAR(manager.GetRecord(1).distances[0], 2.0f / 0.6f, 1e-5f);

    transform.SetPosition(Vector3f(0, 5, 0));
    // The local point (1, 0, 0) is carried along by the new position. The distances depend only on
    // size and scale, so they stay.
    EXPECT_EQ(manager.GetRecord(1).worldReferencePoint, Vector3f(1, 5, 0));
    EXPECT_NEAR(manager.GetRecord(1).distances[0], 2.0f / 0.6f, 1e-5f);

    // The largest absolute scale component counts, whatever its sign.
    transform.SetLocalScale(Vector3f(1, 3, -4));
    // The factor is |-4| = 4, so the size becomes 2 * 4 = 8. The last level then ends at 8 / 0.1 =
    // 80, and the squared maximum distance is 80 * 80 = 6400.
    EXPECT_NEAR(manager.GetRecord(1).distances[0], 8.0f / 0.6f, 1e-4f);
    EXPECT_NEAR(manager.GetRecord(1).distances[2], 80.0f, 1e-4f);
    EXPECT_NEAR(manager.GetRecord(1).maxDistanceSqr, 6400.0f, 1e-1f);
    // The point lies on the x axis, where the scale is 1, so rescaling y and z does not move it.
    EXPECT_EQ(manager.GetRecord(1).worldReferencePoint, Vector3f(1, 5, 0));

    // A scale change of the parent reaches the child group too.
    GameObject* parent = CreateGameObjectWithComponents("Parent", {"Transform"});
    m_GameObjects.push_back(parent);
    transform.SetLocalScale(Vector3f(1, 1, 1));
    ASSERT_TRUE(transform.SetParent(parent->GetTransformPtr()));
    parent->GetTransformPtr()->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    // The group's own scale is back at 1 and the parent contributes 0.5, so the size is 2 * 0.5 =
    // 1.
    EXPECT_NEAR(manager.GetRecord(1).distances[0], 1.0f / 0.6f, 1e-4f);

    // An unregistered group ignores the changes.
    group.Unregister();
    // With index -1 the group has no record to write to, so the move must be ignored and must not
    // add a record.
    transform.SetPosition(Vector3f(0, 0, 0));
    EXPECT_EQ(manager.GetLODGroupCount(), 1);
}

TEST_F(LODGroupTest, ARendererEnteringTheSceneTakesItsGroupAndLevelsIntoItsNode)
{
    MeshRenderer& renderer = NewRenderer("Late");
    // Disabling takes the renderer out of the scene at once, as the next check shows, whereas
    // entering it waits for the pending updates to be processed.
    renderer.SetEnabled(false);
    ASSERT_EQ(renderer.GetSceneHandle(), kInvalidSceneHandle);
    LODGroup& group = NewGroup("Group");
    Assign(group, {{}, {&renderer}, {&renderer}});
    // The claim is kept on the renderer itself, so it works without a scene node. The node picks
    // it up when it is created.
    EXPECT_EQ(renderer.GetLODGroup(), &group);

    renderer.SetEnabled(true);
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_EQ(NodeOf(renderer).lodGroup, 1u);
    // Levels 1 and 2 give the bits 2 | 4 = 6.
    EXPECT_EQ(NodeOf(renderer).lodIndexMask, 6u);
    // Out and in again through its game object: a new node, the same marks.
    renderer.GetGameObjectPtr()->SetActive(false);
    renderer.GetGameObjectPtr()->SetActive(true);
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_EQ(NodeOf(renderer).lodGroup, 1u);
    EXPECT_EQ(NodeOf(renderer).lodIndexMask, 6u);

    group.Unregister();
    // Released while in the scene, then out and in again: the new node must not bring back marks
    // from the former group.
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_EQ(NodeOf(renderer).lodGroup, 0u);
    EXPECT_EQ(NodeOf(renderer).lodIndexMask, 0u);
}

TEST_F(LODGroupTest, ARendererDestroyedWhileClaimedLeavesTheGroupsList)
{
    MeshRenderer& first = NewRenderer("First");
    MeshRenderer& second = NewRenderer("Second");
    MeshRenderer& third = NewRenderer("Third");
    LODGroup& group = NewGroup("Group");
    Assign(group, {{&first, &second, &third}});
    ASSERT_EQ(group.GetCachedRenderers().size(), 3u);

    DestroyObjectChecked(m_GameObjects[0]);
    // Entry 0 is the game object of the first renderer, which the test has destroyed itself.
    m_GameObjects[0] = nullptr;
    // The destroyed renderer takes itself off the list, so the group holds no dangling pointer.
    // Its place is filled from the end, turning first, second, third into third, second, so the
    // order of this list is not stable.
    ASSERT_EQ(group.GetCachedRenderers().size(), 2u);
    // The last entry took the freed place.
    EXPECT_EQ(group.GetCachedRenderers()[0], static_cast<BaseRenderer*>(&third));
    EXPECT_EQ(group.GetCachedRenderers()[1], static_cast<BaseRenderer*>(&second));

    // Registering again skips the reference that names nothing any more.
    group.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    // The level still stores three references, but the one to the destroyed renderer resolves to
    // nothing and is not claimed.
    EXPECT_EQ(group.GetCachedRenderers().size(), 2u);
    EXPECT_EQ(NodeOf(second).lodIndexMask, 1u);
    group.Unregister();
    EXPECT_EQ(second.GetLODGroup(), nullptr);
    EXPECT_EQ(third.GetLODGroup(), nullptr);
}

TEST_F(LODGroupTest, TheQualityLevelSetsTheBiasAndMaximumLevelAndTheCleanUpKeepsOtherHooks)
{
    // Static, so that the lambda can write to it without a capture. Only a lambda without captures
    // converts to a plain function pointer.
    static int s_AnisoMode = -1;
    // Starts from a copy of the installed table, so the LOD hook stays in place beside the added
    // one.
    QualitySettingsHooks withTextures = *GetQualitySettingsHooks();
    withTextures.setAnisoMode = [](int mode) { s_AnisoMode = mode; };
    SetQualitySettingsHooks(&withTextures);

    const QualitySettingsHooks* hooks = GetQualitySettingsHooks();
    ASSERT_NE(hooks->setLODSettings, nullptr);
    hooks->setLODSettings(0.7f, 2);
    EXPECT_EQ(GetLODGroupManager()->GetLODBias(), 0.7f);
    EXPECT_EQ(GetLODGroupManager()->GetMaximumLODLevel(), 2);

    // The unregistration takes out only its own entry.
    UnregisterRenderingServices();
    ASSERT_NE(GetQualitySettingsHooks(), nullptr);
    EXPECT_EQ(GetQualitySettingsHooks()->setLODSettings, nullptr);
    ASSERT_NE(GetQualitySettingsHooks()->setAnisoMode, nullptr);
    GetQualitySettingsHooks()->setAnisoMode(2);
    EXPECT_EQ(s_AnisoMode, 2);

    // Takes out the test's own hook, which would otherwise outlast the test. The manager went away
    // with the unregistration above, but TearDown reads its group count, so a new one is created.
    SetQualitySettingsHooks(nullptr);
    CreateLODGroupManager();
}

// --- Stored form ---

void AppendBytes(std::vector<uint8_t>& bytes, const void* data, size_t size)
{
    // Copies the value as it lies in memory, so the expected bytes have the byte order of the
    // machine that runs the test.
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}
// The type sets the number of bytes added. Callers name it for integers: Append<int32_t> adds four
// bytes for a count, and Append<uint8_t> adds one for the enabled flag.
template <class T>
void Append(std::vector<uint8_t>& bytes, T value)
{
    AppendBytes(bytes, &value, sizeof(value));
}

TEST_F(LODGroupTest, StoredFormRoundTripsInTheFieldOrderWithTheEnabledByteUnaligned)
{
    MeshRenderer& a = NewRenderer("A");
    MeshRenderer& b = NewRenderer("B");
    LODGroup& group = NewGroup("Group");
    group.SetLocalReferencePoint(Vector3f(1.5f, -2.0f, 3.25f));
    group.SetSize(4.0f);
    group.SetScreenRelativeTransitionHeight(0.05f);
    group.SetEnabled(false);
    // Cuts the three default levels to two. Their heights are set anew below, so the expected
    // stream does not depend on the defaults.
    group.GetLODs().resize_initialized(2);
    group.GetLODs()[0].screenRelativeHeight = 0.5f;
    group.GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Object>(&a)});
    group.GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Object>(&b)});
    group.GetLODs()[1].screenRelativeHeight = 0.125f;

    const dynamic_array<uint8_t> bytes = WriteObjectBytes(group);
    std::vector<uint8_t> expected;
    // The order of the stream: the reference point, the size and the transition height, then the
    // level count, and for each level its height, renderer count and references. The enabled byte
    // comes last. That makes 20 + 4 + 24 + 8 + 1 = 57 bytes.
    for (float f : {1.5f, -2.0f, 3.25f, 4.0f, 0.05f})
        Append(expected, f);
    Append<int32_t>(expected, 2);
    Append(expected, 0.5f);
    Append<int32_t>(expected, 2);
    // Without a file's local pointers a reference is (instance id, 0).
    for (MeshRenderer* r : {&a, &b})
    {
        Append<int32_t>(expected, r->GetInstanceID());
        Append<int32_t>(expected, 0);
    }
    Append(expected, 0.125f);
    Append<int32_t>(expected, 0);
    Append<uint8_t>(expected, 0);
    // Guards the subtraction below, which is unsigned and would wrap to a huge offset if the
    // stream were too short.
    ASSERT_GE(bytes.size(), expected.size());
    // The component's game-object link comes first; the group's fields end the stream unpadded.
    const size_t start = bytes.size() - expected.size();
    // The link is a reference like the others, two 32-bit values, so the whole stream has 8 + 57 =
    // 65 bytes.
    EXPECT_EQ(start, 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end()), expected);

    // Produced without a game object, so TearDown does not know it and the test has to destroy it
    // itself.
    LODGroup* read = static_cast<LODGroup*>(Object::Produce(LODGroup::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ASSERT_NE(read, nullptr);
    // Reading must consume the stream to its last byte, which shows that reader and writer agree
    // on the layout.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetLocalReferencePoint(), Vector3f(1.5f, -2.0f, 3.25f));
    EXPECT_EQ(read->GetSize(), 4.0f);
    EXPECT_EQ(read->GetScreenRelativeTransitionHeight(), 0.05f);
    EXPECT_FALSE(read->GetEnabled());
    ASSERT_EQ(read->GetLODs().size(), 2u);
    EXPECT_EQ(read->GetLODs()[1].screenRelativeHeight, 0.125f);
    ASSERT_EQ(read->GetLODs()[0].renderers.size(), 2u);
    EXPECT_EQ(read->GetLODs()[0].renderers[1].renderer.GetInstanceID(), b.GetInstanceID());
    EXPECT_TRUE(read->GetLODs()[1].renderers.empty());
    // Reading fills in the fields only. The group claims no record until it is registered.
    EXPECT_EQ(read->GetLODGroupIndex(), -1);

    // The remap pass visits the game-object link and every renderer of every level.
    struct Remapper : GenerateIDFunctor
    {
        std::vector<int> seen;
        int gameObjectID = 0;
        int RemapInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            // The game-object link is mapped to itself and other ids are raised by 1000, so the
            // check below can tell that the new id was written back into the level.
            return instanceID == gameObjectID ? instanceID : instanceID + 1000;
        }
    } remapper;
    remapper.gameObjectID = group.GetGameObjectInstanceID();
    PPtrRemapTransfer remap(0, &remapper, true);
    read->RunTransfer(remap);
    // The ids must come in stored order and each once: the link first, then the two renderers of
    // level 0. Level 1 is empty and adds none.
    const std::vector<int> seen = {remapper.gameObjectID, a.GetInstanceID(), b.GetInstanceID()};
    EXPECT_EQ(remapper.seen, seen);
    EXPECT_EQ(read->GetLODs()[0].renderers[0].renderer.GetInstanceID(), a.GetInstanceID() + 1000);
    Object::DestroySingleObject(read);
}

TEST_F(LODGroupTest, TypeTreeDescribesTheStoredFields)
{
    LODGroup& group = NewGroup("Group");
    TypeTree tree;
    BuildTypeTree(group, tree, 0);
    EXPECT_STREQ(tree.m_FieldName.c_str(), "Base");
    EXPECT_STREQ(tree.m_TypeName.c_str(), "LODGroup");
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.emplace_back(child.m_FieldName.c_str());
    // Compared as a whole list, so a field that is added, missing or out of order fails, and not
    // only one with a wrong name.
    const std::vector<std::string> fields = {"m_GameObject", "m_LocalReferencePoint", "m_Size",
                                             "m_ScreenRelativeTransitionHeight", "m_LODs", "m_Enabled"};
    EXPECT_EQ(names, fields);

    struct Field
    {
        const char* path;
        const char* type;
    };
    // A path joins field names with dots. A list appears as a vector node with an Array child,
    // whose data child describes one element, so nested lists repeat that pair.
    const Field expected[] = {
        {"m_LocalReferencePoint", "Vector3f"},
        {"m_LocalReferencePoint.z", "float"},
        {"m_Size", "float"},
        {"m_ScreenRelativeTransitionHeight", "float"},
        {"m_LODs", "vector"},
        {"m_LODs.Array", "Array"},
        {"m_LODs.Array.data", "LOD"},
        {"m_LODs.Array.data.screenRelativeHeight", "float"},
        {"m_LODs.Array.data.renderers", "vector"},
        {"m_LODs.Array.data.renderers.Array.data", "LODRenderer"},
        {"m_LODs.Array.data.renderers.Array.data.renderer", "PPtr<Renderer>"},
        {"m_LODs.Array.data.renderers.Array.data.renderer.m_FileID", "int"},
        {"m_LODs.Array.data.renderers.Array.data.renderer.m_PathID", "int"},
        {"m_Enabled", "bool"},
    };
    for (const Field& f : expected)
    {
        const TypeTree* node = FindTypeTreeByPath(tree, f.path);
        // Stops here when the path is not found, since the next line dereferences the node.
        ASSERT_NE(node, nullptr) << f.path;
        EXPECT_STREQ(node->m_TypeName.c_str(), f.type) << f.path;
    }
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_LocalReferencePoint")->m_MetaFlags & 0x200000u, 0x200000u);
    // One byte, as in the round trip above, where the flag is the last byte of the stream.
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Enabled")->m_ByteSize, 1);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Enabled")->m_MetaFlags & 0x4000u, 0u);
}

TEST_F(LODGroupTest, DamagedStoredLevelsAreCutOrEmptiedAndUnknownRenderersSkipped)
{
    MeshRenderer& renderer = NewRenderer("Kept");
    // Groups on no game object: their checks and registrations touch no other object.
    auto produceGroup = [] {
        auto* group = static_cast<LODGroup*>(Object::Produce(LODGroup::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // Reset leaves the level list empty, so each test step fills it from nothing.
        group->Reset();
        return group;
    };
    LODGroup* stored = produceGroup();
    // Ten levels, more than a group keeps, as a damaged or foreign file may hold them.
    stored->GetLODs().resize_initialized(10);
    // The heights fall evenly from 0.9 at level 0 to 0.18 at level 9.
    for (int i = 0; i < 10; ++i)
        stored->GetLODs()[i].screenRelativeHeight = 0.9f - 0.08f * float(i);
    // Listed in the first level and in one that will be cut, so the mask shows later whether the
    // cut level still counts.
    stored->GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Object>(&renderer)});
    stored->GetLODs()[9].renderers.push_back(LODRenderer{PPtr<Object>(&renderer)});
    dynamic_array<uint8_t> bytes = WriteObjectBytes(*stored);
    Object::DestroySingleObject(stored);

    LODGroup* read = produceGroup();
    ASSERT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    // Reading keeps all ten levels. The consistency check makes the cut to eight, which is also
    // the number of bits in the one-byte level mask of a group.
    ASSERT_EQ(read->GetLODs().size(), 10u);
    read->CheckConsistency();
    ASSERT_EQ(read->GetLODs().size(), 8u);
    // The cut takes levels from the end: level 7 keeps its height of 0.9 - 7 * 0.08 = 0.34.
    EXPECT_NEAR(read->GetLODs()[7].screenRelativeHeight, 0.9f - 0.56f, 1e-6f);
    // Registered as read, the kept levels claim the renderer for level 0 only.
    read->Register();
    EXPECT_EQ(renderer.GetLODGroup(), read);
    EXPECT_EQ(NodeOf(renderer).lodIndexMask, 1u);
    EXPECT_EQ(GetLODGroupManager()->GetRecord(read->GetLODGroupIndex()).lodCount, 8);
    read->Unregister();

    // The first level's renderer reference changed to an id that names nothing: skipped.
    const size_t firstReference = 8 + 5 * 4 + 4 + 4 + 4;
    int32_t storedID = 0;
    std::memcpy(&storedID, bytes.data() + firstReference, sizeof(storedID));
    // Confirms the computed offset before the bytes there are overwritten.
    ASSERT_EQ(storedID, renderer.GetInstanceID());
    const int32_t unknownID = 0x7ffff0;
    std::memcpy(bytes.data() + firstReference, &unknownID, sizeof(unknownID));
    // Read into the same group, so the new lists must replace those of the first pass. The unknown
    // id is no read error: the stream is consumed in full, and only registering finds that it
    // names nothing.
    ASSERT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    read->CheckConsistency();
    read->Register();
    EXPECT_TRUE(read->GetCachedRenderers().empty());
    EXPECT_EQ(renderer.GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(renderer).lodIndexMask, 0u);
    read->Unregister();

    // The first level's renderer count grown past what the stream holds: reported, emptied.
    const int32_t hugeCount = 1 << 20;
    // The count lies in the four bytes before the first reference. About a million references of 8
    // bytes each cannot fit in a stream of 129 bytes.
    std::memcpy(bytes.data() + firstReference - 4, &hugeCount, sizeof(hugeCount));
    {
        CapturedReports reports;
        // The result is not compared, because what follows a damaged count is no longer read at
        // its proper place. Only the report, the emptied first level and the limit of eight levels
        // are checked.
        ReadObjectBytes(*read, bytes);
        EXPECT_FALSE(reports.Empty());
    }
    ASSERT_FALSE(read->GetLODs().empty());
    EXPECT_TRUE(read->GetLODs()[0].renderers.empty());
    read->CheckConsistency();
    EXPECT_LE(read->GetLODs().size(), 8u);
    // The group was unregistered above, so destroying it leaves no record behind for TearDown to
    // find.
    Object::DestroySingleObject(read);
}
TEST_F(LODGroupTest, ALevelsRendererListKeptInAResourceImageIsCopiedFromIt)
{
    MeshRenderer& renderer = NewRenderer("Imaged");
    // The image holds stored references (m_FileID, m_PathID); the stream the height, then the
    // list's count and byte offset.
    const int32_t pairs[] = {0x55, 0x66, renderer.GetInstanceID(), 0, 0x7ffff0, 0};
    TemporaryFolder folder;
    folder.Write("level.res", std::string(reinterpret_cast<const char*>(pairs), sizeof(pairs)));
    ResourceImage image(folder / "level.res", false);
    ResourceImage* images[kResourceImageCount] = {nullptr, &image, nullptr};

    struct Case
    {
        const char* what;
        uint32_t count;
        uint32_t offset;
        std::vector<int> ids;
        bool reported;
    };
    // From byte 8 two references end exactly at byte 24. Three would need 8 + 24 = 32 bytes, and
    // the offset 4096 lies far outside. Both damaged cases must give an empty list and a report,
    // not a shortened list.
    const Case cases[] = {
        {"two references from the second", 2, 8, {renderer.GetInstanceID(), 0x7ffff0}, false},
        {"none", 0, 0, {}, false},
        {"a count running past the image", 3, 8, {}, true},
        {"an offset beyond the image", 1, 4096, {}, true},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> stream(kMemDynamicArray);
        const float height = 0.25f;
        stream.resize_initialized(12);
        std::memcpy(stream.data(), &height, 4);
        std::memcpy(stream.data() + 4, &c.count, 4);
        std::memcpy(stream.data() + 8, &c.offset, 4);

        LOD lod;
        // An entry from before the read, so the cases that expect an empty list also prove that
        // old content is cleared.
        lod.renderers.push_back(LODRenderer{PPtr<Object>(&renderer)});
        CapturedReports reports;
        MemoryCacheReader cacher(stream);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(cacher, 0, stream.size());
        transfer.GetCachedReader().SetResourceImages(images);
        // With an image active, the list in the stream is only a count and an offset, and its
        // elements are fetched from the image.
        transfer.GetCachedReader().SetActiveResourceImage(kResourceImageDefault);
        lod.Transfer(transfer);
        // All 12 bytes are consumed even when the list is rejected, so data after it would still
        // be read at its proper place. The active image is also reset, so it applies to this one
        // list only.
        EXPECT_EQ(transfer.GetCachedReader().GetPosition(), stream.size()) << c.what;
        EXPECT_EQ(transfer.GetCachedReader().GetActiveResourceImage(), nullptr) << c.what;
        transfer.GetCachedReader().End();
        EXPECT_EQ(lod.screenRelativeHeight, 0.25f) << c.what;
        std::vector<int> ids;
        for (const LODRenderer& entry : lod.renderers)
            ids.push_back(entry.renderer.GetInstanceID());
        // The id that names no object is kept as read, without a report, since reading does not
        // look the references up.
        EXPECT_EQ(ids, c.ids) << c.what;
        EXPECT_EQ(!reports.Empty(), c.reported) << c.what << ": " << reports.Text();
    }
}
} // namespace
