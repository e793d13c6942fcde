// The player's process entry. At this stage its main job is the runtime's start-up and
// shut-down around two self-checks: the memory system from the main thread and a few engine
// threads (with the memory overview), then the object model: a scene of game objects built,
// messaged, stored and destroyed. It exits through the runtime's clean-up.

#include <cstdio>
#include <cstring>
#include <string>

#include "Classes/RuntimeSelfCheck.h"
#include "Classes/SceneSelfCheck.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Player/PlayerInitialize.h"

namespace
{
void PrintUsage()
{
    std::printf("usage: orvel-player [--threads N] [-batchmode] [-automated] [--help]\n"
                "  --threads N   engine threads used by the start-up self-check (1-64, default 4)\n");
}
} // namespace

int main(int argc, char** argv)
{
    int threadCount = 4;
    for (int i = 1; i < argc; ++i)
    {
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

    StartEngineObjects();
    const bool scenePassed = RunSceneSelfCheck(2, 8, 20);
    StopEngineObjects();
    if (!scenePassed)
    {
        ReportLogMessage("Scene self-check failed", 0, "", __LINE__, kLogModeError);
        return 1;
    }
    PrintToConsole("Orvel player: shutting down\n");
    return 0; // CleanupRuntime runs at exit
}
