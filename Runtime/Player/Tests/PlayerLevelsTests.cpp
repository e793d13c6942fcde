// The player's level steps driven by real level loads on the preload thread: a single load
// replaces the scene (keeping what DontDestroyOnLoad lists), an additive load keeps it and merges
// lightmaps, the start-up level replaces only the level managers, and a level the build does not
// have changes nothing.
#include "Runtime/Player/PlayerLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Tests/LevelTestSupport.h"

namespace
{
// The hide flag that keeps a game object out of the world's destruction.
constexpr int kDontDestroyHideFlag = 4;

// One ordered record shared by the service stubs and the callbacks. Tests compare it as a whole,
// so a missing, extra or reordered step fails. It has to be cleared after any preparatory load, or
// that load's steps are compared too.
std::vector<std::string> s_Calls;
// Tells the stubs below which lightmap settings belong to the scene. It can be filled in just
// after a first load, when the object and its id exist; until then it is 0.
int s_CurrentLightmapsID = 0;

void RecordCall(const std::string& what) { s_Calls.push_back(what); }

// Builds stubs that write a short word to s_Calls instead of doing the work. The lambdas capture
// nothing, so what they need from a test goes through the file's static variables.
PlayerLevelServices RecordingServices()
{
    PlayerLevelServices services;
    services.hideOnScreenKeyboard = [] { RecordCall("keyboard"); };
    services.clearTextAndRenderTextureCaches = [] { RecordCall("caches"); };
    services.invalidateGraphicsState = [] { RecordCall("gfxState"); };
    services.collectManagedGarbage = [] { RecordCall("gc"); };
    services.runFrameStepsAfterLevelLoad = [] { RecordCall("frameSteps"); };
    // The mask is part of the entry, so a call with another mask fails the comparison: 16 is
    // recorded as "delayed16".
    services.runDelayedCalls = [](int mask) { RecordCall("delayed" + std::to_string(mask)); };
    services.reapplyPhysicsManager = [] { RecordCall("physics"); };
    services.reapplyQualityLevel = [] { RecordCall("quality"); };
    services.timeManagerDidLoadLevel = [] { RecordCall("time"); };
    // Both the scene's settings and the loaded ones count as having lightmaps, so the additive
    // test reaches the comparison of modes and the append.
    services.hasLightmaps = [](Object&) { return true; };
    // The scene's settings are baked, the loaded ones dual.
    services.lightmapsMode = [](Object& settings) { return settings.GetInstanceID() == s_CurrentLightmapsID ? 1 : 2; };
    services.lightmapsModeName = [](int mode) { return mode == 1 ? "Baked" : "Dual"; };
    // Packs three facts into one entry. "append 1 1 queued3" means that the first argument is the
    // scene's settings, that the second is a different object, and that three objects were still
    // waiting in the queue when the lightmaps were merged.
    services.appendLightmaps = [](Object& current, Object& loaded, AwakeAfterLoadQueue& queue) {
        RecordCall("append " + std::to_string(current.GetInstanceID() == s_CurrentLightmapsID) + " " +
                   std::to_string(loaded.GetInstanceID() != s_CurrentLightmapsID) + " queued" +
                   std::to_string(queue.GetQueueSize(AwakeAfterLoadQueue::kGameObjectsAndComponentsQueue)));
    };
    return services;
}

// At the scene-unloaded callback the old scene and its level managers must already be gone.
void RecordSceneUnloaded()
{
    // Looks both up at the moment of the callback, since a check after the load could not tell in
    // which order things went. The first half has meaning in a test that creates an object named
    // OldStage.
    RecordCall(std::string("sceneUnloaded oldStage=") + (FindLiveGameObject("OldStage") != nullptr ? "alive" : "gone") +
               " renderSettings=" + (GetManagerFromContext(ManagerContext::kRenderSettings) != nullptr ? "alive" : "gone"));
}
void RecordLevelWasLoaded() { RecordCall("levelWasLoaded"); }

// Gives each test a build with two levels on disk. Level 0, "Opening", holds Dancer1 with a probe
// of value 1 and the shared asset Costume; level 1, "Finale", holds Guest5 with a probe of value 5
// and the asset Veil. The names in the expectations below come from these.
class PlayerLevelsTest : public LevelLoadingTest
{
protected:
    void SetUp() override
    {
        LevelLoadingTest::SetUp();
        s_Calls.clear();
        s_CurrentLightmapsID = 0;
        auto* settings = static_cast<BuildSettings*>(MakeObject<BuildSettings>());
        // The position in this list is the level index. Levels are found and reported by the bare
        // file name, so "Scenes/Opening.orvel" is "Opening".
        settings->SetLevels({"Scenes/Opening.orvel", "Scenes/Finale.orvel"});
        SetManagerInContext(ManagerContext::kBuildSettings, settings);
        InitializePlayerLevels();
        const PlayerLevelServices services = RecordingServices();
        SetPlayerLevelServices(&services);
        GetSceneUnloadedCallbacks().Register(&RecordSceneUnloaded);
        GetGlobalCallbacks().levelWasLoaded().Register(&RecordLevelWasLoaded);

        WriteSharedAssets(0, {"Costume"});
        WriteLevel(0, "Dancer", {1});
        WriteSharedAssets(1, {"Veil"});
        WriteLevel(1, "Guest", {5});
    }

    // Undoes SetUp with the base class last, as it was set up first. A callback left registered
    // would stay in the process-wide list and could add entries to the record of the next test.
    void TearDown() override
    {
        GetSceneUnloadedCallbacks().Unregister(&RecordSceneUnloaded);
        GetGlobalCallbacks().levelWasLoaded().Unregister(&RecordLevelWasLoaded);
        SetPlayerLevelServices(nullptr);
        CleanupPlayerLevels();
        LevelLoadingTest::TearDown();
    }

    // Compares whole lines, so "probe1 levelLoaded0" does not match a line that merely contains
    // it.
    static bool Logged(const std::string& line)
    {
        return std::find(LevelTestLog().begin(), LevelTestLog().end(), line) != LevelTestLog().end();
    }
    static bool Called(const std::string& call) { return std::find(s_Calls.begin(), s_Calls.end(), call) != s_Calls.end(); }

    // A level manager of the current scene, as the previous level left it.
    static GameManager* InstallLevelManager(int slot, int classID)
    {
        // The cast is unchecked, so classID must belong to a class derived from GameManager, and
        // it must be the class that the slot is meant to hold.
        auto* manager = static_cast<GameManager*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(slot, manager);
        return manager;
    }
};

TEST_F(PlayerLevelsTest, SingleLoadReplacesTheSceneAndKeepsDontDestroyOnLoad)
{
    GameObject* oldStage = CreateGameObjectWithComponentIDs("OldStage", {});
    CreateChildGameObject("OldChild", oldStage);
    GameObject* keeper = CreateGameObjectWithComponentIDs("Keeper", {kLevelTestProbeClassID});
    CreateChildGameObject("KeeperChild", keeper);
    auto* keeperProbe = static_cast<LevelTestProbe*>(keeper->GetComponentExactClassID(kLevelTestProbeClassID));
    // The value 99 marks this probe's log lines, so they cannot be mixed up with those of the
    // level's own probe, which has value 1.
    keeperProbe->m_Value = 99;
    LevelTestAsset* keeperCostume = MakeLevelTestObject<LevelTestAsset>("KeeperCostume");
    // This reference is what saves the asset: the clean-up after the switch collects unused
    // assets, and the kept probe still uses this one. The orphan made below has no such user and
    // goes.
    keeperProbe->m_Asset = PPtr<Object>(keeperCostume);
    // Ids are noted in advance because objects may be destroyed by the switch, and a pointer to a
    // destroyed object must not be followed. Looking up the id gives null instead.
    const int keeperCostumeID = keeperCostume->GetInstanceID();
    const int orphanID = MakeLevelTestObject<LevelTestAsset>("Orphan")->GetInstanceID();
    // Listing the component keeps its whole game object; a listed object destroyed before the
    // switch drops out of the list.
    DontDestroyOnLoad(keeperProbe);
    GameObject* gone = CreateGameObjectWithComponentIDs("GoneBeforeSwitch", {});
    DontDestroyOnLoad(gone);
    DontDestroyOnLoad(keeper);
    // Three calls give two entries. The probe was stored as the id of its game object, so listing
    // the keeper itself afterwards adds nothing.
    EXPECT_EQ(GetDontDestroyOnLoadList(), (std::vector<int> {keeper->GetInstanceID(), gone->GetInstanceID()}));
    DestroyObjectChecked(gone);
    const int oldRenderSettingsID = InstallLevelManager(ManagerContext::kRenderSettings, TestRenderSettings::kClassID)->GetInstanceID();
    // Cleared after the old scene is built, because the checks below read the first two log lines
    // by position.
    LevelTestLog().clear();

    CapturedReports reports;
    ASSERT_TRUE(LoadLevel(0, false));
    // LoadLevel has just taken the request; the switch is complete once this returns, so no result
    // may be checked before it.
    FinishLoading();

    EXPECT_EQ(FindLiveGameObject("OldStage"), nullptr);
    EXPECT_EQ(FindLiveGameObject("OldChild"), nullptr);
    EXPECT_EQ(Object::IDToPointer(oldRenderSettingsID), nullptr);
    EXPECT_EQ(Object::IDToPointer(orphanID), nullptr) << "the old level's unused assets are collected";
    ASSERT_EQ(FindLiveGameObject("Keeper"), keeper);
    EXPECT_NE(FindLiveGameObject("KeeperChild"), nullptr);
    EXPECT_NE(Object::IDToPointer(keeperCostumeID), nullptr);
    EXPECT_EQ(keeper->GetHideFlags(), 0) << "the switch's own hide flag is taken off again";
    EXPECT_EQ(keeperProbe->GetHideFlags(), 0);
    EXPECT_EQ(GetDontDestroyOnLoadList(), (std::vector<int> {keeper->GetInstanceID()}));

    // The new level: shared assets awake before the level's objects, then the message to every
    // active game object, kept ones included.
    GameObject* dancer = FindLiveGameObject("Dancer1");
    ASSERT_NE(dancer, nullptr);
    EXPECT_TRUE(dancer->IsActiveInHierarchy());
    // An assertion and not an expectation, since the next lines index the log. Four is the least
    // possible: one asset and one probe waking, then the level message to the new probe and to the
    // kept one.
    ASSERT_GE(LevelTestLog().size(), 4u) << ::testing::PrintToString(LevelTestLog());
    EXPECT_EQ(LevelTestLog()[0], "asset Costume awake3");
    EXPECT_EQ(LevelTestLog()[1], "probe1 awake3 assetAwake");
    EXPECT_TRUE(Logged("probe1 levelLoaded0"));
    EXPECT_TRUE(Logged("probe99 levelLoaded0"));

    // The level's managers fill the level slots; the global manager stored in the level is not read.
    GameManager* renderSettings = GetManagerFromContext(ManagerContext::kRenderSettings);
    ASSERT_NE(renderSettings, nullptr);
    EXPECT_GT(renderSettings->GetInstanceID(), 0) << "read from the level file, not made from code";
    EXPECT_NE(GetManagerFromContext(ManagerContext::kLightmapSettings), nullptr);
    // A missing global manager is made from code (negative id) by the collection, never read.
    for (Object* timeManager : LiveObjectsOfClass(TestTimeManager::kClassID))
        EXPECT_LT(timeManager->GetInstanceID(), 0);

    EXPECT_EQ(GetLoadedLevelIndex(), 0);
    EXPECT_EQ(GetLoadedLevelName(), "Opening");
    EXPECT_TRUE(reports.Contains("UnloadTime: ")) << reports.Text();
    // Fixes the whole order of a switch. The scene and its managers are gone before the caches are
    // cleared and garbage is collected, the settings of the new level are applied next, and the
    // levelWasLoaded callback comes after them, with the time manager last.
    EXPECT_EQ(s_Calls, (std::vector<std::string> {"keyboard", "sceneUnloaded oldStage=gone renderSettings=gone", "caches", "gfxState",
                                                  "gc", "frameSteps", "physics", "delayed16", "quality", "levelWasLoaded", "time"}));
}

TEST_F(PlayerLevelsTest, AdditiveLoadKeepsTheSceneAndMergesItsLightmaps)
{
    ASSERT_TRUE(LoadLevel(0, false));
    FinishLoading();
    GameManager* renderSettings = GetManagerFromContext(ManagerContext::kRenderSettings);
    GameManager* lightmaps = GetManagerFromContext(ManagerContext::kLightmapSettings);
    ASSERT_NE(lightmaps, nullptr);
    // Must be set before the additive load. It makes the scene's settings report mode 1, "Baked",
    // and the loaded ones mode 2, "Dual", and this difference brings out the warning checked
    // below.
    s_CurrentLightmapsID = lightmaps->GetInstanceID();
    s_Calls.clear();
    LevelTestLog().clear();

    CapturedReports reports;
    ASSERT_TRUE(LoadLevel("Finale", true));
    FinishLoading();

    EXPECT_NE(FindLiveGameObject("Dancer1"), nullptr);
    EXPECT_NE(FindLiveGameObject("Guest5"), nullptr);
    EXPECT_TRUE(Logged("probe5 awake3 assetAwake"));
    // Compares pointers, so the scene must keep the very same managers and not receive equal new
    // ones.
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kRenderSettings), renderSettings);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kLightmapSettings), lightmaps);
    EXPECT_EQ(LiveObjectsOfClass(TestRenderSettings::kClassID).size(), 1u) << "an additive level brings no render settings";
    EXPECT_EQ(LiveObjectsOfClass(TestLightmapSettings::kClassID).size(), 1u) << "the loaded lightmap settings are destroyed";
    // A single entry also shows that none of the steps of a level switch ran: no scene-unloaded
    // callback, no garbage collection, no levelWasLoaded.
    EXPECT_EQ(s_Calls, (std::vector<std::string> {"append 1 1 queued3"}));
    EXPECT_TRUE(reports.Contains("The loaded level has a different lightmaps mode than the current one. Current: Baked. "
                                 "Loaded: Dual. Will use: Baked."))
        << reports.Text();
    // An additive load is not a level switch.
    EXPECT_FALSE(Logged("probe1 levelLoaded1"));
    EXPECT_EQ(GetLoadedLevelIndex(), 0);
}

TEST_F(PlayerLevelsTest, LevelTheBuildDoesNotHaveChangesNothing)
{
    CreateGameObjectWithComponentIDs("Stage", {});
    CapturedReports reports;
    // The build has the indices 0 and 1, so 2 is the first one past the end. A level asked for by
    // index is reported with an empty name, and an unknown name with index -1.
    EXPECT_FALSE(LoadLevel(2, false));
    EXPECT_FALSE(LoadLevel("Nowhere", false));
    EXPECT_EQ(LoadLevelAsync(-3, true, false), nullptr);
    // Gives a wrongly queued load the chance to run, so that the checks below would notice its
    // effects.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(reports.Contains("Level '' (2) couldn't be loaded because it has not been added to the build settings."))
        << reports.Text();
    EXPECT_TRUE(reports.Contains("Level 'Nowhere' (-1) couldn't be loaded")) << reports.Text();
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_NE(FindLiveGameObject("Stage"), nullptr);
    EXPECT_EQ(FindLiveGameObject("Dancer1"), nullptr);
    EXPECT_EQ(GetLoadedLevelIndex(), -1);
    EXPECT_TRUE(s_Calls.empty());

    // Without build settings the build has no level at all.
    DestroyObjectChecked(GetManagerFromContext(ManagerContext::kBuildSettings));
    EXPECT_FALSE(LoadLevel(0, false));
    EXPECT_TRUE(reports.Contains("Level '' (0) couldn't be loaded")) << reports.Text();
}

TEST_F(PlayerLevelsTest, SingleLoadOfALevelWhoseFileIsCorruptKeepsTheScene)
{
    ASSERT_TRUE(LoadLevel(0, false));
    FinishLoading();
    const int renderSettingsID = GetManagerFromContext(ManagerContext::kRenderSettings)->GetInstanceID();
    s_Calls.clear();
    LevelTestLog().clear();
    // Level 1's file (level0) is there but is no serialized file: the request is taken, the load
    // fails. (A missing file is refused at the request, LevelSwitchTests.)
    std::ofstream(m_Folder + "/level0") << "not a serialized file";

    CapturedReports reports;
    // The caller receives a reference to the operation and has to release it, which happens after
    // its state has been read.
    PreloadLevelOperation* operation = LoadLevelAsync(1, false, false);
    ASSERT_NE(operation, nullptr) << "the build has level 1: the request is taken";
    FinishLoading();
    // A failed load counts as done too, so waiting for IsDone ends in both cases and HasFailed
    // tells them apart.
    EXPECT_TRUE(operation->IsDone());
    EXPECT_TRUE(operation->HasFailed());
    EXPECT_TRUE(reports.Contains("Level 1 ('level0') cannot be loaded: its file 'level0' is not a readable serialized file"))
        << reports.Text();
    operation->Release();

    // Level 0 stays loaded, whole and awake, with its managers; no step of a switch ran.
    GameObject* dancer = FindLiveGameObject("Dancer1");
    ASSERT_NE(dancer, nullptr);
    EXPECT_TRUE(dancer->IsActiveInHierarchy());
    EXPECT_NE(dancer->GetComponentExactClassID(kLevelTestProbeClassID), nullptr);
    ASSERT_NE(GetManagerFromContext(ManagerContext::kRenderSettings), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kRenderSettings)->GetInstanceID(), renderSettingsID);
    EXPECT_EQ(GetLoadedLevelIndex(), 0);
    EXPECT_TRUE(s_Calls.empty()) << ::testing::PrintToString(s_Calls);
    EXPECT_FALSE(reports.Contains("UnloadTime")) << reports.Text();
    // Neither an object of the broken level woke up nor did the old level's probe receive a level
    // message.
    EXPECT_TRUE(LevelTestLog().empty()) << ::testing::PrintToString(LevelTestLog());

    // The start-up level fails the same way, and says so to its caller.
    std::filesystem::remove(m_Folder + "/mainData");
    // Level 0 is already in memory, so removing its file affects this new attempt and not the
    // objects that are alive.
    EXPECT_FALSE(LoadFirstLevel());
    EXPECT_TRUE(reports.Contains("The start-up level ('mainData') cannot be loaded")) << reports.Text();
    EXPECT_NE(FindLiveGameObject("Dancer1"), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kRenderSettings)->GetInstanceID(), renderSettingsID);
}

TEST_F(PlayerLevelsTest, StartUpLevelReplacesOnlyTheLevelManagers)
{
    GameObject* stage = CreateGameObjectWithComponentIDs("Stage", {});
    // Keeps the id because this manager is destroyed when the level file's own render settings
    // take the slot.
    const int oldRenderSettingsID = InstallLevelManager(ManagerContext::kRenderSettings, TestRenderSettings::kClassID)->GetInstanceID();
    // "mainData" carries the start-up level's managers and objects (the fixture's level 0).
    LoadFirstLevel();

    EXPECT_EQ(FindLiveGameObject("Stage"), stage) << "the start-up level destroys no scene";
    EXPECT_NE(FindLiveGameObject("Dancer1"), nullptr);
    EXPECT_EQ(Object::IDToPointer(oldRenderSettingsID), nullptr);
    GameManager* renderSettings = GetManagerFromContext(ManagerContext::kRenderSettings);
    ASSERT_NE(renderSettings, nullptr);
    EXPECT_GT(renderSettings->GetInstanceID(), 0);
    // Compared with a full switch, the scene-unloaded and levelWasLoaded callbacks are missing, as
    // are the cache and garbage steps; the settings are still applied again.
    EXPECT_EQ(s_Calls, (std::vector<std::string> {"physics", "delayed16", "quality"}));
    // The start-up file must be closed once its objects have been read.
    EXPECT_FALSE(GetPersistentManager()->IsFileOpen(kMainDataPath));
}

// Puts one object of each kind side by side: a loose one with a child, one with the hide flag, and
// one that belongs to a file. The loose pair alone may go.
TEST_F(PlayerLevelsTest, DestroyWorldSparesPersistentAndHiddenGameObjects)
{
    GameObject* loose = CreateGameObjectWithComponentIDs("Loose", {});
    CreateChildGameObject("LooseChild", loose);
    GameObject* hidden = CreateGameObjectWithComponentIDs("Hidden", {});
    hidden->SetHideFlags(kDontDestroyHideFlag);
    // A game object read from a file (not through a level load) belongs to that file.
    auto* stored = PPtr<GameObject>(GetPersistentManager()->GetInstanceIDFromPathAndFileID(kMainDataPath, 1)).Get();
    // Both assertions guard the setup: if the object were not persistent, its survival below would
    // say nothing about the rule for stored objects.
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->IsPersistent());
    InstallLevelManager(ManagerContext::kRenderSettings, TestRenderSettings::kClassID);

    CapturedReports reports;
    DestroyWorld();
    EXPECT_EQ(FindLiveGameObject("Loose"), nullptr);
    EXPECT_EQ(FindLiveGameObject("LooseChild"), nullptr);
    EXPECT_EQ(FindLiveGameObject("Hidden"), hidden);
    EXPECT_EQ(FindLiveGameObject("Dancer1"), stored);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kRenderSettings), nullptr);
    EXPECT_NE(GetManagerFromContext(ManagerContext::kBuildSettings), nullptr) << "global managers stay";
    // DestroyWorld runs the scene-unloaded callback itself, after the level managers are gone, and
    // no other recorded step.
    EXPECT_EQ(s_Calls, (std::vector<std::string> {"sceneUnloaded oldStage=gone renderSettings=gone"}));
    EXPECT_TRUE(reports.Contains("UnloadTime: "));
}

// Null is answered with a report and leaves the list as it was, so no empty entry can reach the
// next level switch.
TEST_F(PlayerLevelsTest, DontDestroyOnLoadRefusesNull)
{
    CapturedReports reports;
    DontDestroyOnLoad(nullptr);
    EXPECT_TRUE(reports.Contains("DontDestroyOnLoad was given no object."));
    EXPECT_TRUE(GetDontDestroyOnLoadList().empty());
}
} // namespace
