/*
 * Checks which calls reach a plugin, and in what order, by comparing a log of strings with the
 * expected sequence. Plugins are driven both through the installed render delegate and through
 * posted life-cycle notifications. Delegate and observations are process-wide state, so each test
 * clears the delegate through DelegateReset and unregisters its plugins before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/PluginBase/RenderPluginDelegate.h"

namespace
{
// A plugin that logs every call it implements, under its own name.
class LoggingPlugin : public RenderPluginDelegate
{
public:
    // The mask comes from the test while the overrides are fixed, so a call sent in spite of the
    // mask would show up in the log. The log is held by reference and has to outlive the calls.
    LoggingPlugin(std::string name, uint32_t implemented, std::vector<std::string>& log) : m_Name(std::move(name)), m_Implemented(implemented), m_Log(log) {}
    uint32_t RespondsTo() const override { return m_Implemented; }
    void mainDisplayInited(RenderingSurface* surface) override
    {
        // Without the base call the plugin would not be registered and could log no activation.
        RenderPluginDelegate::mainDisplayInited(surface);
        m_Log.push_back(m_Name + ":inited");
    }
    void onOrientationChange(int orientation) override { m_Log.push_back(m_Name + ":orientation " + std::to_string(orientation)); }
    void onFrameResolved() override { m_Log.push_back(m_Name + ":resolved"); }
    void onAfterMainDisplaySurfaceRecreate() override { m_Log.push_back(m_Name + ":recreated"); }
    void didBecomeActive(const std::string&) override { m_Log.push_back(m_Name + ":active"); }

private:
    std::string m_Name;
    uint32_t m_Implemented;
    std::vector<std::string>& m_Log;
};

// Declared first in each test and so destroyed last, after the log. An installed plugin may be
// released only then, with its log already gone, so its destructor must not write to it.
struct DelegateReset
{
    ~DelegateReset() { SetAppRenderDelegate(nullptr); }
};
} // namespace

// Without a render delegate every dispatch goes nowhere; a plugin that implements only
// mainDisplayInited gets nothing else, not even the life cycle.
TEST(RenderPluginDelegate, OnlyImplementedSelectorsAreSent)
{
    DelegateReset reset;
    // With no delegate installed these two calls have nobody to reach; they only have to return.
    RenderPluginMethod(kSelectorOnFrameResolved);
    RenderPluginMethodWithArg(kSelectorOnOrientationChange, reinterpret_cast<void*>(intptr_t {3}));

    std::vector<std::string> log;
    auto plugin = std::make_shared<LoggingPlugin>("only", kSelectorMainDisplayInited, log);
    SetAppRenderDelegate(plugin);
    // The mask has no life-cycle bit, so this call records no observation and the activation
    // posted below is not heard.
    plugin->mainDisplayInited(nullptr);
    RenderPluginMethod(kSelectorOnFrameResolved);
    RenderPluginMethodWithArg(kSelectorOnOrientationChange, reinterpret_cast<void*>(intptr_t {3}));
    PostLifeCycleNotification(kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(log, (std::vector<std::string> {"only:inited"}));
    UnregisterLifeCycleListener(plugin.get());
}

// One that implements didBecomeActive hears each activation once it was told of the main
// display, and no more after it is unregistered.
TEST(RenderPluginDelegate, ALifeCycleListenerHearsActivationsAfterTheMainDisplay)
{
    DelegateReset reset;
    std::vector<std::string> log;
    // The plugin is never installed as the render delegate here: its activations arrive through
    // the notification centre alone.
    auto plugin = std::make_shared<LoggingPlugin>("p", kSelectorMainDisplayInited | kSelectorDidBecomeActive, log);
    PostLifeCycleNotification(kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(log.empty());
    plugin->mainDisplayInited(nullptr);
    PostLifeCycleNotification(kApplicationDidBecomeActiveNotification);
    // The plugin's mask lacks this selector, so it was not observed and leaves no entry between
    // the two activations.
    PostLifeCycleNotification(kApplicationWillResignActiveNotification);
    PostLifeCycleNotification(kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(log, (std::vector<std::string> {"p:inited", "p:active", "p:active"}));
    // Needed before the plugin goes out of scope, because the observation holds only its raw
    // pointer.
    UnregisterLifeCycleListener(plugin.get());
    PostLifeCycleNotification(kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(log.size(), 3u);
}

// The array delegate calls its plugins in array order, each with what it implements, and passes
// the orientation on.
TEST(RenderPluginDelegate, TheArrayDelegateCallsItsPluginsInOrder)
{
    DelegateReset reset;
    std::vector<std::string> log;
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    // The null in the middle checks that an empty element is skipped without ending the loop; b
    // and c after it must still be called.
    array->delegateArray = {
        std::make_shared<LoggingPlugin>("a", kSelectorMainDisplayInited | kSelectorOnFrameResolved | kSelectorOnOrientationChange, log),
        nullptr,
        std::make_shared<LoggingPlugin>("b", kSelectorMainDisplayInited | kSelectorOnAfterMainDisplaySurfaceRecreate, log),
        std::make_shared<LoggingPlugin>("c", kSelectorMainDisplayInited | kSelectorOnFrameResolved, log),
    };
    SetAppRenderDelegate(array);
    array->mainDisplayInited(nullptr);
    RenderPluginMethod(kSelectorOnFrameResolved);
    RenderPluginMethodWithArg(kSelectorOnOrientationChange, reinterpret_cast<void*>(intptr_t {4}));
    RenderPluginMethod(kSelectorOnAfterMainDisplaySurfaceRecreate);
    // Each group shows one selector filtered by mask: the display reaches all three, the resolved
    // frame a and c, the orientation a alone, the recreated surface b alone. The 4 survives two
    // trips through a pointer, into the array and on to the element.
    EXPECT_EQ(log, (std::vector<std::string> {"a:inited", "b:inited", "c:inited", "a:resolved", "c:resolved", "a:orientation 4",
                                              "b:recreated"}));
    // The null element is passed in as well and matches no record.
    for (const auto& plugin : array->delegateArray)
        UnregisterLifeCycleListener(plugin.get());
    UnregisterLifeCycleListener(array.get());
}
