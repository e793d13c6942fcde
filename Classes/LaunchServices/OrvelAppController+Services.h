#pragma once
// Interface of the app's launch services (Classes/LaunchServices): the app's own launch work that
// the application delegate calls at fixed points, kept apart from the delegate's code. It resets
// or seeds the saved preferences before anything else runs (Load), starts the usage reports when
// the user agreed to them, gives the backend client its keys, registers the device for push with
// the backend, opens the page a push points to, turns a push that arrives while the app is in
// front into a local notification, and puts the app's screens over the engine view.
//
// Configuration: the bundle resource "Services.plist" (our own file; values of the deployment):
//   "ReleaseBundleIdentifier" (text), "BackendKeys" {"Release": {"ApplicationKey", "ClientKey"},
//   "Other": {...}} (each key 64 lower-case hexadecimal characters), "UsageReportTrackingId"
//   (13 characters, "UA-" and digits with one dash). A user file "services.plist" in the user's
//   config folder overrides it key by key, so deployment keys need not live in the bundle. Keys
//   are never logged: a missing or malformed key is reported by its name only.
//
// The delegate is reached through OrvelAppServicesHost (it sits above this unit).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

// Launch-option keys (the dictionary the delegate's launch gets).
inline constexpr const char kLaunchOptionsRemoteNotificationKey[] = "remoteNotification"; // a payload dictionary
inline constexpr const char kLaunchOptionsLocalNotificationKey[] = "localNotification";   // a notification dictionary
// Keys of a local-notification dictionary.
inline constexpr const char kLocalNotificationUserInfoKey[] = "userInfo";
// The view tag by which the app's screens find the engine view.
inline constexpr int kOrvelEngineViewTag = 12345;
// Seconds after which a push received in front is shown as a local notification.
inline constexpr int kForegroundPushDelaySeconds = 15;

struct OrvelAppServicesHost
{
    // Whether the application is in the active state now.
    std::function<bool()> isApplicationActive;
    // The delegate's _rootView (the engine view).
    std::function<std::shared_ptr<UIView>()> getRootView;
    // The device's system version and the user's preferred languages (first first).
    std::function<std::string()> getSystemVersion;
    std::function<std::vector<std::string>()> getPreferredLanguages;
};

struct LaunchServicesConfiguration
{
    std::string releaseBundleIdentifier;
    std::string releaseApplicationKey, releaseClientKey;
    std::string otherApplicationKey, otherClientKey;
    std::string usageReportTrackingId;
};
// Reads the configuration (see the top); problems are reported, values left empty.
LaunchServicesConfiguration ReadLaunchServicesConfiguration();
bool IsValidBackendKey(const std::string& key);
bool IsValidTrackingId(const std::string& id);

class OrvelAppControllerServices
{
public:
    // Class-level state and methods.
    // Clears the requested web-view entry; with "debug_all_reset_preference" erases every saved
    // preference; seeds the defaults when the saved-data store is not initialised; registers the
    // storyboard "Main". Runs once (later calls do nothing) unless forced (tests). Call it first
    // at launch, once the preference store runs (StartShellPreferences).
    static void Load(bool force = false);
    // At termination: waits for the backend client's background saves (their threads must not
    // outlive the engine's clean-up).
    static void Terminate();
    static void ActivateUsageReports();
    static bool IsUsageReportsActive();
    static void SetFinishLaunchTime();
    static double FinishLaunchTime(); // seconds since 1970; 0 before SetFinishLaunchTime
    static void SetRequestWebViewID(const std::string& id);
    static const std::string& RequestWebViewID();
    static void RegisterForRemoteNotification();

    explicit OrvelAppControllerServices(OrvelAppServicesHost host);

    // The instance methods the delegate calls.
    bool ApplicationDidFinishLaunchingWithOptions_iOS(const PropertyList& launchOptions);
    void ApplicationDidRegisterForRemoteNotificationsWithDeviceToken_iOS(const std::vector<uint8_t>& deviceToken);
    void ApplicationDidReceiveRemoteNotification_iOS(const PropertyList& payload);
    void ApplicationDidReceiveLocalNotification_iOS(const PropertyList& notification);
    void ApplicationScheduleNotification_iOS(const PropertyList& payload, int intervalSeconds);
    // Returns the link opened ("" when none).
    std::string LaunchRichURL(const PropertyList& userInfo);
    // Puts the storyboard "Main" over the engine view in window; false (reported) when there is
    // no such storyboard, and the window is left as it was.
    bool ShowGameUI_iOS(UIWindow* window);
    std::shared_ptr<UIView> GetRootView() const;

    // The stored language for a preferred language ("jp" is stored as "en").
    static std::string InstallationLanguage(const std::string& preferredLanguage);
    // "%@(%05d)": short version and build number padded to five digits.
    static std::string FormatVersionText(const std::string& shortVersion, long long buildNumber);

private:
    OrvelAppServicesHost m_Host;
};
