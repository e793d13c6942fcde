// The main screen's capture and posting controls, its movie countdown, the title sequence and the
// hand-overs to the other screens (CMainViewController, MainViewController.h).
#include "App/Main/MainViewController.h"

#include <algorithm>
#include <cmath>

#include "App/Main/Localize.h"
#include "App/Main/MainButtons.h"
#include "App/Main/ScriptMessages.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Main/SoundEffects.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

#include <cairo.h>

namespace
{
// A press of the screenshot button blocks further presses for this long; screenCapture starts the
// rest and disableProhibitCapture ends it.
constexpr double kCaptureRestSeconds = 0.5;
constexpr double kPostButtonsSeconds = 0.5;
constexpr double kPreviewFadeSeconds = 0.2;
// The three movie constants belong together: 90 ticks of 1/15 s make 6.0 s. Changing one alone
// makes the indicator in updateRecordingMovie end short of 1.0 or run past it.
constexpr int kMovieTicks = 90;
constexpr double kMovieTick = 1.0 / 15.0;
constexpr float kMovieSeconds = 6.0f;
// Base address for faqURL, shared by the whole process until setFAQHost replaces it.
std::string s_FAQHost = "https://www.example.org/miravo/";

// The screen's animations hold their view: a view of the layout is held by its parent, so the
// animation shares its parent's hold; a view without one is held without being owned.
std::shared_ptr<UIView> HoldAnimatedView(UIView* view)
{
    // The view must not be null here; the callers check it first.
    if (UIView* parent = view->GetSuperview())
        for (const std::shared_ptr<UIView>& child : parent->GetSubviews())
            if (child.get() == view)
                return child;
    // The empty deleter means that this pointer does not keep the view alive, so whoever owns the
    // view has to keep it until the animation has ended.
    return std::shared_ptr<UIView>(view, [](UIView*) {});
}
} // namespace

// Reads the request and clears it in the same call, so one request is reported once. Several
// requests made before this call merge into one.
bool ConsumeScreenCaptureRequest()
{
    CMainViewController& main = CMainViewController::sharedInstance();
    const bool requested = main.isScreenShot();
    if (requested)
        main.setIsScreenShot(false);
    return requested;
}

void PerformScreenCapture() { CMainViewController::sharedInstance().onScreenShot(); }

// ---- The screenshot button and the capture ----

void CMainViewController::screenCapture()
{
    if (m_IsProhibitCapture)
        return;
    // The rest begins before the check below, so a press that takes no picture also blocks the
    // next half second.
    m_IsProhibitCapture = true;
    performAfterDelay(kCaptureRestSeconds, [this] { disableProhibitCapture(); });
    // A press while the buttons close (in, still moving) takes no picture.
    if (!(!m_IsShownSaveOrPostButtons && m_IsAnimateSaveOrPostButtons))
        m_ScreenShotRequested = true;
}

// Serves both kinds of capture. While a movie is recorded, a call adds one frame to the file;
// otherwise it takes a photo, opens the post buttons and plays the shutter. m_ScreenShots counts
// both.
void CMainViewController::onScreenShot()
{
    ++m_ScreenShots;
    if (m_IsNowRecordingMovie)
    {
        m_ScreenCapture.recordFrame(nullptr, nullptr);
        if (m_MovieRecorder.isRecording())
        {
            // When readFrame is unset or fails, addFrame is not tried and error stays empty, which
            // is why the log line below picks its own text for that case.
            std::vector<uint8_t> rgba;
            int width = 0, height = 0;
            std::string error;
            const CScreenCaptureServices& services = CScreenCapture::services();
            const bool read = services.readFrame && services.readFrame(rgba, width, height);
            if (!read || !m_MovieRecorder.addFrame(rgba.data(), width, height, error))
            {
                ORVEL_ERROR("The movie %s cannot take its frame (%s); the recording stops", m_MovieRecorder.path().c_str(),
                            read ? error.c_str() : "the frame could not be read");
                // This also clears m_IsNowRecordingMovie, so the countdown stops together with the
                // file.
                EndMovieFile(false);
            }
            else if (m_MovieRecorder.framesWritten() >= kMovieTicks)
                m_MovieSoundOpen = false; // the last frame's sound is in
        }
        // Leaving here keeps the frames of a movie from opening the post buttons, playing the
        // shutter or being counted as photo taps.
        return;
    }
    CLabelWithBlurShadow* label = m_IsCaptureInformation ? m_Host->songInformationLabel() : nullptr;
    const std::shared_ptr<UIImage> artwork = m_IsCaptureArtwork ? m_Host->artworkImage() : nullptr;
    m_ScreenCapture.capture(artwork, label, false);
    showSaveOrPostButtons();
    SendUsageEvent("Main", "Tap Button", "Screen shot", 1);
    if (isUseSystemShutterSound())
    {
        if (!m_IsPlayingShutterSound)
        {
            // The system's shutter (sound 1108) has no sound set here: the interface's "enter"
            // stands in for it, and its end is the completion.
            m_IsPlayingShutterSound = true;
            m_ShutterCompletionPending = true;
            CAudioManager::playSoundCache("enter");
        }
    }
    else
        CAudioManager::playSoundCache("enter");
}

// Polls for what has come due since the last call: the end of the shutter sound, the movie's ticks
// and the launch page.
void CMainViewController::AdvanceCaptureControls()
{
    if (m_ShutterCompletionPending)
    {
        // A player that is no longer in the cache counts as finished; otherwise the completion
        // would stay pending for good.
        const SoundEffectPlayer* shutter = CAudioManager::sharedInstance().GetCached("enter");
        if (shutter == nullptr || !shutter->isPlaying())
        {
            // Cleared before the call, so the completion runs once per shutter sound even if
            // completionSound starts another one.
            m_ShutterCompletionPending = false;
            completionSound();
        }
    }
    // The movie's timer: one tick per 1/15 s of the screen's clock.
    while (m_IsNowRecordingMovie && m_MovieTimerDue >= 0.0 && m_MovieTimerDue <= m_Now + 1e-9)
    {
        // The due time moves by a fixed step and not from m_Now, so late calls do not stretch the
        // countdown: after a gap of 0.2 s three ticks run in a row. It moves before the call
        // because updateRecordingMovie may set it to -1 to stop the timer.
        m_MovieTimerDue += kMovieTick;
        updateRecordingMovie();
    }
    m_LaunchWebPage.advance();
}

void CMainViewController::animateAlpha(const std::shared_ptr<UIView>& view, float alpha, double duration, std::function<void()> done)
{
    if (view == nullptr)
    {
        // Without a view the completion runs at once, so a chain of steps such as the title
        // sequence still goes on.
        if (done)
            done();
        return;
    }
    Animation fade;
    fade.view = view;
    fade.duration = duration;
    fade.alphaFrom = view->GetAlpha();
    fade.alphaTo = alpha;
    fade.done = std::move(done);
    Animate(std::move(fade));
}

// ---- Preview and post buttons ----

UISize CMainViewController::previewSize(bool is3_5Inch, int orientation)
{
    // Points, not pixels. Orientations 3 and 4 swap the sides, so the taller screen gives 213 x
    // 120 there and 120 x 213 otherwise.
    const UISize size {120.0f, is3_5Inch ? 180.0f : 213.0f};
    return orientation == 3 || orientation == 4 ? UISize {size.height, size.width} : size;
}

void CMainViewController::setPreviewImage(const std::shared_ptr<UIImage>& image)
{
    // An image without a surface leaves the earlier preview in place.
    if (image == nullptr || image->GetSurface() == nullptr)
        return;
    const UISize size = previewSize(m_Is3_5Inch, m_Orientation);
    const float scale = GetMainScreen().scale > 0.0f ? GetMainScreen().scale : 1.0f;
    // The surface is made in pixels while the drawing below is in points: 120 x 213 at scale 2
    // gives 240 x 426 pixels, and cairo_scale makes up the difference.
    const int width = static_cast<int>(std::lround(size.width * scale));
    const int height = static_cast<int>(std::lround(size.height * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    // The picture scaled into the thumbnail. The platform's contexts are flipped and the picture
    // is turned about the centre to come out upright; Cairo's are not, so it is drawn as it is.
    const UISize picture = image->GetSize();
    // The source is measured in its own pixels, so its scale is divided out too. A picture of 320
    // points at scale 2 has 640 pixels across; 120 / 320 / 2 = 0.1875, and 640 x 0.1875 fills the
    // 120 points.
    cairo_scale(cr, size.width / picture.width / image->GetScale(), size.height / picture.height / image->GetScale());
    cairo_set_source_surface(cr, image->GetSurface(), 0, 0);
    cairo_paint(cr);
    // This drops the drawing context and its reference to the surface; the reference from the
    // creation remains and goes on to the image below.
    cairo_destroy(cr);
    m_PreviewImage = UIImage::ImageWithSurface(surface, scale);
    if (UIView* preview = m_CaptureViews[kMainCapturePreview])
    {
        // Its size is the thumbnail's (width and height fixed, multiplier 1).
        UIRect bounds = preview->GetBounds();
        bounds.size = size;
        preview->SetBounds(bounds);
        if (auto* button = dynamic_cast<UIButton*>(preview))
            button->SetImage(m_PreviewImage);
    }
}

// Remembers the buttons' resting centres, which the show and hide paths run between. It must run
// while the buttons stand at their layout places: after a hide their centres lie at the folded
// point, and that would be stored instead.
void CMainViewController::storeDefaultPointPostButtons()
{
    if (UIView* twitter = m_CaptureViews[kMainCapturePostTwitter])
        m_DefaultPointPostTwitter = twitter->GetCenter();
    if (UIView* facebook = m_CaptureViews[kMainCapturePostFacebook])
        m_DefaultPointPostFacebook = facebook->GetCenter();
    if (UIView* contest = m_CaptureViews[kMainCaptureApplyContest])
        m_DefaultPointApplyContest = contest->GetCenter();
}

// Moves one post button along values, reached at the matching keyTimes (fractions of
// kPostButtonsSeconds). The two lists go in pairs, and values must not be empty because its last
// point becomes the view's centre.
void CMainViewController::animateSaveOrPostView(UIView* view, const std::vector<UIPoint>& values, const std::vector<double>& keyTimes, bool hidden)
{
    if (view == nullptr)
        return;
    Animation move;
    move.view = HoldAnimatedView(view);
    move.duration = kPostButtonsSeconds;
    // A closing button fades from 1 to 0 during the move; an opening one keeps the alpha it has.
    move.alphaFrom = hidden ? 1.0f : view->GetAlpha();
    move.alphaTo = hidden ? 0.0f : view->GetAlpha();
    move.keyPositions = values;
    move.keyTimes = keyTimes;
    // Fixed now and copied into the completion, so a later change of m_LastAnimatedPostButton does
    // not affect a move already running. The last button's stop ends the animation for the whole
    // group.
    const bool last = view == m_LastAnimatedPostButton;
    move.done = [this, view, hidden, last] {
        // The button hides itself when its animation stops.
        if (hidden)
            view->SetHidden(true);
        if (last)
            canimationViewDidStop(true, hidden);
    };
    if (last)
        m_IsAnimateSaveOrPostButtons = true;
    if (auto* animated = dynamic_cast<CAnimationViewDelegate*>(view))
        animated->setHiddenWhenDidStop(hidden);
    // The centre is set to the end of the path straight away, so the button's own position already
    // agrees with where the move leaves it.
    view->SetCenter(values.back());
    Animate(std::move(move));
    // The fade carries its own alpha values. The button's alpha goes back to 1 for the next
    // opening, and SetHidden(true) in the completion is what takes it off the screen.
    if (hidden)
        view->SetAlpha(1.0f);
}

// Lets the buttons come out of one common point, a button's height from Twitter's resting place,
// to their own places. With Twitter at (40, 300) and a height of 44 the start is (40, 256).
void CMainViewController::showSaveOrPostButtons()
{
    // A second photo taken while the buttons are open leaves them as they are.
    if (m_IsShownSaveOrPostButtons)
        return;
    UIView* twitter = m_CaptureViews[kMainCapturePostTwitter];
    const float h = twitter != nullptr ? twitter->GetBounds().size.height : 0.0f;
    const UIPoint& t = m_DefaultPointPostTwitter;
    const UIPoint s {t.x, t.y - h};
    const bool contest = m_ScreenCapture.isShowApplyContestButton();
    // Must be set before the first animateSaveOrPostView call, which compares its view with it.
    // Contest is started last when it is offered, Facebook otherwise.
    m_LastAnimatedPostButton = contest ? m_CaptureViews[kMainCaptureApplyContest] : m_CaptureViews[kMainCapturePostFacebook];
    // The target stands twice in the path: the buttons arrive at 0.75 x 0.5 s = 0.375 s and rest
    // there until the animation stops at 0.5 s.
    const std::vector<double> times {0.0, 0.75, 1.0};
    auto show = [&](UIView* view, const UIPoint& target) {
        if (view == nullptr)
            return;
        animateSaveOrPostView(view, {s, target, target}, times, false);
        view->SetHidden(false);
        view->SetAlpha(1.0f);
    };
    show(twitter, t);
    show(m_CaptureViews[kMainCapturePostFacebook], m_DefaultPointPostFacebook);
    if (contest)
        show(m_CaptureViews[kMainCaptureApplyContest], m_DefaultPointApplyContest);
    if (UIView* preview = m_CaptureViews[kMainCapturePreview])
    {
        preview->SetHidden(false);
        preview->SetAlpha(1.0f);
    }
    // Together with m_IsAnimateSaveOrPostButtons this tells the direction: shown and animating
    // means opening, not shown and animating means closing. screenCapture refuses a picture in the
    // second case.
    m_IsShownSaveOrPostButtons = true;
}

// Folds the buttons back in two steps: the others first gather at Twitter's place, then the whole
// group moves to the common point and fades out.
void CMainViewController::hideSaveOrPostButtons()
{
    if (!m_IsShownSaveOrPostButtons)
        return;
    UIView* twitter = m_CaptureViews[kMainCapturePostTwitter];
    const float h = twitter != nullptr ? twitter->GetBounds().size.height : 0.0f;
    const UIPoint& t = m_DefaultPointPostTwitter;
    const UIPoint s {t.x, t.y - h};
    const bool contest = m_ScreenCapture.isShowApplyContestButton();
    m_LastAnimatedPostButton = contest ? m_CaptureViews[kMainCaptureApplyContest] : m_CaptureViews[kMainCapturePostFacebook];
    // The gathering takes 0.35 x 0.5 s = 0.175 s, during which Twitter waits, its first two points
    // being the same. The remaining 0.325 s carry the group to the common point.
    const std::vector<double> times {0.0, 0.35, 1.0};
    animateSaveOrPostView(twitter, {t, t, s}, times, true);
    animateSaveOrPostView(m_CaptureViews[kMainCapturePostFacebook], {m_DefaultPointPostFacebook, t, s}, times, true);
    if (contest)
        animateSaveOrPostView(m_CaptureViews[kMainCaptureApplyContest], {m_DefaultPointApplyContest, t, s}, times, true);
    // The preview fades on its own 0.2 s and has no part in the group's completion.
    if (UIView* preview = m_CaptureViews[kMainCapturePreview])
        animateAlpha(HoldAnimatedView(preview), 0.0f, kPreviewFadeSeconds, [preview] { preview->SetHidden(true); });
    // Cleared at the start of the closing and not at its end, so a repeated call returns early
    // instead of starting the animation again.
    m_IsShownSaveOrPostButtons = false;
}

void CMainViewController::canimationViewDidStop(bool, bool hidden)
{
    // The screenshot button stays selected until the post buttons have closed; the end of an
    // opening leaves it alone.
    if (hidden)
        if (auto* screenshot = dynamic_cast<UIButton*>(m_Controls[kMainControlScreenshot]))
            screenshot->SetSelected(false);
    m_IsAnimateSaveOrPostButtons = false;
}

void CMainViewController::previewButton()
{
    hideSaveOrPostButtons();
    m_Host->openURL("photos-redirect://");
}

// Suffix for the dancer's name in posts. Values outside 1 to 3 give an empty string, so the name
// stands alone.
std::string CMainViewController::characterMark(int mark)
{
    switch (mark)
    {
    case 1: return "\u2764";
    case 2: return "\u2B50";
    case 3: return "\u5927\u91CF\u767A\u751F\u4E2D";
    default: return std::string();
    }
}

// Builds the name for the posts: the saved dancer's key is looked up in the catalogue, its text is
// taken in the user's language and the special mark is added.
std::string CMainViewController::getCharacterName() const
{
    CResources00Accessor& catalogue = CResources00Accessor::sharedInstance();
    const PropertyList& characters = catalogue.resources(kCharacterResourceSection);
    std::string item = CSaveData::sharedInstance().getSaveDataStringForKey(kSaveDataCharacterMainNameKey);
    // Before the user chose a dancer, the catalogue's first one dances.
    if (item.empty() && characters.IsDictionary() && !characters.Entries().empty())
        item = characters.Entries().begin()->first;
    // The language column of the catalogue (the bundle's text for "Text Key"); an item without
    // that column gives its "Name".
    const PropertyList& entry = characters.Get(item);
    const std::string column = GetMainBundle().LocalizedString("Text Key", "Name");
    // A column that is missing or not a string falls back to "Name".
    std::string name = entry.Get(column).GetType() == PropertyList::kString ? entry.Get(column).AsString() : entry.Get("Name").AsString();
    name += characterMark(m_SpecialMark);
    // Line breaks are removed without a space in their place, so "Ann\nLee" becomes "AnnLee".
    std::erase(name, '\n');
    return name;
}

// The three posting methods work alike: the buttons close first, the capture object gets the
// marked name, and the tap is reported whatever becomes of the post.
void CMainViewController::postTwitter()
{
    hideSaveOrPostButtons();
    m_ScreenCapture.postToTwitter(nullptr, getCharacterName());
    SendUsageEvent("Main", "Tap Button", "Twitter", 1);
}

void CMainViewController::postFacebook()
{
    hideSaveOrPostButtons();
    m_ScreenCapture.postToFacebook(nullptr, getCharacterName());
    SendUsageEvent("Main", "Tap Button", "Facebook", 1);
}

void CMainViewController::applyContest()
{
    hideSaveOrPostButtons();
    m_ScreenCapture.applyContest(nullptr, getCharacterName());
    SendUsageEvent("Main", "Tap Button", "Apply Contest", 1);
}

// ---- The movie countdown ----

void CMainViewController::recordMovie()
{
    // The flag flips before the start because StartMovieFile sets it back to false when the file
    // cannot be opened. The button below then shows the state that really came out.
    m_IsNowRecordingMovie = !m_IsNowRecordingMovie;
    if (m_IsNowRecordingMovie)
        startRecordingMovie();
    else
        cancelRecordingMovie();
    m_RecordingIndicatorRate = 0.0f;
    if (auto* button = dynamic_cast<UIButton*>(m_Controls[kMainControlRecordMovie]))
        button->SetSelected(m_IsNowRecordingMovie);
}

void CMainViewController::startRecordingMovie()
{
    m_FrameOfRecordingMovie = 0.0f;
    // The timer is armed before the file is opened: a failed start writes -1 to it, which the
    // other order would overwrite.
    m_MovieTimerDue = m_Now + kMovieTick;
    StartMovieFile();
}

void CMainViewController::cancelRecordingMovie()
{
    m_MovieTimerDue = -1.0;
    // A movie stopped before its end is not kept.
    EndMovieFile(false);
}

// One tick of the countdown. Ticks 1 to 90 each ask for a frame and the 91st ends the movie, which
// leaves the frame asked for by tick 90 one more tick to be written.
void CMainViewController::updateRecordingMovie()
{
    m_FrameOfRecordingMovie += 1.0f;
    if (m_FrameOfRecordingMovie > static_cast<float>(kMovieTicks))
    {
        m_RecordingIndicatorRate = 0.0f;
        m_MovieTimerDue = -1.0;
        // Cleared before EndMovieFile(true), so if the file cannot be completed its failure branch
        // has no countdown left to stop.
        m_IsNowRecordingMovie = false;
        if (auto* button = dynamic_cast<UIButton*>(m_Controls[kMainControlRecordMovie]))
            button->SetSelected(false);
        EndMovieFile(true);
        return;
    }
    // Progress from 0 to 1: tick 45 gives 45 / 15 / 6 = 0.5 and tick 90 gives 1.0.
    m_RecordingIndicatorRate = m_FrameOfRecordingMovie / 15.0f / kMovieSeconds;
    m_ScreenShotRequested = true;
    // The sound of the frame this tick captures goes into the track.
    if (m_MovieRecorder.isRecording() && m_FrameOfRecordingMovie == 1.0f)
        m_MovieSoundOpen = true;
}

void CMainViewController::StartMovieFile()
{
    const CScreenCaptureServices& services = CScreenCapture::services();
    if (!services.readFrame)
        return; // no frames to read (a run without graphics): the countdown runs on its own
    std::vector<uint8_t> probe;
    int width = 0, height = 0;
    // The frame's size is the display's: the surface bound at present.
    const UIRect bounds = GetMainScreen().bounds;
    const float scale = GetMainScreen().scale > 0.0f ? GetMainScreen().scale : 1.0f;
    // Size in pixels: 375 x 667 points at scale 2 make 750 x 1334.
    width = static_cast<int>(std::lround(bounds.size.width * scale));
    height = static_cast<int>(std::lround(bounds.size.height * scale));
    std::string error;
    const std::string path = CMovieRecorder::nextMoviePath();
    if (!m_MovieRecorder.start(path, width, height, m_MovieSettings.framesPerSecond, m_MovieSettings.soundRate, error))
    {
        ORVEL_ERROR("The movie %s cannot be recorded (%s); the recording stops", path.empty() ? "(no folder)" : path.c_str(),
                    error.c_str());
        // The failed start is undone here in full, as no later tick will come to do it.
        m_IsNowRecordingMovie = false;
        m_MovieTimerDue = -1.0;
        if (auto* button = dynamic_cast<UIButton*>(m_Controls[kMainControlRecordMovie]))
            button->SetSelected(false);
        return;
    }
    ORVEL_LOG("Recording the movie %s (%dx%d, %d frames a second)", path.c_str(), width, height, m_MovieSettings.framesPerSecond);
    // Told after a successful start, so each true is followed by one false from EndMovieFile,
    // which stays silent when no file was open.
    if (m_MovieSettings.recordingChanged)
        m_MovieSettings.recordingChanged(true);
}

// Takes sound for the track while the gate set by the first tick is open; whatever comes before or
// after is dropped. A soundRate of zero or less means a movie without sound.
void CMainViewController::addMovieSound(const float* stereo, size_t frames)
{
    if (!m_MovieSoundOpen || !m_MovieRecorder.isRecording() || m_MovieSettings.soundRate <= 0)
        return;
    std::string error;
    if (!m_MovieRecorder.addSound(stereo, frames, error))
    {
        ORVEL_ERROR("The movie %s cannot take its sound (%s); the recording stops", m_MovieRecorder.path().c_str(), error.c_str());
        EndMovieFile(false);
    }
}

// The one way out of a recording, for a finished movie as well as for a cancelled or failed one.
// With no file open it just closes the sound gate, so a repeated call changes nothing more.
void CMainViewController::EndMovieFile(bool keep)
{
    m_MovieSoundOpen = false;
    if (!m_MovieRecorder.isRecording())
        return;
    // Copied before finish or cancel, so the log and m_LastMoviePath do not depend on what the
    // recorder keeps afterwards.
    const std::string path = m_MovieRecorder.path();
    std::string error;
    // A movie that was to be kept but could not be finished goes the same way as an unwanted one:
    // it is cancelled and not counted.
    if (keep && m_MovieRecorder.finish(error))
    {
        ++m_MoviesSaved;
        m_LastMoviePath = path;
        ORVEL_LOG("Movie saved: %s", path.c_str());
    }
    else
    {
        if (keep)
            ORVEL_ERROR("The movie %s could not be completed (%s)", path.c_str(), error.c_str());
        m_MovieRecorder.cancel();
        // Still set when a frame or the sound failed in mid-recording; the regular end and the
        // user's stop have cleared it already.
        if (m_IsNowRecordingMovie)
        {
            m_IsNowRecordingMovie = false;
            m_MovieTimerDue = -1.0;
            m_RecordingIndicatorRate = 0.0f;
        }
    }
    if (m_MovieSettings.recordingChanged)
        m_MovieSettings.recordingChanged(false);
}

// One line for the log, such as "2 photos taken, 1 saved (last a.png), 1 not saved; 0 movies; 1
// post to the outbox". It is empty when nothing was captured or posted and no movie is running.
std::string CMainViewController::captureSummary() const
{
    const CScreenCapture& capture = m_ScreenCapture;
    if (capture.photosTaken() == 0 && m_MoviesSaved == 0 && capture.posts() == 0 && !m_MovieRecorder.isRecording())
        return std::string();
    std::string line = FormatString("%d photo%s taken, %d saved", capture.photosTaken(), capture.photosTaken() == 1 ? "" : "s",
                                    capture.photosSaved());
    if (!capture.lastSavedPath().empty())
        line += " (last " + capture.lastSavedPath() + ")";
    if (capture.saveFailures() > 0)
        line += FormatString(", %d not saved", capture.saveFailures());
    line += FormatString("; %d movie%s", m_MoviesSaved, m_MoviesSaved == 1 ? "" : "s");
    if (!m_LastMoviePath.empty())
        line += " (" + m_LastMoviePath + ")";
    line += FormatString("; %d post%s to the outbox", capture.posts(), capture.posts() == 1 ? "" : "s");
    return line;
}

// ---- Launch page ----

void CMainViewController::showLaunchWebView()
{
    m_Host->showLaunchWebView();
    m_LaunchWebPage.showLaunchWebView();
}

// ---- Title sequence ----

std::string CMainViewController::launchImageName(bool is3_5Inch, float systemVersion)
{
    // The suffixes add up in this order: the taller screen on system 7 gives
    // "LaunchImage-700-568h", the 3.5-inch one on system 6 plain "LaunchImage".
    std::string name = "LaunchImage";
    if (systemVersion >= 7.0f)
        name += "-700";
    if (!is3_5Inch)
        name += "-568h";
    return name;
}

// Starts a chain of delayed steps: 0.02 s here, 0.5 s fading the launch image, 2.0 s of title and
// 0.5 s fading it, about 3 s until FinishTitle.
void CMainViewController::loadTitle()
{
    m_IsShowTitle = false;
    if (m_TitleSkipped)
    {
        // No sequence: the title is over at once (nothing told to the scripts), and the main
        // screen starts unless the introduction runs.
        if (!m_IsIntroduction)
            m_IsStartMain = true;
        unlockRotation();
        return;
    }
    m_TitleShown = true;
    const UIRect bounds = m_MainView != nullptr ? m_MainView->GetBounds() : GetMainScreen().bounds;
    auto launch = std::make_shared<UIImageView>(bounds);
    launch->SetImage(UIImage::ImageNamed(launchImageName(m_Is3_5Inch, CEnvironment::iOSVersion())));
    launch->SetTag(kMainLaunchImageTag);
    std::shared_ptr<UIView> title = m_Host->loadInterfaceFile(m_Is3_5Inch ? "Title000_i4S" : "Title000");
    // An empty view stands in for a missing interface file, so the sequence keeps its timing and
    // still reaches FinishTitle.
    if (title == nullptr)
        title = std::make_shared<UIView>(bounds);
    title->SetTag(kMainTitleViewTag);
    // The interface file is drawn for a phone's width: the title covers the screen it is on, its
    // panel in the middle.
    title->SetFrame(bounds);
    if (UIView* panel = title->ViewWithTag(kMainTitlePanelTag))
    {
        panel->SetCornerRadius(9.0f);
        panel->SetCenter({bounds.size.width * 0.5f, bounds.size.height * 0.5f});
    }
    if (m_MainView != nullptr)
    {
        m_MainView->AddSubview(title);
        m_MainView->BringSubviewToFront(title.get());
        // Added after the title and brought to the front, so the launch image covers it and its
        // fade uncovers the title.
        m_MainView->AddSubview(launch);
        m_MainView->BringSubviewToFront(launch.get());
    }
    m_TitleViews = {launch, title};
    ORVEL_LOG("Title sequence: \"%s\" over the title", launchImageName(m_Is3_5Inch, CEnvironment::iOSVersion()).c_str());
    performAfterDelay(0.02, [this] { showTitle(); });
}

void CMainViewController::showTitle()
{
    std::shared_ptr<UIView> launch = m_TitleViews.first;
    // The lambda holds its own pointer to the image, which lives until it has been removed from
    // its parent.
    animateAlpha(launch, 0.0f, 0.5, [this, launch] {
        if (launch != nullptr)
            launch->RemoveFromSuperview();
        m_TitleViews.first.reset();
        performAfterDelay(2.0, [this] { hideTitle(); });
    });
}

void CMainViewController::hideTitle()
{
    m_Host->registerForRemoteNotification();
    ORVEL_LOG("registerForRemoteNotification");
    std::shared_ptr<UIView> title = m_TitleViews.second;
    animateAlpha(title, 0.0f, 0.5, [this, title] {
        if (title != nullptr)
            title->RemoveFromSuperview();
        m_TitleViews.second.reset();
        FinishTitle();
    });
}

// Reached when the title has faded. The main screen starts here unless the introduction runs, and
// the rotation is unlocked in both cases.
void CMainViewController::FinishTitle()
{
    sendMessage("Introduction-set-trigger:YES");
    sendMessage("Start-appearance-dancers:YES");
    if (!m_IsIntroduction)
        m_IsStartMain = true;
    unlockRotation();
}

// ---- Hand-overs ----

void CMainViewController::prepareForSegue(const std::string& identifier, CNavigationController* destination)
{
    // The other segues need no preparation.
    if (identifier != "Settings")
        return;
    CAudioManager::playSound("advance");
    sendMessage("ToolBarItem:StartSettingsView");
    if (destination != nullptr)
        destination->setSettingsViewDelegate(this);
}

// Pauses the engine while the settings are open; doneSettingsView must follow, or it stays paused.
void CMainViewController::startSettingsView() { m_Host->pauseEngine(true); }

void CMainViewController::doneSettingsView(bool done)
{
    // The engine runs again before the scripts get the result.
    m_Host->pauseEngine(false);
    sendMessage(FormatString("DoneSettingsView:%s", done ? "YES" : "NO"));
}

void CMainViewController::showPrivacyPolicy() { m_Host->showPrivacyPolicy(); }

void CMainViewController::setFAQHost(std::string host) { s_FAQHost = std::move(host); }

std::string CMainViewController::faqURL()
{
    std::string url = s_FAQHost;
    // Adds the slash only where it is missing, so a base with or without it gives the same
    // address. An empty base gives the bare page name.
    if (!url.empty() && url.back() != '/')
        url += '/';
    return url + "faq_redirect.html?id=0";
}

void CMainViewController::openFAQ()
{
    m_Host->openFAQ();
    m_Host->openURL(faqURL());
}
