// A test's private home: HOME and the XDG folders point into a fresh folder while it lives; then
// every variable is back as it was (a value, or unset) and the folder is gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Runtime/Core/TestSupport/PrivateHomeFolders.h"

namespace
{
namespace fs = std::filesystem;

std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(PrivateHomeFolders, PointsTheVariablesInsideAFreshFolderAndPutsThemBackAfterwards)
{
    const char* const names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    std::optional<std::string> outer[4];
    for (int i = 0; i < 4; ++i)
        outer[i] = Variable(names[i]);
    // Whatever the process had, one variable set and one unset before, so both ways back count.
    setenv("XDG_CONFIG_HOME", "/before/config", 1);
    unsetenv("XDG_DATA_HOME");

    fs::path root;
    {
        const PrivateHomeFolders first;
        ASSERT_TRUE(first.IsMade());
        root = first.Root();
        EXPECT_TRUE(fs::is_directory(first.Home()));
        EXPECT_EQ(Variable("HOME"), first.Home().string());
        EXPECT_EQ(Variable("XDG_CONFIG_HOME"), (root / "config").string());
        EXPECT_EQ(Variable("XDG_DATA_HOME"), (root / "data").string());
        EXPECT_EQ(Variable("XDG_CACHE_HOME"), (root / "cache").string());
        {
            const PrivateHomeFolders second;
            ASSERT_TRUE(second.IsMade());
            EXPECT_NE(second.Root(), root) << "each one its own folder";
            EXPECT_EQ(Variable("HOME"), second.Home().string());
        }
        EXPECT_EQ(Variable("HOME"), first.Home().string()) << "nested: the outer one's values come back";
        // What the test writes or changes meanwhile goes with it.
        fs::create_directories(first.Data() / "orvel");
        std::ofstream(first.Data() / "orvel/left.txt") << "x";
        unsetenv("HOME");
        setenv("XDG_DATA_HOME", "/changed", 1);
    }
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(Variable("HOME"), outer[0]);
    EXPECT_EQ(Variable("XDG_CONFIG_HOME"), std::optional<std::string>("/before/config"));
    EXPECT_EQ(Variable("XDG_DATA_HOME"), std::nullopt) << "unset before, unset again (not empty)";
    EXPECT_EQ(Variable("XDG_CACHE_HOME"), outer[3]);

    for (int i = 1; i < 3; ++i)
    {
        if (outer[i])
            setenv(names[i], outer[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}
} // namespace
