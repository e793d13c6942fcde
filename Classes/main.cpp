// The player's process entry. At this stage its main job is the runtime's start-up and
// shut-down around two self-checks: the memory system from the main thread and a few engine
// threads (with the memory overview), then the object model: the global managers loaded from the
// data folder's "mainData" (printed with their tags and layers), and a scene of game objects
// built, messaged, stored and destroyed. It exits through the runtime's clean-up; data that cannot
// be loaded is an error and exit status 1.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Classes/CloneSelfCheck.h"
#include "Classes/DownloadSelfCheck.h"
#include "Classes/EngineObjects.h"
#include "Classes/LevelSelfCheck.h"
#include "Classes/PrimitiveSelfCheck.h"
#include "Classes/RuntimeSelfCheck.h"
#include "Classes/SceneSelfCheck.h"
#include "Runtime/Serialization/CachingManager.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerInitialize.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/ResourceManager.h"

namespace
{
void PrintUsage()
{
    std::printf("usage: orvel-player [--data FOLDER] [--cache-folder FOLDER] [--threads N]\n"
                "                    [-batchmode] [-automated] [--help]\n"
                "  --data FOLDER  the data folder holding \"mainData\" and the level files\n"
                "                 (default: the player's Data folder when it holds mainData, else the\n"
                "                 demo data that scripts/run.sh builds into the build tree)\n"
                "  --cache-folder FOLDER  the bundle cache's root (default: the user's cache folder,\n"
                "                 $XDG_CACHE_HOME/orvel/OrvelCache or ~/.cache/orvel/OrvelCache)\n"
                "  --threads N    engine threads used by the start-up self-check (1-64, default 4)\n");
}

// Loads the global managers from the data folder's "mainData" and prints what the context holds
// and the tags and layers they brought. False (reported) when the data cannot be loaded.
bool LoadPlayerData(const std::string& dataFolder)
{
    const std::string mainData = JoinPath(dataFolder, "mainData");
    if (!FileExists(mainData))
    {
        ReportLogMessage(FormatString("The player data cannot be loaded: \"%s\" does not exist", mainData.c_str()).c_str(),
                         0, "", __LINE__, kLogModeError);
        return false;
    }
    // A "mainData" that does not open as a serialized file would have every manager made from
    // code with defaults, and the player would run on none of its data: refuse it instead.
    if (GetPersistentManager()->GetSerializedFile(mainData) == nullptr)
    {
        ReportLogMessage(FormatString("The player data cannot be loaded: \"%s\" is not a readable data file",
                                      mainData.c_str())
                             .c_str(),
                         0, "", __LINE__, kLogModeError);
        return false;
    }
    const std::string error = PlayerLoadGlobalManagers(mainData.c_str());
    if (!error.empty())
    {
        ReportLogMessage(FormatString("PlayerInitEngineGraphics: %s", error.c_str()).c_str(), 0, "", __LINE__,
                         kLogModeError);
        return false;
    }
    PrintToConsole("Global managers loaded from %s:\n%s", mainData.c_str(), DescribeManagerContext().c_str());
    PrintToConsole("Tags and layers:\n%s", DescribeRegisteredTags().c_str());
    return true;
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
    for (int i = 1; i < argc; ++i)
    {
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
        // Engine flags ("-batchmode", "-automated", ...) are read through the command-line store.
        if (argv[i][0] != '-')
        {
            std::fprintf(stderr, "orvel-player: unknown argument '%s'\n", argv[i]);
            PrintUsage();
            return 1;
        }
    }

    InitializeRuntime();
    ParseCommandLine(argc, argv);
    PrintToConsole("Orvel player: runtime started%s\n", IsBatchMode() ? " (batch mode)" : "");

    CreateJobScheduler();
    const bool runtimePassed = RunRuntimeSelfCheck(threadCount);
    DestroyJobScheduler();
    if (!runtimePassed)
    {
        ReportLogMessage("Runtime self-check failed", 0, "", __LINE__, kLogModeError);
        return 1;
    }

    StartEngineObjects(&RegisterSceneSelfCheckHandlers);
    if (dataFolder.empty())
        dataFolder = DefaultDataFolder();
    // Relative data paths ("level0", "sharedassets0.assets") are the data folder's.
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(dataFolder, error);
        if (!error)
            dataFolder = absolute.lexically_normal().string();
    }
    SetBaseFolder(dataFolder);
    InitPathNamePersistentManager();
    // The engine's built-in resources lie in the data folder; the table of their names is entered
    // now and each resource is read when first asked for.
    GetPersistentManager()->RemapPath(kDefaultResourcesPath, JoinPath(dataFolder, kDefaultResourcesPath));
    InitializeResourceManager();
    const bool dataLoaded = LoadPlayerData(dataFolder);
    const bool scenePassed = dataLoaded && RunSceneSelfCheck(2, 8, 20) && RunLevelSelfCheck(dataFolder) &&
                             RunCloneSelfCheck() == 0 && RunPrimitiveSelfCheck() == 0 &&
                             RunDownloadSelfCheck(dataFolder, cacheFolder) == 0;
    DestroyCachingManager();
    if (HasPreloadManager())
        DeletePreloadManager();
    DeletePersistentManager();
    StopEngineObjects();
    if (!dataLoaded)
        return 1;
    if (!scenePassed)
    {
        ReportLogMessage("Scene self-check failed", 0, "", __LINE__, kLogModeError);
        return 1;
    }
    PrintToConsole("Orvel player: shutting down\n");
    return 0; // CleanupRuntime runs at exit
}
