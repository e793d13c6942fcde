// Finding a level's files from its name or build index, and the refusal of a level the build
// settings do not list.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/Tests/LevelTestSupport.h"

namespace
{
class LevelSwitchTest : public LevelLoadingTest
{
protected:
    void SetUp() override
    {
        LevelLoadingTest::SetUp();
        auto* settings = static_cast<BuildSettings*>(MakeObject<BuildSettings>());
        settings->SetLevels({"Scenes/Opening.orvel", "Scenes/Finale.orvel"});
        SetManagerInContext(ManagerContext::kBuildSettings, settings);
        InitializePlayerLevels();
    }

    void TearDown() override
    {
        CleanupPlayerLevels();
        LevelLoadingTest::TearDown();
    }
};

TEST_F(LevelSwitchTest, ResolvesLevelsOfTheBuildByIndexOrName)
{
    EXPECT_EQ(GetLevelCount(), 2);
    EXPECT_FALSE(IsLoadingLevel());
    struct Case
    {
        const char* name;
        int index;
        const char* levelPath;
        const char* sharedPath;
        int outIndex;
    };
    const Case cases[] = {
        {"", 1, "level1", "sharedassets1.assets", 1},
        {"finale", -1, "level1", "sharedassets1.assets", 1},  // case-insensitive name
        {"Opening", -1, "level0", "sharedassets0.assets", 0},
    };
    for (const Case& c : cases)
    {
        std::string levelPath = "stale", sharedPath = "stale";
        int outIndex = 99;
        ASSERT_TRUE(ResolveLevelPaths(c.name, c.index, levelPath, sharedPath, outIndex)) << c.name << c.index;
        EXPECT_EQ(levelPath, c.levelPath);
        EXPECT_EQ(sharedPath, c.sharedPath);
        EXPECT_EQ(outIndex, c.outIndex);
    }
}

TEST_F(LevelSwitchTest, LevelMissingFromTheBuildIsReportedWithEmptyPaths)
{
    struct Case
    {
        const char* name;
        int index;
        const char* message;
    };
    const Case cases[] = {
        {"Nowhere", -1, "Level 'Nowhere' (-1) couldn't be loaded because it has not been added to the build settings."},
        {"", 2, "Level '' (2) couldn't be loaded because it has not been added to the build settings."},
        {"", -5, "Level '' (-5) couldn't be loaded"},
        // A name with its folder is not a level name; no downloaded stream of that name exists.
        {"Scenes/Opening", -1, "Level 'Scenes/Opening' (-1) couldn't be loaded"},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        std::string levelPath = "stale", sharedPath = "stale";
        int outIndex = 99;
        EXPECT_FALSE(ResolveLevelPaths(c.name, c.index, levelPath, sharedPath, outIndex));
        EXPECT_TRUE(levelPath.empty());
        EXPECT_TRUE(sharedPath.empty());
        EXPECT_EQ(outIndex, -1);
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        EXPECT_TRUE(reports.Contains("To add a level to the build settings use the menu File->Build Settings..."));
    }
    EXPECT_FALSE(IsLevelStreamLoaded("Nowhere"));

    // Without build settings no level resolves.
    DestroyObjectChecked(GetManagerFromContext(ManagerContext::kBuildSettings));
    CapturedReports reports;
    std::string levelPath, sharedPath;
    int outIndex = 0;
    EXPECT_EQ(GetLevelCount(), 0);
    EXPECT_FALSE(ResolveLevelPaths("", 0, levelPath, sharedPath, outIndex));
    EXPECT_TRUE(reports.Contains("Level '' (0) couldn't be loaded")) << reports.Text();
}
} // namespace
