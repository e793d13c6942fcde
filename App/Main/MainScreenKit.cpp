/*
 * Binds the main screen's controller to a tree of views loaded from a layout file, and carries
 * calls both ways between them. install fills the main view, finds the parts by tag, hands them to
 * CMainViewController and becomes its host last; uninstall undoes this and also runs at the start
 * of each install on a new view. Touches go through OnRecognizer, which filters them and passes
 * samples to handleGesture, while button taps call the controller directly. In the other direction
 * the controller calls the host methods, which skip parts that the layout did not supply. The part
 * pointers are borrowed from the view tree, so they hold only between install and uninstall.
 */
#include "App/Main/MainScreenKit.h"

#include <filesystem>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/MainButtons.h"
#include "App/Main/MainScreenLayout.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/LayoutFile.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
// The pan as the main screen reads it: every touch's location, and the state the screen puts it
// into while it tries it as a two-finger swipe.
class CMainKitPanRecognizer : public UIPanGestureRecognizer
{
public:
    using UIPanGestureRecognizer::UIPanGestureRecognizer;
    UIPoint LocationOfTouch(int index, const UIView* view) const
    {
        // An index without a touch gives the recogniser's own location instead of failing.
        // OnRecognizer relies on this: it asks for touches 0 and 1 even in a one-finger pan, where
        // touch 1 then gets the pan's location.
        return index >= 0 && index < static_cast<int>(m_Touches.size()) ? m_Touches[index]->LocationInView(view) : LocationInView(view);
    }
    // Opens the base class's SetState to the kit. OnRecognizer raises m_Forcing around the call,
    // so that a report caused by the change is not handled as a new gesture step.
    void ForceState(UIGestureRecognizerState state) { SetState(state); }
};

template <typename T>
void RegisterMainKitLayoutClass(const char* name)
{
    // A name that is already registered keeps its first maker, which is what lets install call
    // this again for another main view.
    if (!IsLayoutClassRegistered(name))
        RegisterLayoutClass(name, [] { return std::make_shared<T>(); });
}

bool MainKitStageHasSequenceCamera(const std::string& stageName)
{
    // An empty stage name stands for the default stage of the save data, so the lookup is not made
    // with an empty key.
    const std::string stage = stageName.empty() ? std::string(kSaveDataDefaultStageName) : stageName;
    return CResources00Accessor::sharedInstance().stageIntegerForKey(stage, "HasSequenceCamera") != 0;
}
} // namespace

void RegisterMainScreenLayoutClasses()
{
    // The strings are the class names a layout file uses, so they must stay the same as in the
    // files even if a C++ class is renamed.
    RegisterMainKitLayoutClass<CUpperBarView>("CUpperBarView");
    RegisterMainKitLayoutClass<CLowerBarView>("CLowerBarView");
    RegisterMainKitLayoutClass<CLabelScrollView>("CLabelScrollView");
    RegisterMainKitLayoutClass<CThreeImageButton>("CThreeImageButton");
    RegisterMainKitLayoutClass<CRemainButton>("CRemainButton");
    RegisterMainKitLayoutClass<CAnimationButton>("CAnimationButton");
}

CMainScreenKit& CMainScreenKit::shared()
{
    // Made at the first call and kept until the program ends, so callbacks that capture the kit's
    // address can rely on it.
    static CMainScreenKit kit;
    return kit;
}

std::string CMainScreenKit::layoutFilePath(const std::string& name)
{
    // The bundle is asked first, so a file of the same name in the data folder is used only when
    // the bundle has none.
    std::string path = GetMainBundle().PathForResource(name, kMainScreenLayoutType);
    if (!path.empty())
        return path;
    // From here the name becomes part of a path. An empty name, or one with "/" or "..", gives ""
    // instead of a path that leaves the layout folder; "../Main" ends here, for example.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return std::string();
    path = JoinPath(JoinPath(GetDataFolderPath(), kMainScreenLayoutFolderName), name + "." + kMainScreenLayoutType);
    // With the error code argument a failed file check gives false instead of throwing, so an
    // unreadable folder counts as a missing file.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

// Searches the tree anew at each call and gives a borrowed pointer, or null when nothing is
// installed or no view has the tag. Callers must check for null, since the layout may lack the
// part.
UIView* CMainScreenKit::part(int tag) const { return m_MainView != nullptr ? m_MainView->ViewWithTag(tag) : nullptr; }

void CMainScreenKit::install(const std::shared_ptr<UIView>& mainView)
{
    // The same view again changes nothing, and a null view does not take the installed one down;
    // that is uninstall's work.
    if (mainView == nullptr || mainView == m_MainView)
        return;
    // Has to run before m_MainView is set, because uninstall finds the old parts through
    // m_MainView and then clears it.
    uninstall();
    m_MainView = mainView;
    CMainViewController& main = CMainViewController::sharedInstance();
    // Must come before LoadLayoutFile: the bars and special buttons can only be made from the file
    // once their classes are registered, and the casts below would otherwise give null.
    RegisterMainScreenLayoutClasses();
    SetPanningStageHasSequenceCamera(&MainKitStageHasSequenceCamera);
    // The panning state is shared by the bars through statics of CPanningView, so what an earlier
    // install left there is cleared before new bars are made.
    CPanningView::resetShared();

    const std::string path = layoutFilePath(kMainScreenLayoutName);
    if (path.empty())
        ORVEL_ERROR("The main screen's layout file \"%s.%s\" is missing; the screen has no tool bars", kMainScreenLayoutName, kMainScreenLayoutType);
    else
        m_Layout = LoadLayoutFile(path);
    // The layout is null when the file is missing or could not be loaded. The install still goes
    // on: the parts below come out null, but the recognisers and the host are set up all the same.
    if (m_Layout != nullptr)
    {
        // The layout's views go into the main view itself, so that a touch on the bare screen
        // touches the main view.
        const std::vector<std::shared_ptr<UIView>> parts = m_Layout->GetSubviews();
        // Runs over a copy of the list, so that moving the views out of the layout's root does not
        // disturb the loop.
        for (const std::shared_ptr<UIView>& view : parts)
            m_MainView->AddSubview(view);
    }
    // Each part must have both the right tag and the right class. If either is wrong the pointer
    // stays null, and the methods below then leave that part out.
    m_UpperBar = dynamic_cast<CUpperBarView*>(part(kMainLayoutUpperBarTag));
    m_LowerBar = dynamic_cast<CLowerBarView*>(part(kMainLayoutLowerBarTag));
    m_SongLabel = dynamic_cast<CLabelScrollView*>(part(kMainLayoutSongLineTag));
    const UIRect screen = m_MainView->GetBounds();
    // The layout is drawn for 320 points across: the bars and the song line take the screen's width.
    if (m_UpperBar != nullptr)
    {
        UIRect frame = m_UpperBar->GetFrame();
        // Only the height comes from the layout; the bar is placed at the top left corner and
        // spans the screen.
        m_UpperBar->SetFrame(UIRect::Make(0, 0, screen.size.width, frame.size.height));
        m_UpperBar->delegate = this;
    }
    if (m_LowerBar != nullptr)
    {
        UIRect frame = m_LowerBar->GetFrame();
        // Puts the bar's lower edge on the screen's: on a screen 480 high, a bar 50 high starts at
        // y = 430.
        m_LowerBar->SetFrame(UIRect::Make(0, screen.size.height - frame.size.height, screen.size.width, frame.size.height));
        m_LowerBar->delegate = this;
    }
    if (m_SongLabel != nullptr)
    {
        UIRect frame = m_SongLabel->GetFrame();
        // The left margin is repeated on the right: with x = 20 on a screen 375 wide, the line
        // becomes 375 - 40 = 335 wide.
        m_SongLabel->SetFrame(UIRect::Make(frame.origin.x, frame.origin.y, screen.size.width - 2 * frame.origin.x, frame.size.height));
        m_SongLabel->addScrollView();
        m_SongLabel->addLabel("");
    }
    // Comes after both bars are found and before the first layout, so each bar already knows the
    // other when it is laid out.
    pairBars();
    // The bars know their places at rest before the first update moves them.
    m_MainView->SetNeedsLayout();
    m_MainView->LayoutIfNeeded();
    if (auto* repeat = dynamic_cast<CThreeImageButton*>(part(kMainLayoutRepeatTag)))
        repeat->loadImages({CMainViewController::kRepeatButtonImages[0], CMainViewController::kRepeatButtonImages[1],
                            CMainViewController::kRepeatButtonImages[2]});

    const std::pair<MainControl, int> controls[] = {
        {kMainControlCamera, kMainLayoutCameraButtonTag},       {kMainControlList, kMainLayoutListButtonTag},
        {kMainControlMenu, kMainLayoutMenuButtonTag},           {kMainControlRecordMovie, kMainLayoutRecordMovieTag},
        {kMainControlScreenshot, kMainLayoutScreenshotTag},     {kMainControlPlayMusic, kMainLayoutPlayMusicTag},
        {kMainControlRewind, kMainLayoutRewindTag},             {kMainControlForward, kMainLayoutForwardTag},
        {kMainControlRepeat, kMainLayoutRepeatTag},             {kMainControlUpperBar, kMainLayoutUpperBarTag},
        {kMainControlLowerBar, kMainLayoutLowerBarTag}};
    // A part that the layout lacks is passed on as null, the same value uninstall uses to clear a
    // control.
    for (const auto& [control, tag] : controls)
        main.setControl(control, part(tag));
    main.setInformationButton(part(kMainLayoutInformationButtonTag));
    // The capture controls: hidden until a photo, at their laid-out places.
    const std::pair<MainCaptureView, int> captureViews[] = {{kMainCapturePostTwitter, kMainLayoutPostTwitterTag},
                                                            {kMainCapturePostFacebook, kMainLayoutPostFacebookTag},
                                                            {kMainCaptureApplyContest, kMainLayoutApplyContestTag},
                                                            {kMainCapturePreview, kMainLayoutPreviewTag}};
    for (const auto& [role, tag] : captureViews)
    {
        main.setCaptureView(role, part(tag));
        if (UIView* view = part(tag))
            view->SetHidden(true);
    }
    // The button actions look the controller up at the tap and hold no pointer to it. A button
    // missing from the layout is skipped by ConnectButton.
    ConnectButton(kMainLayoutScreenshotTag, [] { CMainViewController::sharedInstance().screenCapture(); });
    ConnectButton(kMainLayoutRecordMovieTag, [] { CMainViewController::sharedInstance().recordMovie(); });
    ConnectButton(kMainLayoutPostTwitterTag, [] { CMainViewController::sharedInstance().postTwitter(); });
    ConnectButton(kMainLayoutPostFacebookTag, [] { CMainViewController::sharedInstance().postFacebook(); });
    ConnectButton(kMainLayoutApplyContestTag, [] { CMainViewController::sharedInstance().applyContest(); });
    ConnectButton(kMainLayoutPreviewTag, [] { CMainViewController::sharedInstance().previewButton(); });
    ConnectButton(kMainLayoutCameraButtonTag, [] { CMainViewController::sharedInstance().onCameraButton(); });
    ConnectButton(kMainLayoutRewindTag, [] { CMainViewController::sharedInstance().rewindMusic(); });
    ConnectButton(kMainLayoutPlayMusicTag, [] { CMainViewController::sharedInstance().playOrPauseMusic(); });
    ConnectButton(kMainLayoutForwardTag, [] { CMainViewController::sharedInstance().forwardMusic(); });
    ConnectButton(kMainLayoutRepeatTag, [] { CMainViewController::sharedInstance().repeatButton(); });
    // The list button opens the music picker (as a tap on the artwork does).
    ConnectButton(kMainLayoutListButtonTag, [] { CMainViewController::sharedInstance().artworkButton(); });
    // The settings screen is shown by the kit itself, so this action captures the kit and not the
    // controller.
    ConnectButton(kMainLayoutMenuButtonTag, [this] { presentSettingsView(); });
    AttachRecognizers();
    // Set last, so that a call the controller makes to its new host finds the bars, controls and
    // recognisers in place.
    main.setHost(this);
}

void CMainScreenKit::uninstall()
{
    CMainViewController& main = CMainViewController::sharedInstance();
    // Another host that was set in the meantime is left alone; only the kit's own entry is taken
    // back.
    if (&main.host() == this)
        main.setHost(nullptr);
    // The callback captures the kit and reaches into m_ByGesture, so it goes before the
    // recognisers do.
    main.onRecognizerEnabled = nullptr;
    // The controller was given plain pointers to these views. They are cleared while the views
    // still exist, so it is not left with pointers to freed ones.
    for (int c = 0; c < kMainControlCount; ++c)
        main.setControl(static_cast<MainControl>(c), nullptr);
    main.setInformationButton(nullptr);
    for (int role = 0; role < kMainCaptureViewCount; ++role)
        main.setCaptureView(static_cast<MainCaptureView>(role), nullptr);
    // The main view is null when install calls this for the first time; the rest of the method
    // also works on a kit that holds nothing.
    if (m_MainView != nullptr)
        for (const auto& recognizer : m_Recognizers)
            m_MainView->RemoveGestureRecognizer(recognizer.get());
    m_Recognizers.clear();
    // These are plain pointers to the recognisers that the line above let go.
    for (auto& recognizer : m_ByGesture)
        recognizer = nullptr;
    // A mark left by a gesture that was cut short would make the next install swallow its first
    // tap, since a tap is judged only while its mark is clear.
    for (bool& refused : m_Refused)
        refused = false;
    dismissMusicPicker();
    // Must run while m_MainView is still set, because part searches in it. These views were moved
    // out of the layout's root, so dropping m_Layout alone would leave them on the screen.
    for (int tag : {kMainLayoutUpperBarTag, kMainLayoutLowerBarTag, kMainLayoutSongLineTag, kMainLayoutArtworkTag, kMainLayoutPostTwitterTag,
                    kMainLayoutPostFacebookTag, kMainLayoutApplyContestTag, kMainLayoutPreviewTag})
        if (UIView* view = part(tag))
            view->RemoveFromSuperview();
    m_UpperBar = nullptr;
    m_LowerBar = nullptr;
    m_SongLabel = nullptr;
    m_Layout.reset();
    m_MainView.reset();
    m_LastAlert.reset();
}

void CMainScreenKit::presentSettingsView()
{
    // Only one settings screen at a time: a second tap on the menu button while it is shown does
    // nothing.
    if (m_MainView == nullptr || m_SettingsShown)
        return;
    std::shared_ptr<CNavigationController> navigation =
        std::dynamic_pointer_cast<CNavigationController>(InstantiateInitialViewController("Settings"));
    if (navigation == nullptr)
    {
        ORVEL_LOG("The main screen has no selection screen (no storyboard \"Settings\")");
        return;
    }
    // Lets go of the previous container, which was kept past its dismissal; the check at the top
    // makes sure it is no longer shown.
    m_Settings = navigation;
    m_SettingsShown = true;
    // The dismiss action is stored in the container itself, so it captures this plain pointer. A
    // shared one would make the container own itself and never be freed.
    CNavigationController* raw = navigation.get();
    // The screen is modal: the main view's recognisers (which see the touches of every view in
    // it) are off until it goes, then back as they were.
    std::vector<std::pair<UIGestureRecognizer*, bool>> recognizers;
    for (const auto& recognizer : m_Recognizers)
    {
        // The state is saved before it is switched off, because some recognisers may already be
        // disabled and must stay so after the dismissal.
        recognizers.emplace_back(recognizer.get(), recognizer->IsEnabled());
        recognizer->SetEnabled(false);
    }
    raw->dismiss = [this, raw, recognizers] {
        raw->GetView()->RemoveFromSuperview();
        m_SettingsShown = false;
        // The saved pointers are only compared until a match is found among the recognisers still
        // held. One that uninstall freed while the screen was open is therefore not touched.
        for (const auto& [recognizer, enabled] : recognizers)
            for (const auto& kept : m_Recognizers)
                if (kept.get() == recognizer)
                    recognizer->SetEnabled(enabled);
    };
    // The controller prepares the container before its view is fetched, added and told that it
    // will appear.
    CMainViewController::sharedInstance().prepareForSegue("Settings", raw);
    raw->GetView()->SetFrame(m_MainView->GetBounds());
    m_MainView->AddSubview(raw->GetView());
    raw->viewWillAppear();
    raw->viewDidAppear();
}

void CMainScreenKit::ConnectButton(int tag, std::function<void()> action)
{
    // A tag that is missing or belongs to a view that is not a button leaves the action unused,
    // without an error.
    if (auto* button = dynamic_cast<UIButton*>(part(tag)))
        button->SetTouchUpInsideAction(std::move(action));
}

// Makes one recogniser for each gesture the screen reads, plus the shake, and sets the order in
// which they give way to each other. Needs m_MainView; install calls it once per view.
void CMainScreenKit::AttachRecognizers()
{
    CMainViewController& main = CMainViewController::sharedInstance();
    const auto attach = [this, &main](MainGesture gesture, std::shared_ptr<UIGestureRecognizer> recognizer) {
        recognizer->SetAction([this, gesture](UIGestureRecognizer& r) { OnRecognizer(gesture, r); });
        // The bars' buttons keep their touches while a recogniser of the screen sees them too.
        recognizer->SetCancelsTouchesInView(false);
        // Starts with what the controller holds for this gesture; later changes arrive through
        // onRecognizerEnabled, set at the end of this method.
        recognizer->SetEnabled(main.isGestureEnabled(gesture));
        m_MainView->AddGestureRecognizer(recognizer);
        // The plain pointer is taken before the next line moves the shared one away; m_Recognizers
        // then keeps the recogniser alive for it.
        m_ByGesture[static_cast<int>(gesture)] = recognizer.get();
        m_Recognizers.push_back(std::move(recognizer));
    };
    auto single = std::make_shared<UITapGestureRecognizer>();
    auto twice = std::make_shared<UITapGestureRecognizer>();
    twice->SetNumberOfTapsRequired(2);
    auto pinch = std::make_shared<UIPinchGestureRecognizer>();
    auto pan = std::make_shared<CMainKitPanRecognizer>();
    // The limit is read from the controller once, here; a later change there does not reach this
    // recogniser.
    pan->SetMaximumNumberOfTouches(main.panMaximumTouches());
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    attach(MainGesture::kTapSingle, single);
    attach(MainGesture::kTapDouble, twice);
    attach(MainGesture::kPinch, pinch);
    attach(MainGesture::kPan, pan);
    attach(MainGesture::kLongPress, press);
    // The single tap waits for the pan to fail, the pan for the long press.
    single->RequireGestureRecognizerToFail(pan.get());
    // Together with the line above this makes a chain: a touch held long enough goes to the long
    // press, one that moves goes to the pan, and only when the pan has failed does the single tap
    // count.
    pan->RequireGestureRecognizerToFail(press.get());
    // The shake has no MainGesture, so it goes past attach, OnRecognizer and the touch filter, and
    // both motion calls are made from its one report. It still joins m_Recognizers, so the
    // settings screen switches it off and uninstall removes it.
    auto shake = std::make_shared<UIShakeGestureRecognizer>([](UIGestureRecognizer&) {
        CMainViewController::sharedInstance().motionBegan(1);
        CMainViewController::sharedInstance().motionEnded(1);
    });
    m_MainView->AddGestureRecognizer(shake);
    m_Recognizers.push_back(std::move(shake));
    main.onRecognizerEnabled = [this](MainGesture gesture, bool enabled) {
        // The entry is null for a gesture without a recogniser, and the change is then dropped.
        if (UIGestureRecognizer* recognizer = m_ByGesture[static_cast<int>(gesture)])
            recognizer->SetEnabled(enabled);
    };
}

// Turns one report into a sample and passes it on, unless the touch filter refused the gesture
// when it started. The controller may answer by changing the sample's state, which is then written
// back to the pan.
void CMainScreenKit::OnRecognizer(MainGesture gesture, UIGestureRecognizer& recognizer)
{
    if (m_Forcing)
        return; // the state the screen put the pan into, already handled
    CMainViewController& main = CMainViewController::sharedInstance();
    const int index = static_cast<int>(gesture);
    CMainGestureSample sample;
    sample.state = static_cast<int>(recognizer.GetState());
    sample.location = recognizer.LocationInView(m_MainView.get());
    sample.touches = recognizer.NumberOfTouches();
    // A pinch, pan or long press is judged when it begins. A tap is reported only once, as ended,
    // so it is judged at that moment.
    const bool starts = sample.state == kMainGestureBegan || (sample.state == kMainGestureEnded && !m_Refused[index] &&
                                                              (gesture == MainGesture::kTapSingle || gesture == MainGesture::kTapDouble));
    if (starts)
    {
        // The touch filter: a gesture over a bar, a button or a page that is not the screen's own
        // counts for nothing, to its end.
        const UIView* touched = m_MainView->HitTest(sample.location, nullptr);
        // The filter's answer is stored per gesture, so a pan that began over a bar stays refused
        // even when the finger later moves onto the bare screen.
        m_Refused[index] = !main.gestureRecognizerShouldReceiveTouch(gesture, touched);
    }
    const bool finished = sample.state == kMainGestureEnded || sample.state == kMainGestureCancelled || sample.state == kMainGestureFailed;
    if (m_Refused[index])
    {
        // The mark goes with the gesture's last report, so the next one is judged afresh. For a
        // refused tap both happen in one call: marked above, cleared here, and not passed on.
        if (finished)
            m_Refused[index] = false;
        return;
    }
    if (gesture == MainGesture::kPinch)
    {
        // The cast relies on AttachRecognizers pairing kPinch with this class; the pan's cast
        // below relies on the same for kPan.
        auto& pinch = static_cast<UIPinchGestureRecognizer&>(recognizer);
        sample.scale = pinch.GetScale();
        sample.pinchVelocity = pinch.GetVelocity();
    }
    if (gesture == MainGesture::kPan)
    {
        auto& pan = static_cast<CMainKitPanRecognizer&>(recognizer);
        sample.velocity = pan.VelocityInView(m_MainView.get());
        sample.touch[0] = pan.LocationOfTouch(0, m_MainView.get());
        sample.touch[1] = pan.LocationOfTouch(1, m_MainView.get());
    }
    // handleGesture can change the sample's state, so the state before the call is kept to tell
    // whether the screen decided otherwise than the recogniser.
    const int before = sample.state;
    main.handleGesture(gesture, sample);
    if (gesture == MainGesture::kPan && sample.state != before)
    {
        // Without the flag, a report caused by ForceState would come back into this method and
        // reach the controller a second time.
        m_Forcing = true;
        static_cast<CMainKitPanRecognizer&>(recognizer).ForceState(static_cast<UIGestureRecognizerState>(sample.state));
        m_Forcing = false;
    }
}

// ---- The host ----

bool CMainScreenKit::upperBarIsOutOfScreen() { return m_UpperBar != nullptr && CPanningView::isOutOfScreen(); }

void CMainScreenKit::showPanningView()
{
    if (m_UpperBar != nullptr)
        m_UpperBar->showPanningView();
}

void CMainScreenKit::layoutCameraButtons(int index, bool hasSequenceCamera, bool animate)
{
    if (m_UpperBar != nullptr)
        m_UpperBar->layoutButtons(index, hasSequenceCamera, animate);
}

void CMainScreenKit::setUpperBarTimeoutCount(int count)
{
    if (m_UpperBar != nullptr)
        m_UpperBar->setTimeoutCount(count);
}

// The count is a static shared by both bars, so this works without an upper bar, unlike the
// methods around it.
void CMainScreenKit::resetUpperBarFrameCount() { CPanningView::resetFrameCount(); }

void CMainScreenKit::pairBars()
{
    // Each bar gets a plain pointer to the other, so it is both or none. Calling it again sets the
    // same pointers.
    if (m_UpperBar != nullptr && m_LowerBar != nullptr)
    {
        m_UpperBar->opposite = m_LowerBar;
        m_LowerBar->opposite = m_UpperBar;
    }
}

void CMainScreenKit::updateBars()
{
    if (m_UpperBar != nullptr)
        m_UpperBar->update();
    if (m_LowerBar != nullptr)
        m_LowerBar->update();
    // The count and flags belong to both bars together, so they advance once per update, after
    // both bars have moved. Done inside each bar's update they would advance twice.
    CPanningView::updateFrameCount();
    CPanningView::updateFlags();
}

// The first half of a rotation: the bars are told the new orientation before the turn, and
// didRotateBars tells them when it is over.
void CMainScreenKit::rotateBars(int orientation)
{
    if (m_LowerBar != nullptr)
    {
        m_LowerBar->layoutButtons(true);
        m_LowerBar->willRotate(orientation);
    }
    if (m_UpperBar != nullptr)
        m_UpperBar->willRotate(orientation);
    if (m_SongLabel != nullptr)
        m_SongLabel->drawText();
}

void CMainScreenKit::didRotateBars()
{
    if (m_UpperBar != nullptr)
        m_UpperBar->didRotate();
    if (m_LowerBar != nullptr)
        m_LowerBar->didRotate();
}

void CMainScreenKit::setPlayButtonSelected(bool selected)
{
    // Selected shows the pause picture, which is what the next tap would do, and not selected
    // shows the play picture.
    if (auto* play = dynamic_cast<UIButton*>(part(kMainLayoutPlayMusicTag)))
        play->SetImage(UIImage::ImageNamed(selected ? "F_PLAY-Pause" : "F_PLAY-Play"));
}

void CMainScreenKit::setRepeatButtonImageState(int state)
{
    // The state chooses among the three pictures that install loaded into this button.
    if (auto* repeat = dynamic_cast<CThreeImageButton*>(part(kMainLayoutRepeatTag)))
        repeat->setStateOfButton(state);
}

void CMainScreenKit::setSongText(const std::string& text)
{
    if (m_SongLabel != nullptr)
        m_SongLabel->setText(text);
}

float CMainScreenKit::songTextOffset() { return m_SongLabel != nullptr ? m_SongLabel->contentOffset.x : 0.0f; }

void CMainScreenKit::startSongAnimation(float duration, float delay, float speed)
{
    if (m_SongLabel != nullptr)
        m_SongLabel->startAnimation(duration, delay, speed);
}

void CMainScreenKit::showAlert(const std::string& message, const std::string& cancel, const std::vector<std::string>& others, int tag)
{
    // The kit keeps the alert itself, replacing the one before, and makes itself the delegate so
    // that the answer comes back to AlertViewClickedButtonAtIndex.
    m_LastAlert = std::make_shared<UIAlertView>("", message, this, cancel, others);
    // Set before the alert is shown, since the tag is all that tells the controller which question
    // was answered.
    m_LastAlert->SetTag(tag);
    m_LastAlert->Show();
}

void CMainScreenKit::AlertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex)
{
    CMainViewController::sharedInstance().alertClicked(alert.GetTag(), buttonIndex);
}

std::shared_ptr<UIView> CMainScreenKit::loadInterfaceFile(const std::string& name)
{
    // Each call reads the file again and gives a new tree that belongs to the caller, or null when
    // there is no such file.
    const std::string path = layoutFilePath(name);
    return path.empty() ? nullptr : LoadLayoutFile(path);
}

// The flag for choosing several songs is not used: a tap on a row reports exactly one song.
void CMainScreenKit::presentMusicPicker(const std::vector<std::shared_ptr<MediaItem>>& songs, bool)
{
    if (m_MainView == nullptr)
        return;
    // A list of the library's songs, one button each, and a cancel button; an empty library
    // offers only the cancel button.
    const UIRect screen = m_MainView->GetBounds();
    // Leaves 20 points on each side, up to a width of 300: a screen 320 wide gives 280, one 375
    // wide gives 300 and not 335.
    const float rowHeight = 36.0f, width = std::min(screen.size.width - 40.0f, 300.0f);
    // One row per song and one for Cancel, plus 8 points above and below: three songs give 4 * 36
    // + 16 = 160. An empty library gives 52.
    const float height = rowHeight * static_cast<float>(songs.size() + 1) + 16.0f;
    m_Picker = std::make_shared<UIView>(UIRect::Make((screen.size.width - width) / 2, (screen.size.height - height) / 2, width, height));
    m_Picker->SetBackgroundColor(UIColor::RGBA(0.1f, 0.1f, 0.14f, 0.92f));
    float y = 8.0f;
    for (const std::shared_ptr<MediaItem>& song : songs)
    {
        // The button is 4 points lower than its row, which leaves the gap to the next one: the
        // first covers y = 8 to 40, the second starts at 44.
        auto row = std::make_shared<UIButton>(UIRect::Make(8, y, width - 16, rowHeight - 4));
        row->SetTitle(song->artist.empty() ? song->title : song->title + " / " + song->artist);
        // The action holds its own reference to the song, so the song outlives the list passed in.
        // It only reports the choice; the picker stays until dismissMusicPicker is called.
        row->SetTouchUpInsideAction([song] { CMainViewController::sharedInstance().mediaPickerDidPickMediaItems({song}); });
        m_Picker->AddSubview(row);
        y += rowHeight;
    }
    // Here y is already past the last song: after three songs it is 8 + 3 * 36 = 116, and for an
    // empty library it is still 8.
    auto cancel = std::make_shared<UIButton>(UIRect::Make(8, y, width - 16, rowHeight - 4));
    cancel->SetTitle("Cancel");
    cancel->SetTouchUpInsideAction([] { CMainViewController::sharedInstance().mediaPickerDidCancel(); });
    m_Picker->AddSubview(cancel);
    m_MainView->AddSubview(m_Picker);
}

void CMainScreenKit::dismissMusicPicker()
{
    // uninstall calls this whether or not a picker is open, so having none is a normal case.
    if (m_Picker != nullptr)
        m_Picker->RemoveFromSuperview();
    m_Picker.reset();
}

void CMainScreenKit::pauseEngine(bool paused)
{
    if (pauseEngineHandler)
        pauseEngineHandler(paused);
}

void CMainScreenKit::panningViewOutOfScreen()
{
    // Called by a bar as its delegate when the bars have left the screen; the buttons, the artwork
    // and the song line go with them. The views are only hidden, not removed, so part still finds
    // them when panningViewInOfScreen shows them again.
    CMainViewController::sharedInstance().hideButton(true);
    for (int tag : {kMainLayoutArtworkTag, kMainLayoutSongLineTag})
        if (UIView* view = part(tag))
            view->SetHidden(true);
}

void CMainScreenKit::panningViewInOfScreen()
{
    CMainViewController::sharedInstance().hideButton(false);
    for (int tag : {kMainLayoutArtworkTag, kMainLayoutSongLineTag})
        if (UIView* view = part(tag))
            view->SetHidden(false);
}

int CMainScreenKit::orientation() { return CMainViewController::sharedInstance().orientation(); }

void CMainScreenKit::openURL(const std::string& url)
{
    if (openURLHandler)
        openURLHandler(url);
    else
        ORVEL_LOG("Main screen: open %s", url.c_str());
}

std::shared_ptr<UIImage> CMainScreenKit::artworkImage()
{
    UIView* container = part(kMainLayoutArtworkTag);
    // The picture is searched for inside the artwork container and not in the whole main view. The
    // result is null when the container or the image view is missing.
    auto* picture = container != nullptr ? dynamic_cast<UIImageView*>(container->ViewWithTag(kMainArtworkImageTag)) : nullptr;
    return picture != nullptr ? picture->GetImage() : nullptr;
}

// The label belongs to the song line, so the pointer must not be kept past uninstall.
CLabelWithBlurShadow* CMainScreenKit::songInformationLabel() { return m_SongLabel != nullptr ? m_SongLabel->label() : nullptr; }

void CMainScreenKit::registerForRemoteNotification()
{
    if (registerForRemoteNotificationHandler)
        registerForRemoteNotificationHandler();
}

void CMainScreenKit::showPrivacyPolicy()
{
    if (showPrivacyPolicyHandler)
        showPrivacyPolicyHandler();
    else
        ORVEL_LOG("Main screen: the privacy policy has no page to show");
}
