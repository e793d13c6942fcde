// Finding a level's files from its name or build index (and the refusal of a level the build
// settings do not list or whose file is not there), a downloaded level loaded by name, and what a
// replacing switch keeps of the objects listed by DontDestroyOnLoad.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/Tests/LevelTestSupport.h"

namespace
{
constexpr int kDontSave = 4;
// The persistent manager reads memory streams in blocks of this size.
constexpr size_t kMemoryStreamBlockSize = 102400;

class LevelSwitchTest : public LevelLoadingTest
{
protected:
    void SetUp() override
    {
        LevelLoadingTest::SetUp();
        auto* settings = static_cast<BuildSettings*>(MakeObject<BuildSettings>());
        settings->SetLevels({"Scenes/Opening.orvel", "Scenes/Finale.orvel", "Scenes/Unbuilt.orvel"});
        SetManagerInContext(ManagerContext::kBuildSettings, settings);
        InitializePlayerLevels();
    }

    void TearDown() override
    {
        CleanupPlayerLevels();
        LevelLoadingTest::TearDown();
    }

    // The data file exists (its content is not looked at by the path resolution).
    void TouchDataFile(const std::string& name)
    {
        std::ofstream(m_Folder + "/" + name) << "x";
        GetPersistentManager()->RemapPath(name, m_Folder + "/" + name);
    }

    // A level file held in memory as a downloaded level "BuildPlayer-<name>": one game object per
    // probe value, named "<name><value>".
    void LoadDownloadedLevelStream(const std::string& name, const std::vector<int>& probeValues)
    {
        LevelFileBuilder builder;
        std::vector<Object*> made;
        int32_t localID = 1;
        for (int value : probeValues)
        {
            GameObject* gameObject =
                CreateGameObjectWithComponentIDs((name + std::to_string(value)).c_str(), {kLevelTestProbeClassID});
            static_cast<LevelTestProbe*>(gameObject->GetComponentExactClassID(kLevelTestProbeClassID))->m_Value = value;
            builder.Add(gameObject, localID++);
            builder.Add(gameObject->GetTransformPtr(), localID++);
            builder.Add(gameObject->GetComponentExactClassID(kLevelTestProbeClassID), localID++);
            made.push_back(gameObject);
        }
        const std::vector<uint8_t> bytes = builder.Build();
        for (Object* object : made)
            DestroyObjectChecked(object);
        ASSERT_LE(bytes.size(), kMemoryStreamBlockSize);
        m_StreamBlock.assign(kMemoryStreamBlockSize, 0);
        std::copy(bytes.begin(), bytes.end(), m_StreamBlock.begin());
        m_StreamBlocks = {m_StreamBlock.data()};
        ASSERT_TRUE(GetPersistentManager()->LoadFromMemoryBlocks("BuildPlayer-" + name, m_StreamBlocks.data(), 0, bytes.size()));
        LevelTestLog().clear();
    }

    std::vector<unsigned char> m_StreamBlock;
    std::vector<unsigned char*> m_StreamBlocks;
};

TEST_F(LevelSwitchTest, ResolvesLevelsOfTheBuildByIndexOrName)
{
    TouchDataFile("mainData");
    TouchDataFile("level0");
    EXPECT_EQ(GetLevelCount(), 3);
    EXPECT_FALSE(IsLoadingLevel());
    struct Case
    {
        const char* name;
        int index;
        const char* levelPath;
        const char* sharedPath;
        int outIndex;
    };
    // Level 0 is "mainData", level i >= 1 the file level<i-1>, with sharedassets<i>.assets.
    const Case cases[] = {
        {"", 1, "level0", "sharedassets1.assets", 1},
        {"finale", -1, "level0", "sharedassets1.assets", 1}, // case-insensitive name
        {"Opening", -1, "mainData", "sharedassets0.assets", 0},
        {"", 0, "mainData", "sharedassets0.assets", 0},
    };
    for (const Case& c : cases)
    {
        std::string levelPath = "stale", sharedPath = "stale";
        int outIndex = 99;
        ASSERT_TRUE(ResolveLevelPaths(c.name, c.index, levelPath, sharedPath, outIndex)) << c.name << c.index;
        EXPECT_EQ(levelPath, c.levelPath);
        EXPECT_EQ(sharedPath, c.sharedPath);
        EXPECT_EQ(outIndex, c.outIndex);
    }
}

TEST_F(LevelSwitchTest, LevelMissingFromTheBuildOrFromDiskIsReportedWithEmptyPaths)
{
    TouchDataFile("mainData");
    TouchDataFile("level0");
    struct Case
    {
        const char* name;
        int index;
        const char* message;
    };
    const Case cases[] = {
        {"Nowhere", -1, "Level 'Nowhere' (-1) couldn't be loaded because it has not been added to the build settings."},
        {"", 3, "Level '' (3) couldn't be loaded because it has not been added to the build settings."},
        {"", -5, "Level '' (-5) couldn't be loaded"},
        {"", -1, "Level '' (-1) couldn't be loaded"},
        // A name with its folder is not a level name; no downloaded stream of that name exists.
        {"Scenes/Opening", -1, "Level 'Scenes/Opening' (-1) couldn't be loaded"},
        // Listed by the build, but its file (level1) was never written.
        {"", 2, "Level '' (2) couldn't be loaded because it has not been added to the build settings."},
        // A name found in the build is reported with the index it was found under.
        {"Unbuilt", -1, "Level 'Unbuilt' (2) couldn't be loaded"},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        std::string levelPath = "stale", sharedPath = "stale";
        int outIndex = 99;
        EXPECT_FALSE(ResolveLevelPaths(c.name, c.index, levelPath, sharedPath, outIndex)) << c.name << c.index;
        EXPECT_TRUE(levelPath.empty());
        EXPECT_TRUE(sharedPath.empty());
        EXPECT_EQ(outIndex, -1);
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        EXPECT_TRUE(reports.Contains("To add a level to the build settings use the menu File->Build Settings..."));
    }
    EXPECT_FALSE(IsLevelStreamLoaded("Nowhere"));

    // The loaders refuse through the same resolution and queue nothing.
    CapturedReports reports;
    EXPECT_FALSE(LoadLevel(2, false));
    EXPECT_EQ(LoadLevelAsync("Unbuilt", true, false), nullptr);
    EXPECT_FALSE(IsLoadingLevel());
    EXPECT_TRUE(reports.Contains("Level '' (2) couldn't be loaded because it has not been added to the build settings.\n"
                                 "To add a level to the build settings use the menu File->Build Settings..."))
        << reports.Text();
    EXPECT_TRUE(reports.Contains("Level 'Unbuilt' (2) couldn't be loaded")) << reports.Text();

    // Without build settings no level resolves.
    DestroyObjectChecked(GetManagerFromContext(ManagerContext::kBuildSettings));
    CapturedReports noBuild;
    std::string levelPath, sharedPath;
    int outIndex = 0;
    EXPECT_EQ(GetLevelCount(), 0);
    EXPECT_FALSE(ResolveLevelPaths("", 0, levelPath, sharedPath, outIndex));
    EXPECT_TRUE(noBuild.Contains("Level '' (0) couldn't be loaded")) << noBuild.Text();
}

TEST_F(LevelSwitchTest, DownloadedLevelLoadedByNameHasNoIndexAndKeepsItsName)
{
    LoadDownloadedLevelStream("Encore", {7});
    EXPECT_TRUE(IsLevelStreamLoaded("Encore"));
    GameObject* before = CreateGameObjectWithComponentIDs("Before", {});
    ASSERT_NE(before, nullptr);

    ASSERT_TRUE(LoadLevel("Encore", false));
    FinishLoading();

    EXPECT_EQ(FindLiveGameObject("Before"), nullptr) << "a replacing load";
    ASSERT_NE(FindLiveGameObject("Encore7"), nullptr);
    EXPECT_EQ(GetLoadedLevelIndex(), -1);
    EXPECT_EQ(GetLoadedLevelName(), "Encore");
    // The new objects are awake before the message, which carries index -1.
    EXPECT_EQ(LevelTestLog(), (std::vector<std::string> {"probe7 awake3", "probe7 levelLoaded-1"}));
    // The stream's bytes belong to the download: the switch leaves it loaded.
    EXPECT_TRUE(IsLevelStreamLoaded("Encore"));

    // A level of the build loaded afterwards takes its index and name again.
    WriteSharedAssets(1, {"Veil"});
    WriteLevel(1, "Guest", {5});
    ASSERT_TRUE(LoadLevel(1, false));
    FinishLoading();
    EXPECT_EQ(GetLoadedLevelIndex(), 1);
    EXPECT_EQ(GetLoadedLevelName(), "Finale");
    EXPECT_EQ(FindLiveGameObject("Encore7"), nullptr);
}

TEST_F(LevelSwitchTest, DontDestroyOnLoadKeepsWhatTheListedObjectsReachAndTheirOwnHideFlags)
{
    WriteSharedAssets(1, {"Veil"});
    WriteLevel(1, "Guest", {5});

    // first -> its probe -> friend (a game object of its own) -> its probe -> gift (an asset).
    GameObject* first = CreateGameObjectWithComponentIDs("First", {kLevelTestProbeClassID});
    GameObject* friendObject = CreateGameObjectWithComponentIDs("Friend", {kLevelTestProbeClassID});
    LevelTestAsset* gift = MakeLevelTestObject<LevelTestAsset>("Gift");
    static_cast<LevelTestProbe*>(first->GetComponentExactClassID(kLevelTestProbeClassID))->m_Asset = PPtr<Object>(friendObject);
    static_cast<LevelTestProbe*>(friendObject->GetComponentExactClassID(kLevelTestProbeClassID))->m_Asset = PPtr<Object>(gift);
    // An object hidden with DontSave before the switch keeps the flag after it.
    GameObject* hidden = CreateGameObjectWithComponentIDs("Hidden", {});
    hidden->SetHideFlags(kDontSave);
    GameObject* last = CreateGameObjectWithComponentIDs("Last", {});
    GameObject* dies = CreateGameObjectWithComponentIDs("Dies", {});
    GameObject* unlisted = CreateGameObjectWithComponentIDs("Unlisted", {});
    ASSERT_NE(unlisted, nullptr);
    const int giftID = gift->GetInstanceID();

    DontDestroyOnLoad(first);
    DontDestroyOnLoad(dies);
    DontDestroyOnLoad(hidden);
    DontDestroyOnLoad(last);
    const int diesID = dies->GetInstanceID();
    // A dead entry ahead of others: dropped, and every entry after it still examined.
    DestroyObjectChecked(dies);

    ASSERT_TRUE(LoadLevel(1, false));
    FinishLoading();

    EXPECT_EQ(FindLiveGameObject("First"), first);
    EXPECT_EQ(FindLiveGameObject("Friend"), friendObject) << "kept through the listed object's reference";
    EXPECT_NE(Object::IDToPointer(giftID), nullptr) << "kept through two references";
    EXPECT_EQ(FindLiveGameObject("Hidden"), hidden);
    EXPECT_EQ(FindLiveGameObject("Last"), last);
    EXPECT_EQ(FindLiveGameObject("Unlisted"), nullptr);
    EXPECT_NE(FindLiveGameObject("Guest5"), nullptr);

    EXPECT_EQ(hidden->GetHideFlags(), kDontSave);
    for (Object* object : std::vector<Object*> {first, friendObject, last, gift})
        EXPECT_EQ(object->GetHideFlags(), 0) << object->GetName();
    const std::vector<int>& list = GetDontDestroyOnLoadList();
    EXPECT_EQ(std::count(list.begin(), list.end(), diesID), 0);
    EXPECT_EQ(list.size(), 3u);

    // The kept objects got the new level's message too.
    EXPECT_NE(std::find(LevelTestLog().begin(), LevelTestLog().end(), "probe0 levelLoaded1"), LevelTestLog().end())
        << ::testing::PrintToString(LevelTestLog());
}
TEST_F(LevelSwitchTest, AdditiveLevelWithoutLightmapsShiftsNothingAndDropsItsLightmapSettings)
{
    WriteSharedAssets(0, {"Costume"});
    WriteLevel(0, "Dancer", {1});
    WriteSharedAssets(1, {"Veil"});
    WriteLevel(1, "Guest", {5});
    static int s_Appended;
    s_Appended = 0;
    PlayerLevelServices services;
    services.hasLightmaps = [](Object&) { return false; };
    services.lightmapsMode = [](Object&) { return 1; };
    services.appendLightmaps = [](Object&, Object&, AwakeAfterLoadQueue&) { ++s_Appended; };
    SetPlayerLevelServices(&services);

    ASSERT_TRUE(LoadLevel(0, false));
    FinishLoading();
    GameManager* lightmaps = GetManagerFromContext(ManagerContext::kLightmapSettings);
    ASSERT_NE(lightmaps, nullptr);
    CapturedReports reports;
    ASSERT_TRUE(LoadLevel("Finale", true));
    FinishLoading();
    SetPlayerLevelServices(nullptr);

    EXPECT_NE(FindLiveGameObject("Guest5"), nullptr);
    EXPECT_EQ(s_Appended, 0) << "no lightmaps: no index shifted, nothing appended";
    EXPECT_FALSE(reports.Contains("different lightmaps mode")) << reports.Text();
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kLightmapSettings), lightmaps);
    EXPECT_EQ(LiveObjectsOfClass(TestLightmapSettings::kClassID).size(), 1u) << "the loaded lightmap settings are destroyed";
    EXPECT_EQ(GetLoadedLevelIndex(), 0) << "an additive load is no switch";
}
} // namespace
