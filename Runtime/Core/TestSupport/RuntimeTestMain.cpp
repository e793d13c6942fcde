// The main of the subsystems' test programs (orvel_add_tests ... RUNTIME_MAIN): it starts the
// runtime the way the player does (main-thread id, the memory manager's main-thread set-up, the
// init callbacks, which build the subsystems' static tables) before any test runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/TestSupport/TestShaderCache.h"
#include "Runtime/Core/Thread.h"

int main(int argc, char** argv)
{
    Thread::InitializeMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunInitCallbacks();
    const PrivateTempFolder tempFolder;
    // The OpenGL driver keeps compiled shaders in the user's cache folder (found through the
    // account's home even where HOME is changed); the test programs share one folder of the build
    // tree instead (TestShaderCache.h), which players started by the tests inherit.
    std::string cacheError;
    if (!UseTestShaderCache(&cacheError))
    {
        std::fprintf(stderr, "test shader cache: %s\n", cacheError.c_str());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    return result;
}
