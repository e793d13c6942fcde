#pragma once
// CMainViewController: the main screen over the rendered scene, one instance for the process
// (sharedInstance). It holds the receiver of the messages to the scripts and sends them
// (sendMessage), reaches the music player it is given, turns gestures and shakes into messages,
// drives the music transport and the song line, the introduction's tutorial pages, the tips
// balloons and the data-provision question, the camera button and the camera permission, and
// answers the application's state changes.
//
// What the screen shows is reached through its host (CMainScreenHost): the tool bars, the song
// label, alerts, interface files, the music picker, the launch and help pages. The default host
// draws nothing and keeps what it was told (a headless run, the tests); the shell's host puts the
// screen's views on the kit. Views the screen finds by role (the controls of the button mask, the
// main view) are the kit's UIView.
//
// Gestures arrive as samples (CMainGestureSample: the recogniser's state, location, velocity,
// touches, scale) through handleGesture, which the recognisers of the layout call; a recogniser
// the masks switched off delivers nothing.
//
// Time: advance(now) once per frame with the engine's clock fires the periodic 0.02 s update,
// the click sound's 0.1 s timer, the delayed performs and the animations of the pages and
// balloons. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "App/Main/LaunchWebPage.h"
#include "App/Main/MovieRecorder.h"
#include "App/Main/MusicPlayer.h"
#include "App/Main/ScreenCapture.h"
#include "Platform/UI/Geometry.h"

class AsyncOperation;
class CLabelWithBlurShadow;
class UIImage;
class UIView;

// The recognisers of the main view, by role.
enum class MainGesture
{
    kTapSingle = 0,
    kTapDouble,
    kPinch,
    kPan,
    kSwipeRight,
    kSwipeLeft,
    kLongPress,
    kCount
};

// The recognisers' states: 0 possible, 1 began, 2 changed, 3 ended (recognised), 4 cancelled, 5 failed.
enum MainGestureState
{
    kMainGesturePossible = 0,
    kMainGestureBegan = 1,
    kMainGestureChanged = 2,
    kMainGestureEnded = 3,
    kMainGestureCancelled = 4,
    kMainGestureFailed = 5,
};

// One report of a recogniser, in the main view's points. The handler may set state (the pan is
// put into the failed or ended state while it is tried as a swipe); the caller hands it back to
// the recogniser.
struct CMainGestureSample
{
    int state = kMainGestureEnded;
    UIPoint location;          // the gesture's location in the view
    UIPoint velocity;          // pan: points per second
    int touches = 1;           // touches down
    UIPoint touch[2];          // the first two touches' locations
    float scale = 1.0f;        // pinch
    float pinchVelocity = 0.0f; // pinch: scale per second
    int requiredTouches = 1;   // long press: the recogniser's required touches
};

// The controls of the button mask, by bit.
enum MainControl
{
    kMainControlCamera = 0,
    kMainControlList,
    kMainControlMenu,
    kMainControlRecordMovie,
    kMainControlScreenshot,
    kMainControlPlayMusic,
    kMainControlRewind,
    kMainControlForward,
    kMainControlRepeat,
    kMainControlUpperBar,
    kMainControlLowerBar,
    kMainControlCount
};

inline constexpr int kMainGestureMaskIntroduction = 2;
inline constexpr int kMainGestureMaskNormal = 499;
inline constexpr int kMainButtonMaskNone = 0;
inline constexpr int kMainButtonMaskNormal = -9;
// getShownDiscriptionTips when no balloon is shown.
inline constexpr int kMainNoTipsShown = 7;
inline constexpr int kTutorialPageTag = 2048;
inline constexpr int kTutorialPanelTag = 2049;
inline constexpr int kMainViewIgnoredTagA = 32768;
inline constexpr int kMainViewIgnoredTagB = 32769;
inline constexpr int kSupportedInterfaceOrientations = 26;

// The tips table: the balloon's interface file of kinds 1 to 6 (6: the data-provision question,
// no file); "" for any other kind.
const char* MainTipsFileName(int kind);

// What the screen shows, as a host answers it. Every operation has a default that does nothing
// (and no bars: never out of the screen).
class CMainScreenHost
{
public:
    virtual ~CMainScreenHost() = default;
    // The tool bars.
    virtual bool upperBarIsOutOfScreen() { return false; }
    virtual void showPanningView() {}
    virtual void layoutCameraButtons(int index, bool hasSequenceCamera, bool animate) { (void)index, (void)hasSequenceCamera, (void)animate; }
    virtual void setUpperBarTimeoutCount(int count) { (void)count; }
    virtual void resetUpperBarFrameCount() {}
    virtual void pairBars() {}
    // One 0.02 s update of both bars (their own update, frame count and flags).
    virtual void updateBars() {}
    virtual void rotateBars(int orientation) { (void)orientation; }
    virtual void didRotateBars() {}
    // The transport's buttons: the play button's selection, the repeat button's picture (0 to 2).
    virtual void setPlayButtonSelected(bool selected) { (void)selected; }
    virtual void setRepeatButtonImageState(int state) { (void)state; }
    // The song label.
    virtual void setSongText(const std::string& text) { (void)text; }
    // The label's horizontal content offset (for the marquee's duration) and its animation.
    virtual float songTextOffset() { return 0.0f; }
    virtual void startSongAnimation(float duration, float delay, float speed) { (void)duration, (void)delay, (void)speed; }
    // An alert with an empty title; other "" for none. The answer comes back through alertClicked.
    virtual void showAlert(const std::string& message, const std::string& cancel, const std::vector<std::string>& others, int tag)
    {
        (void)message, (void)cancel, (void)others, (void)tag;
    }
    // The first object of the interface file (a layout file of ours), none when there is no
    // such file or it cannot be read.
    virtual std::shared_ptr<UIView> loadInterfaceFile(const std::string& name) { (void)name; return nullptr; }
    // The music picker over the library's songs (an empty library: nothing to pick).
    virtual void presentMusicPicker(const std::vector<std::shared_ptr<MediaItem>>& songs, bool multiple) { (void)songs, (void)multiple; }
    virtual void dismissMusicPicker() {}
    // The idle timer (the screen's auto-lock).
    virtual void setIdleTimerDisabled(bool disabled) { (void)disabled; }
    // The engine's pause (the picker pauses it).
    virtual void pauseEngine(bool paused) { (void)paused; }
    // Pages of the other screens: the launch page is the screen's own (CLaunchWebPage); the host
    // hears that it was asked for. The privacy page and the browser are the shell's.
    virtual void showLaunchWebView() {}
    virtual void showPrivacyPolicy() {}
    virtual void openFAQ() {}
    // The system opens an address (the browser, the photo library's "photos-redirect://").
    virtual void openURL(const std::string& url) { (void)url; }
    // What a capture stamps on the photo: the artwork's picture and the song's label (none: none).
    virtual std::shared_ptr<UIImage> artworkImage() { return nullptr; }
    virtual CLabelWithBlurShadow* songInformationLabel() { return nullptr; }
    // The app controller registers for remote notifications (the end of the title sequence).
    virtual void registerForRemoteNotification() {}
    // The usage reports (the user agreed: the app started them).
    virtual void startUsageReports() {}
};

// The capture controls' views, by role.
enum MainCaptureView
{
    kMainCapturePostTwitter = 0,
    kMainCapturePostFacebook,
    kMainCaptureApplyContest,
    kMainCapturePreview,
    kMainCaptureViewCount
};

// The title sequence's views, found by tag in the main view.
inline constexpr int kMainLaunchImageTag = 65536;
inline constexpr int kMainTitleViewTag = 65537;
inline constexpr int kMainTitlePanelTag = 65538;

class CMainViewController : public CMusicPlayerDelegate, public CScreenCaptureDelegate, public CSettings00ViewDelegate
{
public:
    static CMainViewController& sharedInstance();

    // ---- Messages to the scripts ----
    // The receiver of the messages, held by the class: copies of both names (null counts as "").
    static void SetReceiver(const char* objectName, const char* methodName);
    static const std::string& receiverObject();
    static const std::string& receiverMethod();
    // Queues the text for the receiver through OrvelSendMessage: one message per call, in order.
    // The text goes to the log ("Main screen message: ...") and is counted by its topic (the
    // text before the first ':').
    void sendMessage(const std::string& text);
    int64_t GetMessagesSent() const { return m_MessagesSent; }
    const std::map<std::string, int>& messagesByTopic() const { return m_MessagesByTopic; }
    const std::vector<std::string>& lastMessages() const { return m_LastMessages; }
    // "N messages to the scripts (Topic n, ...)" with the topics' short names.
    std::string messageSummary() const;

    // ---- Host and layout ----
    // None: the headless default host.
    void setHost(CMainScreenHost* host);
    CMainScreenHost& host() const { return *m_Host; }
    void setMainView(std::shared_ptr<UIView> view) { m_MainView = std::move(view); }
    UIView* mainView() const { return m_MainView.get(); }
    void setControl(MainControl control, UIView* view) { m_Controls[control] = view; }
    UIView* control(MainControl control) const { return m_Controls[control]; }
    void setInformationButton(UIView* view) { m_InformationButton = view; }
    // Called when a recogniser's enabled state changes (the kit's recognisers follow it).
    std::function<void(MainGesture, bool)> onRecognizerEnabled;

    // ---- Life cycle (viewDidLoad, appearing, disappearing) ----
    void viewDidLoad();
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    bool isViewLoaded() const { return m_ViewLoaded; }
    void loadPreference();
    void hideView();
    void enableButton(int mask);
    static void enableView(UIView* view, bool enabled);
    // Shows or hides the artwork and the song text with the bars (the bars' delegate).
    void hideButton(bool hidden) { m_ButtonHidden = hidden; }
    bool buttonHidden() const { return m_ButtonHidden; }

    // The periodic update: started on appearing, stopped on disappearing.
    void startUpdate();
    void cancelUpdate();
    void update();
    bool isUpdating() const { return m_Updating; }
    int64_t updates() const { return m_Updates; }
    // Fires what is due at the engine time now (seconds).
    void advance(double now);
    double now() const { return m_Now; }
    // Runs the function delay seconds after now (the platform's delayed perform).
    void performAfterDelay(double delay, std::function<void()> function);

    // Screen class: 3.5 inches when the longer side is at most 480 with the shorter exactly 320,
    // else at most 960.
    static bool is3_5InchScreen(float width, float height);
    bool is3_5Inch() const { return m_Is3_5Inch; }
    void setIs3_5Inch(bool on) { m_Is3_5Inch = on; }
    bool isShowTitle() const { return m_IsShowTitle; }
    void setIsShowTitle(bool on) { m_IsShowTitle = on; }
    bool isStartMain() const { return m_IsStartMain; }
    void setIsStartMain(bool on) { m_IsStartMain = on; }

    // Rotation answers.
    bool prefersStatusBarHidden() const { return true; }
    bool shouldAutorotate() const { return !m_IsLockedRotation; }
    unsigned supportedInterfaceOrientations() const { return kSupportedInterfaceOrientations; }
    void lockRotation() { m_IsLockedRotation = true; }
    void unlockRotation() { m_IsLockedRotation = false; }
    bool isLockedRotation() const { return m_IsLockedRotation; }
    int orientation() const { return m_Orientation; }
    void willAnimateRotationToInterfaceOrientation(int orientation);
    void didRotateFromInterfaceOrientation();
    // The device's orientation (1 portrait, 3 and 4 landscape) on a stage that uses it.
    void deviceRotated(int deviceOrientation);

    // Application state (the shell's notifications, or the input file's app-state lines).
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillTerminate();
    void applicationWillResignActive() {}
    // Observes the four notifications of these names on the default notification centre.
    struct ApplicationNotificationNames
    {
        const char* willEnterForeground;
        const char* didBecomeActive;
        const char* didEnterBackground;
        const char* willTerminate;
    };
    void registerForApplicationNotifications(const ApplicationNotificationNames& names);
    void unregisterForApplicationNotifications();
    // The app controller's launch page request (the shell sets it; "" none).
    void setRequestWebViewID(std::string id) { m_RequestWebViewID = std::move(id); }
    // Takes the request and clears it (the launch page's choice).
    std::string takeRequestWebViewID() { return std::exchange(m_RequestWebViewID, std::string()); }
    // Fades the view's opacity to alpha over duration on the screen's clock; done afterwards.
    void animateAlpha(const std::shared_ptr<UIView>& view, float alpha, double duration, std::function<void()> done);

    // ---- Gestures ----
    void handleGesture(MainGesture gesture, CMainGestureSample& sample);
    // The touch filter; while the post buttons are out (not moving) a single tap elsewhere closes them
    // and no recogniser takes the touch.
    bool gestureRecognizerShouldReceiveTouch(MainGesture gesture, const UIView* touched);
    bool gestureRecognizerShouldRecognizeSimultaneously() const { return true; }
    void motionBegan(int subtype);
    void motionEnded(int subtype);
    void enableGesture(int mask);
    void setPanAndPinch(bool enabled);
    bool isGestureEnabled(MainGesture gesture) const { return m_GestureEnabled[static_cast<int>(gesture)]; }
    bool isGestureShakeEnable() const { return m_IsGestureShakeEnable; }
    // The pan's touch range (setGestureRecognizer: 1 to 2).
    void setGestureRecognizer();
    int panMinimumTouches() const { return m_PanMinTouches; }
    int panMaximumTouches() const { return m_PanMaxTouches; }
    bool canBecomeFirstResponder() const { return true; }

    // ---- Music transport and song information ----
    void setMusicPlayer(CMusicPlayer* player);
    CMusicPlayer* musicPlayer() const { return m_MusicPlayer; }
    void rewindMusic();
    void playOrPauseMusic();
    void forwardMusic();
    void repeatButton();
    int repeatButtonState() const { return m_RepeatButtonState; }
    void setRepeatButtonStateForTests(int state) { m_RepeatButtonState = state; }
    static const char* const kRepeatButtonImages[3];
    void artworkButton();
    void playButtonSE();
    void resetButtonFlag() { m_IsPlayButtonSE = false; }
    void setRepeatButtonState();
    void loadRepeatButton() { setRepeatButtonState(); }
    bool isPlayButtonSelected() const { return m_PlayButtonSelected; }
    void openMediaPicker();
    bool closeMediaPicker();
    void mediaPickerDidPickMediaItems(std::vector<std::shared_ptr<MediaItem>> items);
    void mediaPickerDidCancel() { closeMediaPicker(); }
    bool isMediaPickerShown() const { return m_PickerShown; }
    // The song line: title, artist and (when shown) genre joined by "/", empty parts left out.
    static std::string songLine(const std::string& title, const std::string& artist, const std::string& genre, bool showGenre);
    void informationViewWithTitle(const std::string& title, const std::string& artist, const std::string& genre);
    const std::string& songText() const { return m_SongText; }
    void startAnimation(float delay, float speed);
    const std::string& currentTitle() const { return m_CurrentTitle; }
    const std::string& currentArtist() const { return m_CurrentArtist; }
    const std::string& currentGenre() const { return m_CurrentGenre; }
    bool isShowGenre() const { return m_IsShowGenre; }
    bool isMultiSelectionOfMusic() const { return m_IsMultiSelectionOfMusic; }
    void checkUnreadableSong();
    void showProtectionAlert();
    bool isShowAlertProtection() const { return m_IsShowAlertProtection; }
    int protectionAlerts() const { return m_ProtectionAlerts; }
    // The answer of one of the screen's alerts.
    void alertClicked(int tag, int buttonIndex);
    // For the scripts.
    int32_t readItem(float** spectrum);
    int32_t playbackState() const;
    void stopMusic();
    void playMusic();

    // CMusicPlayerDelegate.
    void setInformationViewWithItem(const MediaItem* item) override;
    void changePlaybackState(int state) override;
    void startMusic(bool change) override;
    void iPodLibraryChanged() override {}

    // ---- Introduction, tutorial pages and tips ----
    void showDiscription(int page);
    void hideTutorial();
    bool isShownDiscription1stPage() const { return IsTutorialPageShown(0); }
    bool isShownDiscription2ndPage() const { return IsTutorialPageShown(1); }
    bool isShownDiscription3rdPage() const { return IsTutorialPageShown(2); }
    bool isIntroduction() const { return m_IsIntroduction; }
    int stepOfIntroduction() const { return m_StepOfIntroduction; }
    UIView* getDiscriptionTipsView(int kind);
    int getShownDiscriptionTips() const;
    void dispDiscriptionTips(int kind, bool visible, int transition);
    void releaseDiscriptionTipsView() { m_DiscriptionTipsView.reset(); }
    void viewFadeAnimation(UIView* view, bool show);
    void viewTranslateAnimation(UIView* view, bool show, bool toRight);
    void showConfirmationAlert();
    bool isRedisplayConfirmation() const { return m_IsRedisplayConfirmation; }
    void completeAppearance(double delay);
    int launchPagesScheduled() const { return m_LaunchPagesScheduled; }
    void setSpecailMark(int mark) { m_SpecialMark = mark; }
    int specailMark() const { return m_SpecialMark; }
    // Running page and balloon animations.
    size_t runningAnimations() const { return m_Animations.size(); }

    // ---- Camera button and permission ----
    bool hasSequenceCamera() const;
    bool isUseSystemShutterSound() const;
    bool isUseOrientation() const;
    void setupCameraButton(int index, bool animate);
    void onCameraButton();
    int cameraButtonIndex() const { return m_CameraButtonIndex; }
    // 0 not determined, 1 restricted, 2 denied, 3 authorised (the webcam mode of the user
    // authorisation).
    static int authorizationStatusForCameraDevice();
    void requestAccessForCameraDevice();
    bool isGrantedCameraDevice() const { return m_IsGrantedCameraDevice; }
    bool isDoneRequestAccessForCameraDevice() const { return m_IsDoneRequestAccessForCameraDevice; }
    void showAskPermissionForCameraDevice();

    // ---- Capture and posting controls ----
    CScreenCapture& screenCaptureObject() { return m_ScreenCapture; }
    // The screenshot button's action: a capture of the next presented frame (one per 0.5 s).
    void screenCapture();
    void disableProhibitCapture() { m_IsProhibitCapture = false; }
    bool isProhibitCapture() const { return m_IsProhibitCapture; }
    void RequestScreenShot() { m_ScreenShotRequested = true; }
    // Reads and clears the request (the frame presentation's ConsumeScreenCaptureRequest).
    bool isScreenShot();
    void setIsScreenShot(bool on) { m_ScreenShotRequested = on; }
    // The capture of the frame that found the request: a movie frame while recording, else a photo.
    void onScreenShot();
    void completionSound() { m_IsPlayingShutterSound = false; }
    bool isPlayingShutterSound() const { return m_IsPlayingShutterSound; }
    int GetScreenShotCount() const { return m_ScreenShots; }
    // CScreenCaptureDelegate: the thumbnail of the saved picture on the preview button.
    void setPreviewImage(const std::shared_ptr<UIImage>& image) override;
    // The thumbnail's size: 120 × 180 on a 3.5-inch screen, else 120 × 213; exchanged in landscape.
    static UISize previewSize(bool is3_5Inch, int orientation);
    const std::shared_ptr<UIImage>& previewImage() const { return m_PreviewImage; }
    void previewButton();
    void postTwitter();
    void postFacebook();
    void applyContest();
    // The dancer's name in the language of the bundle, with the mark of specailMark, no line breaks.
    std::string getCharacterName() const;
    // The mark appended to the name: 0 none, 1 "❤", 2 "⭐", 3 "大量発生中"; any other counts as 0.
    static std::string characterMark(int mark);
    void setCaptureView(MainCaptureView role, UIView* view) { m_CaptureViews[role] = view; }
    UIView* captureView(MainCaptureView role) const { return m_CaptureViews[role]; }
    void storeDefaultPointPostButtons();
    void showSaveOrPostButtons();
    void hideSaveOrPostButtons();
    bool isShownSaveOrPostButtons() const { return m_IsShownSaveOrPostButtons; }
    bool isAnimateSaveOrPostButtons() const { return m_IsAnimateSaveOrPostButtons; }
    // The last button's animation stopped (CAnimationViewDidStopDelegate).
    void canimationViewDidStop(bool finished, bool hidden);
    // The button the stop listener sits on in the last animation (the contest or Facebook one).
    UIView* lastAnimatedPostButton() const { return m_LastAnimatedPostButton; }

    // The movie countdown: 90 ticks of 1/15 s (6 s), each frame read back and encoded.
    void recordMovie();
    void startRecordingMovie();
    void cancelRecordingMovie();
    void updateRecordingMovie();
    bool isNowRecordingMovie() const { return m_IsNowRecordingMovie; }
    float frameOfRecordingMovie() const { return m_FrameOfRecordingMovie; }
    // The share of 6 s the record button's indicator shows.
    float recordingIndicatorRate() const { return m_RecordingIndicatorRate; }
    // Where movies go and how they are made (the player's settings): frames per second, sound
    // rate (0: no sound track), and a call when recording starts and ends (the headless clock
    // steps 1/15 s per frame meanwhile).
    struct MovieSettings
    {
        int framesPerSecond = 15;
        int soundRate = 44100;
        std::function<void(bool recording)> recordingChanged;
    };
    void setMovieSettings(MovieSettings settings) { m_MovieSettings = std::move(settings); }
    // The mixed sound of the frames being recorded (interleaved stereo).
    void addMovieSound(const float* stereo, size_t frames);
    CMovieRecorder& movieRecorder() { return m_MovieRecorder; }
    int moviesSaved() const { return m_MoviesSaved; }
    const std::string& lastMoviePath() const { return m_LastMoviePath; }
    // "captures: ..." for the summary ("" when nothing was captured or posted).
    std::string captureSummary() const;

    // ---- Launch web page ----
    CLaunchWebPage& launchWebPage() { return m_LaunchWebPage; }
    void showLaunchWebView();

    // ---- Title sequence and screen hand-overs ----
    void loadTitle();
    void showTitle();
    void hideTitle();
    // "LaunchImage", "-568h" unless on a 3.5-inch screen, "-700" after "LaunchImage" from system 7.
    static std::string launchImageName(bool is3_5Inch, float systemVersion);
    // The storyboard transition of that identifier; the destination's delegate is the screen.
    void prepareForSegue(const std::string& identifier, class CNavigationController* destination);
    // CSettings00ViewDelegate: the engine pauses while the selection screen is open.
    void startSettingsView() override;
    void doneSettingsView(bool done) override;
    void showPrivacyPolicy();
    void openFAQ();
    // The FAQ page's host (a setting).
    static void setFAQHost(std::string host);
    static std::string faqURL();
    bool titleShown() const { return m_TitleShown; }
    // Without the sequence (the player's --skip-title): the title ends at once when it would start,
    // without its messages to the scripts.
    void setTitleSkipped(bool skipped) { m_TitleSkipped = skipped; }

    // Back to the state of a new process (tests): flags, timers, views, counts; the receiver stays.
    void ResetForTests();

private:
    CMainViewController();

    void SendUsageEvent(const char* category, const char* action, const char* label, int value);
    void SendScreenEvent(const char* screen);
    void handleTapSingle(const CMainGestureSample& sample);
    void handleTapDouble(const CMainGestureSample& sample);
    void handlePinch(const CMainGestureSample& sample);
    void handlePan(CMainGestureSample& sample);
    void handleLongPress(const CMainGestureSample& sample);
    void AutomaticCameraCheck();
    UIPoint Normalised(const UIPoint& point) const;
    bool IsTutorialPageShown(int page) const;
    void AdvanceIntroduction();
    void SetGestureEnabled(MainGesture gesture, bool enabled);
    void FinishPermissionRequest();
    void ApplyIdleTimer();
    void ApplyUpperBarTimeout();

    struct Animation
    {
        std::shared_ptr<UIView> view;
        double duration = 0.0;
        double elapsed = 0.0;
        float alphaFrom = 0.0f, alphaTo = 0.0f;
        bool moves = false;
        UIPoint centerFrom, centerTo;
        // Key frames of the centre (positions at key times 0..1, eased out) in place of from/to.
        std::vector<UIPoint> keyPositions;
        std::vector<double> keyTimes;
        std::function<void()> done;
        bool startsNextFrame = false; // started by a perform of the frame being advanced
    };
    void Animate(Animation animation);
    void AdvanceAnimations(double seconds);

    struct Delayed
    {
        double due = 0.0;
        uint64_t order = 0;
        std::function<void()> function;
    };

    CMainScreenHost m_DefaultHost;
    CMainScreenHost* m_Host = &m_DefaultHost;
    std::shared_ptr<UIView> m_MainView;
    UIView* m_Controls[kMainControlCount] = {};
    UIView* m_InformationButton = nullptr;
    CMusicPlayer* m_MusicPlayer = nullptr;

    int64_t m_MessagesSent = 0;
    std::map<std::string, int> m_MessagesByTopic;
    std::vector<std::string> m_LastMessages;

    // Life cycle.
    bool m_ViewLoaded = false;
    bool m_IsShowTitle = true;
    bool m_Is3_5Inch = false;
    bool m_IsLockedRotation = true;
    int m_Orientation = 1;
    bool m_IsIntroduction = false;
    int m_StepOfIntroduction = 0;
    bool m_IsStartMain = false;
    bool m_IsRedisplayConfirmation = false;
    bool m_ButtonHidden = false;
    bool m_IsShowGenre = false;
    bool m_IsCaptureInformation = false;
    bool m_IsCaptureArtwork = false;
    bool m_IsMultiSelectionOfMusic = false;
    bool m_Updating = false;
    double m_NextUpdate = 0.0;
    int64_t m_Updates = 0;
    double m_Now = 0.0;
    std::vector<Delayed> m_Delayed;
    bool m_AdvancingPerforms = false;
    uint64_t m_DelayedOrder = 0;
    std::vector<uint64_t> m_NotificationTokens;
    std::string m_RequestWebViewID;

    // Gestures.
    bool m_GestureEnabled[static_cast<int>(MainGesture::kCount)] = {};
    bool m_IsGestureShakeEnable = false;
    bool m_IsFirstPan = false;
    bool m_IsSwipeRecognizing = false;
    bool m_IsSwipeRecognized = false;
    bool m_IsSwipeLeft = false;
    bool m_IsProhibitPinch = false;
    UIPoint m_StartPanPoint[2];
    int m_PanMinTouches = 1;
    int m_PanMaxTouches = 2;

    // Music.
    bool m_IsPlayButtonSE = false;
    double m_ButtonTimerDue = -1.0;
    int m_RepeatButtonState = 0;
    bool m_PlayButtonSelected = false;
    bool m_PickerShown = false;
    std::string m_CurrentTitle, m_CurrentArtist, m_CurrentGenre;
    std::string m_SongText;
    bool m_LastCantGetAssetURL = false;
    uint64_t m_LastPersistentID = 0;
    bool m_IsShowAlertProtection = false;
    int m_ProtectionAlerts = 0;

    // Tips and tutorial.
    int m_CurrentDiscriptionPage = 0;
    std::shared_ptr<UIView> m_DiscriptionTipsView;
    bool m_AppearanceCompleted = false;
    int m_LaunchPagesScheduled = 0;
    int m_SpecialMark = 0;
    std::vector<Animation> m_Animations;

    // Camera.
    int m_CameraButtonIndex = -1;
    bool m_IsGrantedCameraDevice = false;
    bool m_IsDoneRequestAccessForCameraDevice = false;
    AsyncOperation* m_CameraRequest = nullptr;
    bool m_CameraRequestRefused = false;

    bool m_ScreenShotRequested = false;
    int m_ScreenShots = 0;

    // Capture and posting.
    CScreenCapture m_ScreenCapture;
    bool m_IsProhibitCapture = false;
    bool m_IsShownSaveOrPostButtons = false;
    bool m_IsAnimateSaveOrPostButtons = false;
    bool m_IsPlayingShutterSound = false;
    UIView* m_CaptureViews[kMainCaptureViewCount] = {};
    UIView* m_LastAnimatedPostButton = nullptr;
    UIPoint m_DefaultPointPostTwitter, m_DefaultPointPostFacebook, m_DefaultPointApplyContest;
    std::shared_ptr<UIImage> m_PreviewImage;
    void animateSaveOrPostView(UIView* view, const std::vector<UIPoint>& values, const std::vector<double>& keyTimes, bool hidden);

    // Movie recording.
    bool m_IsNowRecordingMovie = false;
    float m_FrameOfRecordingMovie = 0.0f;
    float m_RecordingIndicatorRate = 0.0f;
    double m_MovieTimerDue = -1.0;
    bool m_MovieSoundOpen = false;
    MovieSettings m_MovieSettings;
    CMovieRecorder m_MovieRecorder;
    int m_MoviesSaved = 0;
    std::string m_LastMoviePath;
    void StartMovieFile();
    void EndMovieFile(bool keep);
    void AdvanceCaptureControls();
    bool m_ShutterCompletionPending = false;

    // Launch page and title.
    CLaunchWebPage m_LaunchWebPage;
    bool m_TitleShown = false;
    bool m_TitleSkipped = false;
    void FinishTitle();
    std::pair<std::shared_ptr<UIView>, std::shared_ptr<UIView>> m_TitleViews; // the launch image, the title
};

// The alert tags: the hash of the key text of the alert's message.
int MainAlertTag(const char* keyText);
