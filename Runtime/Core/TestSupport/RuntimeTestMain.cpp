// The main of the subsystems' test programs (orvel_add_tests ... RUNTIME_MAIN): it starts the
// runtime the way the player does (main-thread id, the memory manager's main-thread set-up, the
// init callbacks, which build the subsystems' static tables) before any test runs.
#include <gtest/gtest.h>

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Thread.h"

int main(int argc, char** argv)
{
    Thread::InitializeMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunInitCallbacks();
    const PrivateTempFolder tempFolder;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
