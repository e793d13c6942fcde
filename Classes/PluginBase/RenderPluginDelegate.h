#pragma once
// Render plugins: an object that wants to know about the main display's rendering surface and the
// application's life cycle (to draw into the engine's frame before it is presented, say). The
// application delegate holds at most one in its render delegate; the shell tells it, at fixed
// points of the frame and surface life cycle, what happens. RenderPluginArrayDelegate passes every
// call on to several plugins, in order. Nothing in the app installs one: without it every call
// goes nowhere.
//
// Every method is optional except mainDisplayInited: a plugin says which it implements through
// RespondsTo (a mask of RenderPluginSelector bits), and the shell calls only those, as the
// dispatch functions below do. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RenderingSurface;
struct RenderingSurfaceParams;

enum RenderPluginSelector : uint32_t
{
    // LifeCycleListener's, each called with the platform notification's name.
    kSelectorDidFinishLaunching = 1u << 0,
    kSelectorDidBecomeActive = 1u << 1,
    kSelectorWillResignActive = 1u << 2,
    kSelectorDidEnterBackground = 1u << 3,
    kSelectorWillEnterForeground = 1u << 4,
    kSelectorWillTerminate = 1u << 5,
    // RenderPluginDelegate's.
    kSelectorMainDisplayInited = 1u << 6,
    kSelectorOnBeforeMainDisplaySurfaceRecreate = 1u << 7,
    kSelectorOnAfterMainDisplaySurfaceRecreate = 1u << 8,
    kSelectorOnOrientationChange = 1u << 9,
    kSelectorOnFrameResolved = 1u << 10,
    // The array delegate's own forwards.
    kSelectorOnDidBecomeActive = 1u << 11,
    kSelectorOnWillResignActive = 1u << 12,
    kSelectorOnDidReceiveMemoryWarning = 1u << 13,
    kSelectorOnWillTerminate = 1u << 14,
};

// The application's life-cycle notifications a listener observes (the names posted by the
// application delegate on the default notification centre).
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "OrvelApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "OrvelApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "OrvelApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "OrvelApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "OrvelApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "OrvelApplicationWillTerminateNotification";

class LifeCycleListener
{
public:
    virtual ~LifeCycleListener() = default;
    // The selectors this object implements (a mask of RenderPluginSelector).
    virtual uint32_t RespondsTo() const { return 0; }
    bool RespondsToSelector(RenderPluginSelector selector) const { return (RespondsTo() & selector) != 0; }

    virtual void didFinishLaunching(const std::string& /*notification*/) {}
    virtual void didBecomeActive(const std::string& /*notification*/) {}
    virtual void willResignActive(const std::string& /*notification*/) {}
    virtual void didEnterBackground(const std::string& /*notification*/) {}
    virtual void willEnterForeground(const std::string& /*notification*/) {}
    virtual void willTerminate(const std::string& /*notification*/) {}
};

class RenderPluginDelegate : public LifeCycleListener
{
public:
    uint32_t RespondsTo() const override { return kSelectorMainDisplayInited; }
    // Keeps the surface and starts observing the life cycle (RegisterLifeCycleListener).
    virtual void mainDisplayInited(RenderingSurface* surface);
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* /*params*/) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual void onOrientationChange(int /*orientation*/) {}
    virtual void onFrameResolved() {}

    RenderingSurface* mainDisplaySurface() const { return m_MainDisplaySurface; }

private:
    RenderingSurface* m_MainDisplaySurface = nullptr;
};

// Passes every call on to its plugins in array order (each only what it implements).
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    uint32_t RespondsTo() const override;
    void mainDisplayInited(RenderingSurface* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onOrientationChange(int orientation) override;
    void onFrameResolved() override;
    void onDidBecomeActive();
    void onWillResignActive();
    void onDidReceiveMemoryWarning();
    void onWillTerminate();

    // Sends the selector (with the argument, for the two that take one) to every plugin that
    // responds to it. Null elements are skipped; the array holds only render delegates (the type
    // says so, where the platform had to assert it).
    void callSelectorOnArray(RenderPluginSelector selector);
    void callSelectorOnArray(RenderPluginSelector selector, void* argument);

    std::vector<std::shared_ptr<RenderPluginDelegate>> delegateArray;
};

// Observes the application's life-cycle notifications (on the default notification centre) for
// each LifeCycleListener selector the listener responds to. Observation lasts until
// UnregisterLifeCycleListener (or the process end).
void RegisterLifeCycleListener(LifeCycleListener* listener);
void UnregisterLifeCycleListener(LifeCycleListener* listener);
// Posts one of the life-cycle notifications above on the default notification centre (the
// application delegate posts them, with itself as sender).
void PostLifeCycleNotification(const char* name, const void* sender = nullptr);

// The application delegate's render delegate (null: none).
void SetAppRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate);
RenderPluginDelegate* GetAppRenderDelegate();
// Sends the selector to the render delegate when it responds to it; nothing otherwise.
// RenderPluginMethodWithArg takes the parameters' pointer (onBeforeMainDisplaySurfaceRecreate) or an
// orientation cast to a pointer-sized integer (onOrientationChange).
void RenderPluginMethod(RenderPluginSelector selector);
void RenderPluginMethodWithArg(RenderPluginSelector selector, void* argument);
