// Level-load operations on the real preload thread and persistent manager, with test level steps
// in place of the player's: what Perform reads for each load mode,
// which step integrates it, assets-only loads, the activation gate, refused requests, and the
// unused-asset unload's place in the queue.
#include "Runtime/Serialization/Loading/LevelLoading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Player/Tests/LevelTestSupport.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"

namespace
{
// What the test level steps saw.
struct StepRecord
{
    std::string step;
    // Stays -1 for the additive and main-data steps, whose hooks are given no index.
    int levelIndex = 0;
    std::string levelPath;
    // Class IDs from all the queues together, sorted, so that a comparison depends neither on
    // queue nor on read order.
    std::vector<int> queuedClassIDs;
    // Stays false in tests that set no orphan ID.
    bool orphanAliveAtStep = false;
};
// The hooks are plain functions with no context argument, so what they see has to be kept at file
// scope. SetUp clears it for each test.
std::vector<StepRecord> s_Steps;
int s_OrphanID = 0;

// Shared body of the three test steps. It first takes a snapshot of the queue and of the orphan,
// so the record shows the state in which the load handed over, then integrates the level: register
// the queued objects, close the level file, wake the objects.
void RecordAndIntegrate(const char* step, int levelIndex, const std::string& levelPath, AwakeAfterLoadQueue& queue)
{
    StepRecord record;
    record.step = step;
    record.levelIndex = levelIndex;
    record.levelPath = levelPath;
    for (int q = 0; q < AwakeAfterLoadQueue::kQueueCount; ++q)
        for (size_t i = 0; i < queue.GetQueueSize(q); ++i)
            record.queuedClassIDs.push_back(queue.GetQueueEntries(q)[i].classID);
    // ClassIDs sorts the expected list the same way, so the two vectors can be compared with ==.
    std::sort(record.queuedClassIDs.begin(), record.queuedClassIDs.end());
    // An ID of 0 means the test made no orphan. The lookup goes by ID, so it is valid even if the
    // object has been destroyed.
    record.orphanAliveAtStep = s_OrphanID != 0 && Object::IDToPointer(s_OrphanID) != nullptr;
    s_Steps.push_back(record);
    RegisterQueuedLevelObjects(queue);
    CloseLevelFileUnlessInMemory(levelPath);
    AwakeQueuedLevelObjects(queue);
}

void TestSwitch(int levelIndex, const std::string& levelPath, AwakeAfterLoadQueue& queue)
{
    RecordAndIntegrate("switch", levelIndex, levelPath, queue);
}
void TestAdditive(const std::string& levelPath, AwakeAfterLoadQueue& queue) { RecordAndIntegrate("additive", -1, levelPath, queue); }
// This hook gets no path, so the constant is used both for the record and for closing the file.
void TestMainData(AwakeAfterLoadQueue& queue) { RecordAndIntegrate("mainData", -1, kMainDataPath, queue); }

// Read through the hook at each query, so a test can change the size of the build between
// requests; RefusedRequestsQueueNothing sets it to 0.
int s_LevelCount = 2;
int TestLevelCount() { return s_LevelCount; }
// Only "Finale" is in the build, at index 1. The -1 for other names is what makes a request by
// name fail, as "Prologue" does below.
int TestLevelIndexByName(std::string_view name) { return name == "Finale" ? 1 : -1; }

// Builds an expected list in the order RecordAndIntegrate stores, so callers can name the classes
// in any order.
std::vector<int> ClassIDs(std::initializer_list<int> ids)
{
    std::vector<int> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Installs the recording steps and a build of two levels, and writes files for level 0 only. A
// test that needs level 1 on disk writes its files itself or relies on their absence.
class LevelOperationTest : public LevelLoadingTest
{
protected:
    void SetUp() override
    {
        LevelLoadingTest::SetUp();
        // The statics outlive a test, so records, orphan ID and level count go back to their
        // defaults before each one.
        s_Steps.clear();
        s_OrphanID = 0;
        s_LevelCount = 2;
        LevelLoadingHooks hooks;
        hooks.switchLevel = &TestSwitch;
        hooks.loadLevelAdditive = &TestAdditive;
        hooks.loadMainDataLevel = &TestMainData;
        hooks.getLevelCount = &TestLevelCount;
        hooks.getLevelIndexByName = &TestLevelIndexByName;
        SetLevelLoadingHooks(&hooks);
        // "Costume" is the asset that the PreloadData lists, and "Unlisted" is in the file but not
        // in the list; the assets-only test depends on this difference.
        WriteSharedAssets(0, {"Costume", "Unlisted"});
        // The number is appended to the names: {1} gives the object "Dancer1" and the log entry
        // "probe1".
        WriteLevel(0, "Dancer", {1});
    }

    // Queues the load, runs it to the end and returns it (the caller releases it).
    PreloadLevelOperation* RunLoad(const std::string& levelPath, const std::string& assetPath, int levelIndex, int mode)
    {
        PreloadLevelOperation* operation = PreloadLevelOperation::LoadLevel(levelPath, assetPath, levelIndex, mode, false);
        // ASSERT_NE cannot be used here, because it needs a function returning void. A null
        // operation is therefore reported but still returned to the caller.
        EXPECT_NE(operation, nullptr);
        FinishLoading();
        return operation;
    }
};

using PreloadDataTest = LevelLoadingTest;

// Pins the serialized layout of PreloadData by flattening its type tree into indented "field:type"
// lines.
TEST_F(PreloadDataTest, TypeTreeListsTheAssetsAfterTheName)
{
    PreloadData* preload = MakeLevelTestObject<PreloadData>("");
    TypeTree tree;
    BuildTypeTree(*preload, tree, 0);
    std::vector<std::string> lines;
    // Held in a std::function and captured by reference so that the lambda can call itself.
    // Parents are listed before their children, two spaces per depth: a child of the root gives "
    // m_Name:string".
    std::function<void(const TypeTree&, int)> walk = [&](const TypeTree& node, int depth) {
        lines.push_back(std::string(depth * 2, ' ') + node.m_FieldName.c_str() + ":" + node.m_TypeName.c_str());
        for (const TypeTree& child : node.m_Children)
            walk(child, depth + 1);
    };
    walk(tree, 0);
    // Guards the indexing of the first lines below.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Base:PreloadData");
    EXPECT_EQ(lines[1], "  m_Name:string");
    const auto assets = std::find(lines.begin(), lines.end(), "  m_Assets:vector");
    ASSERT_NE(assets, lines.end());
    // The m_Assets line plus its five descendants make 6, which also proves that m_Assets is the
    // last field: any later field would raise the count.
    ASSERT_EQ(lines.end() - assets, 6);
    EXPECT_EQ(std::vector<std::string>(assets + 1, lines.end()),
              (std::vector<std::string> {"    Array:Array", "      size:int", "      data:PPtr<Object>", "        m_FileID:int",
                                         "        m_PathID:int"}));
    Object::DestroySingleObject(preload);
}

// The reference case for the default files: a full level load in single mode, checked from the
// recorded queue through to the awakened scene.
TEST_F(LevelOperationTest, SingleLoadReadsTheSharedAssetsFirstAndNoGlobalManager)
{
    PreloadLevelOperation* operation = RunLoad("mainData", "sharedassets0.assets", 0, kLoadLevelSingle);
    ASSERT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    ASSERT_EQ(s_Steps.size(), 1u);
    EXPECT_EQ(s_Steps[0].step, "switch");
    EXPECT_EQ(s_Steps[0].levelIndex, 0);
    // The level's own objects wait in the queue; the TimeManager stored in the level is never read.
    EXPECT_EQ(s_Steps[0].queuedClassIDs,
              ClassIDs({GameObject::kClassID, Transform::kClassID, kLevelTestProbeClassID, TestRenderSettings::kClassID,
                        TestLightmapSettings::kClassID}));
    EXPECT_TRUE(LiveObjectsOfClass(TestTimeManager::kClassID).empty());

    // Both shared assets were integrated (mode 3) before the level woke, and the probe's reference
    // across files resolved to the preloaded one.
    EXPECT_EQ(LevelTestLog(), (std::vector<std::string> {"asset Costume awake3", "asset Unlisted awake3", "probe1 awake3 assetAwake"}));
    // "Dancer" from SetUp with the number 1 appended.
    GameObject* dancer = FindLiveGameObject("Dancer1");
    ASSERT_NE(dancer, nullptr);
    EXPECT_FALSE(dancer->IsPersistent()) << "a level's scene objects belong to no file";
    EXPECT_TRUE(dancer->IsActiveInHierarchy());
    for (Object* asset : LiveObjectsOfClass(kLevelTestAssetClassID))
        EXPECT_TRUE(asset->IsPersistent());
    EXPECT_FALSE(GetPersistentManager()->IsFileOpen("mainData")) << "the level file is closed once integrated";
    // The preload list is not filled by a level load; compare the assets-only test, where it holds
    // one ID.
    EXPECT_TRUE(operation->GetPreloadIDs().empty());
    operation->Release();
}

// Runs the same level through each accepted kind of mode and checks which hook was called and
// whether the level's render settings were queued.
TEST_F(LevelOperationTest, EachLoadModeReachesItsStep)
{
    struct Case
    {
        int mode;
        const char* step; // "" when the mode has no step
        // Compared only for modes with a step, since it is the step that records the queue.
        bool readsLevelManagers;
    };
    // The flag bit alone reaches no step, while combined with the additive mode it changes
    // nothing: the last row expects the same as the plain additive one.
    const Case cases[] = {
        {kLoadLevelSingle, "switch", true},
        {kLoadLevelAdditive, "additive", false},
        {kLoadMainDataLevel, "mainData", true},
        {3, "", false},
        {kLoadLevelFlagBit, "", true},
        {kLoadLevelAdditive | kLoadLevelFlagBit, "additive", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Each case loads the same level, so records and log entries left by the previous case
        // would satisfy or break the checks of this one.
        s_Steps.clear();
        LevelTestLog().clear();
        PreloadLevelOperation* operation = RunLoad("mainData", "sharedassets0.assets", 0, c.mode);
        EXPECT_TRUE(operation->IsDone());
        if (c.step[0] == '\0')
        {
            EXPECT_TRUE(s_Steps.empty());
        }
        else
        {
            ASSERT_EQ(s_Steps.size(), 1u);
            EXPECT_EQ(s_Steps[0].step, c.step);
            const bool hasRenderSettings = std::count(s_Steps[0].queuedClassIDs.begin(), s_Steps[0].queuedClassIDs.end(),
                                                      TestRenderSettings::kClassID) == 1;
            EXPECT_EQ(hasRenderSettings, c.readsLevelManagers);
            // Additive loads keep the lightmap settings among the managers, for their lightmaps.
            EXPECT_EQ(std::count(s_Steps[0].queuedClassIDs.begin(), s_Steps[0].queuedClassIDs.end(),
                                 TestLightmapSettings::kClassID),
                      1);
        }
        // Whatever the step, the level's objects end up registered and awake.
        EXPECT_NE(std::find(LevelTestLog().begin(), LevelTestLog().end(), "probe1 awake3 assetAwake"), LevelTestLog().end());
        operation->Release();
        // Removes the scene and its managers, so the next mode starts without the objects this one
        // brought to life.
        for (Object* gameObject : LiveObjectsOfClass(GameObject::kClassID))
            DestroyObjectChecked(gameObject);
        DestroyAllManagers();
    }
}

// The player steps are optional: with no hooks installed, the operation has to integrate the level
// by itself.
TEST_F(LevelOperationTest, WithoutPlayerStepsTheObjectsStillWake)
{
    // Takes away the hooks that SetUp installed, so it must come before the load is queued.
    SetLevelLoadingHooks(nullptr);
    PreloadLevelOperation* operation = RunLoad("mainData", "sharedassets0.assets", 0, kLoadLevelSingle);
    EXPECT_TRUE(operation->IsDone());
    GameObject* dancer = FindLiveGameObject("Dancer1");
    ASSERT_NE(dancer, nullptr);
    EXPECT_TRUE(dancer->IsActiveInHierarchy());
    EXPECT_EQ(LevelTestLog().back(), "probe1 awake3 assetAwake");
    operation->Release();
}

// An empty level path turns the request into an assets-only load; the index is -1 because no level
// is involved.
TEST_F(LevelOperationTest, AssetsOnlyLoadReadsThePreloadListWithoutAMainThreadStep)
{
    PreloadLevelOperation* operation = RunLoad("", "sharedassets0.assets", -1, kLoadLevelSingle);
    EXPECT_FALSE(operation->NeedsMainThreadStep());
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_TRUE(s_Steps.empty());
    // The PreloadData itself and the one asset it lists; the unlisted asset stays on disk.
    EXPECT_EQ(operation->GetPreloadIDs().size(), 1u);
    EXPECT_EQ(LevelTestLog(), (std::vector<std::string> {"asset Costume awake3"}));
    // The listed asset "Costume" has path ID 2 in the file and "Unlisted" has 3. Asking for an
    // instance ID does not load the object, so the null pointer for 3 below shows that it was
    // never read.
    const int listed = GetPersistentManager()->GetInstanceIDFromPathAndFileID("sharedassets0.assets", 2);
    EXPECT_EQ(operation->GetPreloadIDs()[0], listed);
    EXPECT_NE(Object::IDToPointer(listed), nullptr);
    EXPECT_EQ(Object::IDToPointer(GetPersistentManager()->GetInstanceIDFromPathAndFileID("sharedassets0.assets", 3)), nullptr);
    operation->Release();
}

// The last argument of WriteSharedAssets leaves the PreloadData out, and the call replaces the
// file that SetUp wrote for level 0.
TEST_F(LevelOperationTest, SharedAssetsWithoutPreloadDataPreloadNothing)
{
    WriteSharedAssets(0, {"Costume"}, false);
    PreloadLevelOperation* operation = RunLoad("mainData", "sharedassets0.assets", 0, kLoadLevelSingle);
    EXPECT_TRUE(operation->GetPreloadIDs().empty());
    ASSERT_EQ(s_Steps.size(), 1u);
    // The whole shared-assets file is still read before the level.
    EXPECT_EQ(LevelTestLog(), (std::vector<std::string> {"asset Costume awake3", "probe1 awake3 assetAwake"}));
    operation->Release();
}

// A level file that is missing or unreadable must end the operation with an error rather than
// leave it pending, and must do so before anything is read or any step runs.
TEST_F(LevelOperationTest, LevelThatCannotLoadFailsWithoutItsStep)
{
    // Level 1 of the build (file level0): its shared assets are there, its own file is missing or corrupt.
    WriteSharedAssets(1, {"Veil"});
    struct Case
    {
        const char* what;
        int mode;
        const char* levelFile; // null: no file
        // Expected in both the operation's own error and the report; matched as a substring, so
        // surrounding text may differ.
        const char* error;
    };
    const Case cases[] = {
        {"missing, single", kLoadLevelSingle, nullptr, "Level 1 ('level0') cannot be loaded: its file 'level0' is missing"},
        {"missing, additive", kLoadLevelAdditive, nullptr, "Level 1 ('level0') cannot be loaded: its file 'level0' is missing"},
        {"corrupt", kLoadLevelSingle, "not a serialized file, only a few words of text",
         "Level 1 ('level0') cannot be loaded: its file 'level0' is not a readable serialized file"},
    };
    // The object on whose behalf the coroutine callback is registered. It has to stay alive
    // through all the cases and is destroyed after the loop.
    Object* behaviour = MakeLevelTestObject<LevelTestAsset>("Waiter");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Steps.clear();
        LevelTestLog().clear();
        // Clears the file left by an earlier case. When there is none, remove just returns false.
        std::filesystem::remove(m_Folder + "/level0");
        // Makes the name "level0" resolve into the test folder, where the file is either absent or
        // written just below.
        GetPersistentManager()->RemapPath("level0", m_Folder + "/level0");
        if (c.levelFile != nullptr)
            std::ofstream(m_Folder + "/level0") << c.levelFile;

        // Created anew for each case, so an error reported by an earlier case cannot satisfy this
        // one's check.
        CapturedReports reports;
        PreloadLevelOperation* operation = PreloadLevelOperation::LoadLevel("level0", "sharedassets1.assets", 1, c.mode, false);
        ASSERT_NE(operation, nullptr);
        int resumes = 0;
        // A lambda without captures converts to a plain function pointer, so the counter travels
        // through the void pointer. It counts calls rather than setting a flag, to catch a
        // coroutine that is resumed twice.
        operation->SetCoroutineCallback([](Object*, void* count) { ++*static_cast<int*>(count); }, behaviour, &resumes, nullptr);
        FinishLoading();
        // The completion callbacks of finished operations run at the next main-thread step.
        GetPreloadManager().StepMainThread(false);

        EXPECT_TRUE(operation->IsDone()) << "waiters must not wait for ever";
        EXPECT_TRUE(operation->HasFailed());
        EXPECT_NE(operation->GetError().find(c.error), std::string::npos) << operation->GetError();
        EXPECT_TRUE(reports.Contains(c.error)) << reports.Text();
        EXPECT_FALSE(operation->NeedsMainThreadStep());
        EXPECT_EQ(resumes, 1) << "the waiting coroutine resumes";
        EXPECT_TRUE(s_Steps.empty()) << "no level step runs for a level that did not load";
        EXPECT_TRUE(LevelTestLog().empty()) << "nothing, not even the shared assets, was read";
        operation->Release();
    }
    Object::DestroySingleObject(behaviour);

    // A successful load is no failure.
    PreloadLevelOperation* operation = RunLoad("mainData", "sharedassets0.assets", 0, kLoadLevelSingle);
    EXPECT_FALSE(operation->HasFailed());
    EXPECT_EQ(operation->GetError(), "");
    operation->Release();
}

TEST_F(LevelOperationTest, LevelWithoutSharedAssetsLoadsAndReportsAMissingReferenceOnce)
{
    // Level 1 (file level0) has no shared-assets file: that alone is no fault. Its two probes reference an asset
    // in the absent file: dereferencing them reports that file once, and the references stay null.
    WriteLevel(1, "Guest", {5, 6});
    CapturedReports reports;
    PreloadLevelOperation* operation = RunLoad("level0", "sharedassets1.assets", 1, kLoadLevelSingle);
    EXPECT_FALSE(operation->HasFailed()) << operation->GetError();
    // Loading and waking the probes reports nothing; the report comes only when Get() is called
    // below.
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    for (const char* name : {"Guest5", "Guest6"})
    {
        GameObject* guest = FindLiveGameObject(name);
        ASSERT_NE(guest, nullptr);
        auto* probe = static_cast<LevelTestProbe*>(guest->GetComponentExactClassID(kLevelTestProbeClassID));
        ASSERT_NE(probe, nullptr);
        // A nonzero ID with a null pointer tells a reference whose target is absent from one that
        // was never set.
        EXPECT_NE(probe->m_Asset.GetInstanceID(), 0);
        EXPECT_EQ(probe->m_Asset.Get(), nullptr);
    }
    const std::string text = reports.Text();
    const std::string missing = "The file 'sharedassets1.assets' is missing";
    const size_t first = text.find(missing);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching on from first + 1 finds a second occurrence. Both probes were dereferenced, so a
    // report per reference would show up here.
    EXPECT_EQ(text.find(missing, first + 1), std::string::npos) << "one report per missing file: " << text;
    operation->Release();
}

// Checks that the gate stops the load between reading and integration, and that opening it lets
// the same operation finish.
TEST_F(LevelOperationTest, DisallowedActivationHoldsTheLoadAtNinetyPercent)
{
    PreloadLevelOperation* operation = PreloadLevelOperation::LoadLevel("mainData", "sharedassets0.assets", 0, kLoadLevelSingle, false);
    ASSERT_NE(operation, nullptr);
    // Set before the first main-thread step, so the level cannot be integrated before the gate is
    // closed.
    operation->SetActivationAllowed(false);
    PreloadManager& preload = GetPreloadManager();
    // Each main-thread step integrates what the loading thread has read; the loading thread reaches
    // the end of Perform after a bounded number of them.
    for (int step = 0; step < 20000 && operation->GetProgress() < 0.9f; ++step)
        preload.StepMainThread(false);
    // The loop also ends after 20000 steps, so a load that never gets this far fails here instead
    // of hanging the test.
    ASSERT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    // Further steps must change nothing: the operation is waiting for permission, not for more
    // steps.
    for (int step = 0; step < 20; ++step)
        preload.StepMainThread(false);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(s_Steps.empty());
    EXPECT_EQ(FindLiveGameObject("Dancer1"), nullptr) << "nothing of the level is live before its activation";

    // Opening the gate is enough; no new request is made, and the step runs exactly once.
    operation->SetActivationAllowed(true);
    preload.WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(s_Steps.size(), 1u);
    EXPECT_NE(FindLiveGameObject("Dancer1"), nullptr);
    operation->Release();
}

// A bad mode, index or name is refused at the request itself: null or false comes back, the reason
// is reported, and the queue stays empty.
TEST_F(LevelOperationTest, RefusedRequestsQueueNothing)
{
    struct Case
    {
        const char* what;
        int levelCount;
        // Returns the base class pointer, so requests made through LoadLevel and through
        // LoadLevelAsync fit in one table.
        std::function<AsyncOperation*()> request;
        const char* report;
    };
    // The limits are tested at their edges: 6 is the first mode past 5, and index 2 is the first
    // past a build of 2 levels.
    const Case cases[] = {
        {"mode 6", 2, [] { return PreloadLevelOperation::LoadLevel("mainData", "", 0, 6, false); }, "load mode 6 is not one of 0 to 5"},
        {"mode -1", 2, [] { return PreloadLevelOperation::LoadLevel("mainData", "", 0, -1, false); }, "load mode -1"},
        {"negative index", 2, [] { return LoadLevelAsync(-1, false, false); }, "Level -1 cannot be loaded"},
        {"index past the build", 2, [] { return LoadLevelAsync(2, true, false); },
         "Level 2 cannot be loaded: the build has 2 levels (indices 0 to 1)."},
        {"empty build", 0, [] { return LoadLevelAsync(0, false, false); }, "Level 0 cannot be loaded: the build has no levels."},
        {"unknown name", 2, [] { return LoadLevelAsync("Prologue", false, false); },
         "Level 'Prologue' cannot be loaded: the build has no level of that name."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Takes effect through the TestLevelCount hook, which the index check asks for the size of
        // the build.
        s_LevelCount = c.levelCount;
        CapturedReports reports;
        EXPECT_EQ(c.request(), nullptr);
        EXPECT_TRUE(reports.Contains(c.report)) << reports.Text();
        EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    }
    // The last case may leave another count behind. With 2 levels, LoadLevel(5) is refused for its
    // index and not because the build is empty.
    s_LevelCount = 2;
    CapturedReports reports;
    EXPECT_FALSE(LoadLevel(5, false));
    EXPECT_FALSE(LoadLevel("Prologue", true));
    EXPECT_EQ(GetPreloadManager().GetQueuedOperationCount(), 0);
}

// Covers the path from a level's name or index to its files, for the asynchronous form and then
// the immediate one.
TEST_F(LevelOperationTest, ScriptLoadsResolveTheBuildsLevel)
{
    PreloadLevelOperation* byName = LoadLevelAsync("Finale", true, false);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->GetLevelIndex(), 1);
    // Level 0 is "mainData", so the numbered level files start one later: index 1 is "level0".
    // Shared assets use the index unchanged, hence "sharedassets1.assets".
    EXPECT_EQ(byName->GetLevelPath(), "level0");
    EXPECT_EQ(byName->GetAssetPath(), "sharedassets1.assets");
    EXPECT_EQ(byName->GetLoadMode(), kLoadLevelAdditive);
    EXPECT_FALSE(byName->MustFinishThisFrame());
    byName->Release();
    // Gets rid of the request for "Finale", whose files this test never writes, so that only the
    // load below can add to s_Steps.
    GetPreloadManager().Stop();

    // The immediate form: the level is in place after the next frame's preloading step.
    ASSERT_TRUE(LoadLevel(0, false));
    // One update must complete the whole load, as the checks right after it allow no further
    // steps.
    GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    ASSERT_EQ(s_Steps.size(), 1u);
    EXPECT_EQ(s_Steps[0].step, "switch");
    EXPECT_NE(FindLiveGameObject("Dancer1"), nullptr);
}

TEST_F(LevelOperationTest, FirstLevelLoadsMainDataAndWaits)
{
    // Replaces the fixture's level 0 under a new name, so finding "Stage7" proves that this file
    // was the one loaded.
    WriteLevel(0, "Stage", {7}, false);
    // The first level is "mainData" itself, the file the fixture writes for level 0.
    LoadFirstLevel();
    // There is no FinishLoading call here: LoadFirstLevel must itself return with the level in
    // place. The recorded step is "mainData" and not "switch", although the file is the same one a
    // single load of level 0 uses.
    ASSERT_EQ(s_Steps.size(), 1u);
    EXPECT_EQ(s_Steps[0].step, "mainData");
    EXPECT_NE(FindLiveGameObject("Stage7"), nullptr);
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
}

// Queues a level and an unload back to back and shows their order through one orphan: still alive
// when the level's step runs, gone once both have finished.
TEST_F(LevelOperationTest, UnusedAssetUnloadQueuedBehindALevelRunsAfterIt)
{
    // An asset made from code that nothing references: the collector destroys it.
    LevelTestAsset* orphan = MakeLevelTestObject<LevelTestAsset>("Orphan");
    // Keeps the ID and not the pointer, which would dangle once the collector has destroyed the
    // object.
    s_OrphanID = orphan->GetInstanceID();
    PreloadLevelOperation* level = PreloadLevelOperation::LoadLevel("mainData", "sharedassets0.assets", 0, kLoadLevelSingle, false);
    // Queued without waiting for the level, so the order of the two depends on the queue alone.
    UnloadUnusedAssetsOperation* unload = QueueUnloadUnusedAssets();
    ASSERT_NE(unload, nullptr);
    EXPECT_TRUE(unload->NeedsMainThreadStep());
    EXPECT_TRUE(unload->GetActivationAllowed());
    FinishLoading();
    ASSERT_EQ(s_Steps.size(), 1u);
    // Had the unload run first, the orphan would already be gone at this point.
    EXPECT_TRUE(s_Steps[0].orphanAliveAtStep);
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FLOAT_EQ(unload->GetProgress(), 1.0f);
    EXPECT_EQ(Object::IDToPointer(s_OrphanID), nullptr);
    // The new scene and what it references survive the collection.
    EXPECT_NE(FindLiveGameObject("Dancer1"), nullptr);
    // Of the shared assets only the one the scene references is kept.
    EXPECT_EQ(LiveObjectsOfClass(kLevelTestAssetClassID).size(), 1u);
    // The PreloadData object is collected as well, since nothing in the scene refers to it.
    EXPECT_TRUE(LiveObjectsOfClass(PreloadData::kClassID).empty());
    level->Release();
    unload->Release();
}
} // namespace
