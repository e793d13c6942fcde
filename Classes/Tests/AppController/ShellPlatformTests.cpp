#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "App/Main/ScriptNatives.h"
#include "Classes/ShellPlatform.h"

// The system-version flags compare numbers component by component, not text.
TEST(ShellPlatform, VersionFlagsCompareNumbers)
{
    struct Case
    {
        const char* version;
        bool flags[4];
    };
    const Case cases[] = {
        {"7.1", {true, true, true, false}},
        {"10.0", {true, true, true, true}},
        {"4.9.2", {false, false, false, false}},
        {"6", {true, true, false, false}},
        {"8.0.0-amd64", {true, true, true, true}},
        {"6.1.0-18-cloud-amd64", {true, true, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        const ShellSystemVersionFlags flags = SystemVersionFlagsFor(c.version);
        EXPECT_EQ(flags.atLeast5, c.flags[0]);
        EXPECT_EQ(flags.atLeast6, c.flags[1]);
        EXPECT_EQ(flags.atLeast7, c.flags[2]);
        EXPECT_EQ(flags.atLeast8, c.flags[3]);
    }
    EXPECT_EQ(CompareVersionNumbers("10.0", "9.9"), 1);
    EXPECT_EQ(CompareVersionNumbers("7.0", "7"), 0);
}

// Every one of the scripts' 33 names resolves for "__Internal" to its function; any other name,
// a near miss of a kept misspelling among them, does not.
// What a frame frees stays in the heap: a 16 MB block (above the mmap threshold glibc would
// have reached on its own here) is no mapping of its own, and freeing it at the heap's top gives
// nothing back to the kernel. The block goes through a volatile pointer: the compiler may otherwise
// drop a malloc and free pair.
void* volatile g_HeapBlock = nullptr;

TEST(ShellPlatform, FreedBlocksStayInTheHeap)
{
    KeepHeapPagesAcrossFrames();
    constexpr size_t kBlock = 16u << 20;
    const size_t mappedBefore = mallinfo2().hblks;
    g_HeapBlock = std::malloc(kBlock);
    ASSERT_NE(g_HeapBlock, nullptr);
    std::memset(g_HeapBlock, 1, kBlock);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
    void* const topWithBlock = sbrk(0);
    std::free(g_HeapBlock);
    EXPECT_EQ(sbrk(0), topWithBlock);
}

TEST(ShellPlatform, ExactlyTheScriptNativesResolve)
{
    size_t count = 0;
    const ScriptNativeFunction* table = GetScriptNativeFunctions(&count);
    ASSERT_EQ(count, 33u);
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(table[i].name);
        EXPECT_NE(table[i].function, nullptr);
        EXPECT_EQ(ResolveInternalNativeFunction(table[i].name), table[i].function);
    }
    for (const char* other : {"DisplayDescriptionTips", "setSpecialMark", "GetArrayFromCharacterResources", "malloc", "", "setreceiver"})
        EXPECT_EQ(ResolveInternalNativeFunction(other), nullptr) << other;
    EXPECT_EQ(ResolveInternalNativeFunction(nullptr), nullptr);
}

// An exception nothing catches is logged with its type and text, then the process ends.
TEST(ShellPlatformDeathTest, AnUncaughtExceptionIsLogged)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            InstallCrashHandler();
            // Terminating while the exception is handled is what an escaping exception does.
            try
            {
                throw std::runtime_error("the stage fell");
            }
            catch (...)
            {
                std::terminate();
            }
        },
        "Uncaught exception: std::runtime_error: the stage fell");
}
