/*
 * Carries surface, frame and life-cycle events to render plugins along two paths.
 * RenderPluginMethodWithArg hands a selector to the one installed delegate through Send, which
 * checks the delegate's mask and turns the selector into a method call; an array delegate repeats
 * that step for its elements. Life-cycle notifications come through the notification centre
 * instead, to the listeners recorded in s_Observations. Those records hold raw pointers, so a
 * listener has to be unregistered before it is destroyed. A delegate registers itself in
 * mainDisplayInited and hears no notification before it is registered.
 */
#include "Classes/PluginBase/RenderPluginDelegate.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
// Shares ownership, so an installed delegate stays alive; the raw pointer from
// GetAppRenderDelegate is guaranteed only until the delegate is replaced.
std::shared_ptr<RenderPluginDelegate> s_AppRenderDelegate;

// One record per pair of listener and selector: a listener that responds to two life-cycle
// selectors has two records, each with the token needed to remove its observer.
struct LifeCycleObservation
{
    LifeCycleListener* listener;
    RenderPluginSelector selector;
    NotificationCenter::ObserverToken token;
};
std::vector<LifeCycleObservation> s_Observations;

struct LifeCycleEntry
{
    RenderPluginSelector selector;
    const char* name;
};
// Registration walks this table, so a new life-cycle selector needs a row here as well as a case
// in SendLifeCycle.
constexpr LifeCycleEntry kLifeCycleEntries[] = {
    {kSelectorDidFinishLaunching, kApplicationDidFinishLaunchingNotification},
    {kSelectorDidBecomeActive, kApplicationDidBecomeActiveNotification},
    {kSelectorWillResignActive, kApplicationWillResignActiveNotification},
    {kSelectorDidEnterBackground, kApplicationDidEnterBackgroundNotification},
    {kSelectorWillEnterForeground, kApplicationWillEnterForegroundNotification},
    {kSelectorWillTerminate, kApplicationWillTerminateNotification},
};

// Does not look at the listener's mask: registration and Send have both checked it before they get
// here.
void SendLifeCycle(LifeCycleListener& listener, RenderPluginSelector selector, const std::string& name)
{
    switch (selector)
    {
    case kSelectorDidFinishLaunching: listener.didFinishLaunching(name); break;
    case kSelectorDidBecomeActive: listener.didBecomeActive(name); break;
    case kSelectorWillResignActive: listener.willResignActive(name); break;
    case kSelectorDidEnterBackground: listener.didEnterBackground(name); break;
    case kSelectorWillEnterForeground: listener.willEnterForeground(name); break;
    case kSelectorWillTerminate: listener.willTerminate(name); break;
    default: break;
    }
}

// Sends one render-plugin selector to a delegate that responds to it.
void Send(RenderPluginDelegate& delegate, RenderPluginSelector selector, void* argument)
{
    // The mask decides, not the override: a method that a plugin overrides but leaves out of
    // RespondsTo is not called from here.
    if (!delegate.RespondsToSelector(selector))
        return;
    switch (selector)
    {
    case kSelectorMainDisplayInited: delegate.mainDisplayInited(static_cast<RenderingSurface*>(argument)); break;
    case kSelectorOnBeforeMainDisplaySurfaceRecreate:
        delegate.onBeforeMainDisplaySurfaceRecreate(static_cast<RenderingSurfaceParams*>(argument));
        break;
    case kSelectorOnAfterMainDisplaySurfaceRecreate: delegate.onAfterMainDisplaySurfaceRecreate(); break;
    case kSelectorOnOrientationChange:
        // Undoes the cast made by the sender: the pointer carries the number itself and is never
        // dereferenced.
        delegate.onOrientationChange(static_cast<int>(reinterpret_cast<intptr_t>(argument)));
        break;
    case kSelectorOnFrameResolved: delegate.onFrameResolved(); break;
    default:
        // These four methods belong to the array class alone, hence the cast. Their selectors
        // differ from the similar life-cycle ones: kSelectorOnDidBecomeActive is bit 11,
        // kSelectorDidBecomeActive is bit 1. A delegate that is no array goes to SendLifeCycle,
        // with an empty name because no notification stands behind the call.
        if (auto* array = dynamic_cast<RenderPluginArrayDelegate*>(&delegate))
        {
            if (selector == kSelectorOnDidBecomeActive)
                array->onDidBecomeActive();
            else if (selector == kSelectorOnWillResignActive)
                array->onWillResignActive();
            else if (selector == kSelectorOnDidReceiveMemoryWarning)
                array->onDidReceiveMemoryWarning();
            else if (selector == kSelectorOnWillTerminate)
                array->onWillTerminate();
        }
        else
            SendLifeCycle(delegate, selector, "");
        break;
    }
}
} // namespace

// An override has to call this one, or the plugin keeps no surface and is not registered for the
// life cycle.
void RenderPluginDelegate::mainDisplayInited(RenderingSurface* surface)
{
    m_MainDisplaySurface = surface;
    RegisterLifeCycleListener(this);
}

// The mask covers bits 6 to 14 (0x7FC0) and none of the life-cycle bits 0 to 5, so registering the
// array itself adds no observation. Its elements register on their own when mainDisplayInited
// reaches them.
uint32_t RenderPluginArrayDelegate::RespondsTo() const
{
    // The array answers every render-plugin selector; each element gets only what it implements.
    return kSelectorMainDisplayInited | kSelectorOnBeforeMainDisplaySurfaceRecreate | kSelectorOnAfterMainDisplaySurfaceRecreate |
           kSelectorOnOrientationChange | kSelectorOnFrameResolved | kSelectorOnDidBecomeActive | kSelectorOnWillResignActive |
           kSelectorOnDidReceiveMemoryWarning | kSelectorOnWillTerminate;
}

void RenderPluginArrayDelegate::mainDisplayInited(RenderingSurface* surface)
{
    // Runs first so that the array already holds the surface when its elements are called.
    RenderPluginDelegate::mainDisplayInited(surface);
    callSelectorOnArray(kSelectorMainDisplayInited, surface);
}

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    callSelectorOnArray(kSelectorOnBeforeMainDisplaySurfaceRecreate, params);
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate() { callSelectorOnArray(kSelectorOnAfterMainDisplaySurfaceRecreate); }

void RenderPluginArrayDelegate::onOrientationChange(int orientation)
{
    callSelectorOnArray(kSelectorOnOrientationChange, reinterpret_cast<void*>(static_cast<intptr_t>(orientation)));
}

void RenderPluginArrayDelegate::onFrameResolved() { callSelectorOnArray(kSelectorOnFrameResolved); }
void RenderPluginArrayDelegate::onDidBecomeActive() { callSelectorOnArray(kSelectorOnDidBecomeActive); }
void RenderPluginArrayDelegate::onWillResignActive() { callSelectorOnArray(kSelectorOnWillResignActive); }
void RenderPluginArrayDelegate::onDidReceiveMemoryWarning() { callSelectorOnArray(kSelectorOnDidReceiveMemoryWarning); }
void RenderPluginArrayDelegate::onWillTerminate() { callSelectorOnArray(kSelectorOnWillTerminate); }

void RenderPluginArrayDelegate::callSelectorOnArray(RenderPluginSelector selector) { callSelectorOnArray(selector, nullptr); }

// The copied pointers also keep each plugin alive until the loop ends. A plugin removed by an
// earlier one is therefore still called this time, and one added meanwhile waits for the next
// selector.
void RenderPluginArrayDelegate::callSelectorOnArray(RenderPluginSelector selector, void* argument)
{
    // A copy: a plugin may change the array while it is called.
    const std::vector<std::shared_ptr<RenderPluginDelegate>> plugins = delegateArray;
    for (const std::shared_ptr<RenderPluginDelegate>& plugin : plugins)
        if (plugin != nullptr)
            Send(*plugin, selector, argument);
}

// Can be called again for the same listener: pairs already recorded are passed over, so no event
// arrives twice, and selectors added to the mask since then are picked up.
void RegisterLifeCycleListener(LifeCycleListener* listener)
{
    if (listener == nullptr)
        return;
    for (const LifeCycleEntry& entry : kLifeCycleEntries)
    {
        if (!listener->RespondsToSelector(entry.selector))
            continue;
        const bool already = std::any_of(s_Observations.begin(), s_Observations.end(), [&](const LifeCycleObservation& o) {
            return o.listener == listener && o.selector == entry.selector;
        });
        if (already)
            continue;
        const RenderPluginSelector selector = entry.selector;
        // The callback captures the bare listener pointer and does not keep the listener alive;
        // the stored token is the way to end it.
        const NotificationCenter::ObserverToken token = NotificationCenter::GetDefault().AddObserver(
            entry.name, nullptr, [listener, selector](const Notification& notification) { SendLifeCycle(*listener, selector, notification.name); });
        s_Observations.push_back({listener, entry.selector, token});
    }
}

// Does nothing for a listener without records, null included, since registration refuses null.
void UnregisterLifeCycleListener(LifeCycleListener* listener)
{
    for (const LifeCycleObservation& observation : s_Observations)
        if (observation.listener == listener)
            NotificationCenter::GetDefault().RemoveObserver(observation.token);
    // Erased only after the loop above, which still needs the tokens held in these records.
    s_Observations.erase(std::remove_if(s_Observations.begin(), s_Observations.end(),
                                        [&](const LifeCycleObservation& o) { return o.listener == listener; }),
                         s_Observations.end());
}

void PostLifeCycleNotification(const char* name, const void* sender) { NotificationCenter::GetDefault().Post(name, sender); }

void SetAppRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate)
{
    // Has to come before the assignment, which may destroy the old delegate while callbacks still
    // point to it. Setting the same delegate again keeps its observations.
    if (s_AppRenderDelegate != nullptr && s_AppRenderDelegate != delegate)
        UnregisterLifeCycleListener(s_AppRenderDelegate.get());
    s_AppRenderDelegate = std::move(delegate);
}

RenderPluginDelegate* GetAppRenderDelegate() { return s_AppRenderDelegate.get(); }

void RenderPluginMethod(RenderPluginSelector selector) { RenderPluginMethodWithArg(selector, nullptr); }

void RenderPluginMethodWithArg(RenderPluginSelector selector, void* argument)
{
    if (RenderPluginDelegate* delegate = GetAppRenderDelegate())
        Send(*delegate, selector, argument);
}
