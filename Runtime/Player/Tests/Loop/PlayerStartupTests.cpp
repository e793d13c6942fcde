#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/Tests/LevelTestSupport.h"
#include "Runtime/Player/Tests/Loop/LoopTestSupport.h"

namespace
{
class PlayerStartupTest : public EngineTest
{
protected:
    // Writes "mainData" into the test's folder from live objects: the build settings, then one
    // game object with a traced behaviour. The objects are destroyed again.
    void WriteMainData()
    {
        BuildSettings* settings = MakeManagerInSlot<BuildSettings>(ManagerContext::kBuildSettings);
        LoopTestBehaviour* behaviour = MakeTracedBehaviour("Dancer");
        GameObject* gameObject = behaviour->GetGameObjectPtr();
        LevelFileBuilder builder;
        builder.Add(settings, 1);
        builder.Add(gameObject, 2);
        builder.Add(gameObject->GetTransformPtr(), 3);
        builder.Add(behaviour, 4);
        builder.Write(m_Folder + "/mainData");
        DestroyObjectChecked(gameObject);
        DestroyObjectChecked(settings);
    }
};

TEST(PlayerStartupWithoutDataTest, FolderWithoutMainDataFailsBeforeAnythingIsMade)
{
    const std::string madeFolder = MakeTemporaryFolder("orvel-nodata");
    ASSERT_FALSE(madeFolder.empty());
    const char* folder = madeFolder.c_str();
    CapturedReports reports;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(folder, folder));
    EXPECT_EQ(reports.Text(), "No mainData file was found, quitting player!\n");
    EXPECT_EQ(GetPersistentManager(), nullptr);
    EXPECT_EQ(GetMessageHandlerRegistry(), nullptr);
    std::filesystem::remove_all(folder);
}

TEST_F(PlayerStartupTest, CorruptMainDataFailsWithAMessage)
{
    CleanupEngine();
    DeletePersistentManager();
    std::ofstream(m_Folder + "/mainData", std::ios::binary) << "not a data file at all, just some text";
    CapturedReports reports;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder, m_Folder));
    EXPECT_NE(reports.Text().find("PlayerInitEngineNoGraphics settings:"), std::string::npos);
}

TEST_F(PlayerStartupTest, SecondGraphicsStartUpDoesNothing)
{
    ASSERT_TRUE(IsGraphicsInitialized());
    CapturedReports reports;
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_TRUE(reports.Console().empty());
}

TEST_F(PlayerStartupTest, StartsFromDataRunsFramesAndQuits)
{
    WriteMainData();
    CleanupEngine();
    DeletePersistentManager();
    ASSERT_EQ(LiveObjectCount(), m_ObjectsBefore);

    ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Folder, m_Folder));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    ASSERT_NE(GetBuildSettings(), nullptr);
    // Managers missing from the file are made from code.
    ASSERT_NE(GetTimeManager(), nullptr);
    ASSERT_NE(GetDelayedCallManager(), nullptr);
    ASSERT_NE(GetManagerFromContext(ManagerContext::kPlayerSettings), nullptr);
    PlayerLoadFirstLevel();
    ASSERT_NE(FindLiveGameObject("Dancer"), nullptr);

    LoopTrace().clear();
    for (int frame = 0; frame < 3; ++frame)
    {
        FakeClockSeconds() += 0.02;
        EXPECT_TRUE(PlayerLoop());
    }
    EXPECT_EQ(std::count(LoopTrace().begin(), LoopTrace().end(), "Update"), 3);
    EXPECT_EQ(GetTimeManager()->GetFrameCount(), 3);

    LoopTrace().clear();
    EXPECT_TRUE(PlayerQuit(true, true));
    // The player settings (made from code) exist, so the scene is told; then the engine is gone.
    EXPECT_EQ(LoopTrace(), std::vector<std::string>({"OnApplicationQuit"}));
    EXPECT_EQ(GetPersistentManager(), nullptr);
    EXPECT_FALSE(IsGraphicsInitialized());
    EXPECT_EQ(LiveObjectCount(), m_ObjectsBefore);
}

TEST_F(PlayerStartupTest, PauseStatesAndTheirMessages)
{
    MakeGlobalManagers();
    MakeTracedBehaviour();
    LoopTestAudio audio;
    SetAudioModule(&audio);
    // After a reset time stands still for one update and takes the nominal step of 0.02 in the
    // next; from then on an update follows the clock (up to the maximum delta) unless a pause
    // change marked it as the first after a pause, which takes the nominal step again.
    m_Time->ResetTime();
    m_Time->Update();
    m_Time->Update();
    struct Step
    {
        int state;
        int pauseAfter;
        std::vector<std::string> trace; // empty: the state did not change
    };
    const Step steps[] = {
        {0, 0, {}},                                          // the current state: nothing
        {1, 1, {"audioPause"}},                              // paused without a message
        {0, 0, {"audioResume", "OnApplicationPause false"}}, // resumed from a plain pause
        {1, 1, {"audioPause"}},
        {2, 2, {"audioPause", "OnApplicationPause true"}},   // the application became inactive
        {1, 2, {}},                                          // a plain pause does not override the system's
        {2, 2, {}},                                          // the current state again
        {0, 0, {"audioResume", "OnApplicationPause false"}}, // resumed
        {2, 2, {"audioPause", "OnApplicationPause true"}},
        {0, 0, {"audioResume", "OnApplicationPause false"}},
    };
    for (const Step& step : steps)
    {
        LoopTrace().clear();
        FakeClockSeconds() += 0.25;
        SetPlayerPause(step.state);
        EXPECT_EQ(GetPlayerPause(), step.pauseAfter) << "to " << step.state;
        EXPECT_EQ(LoopTrace(), step.trace) << "to " << step.state;
        m_Time->Update();
        EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), step.trace.empty() ? 0.25F : 0.02F) << "to " << step.state;
    }
    CapturedReports reports;
    SetPlayerPause(3);
    EXPECT_EQ(GetPlayerPause(), 0);
    EXPECT_FALSE(reports.Text().empty());
    SetAudioModule(nullptr);
}

TEST_F(PlayerStartupTest, PauseBeforeTheBuildSettingsChangesNothing)
{
    MakeTracedBehaviour();
    SetPlayerPause(2);
    EXPECT_EQ(GetPlayerPause(), 0);
    EXPECT_TRUE(LoopTrace().empty());
}

TEST_F(PlayerStartupTest, RunInBackgroundResumesAPausedPlayer)
{
    MakeGlobalManagers();
    SetPlayerPause(1);
    ASSERT_EQ(GetPlayerPause(), 1);
    SetRunInBackground(true);
    EXPECT_EQ(GetPlayerPause(), 0);
}

TEST_F(PlayerStartupTest, ScriptCancelsAnUnforcedQuitOnly)
{
    MakeGlobalManagers();
    MakeTracedBehaviour();
    LoopTestBehaviour::s_OnApplicationQuit = [](LoopTestBehaviour&) { CancelPlayerQuit(); };

    EXPECT_FALSE(PlayerQuit(true, false));
    EXPECT_EQ(LoopTrace(), std::vector<std::string>({"OnApplicationQuit"}));
    EXPECT_EQ(GetPlayerPause(), 0);
    EXPECT_FALSE(IsPlayerQuitRequested());
    EXPECT_NE(GetPersistentManager(), nullptr);
    FakeClockSeconds() += 0.02;
    EXPECT_TRUE(PlayerLoop());

    // The shell always forces the quit.
    LoopTrace().clear();
    EXPECT_TRUE(PlayerQuit(true, true));
    EXPECT_EQ(LoopTrace(), std::vector<std::string>({"OnApplicationQuit"}));
    EXPECT_EQ(GetPersistentManager(), nullptr);
    EXPECT_EQ(LiveObjectCount(), m_ObjectsBefore);
}

TEST_F(PlayerStartupTest, ShutDownDestroysKeptAndPersistentlessObjectsAndEveryManager)
{
    MakeGlobalManagers();
    GameObject* kept = MakeTracedBehaviour("Kept")->GetGameObjectPtr();
    kept->SetHideFlags(4);
    MakeTracedBehaviour("Plain");
    // An object outside the scene (a transform without game object).
    ASSERT_NE(Object::Produce(Transform::kClassID, 0, kMemBaseObject, kCreationModeMainThread), nullptr);
    DestroyWorldAtQuit();
    EXPECT_EQ(LiveObjectCount(), m_ObjectsBefore);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_EQ(GetManagerFromContext(slot), nullptr) << "slot " << slot;
}

TEST(PlayerSettingsTest, TargetFrameRateIsStoredAndHandedToTheShell)
{
    static int s_Applied = 0;
    PlayerEngineServices services;
    services.applyTargetFrameRate = [](int rate) { s_Applied = rate; };
    SetPlayerEngineServices(&services);
    EXPECT_EQ(GetTargetFrameRate(), -1);
    SetTargetFrameRate(30);
    EXPECT_EQ(GetTargetFrameRate(), 30);
    EXPECT_EQ(s_Applied, 30);
    SetTargetFrameRate(-1);
    SetPlayerEngineServices(nullptr);
}
} // namespace
