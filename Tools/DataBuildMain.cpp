// orvel-databuild OUTPUT_FOLDER: writes the player's data files into the folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Player/PlayerInitialize.h"
#include "Tools/DataBuild.h"

// Starts the runtime, then the data-build classes, has BuildPlayerData fill the folder given as
// the single argument, and turns its result into exit status 0 or 1.
int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
    {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: orvel-databuild OUTPUT_FOLDER\n"
                                                  "  writes mainData and level0 into OUTPUT_FOLDER\n");
        return argc == 2 ? 0 : 1;
    }
    InitializeRuntime();
    StartDataBuildClasses();
    const bool built = BuildPlayerData(argv[1]);
    // Stopped before the result is tested, so a failed build passes through the same shutdown as a
    // good one.
    StopDataBuildClasses();
    if (!built)
    {
        ORVEL_ERROR("Data build failed");
        return 1;
    }
    PrintToConsole("Data build: wrote the player data into %s\n", argv[1]);
    return 0; // CleanupRuntime runs at exit
}
