// The main of the subsystems' test programs (orvel_add_tests ... RUNTIME_MAIN): it starts the
// runtime the way the player does (main-thread id, the memory manager's main-thread set-up, the
// init callbacks, which build the subsystems' static tables) before any test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
    // The OpenGL driver keeps compiled shaders in the user's cache folder (found through the
    // account's home even where HOME is changed); a test program's go to its private folder
    // instead, unless the one running the tests chose a folder.
    const bool driverCacheSet = std::getenv("MESA_SHADER_CACHE_DIR") != nullptr;
    if (!driverCacheSet)
        setenv("MESA_SHADER_CACHE_DIR", (::testing::TempDir() + "mesa-shader-cache").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!driverCacheSet)
        unsetenv("MESA_SHADER_CACHE_DIR");
    return result;
}
