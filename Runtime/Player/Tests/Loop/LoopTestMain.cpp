// The player-loop tests start the process the way the player does (PlayerStaticInitialize), then
// run; each test starts and stops the engine itself.
#include <gtest/gtest.h>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Player/PlayerStartup.h"

int main(int argc, char** argv)
{
    PlayerStaticInitialize();
    const PrivateTempFolder tempFolder;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
