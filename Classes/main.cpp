// The player's process entry: the shell's side of the engine's life cycle, headless. It starts
// the engine on the data folder (static set-up, start without graphics, graphics start-up), runs
// the start-up self-checks (memory and engine threads; the object model on the loaded global
// managers: scenes, levels, clones, primitives, a bundle download), loads the first level, runs
// frames through the player loop at the target frame rate until the frame or game-time budget is
// spent or a script asks to quit, and quits the player. Start-up that fails (a data folder without
// "mainData", a "mainData" that does not open as a serialized file) and failed self-checks end
// with exit status 1; an object of "mainData" that fails to read is reported, and its manager is
// made from code as for a missing one.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Classes/CloneSelfCheck.h"
#include "Classes/WebRequest/DownloadSelfCheck.h"
#include "Classes/EngineObjects.h"
#include "Classes/GraphicsStartup.h"
#include "Classes/InputFeed/InputFeed.h"
#include "Classes/LevelSelfCheck.h"
#include "Classes/PrimitiveSelfCheck.h"
#include "Classes/RuntimeSelfCheck.h"
#include "Classes/SceneSelfCheck.h"
#include "Classes/Screenshot/Screenshot.h"
#include "Classes/ScriptingStartup.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Classes/SelfCheckSupport.h"
#include "Classes/WindowFeed/WindowFeed.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Serialization/CachingManager.h"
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
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Classes/RegisterAllClasses.h"

namespace
{
void PrintUsage()
{
    std::printf("usage: orvel-player [--data FOLDER] [--cache-folder FOLDER] [--threads N]\n"
                "                    [--frames N | --seconds S] [--gles 2|3] [--skip-self-checks]\n"
                "                    [--input FILE] [--screenshot N:FILE] [--window] [-batchmode] [-automated]\n"
                "                    [--help]\n"
                "  --data FOLDER  the data folder holding \"mainData\" and the level files\n"
                "                 (default: the player's Data folder when it holds mainData, else the\n"
                "                 demo data that scripts/run.sh builds into the build tree)\n"
                "  --cache-folder FOLDER  the bundle cache's root (default: the user's cache folder,\n"
                "                 $XDG_CACHE_HOME/orvel/OrvelCache or ~/.cache/orvel/OrvelCache)\n"
                "  --threads N    engine threads used by the start-up self-check (1-64, default 4)\n"
                "  --frames N     quit after N frames of the player loop (1-10000000)\n"
                "  --seconds S    quit after S seconds of game time (0.01-86400, default 3)\n"
                "  --gles 2|3     the OpenGL ES device (default: 3, falling back to 2)\n"
                "  --skip-self-checks  start the engine and run the frames without the self-checks\n"
                "  --input FILE   feed keys, mouse and joysticks from a scripted input file, one line\n"
                "                 per frame (Classes/InputFeed/InputFeed.h describes it), printing the axes seen\n"
                "  --window       show the frames in a window and take keys and mouse from it, where a\n"
                "                 display exists (else the player runs headless)\n");
}

// Reads a number option's value; false (reported) when it is missing, not a number or outside
// [low, high].
bool ParseNumber(int argc, char** argv, int& i, double low, double high, double& outValue)
{
    const char* option = argv[i];
    if (i + 1 >= argc)
    {
        std::fprintf(stderr, "orvel-player: %s takes a number\n", option);
        return false;
    }
    const char* text = argv[++i];
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= low && value <= high))
    {
        std::fprintf(stderr, "orvel-player: %s takes a number from %g to %g, not '%s'\n", option, low, high, text);
        return false;
    }
    outValue = value;
    return true;
}

// The engine's modules stop as in StopEngineObjects; the property names go last.
void StopShellModules()
{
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
            PlayerLoop();
            report.workSeconds += GetTimeSinceStartup() - frameStart;
            ++report.frames;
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
} // namespace

int main(int argc, char** argv)
{
    int threadCount = 4;
    std::string dataFolder;
    std::string cacheFolder;
    std::string inputFile;
    FrameBudget budget;
    bool selfChecks = true;
    bool window = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--window") == 0)
        {
            window = true;
            continue;
        }
        if (std::strcmp(argv[i], "--data") == 0)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "orvel-player: --data takes a folder\n");
                return 1;
            }
            dataFolder = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--cache-folder") == 0)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "orvel-player: --cache-folder takes a folder\n");
                return 1;
            }
            cacheFolder = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--input") == 0)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "orvel-player: --input takes a file\n");
                return 1;
            }
            inputFile = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--screenshot") == 0)
        {
            long shotFrame = 0;
            std::string shotFile;
            if (i + 1 >= argc || !ParseScreenshotFrameOption(argv[i + 1], shotFrame, shotFile))
            {
                std::fprintf(stderr, "orvel-player: --screenshot takes N:FILE (frame N from 1)\n");
                return 1;
            }
            ++i;
            SetScreenshotAtFrame(shotFrame, shotFile);
            continue;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            PrintUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || value < 1 || value > 64)
            {
                std::fprintf(stderr, "orvel-player: --threads takes a number from 1 to 64, not '%s'\n", argv[i]);
                return 1;
            }
            threadCount = static_cast<int>(value);
            continue;
        }
        if (std::strcmp(argv[i], "--frames") == 0)
        {
            double frames = 0.0;
            if (!ParseNumber(argc, argv, i, 1.0, 10000000.0, frames))
                return 1;
            if (frames != static_cast<double>(static_cast<long>(frames)))
            {
                std::fprintf(stderr, "orvel-player: --frames takes a whole number of frames, not '%s'\n", argv[i]);
                return 1;
            }
            budget.frames = static_cast<long>(frames);
            continue;
        }
        if (std::strcmp(argv[i], "--seconds") == 0)
        {
            if (!ParseNumber(argc, argv, i, 0.01, 86400.0, budget.seconds))
                return 1;
            budget.frames = 0;
            continue;
        }
        // The device choice is read by the graphics start-up from the command-line store; here it
        // is only checked, so that a bad value stops the player before anything starts.
        if (std::strcmp(argv[i], "--gles") == 0)
        {
            if (i + 1 >= argc || (std::strcmp(argv[i + 1], "2") != 0 && std::strcmp(argv[i + 1], "3") != 0))
            {
                std::fprintf(stderr, "orvel-player: --gles takes 2 or 3\n");
                return 1;
            }
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--skip-self-checks") == 0)
        {
            selfChecks = false;
            continue;
        }
        // Engine flags ("-batchmode", "-automated", ...) are read through the command-line store.
        if (argv[i][0] != '-')
        {
            std::fprintf(stderr, "orvel-player: unknown argument '%s'\n", argv[i]);
            PrintUsage();
            return 1;
        }
    }

    PlayerStaticInitialize();
    ParseCommandLine(argc, argv);
    // The preference store opens before the global managers load (the quality level is one).
    StartShellPreferences();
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
    services.startModules = &StartEngineModules;
    services.stopModules = &StopShellModules;
    services.cleanupScriptingRuntime = &CleanupMonoRuntime;
    FillGraphicsEngineServices(services);
    services.syncPreferences = [] { SyncShellPreferences(); };
    FillPlayerSettingsServices(services);
    FillInputQuitServices(services);
    // A level switch ends with one full managed collection, so that the old level's script
    // objects are gone before the new level's first frame.
    PlayerLevelServices levelServices;
    levelServices.collectManagedGarbage = &ScriptingCollectAllGarbage;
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
    if (window && GetGfxDisplaySurface() != nullptr)
        StartWindowFeed(GetGfxDisplaySurface()->GetWidth(), GetGfxDisplaySurface()->GetHeight());
    PrintLoadedGlobalManagers(dataFolder);
    PrintToConsole("%s%s", DescribePlayerSettings().c_str(), DescribeQualitySettings().c_str());
    PrintScriptClassesFound();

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
        StartInputFeed(inputFile);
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
    StopShellPreferences();
    PlayerStaticCleanup();
    return passed ? 0 : 1;
}
