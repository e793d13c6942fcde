#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/FrameReport/FrameReport.h"

namespace
{
struct Fed
{
    std::vector<std::string> lines;
    std::vector<int> atFrame; // the frame (from 1) that gave each line
};

// Frames of a fixed game step, real length, CPU time and draw calls, from time 0.
Fed Feed(FrameRateReport& report, int frames, double gameStep, double realStep, double cpu, long draws, double gameStart = 0.0,
         double realStart = 0.0)
{
    Fed fed;
    for (int i = 1; i <= frames; ++i)
    {
        std::string line;
        if (report.AddFrame(gameStart + gameStep * i, realStart + realStep * i, cpu, draws, line))
        {
            fed.lines.push_back(line);
            fed.atFrame.push_back(i);
        }
    }
    return fed;
}
} // namespace

TEST(FrameRateReport, OneLineEachSecondOfGameTimeWithThatSecondsFigures)
{
    struct Case
    {
        const char* what;
        double realStep;
        double cpu;
        long draws;
        const char* expected;
    };
    // 60 frames of game time per second; the real length per frame says whether the app keeps up.
    const Case cases[] = {
        {"keeps up", 1.0 / 60.0, 0.004, 145,
         "Orvel player: frame report at 1.00 s of game time: 60 frames in 1.000 s, 60.0 frames per second, 4.00 ms of "
         "main-thread CPU per frame, 145.0 draw calls per frame\n"},
        {"falls behind", 0.05, 0.03, 20,
         "Orvel player: frame report at 1.00 s of game time: 60 frames in 3.000 s, 20.0 frames per second, 30.00 ms of "
         "main-thread CPU per frame, 20.0 draw calls per frame\n"},
    };
    for (const Case& c : cases)
    {
        FrameRateReport report;
        // The first frame only starts the second (its own start is not known).
        std::string line;
        ASSERT_FALSE(report.AddFrame(0.0, 0.0, c.cpu, c.draws, line)) << c.what;
        const Fed fed = Feed(report, 150, 1.0 / 60.0, c.realStep, c.cpu, c.draws);
        ASSERT_EQ(fed.lines.size(), 2u) << c.what;
        EXPECT_EQ(fed.atFrame[0], 60) << c.what;
        EXPECT_EQ(fed.atFrame[1], 120) << c.what;
        EXPECT_EQ(fed.lines[0], c.expected) << c.what;
        EXPECT_NE(fed.lines[1].find("at 2.00 s of game time: 60 frames"), std::string::npos) << fed.lines[1];
    }
}

TEST(FrameRateReport, ALeapOverSeveralSecondsGivesOneLineAndTheNextComesAtTheFollowingSecond)
{
    FrameRateReport report;
    std::string line;
    ASSERT_FALSE(report.AddFrame(0.5, 0.5, 0.001, 3, line));
    // A stall: the game clock leaps from 0.5 to 3.25 s in one frame.
    ASSERT_TRUE(report.AddFrame(3.25, 3.25, 0.002, 5, line));
    EXPECT_EQ(line, "Orvel player: frame report at 3.25 s of game time: 1 frames in 2.750 s, 0.4 frames per second, 2.00 ms "
                    "of main-thread CPU per frame, 5.0 draw calls per frame\n");
    EXPECT_FALSE(report.AddFrame(3.9, 3.9, 0.001, 1, line));
    ASSERT_TRUE(report.AddFrame(4.0, 4.0, 0.003, 7, line));
    EXPECT_NE(line.find("at 4.00 s of game time: 2 frames in 0.750 s, 2.7 frames per second, 2.00 ms of main-thread CPU per "
                        "frame, 4.0 draw calls per frame"),
              std::string::npos)
        << line;
}

TEST(FrameRateReport, TheThreadsCPUClockAdvancesWithWork)
{
    const double start = ThreadCPUSeconds();
    volatile double sink = 0.0;
    for (int i = 0; i < 20000000 && ThreadCPUSeconds() - start < 0.01; ++i)
        sink = sink + 1.0;
    EXPECT_GT(ThreadCPUSeconds(), start);
}

TEST(FrameTimeSummary, TheMedianAndThe95thPercentileShowTheStallsAnAverageHides)
{
    FrameTimeSummary summary;
    std::string line;
    EXPECT_FALSE(summary.GetLine(line));
    // Nineteen frames of 10 ms work and 8 ms CPU (fed out of order), one stall of 200 ms: the
    // median stays at 10 ms and the 95th percentile (the 19th of 20 by nearest rank) too, a
    // second stall moves it.
    for (int i = 0; i < 19; ++i)
        summary.AddFrame(i % 2 == 0 ? 0.010 : 0.0099, 0.008, 100 + i % 3, 1000);
    summary.AddFrame(0.200, 0.150, 97, 1000);
    ASSERT_TRUE(summary.GetLine(line));
    EXPECT_EQ(line, "Orvel player: frame times over 20 frames: median 10.00 ms, 95th percentile 10.00 ms of real time; median "
                    "8.00 ms of main-thread CPU; 100.8 draw calls and 1000 triangles per frame\n");
    summary.AddFrame(0.300, 0.150, 100, 22000);
    ASSERT_TRUE(summary.GetLine(line));
    EXPECT_NE(line.find("over 21 frames: median 10.00 ms, 95th percentile 200.00 ms of real time; median 8.00 ms"), std::string::npos) << line;
    EXPECT_NE(line.find("and 2000 triangles per frame"), std::string::npos) << line;
    // One frame is its own median and percentile.
    FrameTimeSummary one;
    one.AddFrame(0.005, 0.004, 3, 30);
    ASSERT_TRUE(one.GetLine(line));
    EXPECT_NE(line.find("over 1 frames: median 5.00 ms, 95th percentile 5.00 ms of real time; median 4.00 ms"), std::string::npos) << line;
}
