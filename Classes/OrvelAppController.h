#pragma once
// OrvelAppController: the application delegate. It drives the engine through the application's
// life cycle: at launch it builds the display, the engine view and the view hierarchy with the
// splash screen and initialises the engine without graphics; on the first activation it starts
// the engine (graphics, the display list, the first level, the game UI, the display link); on
// resign and re-activation it pauses (player pause state 2, preferences written) and resumes the
// engine; at termination it shuts the engine down. Each life-cycle event prints one line on the
// console ("-> applicationDidBecomeActive()" ...). Its rendering category (the display link, the
// repaint and the device's callbacks) is OrvelAppController+Rendering.cpp, its view handling
// OrvelAppController+ViewHandling.cpp.
//
// The delegate reaches the engine through OrvelEngineCalls (the Orvel... entry points by
// default), and the app's own launch screens through OrvelLaunchUI; both are tables so that the
// life-cycle rules can be checked without an engine.
//
// Start-up failures print "   <reason>" and make the run end with exit status 1 (the caller
// unwinds the engine's threads first): "mono intialization failed", "engine intialization
// failed", "gfx device intialization failed", "gfx intialization failed".
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>


class DisplayConnection;
class DisplayLink;
class OrvelAppController;
class OrvelDefaultViewController;
class OrvelView;
class OrvelViewControllerBase;
class RenderPluginDelegate;
class UIView;
class UIWindow;
struct RenderingSurface;

// The engine entry points the delegate calls. Each returns false after printing its failure line.
struct OrvelEngineCalls
{
    bool (*initNoGraphics)(const std::string& dataFolder) = nullptr;
    bool (*initGraphics)() = nullptr;
    void (*loadFirstLevel)() = nullptr;
    void (*pause)(bool paused) = nullptr;
    void (*shutdown)() = nullptr;
    // One pass of the player loop (OrvelPlayerLoop).
    void (*playerLoop)() = nullptr;
    // The scripts' target frame rate.
    int (*targetFrameRate)() = nullptr;
};
// The real ones (OrvelInitNoGraphics ...).
OrvelEngineCalls GetOrvelEngineCalls();

// The app's screens at launch: the splash screen, the activity indicator, the launch services
// and the game UI over the engine view. Null entries do nothing.
struct OrvelLaunchUI
{
    // The app's launch work (launch time, usage reports, launch services); false stops nothing.
    void (*launchServices)(OrvelAppController& app) = nullptr;
    void (*showSplashScreen)(UIWindow* window) = nullptr;
    void (*hideSplashScreen)() = nullptr;
    void (*showActivityIndicator)(UIView* parent, int style) = nullptr; // style -1: none
    void (*hideActivityIndicator)() = nullptr;
    int (*loadingActivityIndicatorStyle)() = nullptr;   // the info list's style, -1 when absent
    void (*showGameUI)(OrvelAppController& app, UIWindow* window) = nullptr; // the app's screens over the engine view
    void (*frameDrawn)(OrvelAppController& app) = nullptr; // after each presented frame (the overlay)
    void (*terminateLaunchServices)() = nullptr; // at termination, before the engine shuts down
};
// The app's: the splash screen and indicator of Classes/UI, the launch services of
// Classes/LaunchServices, the window's overlay drawn over each presented frame.
OrvelLaunchUI GetOrvelLaunchUI();
// Shows what the window holds now (the splash screen) as one frame, through the present path but
// not counted as a frame: with --window the splash shows while the first level loads.
void PresentLaunchFrame(OrvelAppController& app);

// A call deferred to after the current callback (the run loop's "perform after delay 0").
class OrvelRunLoop
{
public:
    void Perform(std::function<void()> call) { m_Pending.push_back(std::move(call)); }
    // Runs what was deferred, in order (calls deferred meanwhile run too); the count run.
    int RunPending();
    bool HasPending() const { return !m_Pending.empty(); }

private:
    std::vector<std::function<void()>> m_Pending;
};

class OrvelAppController
{
public:
    OrvelAppController(OrvelEngineCalls engine, OrvelLaunchUI launchUI);
    ~OrvelAppController();
    OrvelAppController(const OrvelAppController&) = delete;
    OrvelAppController& operator=(const OrvelAppController&) = delete;

    // The shared application's delegate (null before one exists).
    static OrvelAppController* Shared();

    // --- The life cycle (13.102) ---
    // The data folder is the engine's; displays: the main one and virtual ones.
    bool didFinishLaunching(const std::string& dataFolder, int displayCount);
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidReceiveMemoryWarning();
    void applicationWillTerminate();
    // While an alert is up, portrait only (2); else 30.
    int supportedInterfaceOrientationsForWindow() const;
    bool isShowAlertView() const { return m_AlertShown; }
    void setAlertShown(bool shown) { m_AlertShown = shown; }
    // Posts "kOrvelOnOpenURL" with the keys of the arguments that are not null; true.
    bool openURL(const char* url, const char* sourceApplication, const char* annotation);

    void startOrvel();
    void showGameUI();
    void preStartOrvel() {}
    void shouldAttachRenderDelegate() {}

    // --- View handling ---
    void createViewHierarchy();
    void createViewHierarchyImpl();
    void releaseViewHierarchy();
    std::shared_ptr<OrvelView> initOrvelView();
    void updateOrientationFromController(OrvelViewControllerBase* controller);
    void orientOrvel(int orientation);
    void onForcedOrientation(int orientation);

    // --- Rendering (13.104) ---
    void createDisplayLink();
    void repaintDisplayLink();
    void repaint();
    void callbackGfxInited();
    void callbackPresent(const void* presentRecord);
    void callbackFramerateChange(int frameRate);
    DisplayLink& displayLink() { return *m_DisplayLink; }
    bool hasDisplayLink() const { return m_DisplayLinkCreated; }

    // The state after a failed start-up step: the run ends with this status (0 while none failed).
    int failureStatus() const { return m_FailureStatus; }
    OrvelRunLoop& runLoop() { return m_RunLoop; }
    // How often startOrvel ran (once, however often the application became active before it).
    int startCount() const { return m_StartCount; }

    OrvelView* orvelView() const { return m_OrvelView.get(); }
    const std::shared_ptr<UIView>& rootView() const { return m_RootView; }
    OrvelViewControllerBase* rootViewController() const;
    UIWindow* window() const { return m_Window.get(); }
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    RenderPluginDelegate* renderDelegate() const;
    void setRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate);
    // Observers of the delegate's notifications ("kOrvelOnOpenURL" ...): name, user information.
    void setNotificationObserver(std::function<void(const std::string&, const std::vector<std::string>&)> observer)
    {
        m_NotificationObserver = std::move(observer);
    }

private:
    void Fail(int status) { m_FailureStatus = status; }
    void PostNotification(const std::string& name, const std::vector<std::string>& userInfo);

    OrvelEngineCalls m_Engine;
    OrvelLaunchUI m_LaunchUI;
    OrvelRunLoop m_RunLoop;
    std::unique_ptr<DisplayLink> m_DisplayLink;
    bool m_DisplayLinkCreated = false;
    // The deferred start was scheduled: later activations before it runs schedule nothing more.
    bool m_StartScheduled = false;
    int m_StartCount = 0;
    int m_FailureStatus = 0;
    bool m_AlertShown = false;
    std::string m_DataFolder;

    std::shared_ptr<OrvelView> m_OrvelView;
    std::shared_ptr<UIView> m_RootView;
    std::shared_ptr<OrvelDefaultViewController> m_RootController;
    std::unique_ptr<UIWindow> m_Window;
    DisplayConnection* m_MainDisplay = nullptr;
    std::function<void(const std::string&, const std::vector<std::string>&)> m_NotificationObserver;
};

// The delegate's parts for the other shell code.
OrvelViewControllerBase* OrvelGetRootViewController();
OrvelView* OrvelGetGLView();
int OrvelGetContentOrientation();

// The engine entry points.
bool OrvelInitNoGraphics(const std::string& dataFolder);
bool OrvelInitGraphics();
void OrvelLoadFirstLevel();
void OrvelPause(bool paused);
void OrvelShutdown();
// What the graphics start-up did with the hardware-statistics report (for the run's summary).
enum class HardwareStatisticsOutcome;
HardwareStatisticsOutcome GetHardwareStatisticsOutcome();
void OrvelPlayerLoop();
void OrvelUpdateInput();
int OrvelGetTargetFrameRate();
void OrvelNotifyGfxInited();
void OrvelNotifyPresent(const void* presentRecord);
void OrvelNotifyFramerateChange(int frameRate);
// Called by the device's present at the end of each frame.
void OrvelPresentFrame();
// The main display's context and size for the device: the options the device is made with.
bool OrvelCreateGfxDevice();
