/*
 * Drives the main screen: gestures, buttons, music events, alert answers and application
 * notifications come in, and text messages to the scripts and calls on the screen's host go out.
 * The function advance is the clock; it runs the periodic update, the delayed functions, the
 * camera permission answer and the view animations, so timed work stands still unless it is called
 * with a growing time. Saved settings are copied into members at load and again on return to the
 * foreground. The view has to load before it appears, and the music player may be absent.
 */
#include "App/Main/MainViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "App/Main/Localize.h"
#include "App/Main/MainButtons.h"
#include "App/Main/ScriptMessages.h"
#include "App/Main/SoundEffects.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "Classes/NativeMessages/NativeMessageQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Services/UsageReports.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/Authorization/UserAuthorization.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
// The receiver's names live outside the object, so ResetForTests, which replaces the object's
// members, leaves them as they are.
std::string s_MainReceiverObject;
std::string s_MainReceiverMethod;

constexpr double kMainUpdateInterval = 0.02;
constexpr double kMainButtonSoundInterval = 0.1;
// A balloon's fade or slide in ends at this alpha, and its way out starts from it, so the two meet
// without a jump.
constexpr float kMainFullOpacity = 0.99f;
// Sine and cosine of 45 degrees. A pan whose sine is larger than this in size lies nearer to the
// vertical axis than to the horizontal one.
constexpr double kMainSqrtHalf = 0.7071067811865476;
constexpr float kMainSongDelay = 2.0f;
constexpr float kMainSongSpeed = 1.0f / 60.0f;
constexpr int kMainMessagesKept = 64;
constexpr const char kMainCategory[] = "Main";

// The localized text of the main screen's category; the key itself when the table lacks it, so
// that an alert never shows an empty text.
std::string MainText(const char* key)
{
    const std::optional<std::string> text = CLocalize::stringForKey(key, kMainCategory);
    return text.has_value() && !text->empty() ? *text : std::string(key);
}

// The topic of a message for the summary: the text before ':' without the screen's prefix; the
// tool-bar items by their item.
std::string MainMessageTopic(const std::string& text)
{
    const size_t colon = text.find(':');
    // Without a colon find gives npos and substr takes the whole text.
    // "Main-view-Tap-Single:0.5,0.5" becomes "Main-view-Tap-Single" here and "Tap-Single" once the
    // prefix is gone.
    std::string topic = text.substr(0, colon);
    if (topic == "ToolBarItem" && colon != std::string::npos)
        return text.substr(colon + 1);
    constexpr std::string_view prefix = "Main-view-";
    if (topic.compare(0, prefix.size(), prefix) == 0)
        topic.erase(0, prefix.size());
    return topic;
}

// Gives a gesture's bit in the masks passed to enableGesture. Bit 0 belongs to the shake, which
// enableGesture reads by itself. Mask 6, for example, has bits 1 and 2 set: it allows single and
// double taps and turns off pinch, pan, long press and shake.
int GestureBit(MainGesture gesture)
{
    switch (gesture)
    {
    case MainGesture::kTapSingle: return 1;
    case MainGesture::kTapDouble: return 2;
    case MainGesture::kPinch: return 4;
    case MainGesture::kPan: return 5;
    case MainGesture::kLongPress: return 8;
    default: return -1; // the swipes are not masked
    }
}

// A cancelled or failed gesture is closed in the same way as an ended one, so the handlers also
// clear their state after an interruption.
bool IsFinishedState(int state) { return state == kMainGestureEnded || state == kMainGestureCancelled || state == kMainGestureFailed; }
} // namespace

// Kinds count from 1, hence the shift by one into the table. Kind 6 has an empty name because
// getDiscriptionTipsView puts up an alert for it and returns before a file is loaded. Numbers
// outside 1 to 6 give an empty name too.
const char* MainTipsFileName(int kind)
{
    static const char* const kTips[] = {"TipsShake", "Tips2Swipe", "TipsLongPressOut", "TipsLongPressIn", "TipsUnlockCharacter", ""};
    return kind >= 1 && kind <= 6 ? kTips[kind - 1] : "";
}

// Makes an alert's tag from its untranslated key, so alertClicked can work out the same number
// again whatever language the alert was shown in. Null and empty keys skip the loop and both give
// 2166136261 without its top bit, which is 18652613.
int MainAlertTag(const char* keyText)
{
    // FNV-1a over the key's bytes, kept positive: the same tag in every run.
    uint32_t hash = 2166136261u;
    for (const char* c = keyText; c != nullptr && *c != '\0'; ++c)
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    return static_cast<int>(hash & 0x7fffffffu);
}

const char* const CMainViewController::kRepeatButtonImages[3] = {"F_PLAY-RepeatNO", "F_PLAY-Repeat", "F_PLAY-Repeat1"};

CMainViewController::CMainViewController() = default;

CMainViewController& CMainViewController::sharedInstance()
{
    // Made at the first call and kept until the process ends, so the delayed functions and
    // notification observers that hold this pointer can outlast any one view.
    static CMainViewController instance;
    return instance;
}

void CMainViewController::ResetForTests()
{
    // The observers and the waiting request are given back first. The move below overwrites the
    // tokens and the pointer, after which they could no longer be released.
    unregisterForApplicationNotifications();
    if (m_CameraRequest != nullptr)
        m_CameraRequest->Release();
    CMainViewController fresh;
    *this = std::move(fresh);
    // The host is set to this object's own default, so that it cannot point into fresh, which ends
    // with this function.
    m_Host = &m_DefaultHost;
}

// ---- Messages ----

void CMainViewController::SetReceiver(const char* objectName, const char* methodName)
{
    s_MainReceiverObject = objectName != nullptr ? objectName : "";
    s_MainReceiverMethod = methodName != nullptr ? methodName : "";
}

const std::string& CMainViewController::receiverObject() { return s_MainReceiverObject; }
const std::string& CMainViewController::receiverMethod() { return s_MainReceiverMethod; }

void CMainViewController::sendMessage(const std::string& text)
{
    OrvelSendMessage(s_MainReceiverObject.c_str(), s_MainReceiverMethod.c_str(), text.c_str());
    ++m_MessagesSent;
    ++m_MessagesByTopic[MainMessageTopic(text)];
    m_LastMessages.push_back(text);
    // The kept texts are a short record beside the counts. The 65th message drops the oldest text,
    // while the total and the topic counts go on growing.
    if (m_LastMessages.size() > kMainMessagesKept)
        m_LastMessages.erase(m_LastMessages.begin());
    ORVEL_LOG("Main screen message: %s", text.c_str());
}

std::string CMainViewController::messageSummary() const
{
    // After one single tap the summary reads "1 message to the scripts (Tap-Single 1)". With no
    // messages the brackets are left out.
    std::string topics;
    for (const auto& [topic, count] : m_MessagesByTopic)
        topics += (topics.empty() ? "" : ", ") + topic + " " + std::to_string(count);
    std::string text = std::to_string(m_MessagesSent) + (m_MessagesSent == 1 ? " message" : " messages") + " to the scripts";
    return topics.empty() ? text : text + " (" + topics + ")";
}

void CMainViewController::SendUsageEvent(const char* category, const char* action, const char* label, int value)
{
    // Only once the user agreed: the app then made the default tracker.
    if (UsageReportTracker* tracker = UsageReports::Get().GetDefaultTracker())
        tracker->Send("event", {{"ec", category}, {"ea", action}, {"el", label}, {"ev", std::to_string(value)}});
}

void CMainViewController::SendScreenEvent(const char* screen)
{
    if (UsageReportTracker* tracker = UsageReports::Get().GetDefaultTracker())
        tracker->Send("screenview", {{"cd", screen}});
}

// ---- Host, life cycle and layout ----

void CMainViewController::setHost(CMainScreenHost* host) { m_Host = host != nullptr ? host : &m_DefaultHost; }

bool CMainViewController::is3_5InchScreen(float width, float height)
{
    // Sorting the sides first gives the same answer in both orientations. 320 x 480 passes and 320
    // x 568 does not; with any other shorter side the limit is 960, so 640 x 960 passes and 640 x
    // 1136 does not.
    const float shorter = std::min(width, height), longer = std::max(width, height);
    return shorter == 320.0f ? longer <= 480.0f : longer <= 960.0f;
}

// Copies the saved settings into members. A setting saved later has no effect on these copies
// until this runs again.
void CMainViewController::loadPreference()
{
    const CSaveData& data = CSaveData::sharedInstance();
    m_IsShowGenre = data.getSaveDataBoolForKey(kSaveDataViewGenreKey);
    m_IsCaptureInformation = data.getSaveDataBoolForKey(kSaveDataCaptureInformationKey);
    m_IsCaptureArtwork = data.getSaveDataBoolForKey(kSaveDataCaptureArtworkKey);
    m_IsMultiSelectionOfMusic = data.getSaveDataIntegerForKey(kSaveDataMusicSelectionKey) != 0;
}

void CMainViewController::enableView(UIView* view, bool enabled)
{
    if (view == nullptr)
        return;
    view->SetHidden(!enabled);
    view->SetUserInteractionEnabled(enabled);
}

// The mask states the whole set of controls, not a change to it: bit n shows and enables control
// n, and a clear bit hides it and stops its touches. Mask 5, binary 101, leaves controls 0 and 2
// on and the others off. Controls the layout did not supply are null and skipped by enableView.
void CMainViewController::enableButton(int mask)
{
    for (int bit = 0; bit < kMainControlCount; ++bit)
        enableView(m_Controls[bit], ((static_cast<unsigned>(mask) >> bit) & 1u) != 0);
}

void CMainViewController::hideView() { enableButton(kMainButtonMaskNone); }

void CMainViewController::viewDidLoad()
{
    m_ViewLoaded = true;
    // The rotation stays locked from here until the title sequence ends or viewWillAppear finds no
    // title to show.
    m_IsLockedRotation = true;
    m_Orientation = 1;
    CAudioManager::loadCache();
    const UIRect frame = m_MainView != nullptr ? m_MainView->GetFrame() : GetMainScreen().bounds;
    m_Is3_5Inch = is3_5InchScreen(frame.size.width, frame.size.height);
    m_IsShowTitle = true;
    loadPreference();
    loadRepeatButton();

    CSaveData& data = CSaveData::sharedInstance();
    // The done flag is saved only when the last tutorial page is tapped away, so an app closed
    // halfway through the introduction begins again at step 0.
    m_IsIntroduction = !data.getSaveDataBoolForKey(kSaveDataDoneIntroductionKey);
    hideView();
    if (m_IsIntroduction)
    {
        m_StepOfIntroduction = 0;
        if (m_MusicPlayer != nullptr)
            m_MusicPlayer->musicPlayer().stop();
        enableGesture(kMainGestureMaskIntroduction);
        enableButton(kMainButtonMaskNone);
    }
    else
    {
        enableGesture(kMainGestureMaskNormal);
        enableButton(kMainButtonMaskNormal);
        enableView(m_InformationButton, true);
    }
    // The song line starts from what is playing (nothing before the music starts).
    m_SongText = songLine(m_CurrentTitle, m_CurrentArtist, m_CurrentGenre, m_IsShowGenre);
    m_Host->setSongText(m_SongText);
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->setupCategory();
    ApplyIdleTimer();
    setGestureRecognizer();

    const std::string version = GetMainBundle().GetShortVersion();
    // At the first start of another version the saved news id goes back to 0. Saving the new
    // version along with it keeps this from happening again at the next start.
    if (version != data.getSaveDataStringForKey(kSaveDataNewsLastVersionKey))
    {
        data.setSaveData(std::string_view(version), kSaveDataNewsLastVersionKey);
        data.setSaveData(0, kSaveDataNewsReadIdKey);
    }
    ORVEL_LOG("%s, %f, %s", CEnvironment::platform().c_str(), CEnvironment::iOSVersion(), CEnvironment::cputype().c_str());
    // The camera saved by an earlier run is overwritten: a stage with a sequence camera begins on
    // 0, other stages on 1. viewWillAppear reads this key back, so it has to be written before
    // then.
    data.setSaveData(hasSequenceCamera() ? 0 : 1, kSaveDataCameraKey);
    // The capture object is the screen's: it previews on the screen and alerts through its host.
    m_ScreenCapture.setDelegate(this);
    m_ScreenCapture.showAlert = [this](const std::string& message, const std::string& button) {
        m_Host->showAlert(message, button, {}, MainAlertTag(message.c_str()));
    };
    // The capture object asks for the orientation at the moment it needs it, so it also sees
    // rotations that come after this set-up.
    m_ScreenCapture.interfaceOrientation = [this] { return m_Orientation; };
    storeDefaultPointPostButtons();
    m_LaunchWebPage.loadNotDisplayList();
}

void CMainViewController::viewWillAppear()
{
    SendScreenEvent("View will appear: Main");
    // The title sequence keeps the rotation locked until it ends; without one the screen unlocks.
    if (m_IsShowTitle)
        loadTitle();
    else if (!m_IsRedisplayConfirmation)
        unlockRotation();
    // No camera has this index. Forgetting the old one gets setupCameraButton past its test for an
    // unchanged index, so the buttons are laid out for the screen that is about to appear.
    m_CameraButtonIndex = -1;
    setupCameraButton(CSaveData::sharedInstance().getSaveDataIntegerForKey(kSaveDataCameraKey), false);
}

void CMainViewController::viewDidAppear()
{
    if (m_IsRedisplayConfirmation)
    {
        // The flag was set when the user left the data question to read the privacy policy. The
        // question is still unanswered then, so it is put again. Kind 6 has no balloon: asking
        // getDiscriptionTipsView for it is what shows the alert.
        m_IsRedisplayConfirmation = false;
        dispDiscriptionTips(6, true, 0);
    }
    startAnimation(kMainSongDelay, kMainSongSpeed);
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->handle_applicationDidBecomeActive();
    ApplyUpperBarTimeout();
    startUpdate();
}

void CMainViewController::viewWillDisappear()
{
    m_Host->resetUpperBarFrameCount();
    m_Host->showPanningView();
    // Updates rest while the screen is away; the next viewDidAppear starts them again.
    cancelUpdate();
    lockRotation();
}

void CMainViewController::ApplyUpperBarTimeout()
{
    // The factor matches the 50 updates a second that kMainUpdateInterval gives, so a saved 3
    // becomes a count of 150. The interval and this factor must be changed together.
    m_Host->setUpperBarTimeoutCount(CSaveData::sharedInstance().getSaveDataIntegerForKey(kSaveDataHideButtonsKey) * 50);
}

void CMainViewController::ApplyIdleTimer()
{
    // This can only switch the idle timer off. Going to the background switches it on again, which
    // is why the return to the foreground calls this once more.
    if (!CSaveData::sharedInstance().getSaveDataBoolForKey(kSaveDataAutoLockKey))
        m_Host->setIdleTimerDisabled(true);
}

void CMainViewController::startUpdate()
{
    m_Host->pairBars();
    m_Updating = true;
    // Counting from the present time means that updates missed while stopped are not made up for.
    m_NextUpdate = m_Now + kMainUpdateInterval;
}

void CMainViewController::cancelUpdate() { m_Updating = false; }

void CMainViewController::update()
{
    ++m_Updates;
    m_Host->updateBars();
    if (m_IsStartMain)
        checkUnreadableSong();
}

void CMainViewController::performAfterDelay(double delay, std::function<void()> function)
{
    // A negative delay counts as zero. Even then the function does not run inside this call but
    // when advance next goes through the list. The order number keeps functions with the same due
    // time in the order in which they were asked for.
    m_Delayed.push_back({m_Now + std::max(delay, 0.0), m_DelayedOrder++, std::move(function)});
}

void CMainViewController::advance(double now)
{
    // The clock never runs backwards: an earlier time gives a step of 0 and leaves the present
    // time as it was.
    const double delta = std::max(now - m_Now, 0.0);
    m_Now = std::max(now, m_Now);
    if (m_Updating)
    {
        // A frame longer than a few updates runs those few, not a burst.
        if (m_Now - m_NextUpdate > 5 * kMainUpdateInterval)
            m_NextUpdate = m_Now - 5 * kMainUpdateInterval;
        // The flag is tested at each turn because an update may lead to cancelUpdate. The tiny
        // margin absorbs the rounding that builds up from adding 0.02 again and again.
        while (m_Updating && m_NextUpdate <= m_Now + 1e-9)
        {
            m_NextUpdate += kMainUpdateInterval;
            update();
        }
    }
    if (m_ButtonTimerDue >= 0.0 && m_ButtonTimerDue <= m_Now + 1e-9)
    {
        m_ButtonTimerDue = -1.0;
        resetButtonFlag();
    }
    // Due performs in the order they fall due; one may schedule more (run on a later frame).
    std::vector<Delayed> due;
    for (auto it = m_Delayed.begin(); it != m_Delayed.end();)
        if (it->due <= m_Now + 1e-9)
        {
            // Due functions are taken out of the list before any of them runs. A function may call
            // performAfterDelay, and growing the list during this loop would break its iterator.
            due.push_back(std::move(*it));
            it = m_Delayed.erase(it);
        }
        else
            ++it;
    std::sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    // An animation a perform starts now begins at now: this frame's time is not its own.
    m_AdvancingPerforms = true;
    for (Delayed& perform : due)
        perform.function();
    m_AdvancingPerforms = false;
    if (m_CameraRequest != nullptr && m_CameraRequest->IsDone())
        FinishPermissionRequest();
    AdvanceAnimations(delta);
    AdvanceCaptureControls();
}

void CMainViewController::willAnimateRotationToInterfaceOrientation(int orientation)
{
    m_Orientation = orientation;
    // The camera itself does not change when the screen turns, so its index must be forgotten to
    // get the buttons laid out anew.
    m_CameraButtonIndex = -1;
    setupCameraButton(CSaveData::sharedInstance().getSaveDataIntegerForKey(kSaveDataCameraKey), true);
    m_Host->rotateBars(orientation);
    m_Host->setSongText(m_SongText);
    startAnimation(kMainSongDelay, kMainSongSpeed);
}

void CMainViewController::didRotateFromInterfaceOrientation() { m_Host->didRotateBars(); }

void CMainViewController::deviceRotated(int deviceOrientation)
{
    if (!isUseOrientation())
        return;
    // Device orientations 1, 3 and 4 send 0, 90 and 270 degrees. For any other value no angle is
    // sent.
    switch (deviceOrientation)
    {
    case 1: sendMessage(ScriptMessages::DeviceRotated(0)); break;
    case 3: sendMessage(ScriptMessages::DeviceRotated(90)); break;
    case 4: sendMessage(ScriptMessages::DeviceRotated(270)); break;
    default: break;
    }
}

void CMainViewController::applicationWillEnterForeground()
{
    disableProhibitCapture();
    setGestureRecognizer();
    // The settings are read before the song line is built, because informationViewWithTitle uses
    // the genre setting. In the other order the line would still follow the old setting.
    loadPreference();
    setRepeatButtonState();
    informationViewWithTitle(m_CurrentTitle, m_CurrentArtist, m_CurrentGenre);
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->handle_applicationWillEnterForeground();
    ApplyIdleTimer();
    ApplyUpperBarTimeout();
    sendMessage(ScriptMessages::kEnteredForeground);
    ORVEL_LOG("applicationWillEnterForeground");
}

void CMainViewController::applicationDidBecomeActive()
{
    ORVEL_LOG("applicationDidBecomeActive");
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->handle_applicationDidBecomeActive();
    if (!m_RequestWebViewID.empty())
        performAfterDelay(0.5, [this] { showLaunchWebView(); });
}

void CMainViewController::applicationDidEnterBackground()
{
    m_Host->setIdleTimerDisabled(false);
    // The cookies are saved here as well as at termination, since the system may end an app in the
    // background without telling it.
    m_LaunchWebPage.saveCookie();
}

void CMainViewController::applicationWillTerminate() { m_LaunchWebPage.saveCookie(); }

void CMainViewController::registerForApplicationNotifications(const ApplicationNotificationNames& names)
{
    // Dropping the former observers first means that registering twice does not run a handler
    // twice. Each observer holds this pointer, so the observers have to be removed before the
    // object goes away.
    unregisterForApplicationNotifications();
    ApplyIdleTimer();
    NotificationCenter& center = NotificationCenter::GetDefault();
    const auto observe = [&](const char* name, void (CMainViewController::*handler)()) {
        if (name != nullptr)
            m_NotificationTokens.push_back(center.AddObserver(name, nullptr, [this, handler](const Notification&) { (this->*handler)(); }));
    };
    observe(names.willEnterForeground, &CMainViewController::applicationWillEnterForeground);
    observe(names.didBecomeActive, &CMainViewController::applicationDidBecomeActive);
    observe(names.didEnterBackground, &CMainViewController::applicationDidEnterBackground);
    observe(names.willTerminate, &CMainViewController::applicationWillTerminate);
}

void CMainViewController::unregisterForApplicationNotifications()
{
    for (uint64_t token : m_NotificationTokens)
        NotificationCenter::GetDefault().RemoveObserver(token);
    m_NotificationTokens.clear();
}

// ---- Gestures ----

void CMainViewController::SetGestureEnabled(MainGesture gesture, bool enabled)
{
    // The flag is kept here besides being reported, because handleGesture tests it again and so
    // works without a callback.
    m_GestureEnabled[static_cast<int>(gesture)] = enabled;
    if (onRecognizerEnabled)
        onRecognizerEnabled(gesture, enabled);
}

void CMainViewController::enableGesture(int mask)
{
    const unsigned bits = static_cast<unsigned>(mask);
    m_IsGestureShakeEnable = (bits & 1u) != 0;
    for (int g = 0; g < static_cast<int>(MainGesture::kCount); ++g)
    {
        const int bit = GestureBit(static_cast<MainGesture>(g));
        if (bit >= 0)
            SetGestureEnabled(static_cast<MainGesture>(g), ((bits >> bit) & 1u) != 0);
    }
    // The swipes are not in the mask; they stay as the layout made them (on).
    SetGestureEnabled(MainGesture::kSwipeLeft, true);
    SetGestureEnabled(MainGesture::kSwipeRight, true);
}

void CMainViewController::setPanAndPinch(bool enabled)
{
    SetGestureEnabled(MainGesture::kPan, enabled);
    SetGestureEnabled(MainGesture::kPinch, enabled);
}

void CMainViewController::setGestureRecognizer()
{
    m_PanMinTouches = 1;
    m_PanMaxTouches = 2;
}

// Scales a touch to the range 0 to 1 and turns the y axis over, as views count downwards from the
// top. In a view of 320 x 480 the touch (80, 120) becomes (0.25, 0.75). A size of zero is replaced
// by 1 to avoid a division by zero.
UIPoint CMainViewController::Normalised(const UIPoint& point) const
{
    const UIRect bounds = m_MainView != nullptr ? m_MainView->GetBounds() : GetMainScreen().bounds;
    const float width = bounds.size.width > 0 ? bounds.size.width : 1.0f;
    const float height = bounds.size.height > 0 ? bounds.size.height : 1.0f;
    return {point.x / width, 1.0f - point.y / height};
}

bool CMainViewController::gestureRecognizerShouldReceiveTouch(MainGesture gesture, const UIView* touched)
{
    // While the capture controls stand open no gesture gets the touch, and a single tap outside
    // them closes them. The preview, any animated button and the screenshot button count as
    // inside. While the controls are still moving, the rules below apply instead.
    if (m_IsShownSaveOrPostButtons && !m_IsAnimateSaveOrPostButtons)
    {
        const bool ownControl = touched != nullptr && (touched == m_CaptureViews[kMainCapturePreview] ||
                                                       dynamic_cast<const CAnimationButton*>(touched) != nullptr ||
                                                       touched == m_Controls[kMainControlScreenshot]);
        if (gesture == MainGesture::kTapSingle && !ownControl)
            hideSaveOrPostButtons();
        return false;
    }
    // With a balloon or tutorial page open a touch on any view is accepted, so that a tap on the
    // balloon itself also reaches handleTapSingle and closes it.
    if (getShownDiscriptionTips() != kMainNoTipsShown || isShownDiscription1stPage() || isShownDiscription2ndPage() ||
        isShownDiscription3rdPage())
        return true;
    // Otherwise only a touch on the bare main view counts, which leaves the bars and buttons their
    // own touches.
    return touched != nullptr && touched == m_MainView.get() && touched->GetTag() != kMainViewIgnoredTagA &&
           touched->GetTag() != kMainViewIgnoredTagB;
}

void CMainViewController::handleGesture(MainGesture gesture, CMainGestureSample& sample)
{
    if (!isGestureEnabled(gesture))
        return;
    switch (gesture)
    {
    case MainGesture::kTapSingle: handleTapSingle(sample); break;
    case MainGesture::kTapDouble: handleTapDouble(sample); break;
    case MainGesture::kPinch: handlePinch(sample); break;
    case MainGesture::kPan:
    {
        // handlePan may write a new state into the sample: failed when the fingers move apart,
        // ended when a swipe is recognised. The second call then takes the branch for finished
        // states, which clears the swipe flags and sends the swipe. A sample that arrives already
        // finished keeps its state and is handled once.
        const int before = sample.state;
        handlePan(sample);
        // Putting the recogniser into the ended or failed state reports that state at once, as
        // the recogniser itself would.
        if (sample.state != before && IsFinishedState(sample.state))
            handlePan(sample);
        break;
    }
    case MainGesture::kLongPress: handleLongPress(sample); break;
    default: break; // the swipes do nothing: the two-finger swipe is recognised on the pan
    }
}

void CMainViewController::handleTapSingle(const CMainGestureSample& sample)
{
    if (sample.state != kMainGestureEnded)
        return;
    // A tap is used up by the first thing that wants it: an open balloon, then a tutorial page,
    // then bars that have left the screen. Only a tap that none of them takes goes to the scripts.
    const int tips = getShownDiscriptionTips();
    if (tips != kMainNoTipsShown)
    {
        // Kind 2 slides out to the right, while the other balloons fade.
        if (tips == 2)
            dispDiscriptionTips(2, false, 1);
        else if (tips != 6)
            dispDiscriptionTips(tips, false, 0);
        return;
    }
    if (isShownDiscription1stPage() || isShownDiscription2ndPage() || isShownDiscription3rdPage())
    {
        AdvanceIntroduction();
        return;
    }
    if (m_Host->upperBarIsOutOfScreen())
    {
        m_Host->showPanningView();
        return;
    }
    const UIPoint p = Normalised(sample.location);
    char text[96];
    std::snprintf(text, sizeof(text), "Main-view-Tap-Single:%f,%f", p.x, p.y);
    sendMessage(text);
}

void CMainViewController::handleTapDouble(const CMainGestureSample& sample)
{
    if (sample.state != kMainGestureEnded)
        return;
    const UIPoint p = Normalised(sample.location);
    char text[96];
    std::snprintf(text, sizeof(text), "Main-view-Tap-Double:%f,%f", p.x, p.y);
    sendMessage(text);
}

// Moving the view by hand leaves camera 0 for camera 1 in a stage with a sequence camera. Pinch
// and pan call this before they send their own message, so the scripts hear of the new camera
// before the movement. Once the index is 1, further calls do nothing.
void CMainViewController::AutomaticCameraCheck()
{
    if (hasSequenceCamera() && m_CameraButtonIndex == 0)
    {
        setupCameraButton(1, true);
        sendMessage(ScriptMessages::CameraButton(1));
    }
}

void CMainViewController::handlePinch(const CMainGestureSample& sample)
{
    if (m_IsSwipeRecognizing)
        return;
    if (IsFinishedState(sample.state))
    {
        // A recognised two-finger swipe sets this flag, since the same two fingers can also be
        // seen as a pinch. The end of that pinch clears the flag and sends nothing.
        if (m_IsProhibitPinch)
            m_IsProhibitPinch = false;
        else
            sendMessage(ScriptMessages::PinchEnd());
        return;
    }
    if (sample.state != kMainGestureBegan && sample.state != kMainGestureChanged)
        return;
    // Speeds below 0.5 in either direction are dropped before the camera check, so two fingers at
    // rest do not leave camera 0.
    if (m_IsProhibitPinch || std::fabs(sample.pinchVelocity) < 0.5f)
        return;
    AutomaticCameraCheck();
    sendMessage(ScriptMessages::Pinch(sample.state == kMainGestureBegan, sample.scale));
}

// Tells one-finger pans, two-finger pans and two-finger swipes apart. One finger pans from its
// first change. Two fingers are first tried as a swipe: if they move apart the gesture fails, a
// mostly vertical movement becomes a pan, and a fast sideways one becomes a swipe. A slow sideways
// movement stays undecided and sends nothing until a later change settles it.
void CMainViewController::handlePan(CMainGestureSample& sample)
{
    const UIPoint v = sample.velocity;
    if (IsFinishedState(sample.state))
    {
        // A swipe attempt that was never settled ends in silence: no pan message went out for it,
        // so no end message is due.
        if (m_IsSwipeRecognizing)
        {
            m_IsSwipeRecognizing = false;
            if (m_IsSwipeRecognized)
            {
                m_IsSwipeRecognized = false;
                m_IsProhibitPinch = true;
                sendMessage(ScriptMessages::Swipe(m_IsSwipeLeft, m_StartPanPoint[0].x, m_StartPanPoint[0].y));
            }
        }
        else
            sendMessage(ScriptMessages::PanEnd());
        m_IsFirstPan = false;
        return;
    }
    if (sample.touches < m_PanMinTouches || sample.touches > m_PanMaxTouches)
        return;
    if (sample.state == kMainGestureBegan)
    {
        // The starting points of both fingers are kept, because the test for fingers moving apart
        // measures from them.
        if (sample.touches == 2)
        {
            m_StartPanPoint[0] = sample.touch[0];
            m_StartPanPoint[1] = sample.touch[1];
            m_IsSwipeRecognizing = true;
            m_IsSwipeRecognized = false;
        }
        m_IsFirstPan = true;
        return;
    }
    if (sample.state != kMainGestureChanged)
        return;
    const char* prefix = "";
    if (m_IsFirstPan)
    {
        // Only the direction of the velocity matters here. A velocity of (-400, 100) has a sine of
        // about 0.24 and a cosine of about -0.97, so it is horizontal and points left. A velocity
        // of zero gives the angle 0, which counts as horizontal and to the right.
        const float theta = static_cast<float>(std::atan2(static_cast<double>(v.y), static_cast<double>(v.x)));
        const float s = std::sin(theta), c = std::cos(theta);
        const bool vertical = std::fabs(static_cast<double>(s)) > kMainSqrtHalf;
        if (!vertical && std::fabs(static_cast<double>(c)) > kMainSqrtHalf)
            m_IsSwipeLeft = c < 0;
        if (m_IsSwipeRecognizing)
        {
            if (sample.touches != 2)
                return;
            const UIPoint d0{sample.touch[0].x - m_StartPanPoint[0].x, sample.touch[0].y - m_StartPanPoint[0].y};
            const UIPoint d1{sample.touch[1].x - m_StartPanPoint[1].x, sample.touch[1].y - m_StartPanPoint[1].y};
            const double moved0 = static_cast<double>(d0.x) * d0.x + static_cast<double>(d0.y) * d0.y;
            const double moved1 = static_cast<double>(d1.x) * d1.x + static_cast<double>(d1.y) * d1.y;
            const double dot = static_cast<double>(d0.x) * d1.x + static_cast<double>(d0.y) * d1.y;
            // A negative dot product means that the two fingers' paths differ by more than 90
            // degrees. Paths of (-10, 0) and (8, 0) give -80. The product is zero if either finger
            // has not moved, and the gesture goes on.
            if ((moved0 > 0 || moved1 > 0) && dot < 0)
            {
                sample.state = kMainGestureFailed; // the fingers move apart: a pinch, not a swipe
                return;
            }
            if (vertical)
                m_IsSwipeRecognizing = false; // an ordinary pan from the next change
            else if (static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y > 100000.0)
            {
                m_IsSwipeRecognized = true;
                sample.state = kMainGestureEnded;
            }
            return;
        }
        m_IsFirstPan = false;
        prefix = "Start";
    }
    // Reached only by real pans: a swipe attempt has returned above, so it does not change the
    // camera.
    AutomaticCameraCheck();
    sendMessage(ScriptMessages::Pan(prefix[0] != '\0', v.x, v.y, sample.touches));
}

void CMainViewController::handleLongPress(const CMainGestureSample& sample)
{
    if (IsFinishedState(sample.state))
    {
        sendMessage(ScriptMessages::LongPressEnd());
        return;
    }
    // Changes with more or fewer fingers than the recogniser asks for are skipped, but the end
    // above is sent whatever their number.
    if (sample.touches != sample.requiredTouches)
        return;
    const UIRect bounds = m_MainView != nullptr ? m_MainView->GetBounds() : GetMainScreen().bounds;
    // The position is handed over in view units together with the view's size, not scaled
    // beforehand as for the taps.
    sendMessage(ScriptMessages::LongPress(sample.state == kMainGestureBegan, sample.location.x, sample.location.y, bounds.size.width,
                                          bounds.size.height));
}

void CMainViewController::motionBegan(int subtype)
{
    // Subtype 1 is UIKit's shake motion; other motions are ignored.
    if (m_IsGestureShakeEnable && subtype == 1)
        sendMessage(ScriptMessages::kShakeBegan);
}

void CMainViewController::motionEnded(int subtype)
{
    if (m_IsGestureShakeEnable && subtype == 1)
        sendMessage(ScriptMessages::kShakeEnded);
}

// ---- Music transport and song information ----

void CMainViewController::setMusicPlayer(CMusicPlayer* player)
{
    // The former player must let go of this delegate, or it would go on reporting to the screen.
    // The pointer is only kept, not owned, so null has to be set before the player goes away.
    if (m_MusicPlayer != nullptr && m_MusicPlayer != player)
        m_MusicPlayer->setDelegate(nullptr);
    m_MusicPlayer = player;
    if (player != nullptr)
        player->setDelegate(this);
}

void CMainViewController::playButtonSE()
{
    // Each press moves the timer to 0.1 s from now, and advance calls resetButtonFlag only once
    // that time has passed without a press. Presses at 0, 0.08 and 0.16 s therefore make one
    // sound.
    if (!m_IsPlayButtonSE)
        CAudioManager::playSoundCache("enter");
    m_IsPlayButtonSE = true;
    m_ButtonTimerDue = m_Now + kMainButtonSoundInterval;
}

void CMainViewController::rewindMusic()
{
    playButtonSE();
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->rewindMusic();
}

void CMainViewController::playOrPauseMusic()
{
    playButtonSE();
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->playOrPauseMusic();
}

void CMainViewController::forwardMusic()
{
    playButtonSE();
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->fastForwardMusic();
}

void CMainViewController::repeatButton()
{
    CAudioManager::playSoundCache("enter");
    int mode = -1;
    // The button goes round from none to all, to one and back to none. The state moves on even
    // without a player; only the player's own mode is then left out.
    switch (m_RepeatButtonState)
    {
    case 0: m_RepeatButtonState = 1, mode = LibraryPlayer::kRepeatAll; break;
    case 1: m_RepeatButtonState = 2, mode = LibraryPlayer::kRepeatOne; break;
    case 2: m_RepeatButtonState = 0, mode = LibraryPlayer::kRepeatNone; break;
    default: break; // a state outside the three is kept and the mode left alone
    }
    if (mode >= 0 && m_MusicPlayer != nullptr)
        m_MusicPlayer->musicPlayer().setRepeatMode(mode);
    m_Host->setRepeatButtonImageState(m_RepeatButtonState);
}

void CMainViewController::setRepeatButtonState()
{
    if (m_MusicPlayer == nullptr)
        return;
    // The reverse of repeatButton: the state is taken from the player, whose mode may differ from
    // what the button last showed. A mode outside the three leaves the button unchanged.
    switch (m_MusicPlayer->musicPlayer().repeatMode())
    {
    case LibraryPlayer::kRepeatNone: m_RepeatButtonState = 0; break;
    case LibraryPlayer::kRepeatAll: m_RepeatButtonState = 1; break;
    case LibraryPlayer::kRepeatOne: m_RepeatButtonState = 2; break;
    default: return;
    }
    m_Host->setRepeatButtonImageState(m_RepeatButtonState);
}

void CMainViewController::artworkButton()
{
    CAudioManager::playSound("advance");
    // Opened through the main queue: the action returns before the picker shows.
    performAfterDelay(0.0, [this] { openMediaPicker(); });
}

void CMainViewController::openMediaPicker()
{
    // The flag pairs each pause of the engine with one resume: opening twice pauses once, and
    // closing without an open picker does nothing.
    if (m_PickerShown)
        return;
    std::vector<std::shared_ptr<MediaItem>> songs;
    if (m_MusicPlayer != nullptr)
    {
        if (SongPlayer* song = m_MusicPlayer->audioPlayer())
            song->stop();
        songs = m_MusicPlayer->library().songsQuery();
    }
    m_Host->pauseEngine(true);
    m_PickerShown = true;
    m_Host->presentMusicPicker(songs, m_IsMultiSelectionOfMusic);
}

bool CMainViewController::closeMediaPicker()
{
    if (!m_PickerShown)
        return false;
    m_Host->pauseEngine(false);
    m_Host->dismissMusicPicker();
    m_PickerShown = false;
    return true;
}

void CMainViewController::mediaPickerDidPickMediaItems(std::vector<std::shared_ptr<MediaItem>> items)
{
    // A choice reported after the picker has closed is dropped. Otherwise the engine is running
    // again before the queue changes.
    if (!closeMediaPicker())
        return;
    // Null entries go first, so a choice made up of nothing else counts as empty below.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    // Nothing picked (an empty library) leaves the queue as it is.
    if (!items.empty() && m_MusicPlayer != nullptr)
        m_MusicPlayer->setQueueWithItemCollection(std::move(items));
}

std::string CMainViewController::songLine(const std::string& title, const std::string& artist, const std::string& genre, bool showGenre)
{
    std::string line;
    for (const std::string* part : {&title, &artist})
        if (!part->empty())
            line += *part + "/";
    if (showGenre && !genre.empty())
        line += genre + "/";
    // Each part brings its own slash, and the last one is surplus. "A" and "B" give "A/B/" and
    // then "A/B"; an empty title gives just "B". With all parts empty there is nothing to remove.
    if (!line.empty())
        line.pop_back();
    return line;
}

void CMainViewController::informationViewWithTitle(const std::string& title, const std::string& artist, const std::string& genre)
{
    m_SongText = songLine(title, artist, genre, m_IsShowGenre);
    m_Host->setSongText(m_SongText);
    startAnimation(kMainSongDelay, kMainSongSpeed);
}

void CMainViewController::startAnimation(float delay, float speed)
{
    const float offset = m_Host->songTextOffset();
    // The speed is in seconds per unit of offset, so text already moved along gets a longer first
    // time. With a delay of 2, a speed of 1/60 and an offset of 120 the first value is 2 + 2 = 4
    // seconds.
    m_Host->startSongAnimation(delay + speed * offset, delay, speed);
}

void CMainViewController::setInformationViewWithItem(const MediaItem* item)
{
    // The three texts are kept so that the line can be built again after the genre setting
    // changes. A null item clears them and with them the line.
    m_CurrentTitle = item != nullptr ? item->title : std::string();
    m_CurrentArtist = item != nullptr ? item->artist : std::string();
    m_CurrentGenre = item != nullptr ? item->genre : std::string();
    informationViewWithTitle(m_CurrentTitle, m_CurrentArtist, m_CurrentGenre);
}

void CMainViewController::changePlaybackState(int state)
{
    // On the first introduction page, step 0, the play button does not follow the player.
    if (m_IsIntroduction && m_StepOfIntroduction < 1)
        return;
    if (state == LibraryPlayer::kPlaying)
        m_PlayButtonSelected = true;
    else if (state == LibraryPlayer::kStopped || state == LibraryPlayer::kPaused)
        m_PlayButtonSelected = false;
    else
        return;
    m_Host->setPlayButtonSelected(m_PlayButtonSelected);
}

void CMainViewController::startMusic(bool change)
{
    if (change)
    {
        sendMessage(ScriptMessages::kChangeMusic);
        ORVEL_LOG("Change Music");
    }
    else
    {
        sendMessage(ScriptMessages::kStartMusic);
        ORVEL_LOG("Start Music");
    }
}

void CMainViewController::checkUnreadableSong()
{
    if (m_MusicPlayer == nullptr)
        return;
    const bool cant = m_MusicPlayer->cantGetAssetURL();
    // The alert is due when a song turns unreadable or when another unreadable song follows, told
    // apart by its id. Without this test the same song would ask for the alert at each update.
    if (cant && (!m_LastCantGetAssetURL || m_MusicPlayer->persistentID() != m_LastPersistentID))
    {
        showProtectionAlert();
        m_LastPersistentID = m_MusicPlayer->persistentID();
    }
    m_LastCantGetAssetURL = cant;
}

void CMainViewController::showProtectionAlert()
{
    // Only one such alert is up at a time; the flag falls when alertClicked receives its answer.
    if (m_IsShowAlertProtection)
        return;
    SendUsageEvent("Main", "Warning", "Show Copyright Protection Alert", 1);
    m_IsShowAlertProtection = true;
    ++m_ProtectionAlerts;
    m_Host->showAlert(MainText("Copyright protection"), MainText("Copyright protection close"), {MainText("Copyright protection FAQ")},
                      MainAlertTag("Copyright protection"));
}

void CMainViewController::alertClicked(int tag, int buttonIndex)
{
    if (tag == MainAlertTag("Copyright protection"))
    {
        ORVEL_LOG("%d", buttonIndex);
        if (buttonIndex != 0)
            performAfterDelay(0.5, [this] { m_Host->openFAQ(); });
        m_IsShowAlertProtection = false;
    }
    else if (tag == MainAlertTag("Confirm to provide data"))
    {
        // The indices follow showConfirmationAlert: 0 is the closing button that refuses, 1 the
        // link and 2 the permission. Reading the policy is no answer, so nothing is saved, and the
        // flag makes viewDidAppear ask again.
        if (buttonIndex == 1)
        {
            performAfterDelay(0.7, [this] { showPrivacyPolicy(); });
            m_IsRedisplayConfirmation = true;
            return;
        }
        if (buttonIndex != 0 && buttonIndex != 2)
            return;
        CSaveData& data = CSaveData::sharedInstance();
        // Only button 2 saves a true permission, but both answers mark the question as done. The
        // usage reports start after the permission has been saved, and not at all after a refusal.
        data.setSaveData(buttonIndex == 2, kSaveDataProvideInformationKey);
        data.setSaveData(true, kSaveDataDoneConfirmationKey);
        performAfterDelay(0.5, [this] { sendMessage(ScriptMessages::kConfirmationViewDone); });
        if (buttonIndex == 2)
            m_Host->startUsageReports();
    }
}

int32_t CMainViewController::readItem(float** spectrum) { return m_MusicPlayer != nullptr ? m_MusicPlayer->readItem(spectrum) : 0; }

int32_t CMainViewController::playbackState() const
{
    if (m_MusicPlayer == nullptr)
        return 0;
    // Player type 1 is asked through its song player, which may be missing, and type 0 through the
    // music player itself. No player or another type counts as not playing.
    switch (m_MusicPlayer->playerType())
    {
    case 1: return m_MusicPlayer->audioPlayer() != nullptr && m_MusicPlayer->audioPlayer()->isPlaying() ? 1 : 0;
    case 0: return m_MusicPlayer->isAudioPlaying() ? 1 : 0;
    default: return 0;
    }
}

void CMainViewController::stopMusic()
{
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->musicPlayer().stop();
}

void CMainViewController::playMusic()
{
    if (m_MusicPlayer != nullptr)
        m_MusicPlayer->playMusic();
}

// ---- Introduction, tutorial pages and tips ----

bool CMainViewController::IsTutorialPageShown(int page) const
{
    return m_MainView != nullptr && m_MainView->ViewWithTag(kTutorialPageTag) != nullptr && m_CurrentDiscriptionPage == page;
}

void CMainViewController::showDiscription(int page)
{
    if (page < 0 || page > 2 || m_MainView == nullptr)
        return;
    // Pages count from 0 and file names from 1: page 1 loads "Tutorial002", or "Tutorial002_i4S"
    // on a 3.5-inch screen.
    std::string name = "Tutorial00" + std::to_string(page + 1);
    if (m_Is3_5Inch)
        name += "_i4S";
    std::shared_ptr<UIView> view = m_Host->loadInterfaceFile(name);
    if (view == nullptr)
    {
        ORVEL_ERROR("The tutorial page \"%s\" is missing; it is not shown", name.c_str());
        return;
    }
    view->SetTag(kTutorialPageTag);
    m_MainView->AddSubview(view);
    m_MainView->BringSubviewToFront(view.get());
    m_CurrentDiscriptionPage = page;
    const UIRect main = m_MainView->GetBounds();
    view->SetCenter({main.origin.x + main.size.width / 2, main.origin.y + main.size.height / 2});
    UIView* panel = view->ViewWithTag(kTutorialPanelTag);
    if (panel == nullptr || panel == view.get())
        return;
    UIRect frame = panel->GetFrame();
    // The panel starts just above the page's top edge and slides down to the middle. A page
    // without a separate panel has already been shown in place and left above.
    frame.origin.y = -frame.size.height;
    panel->SetFrame(frame);
    const UIRect bounds = view->GetBounds();
    Animation slide;
    slide.view = panel->shared_from_this();
    slide.duration = 0.5;
    // AdvanceAnimations sets the alpha at each step, so a pure movement must name the present
    // alpha at both ends to leave it unchanged.
    slide.alphaFrom = slide.alphaTo = panel->GetAlpha();
    slide.moves = true;
    slide.centerFrom = panel->GetCenter();
    slide.centerTo = {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    Animate(std::move(slide));
}

void CMainViewController::hideTutorial()
{
    if (m_MainView == nullptr)
        return;
    UIView* page = m_MainView->ViewWithTag(kTutorialPageTag);
    if (page == nullptr)
        return;
    // Clearing the tag at once makes this page invisible to ViewWithTag. AdvanceIntroduction can
    // then add the next page under the same tag while this one is still sliding out.
    page->SetTag(0);
    std::shared_ptr<UIView> kept = page->shared_from_this();
    UIView* panel = page->ViewWithTag(kTutorialPanelTag);
    if (panel == nullptr || panel == page)
    {
        page->RemoveFromSuperview();
        return;
    }
    UIRect frame = panel->GetFrame();
    Animation slide;
    slide.view = panel->shared_from_this();
    slide.duration = 0.5;
    slide.alphaFrom = slide.alphaTo = panel->GetAlpha();
    slide.moves = true;
    slide.centerFrom = panel->GetCenter();
    // This is the centre of a panel lying just above the top edge: a height of 400 gives -200,
    // which puts the panel's lower edge at 0.
    slide.centerTo = {slide.centerFrom.x, -frame.size.height + frame.size.height / 2};
    // The captured pointer keeps the page alive until the slide is over and it can be removed.
    slide.done = [kept] { kept->RemoveFromSuperview(); };
    Animate(std::move(slide));
}

void CMainViewController::AdvanceIntroduction()
{
    // The first two pages lead on to the next one. The last page falls through, turns on the
    // normal controls and gestures, and saves the introduction as done.
    if (isShownDiscription1stPage() || isShownDiscription2ndPage())
    {
        const int next = m_CurrentDiscriptionPage + 1;
        hideTutorial();
        m_StepOfIntroduction = next;
        showDiscription(next);
        return;
    }
    hideTutorial();
    enableView(m_InformationButton, true);
    enableButton(kMainButtonMaskNormal);
    enableGesture(kMainGestureMaskNormal);
    CSaveData& data = CSaveData::sharedInstance();
    data.setSaveData(true, kSaveDataDoneIntroductionKey);
    m_IsIntroduction = false;
    sendMessage(ScriptMessages::kIntroductionSetTrigger);
    completeAppearance(1.5);
    // From now on the periodic update also watches for songs that cannot be read.
    m_IsStartMain = true;
    m_CameraButtonIndex = -1;
    setupCameraButton(data.getSaveDataIntegerForKey(kSaveDataCameraKey), false);
}

// Returns the balloon of a kind and loads it when the present one has another tag. A new balloon
// comes centred and hidden, which dispDiscriptionTips needs in order to see that it still has to
// be shown. Kind 6 shows the data question as an alert instead and returns null, as do unknown
// kinds and files that cannot be loaded.
UIView* CMainViewController::getDiscriptionTipsView(int kind)
{
    if (m_DiscriptionTipsView != nullptr && m_DiscriptionTipsView->GetTag() == kind)
        return m_DiscriptionTipsView.get();
    if (kind < 1 || kind > 6)
        return nullptr;
    if (kind == 6)
    {
        showConfirmationAlert();
        m_DiscriptionTipsView.reset();
        return nullptr;
    }
    std::shared_ptr<UIView> view = m_Host->loadInterfaceFile(MainTipsFileName(kind));
    if (view == nullptr)
        return nullptr;
    // The former balloon leaves the reference but stays in the main view as it was.
    m_DiscriptionTipsView = view;
    view->SetHidden(true);
    if (m_MainView != nullptr)
    {
        const UIRect main = m_MainView->GetBounds();
        view->SetCenter({main.origin.x + main.size.width / 2, main.origin.y + main.size.height / 2});
    }
    view->SetTag(kind);
    if (m_MainView != nullptr)
        m_MainView->AddSubview(view);
    return view.get();
}

int CMainViewController::getShownDiscriptionTips() const
{
    return m_DiscriptionTipsView != nullptr && !m_DiscriptionTipsView->IsHidden() ? m_DiscriptionTipsView->GetTag() : kMainNoTipsShown;
}

void CMainViewController::dispDiscriptionTips(int kind, bool visible, int transition)
{
    UIView* view = getDiscriptionTipsView(kind);
    const bool hidden = view != nullptr && view->IsHidden();
    // Equal values mean that there is work to do: a hidden balloon is to be shown, or a shown one
    // is to be hidden.
    if (visible != hidden)
        return; // already in the wanted state (a missing balloon counts as shown)
    // Still needed, because hiding a balloon that does not exist passes the test above.
    if (view == nullptr)
        return;
    switch (transition)
    {
    case 0: viewFadeAnimation(view, visible); break;
    case 1: viewTranslateAnimation(view, visible, true); break;
    case 2: viewTranslateAnimation(view, visible, false); break;
    default: break;
    }
}

void CMainViewController::viewFadeAnimation(UIView* view, bool show)
{
    if (view == nullptr)
        return;
    // The view has to be unhidden in both directions, since the alpha does the fading. A balloon
    // on its way out therefore still counts as shown until the fade ends and hides it.
    view->SetHidden(false);
    Animation fade;
    fade.view = view->shared_from_this();
    fade.alphaFrom = show ? 0.0f : kMainFullOpacity;
    fade.alphaTo = show ? kMainFullOpacity : 0.0f;
    fade.duration = show ? 0.5 : 0.7;
    view->SetAlpha(fade.alphaFrom);
    if (!show)
    {
        UIView* faded = view;
        fade.done = [faded] { faded->SetHidden(true); };
    }
    Animate(std::move(fade));
}

void CMainViewController::viewTranslateAnimation(UIView* view, bool show, bool toRight)
{
    if (view == nullptr)
        return;
    view->SetHidden(false);
    const UIPoint c = view->GetCenter();
    const UIRect main = m_MainView != nullptr ? m_MainView->GetFrame() : GetMainScreen().bounds;
    const float w = view->GetBounds().size.width / 2;
    // Centres at which the balloon lies just outside the main view. With a main view 320 wide at x
    // 0 and a balloon 200 wide, w is 100, left is -100 and right is 420.
    const float left = main.origin.x - w, right = main.origin.x + main.size.width + w;
    Animation slide;
    slide.view = view->shared_from_this();
    slide.moves = true;
    if (show)
    {
        slide.centerFrom = {toRight ? left : right, c.y};
        slide.centerTo = c;
        slide.alphaFrom = 0.0f;
        slide.alphaTo = kMainFullOpacity;
        slide.duration = 0.5;
    }
    else
    {
        slide.centerFrom = c;
        slide.centerTo = {toRight ? right : left, c.y};
        slide.alphaFrom = kMainFullOpacity;
        slide.alphaTo = 0.0f;
        slide.duration = 0.7;
        UIView* slid = view;
        // The centre is put back once the view is hidden, because the next show takes the present
        // centre as its target. Without this the balloon would slide to a place off the screen.
        slide.done = [slid, c] {
            slid->SetHidden(true);
            slid->SetCenter(c);
        };
    }
    view->SetCenter(slide.centerFrom);
    view->SetAlpha(slide.alphaFrom);
    Animate(std::move(slide));
}

void CMainViewController::Animate(Animation animation)
{
    // A new animation of a view replaces the one running on it (which is finished first).
    for (auto it = m_Animations.begin(); it != m_Animations.end(); ++it)
        if (it->view == animation.view)
        {
            // The former animation is moved out and erased before its end function runs, since
            // that function may change the list of animations.
            Animation former = std::move(*it);
            m_Animations.erase(it);
            if (former.done)
                former.done();
            break;
        }
    animation.startsNextFrame = m_AdvancingPerforms;
    m_Animations.push_back(std::move(animation));
}

void CMainViewController::AdvanceAnimations(double seconds)
{
    if (m_Animations.empty())
        return;
    // End functions are collected and run after the loop. They may start new animations, which
    // would change the list while it is being walked.
    std::vector<std::function<void()>> finished;
    for (auto it = m_Animations.begin(); it != m_Animations.end();)
    {
        if (it->startsNextFrame)
        {
            it->startsNextFrame = false;
            ++it;
            continue;
        }
        it->elapsed += seconds;
        // The fraction stops at 1, so a long frame does not carry the view past its end. A
        // duration of zero finishes at the first step.
        const double t = it->duration > 0 ? std::min(it->elapsed / it->duration, 1.0) : 1.0;
        const float f = static_cast<float>(t);
        it->view->SetAlpha(it->alphaFrom + (it->alphaTo - it->alphaFrom) * f);
        if (!it->keyPositions.empty())
        {
            // Eased out over the whole animation, then linear between the key frames around it.
            const double eased = 1.0 - (1.0 - t) * (1.0 - t);
            const std::vector<UIPoint>& at = it->keyPositions;
            const std::vector<double>& times = it->keyTimes;
            size_t k = 0;
            // Finds the pair of key frames around the eased time. The search stops at the last
            // pair at the latest, so k + 1 stays within the positions.
            while (k + 2 < at.size() && k + 1 < times.size() && eased > times[k + 1])
                ++k;
            // The last position is the default, so the view lands exactly on it at the end, or
            // when key times are missing.
            UIPoint center = at.back();
            if (k + 1 < at.size() && k + 1 < times.size() && eased < 1.0)
            {
                const double span = times[k + 1] - times[k];
                const float u = static_cast<float>(span > 0.0 ? std::clamp((eased - times[k]) / span, 0.0, 1.0) : 1.0);
                center = {at[k].x + (at[k + 1].x - at[k].x) * u, at[k].y + (at[k + 1].y - at[k].y) * u};
            }
            it->view->SetCenter(center);
        }
        else if (it->moves)
            it->view->SetCenter({it->centerFrom.x + (it->centerTo.x - it->centerFrom.x) * f,
                                 it->centerFrom.y + (it->centerTo.y - it->centerFrom.y) * f});
        if (t >= 1.0)
        {
            if (it->done)
                finished.push_back(std::move(it->done));
            it = m_Animations.erase(it);
        }
        else
            ++it;
    }
    for (auto& done : finished)
        done();
}

void CMainViewController::showConfirmationAlert()
{
    m_Host->showAlert(MainText("Confirm to provide data"), MainText("Confirm to provide data prohibit"),
                      {MainText("Confirm to provide data link"), MainText("Confirm to provide data permit")},
                      MainAlertTag("Confirm to provide data"));
}

void CMainViewController::completeAppearance(double delay)
{
    // The launch pages are scheduled once; later calls do nothing, whatever their delay.
    if (m_AppearanceCompleted)
        return;
    m_AppearanceCompleted = true;
    ++m_LaunchPagesScheduled;
    performAfterDelay(delay, [this] { showLaunchWebView(); });
}

// ---- Camera button and permission ----

bool CMainViewController::hasSequenceCamera() const
{
    return CResources00Accessor::sharedInstance().stageIntegerForKey(CSaveData::sharedInstance().currentStageName(), "HasSequenceCamera") != 0;
}

bool CMainViewController::isUseSystemShutterSound() const
{
    return CResources00Accessor::sharedInstance().stageIntegerForKey(CSaveData::sharedInstance().currentStageName(), "IsUseSystemShutter") != 0;
}

bool CMainViewController::isUseOrientation() const
{
    return CResources00Accessor::sharedInstance().stageIntegerForKey(CSaveData::sharedInstance().currentStageName(), "IsUseOrientation") != 0;
}

void CMainViewController::setupCameraButton(int index, bool animate)
{
    const bool sequence = hasSequenceCamera();
    // A stage without a sequence camera has only index 1, whatever was saved or asked for. The
    // correction comes before the comparison and the saving, so both work with the index really
    // used.
    if (!sequence)
        index = 1;
    if (index == m_CameraButtonIndex)
        return;
    CSaveData::sharedInstance().setSaveData(index, kSaveDataCameraKey);
    m_CameraButtonIndex = index;
    m_Host->layoutCameraButtons(index, sequence, animate);
}

void CMainViewController::onCameraButton()
{
    CAudioManager::playSound("camera_button");
    setupCameraButton(0, true);
    sendMessage(ScriptMessages::CameraButton(0));
    SendUsageEvent("Main", "Tap Button", "Change View of Camera", 1);
}

// Gives 3 when access is granted, 2 after a refused request and 0 while undecided. The refusal is
// remembered only in the shared object, so a new run reports 0 until a request is refused again.
int CMainViewController::authorizationStatusForCameraDevice()
{
    if (GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationWebCam))
        return 3;
    return sharedInstance().m_CameraRequestRefused ? 2 : 0;
}

void CMainViewController::requestAccessForCameraDevice()
{
    // Callers can watch this flag: it is cleared before the request and set by
    // FinishPermissionRequest when the answer is in.
    m_IsDoneRequestAccessForCameraDevice = false;
    if (m_CameraRequest != nullptr)
        return; // the request made before is still waiting; its answer sets the flags
    m_CameraRequest = GetUserAuthorizationManager().RequestUserAuthorization(kUserAuthorizationWebCam);
    // The answer, given or not yet, is taken on the next turn of the main loop (advance).
}

void CMainViewController::FinishPermissionRequest()
{
    const bool granted = GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationWebCam);
    ORVEL_LOG("_isGrantedCameraDevice: %d", granted ? 1 : 0);
    m_IsGrantedCameraDevice = granted;
    m_IsDoneRequestAccessForCameraDevice = true;
    m_CameraRequestRefused = !granted;
    // The request is given back once its answer has been read, and the null pointer lets
    // requestAccessForCameraDevice make a new one.
    m_CameraRequest->Release();
    m_CameraRequest = nullptr;
}

void CMainViewController::showAskPermissionForCameraDevice()
{
    m_Host->showAlert(MainText("Ask Permission For Camera Device"), MainText("OK"), {}, MainAlertTag("Ask Permission For Camera Device"));
}

// ---- The screen-capture request ----

bool CMainViewController::isScreenShot()
{
    // Reading the request also clears it, so one request gives one capture and the next call
    // returns false until another is made.
    const bool requested = m_ScreenShotRequested;
    m_ScreenShotRequested = false;
    return requested;
}
