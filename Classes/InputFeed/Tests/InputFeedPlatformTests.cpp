/*
 * Checks the touch, sensor and push lines of an input file in three steps: they parse and format
 * back to equal changes, bad ones are reported and skipped, and good ones reach the touch table,
 * the motion readings and the notification inbox when applied. Those stores are shared by the
 * whole program, so the last test resets them before it starts and again when it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "Classes/InputFeed/InputFeed.h"
#include "Classes/Notifications/NotificationInbox.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/MotionSensors.h"
#include "Runtime/Player/TouchInput.h"

namespace
{
TEST(InputFeedPlatformParse, LinesReadBackToTheSameChanges)
{
    const CapturedReports reports;
    const InputFeedScript script = ParseInputFeed("touch 1 began 10 20.5 | touch 1 ended 10 20.5\n"
                                                  "sensor accel 0.5 -0.25 -1 | sensor gyro 0 0 1 | sensor attitude 0 0 0 1\n"
                                                  "sensor heading 10 12 | sensor location 48.1 11.5 520\n"
                                                  "push {\"aps\": {\"alert\": \"hi there\"}} | hold 2\n",
                                                  "device.input");
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    ASSERT_EQ(script.lines.size(), 4U);
    EXPECT_EQ(script.lines[0].platformChanges.size(), 2U);
    EXPECT_EQ(script.lines[0].platformChanges[1].phase, kTouchEnded);
    EXPECT_EQ(script.lines[1].platformChanges[0].values[1], -0.25F);
    // The payload keeps its inner spaces and quotes and ends at the '|', so the hold after it
    // still sets the line's frames.
    EXPECT_EQ(script.lines[3].platformChanges[0].text, "{\"aps\": {\"alert\": \"hi there\"}}");
    EXPECT_EQ(script.lines[3].frames, 2);
    for (const InputFeedLine& line : script.lines)
    {
        const InputFeedScript again = ParseInputFeed(FormatInputFeedLine(line) + "\n", "again");
        ASSERT_EQ(again.lines.size(), 1U) << FormatInputFeedLine(line);
        EXPECT_EQ(again.lines[0].platformChanges, line.platformChanges) << FormatInputFeedLine(line);
    }
}

TEST(InputFeedPlatformParse, BadLinesAreReportedWithTheirNumberAndSkipped)
{
    struct Case
    {
        const char* line;
        const char* why;
    };
    // Fingers 0 and 65 lie just outside the accepted range, and nan is refused although it reads
    // as a float.
    const Case cases[] = {
        {"sensor barometer 1", "unknown sensor 'barometer'"},
        {"sensor", "'sensor' needs a sensor name"},
        {"sensor accel 1 2", "'sensor accel' takes 3 numbers"},
        {"sensor attitude 0 0 0 nan", "'sensor attitude' takes 4 numbers"},
        {"touch 0 began 1 1", "'touch' takes a finger from 1 to 64"},
        {"touch 65 began 1 1", "'touch' takes a finger"},
        {"touch 1 pressed 1 1", "'touch' takes a finger"},
        {"touch 1 began 1", "'touch' takes a finger"},
        {"push", "'push' needs a JSON payload"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const CapturedReports reports;
        const InputFeedScript script = ParseInputFeed(std::string("\n") + c.line + "\n", "device.input");
        EXPECT_EQ(script.skippedLines, 1);
        EXPECT_TRUE(reports.Contains("Input file 'device.input' line 2: ")) << reports.Text();
        EXPECT_TRUE(reports.Contains(c.why)) << reports.Text();
    }
}

TEST(InputFeedPlatformApply, TouchesSensorsAndPayloadsReachTheirStores)
{
    InputInit();
    ResetPlatformFeed();
    GetNotificationInbox().Clear();
    // The sensors have to run before the lines are applied, or the accelerometer sample is
    // dropped, as the end of this test shows.
    StartMotionSensors(&GetInputFeedSensors(), 60);
    const InputFeedScript script = ParseInputFeed("touch 3 began 10 20 | touch 3 ended 10 20 | sensor accel 0 -0.6 -0.8 | "
                                                  "sensor gyro 1 0 0 | push {\"aps\":{\"badge\":4}}\n"
                                                  "push [1]\n",
                                                  "device.input");
    // "push [1]" parses, since the payload is only judged when applied. It then reaches neither
    // the inbox nor the push count, which both stay at 1.
    ASSERT_EQ(script.lines.size(), 2U);
    // The changes need no input manager of their own: the touch table and sensors are the player's.
    for (const InputFeedLine& line : script.lines)
    {
        const CapturedReports quiet; // the second payload is no dictionary
        ApplyPlatformFeedChanges(line);
    }
    // Began and ended arrive in one line, yet each InputProcess shows one phase, so a script sees
    // the finger for two frames.
    InputProcess();
    ASSERT_EQ(GetTouchCount(), 1);
    Touch touch;
    GetTouch(0, touch);
    EXPECT_EQ(touch.phase, kTouchBegan);
    InputProcess();
    GetTouch(0, touch);
    EXPECT_EQ(touch.phase, kTouchEnded);
    EXPECT_FLOAT_EQ(GetAcceleration().y, -0.6F);
    // The gyroscope's rate waits in the provider until this update reads it; the accelerometer
    // sample was already delivered.
    UpdateMotionSensors();
    EXPECT_FLOAT_EQ(GetMotionReadings().rotationRate.x, 1.0F);
    ASSERT_EQ(GetNotificationInbox().GetRemoteNotifications().size(), 1U);
    EXPECT_EQ(GetNotificationInbox().GetRemoteNotifications()[0].badge, 4);
    const PlatformFeedCounts& counts = GetPlatformFeedCounts();
    EXPECT_EQ(counts.touchesBegan, 1);
    EXPECT_EQ(counts.accelerationSamples, 1);
    // The length of (0, -0.6, -0.8) is the root of 0.36 + 0.64, which is 1.
    EXPECT_FLOAT_EQ(counts.peakAcceleration, 1.0F);
    EXPECT_EQ(counts.pushes, 1);

    // Without a running accelerometer a sample is not delivered.
    StopMotionSensors();
    // The earlier sample had x 0, so a 1 here could only come from this one.
    ApplyPlatformFeedChanges(ParseInputFeed("sensor accel 1 0 0\n", "t").lines[0]);
    EXPECT_FLOAT_EQ(GetAcceleration().x, 0.0F);
    InputShutdown();
    ResetMotionState();
    ResetPlatformFeed();
    GetNotificationInbox().Clear();
}
} // namespace
