#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Orvel/ShellState.h"
#include "Classes/Orvel/DisplayLink.h"
#include "Classes/OrvelAppController.h"
#include "Runtime/Core/Tests/CapturedReports.h"

// The application delegate's life cycle on a stand-in engine: each entry point is counted, so the
// tests see what the delegate starts, pauses and resumes, and when.

namespace
{
struct EngineLog
{
    int initNoGraphics = 0;
    int initGraphics = 0;
    int loadFirstLevel = 0;
    int loops = 0;
    int shutdowns = 0;
    std::vector<bool> pauses;
    bool failNoGraphics = false;
    int indicatorStyle = -2;
    int splashShown = 0;
    int splashHidden = 0;
};
EngineLog s_Log;

OrvelEngineCalls StandInEngine()
{
    OrvelEngineCalls calls;
    calls.initNoGraphics = [](const std::string&) {
        ++s_Log.initNoGraphics;
        return !s_Log.failNoGraphics;
    };
    calls.initGraphics = [] {
        ++s_Log.initGraphics;
        return true;
    };
    calls.loadFirstLevel = [] { ++s_Log.loadFirstLevel; };
    calls.pause = [](bool paused) { s_Log.pauses.push_back(paused); };
    calls.shutdown = [] { ++s_Log.shutdowns; };
    calls.playerLoop = [] { ++s_Log.loops; };
    calls.targetFrameRate = [] { return -1; };
    return calls;
}

OrvelLaunchUI StandInScreens()
{
    OrvelLaunchUI ui;
    ui.showSplashScreen = [](UIWindow*) { ++s_Log.splashShown; };
    ui.hideSplashScreen = [] { ++s_Log.splashHidden; };
    ui.showActivityIndicator = [](UIView*, int style) { s_Log.indicatorStyle = style; };
    return ui;
}

class AppController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Log = EngineLog();
        ResetShellState();
    }
    void TearDown() override { ResetShellState(); }
};
} // namespace

// However often the application becomes active before the deferred start runs, the engine starts
// once: one graphics device, one first level, one display link.
TEST_F(AppController, ActivationsBeforeTheStartScheduleOneStart)
{
    CapturedReports reports;
    OrvelAppController app(StandInEngine(), StandInScreens());
    ASSERT_TRUE(app.didFinishLaunching("Data", 1));
    app.applicationDidBecomeActive();
    app.applicationWillResignActive();
    app.applicationDidBecomeActive();
    app.applicationDidBecomeActive();
    EXPECT_EQ(s_Log.initGraphics, 0); // deferred to after the activation
    app.runLoop().RunPending();
    EXPECT_EQ(app.startCount(), 1);
    EXPECT_EQ(s_Log.initGraphics, 1);
    EXPECT_EQ(s_Log.loadFirstLevel, 1);
    EXPECT_TRUE(app.hasDisplayLink());
    EXPECT_EQ(app.displayLink().GetFrameInterval(), 2); // no target: 30 frames a second
    EXPECT_TRUE(GetShellState().started);
    // The game UI replaced the splash; its extra pass and the first repaint ran.
    EXPECT_EQ(s_Log.splashShown, 1);
    EXPECT_EQ(s_Log.splashHidden, 1);
    EXPECT_EQ(s_Log.loops, 2);
    // The resign before the start paused nothing.
    EXPECT_TRUE(s_Log.pauses.empty());
    app.applicationDidBecomeActive();
    app.runLoop().RunPending();
    EXPECT_EQ(app.startCount(), 1);
    for (const char* line : {"-> applicationDidFinishLaunching()\n", "-> applicationDidBecomeActive()\n", "-> applicationWillResignActive()\n"})
        EXPECT_TRUE(reports.Contains(line)) << line;
}

// Once started, resigning pauses the engine and stops the frames; becoming active resumes it.
TEST_F(AppController, ResignPausesAndActivationResumes)
{
    OrvelAppController app(StandInEngine(), StandInScreens());
    ASSERT_TRUE(app.didFinishLaunching("Data", 1));
    app.applicationDidBecomeActive();
    app.runLoop().RunPending();
    const int loops = s_Log.loops;
    app.applicationWillResignActive();
    EXPECT_TRUE(GetShellState().resigned);
    app.repaintDisplayLink();
    EXPECT_EQ(s_Log.loops, loops); // no frame while inactive
    app.applicationDidBecomeActive();
    EXPECT_FALSE(GetShellState().resigned);
    app.repaintDisplayLink();
    EXPECT_EQ(s_Log.loops, loops + 1);
    EXPECT_EQ(s_Log.pauses, (std::vector<bool> {true, false}));
    // A later target of 20 gives interval 3, of 0 interval 1.
    app.callbackFramerateChange(20);
    EXPECT_EQ(app.displayLink().GetFrameInterval(), 3);
    app.callbackFramerateChange(0);
    EXPECT_EQ(app.displayLink().GetFrameInterval(), 1);
    app.applicationWillTerminate();
    EXPECT_EQ(s_Log.shutdowns, 1);
}

// A launch whose engine fails to start ends with status 1 and never schedules the start.
TEST_F(AppController, AFailedLaunchStartsNothing)
{
    s_Log.failNoGraphics = true;
    OrvelAppController app(StandInEngine(), StandInScreens());
    EXPECT_FALSE(app.didFinishLaunching("Data", 1));
    EXPECT_EQ(app.failureStatus(), 1);
    app.applicationDidBecomeActive();
    EXPECT_EQ(app.runLoop().RunPending(), 0);
    EXPECT_EQ(s_Log.initGraphics, 0);
}

// Without the information list's indicator style the indicator is asked for with -1 (none);
// portrait only while an alert is up; openURL leaves out the keys of null arguments.
TEST_F(AppController, IndicatorAlertAndURL)
{
    OrvelAppController app(StandInEngine(), StandInScreens());
    ASSERT_TRUE(app.didFinishLaunching("Data", 1));
    EXPECT_EQ(s_Log.indicatorStyle, -1);
    EXPECT_EQ(app.supportedInterfaceOrientationsForWindow(), 30);
    app.setAlertShown(true);
    EXPECT_EQ(app.supportedInterfaceOrientationsForWindow(), 2);
    std::vector<std::string> info;
    app.setNotificationObserver([&](const std::string& name, const std::vector<std::string>& userInfo) {
        EXPECT_EQ(name, "kOrvelOnOpenURL");
        info = userInfo;
    });
    EXPECT_TRUE(app.openURL("orvel://dance", nullptr, "note"));
    EXPECT_EQ(info, (std::vector<std::string> {"url=orvel://dance", "annotation=note"}));
}
