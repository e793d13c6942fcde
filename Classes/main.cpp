// The player's process entry: the shell's side of the engine's life cycle, headless. It starts
// the engine on the data folder (static set-up, start without graphics, graphics start-up), runs
// the start-up self-checks (memory and engine threads; the object model on the loaded global
// managers: scenes, levels, clones, primitives, a bundle download), loads the first level, runs
// frames through the player loop at the target frame rate until the frame or game-time budget is
// spent or a script asks to quit, and quits the player. Start-up that fails (a data folder without
// "mainData", a "mainData" that does not open as a serialized file) and failed self-checks end
// with exit status 1; an object of "mainData" that fails to read is reported, and its manager is
// made from code as for a missing one. A --screenshot frame whose file was not written (it could
// not be, or the run ended before the frame), and a screenshot a script took that was not written,
// also end the run with exit status 1, after a message saying so. The command line is read first (Classes/PlayerOptions): a bad one ends with exit
// status 2 before anything starts, and so does an --input file that cannot be read (missing, a
// folder, a FIFO: it is read then, without blocking).

#include <cstdio>
#include <filesystem>
#include <string>

#include "Classes/CloneSelfCheck.h"
#include "Classes/WebRequest/DownloadSelfCheck.h"
#include "Classes/EngineObjects.h"
#include "Classes/FrameReport/FrameReport.h"
#include "Classes/GraphicsStartup.h"
#include "Classes/InputFeed/InputFeed.h"
#include "Classes/LevelSelfCheck.h"
#include "Classes/PlayerOptions/PlayerOptions.h"
#include "Classes/PrimitiveSelfCheck.h"
#include "Classes/RuntimeSelfCheck.h"
#include "Classes/SceneSelfCheck.h"
#include "Classes/Screenshot/Screenshot.h"
#include "Classes/ScreenManager/ScreenManagerLinux.h"
#include "Classes/ScriptingStartup.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Classes/SelfCheckSupport.h"
#include "Classes/WindowFeed/WindowFeed.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Serialization/CachingManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/FrameCount.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"

namespace
{
// Every generated image that reaches a procedural texture's device copy, with the frame it came in.
void ReportProceduralUpload(ProceduralTexture& texture, bool regenerated)
{
    const ProceduralMaterial* owner = texture.GetOwner();
    const int frame = GetEngineFrameCount();
    PrintToConsole("Orvel player: procedural texture \"%s\" of \"%s\" %s on the worker (%d x %d, %d levels), %s\n", texture.GetName(),
                   owner != nullptr ? owner->GetName() : "", regenerated ? "regenerated" : "generated", texture.GetDataWidth(),
                   texture.GetDataHeight(), texture.CountMipmaps(),
                   frame == 0 ? "before the first frame" : FormatString("in frame %d", frame + 1).c_str());
}

bool s_ShellModulesStarted = false;

// The engine's modules, and the procedural-texture system with its worker (without the kit's
// engine the player runs on, its procedural materials showing their stored images).
void StartShellModules()
{
    s_ShellModulesStarted = true;
    StartEngineModules();
    if (CreateProceduralSystem())
        GetProceduralSystem()->SetUploadObserver(&ReportProceduralUpload);
}

// The engine's modules stop as in StopEngineObjects (the procedural worker first); the property
// names go last.
// Once per start: the engine's shut-down stops them, and a start-up that failed after they started
// stops them on its way out.
void StopShellModules()
{
    if (!s_ShellModulesStarted)
        return;
    s_ShellModulesStarted = false;
    DestroyProceduralSystem();
    StopEngineModules();
    FastPropertyName::CleanupNameMap();
}

// What the context holds after the global managers were loaded, and the tags and layers they
// brought.
void PrintLoadedGlobalManagers(const std::string& dataFolder)
{
    PrintToConsole("Global managers loaded from %s:\n%s", JoinPath(dataFolder, "mainData").c_str(),
                   DescribeManagerContext().c_str());
    PrintToConsole("Tags and layers:\n%s", DescribeRegisteredTags().c_str());
}

bool RunObjectModelSelfChecks(const std::string& dataFolder, const std::string& cacheFolder)
{
    return RunSceneSelfCheck(2, 8, 20) && RunLevelSelfCheck(dataFolder) && RunCloneSelfCheck() == 0 &&
           RunPrimitiveSelfCheck() == 0 && RunDownloadSelfCheck(dataFolder, cacheFolder) == 0;
}

struct FrameBudget
{
    long frames = 0;       // 0: run by game time
    double seconds = 3.0;  // game time, when frames is 0
    bool frameReport = false; // --report frame
};

struct FrameReport
{
    long frames = 0;
    double realSeconds = 0.0;
    double gameSeconds = 0.0;
    double workSeconds = 0.0;
    bool quitRequested = false;
};

// Runs frames as the display link would: one player loop per refresh interval of the target frame
// rate (60 per second when none is set), skipped while the player is paused, until the budget is
// spent or a frame leaves the quit request set.
FrameReport RunFrames(const FrameBudget& budget)
{
    FrameReport report;
    const int targetFrameRate = GetTargetFrameRate() > 0 ? GetTargetFrameRate() : 60;
    const double interval = 1.0 / targetFrameRate;
    // A game time that does not advance (time scale 0) must not keep a bounded run going forever.
    const double realLimit = budget.frames > 0 ? 0.0 : budget.seconds * 4.0 + 10.0;
    const double start = GetTimeSinceStartup();
    double nextFrame = start;
    FrameRateReport frameReport;
    for (;;)
    {
        const TimeManager* timeManager = GetTimeManager();
        report.gameSeconds = timeManager != nullptr ? timeManager->GetDynamicTime().curFrameTime : 0.0;
        if (budget.frames > 0 ? report.frames >= budget.frames : report.gameSeconds >= budget.seconds)
            break;
        if (realLimit > 0.0 && GetTimeSinceStartup() - start > realLimit)
        {
            ORVEL_WARNING("Game time stayed at %.3f s for %.0f s of real time; stopping the frames", report.gameSeconds,
                          realLimit);
            break;
        }
        if (GetPlayerPause() == kPlayerRunning)
        {
            const double frameStart = GetTimeSinceStartup();
            const double cpuStart = budget.frameReport ? ThreadCPUSeconds() : 0.0;
            const long long drawsBefore = budget.frameReport ? GetPresentedDrawCalls() : 0;
            PlayerLoop();
            const double frameEnd = GetTimeSinceStartup();
            report.workSeconds += frameEnd - frameStart;
            ++report.frames;
            if (budget.frameReport)
            {
                // The draws the device presented in this loop: the previous frame's, presented as
                // this one began (the frames' draws add up the same over a second).
                const long drawCalls = static_cast<long>(GetPresentedDrawCalls() - drawsBefore);
                const TimeManager* time = GetTimeManager();
                std::string line;
                if (frameReport.AddFrame(time != nullptr ? time->GetDynamicTime().curFrameTime : 0.0, frameEnd,
                                         ThreadCPUSeconds() - cpuStart, drawCalls, line))
                    PrintToConsole("%s", line.c_str());
            }
        }
        if (IsPlayerQuitRequested())
        {
            report.quitRequested = true;
            break;
        }
        nextFrame += interval;
        const double wait = nextFrame - GetTimeSinceStartup();
        if (wait > 0.0)
            Thread::Sleep(wait);
        else
            nextFrame = GetTimeSinceStartup();
    }
    report.realSeconds = GetTimeSinceStartup() - start;
    return report;
}

// The data folder when none is given: the bundle's "Data" when it holds "mainData" (an installed
// player), else the folder the build writes its demo data into (scripts/run.sh builds it there).
std::string DefaultDataFolder()
{
    const std::string bundleData = GetDataFolderPath();
    std::error_code error;
    if (!bundleData.empty() && std::filesystem::exists(std::filesystem::path(bundleData) / "mainData", error))
        return bundleData;
#ifdef ORVEL_BUILD_DATA_FOLDER
    return ORVEL_BUILD_DATA_FOLDER;
#else
    return bundleData;
#endif
}

// The run: the engine's start-up, the self-checks, the frames and the shut-down. The whole command
// line goes to the engine's command-line store, which reads its own flags (and --gles) from it.
// inputText: the --input file's text, read before the engine started.
int RunPlayer(const PlayerOptions& options, const std::string& inputText, int argc, char** argv)
{
    const int threadCount = options.threadCount;
    std::string dataFolder = options.dataFolder;
    const std::string& cacheFolder = options.cacheFolder;
    const std::string& inputFile = options.inputFile;
    FrameBudget budget;
    budget.frames = options.frames;
    budget.seconds = options.seconds;
    budget.frameReport = options.frameReport;
    const bool selfChecks = options.selfChecks;
    const bool window = options.window;
    if (options.screenshotFrame > 0)
        SetScreenshotAtFrame(options.screenshotFrame, options.screenshotFile);
    for (const PlayerOptions::FrameScreenshot& shot : options.moreScreenshots)
        AddScreenshotAtFrame(shot.frame, shot.file);

    PlayerStaticInitialize();
    ParseCommandLine(argc, argv);
    // The preference store opens before the global managers load (the quality level is one).
    StartShellPreferences();
    // Every way out of the run releases the store (writing it when it changed); the normal end
    // stops it in its place in the shut-down, after which this does nothing.
    struct PreferencesGuard
    {
        ~PreferencesGuard() { StopShellPreferences(); }
    } preferencesGuard;
    // A start-up that stops on an error stops the engine threads it started (the preload thread,
    // the job workers, the procedural worker): left running, they would go on (or just be
    // starting) while the exit handlers take the memory manager down. After the normal shut-down
    // there is nothing left to stop.
    struct EngineThreadsGuard
    {
        ~EngineThreadsGuard()
        {
            if (HasPreloadManager())
            {
                StopPreloadManager();
                DeletePreloadManager();
            }
            if (HasJobScheduler())
                DestroyJobScheduler();
            StopShellModules();
        }
    } engineThreadsGuard;
    PrintToConsole("Orvel player: runtime started%s\n", IsBatchMode() ? " (batch mode)" : "");

    if (selfChecks)
    {
        CreateJobScheduler();
        const bool runtimePassed = RunRuntimeSelfCheck(threadCount);
        DestroyJobScheduler();
        if (!runtimePassed)
        {
            ORVEL_ERROR("Runtime self-check failed");
            return 1;
        }
    }

    if (dataFolder.empty())
        dataFolder = DefaultDataFolder();
    // Relative data paths ("level0", "sharedassets0.assets") are the data folder's.
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(dataFolder, error);
        if (!error)
            dataFolder = absolute.lexically_normal().string();
    }

    PlayerEngineServices services;
    services.registerAllClasses = &RegisterAllClasses;
    services.registerMessageHandlers = &RegisterSceneSelfCheckHandlers;
    services.startModules = &StartShellModules;
    services.stopModules = &StopShellModules;
    services.cleanupScriptingRuntime = &CleanupMonoRuntime;
    FillGraphicsEngineServices(services);
    services.syncPreferences = [] { SyncShellPreferences(); };
    FillPlayerSettingsServices(services);
    FillInputQuitServices(services);
    // A level switch makes the device forget its cached state and ends with one full managed
    // collection, so that the old level's script objects are gone before the new level's first
    // frame.
    PlayerLevelServices levelServices;
    levelServices.invalidateGraphicsState = [] {
        if (IsGfxDevice())
            GetGfxDevice().InvalidateState();
    };
    levelServices.collectManagedGarbage = &ScriptingCollectAllGarbage;
    // An additive level's lightmaps join the scene's.
    FillLightmapLevelServices(levelServices);
    FillRenderTextureLevelServices(levelServices);
    services.levelServices = &levelServices;
    SetPlayerEngineServices(&services);

    // The managed runtime starts with its root domain before any engine object exists; the script
    // modules load with the global managers.
    if (!StartScriptingRuntime(dataFolder))
        return 1;

    // The built-in resource files lie in the data folder, which is also the application folder.
    PrintToConsole("Orvel player: starting the engine on %s\n", dataFolder.c_str());
    if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder))
    {
        PrintToConsole("engine intialization failed\n");
        return 1;
    }
    PrintToConsole("Orvel player: starting graphics (headless)\n");
    if (!StartGraphicsDevice())
        return 1;
    if (!PlayerInitEngineGraphics())
    {
        PrintToConsole("gfx intialization failed\n");
        return 1;
    }
    StartScreenOrientations();
    if (window && GetGfxDisplaySurface() != nullptr)
        StartWindowFeed(GetGfxDisplaySurface()->GetWidth(), GetGfxDisplaySurface()->GetHeight());
    PrintLoadedGlobalManagers(dataFolder);
    PrintToConsole("%s%s", DescribePlayerSettings().c_str(), DescribeQualitySettings().c_str());
    PrintScriptClassesFound();
    PrintBuiltinShaders();

    bool passed = true;
    if (selfChecks)
    {
        passed = RunObjectModelSelfChecks(dataFolder, cacheFolder);
        DestroyCachingManager();
        if (!passed)
            ORVEL_ERROR("Scene self-check failed");
        // The player starts on the first level alone, without what the self-checks left.
        DestroyWorld();
    }

    PrintToConsole("Orvel player: loading the first level\n");
    PlayerLoadFirstLevel();
    PrintToConsole("Orvel player: first level loaded: %d objects, %d active game objects\n", Object::GetLoadedObjectCount(),
                   CountActiveGameObjects());
    if (budget.frames > 0)
        PrintToConsole("Orvel player: running %ld frames\n", budget.frames);
    else
        PrintToConsole("Orvel player: running %.2f seconds of game time\n", budget.seconds);
    if (!inputFile.empty())
        StartInputFeedWithText(inputFile, inputText);
    const FrameReport report = RunFrames(budget);
    PrintToConsole("Orvel player: %ld frames, %.3f s of game time in %.3f s; %.3f ms of work per frame "
                   "(%d fixed steps in the last frame)%s\n",
                   report.frames, report.gameSeconds, report.realSeconds,
                   report.frames > 0 ? report.workSeconds * 1000.0 / static_cast<double>(report.frames) : 0.0,
                   GetPlayerFrameTimes().fixedStepCount, report.quitRequested ? "; quit was asked for" : "");

    PrintToConsole("Orvel player: shutting down\n");
    PlayerQuit(true, true);
    StopWindowFeed();
    StopGraphicsDevice();
    // A screenshot the command line or a script asked for that was not written fails the run.
    const bool screenshotWritten = FinishScreenshotAtFrame();
    StopShellPreferences();
    PlayerStaticCleanup();
    return passed && screenshotWritten ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const PlayerOptionsResult parsed = ParsePlayerOptions(argc, argv);
    if (parsed.command == PlayerCommand::kHelp)
    {
        std::fputs(GetPlayerUsage(), stdout);
        return 0;
    }
    if (parsed.command == PlayerCommand::kError)
    {
        std::fprintf(stderr, "orvel-player: %s\n", parsed.error.c_str());
        std::fputs(GetPlayerUsage(), stderr);
        return 2;
    }
    // The input file is read now, before anything starts: one that cannot be read is an error of
    // the command line's, and one that is read here cannot change or block the run later.
    std::string inputText;
    if (!parsed.options.inputFile.empty())
    {
        std::string error;
        if (!ReadInputFeedFile(parsed.options.inputFile, inputText, error))
        {
            std::fprintf(stderr, "orvel-player: --input: %s; the player does not start\n", error.c_str());
            return 2;
        }
    }
    return RunPlayer(parsed.options, inputText, argc, argv);
}
