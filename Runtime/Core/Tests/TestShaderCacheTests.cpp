// The test programs' shared driver shader cache folder: found beside the build tree's
// CMakeCache.txt above the program, made when missing, and a clear error where there is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/TestSupport/TestShaderCache.h"

namespace
{
namespace fs = std::filesystem;

TEST(TestShaderCache, TheFolderIsBesideTheNearestBuildTreeAboveTheProgram)
{
    TemporaryFolder folder;
    folder.Write("build/CMakeCache.txt", "");
    folder.Write("build/Runtime/Core/orvel_core_tests", "");
    // A nested build tree's cache file is nearer and wins; a folder named like the file does not
    // count as one.
    folder.Write("build/nested/CMakeCache.txt", "");
    fs::create_directories(folder / "build/Runtime/CMakeCache.txt");
    struct Case
    {
        const char* program;
        const char* cache;
    };
    const Case cases[] = {
        {"build/Runtime/Core/orvel_core_tests", "build/TestShaderCache"},
        {"build/orvel_benchmarks", "build/TestShaderCache"},
        {"build/nested/Tests/orvel_golden_tests", "build/nested/TestShaderCache"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.program);
        std::string error;
        EXPECT_EQ(FindTestShaderCacheFolder(folder / c.program, &error), folder / c.cache) << error;
        EXPECT_TRUE(fs::is_directory(folder / c.cache));
    }
}

TEST(TestShaderCache, WithoutABuildTreeOrAFolderToMakeItSaysSo)
{
    TemporaryFolder folder;
    std::string error;
    EXPECT_EQ(FindTestShaderCacheFolder(folder / "loose/orvel_core_tests", &error), "");
    EXPECT_NE(error.find("no build tree (a folder holding CMakeCache.txt) above " + (folder / "loose/orvel_core_tests")), std::string::npos)
        << error;
    EXPECT_NE(error.find("set MESA_SHADER_CACHE_DIR"), std::string::npos) << error;

    // A file where the folder would go.
    folder.Write("build/CMakeCache.txt", "");
    folder.Write("build/TestShaderCache", "not a folder");
    error.clear();
    EXPECT_EQ(FindTestShaderCacheFolder(folder / "build/orvel_core_tests", &error), "");
    EXPECT_NE(error.find("the test shader cache folder " + (folder / "build/TestShaderCache") + " cannot be made"), std::string::npos)
        << error;
}
} // namespace
