/*
 * Checks that the runtime starts once and that its clean-up callbacks run in reverse order when
 * the process exits. Each test body runs in a child process, which reports through its exit code
 * and its error output, so starting and ending the runtime leaves the test process alone. The
 * callbacks registered at static initialisation record their runs in shared counters and a string.
 */
#include "Runtime/Player/PlayerInitialize.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"

namespace
{
int s_InitRuns = 0;
int s_CleanupRuns = 0;
std::string s_Order;

void CountInit()
{
    ++s_InitRuns;
}
void CleanupFirstRegistered()
{
    ++s_CleanupRuns;
    s_Order += "first;";
}
void CleanupSecondRegistered()
{
    s_Order += "second;";
}

// Distinct orders: entries of equal order have no defined order after the start-up's sort.
RegisterRuntimeInitializeAndCleanup s_First(CountInit, CleanupFirstRegistered, 1);
// Order 2 starts after order 1 and is cleaned up before it, which gives "second;first;". It has no
// init function, so a null one must be accepted.
RegisterRuntimeInitializeAndCleanup s_Second(nullptr, CleanupSecondRegistered, 2);

// Registered before the runtime starts, so it runs after the runtime's clean-up at exit.
void ReportStateAfterCleanup()
{
    std::fprintf(stderr, "after clean-up: order=%s ready=%d baseFolder='%s'\n", s_Order.c_str(),
                 GetMemoryManager().IsReady() ? 1 : 0, GetBaseFolder().c_str());
}

TEST(PlayerInitializeDeathTest, StartsOnceAndCleansUpInReverseAtExit)
{
    // This style runs the test binary again for the child instead of continuing from a bare fork,
    // so the child begins with fresh static state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(ReportStateAfterCleanup);
            InitializeRuntime();
            InitializeRuntime(); // a second call does nothing
            const bool started = IsRuntimeInitialized() && Thread::CurrentThreadIsMainThread() &&
                                 GetMemoryManager().IsReady() && s_InitRuns == 1;
            SetBaseFolder("/tmp");
            std::exit(started ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "after clean-up: order=second;first; ready=0 baseFolder=''");
}

TEST(PlayerInitializeDeathTest, CleanupWithoutStartDoesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CleanupRuntime();
            std::fprintf(stderr, "cleanups=%d\n", s_CleanupRuns);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "cleanups=0");
}
} // namespace
