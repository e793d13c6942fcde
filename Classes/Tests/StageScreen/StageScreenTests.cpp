// The stage's screen through the built player on the demo data: the demo video plays on the card
// up at the left of the back wall, so two screenshots 14 frames apart show two different frames of
// it (the sweeping colour bands), and the run's summary counts the frames shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/BuiltDemoData.h"
#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/PngPicture.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
// A part of the screen's card at 320 × 240 that nothing of the stage passes in front of.
constexpr int kScreenX0 = 80, kScreenX1 = 100, kScreenY0 = 69, kScreenY1 = 80;

// The mean spread between the strongest and weakest channel: the video's bands are saturated,
// the sky behind and a white card are not.
double MeanSaturation(const PngPicture& frame)
{
    double sum = 0.0;
    int count = 0;
    for (int y = kScreenY0; y < kScreenY1; ++y)
        for (int x = kScreenX0; x < kScreenX1; ++x, ++count)
        {
            const uint8_t* p = frame.At(x, y);
            sum += *std::max_element(p, p + 3) - *std::min_element(p, p + 3);
        }
    return sum / count;
}

TEST(StageScreen, TheScreenPlaysTheDemoVideoSoTwoScreenshotsShowDifferentFrames)
{
    TemporaryFolder folder;
    const std::string data = folder / "Data";
    const std::string made = MakeDemoDataFolder(data);
    ASSERT_EQ(made, "");
    // The GUI runs without drawing: its show controls window would cover the small frame's screen.
    const std::string user = folder / "user";
    CommandRun run = RunShellCommand("HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user +
                                     "/config' XDG_DATA_HOME='" + user + "/share' '" + ORVEL_PLAYER_EXECUTABLE +
                                     "' --frames 22 --frame-rate 60 --capture-framerate 30 --skip-title --width 320 --height 240 "
                                     "--no-gui-drawing --screenshot 6:early.png --screenshot 20:late.png --data '" + data + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    const size_t line = run.output.find("Orvel player: stage screen: demo.mp4 256 x 144, 3.00 s, ");
    ASSERT_NE(line, std::string::npos) << run.output;
    long shown = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + line, "Orvel player: stage screen: demo.mp4 256 x 144, 3.00 s, %ld frames shown", &shown), 1);
    EXPECT_GE(shown, 15) << "a frame of the video for nearly every frame of the run at 30 frames a second";

    PngPicture early, late;
    ASSERT_TRUE(ReadPngPicture(user + "/share/orvel/early.png", early));
    ASSERT_TRUE(ReadPngPicture(user + "/share/orvel/late.png", late));
    ASSERT_EQ(early.width, 320);
    EXPECT_GT(MeanSaturation(early), 50.0) << "the video's colour bands on the screen";
    EXPECT_GT(MeanSaturation(late), 50.0);
    double difference = 0.0;
    for (int y = kScreenY0; y < kScreenY1; ++y)
        for (int x = kScreenX0; x < kScreenX1; ++x)
            for (int c = 0; c < 3; ++c)
                difference += std::abs(int(early.At(x, y)[c]) - int(late.At(x, y)[c]));
    difference /= (kScreenX1 - kScreenX0) * (kScreenY1 - kScreenY0) * 3;
    EXPECT_GT(difference, 20.0) << "the bands moved on between the two frames";
}
}  // namespace
