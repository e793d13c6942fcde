#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

// The built player through the application delegate: the life-cycle lines of a normal run, the
// start-up failure lines with their exit status, the orientation outside 1-5 and the virtual
// displays.

namespace
{
namespace fs = std::filesystem;

class ShellLaunch : public ::testing::Test
{
protected:
    // The built data with the managed modules (one folder for the whole suite).
    static void SetUpTestSuite()
    {
        s_Folder = new TemporaryFolder();
        const std::string data = (*s_Folder) / "Data";
        ASSERT_EQ(RunShellCommand("'" + std::string(ORVEL_DATABUILD_EXECUTABLE) + "' '" + data + "' 2>&1").status, 0);
        fs::create_directories(data + "/Managed");
        for (const char* module : {"OrvelEngine.dll", "OrvelGame.dll"})
            fs::copy_file(std::string(ORVEL_BUILD_MANAGED_FOLDER) + "/" + module, data + "/Managed/" + module);
    }
    static void TearDownTestSuite()
    {
        delete s_Folder;
        s_Folder = nullptr;
    }
    // A copy of the data to damage.
    static std::string CopyOfData(const char* name)
    {
        const std::string copy = (*s_Folder) / name;
        fs::copy((*s_Folder) / "Data", copy, fs::copy_options::recursive);
        return copy;
    }
    static CommandRun RunPlayer(const std::string& data, const std::string& arguments, const std::string& environment = "")
    {
        const std::string user = (*s_Folder) / "user";
        return RunShellCommand(environment + " HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user +
                               "/config' XDG_DATA_HOME='" + user + "/share' '" + ORVEL_PLAYER_EXECUTABLE + "' --data '" + data + "' " +
                               arguments + " 2>&1");
    }
    static std::string Data() { return (*s_Folder) / "Data"; }

    static inline TemporaryFolder* s_Folder = nullptr;
};
} // namespace

// "--data FOLDER --frames 3": the launch and activation lines, three frames, status 0, and none of
// the self-checks or the frames' reports.
TEST_F(ShellLaunch, ARunOfThreeFramesGoesThroughTheLifeCycle)
{
    const CommandRun run = RunPlayer(Data(), "--frames 3");
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t launched = run.output.find("-> applicationDidFinishLaunching()\n");
    const size_t active = run.output.find("-> applicationDidBecomeActive()\n");
    const size_t resigned = run.output.find("-> applicationWillResignActive()\n");
    const size_t terminated = run.output.find("-> applicationWillTerminate()\n");
    ASSERT_NE(launched, std::string::npos) << run.output;
    ASSERT_NE(active, std::string::npos) << run.output;
    EXPECT_LT(launched, active);
    EXPECT_LT(active, resigned);
    EXPECT_LT(resigned, terminated);
    EXPECT_NE(run.output.find("Orvel player: 3 frames, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Orvel player: the device presented 3 frames"), std::string::npos) << run.output;
    for (const char* absent : {"self-check", "Global managers loaded from", "camera \"", "Orvel player: frame 60", "Orvel player: mesh \"",
                               "built-in shaders built for the device",
                               // The launch services ran first: the app's storyboard is there for the game UI.
                               "The storyboard \"Main\" is not registered"})
        EXPECT_EQ(run.output.find(absent), std::string::npos) << absent << "\n" << run.output;
}

// Each start-up failure prints its line and ends the run with status 1, before any frame.
TEST_F(ShellLaunch, StartUpFailuresPrintTheirLineAndExitWithStatusOne)
{
    struct Case
    {
        const char* name;
        void (*damage)(const std::string& data);
        const char* environment;
        const char* line;
    };
    const Case cases[] = {
        {"NoManaged", [](const std::string& data) { fs::remove_all(data + "/Managed"); }, "", "   mono intialization failed\n"},
        {"NoMainData", [](const std::string& data) { fs::remove(data + "/mainData"); }, "", "   engine intialization failed\n"},
        {"CutMainData", [](const std::string& data) { fs::resize_file(data + "/mainData", 64); }, "", "   engine intialization failed\n"},
        // No driver to make an OpenGL ES context with.
        {"NoContext", [](const std::string&) {}, "LIBGL_DRIVERS_PATH=/nonexistent", "   gfx device intialization failed\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string data = CopyOfData(c.name);
        c.damage(data);
        const CommandRun run = RunPlayer(data, "--frames 2", c.environment);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Orvel player: running"), std::string::npos) << run.output;
    }
}

// An orientation outside 1-5 leaves the screen portrait only (mask 2); --displays 2 presents a
// virtual display beside the main one every display-link frame (the first frame, the game UI's
// repaint, presents the main display alone).
TEST_F(ShellLaunch, OrientationOutOfRangeAndVirtualDisplays)
{
    const CommandRun run = RunPlayer(Data(), "--frames 3 --orientation 9 --displays 2");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Orvel player: orientation 9 is not one of 1-5: the supported interface orientations are 2 (portrait "
                              "only)\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Orvel player: 2 displays; the virtual ones presented 2 frames each (all but the first)\n"), std::string::npos) << run.output;
}
