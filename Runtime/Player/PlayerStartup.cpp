/*
 * Brings the player up, pauses it and takes it down again, leaving subsystem work to a table of
 * optional callbacks in s_Services; a null entry is skipped or replaced by a fallback. Start-up
 * runs in stages: PlayerInitEngineNoGraphics opens the data and registers classes,
 * PlayerInitEngineGraphics loads the global managers, and PlayerLoadFirstLevel loads the first
 * scene. The callback table has to be set before these stages, because they read it as they go.
 * PlayerQuit reverses the work: it asks the scene for consent, destroys the world and then the
 * services beneath it. File-level flags hold the progress, pause state and quit request between
 * calls, and CleanupEngine resets those that a second start-up depends on.
 */
#include "Runtime/Player/PlayerStartup.h"

#include <cstdlib>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Services/IAudio.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerInitialize.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

namespace
{
PlayerEngineServices s_Services;

// Set between PlayerStaticInitialize and PlayerStaticCleanup. It covers only the process-wide
// runtime; CleanupEngine leaves it alone, so the engine can be torn down and started again while
// the runtime stays up.
bool s_EngineInitialized = false;
bool s_GraphicsInitialized = false;
int s_PlayerPause = kPlayerRunning;
int s_TargetFrameRate = -1;
// Fallback storage for the quit request. The getter and setter callbacks take precedence when
// present, so the two should be supplied as a pair; with only one, reads and writes would go to
// different places.
bool s_QuitRequested = false;

// The hide flag DontSave: such objects survive the world's destruction until its last step.
constexpr int kHideFlagDontSave = 4;
// The load mode of the start-up level: its level managers replace the current ones.
constexpr int kLoadModeMainData = 2;
// The slots that PreloadGlobalManagers fills, in its order.
constexpr int kPreloadSlots[] = {ManagerContext::kPlayerSettings, ManagerContext::kInputManager,
                                 ManagerContext::kBuildSettings, ManagerContext::kGraphicsSettings,
                                 ManagerContext::kQualitySettings};

constexpr const char* kEngineVersion = "4.5.3f3";
constexpr const char* kEngineBuildIdentifier = "orvel-linux";

inline void Call(void (*function)())
{
    if (function != nullptr)
        function();
}

void PlayerStaticCleanupAtExit()
{
    PlayerStaticCleanup();
}

// Wraps the member call in a plain function so that it fits the level service table, and tolerates
// a time manager that does not exist yet.
void MarkTimeManagerLevelLoaded()
{
    if (TimeManager* timeManager = GetTimeManager())
        timeManager->OnLevelLoaded();
}

void SendToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    // Without a message registry there are no handlers to reach (an engine that never started).
    if (GetMessageHandlerRegistry() != nullptr)
        SendMessageToAllActiveGameObjects(message, data);
}

bool QuitRequested()
{
    return s_Services.getQuitRequested != nullptr ? s_Services.getQuitRequested() : s_QuitRequested;
}

void SetQuitRequested(bool requested)
{
    if (s_Services.setQuitRequested != nullptr)
        s_Services.setQuitRequested(requested);
    else
        s_QuitRequested = requested;
}

bool IsGameManager(const Object& object)
{
    return IsDerivedFrom(object.GetClassID(), GameManager::kClassID);
}

// Deletes every live object that passes the filter, each looked up again by id (deleting one may
// delete others).
template <class Filter>
void DeleteLiveObjects(Filter filter)
{
    // The ids are collected first and the deletions follow, so the loop never walks a container
    // that a deletion changes. An id whose object went away with an earlier one looks up as null
    // and is skipped. Both the lookup and the deletion are the NoLock variants, so the caller must
    // already hold the instance id map lock, as DestroyWorldAtQuit does.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(0, &ids, false);
    for (int instanceID : ids)
    {
        Object* object = Object::IDToPointerNoLock(instanceID);
        if (object != nullptr && filter(*object))
            Object::DeleteObjectNoLock(object);
    }
}
} // namespace

// Copies the table, so the caller's struct need not outlive the call. What its pointers refer to
// must still live: levelServices, for example, is followed only later, in InitializeEngine.
// Passing null restores a default-constructed table.
void SetPlayerEngineServices(const PlayerEngineServices* services)
{
    s_Services = services != nullptr ? *services : PlayerEngineServices();
}

PlayerEngineServices& GetPlayerEngineServices()
{
    return s_Services;
}

// ---------------------------------------------------------------------------------------------
// Process set-up

void PlayerStaticInitialize()
{
    if (s_EngineInitialized)
        return;
    s_EngineInitialized = true;
    // The main thread's id, its memory and the init callbacks (the runtime's own once-only step).
    InitializeRuntime();
    // Guarantees a cleanup at process exit even when nobody calls PlayerStaticCleanup. After an
    // initialize, cleanup, initialize sequence the handler is registered twice; the first run
    // clears the flag and the second returns at once.
    std::atexit(PlayerStaticCleanupAtExit);
}

void PlayerStaticCleanup()
{
    if (!s_EngineInitialized)
        return;
    // Cleared before the work starts, so a nested or repeated call during CleanupRuntime returns
    // immediately.
    s_EngineInitialized = false;
    // The cleanup callbacks, the data folder and the main thread's memory.
    CleanupRuntime();
}

bool IsEngineInitialized()
{
    return s_EngineInitialized;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void RegisterBuiltinResourceFiles(const std::string& applicationFolder)
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return;
    // The first resource file is mapped to a path inside the application folder. The extra file
    // below is keyed by its lower-case name, "resources/orvel_builtin_extra", and maps to the
    // mixed-case relative path, which matters on case-sensitive file systems.
    manager->RemapPath(kDefaultResourcesPath, JoinPath(applicationFolder, kDefaultResourcesPath));
    const std::string extra = "Resources/orvel_builtin_extra";
    manager->RemapPath(ToLower(extra), extra);
}

// The order carries the dependencies: classes are registered before they are initialised, the
// message registry exists before handlers are registered, and the class init functions run after
// the screen, GUI and engine services are in place. Modules start last, on top of all of it. It
// returns true on every path; the callers still test the result.
bool InitializeEngine()
{
    Thread::InitializeMainThreadID();
    // A started engine runs (a quit earlier in the process left the pause state at 2).
    s_PlayerPause = kPlayerRunning;
    Call(s_Services.registerAllClasses);
    Object::InitializeAllClasses();
    CreateMessageHandlerRegistry();
    ManagerContext::InitializeClassIDs();
    Call(s_Services.createRenderBufferManager);
    Call(s_Services.createScreenManager);
    Call(s_Services.createGUIManager);
    Call(s_Services.registerEngineServices);
    Object::CallClassInitFunctions();
    Call(s_Services.registerMessageHandlers);

    // The level steps, with the player's own entries over the shell's.
    PlayerLevelServices levelServices = s_Services.levelServices != nullptr ? *s_Services.levelServices : PlayerLevelServices();
    // These three entries are assigned unconditionally, so they replace whatever the player's
    // table holds there; its other entries pass through as given.
    levelServices.runDelayedCalls = &RunDelayedCalls;
    levelServices.timeManagerDidLoadLevel = &MarkTimeManagerLevelLoaded;
    levelServices.reapplyQualityLevel = &QualitySettings::ReapplyCurrentLevel;
    SetPlayerLevelServices(&levelServices);
    InitializePlayerLevels();

    Call(s_Services.startModules);
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_GraphicsInitialized)
        return true;
    PrintToConsoleAbout(kConsoleTopicStartup, "Initialize engine version: %s (%s)\n", kEngineVersion, kEngineBuildIdentifier);
    CreateJobScheduler();
    Call(s_Services.initializeShaderRuntime);
    Object::CallClassPostInitFunctions();
    InitializeMessageHandlers();
    InitializeResourceManager();
    Call(s_Services.loadErrorShader);
    // Set before the callbacks are invoked, so a listener that asks IsGraphicsInitialized gets
    // true, and one that calls InitializeEngineGraphics again returns early instead of repeating
    // the set-up.
    s_GraphicsInitialized = true;
    GetGlobalCallbacks().graphicsInitialized().Invoke();
    return true;
}

bool IsGraphicsInitialized()
{
    return s_GraphicsInitialized;
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationFolder)
{
    const std::string mainData = JoinPath(dataFolder, kMainDataPath);
    // A folder in its place is no missing file: its open below says what it is.
    if (!FileExists(mainData) && !DirectoryExists(mainData))
    {
        PrintToConsole("No mainData file was found, quitting player!\n");
        return false;
    }
    // The persistent manager has to exist before the built-in files are registered, since
    // RegisterBuiltinResourceFiles silently does nothing without one. InitializeEngine comes after
    // the paths are in place, and the "mainData" check after that.
    InitPathNamePersistentManager();
    SetBaseFolder(dataFolder);
    RegisterBuiltinResourceFiles(applicationFolder);
    if (!InitializeEngine())
    {
        PrintToConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    // A "mainData" that does not open as a data file would leave every manager to be made from
    // code with defaults, and the player would run on none of its data: refuse it here.
    // From here on "mainData" is named as the level loads name it, under the data folder.
    if (GetPersistentManager()->GetSerializedFile(kMainDataPath) == nullptr)
    {
        PrintToConsole("PlayerInitEngineNoGraphics settings: \"%s\" is not a readable data file\n", mainData.c_str());
        return false;
    }
    // The early managers are read now when this build has all their classes; otherwise the full
    // load of the global managers (PlayerInitEngineGraphics) reads the ones it has.
    std::string missingClasses;
    for (int slot : kPreloadSlots)
    {
        // A class id of -1 marks a slot whose class is not in this build. One such slot is enough
        // to skip the early read for all five. Each name is added with a leading space, so the
        // message below reads as a list after its colon.
        if (GetManagerContext().m_ManagerClassIDs[slot] == -1)
            missingClasses += std::string(" ") + ManagerContext::GetSlotClassName(slot);
    }
    if (missingClasses.empty())
    {
        const std::string error = PreloadGlobalManagers(kMainDataPath);
        if (!error.empty())
        {
            PrintToConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
            return false;
        }
    }
    else
    {
        PrintToConsole("Early global managers left to the full load (classes not in this build:%s)\n", missingClasses.c_str());
    }
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintToConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // The callback answers with a reason: an empty string means the GPU is accepted, and any text
    // stops start-up before the global managers are loaded.
    if (s_Services.checkGpuSupported != nullptr)
    {
        const std::string reason = s_Services.checkGpuSupported();
        if (!reason.empty())
        {
            PrintToConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", reason.c_str());
            return false;
        }
    }
    Call(s_Services.startHardwareStatisticsReport);
    const std::string error = PlayerLoadGlobalManagers(kMainDataPath);
    if (!error.empty())
    {
        PrintToConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    Call(s_Services.setDefaultGUIFont);
    return true;
}

void PlayerLoadFirstLevel()
{
    // A fresh level state: no level loaded, nothing kept across loads.
    CleanupPlayerLevels();
    InitializePlayerLevels();

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    CollectLevelGameManagers(queue);
    PreloadLevelOperation* operation =
        PreloadLevelOperation::LoadLevel(kMainDataPath, GetSharedAssetsPathName(0), 0, kLoadModeMainData, true);
    if (operation != nullptr)
    {
        // The load is asynchronous, so this blocks until it has finished. Only then is the
        // reference returned by LoadLevel released, and only after that is the clock reset.
        GetPreloadManager().WaitForAllOperations();
        operation->Release();
    }
    if (TimeManager* timeManager = GetTimeManager())
        timeManager->ResetTime();
}

// ---------------------------------------------------------------------------------------------
// Pause and quit

void SetPlayerPause(int state)
{
    if (state < kPlayerRunning || state > kPlayerPausedBySystem)
    {
        ORVEL_ERROR("SetPlayerPause: %d is not a pause state (0 running, 1 paused, 2 paused by the system)", state);
        return;
    }
    // Repeated states are dropped, and so is a plain pause while the system holds the player
    // paused: from 2 a request for 1 changes nothing, and only 0 leaves that state. The step from
    // 1 up to 2 is accepted.
    if (state == s_PlayerPause || (s_PlayerPause == kPlayerPausedBySystem && state == kPlayerPaused))
        return;
    // Before the build settings are loaded no scene exists to tell.
    if (GetBuildSettings() == nullptr)
        return;
    if (IAudio* audio = GetAudioModule())
        audio->SetPause(state != kPlayerRunning);
    if (TimeManager* timeManager = GetTimeManager())
        timeManager->SetFirstFrameAfterPause();

    if (state == kPlayerPausedBySystem)
    {
        if (s_Services.releaseCursorLock != nullptr)
            s_Services.releaseCursorLock(false);
        s_PlayerPause = kPlayerPausedBySystem;
    }
    else if (state == kPlayerRunning)
    {
        Call(s_Services.platformOnPlayerResume);
        s_PlayerPause = kPlayerRunning;
    }
    else
    {
        // A plain pause stops the audio and flags the time manager but sends no message to the
        // scene. Only entering state 2 sends kApplicationPause with true, and any return to 0
        // sends it with false.
        s_PlayerPause = kPlayerPaused;
        return;
    }
    // Sent after s_PlayerPause has changed, so a handler that calls GetPlayerPause sees the new
    // state.
    MessageData data;
    data.SetBool(state == kPlayerPausedBySystem);
    SendToAllActiveGameObjects(kApplicationPause, data);
}

int GetPlayerPause()
{
    return s_PlayerPause;
}

void RequestPlayerQuit()
{
    SetQuitRequested(true);
}

void CancelPlayerQuit()
{
    SetQuitRequested(false);
}

bool IsPlayerQuitRequested()
{
    return QuitRequested();
}

// Returns whether the quit may go ahead. The request is raised before the message is sent so that
// a handler can withdraw it through CancelPlayerQuit; unless forced, a withdrawn request gives
// false before anything has been shut down. Without player settings there is no loaded project to
// ask, and the answer is true.
bool NotifyPlayerQuit(bool forced)
{
    if (GetManagerFromContext(ManagerContext::kPlayerSettings) == nullptr)
        return true;
    SetQuitRequested(true);
    MessageData data;
    SendToAllActiveGameObjects(kApplicationQuit, data);
    if (!forced && !QuitRequested())
        return false;

    if (IAudio* audio = GetAudioModule())
        audio->StopVideoTextures();
    for (int slot : {static_cast<int>(ManagerContext::kNetworkManager), static_cast<int>(ManagerContext::kMasterServerInterface)})
    {
        if (GameManager* manager = GetManagerFromContext(slot))
            manager->NetworkOnQuit();
    }
    if (s_Services.releaseCursorLock != nullptr)
        s_Services.releaseCursorLock(true);
    if (HasPreloadManager())
        StopPreloadManager();
    return true;
}

bool PlayerQuit(bool cleanupEngine, bool forced)
{
    // Written directly rather than through SetPlayerPause, so quit handlers see state 2 without a
    // pause message being sent or the audio being paused. A cancelled quit sets the state to
    // running, whatever it was before.
    s_PlayerPause = kPlayerPausedBySystem;
    if (!NotifyPlayerQuit(forced))
    {
        s_PlayerPause = kPlayerRunning;
        return false;
    }
    if (HasPreloadManager())
        DeletePreloadManager();
    Call(s_Services.syncPreferences);
    Call(s_Services.inputShutdown);
    if (cleanupEngine)
    {
        CleanupEngine();
        Call(s_Services.cleanupScriptingRuntime);
    }
    // Must follow CleanupEngine, because DestroyWorldAtQuit still uses the persistent manager to
    // detach the managers from their files. It runs even when cleanupEngine is false.
    DeletePersistentManager();
    Call(s_Services.releaseHardwareStatisticsReport);
    return true;
}

void CleanupEngine()
{
    if (s_Services.hasGraphicsDevice != nullptr && s_Services.hasGraphicsDevice())
        Call(s_Services.finishRendering);
    Call(s_Services.flushTextMeshes);
    // The world goes before the class cleanup functions, services and modules, so objects are
    // destroyed while what they may rely on still exists.
    DestroyWorldAtQuit();
    CleanupPlayerLevels();
    SetPlayerLevelServices(nullptr);
    Object::CallClassCleanupFunctions();
    Call(s_Services.unregisterEngineServices);
    Call(s_Services.stopModules);
    Call(s_Services.cleanupShaderRuntime);
    Call(s_Services.destroyRenderBufferManager);
    Call(s_Services.destroyGUIManager);
    DestroyJobScheduler();
    Call(s_Services.destroyCursorManager);
    Call(s_Services.destroyScreenManager);
    ResetPlayerLoopState();
    // A later start-up in the same process initialises the graphics part again.
    s_GraphicsInitialized = false;
    // Resets only the local fallback; a request kept behind the service callbacks is not touched
    // here.
    s_QuitRequested = false;
}

void DestroyWorldAtQuit()
{
    // Scene objects first, with the engine's destruction rules (hierarchies, components,
    // messages): the ones that are not kept, then every other one that no file owns.
    for (int pass = 0; pass < 2; ++pass)
    {
        dynamic_array<int> ids(kMemTempAlloc);
        Object::FindAllDerivedObjects(GameObject::kClassID, &ids, false);
        for (int instanceID : ids)
        {
            Object* object = Object::IDToPointer(instanceID);
            if (object == nullptr || object->IsPersistent())
                continue;
            // The flag is tested as a bit: hide flags 5 contain 4, so that object waits for the
            // second pass, while flags 3 do not and it goes in the first. Persistent objects are
            // skipped in both passes and fall to the sweeps below.
            if (pass == 0 && (object->GetHideFlags() & kHideFlagDontSave) != 0)
                continue;
            DestroyObjectChecked(object);
        }
    }

    // Held until the end of the function, which is why everything below uses the NoLock calls,
    // unlike the IDToPointer lookup above.
    Object::LockInstanceIDMap();
    Call(s_Services.flushTextMeshes);
    Call(s_Services.releaseAllRenderTextures);
    Call(s_Services.forgetGrabPassTextures);

    // Ordinary objects go first, then those marked DontSave, while the game managers are spared by
    // both sweeps and so outlive the objects that may use them.
    DeleteLiveObjects([](const Object& object) { return !IsGameManager(object) && (object.GetHideFlags() & kHideFlagDontSave) == 0; });
    DeleteLiveObjects([](const Object& object) { return !IsGameManager(object); });

    // The managers from the last slot down; the player settings of slot 0 go with the rest, last.
    PersistentManager* persistentManager = GetPersistentManager();
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetManagerFromContext(slot);
        if (manager == nullptr)
            continue;
        // The object is detached from its file before it is deleted, and the slot is cleared right
        // afterwards so that a later lookup does not return a dead manager.
        if (persistentManager != nullptr)
            persistentManager->MakeObjectUnpersistent(manager->GetInstanceID(), 1);
        Object::DeleteObjectNoLock(manager);
        SetManagerInContext(slot, nullptr);
    }
    if (persistentManager != nullptr)
    {
        if (GameManager* settings = GetManagerFromContext(ManagerContext::kPlayerSettings))
            persistentManager->MakeObjectUnpersistent(settings->GetInstanceID(), 1);
    }
    DeleteLiveObjects([](const Object&) { return true; });

    Call(s_Services.waitForScreenshotWriter);
    Object::UnlockInstanceIDMap();
}

// ---------------------------------------------------------------------------------------------
// Settings

bool GetRunInBackground()
{
    bool value = false;
    // False when there is no callback, when the callback reports failure, or when the stored flag
    // is false; the value counts only if the call succeeded.
    return s_Services.getRunInBackground != nullptr && s_Services.getRunInBackground(&value) && value;
}

void SetRunInBackground(bool value)
{
    if (value == GetRunInBackground())
        return;
    if (s_Services.setRunInBackground != nullptr)
        s_Services.setRunInBackground(value);
    // Turning the flag on also resumes a player that is paused at that moment. Turning it off
    // pauses nothing here, and an unchanged value returns above without resuming.
    if (value)
        SetPlayerPause(kPlayerRunning);
}

int GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int frameRate)
{
    // Remembered even without a callback, so GetTargetFrameRate returns the last value set,
    // unclamped; it is -1 until the first call.
    s_TargetFrameRate = frameRate;
    if (s_Services.applyTargetFrameRate != nullptr)
        s_Services.applyTargetFrameRate(frameRate);
}

void PlayerLoadingSleep()
{
    Thread::Sleep(0.02);
}
