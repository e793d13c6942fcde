/*
 * Turns life-cycle callbacks into calls through the engine and launch tables, and keeps the shared
 * shell state in step with them. Launch builds the window, the main display and the views before
 * the engine starts without graphics. The first activation only queues startOrvel; RunPending
 * later runs it, and showGameUI then marks the shell as started and draws the first pass. The
 * started and resigned flags decide which later callbacks may pause or resume the engine. The
 * entry points at the end do the engine's side of this work and report a failed start-up step by
 * returning false.
 */
#include "Classes/OrvelAppController.h"
#include "Classes/Video/MoviePlayer.h"

#include <cstdio>

#include "Classes/GraphicsStartup.h"
#include "Classes/HardwareStatistics/HardwareStatistics.h"
#include "Classes/Orvel/DisplayLink.h"
#include "Classes/Orvel/DisplayManager.h"
#include "Classes/Orvel/ShellState.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Classes/ScreenManager/ScreenManagerLinux.h"
#include "Classes/ScriptingStartup.h"
#include "Classes/EngineView/OrvelView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Window.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Player/PlayerStartup.h"

namespace
{
// Taken by the constructor and given up by the destructor; a delegate made later takes the slot
// over and keeps it when the earlier one goes.
OrvelAppController* s_Shared = nullptr;
// The hardware-statistics report's post (held until the quit) and what became of the report.
WWW* s_HardwareStatisticsRequest = nullptr;
// Stays kNotSent until OrvelInitGraphics gets past both the device and the engine's graphics.
HardwareStatisticsOutcome s_HardwareStatisticsOutcome = HardwareStatisticsOutcome::kNotSent;

// The start-up failure line: "   <reason>".
bool StartupFailed(const char* reason)
{
    PrintToConsole("   %s\n", reason);
    // False in every case, so a caller can print the reason and fail in one return statement.
    return false;
}
} // namespace

// Swaps the queue into a local batch before running it, because a call may use Perform and grow
// m_Pending while the batch is walked. The outer loop goes on until a batch defers nothing: with
// two calls queued and the first deferring a third, the batches are 2 and 1 and the result is 3.
int OrvelRunLoop::RunPending()
{
    int count = 0;
    while (!m_Pending.empty())
    {
        std::vector<std::function<void()>> calls;
        calls.swap(m_Pending);
        for (std::function<void()>& call : calls)
        {
            call();
            ++count;
        }
    }
    return count;
}

OrvelEngineCalls GetOrvelEngineCalls()
{
    OrvelEngineCalls calls;
    calls.initNoGraphics = &OrvelInitNoGraphics;
    calls.initGraphics = &OrvelInitGraphics;
    calls.loadFirstLevel = &OrvelLoadFirstLevel;
    calls.pause = &OrvelPause;
    calls.shutdown = &OrvelShutdown;
    calls.playerLoop = &OrvelPlayerLoop;
    calls.targetFrameRate = &GetTargetFrameRate;
    return calls;
}

// The DisplayLink object exists from here on, so displayLink() can be dereferenced before
// createDisplayLink has run. The loop and pause entries are also copied to the shell state, for
// code that has no delegate at hand.
OrvelAppController::OrvelAppController(OrvelEngineCalls engine, OrvelLaunchUI launchUI)
    : m_Engine(engine), m_LaunchUI(launchUI), m_DisplayLink(std::make_unique<DisplayLink>())
{
    s_Shared = this;
    GetShellState().playerLoop = m_Engine.playerLoop;
    GetShellState().pause = m_Engine.pause;
}

OrvelAppController::~OrvelAppController()
{
    // The launch screens are hidden first, while the window they were shown in still exists.
    releaseViewHierarchy();
    // The factory's lambda captured this, so it must not outlive the delegate.
    SetMainViewFactory(nullptr);
    if (m_Window != nullptr)
        m_Window->SetRootViewController(nullptr);
    // The engine view was registered as a raw pointer; it is withdrawn before the members release
    // the view.
    SetMainOrvelView(nullptr);
    SetAppRenderDelegate(nullptr);
    DisplayManager::Destroy();
    if (s_Shared == this)
        s_Shared = nullptr;
    GetShellState().playerLoop = nullptr;
    GetShellState().pause = nullptr;
}

OrvelAppController* OrvelAppController::Shared() { return s_Shared; }

RenderPluginDelegate* OrvelAppController::renderDelegate() const { return GetAppRenderDelegate(); }
void OrvelAppController::setRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate) { SetAppRenderDelegate(std::move(delegate)); }

void OrvelAppController::PostNotification(const std::string& name, const std::vector<std::string>& userInfo)
{
    if (m_NotificationObserver)
        m_NotificationObserver(name, userInfo);
}

// The order matters: createViewHierarchy aborts when m_OrvelView or m_Window is null, and it uses
// m_MainDisplay without a check. The view factory, the window and the main display's view
// therefore all come before it. The launched notification goes out before the engine's own
// initialisation, so it is posted even when that fails.
bool OrvelAppController::didFinishLaunching(const std::string& dataFolder, int displayCount)
{
    PrintToConsole("-> applicationDidFinishLaunching()\n");
    m_DataFolder = dataFolder;
    // The app's launch work: launch time, usage reports, the launch services.
    if (m_LaunchUI.launchServices != nullptr)
        m_LaunchUI.launchServices(*this);
    // The main display with the engine view, not shown yet; its window has the screen's bounds.
    SetMainViewFactory([this]() -> std::shared_ptr<GLView> { return initOrvelView(); });
    const UISize screen = GetMainScreenSize();
    m_Window = std::make_unique<UIWindow>(UIRect::Make(0, 0, screen.width, screen.height));
    DisplayManager::Initialize(displayCount);
    m_MainDisplay = DisplayManager::Instance().mainDisplay();
    m_MainDisplay->createView(true, false);
    createViewHierarchy();
    preStartOrvel();
    PostLifeCycleNotification(kApplicationDidFinishLaunchingNotification, this);
    // A null entry counts as success. A failure leaves status 1, and with that a later activation
    // schedules no start.
    if (m_Engine.initNoGraphics != nullptr && !m_Engine.initNoGraphics(dataFolder))
    {
        Fail(1);
        return false;
    }
    return true;
}

void OrvelAppController::applicationDidBecomeActive()
{
    PrintToConsole("-> applicationDidBecomeActive()\n");
    OrvelShellState& state = GetShellState();
    if (!state.started)
    {
        // One deferred start only: an activation while the start is pending schedules nothing
        // more, so the graphics device is never made twice.
        if (!m_StartScheduled && m_FailureStatus == 0)
        {
            m_StartScheduled = true;
            // Performed from the run loop, so this callback returns before the graphics device and
            // the first level are made.
            m_RunLoop.Perform([this] { startOrvel(); });
        }
    }
    else if (state.resigned && m_Engine.pause != nullptr)
    {
        m_Engine.pause(false);
    }
    // Cleared before the start too: a resign and re-activation that both precede it paused
    // nothing, so nothing is left to resume.
    state.resigned = false;
    if (RenderPluginDelegate* delegate = GetAppRenderDelegate())
        if (auto* array = dynamic_cast<RenderPluginArrayDelegate*>(delegate))
            array->onDidBecomeActive();
    PostLifeCycleNotification(kApplicationDidBecomeActiveNotification, this);
}

void OrvelAppController::startOrvel()
{
    // Counted before the first step that can fail, so a failed start counts as well.
    ++m_StartCount;
    // On failure started stays false: no level is loaded, no display link is made, and later
    // resigns do not pause the engine.
    if (m_Engine.initGraphics != nullptr && !m_Engine.initGraphics())
    {
        Fail(1);
        return;
    }
    if (DisplayManager::Exists())
        DisplayManager::Instance().updateDisplayListInOrvel();
    // Since started is still false, orientOrvel turns the view without calling
    // OrvelFinishRendering.
    updateOrientationFromController(nullptr);
    if (m_Engine.loadFirstLevel != nullptr)
        m_Engine.loadFirstLevel();
    showGameUI();
    // Last, so that the frames driven by the link begin only after showGameUI has made its own
    // pass.
    createDisplayLink();
}

void OrvelAppController::showGameUI()
{
    if (m_LaunchUI.hideActivityIndicator != nullptr)
        m_LaunchUI.hideActivityIndicator();
    if (m_LaunchUI.hideSplashScreen != nullptr)
        m_LaunchUI.hideSplashScreen();
    // Sets the content to portrait again, now with the launch screens gone, and before the surface
    // is recreated below.
    updateOrientationFromController(m_RootController.get());
    if (m_OrvelView != nullptr)
        m_OrvelView->recreateGLESSurface();
    if (m_LaunchUI.showGameUI != nullptr)
        m_LaunchUI.showGameUI(*this, m_Window.get());
    OrvelShellState& state = GetShellState();
    // From here on resign and activation pause and resume the engine. It is set before the pass
    // below, so the player loop already finds the shell started.
    state.started = true;
    // One pass outside the display link, not presented.
    state.presentSuppressed = true;
    // The pass runs outside the display link, so the main display's surface is made the back
    // buffer here.
    if (m_MainDisplay != nullptr)
        SetRenderingSurfaceAsBackBuffer(m_MainDisplay->surface);
    if (m_Engine.playerLoop != nullptr)
        m_Engine.playerLoop();
    // Lifted before repaint, which would otherwise run with presenting still suppressed.
    state.presentSuppressed = false;
    repaint();
}

void OrvelAppController::applicationWillResignActive()
{
    PrintToConsole("-> applicationWillResignActive()\n");
    OrvelShellState& state = GetShellState();
    if (state.started && m_Engine.pause != nullptr)
        m_Engine.pause(true);
    // The full-screen movie that plays, if any, ends with the activity.
    if (state.started)
        StopCurrentMovie();
    // Set even before the start; the next activation reads it to decide whether to call
    // pause(false).
    state.resigned = true;
    // dynamic_cast gives null for a null pointer as well as for another delegate type, so both
    // cases skip the call.
    if (auto* array = dynamic_cast<RenderPluginArrayDelegate*>(GetAppRenderDelegate()))
        array->onWillResignActive();
    PostLifeCycleNotification(kApplicationWillResignActiveNotification, this);
}

void OrvelAppController::applicationDidEnterBackground()
{
    PrintToConsole("-> applicationDidEnterBackground()\n");
    PostLifeCycleNotification(kApplicationDidEnterBackgroundNotification, this);
}

void OrvelAppController::applicationWillEnterForeground()
{
    PrintToConsole("-> applicationWillEnterForeground()\n");
    if (m_OrvelView != nullptr)
        m_OrvelView->recreateGLESSurfaceIfNeeded();
    PostLifeCycleNotification(kApplicationWillEnterForegroundNotification, this);
}

void OrvelAppController::applicationDidReceiveMemoryWarning()
{
    PrintToConsole("WARNING -> applicationDidReceiveMemoryWarning()\n");
    if (auto* array = dynamic_cast<RenderPluginArrayDelegate*>(GetAppRenderDelegate()))
        array->onDidReceiveMemoryWarning();
}

// The plugins and the notification's observers are told while the engine still runs; the engine's
// shutdown comes last.
void OrvelAppController::applicationWillTerminate()
{
    PrintToConsole("-> applicationWillTerminate()\n");
    if (auto* array = dynamic_cast<RenderPluginArrayDelegate*>(GetAppRenderDelegate()))
        array->onWillTerminate();
    PostLifeCycleNotification(kApplicationWillTerminateNotification, this);
    if (m_LaunchUI.terminateLaunchServices != nullptr)
        m_LaunchUI.terminateLaunchServices();
    if (m_Engine.shutdown != nullptr)
        m_Engine.shutdown();
}

// A UIKit orientation mask with one bit per orientation: portrait is 1 << 1 = 2, and 30 = 2 + 4 +
// 8 + 16 allows all four.
int OrvelAppController::supportedInterfaceOrientationsForWindow() const { return isShowAlertView() ? 2 : 30; }

// Sends the same data twice: to the observer as "key=value" strings, and to the notification
// center as a dictionary. With url "app:x" and the rest null, the observer gets the single entry
// "url=app:x". With three nulls both are still posted, empty.
bool OrvelAppController::openURL(const char* url, const char* sourceApplication, const char* annotation)
{
    std::vector<std::string> userInfo;
    if (url != nullptr)
        userInfo.push_back(std::string("url=") + url);
    if (sourceApplication != nullptr)
        userInfo.push_back(std::string("sourceApplication=") + sourceApplication);
    if (annotation != nullptr)
        userInfo.push_back(std::string("annotation=") + annotation);
    PostNotification("kOrvelOnOpenURL", userInfo);
    PropertyList info = PropertyList::MakeDictionary();
    if (url != nullptr)
        info.Set("url", PropertyList::String(url));
    if (sourceApplication != nullptr)
        info.Set("sourceApplication", PropertyList::String(sourceApplication));
    if (annotation != nullptr)
        info.Set("annotation", PropertyList::String(annotation));
    NotificationCenter::GetDefault().Post(kOrvelOnOpenURL, this, info);
    return true;
}

OrvelViewControllerBase* OrvelAppController::rootViewController() const { return m_RootController.get(); }

OrvelViewControllerBase* OrvelGetRootViewController() { return s_Shared != nullptr ? s_Shared->rootViewController() : nullptr; }
OrvelView* OrvelGetGLView() { return s_Shared != nullptr ? s_Shared->orvelView() : nullptr; }
// Answers 1 while there is no delegate or no engine view.
int OrvelGetContentOrientation() { return s_Shared != nullptr && s_Shared->orvelView() != nullptr ? s_Shared->orvelView()->contentOrientation() : 1; }

// --- The engine entry points ---

bool OrvelInitNoGraphics(const std::string& dataFolder)
{
    // The managed runtime over the data folder's "Managed" modules, then the engine.
    if (!StartScriptingRuntime(dataFolder))
        return StartupFailed("mono intialization failed");
    // Carries the start-up topic, so ShowOnConsole keeps it off the user's console unless startup
    // or everyLine is set.
    PrintToConsoleAbout(kConsoleTopicStartup, "Orvel player: starting the engine on %s\n", dataFolder.c_str());
    // The built-in resource files lie in the data folder, which is also the application folder.
    if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder))
        return StartupFailed("engine intialization failed");
    // The screen's allowed orientations and the requested one from the player settings.
    StartScreenOrientations();
    return true;
}

bool OrvelInitGraphics()
{
    if (!OrvelCreateGfxDevice())
        return StartupFailed(kGfxDeviceInitFailedMessage);
    // Announced once the device exists and before the engine's graphics start, so it goes out even
    // if the next step fails.
    OrvelNotifyGfxInited();
    if (!PlayerInitEngineGraphics())
        return StartupFailed("gfx intialization failed");
    // Once per installation, the machine's description (to the outbox unless a host is given).
    const std::string statisticsHost = GetFirstCommandLineValue("stats-host");
    if (!statisticsHost.empty())
        SetHardwareStatisticsHost(statisticsHost);
    // The request is stored through the pointer and kept until OrvelShutdown releases it.
    s_HardwareStatisticsOutcome = SendHardwareStatistics(&s_HardwareStatisticsRequest);
    return true;
}

void OrvelLoadFirstLevel() { PlayerLoadFirstLevel(); }

// The preferences are written on resume as well as on pause.
void OrvelPause(bool paused)
{
    SetPlayerPause(paused ? kPlayerPausedBySystem : kPlayerRunning);
    SyncShellPreferences();
}

void OrvelShutdown()
{
    PlayerQuit(true, true);
    // Only after PlayerQuit, so the request outlives the engine's quit.
    ReleaseHardwareStatistics(&s_HardwareStatisticsRequest);
}

HardwareStatisticsOutcome GetHardwareStatisticsOutcome() { return s_HardwareStatisticsOutcome; }
