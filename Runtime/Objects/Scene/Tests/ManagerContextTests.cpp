// The manager context and the game-manager bases: slot resolution, destruction clearing slots,
// the global managers' collection and their loading from a "mainData" file through the persistent
// manager, the preload of the start-up without graphics, and the level managers' collection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Tests/SerializedFileTestWriter.h"

namespace
{
using ManagerContextTest = ManagerTest;

// A slot resolves to the class id registered under its name, or to -1 when no such class is
// registered. The test managers match because they are registered under the plain names, as
// TestTimeManager is under "TimeManager".
TEST_F(ManagerContextTest, SlotsResolveByClassNameAndUnregisteredOnesStayEmpty)
{
    const ManagerContext& context = GetManagerContext();
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kPlayerSettings], TestPlayerSettings::kClassID);
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kTagManager], TagManager::kClassID);
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kTimeManager], TestTimeManager::kClassID);
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kRenderSettings], TestRenderSettings::kClassID);
    // Neither the networking manager's class nor the audio manager's is part of this build.
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kNetworkManager], -1);
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kAudioManager], -1);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kNetworkManager), nullptr);
    EXPECT_STREQ(ManagerContext::GetSlotClassName(ManagerContext::kMasterServerInterface), "MasterServerInterface");

    // An index out of range is reported and answered with null. The two reads try both sides of
    // the range 0-21, and the write that follows must leave the context empty.
    CapturedReports reports;
    EXPECT_EQ(GetManagerFromContext(22), nullptr);
    EXPECT_EQ(GetManagerFromContext(-1), nullptr);
    TestTimeManager* manager = MakeObject<TestTimeManager>();
    SetManagerInContext(ManagerContext::kManagerCount, manager);
    EXPECT_TRUE(reports.Contains("manager context index 22 is outside 0-21")) << reports.Text();
    EXPECT_TRUE(reports.Contains("manager context index -1 is outside 0-21"));
    EXPECT_TRUE(ContextIsEmpty());
}

TEST_F(ManagerContextTest, DestroyingAManagerClearsEverySlotThatHoldsIt)
{
    TestTimeManager* twice = MakeObject<TestTimeManager>();
    TestTimeManager* elsewhere = MakeObject<TestTimeManager>();
    TestPlayerSettings* outside = MakeObject<TestPlayerSettings>();
    // One object goes into two slots, and a time manager goes into the audio and input slots, so
    // storing does not depend on the class that a slot resolves to.
    SetManagerInContext(ManagerContext::kTimeManager, twice);
    SetManagerInContext(ManagerContext::kAudioManager, twice);
    SetManagerInContext(ManagerContext::kInputManager, elsewhere);

    Object::DestroySingleObject(outside); // in no slot: nothing changes
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTimeManager), twice);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kInputManager), elsewhere);

    // Slots are cleared by object and not by class: both slots of the destroyed manager become
    // null, while the input slot keeps another manager of the same class.
    Object::DestroySingleObject(twice);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kAudioManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kInputManager), elsewhere);
}

TEST_F(ManagerContextTest, BasesAreAbstractAndManagersAreNamedAfterTheirClass)
{
    // The three bases have class ids and take part in IsDerivedFrom, but Produce returns null for
    // them, so only concrete managers can be made.
    for (int base : {GameManager::kClassID, LevelGameManager::kClassID, GlobalGameManager::kClassID})
        EXPECT_EQ(Object::Produce(base, 0, kMemBaseObject, kCreationModeMainThread), nullptr) << base;
    EXPECT_TRUE(IsDerivedFrom(TagManager::kClassID, GameManager::kClassID));
    EXPECT_FALSE(IsDerivedFrom(TagManager::kClassID, LevelGameManager::kClassID));

    TestTimeManager* time = MakeObject<TestTimeManager>();
    time->SetName("Renamed");
    // The name given to SetName has no effect on a manager: GetName still answers with the
    // registered class name.
    EXPECT_STREQ(time->GetName(), "TimeManager");

    // A concrete manager's own root, and the base's root for one that keeps the base's run; the
    // manager part adds no field either way.
    TestRenderSettings* render = MakeObject<TestRenderSettings>();
    // Running the transfer against a tree builder records the layout instead of data: the root
    // carries the type name, and each field would become a child. No children therefore means no
    // stored fields.
    TypeTree renderTree;
    TypeTreeBuildTransfer renderTransfer(renderTree, 0);
    render->RunTransfer(renderTransfer);
    EXPECT_EQ(std::string(renderTree.m_FieldName.c_str()), "Base");
    EXPECT_EQ(std::string(renderTree.m_TypeName.c_str()), "RenderSettings");
    EXPECT_TRUE(renderTree.m_Children.empty());

    TypeTree timeTree;
    TypeTreeBuildTransfer timeTransfer(timeTree, 0);
    time->RunTransfer(timeTransfer);
    EXPECT_EQ(std::string(timeTree.m_TypeName.c_str()), "GlobalGameManager");
    EXPECT_TRUE(timeTree.m_Children.empty());
    // With no fields a time manager writes zero bytes, which is why the data files further down
    // can store one with an empty byte list.
    EXPECT_TRUE(WriteObjectBytes(*time).empty());
}

TEST_F(ManagerContextTest, CollectGlobalManagersNamesEveryMissingOrRepeatedManager)
{
    // Nothing alive: every resolved global slot is missing, in slot order; level slots say nothing.
    EXPECT_EQ(CollectGlobalManagers(), " Missing PlayerSettings Missing TagManager Missing TimeManager");

    TestPlayerSettings* settings = MakeObject<TestPlayerSettings>();
    TagManager* tags = MakeObject<TagManager>();
    // Two time managers and two render settings are made on purpose, next to single ones of the
    // other classes, to compare how global and level slots treat a repeated class.
    MakeObject<TestTimeManager>();
    MakeObject<TestTimeManager>();
    MakeObject<TestRenderSettings>();
    MakeObject<TestRenderSettings>();
    TestLightmapSettings* lightmap = MakeObject<TestLightmapSettings>();
    // The returned text lists the problems, each with a leading space. Only the global class is
    // named; the repeated render settings go without a word.
    EXPECT_EQ(CollectGlobalManagers(), " Too many instances of TimeManager");
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kPlayerSettings), settings);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTagManager), tags);
    // With two candidates neither is chosen, so the slot stays null. The same holds for the level
    // slot below, while the single lightmap settings object does get its slot.
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kRenderSettings), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kLightmapSettings), lightmap);
}

TEST_F(ManagerContextTest, LevelManagersAreCollectedCreatedAndDestroyed)
{
    {
        CapturedReports reports;
        DestroyLevelGameManagers(); // nothing in the level slots: nothing happens
        EXPECT_TRUE(reports.Empty());
    }
    TestRenderSettings* first = MakeObject<TestRenderSettings>();
    TestRenderSettings* second = MakeObject<TestRenderSettings>();
    // The collector keeps the duplicate with the lower address, whichever was made first, so the
    // expected winner is worked out here. std::less gives a total order even for pointers to
    // unrelated objects, which the built-in < does not promise.
    TestRenderSettings* lower = std::less<Object*>()(first, second) ? first : second;
    TestRenderSettings* higher = lower == first ? second : first;
    TagManager* tags = MakeObject<TagManager>();

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(tags);
    CapturedReports reports;
    // Collecting empties the managers queue, and the queued tag manager ends up in its slot
    // although it is not a level manager.
    CollectLevelGameManagers(queue);
    EXPECT_EQ(queue.GetQueueSize(AwakeAfterLoadQueue::kManagersQueue), 0u);
    EXPECT_TRUE(reports.Contains("Multiple managers are loaded of type: RenderSettings")) << reports.Text();
    // The duplicate is the only thing reported, even though the lightmap settings had to be
    // created.
    EXPECT_EQ(reports.Console().size(), 1u) << "a created level manager is silent: " << reports.Text();
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kRenderSettings), lower);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTagManager), tags);

    // The missing one is made from code: Reset, then woken as made from code.
    auto* lightmap = static_cast<TestLightmapSettings*>(GetManagerFromContext(ManagerContext::kLightmapSettings));
    ASSERT_NE(lightmap, nullptr);
    EXPECT_EQ(lightmap->m_Calls, (std::vector<std::string>{"reset", "awake0"}));
    // Nothing in this test made player settings, so the collection also fills this slot, which is
    // a global one.
    ASSERT_NE(GetManagerFromContext(ManagerContext::kPlayerSettings), nullptr);

    dynamic_array<int> ids(kMemTempAlloc);
    GetLevelGameManagerInstanceIDs(ids);
    // Only level managers are listed, render settings before lightmap settings. The tag manager
    // and the player settings are in the context too but are left out.
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{lower->GetInstanceID(), lightmap->GetInstanceID()}));

    // The id is taken before the destruction because the pointer dangles afterwards; looking the
    // id up then shows that the object is gone and not merely out of its slot.
    const int lightmapID = lightmap->GetInstanceID();
    DestroyLevelGameManagers();
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kRenderSettings), nullptr);
    EXPECT_EQ(Object::IDToPointer(lightmapID), nullptr);
    // Destroying the level managers leaves the global ones in their slots.
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTagManager), tags);
    EXPECT_EQ(Object::IDToPointer(higher->GetInstanceID()), higher); // never in the context: lives on
}

// ---------------------------------------------------------------------------------------------
// Loading from a data file

struct StoredObject
{
    int32_t localID;
    int16_t classID;
    // The object's serialized fields, empty for a manager that stores none.
    std::vector<uint8_t> bytes;
};

// A version-9 little-endian serialized file without externals, laid out by the serialization
// tests' byte-level writer.
void WriteDataFile(const std::string& path, const std::vector<StoredObject>& objects)
{
    TestFileLayout layout;
    for (const StoredObject& object : objects)
    {
        TestFileRow row;
        row.localID = object.localID;
        row.classID = object.classID;
        row.bytes = object.bytes;
        layout.rows.push_back(std::move(row));
    }
    const std::vector<uint8_t> file = BuildTestFile(layout);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a test loads it. Binary mode keeps line-end bytes from being
    // translated.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

std::vector<uint8_t> StoredTagManagerBytes(const std::vector<std::string>& tags)
{
    StoredTagManager stored;
    stored.tags = tags;
    stored.layers[8] = "Dancers";
    // "Default" is deliberately second, so that a default sorting layer index of 1 after loading
    // can only come from this stored list order.
    stored.sortingLayers = {SortingLayer("Back", 1, 11), SortingLayer("Default", 0, 0)};
    const dynamic_array<uint8_t> bytes = WriteRecordBytes(stored);
    return {bytes.begin(), bytes.end()};
}

// A persistent manager for the test and a folder for its data files, both gone afterwards
// together with every manager loaded or made.
class GlobalManagerLoading : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_Folder = std::filesystem::temp_directory_path() / ("orvel-manager-tests-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
        // The tests load through the persistent manager, so it has to exist before the first load.
        InitPathNamePersistentManager();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of the setup: the managers go while the persistent
        // manager still exists, and the folder goes after the manager that read its files.
        DestroyAllManagers();
        DeletePersistentManager();
        std::filesystem::remove_all(m_Folder);
        ManagerTest::TearDown();
    }
    std::string PathOf(const char* name) const { return (m_Folder / name).string(); }

    std::filesystem::path m_Folder;
};

TEST_F(GlobalManagerLoading, MainDataManagersAreLoadedAndMissingOnesCreatedFromCode)
{
    const std::string path = PathOf("mainData");
    WriteDataFile(path, {{1, TagManager::kClassID, StoredTagManagerBytes({"Lead", "Chorus", ""})}});

    CapturedReports reports;
    // An empty result means success. Managers that the file lacks do not count as a failure,
    // because they are created from code and only reported.
    EXPECT_EQ(PlayerLoadGlobalManagers(path.c_str()), "");
    const std::string text = reports.Text();
    EXPECT_NE(text.find("Loading manager failed, creating from code 129\n"), std::string::npos) << text;
    // The number is a class id, and the line end in the searched text keeps 5 from also matching a
    // longer number such as 50. Class 78 is the tag manager, which the file supplies and which
    // must not be reported.
    EXPECT_NE(text.find("Loading manager failed, creating from code 5\n"), std::string::npos);
    EXPECT_EQ(text.find("creating from code 78"), std::string::npos) << "the stored tag manager was not used";
    EXPECT_NE(text.find("not registered, their slots stay empty: InputManager AudioManager"), std::string::npos);
    EXPECT_EQ(text.find("NetworkManager"), std::string::npos) << "slot 13 never exists and is never reported";

    TagManager* tags = GetTagManagerPtr();
    ASSERT_NE(tags, nullptr);
    EXPECT_GT(tags->GetInstanceID(), 0) << "read from the file";
    EXPECT_TRUE(tags->IsPersistent());
    // Stored tags are numbered from 20000 by their place in the list: "Lead" at index 0 gives
    // 20000 and "Chorus" at index 1 gives 20001.
    EXPECT_EQ(TagNameToTag("Lead"), 20000);
    EXPECT_EQ(TagNameToTag("Chorus"), 20001);
    EXPECT_EQ(LayerToString(8), "Dancers");
    EXPECT_EQ(tags->GetDefaultSortingLayerIndex(), 1);
    EXPECT_STREQ(GetManagerFromContext(ManagerContext::kPlayerSettings)->GetName(), "PlayerSettings");
    EXPECT_NE(GetManagerFromContext(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kRenderSettings), nullptr) << "level slots wait for a level";

    // The loaded world's id ranges are reserved, however few ids were used.
    TestNamedAsset* next = MakeObject<TestNamedAsset>();
    // Objects made at run time get negative ids that count downwards, while the tag manager read
    // from the file has a positive one. The new id lies below -10000 although only a handful of
    // objects exist.
    EXPECT_LT(next->GetInstanceID(), -10000);
    Object::DestroySingleObject(next);

    const std::string described = DescribeManagerContext();
    // The description pads the slot number to two characters, hence the space before 2 and none
    // before 13.
    EXPECT_NE(described.find(" 2: TagManager: instance " + std::to_string(tags->GetInstanceID())), std::string::npos) << described;
    EXPECT_NE(described.find("13: NetworkManager: class not registered"), std::string::npos);
}

TEST_F(GlobalManagerLoading, AMissingFileCreatesEveryManagerAndTwoOfAClassFail)
{
    {
        CapturedReports reports;
        // Nothing was written under this name. The load still succeeds, and this time the tag
        // manager is among those created from code.
        EXPECT_EQ(PlayerLoadGlobalManagers(PathOf("absent").c_str()), "");
        EXPECT_TRUE(reports.Contains("Loading manager failed, creating from code 78\n")) << reports.Text();
        EXPECT_NE(GetTagManagerPtr(), nullptr);
    }
    // The managers of the first load must go first, or its time manager would be counted together
    // with the two from the next file.
    DestroyAllManagers();

    const std::string path = PathOf("twoTimeManagers");
    WriteDataFile(path, {{1, TestTimeManager::kClassID, {}}, {2, TestTimeManager::kClassID, {}}});
    CapturedReports reports;
    // Creation from code can fill a gap but cannot settle a duplicate, so this load fails. The two
    // spaces come from the prefix and from the leading space of the collector's own text.
    EXPECT_EQ(PlayerLoadGlobalManagers(path.c_str()), "PlayerLoadGlobalManagers:  Too many instances of TimeManager\n");
}

TEST_F(GlobalManagerLoading, PreloadStopsAtTheFirstManagerItCannotFind)
{
    const std::string path = PathOf("settingsOnly");
    // The file holds player settings for the first step and a tag manager that the preload should
    // leave alone, but nothing for the second step.
    WriteDataFile(path, {{3, TestPlayerSettings::kClassID, {}}, {4, TagManager::kClassID, StoredTagManagerBytes({})}});
    // A manager in a later step's slot shows that the preload did not get that far.
    TestTimeManager* marker = MakeObject<TestTimeManager>();
    SetManagerInContext(ManagerContext::kBuildSettings, marker);

    // Steps count from zero: step 0 finds the player settings, and step 1 finds nothing and ends
    // the preload. What was loaded before the failure stays in its slot.
    EXPECT_EQ(PreloadGlobalManagers(path.c_str()), "Could..... not preload global game manager #1   i=1");
    GameManager* settings = GetManagerFromContext(ManagerContext::kPlayerSettings);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetClassID(), TestPlayerSettings::kClassID);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kInputManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kBuildSettings), marker);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTagManager), nullptr) << "the preload reads only its five";
}
} // namespace
