// The selection screen through the built player on the demo data: with the introduction done (in
// the preferences the run starts from), a tap on the upper bar's menu button opens the screen and
// pauses the engine; the frames after it are still presented, so a screenshot of one shows the
// screen where the stage was before: the front dancer's tile with the data builder's picture of
// it, the stages' tiles with theirs, over the chosen stage's own picture.
#include <gtest/gtest.h>

#include <algorithm>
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
// At 320 × 240: the middle of the front dancer's figure, the stages' front tile, a corner of the
// background above the dancers.
struct Region
{
    int x0, x1, y0, y1;
};
constexpr Region kDancerBody {148, 172, 125, 150};
constexpr Region kStageTile {116, 204, 180, 225};
constexpr Region kBackground {4, 40, 40, 70};

// The mean of a pixel's value over the region (value: of the red, green and blue bytes).
template <typename Value>
double Mean(const PngPicture& frame, const Region& r, Value value)
{
    double sum = 0.0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            sum += value(int(frame.At(x, y)[0]), int(frame.At(x, y)[1]), int(frame.At(x, y)[2]));
    return sum / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

double MeanDifference(const PngPicture& a, const PngPicture& b, const Region& r)
{
    double sum = 0.0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
    return sum / ((r.x1 - r.x0) * (r.y1 - r.y0) * 3);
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
    EXPECT_GT(MeanDifference(stage, selection, kDancerBody), 30.0) << "the screen over the stage";
    // The saved dancer (none: the first, "Alpaca0000") in its picture's magenta, no card drawn
    // in code (blue) nor a missing picture (the background).
    const double magenta = Mean(selection, kDancerBody, [](int r, int g, int b) { return std::min(r, b) - g; });
    EXPECT_GT(magenta, 80.0) << "the dancer tile's picture";
    // The equalizer stage's tile: the bright green cells of its bars (a card drawn in code is
    // blue, the screen behind dark).
    const double bars = Mean(selection, kStageTile, [](int r, int g, int b) { return g > 140 && g > r + 20 && g > b ? 1.0 : 0.0; });
    EXPECT_GT(bars, 0.03) << "the stage tile's picture";
    // The background is the stage's picture under its veil: dark, with the stage's tint, not
    // the plain colour (31, 26, 41) the screen has without it.
    const double background = Mean(selection, kBackground, [](int r, int g, int b) { return std::abs(r - 31) + std::abs(g - 26) + std::abs(b - 41); });
    EXPECT_GT(background, 6.0) << "the stage's full-size picture";
}
} // namespace
