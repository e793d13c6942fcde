// The main of the script runtime's test programs: the engine's start-up as RuntimeTestMain does it,
// then the managed runtime with the build's Data/Managed folder. Listing the tests (as
// gtest_discover_tests does at build time) starts no runtime. The process ends without the
// runtime's cleanup, which waits two seconds for its threads; one test exercises the cleanup.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listing = true;

    Thread::InitializeMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunInitCallbacks();
    int result;
    {
        const PrivateTempFolder tempFolder;
        ::testing::InitGoogleTest(&argc, argv);
        if (!listing && !InitializeMonoRuntime(GetDefaultRuntimeFolders(GetTestManagedFolder()), kDefaultRuntimeConfigFolder))
        {
            std::fprintf(stderr, "The managed runtime did not start\n");
            return 1;
        }
        result = RUN_ALL_TESTS();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(result);
}
