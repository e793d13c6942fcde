// The selection screen through the built player on the demo data: with the introduction done (in
// the preferences the run starts from), a tap on the upper bar's menu button opens the screen and
// pauses the engine; the frames after it are still presented, so a screenshot of one shows the
// screen's dancer panel where the stage was before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Runtime/Core/TestSupport/BuiltDemoData.h"
#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/PngPicture.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
// The top of the chosen dancer's panel at 320 × 240 (below the dancer's name, above its own).
constexpr int kPanelX0 = 100, kPanelX1 = 220, kPanelY0 = 88, kPanelY1 = 110;

double MeanDifference(const PngPicture& a, const PngPicture& b)
{
    double sum = 0.0;
    for (int y = kPanelY0; y < kPanelY1; ++y)
        for (int x = kPanelX0; x < kPanelX1; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
    return sum / ((kPanelX1 - kPanelX0) * (kPanelY1 - kPanelY0) * 3);
}

// The panel's blue: blue well above red on average.
double MeanBlueOverRed(const PngPicture& frame)
{
    double sum = 0.0;
    for (int y = kPanelY0; y < kPanelY1; ++y)
        for (int x = kPanelX0; x < kPanelX1; ++x)
            sum += int(frame.At(x, y)[2]) - int(frame.At(x, y)[0]);
    return sum / ((kPanelX1 - kPanelX0) * (kPanelY1 - kPanelY0));
}

TEST(SelectionScreenshot, AFramePresentedWhileTheScreenPausesTheEngineShowsTheScreen)
{
    TemporaryFolder folder;
    const std::string data = folder / "Data";
    ASSERT_EQ(MakeDemoDataFolder(data), "");
    const std::string user = folder / "user";
    std::filesystem::create_directories(user + "/config/orvel");
    // A later launch: the introduction is over, so the bars' buttons take taps from the start.
    std::ofstream(user + "/config/orvel/preferences.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>Initialized</key>\n\t<integer>1</integer>\n"
           "\t<key>done_introduction_key</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n";
    // The menu button where the stage with a sequence camera has it, then where the others do
    // (the second tap lands beside the screen's buttons when the first opened it).
    std::ofstream(folder / "selection.input") << "hold 2\ntouch-tap 208 11 | hold 2\ntouch-tap 160 11 | hold 4\n";
    // Frames count only when presented: were the paused frames not, the run would not end.
    CommandRun run = RunShellCommand("HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user +
                                     "/config' XDG_DATA_HOME='" + user + "/share' timeout 30 '" + ORVEL_PLAYER_EXECUTABLE +
                                     "' --frames 12 --frame-rate 60 --skip-title --width 320 --height 240 --no-gui-drawing "
                                     "--input '" + (folder / "selection.input") + "' --screenshot 2:stage.png "
                                     "--screenshot 11:selection.png --data '" + data + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Orvel player: selection: opened at "), std::string::npos) << run.output;

    PngPicture stage, selection;
    ASSERT_TRUE(ReadPngPicture(user + "/share/orvel/stage.png", stage));
    ASSERT_TRUE(ReadPngPicture(user + "/share/orvel/selection.png", selection));
    ASSERT_EQ(selection.width, 320);
    ASSERT_EQ(selection.height, 240);
    EXPECT_GT(MeanDifference(stage, selection), 30.0) << "the screen's panel over the stage";
    EXPECT_GT(MeanBlueOverRed(selection), 40.0) << "the dancer panel's blue";
}
} // namespace
