/*
 * Connects the app's launch, notification and shutdown events to the backend client, usage
 * reports, local notifications and the app's own screens. Settings come from a bundled list with
 * the user's list merged over it, and keys and identifiers are checked for form before a service
 * receives them. A notification that is opened, whether at launch or later, is tracked and then
 * passed to LaunchRichURL, while a push that arrives with the app active is first rescheduled as a
 * local notification. The file-level variables are shared by all instances, whereas the host
 * callbacks belong to one instance and may be unset.
 */
#include "Classes/LaunchServices/OrvelAppController+Services.h"

#include <cstdio>
#include <ctime>

#include "App/Main/MainStoryboard.h"
#include "App/Selection/SaveData.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Services/BackendService.h"
#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/Outbox.h"
#include "Platform/Services/UsageReports.h"
#include "Platform/UI/ViewController.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
bool s_Loaded = false;
double s_FinishLaunchTime = 0.0;
// Written by LaunchRichURL through SetRequestWebViewID and emptied by Load, so a forced Load drops
// a request that is still waiting.
std::string s_RequestWebViewID;
bool s_UsageReportsActive = false;

constexpr const char kWebViewIDKey[] = "WVID";
constexpr const char kAppStoreLinkKey[] = "AppStoreLink";

// One level of dictionaries merged: the user's values replace the bundle's key by key, and the
// nested dictionaries ("BackendKeys" and its pairs) are merged the same way.
void MergeInto(PropertyList& base, const PropertyList& over)
{
    for (const auto& [key, value] : over.Entries())
    {
        // Recursion happens only where both sides hold a dictionary; in every other case the
        // user's value replaces the old one whole. With base {Release: A, Other: B} and over
        // {Other: C}, the result is {Release: A, Other: C}.
        if (value.IsDictionary() && base.Get(key).IsDictionary())
        {
            // The nested dictionary is merged in a copy, which takes effect only once Set stores
            // it back.
            PropertyList merged = base.Get(key);
            MergeInto(merged, value);
            base.Set(key, merged);
        }
        else
            base.Set(key, value);
    }
}

PropertyList ReadServicesList(const std::string& path, const char* what)
{
    PropertyList list;
    if (path.empty())
        return list;
    const PropertyListReadResult result = ReadPropertyListFile(path, list);
    // A list that does not exist is an ordinary case and stays silent; other read failures are
    // logged, and the launch goes on without those settings.
    if (!result.ok && result.error != "no such file")
        ORVEL_ERROR("The %s \"%s\" cannot be read (%s); its settings are left out", what, path.c_str(), result.error.c_str());
    // A file whose root is not a dictionary counts as an empty one, so the caller can merge the
    // result and look up keys in it.
    return result.ok && list.IsDictionary() ? list : PropertyList::MakeDictionary();
}

// Links from a notification are outside input: only web pages are opened.
bool IsWebLink(const std::string& link) { return link.rfind("https://", 0) == 0 || link.rfind("http://", 0) == 0; }

std::string DescribeInstallation(const BackendInstallation& installation)
{
    // The description names the record and its fields; the device token is left out of the log.
    std::string text = "{objectId: " + (installation.objectId.empty() ? std::string("(new)") : installation.objectId);
    for (const auto& [key, value] : installation.fields)
        text += ", " + key + ": " + value;
    return text + "}";
}

std::string DefaultTimeZoneName()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // This is the abbreviation in force at the moment, such as CET in winter and CEST in summer.
    // It is copied into the returned string.
    return parts.tm_zone != nullptr ? parts.tm_zone : "UTC";
}

void SetBadgeToZero() { LocalNotifications::Get().SetApplicationIconBadgeNumber(0); }
} // namespace

bool IsValidBackendKey(const std::string& key)
{
    // The length must be exact and upper-case digits are refused, so a key pasted with a space or
    // newline around it fails too.
    if (key.size() != 64)
        return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool IsValidTrackingId(const std::string& id)
{
    // "UA-" then the account's digits, a dash and the property's digits: 13 characters in all.
    if (id.size() != 13 || id.rfind("UA-", 0) != 0)
        return false;
    int dashes = 0;
    for (size_t i = 3; i < id.size(); ++i)
    {
        if (id[i] == '-')
            ++dashes;
        else if (id[i] < '0' || id[i] > '9')
            return false;
    }
    // "UA-12345678-1" passes: 3 + 8 + 1 + 1 characters with one inner dash. "UA-1234567890" also
    // has 13 characters but no second dash, and "UA--123456789" has no account digits, so both
    // fail.
    return dashes == 1 && id[3] != '-' && id.back() != '-';
}

// Reads the files again on each call and keeps nothing between calls. The values are returned
// unchecked, so callers must run IsValidBackendKey or IsValidTrackingId on them before use.
LaunchServicesConfiguration ReadLaunchServicesConfiguration()
{
    PropertyList settings = ReadServicesList(GetMainBundle().PathForResource("Services", "plist"), "services settings");
    const std::string configFolder = GetShellConfigFolder();
    // The user's list is merged second so that its values win over the bundle's. Without a
    // configuration folder the bundle's settings stand alone.
    if (!configFolder.empty())
        MergeInto(settings, ReadServicesList(JoinPath(configFolder, "services.plist"), "user's services settings"));
    LaunchServicesConfiguration configuration;
    configuration.releaseBundleIdentifier = settings.Get("ReleaseBundleIdentifier").AsString();
    const PropertyList& keys = settings.Get("BackendKeys");
    configuration.releaseApplicationKey = keys.GetPath("Release.ApplicationKey").AsString();
    configuration.releaseClientKey = keys.GetPath("Release.ClientKey").AsString();
    configuration.otherApplicationKey = keys.GetPath("Other.ApplicationKey").AsString();
    configuration.otherClientKey = keys.GetPath("Other.ClientKey").AsString();
    configuration.usageReportTrackingId = settings.Get("UsageReportTrackingId").AsString();
    return configuration;
}

// --- Class-level state and methods ---

void OrvelAppControllerServices::Load(bool force)
{
    // Repeated calls do nothing unless forced; a forced call goes through the whole sequence
    // again, including the reset below.
    if (s_Loaded && !force)
        return;
    s_Loaded = true;
    s_RequestWebViewID.clear();
    CSaveData& saveData = CSaveData::sharedInstance();
    // The reset has to come before check(), so that the check and the writing of defaults work on
    // the emptied data. In the reverse order, fresh defaults would be wiped.
    if (saveData.getSaveDataBoolForKey("debug_all_reset_preference"))
        saveData.removeAll();
    if (!saveData.check())
        saveData.initializeUserDefaults();
    // The app's screens come with the storyboard "Main" (shown by ShowGameUI_iOS).
    RegisterMainStoryboard();
}

// Lets background work such as the installation save finish before the app ends; its completion
// still uses the backend client.
void OrvelAppControllerServices::Terminate() { BackendService::Get().WaitForBackgroundWork(); }

void OrvelAppControllerServices::ActivateUsageReports()
{
    // Cleared first so that each early return below leaves reports marked inactive, even if an
    // earlier call had activated them.
    s_UsageReportsActive = false;
    const std::string path = GetMainBundle().PathForResource("Version", "plist");
    if (path.empty())
        return;
    PropertyList version;
    const PropertyListReadResult read = ReadPropertyListFile(path, version);
    if (!read.ok)
    {
        ORVEL_ERROR("The version list \"%s\" cannot be read (%s); no usage reports are sent", path.c_str(), read.error.c_str());
        return;
    }
    const std::string versionText = FormatVersionText(version.Get("CFBundleShortVersionString").AsString(),
                                                      version.Get("CFBundleVersion").AsInteger());
    CSaveData& saveData = CSaveData::sharedInstance();
    // The version is stored before the consent test, so it is kept up to date for users who send
    // no reports. An unchanged version causes no write.
    if (saveData.getSaveDataStringForKey("Version") != versionText)
        saveData.setSaveData(std::string_view(versionText), "Version");
    // Both settings must be true: the confirmation has been completed, and the user agreed to
    // provide information. Until then no tracker is created.
    if (!saveData.getSaveDataBoolForKey("done_confirmation_key") ||
        !saveData.getSaveDataBoolForKey("provide_information_preference"))
        return;
    const std::string trackingId = ReadLaunchServicesConfiguration().usageReportTrackingId;
    if (!IsValidTrackingId(trackingId))
    {
        ORVEL_ERROR("The usage-report tracking identifier (\"UsageReportTrackingId\" of the services settings) is missing "
                    "or not of the service's form; no usage reports are sent");
        return;
    }
    UsageReports& reports = UsageReports::Get();
    reports.SetTrackUncaughtExceptions(true);
    reports.SetDispatchInterval(20);
    reports.SetLogLevel(2);
    UsageReportTracker* tracker = reports.TrackerWithTrackingId(trackingId);
    tracker->Set("&av", versionText);
    ORVEL_LOG("Tracking started.");
    s_UsageReportsActive = true;
}

bool OrvelAppControllerServices::IsUsageReportsActive() { return s_UsageReportsActive; }

void OrvelAppControllerServices::SetFinishLaunchTime() { s_FinishLaunchTime = GetServicesTimeNow(); }

double OrvelAppControllerServices::FinishLaunchTime() { return s_FinishLaunchTime; }

void OrvelAppControllerServices::SetRequestWebViewID(const std::string& id) { s_RequestWebViewID = id; }

const std::string& OrvelAppControllerServices::RequestWebViewID() { return s_RequestWebViewID; }

void OrvelAppControllerServices::RegisterForRemoteNotification()
{
    LocalNotifications::Get().RegisterForRemoteNotificationTypes(1 | 2 | 4); // badge, sound, alert
}

std::string OrvelAppControllerServices::InstallationLanguage(const std::string& preferredLanguage)
{
    return preferredLanguage == "jp" ? "en" : preferredLanguage;
}

std::string OrvelAppControllerServices::FormatVersionText(const std::string& shortVersion, long long buildNumber)
{
    char build[32];
    // Pads to at least five digits: "1.2.0" with build 34 gives "1.2.0(00034)", while build 123456
    // keeps all six. The longest 64-bit value takes 20 characters, so 32 bytes are enough.
    std::snprintf(build, sizeof(build), "%05lld", buildNumber);
    return shortVersion + "(" + build + ")";
}

// --- Instance methods ---

OrvelAppControllerServices::OrvelAppControllerServices(OrvelAppServicesHost host) : m_Host(std::move(host)) {}

bool OrvelAppControllerServices::ApplicationDidFinishLaunchingWithOptions_iOS(const PropertyList& launchOptions)
{
    const LaunchServicesConfiguration configuration = ReadLaunchServicesConfiguration();
    // The bundle identifier picks the pair, and both keys come from the same pair, so a release
    // key is never combined with a key of another build.
    const bool release = GetMainBundle().GetBundleIdentifier() == configuration.releaseBundleIdentifier;
    const std::string& applicationKey = release ? configuration.releaseApplicationKey : configuration.otherApplicationKey;
    const std::string& clientKey = release ? configuration.releaseClientKey : configuration.otherClientKey;
    // One malformed key is enough to leave the client unconfigured. The launch itself continues
    // and still returns true.
    if (IsValidBackendKey(applicationKey) && IsValidBackendKey(clientKey))
        BackendService::Get().SetApplicationKeys(applicationKey, clientKey);
    else
    {
        // Named, never shown: a key is a secret of the deployment. A build without keys is the
        // normal case of a development build: the note is the log's, not the user's console's.
        const ConsoleTopicScope detail(kConsoleTopicDetail);
        ORVEL_WARNING("The backend keys \"BackendKeys.%s\" of the services settings are missing or not 64 lower-case "
                      "hexadecimal characters; the backend client is not configured",
                      release ? "Release" : "Other");
    }

    SetBadgeToZero();
    // The remote and local entries are handled independently. If both are present, the local one
    // runs second and its web view ID replaces the remote one's.
    const PropertyList& remote = launchOptions.Get(kLaunchOptionsRemoteNotificationKey);
    if (remote.IsDictionary())
    {
        BackendService::Get().TrackAppOpenedWithLaunchOptions(launchOptions);
        LaunchRichURL(remote);
    }
    const PropertyList& userInfo = launchOptions.Get(kLaunchOptionsLocalNotificationKey).Get(kLocalNotificationUserInfoKey);
    if (userInfo.IsDictionary() && userInfo.Size() > 0)
    {
        // Tracked as a remote payload because ApplicationScheduleNotification_iOS stores the
        // original push in userInfo. An empty userInfo is not counted as an opening.
        BackendService::Get().TrackAppOpenedWithRemoteNotificationPayload(userInfo);
        LaunchRichURL(userInfo);
    }
    return true;
}

std::string OrvelAppControllerServices::LaunchRichURL(const PropertyList& userInfo)
{
    // The ID is remembered before the link is looked at, so it stays set even when the link is
    // absent or refused. A payload without the key leaves the earlier ID in place.
    if (userInfo.Has(kWebViewIDKey))
        SetRequestWebViewID(userInfo.Get(kWebViewIDKey).AsString());
    std::string link;
    // The rich page takes precedence. If it is present but not a web link, nothing is opened and
    // the store link is not tried instead. The caller gets the opened link, or an empty string
    // when none was opened.
    if (userInfo.Has(kBackendRichPageKey))
        link = userInfo.Get(kBackendRichPageKey).AsString();
    else if (userInfo.Has(kAppStoreLinkKey))
        link = userInfo.Get(kAppStoreLinkKey).AsString();
    else
    {
        ORVEL_LOG("launchRichURL");
        return std::string();
    }
    if (!IsWebLink(link))
    {
        ORVEL_WARNING("launchRichURL: the notification's link is not a web page (http or https); it is not opened");
        return std::string();
    }
    LocalNotifications::Get().OpenURL(link);
    ORVEL_LOG("launchRichURL");
    return link;
}

void OrvelAppControllerServices::ApplicationDidRegisterForRemoteNotificationsWithDeviceToken_iOS(
    const std::vector<uint8_t>& deviceToken)
{
    BackendService& backend = BackendService::Get();
    backend.SetDeviceTokenFromData(deviceToken);
    BackendInstallation& installation = backend.CurrentInstallation();
    // Host callbacks are optional; an unset one yields an empty value, where calling an empty
    // std::function would throw.
    installation.fields["osVersion"] = m_Host.getSystemVersion ? m_Host.getSystemVersion() : std::string();
    const std::vector<std::string> languages = m_Host.getPreferredLanguages ? m_Host.getPreferredLanguages()
                                                                            : std::vector<std::string>();
    installation.fields["language"] = InstallationLanguage(languages.empty() ? std::string() : languages.front());

    // The completion runs on the backend client's thread: it reaches only the client.
    backend.SaveInBackground([](bool succeeded, const BackendError& error) {
        // The service is fetched again and nothing is captured, so the completion does not depend
        // on this controller still existing.
        BackendService& service = BackendService::Get();
        if (succeeded)
        {
            ORVEL_LOG("didRegisterForRemoteNotification/installation save successed.");
            ORVEL_LOG("currentInstallation:%s", DescribeInstallation(service.CurrentInstallation()).c_str());
            return;
        }
        // Only the duplicate-value error has a remedy here; other failures are logged and the save
        // is given up.
        if (error.code != kBackendErrorDuplicateValue)
        {
            ORVEL_LOG("installation can't save:%s", error.message.c_str());
            return;
        }
        // The token is registered already: take that installation's identity and save over it.
        BackendInstallation found;
        BackendError queryError;
        if (!service.QueryFirstInstallation("deviceToken", service.CurrentInstallation().deviceToken, found, &queryError))
        {
            ORVEL_LOG("Can't get first object from Installation Class.");
            return;
        }
        // Only the identity is taken over. The osVersion and language set above stay in the
        // current installation and are what the second save sends.
        service.CurrentInstallation().objectId = found.objectId;
        BackendError saveError;
        // This save is not repeated: a second failure is only logged, so the handling cannot loop.
        if (service.Save(&saveError))
            ORVEL_LOG("currentInstallation:%s, insatll:%s", DescribeInstallation(service.CurrentInstallation()).c_str(),
                      DescribeInstallation(found).c_str());
        else
            ORVEL_LOG("CurrentInstallation can't save data:%s", saveError.message.c_str());
    });
}

void OrvelAppControllerServices::ApplicationDidReceiveRemoteNotification_iOS(const PropertyList& payload)
{
    SetBadgeToZero();
    // A host without this callback counts as inactive, so the push is treated as one the user
    // opened.
    const bool active = m_Host.isApplicationActive && m_Host.isApplicationActive();
    if (!active)
    {
        BackendService::Get().TrackAppOpenedWithRemoteNotificationPayload(payload);
        LaunchRichURL(payload);
        return;
    }
    // With the app in front, the push is neither tracked nor followed yet. It comes back as a
    // local notification, and opening that one does both.
    ApplicationScheduleNotification_iOS(payload, kForegroundPushDelaySeconds);
}

void OrvelAppControllerServices::ApplicationDidReceiveLocalNotification_iOS(const PropertyList& notification)
{
    SetBadgeToZero();
    // While the app is active the notification only resets the badge, so no web page pulls the
    // user out of the app.
    if (m_Host.isApplicationActive && m_Host.isApplicationActive())
        return;
    const PropertyList& userInfo = notification.Get(kLocalNotificationUserInfoKey);
    BackendService::Get().TrackAppOpenedWithRemoteNotificationPayload(userInfo);
    LaunchRichURL(userInfo);
}

void OrvelAppControllerServices::ApplicationScheduleNotification_iOS(const PropertyList& payload, int intervalSeconds)
{
    LocalNotification notification;
    notification.fireDate = GetServicesTimeNow() + intervalSeconds;
    notification.timeZone = DefaultTimeZoneName();
    notification.alertBody = payload.GetPath("aps.alert").AsString();
    notification.alertAction = GetMainBundle().LocalizedString("Launch", "");
    // The badge works as a mark rather than a count: a pushed value of 7 becomes 1, and zero
    // leaves the field at its default.
    if (payload.GetPath("aps.badge").AsInteger() != 0)
        notification.applicationIconBadgeNumber = 1;
    notification.soundName = "default";
    // The whole payload travels along, so the web view ID and links are still there for
    // LaunchRichURL when the user opens the notification.
    notification.userInfo = payload;
    LocalNotifications::Get().ScheduleLocalNotification(notification);
    ORVEL_LOG("Scheduled local notification at %s", FormatNotificationDate(notification.fireDate).c_str());
}

// Load must have run before this, since it registers the storyboard looked up here. A false result
// means the window was left untouched.
bool OrvelAppControllerServices::ShowGameUI_iOS(UIWindow* window)
{
    if (window == nullptr)
        return false;
    const std::shared_ptr<UIViewController> controller = InstantiateInitialViewController("Main");
    if (controller == nullptr)
    {
        // The app's screens come with their own storyboard; until one is registered the engine
        // view is the app's whole UI, which the log notes.
        const ConsoleTopicScope detail(kConsoleTopicDetail);
        ORVEL_ERROR("The storyboard \"Main\" is not registered: the app's screens are not shown over the engine view");
        return false;
    }
    window->SetRootViewController(controller);
    window->MakeKeyAndVisible();
    const std::shared_ptr<UIView> root = GetRootView();
    // Without an engine view the app's screens are shown alone, and the call still succeeds.
    if (root != nullptr)
    {
        const std::shared_ptr<UIView>& screens = controller->GetView();
        root->SetFrame(screens->GetFrame());
        screens->AddSubview(root);
        // The engine view is added to the screens' view and then moved behind its siblings, so the
        // app's controls are drawn over it.
        screens->SendSubviewToBack(root.get());
        // The app's screens take every touch; they find the engine view by its tag.
        root->SetUserInteractionEnabled(false);
        root->SetTag(kOrvelEngineViewTag);
    }
    return true;
}

std::shared_ptr<UIView> OrvelAppControllerServices::GetRootView() const
{
    return m_Host.getRootView ? m_Host.getRootView() : nullptr;
}
