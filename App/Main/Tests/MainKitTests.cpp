// The main screen's tool bars, labels and buttons over the view kit.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/MainButtons.h"
#include "App/Main/PanningView.h"
#include "App/Selection/SaveData.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Window.h"

namespace fs = std::filesystem;

namespace
{
// Both bars report to this one object, so a count of 1 after a hide means that one call was made
// for the pair and not one for each bar.
struct BarsDelegate : CPanningViewDelegate
{
    int outs = 0, ins = 0;
    void panningViewOutOfScreen() override { ++outs; }
    void panningViewInOfScreen() override { ++ins; }
    int orientation() override { return 1; }
};

// The main screen's 320 x 480 window with both bars (52 points high) laid out at rest.
struct BarsScreen
{
    UIWindow window {UIRect::Make(0, 0, 320, 480)};
    std::shared_ptr<UIView> root = std::make_shared<UIView>();
    std::shared_ptr<CUpperBarView> upper = std::make_shared<CUpperBarView>(UIRect::Make(0, 0, 320, 52));
    std::shared_ptr<CLowerBarView> lower = std::make_shared<CLowerBarView>(UIRect::Make(0, 428, 320, 52));
    BarsDelegate delegate;
    BarsScreen()
    {
        // The bars keep their motion (displacement, ready) in state shared by the whole class, so
        // it is reset before the bars are built and again in the destructor. Without that, a case
        // that ends with hidden or moving bars would pass its state on to the next case or test.
        CPanningView::resetShared();
        GetMainScreen() = UIScreen();
        auto controller = std::make_shared<UIViewController>();
        controller->SetView(root);
        window.SetRootViewController(controller);
        window.MakeKeyAndVisible();
        root->AddSubview(upper);
        root->AddSubview(lower);
        // The link runs both ways and uses plain pointers. A drag or a call on one bar can then
        // move and hide the other, which the hide test checks from the top bar.
        upper->opposite = lower.get();
        lower->opposite = upper.get();
        upper->delegate = lower->delegate = &delegate;
        window.Compose(1.0f); // lays out
    }
    ~BarsScreen() { CPanningView::resetShared(); }
    // The bars move by one update() a step and take no time argument, so tests count steps and not
    // seconds. Both bars are stepped in each round because they share one motion.
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            upper->update();
            lower->update();
        }
    }
};

// Gives the left edges in the order of the subviews, in the bar's own coordinates. Hidden children
// are left out, so the result lines up one to one with the expected positions of the cases.
std::vector<float> ButtonXs(const UIView& bar)
{
    std::vector<float> xs;
    for (const std::shared_ptr<UIView>& child : bar.GetSubviews())
        if (!child->IsHidden())
            xs.push_back(child->GetFrame().origin.x);
    return xs;
}

TEST(SlidingToolBars, ButtonsSpreadOverTheBarWithTheFirstMovedOffWithoutASequenceCamera)
{
    // The step between left edges: 320 less two margins of 5 and four buttons of 50 leaves 110,
    // which makes three gaps of 36.67, and a button's width is added to give 86.67. The four
    // counted buttons then stand at 5, 91.67, 178.33 and 265, and the last one ends 5 short of the
    // right edge. The moved-off button is one step left of the margin, at -81.67.
    const double c4 = (320.0 - 10.0 - 200.0) / 3.0 + 50.0; // four counted buttons
    const struct
    {
        bool upper;
        int buttons;
        int camera;
        bool sequenceCamera;
        // One expected left edge for each visible button, in the order they were added. With all
        // five counted the step is (310 - 250) / 4 + 50 = 65, and with three it is (310 - 150) / 2
        // + 50 = 130.
        std::vector<float> xs;
    } cases[] = {
        {false, 1, 0, false, {5}},                                              // one button: the left margin
        {false, 0, 0, false, {}},
        {false, 3, 0, false, {5, 135, 265}},
        {true, 5, 0, false, {float(5 - c4), 5, float(5 + c4), float(5 + 2 * c4), 265}},
        {true, 5, 1, true, {5, 70, 135, 200, 265}},
        {true, 5, 0, true, {float(5 - c4), 5, float(5 + c4), float(5 + 2 * c4), 265}}, // camera setting 0
        {true, 2, 1, false, {5 - 320, 5}},                                     // one counted: at 5, the other off
        {true, 1, 1, false, {5 - 320}},                                        // none counted: only the moved-off one
    };
    for (const auto& c : cases)
    {
        // Each case builds its own screen, so the buttons of the case before are gone and the
        // shared motion starts at rest.
        BarsScreen screen;
        // The two bars are different classes, so one side of the choice is cast to the common base
        // by hand; the other side then converts to it.
        CPanningView& bar = c.upper ? static_cast<CPanningView&>(*screen.upper) : *screen.lower;
        for (int i = 0; i < c.buttons; ++i)
            bar.AddSubview(std::make_shared<UIButton>(UIRect::Make(0, 0, 10, 10)));
        // If the layout counted this button, the three-button case would be spaced for four and
        // give 5, 91.67 and 178.33 in place of 5, 135 and 265.
        auto hidden = std::make_shared<UIButton>();
        hidden->SetHidden(true);
        bar.AddSubview(hidden); // a hidden button takes no place
        if (c.upper)
            screen.upper->layoutButtons(c.camera, c.sequenceCamera, false);
        else
            screen.lower->layoutButtons(false);
        const std::vector<float> xs = ButtonXs(bar);
        // This stops the test on a wrong count, because the loop below indexes the expected list
        // with the positions found.
        ASSERT_EQ(xs.size(), c.xs.size());
        for (size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i], c.xs[i], 1e-3) << (c.upper ? "upper " : "lower ") << c.buttons << " buttons, button " << i;
        for (const std::shared_ptr<UIView>& child : bar.GetSubviews())
        {
            if (!child->IsHidden())
            {
                // The buttons were made 10 by 10, so this size can come only from the layout.
                EXPECT_EQ(child->GetFrame().size, (UISize {50, 44}));
            }
        }
    }
}

TEST(SlidingToolBars, TheTopBarsLayoutAsksTheSavedCameraSettingAndTheStagesSequenceCamera)
{
    const fs::path root = fs::path(testing::TempDir()) / "orvel_panning_prefs";
    fs::remove_all(root);
    // The configuration folder is pointed at the temporary one before the preferences start, so
    // that they are set up there and not in the user's own folder.
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    StartShellPreferences();
    CSaveData::sharedInstance().setSaveData(1, kPanningCameraPreferenceKey);
    CSaveData::sharedInstance().setSaveData(std::string_view("Hall"), kPanningStageNameKey);
    std::string asked;
    // The look-up records the stage it was asked about, which shows that the saved stage name
    // reached it. It holds a reference to the local string, so it must be taken out before this
    // test returns.
    SetPanningStageHasSequenceCamera([&](const std::string& stage) {
        asked = stage;
        return stage == "Hall";
    });
    {
        // The inner scope ends the screen's life before the saved data is emptied and the
        // preferences are stopped.
        BarsScreen screen;
        for (int i = 0; i < 5; ++i)
            screen.upper->AddSubview(std::make_shared<UIButton>());
        // The constructor has already laid the bar out once, so a new layout is asked for. The
        // next Compose runs it through the bar's own layout path, which reads the saved settings,
        // and not through layoutButtons called with arguments as in the test above.
        screen.upper->SetNeedsLayout();
        screen.window.Compose(1.0f);
        EXPECT_EQ(asked, "Hall");
        EXPECT_EQ(ButtonXs(*screen.upper).front(), 5.0f) << "camera 1 on a stage with a sequence camera: all five on the bar";
        SetPanningStageHasSequenceCamera(nullptr);
        screen.upper->SetNeedsLayout();
        screen.window.Compose(1.0f);
        // The saved camera is still 1, so the missing look-up alone moves the first button off, to
        // 5 - 86.67 = -81.67.
        EXPECT_LT(ButtonXs(*screen.upper).front(), 0.0f) << "no look-up: no sequence camera";
        // The resting centres follow from the frames: 52 / 2 = 26 for the top bar and 428 + 26 =
        // 454 for the bottom one.
        EXPECT_EQ(screen.upper->defaultCenter, (UIPoint {160, 26}));
        EXPECT_EQ(screen.lower->defaultCenter, (UIPoint {160, 454}));
    }
    CSaveData::sharedInstance().removeAll();
    StopShellPreferences();
    fs::remove_all(root);
}

TEST(SlidingToolBars, ReleasedPastHalfItsHeightBothBarsHideElseTheBarSpringsBack)
{
    // Pulled out by exactly half the height (26 of 52) springs back; a little more hides both.
    const struct
    {
        float pull;
        bool hides;
    } cases[] = {{26.0f, false}, {26.5f, true}, {5.0f, false}};
    for (const auto& c : cases)
    {
        BarsScreen screen;
        // The finger goes down on the top bar at (100, 30) and drags it up by the pull.
        screen.window.SendTouch(1, kUITouchPhaseBegan, {100, 30});
        // Touching the bar is enough to end the resting state, before the finger has moved.
        EXPECT_FALSE(CPanningView::shared().ready);
        screen.window.SendTouch(1, kUITouchPhaseMoved, {100, 30 - c.pull});
        // The displacement is measured towards the middle of the screen, so pulling the top bar up
        // and out gives a negative value. An outward pull is followed one to one, unlike the
        // damped inward pull in the next test.
        EXPECT_FLOAT_EQ(CPanningView::shared().displacement, -c.pull);
        screen.window.SendTouch(1, kUITouchPhaseEnded, {100, 30 - c.pull});
        // The choice is made at the release, before any step has run: 26 is not more than half of
        // 52, but 26.5 is. The delegate hears of it at once too, while the bars become hidden by
        // the end of the motion.
        EXPECT_EQ(CPanningView::isOutOfScreen(), c.hides) << c.pull;
        EXPECT_EQ(screen.delegate.outs, c.hides ? 1 : 0);
        screen.Steps(200);
        EXPECT_TRUE(CPanningView::shared().ready);
        EXPECT_EQ(screen.upper->IsHidden(), c.hides) << c.pull;
        EXPECT_EQ(screen.lower->IsHidden(), c.hides) << "the other bar goes with it";
        if (c.hides)
        {
            EXPECT_FLOAT_EQ(CPanningView::shared().displacement, -78.0f) << "1.5 bar heights off";
            // The shared displacement of -78 is applied outwards for each bar, so the bottom bar's
            // centre goes from 454 to 532 while the top bar goes up.
            EXPECT_EQ(screen.lower->GetCenter().y, 454.0f + 78.0f) << "the bottom bar went down";
            // Showing one bar brings back both. The other bar is unhidden and the delegate is told
            // straight away, and the steps after that bring the bars home.
            screen.upper->showPanningView();
            EXPECT_EQ(screen.delegate.ins, 1);
            EXPECT_FALSE(screen.lower->IsHidden());
            screen.Steps(200);
        }
        // An exact comparison: the motion has to finish on the resting value itself, not just
        // close to it, or small errors would add up over repeated drags.
        EXPECT_EQ(CPanningView::shared().displacement, 0.0f);
        EXPECT_EQ(screen.upper->GetCenter(), (UIPoint {160, 26}));
    }
}

TEST(SlidingToolBars, AnInwardPullIsDampedBelowTheBarsHeightAndButtonsTakeNoTouchWhileMoving)
{
    BarsScreen screen;
    int taps = 0;
    auto button = std::make_shared<UIButton>();
    button->SetTouchUpInsideAction([&] { ++taps; });
    screen.lower->AddSubview(button);
    screen.lower->layoutButtons(false); // the button at (5, 0, 50, 44) in the bar
    // The point is at x 200, well clear of the button, which covers x 5 to 55, so the bar itself
    // gets the touch and can be dragged.
    screen.window.SendTouch(1, kUITouchPhaseBegan, {200, 440}); // on the bar beside the button
    // For the bottom bar, up is inwards, so the displacement is positive. It follows 52 * (1 - 52
    // / (pull + 52)): a pull of 10 gives about 8.4, 52 gives 26 and 1000 gives about 49.4. It
    // nears 52 but does not reach it.
    for (float pull : {10.0f, 52.0f, 1000.0f, 1e7f})
    {
        screen.window.SendTouch(1, kUITouchPhaseMoved, {200, 440 - pull});
        const float d = CPanningView::shared().displacement;
        EXPECT_GT(d, 0.0f);
        EXPECT_LT(d, 52.0f) << pull;
    }
    EXPECT_NEAR(CPanningView::shared().displacement, 52.0f * (1 - 52.0f / (1e7f + 52.0f)), 1e-3);
    screen.window.SendTouch(1, kUITouchPhaseEnded, {200, 440 - 1e7f});
    EXPECT_EQ(taps, 0) << "the drag ends on the bar, not the button";
    // Moving back: a tap on the button reaches the bar, not the button.
    screen.Steps(2);
    ASSERT_FALSE(CPanningView::shared().ready);
    // The button's middle is converted to the window now because the bar is displaced, and again
    // after it has settled, when the same button is at another place in the window.
    const UIPoint onButton = button->ConvertPointToWindow({25, 22});
    EXPECT_EQ(screen.lower->HitTest(screen.lower->ConvertPointFromWindow(onButton), nullptr), screen.lower.get());
    screen.Steps(200);
    ASSERT_TRUE(CPanningView::shared().ready);
    const UIPoint atRest = button->ConvertPointToWindow({25, 22});
    screen.window.SendTouch(2, kUITouchPhaseBegan, atRest);
    screen.window.SendTouch(2, kUITouchPhaseEnded, atRest);
    EXPECT_EQ(taps, 1) << "at rest the button takes its tap";
}

TEST(Marquee, OnlyATextWiderThanTheViewIsDoubledAndScrolls)
{
    UIWindow window(UIRect::Make(0, 0, 320, 480));
    auto marquee = std::make_shared<CLabelScrollView>(UIRect::Make(0, 0, 200, 30));
    window.AddSubview(marquee);
    marquee->setText("Short");
    ASSERT_NE(marquee->label(), nullptr);
    EXPECT_FALSE(marquee->isAnimationEnabled);
    EXPECT_EQ(marquee->contentOffset, (UIPoint {0, 0}));
    EXPECT_EQ(marquee->label()->GetText(), "Short");
    EXPECT_EQ(marquee->label()->GetStyle().alignment, UITextAlignment::kCenter);
    // The arguments are duration, delay and speed. Three seconds is well past the delay of 1, so a
    // text that could scroll would have moved by then.
    marquee->startAnimation(10, 1, 0.05);
    window.Advance(3);
    EXPECT_EQ(marquee->scrollView()->GetContentOffset(), (UIPoint {0, 0})) << "a text that fits never moves";

    // A text just wider than the view: doubled with ten blanks, scrolling by text plus blanks.
    UITextStyle style;
    // The text is measured in the marquee's own font and without wrapping, so that the widths
    // found here can be compared with those the marquee works out.
    style.font = CLabelScrollView::MarqueeFont();
    style.wrap = false;
    std::string text = "M";
    // Adding one narrow letter at a time stops at the first width over 200, so the text is too
    // wide by less than about one letter.
    while (MeasureTextAlone(text, style, 0).width <= 200.0f)
        text += "i";
    const float single = MeasureTextAlone(text, style, 0).width;
    const float withBlanks = MeasureTextAlone(text + "          ", style, 0).width;
    marquee->setText(text);
    CLabelWithBlurShadow* label = marquee->label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), text + "          " + text);
    EXPECT_TRUE(marquee->isAnimationEnabled);
    // The distance to scroll is one text plus the blanks. At that offset the second copy stands
    // where the first one began, so the jump back to the start does not show.
    EXPECT_NEAR(marquee->contentOffset.x, withBlanks, 1.0f);
    EXPECT_GT(marquee->contentOffset.x, single);
    EXPECT_EQ(label->GetStyle().alignment, UITextAlignment::kLeft);

    // Rests for the delay, moves by x - 0.5 in speed * x seconds, holds, then starts again.
    const double x = marquee->contentOffset.x, speed = 0.01, delay = 1.0, duration = delay + speed * x;
    marquee->startAnimation(duration, delay, speed);
    window.Advance(0.5);
    EXPECT_EQ(marquee->scrollView()->GetContentOffset().x, 0.0f);
    // Together with the half second above, this lands halfway through the movement. With x at 240
    // that is 2.2 s after the start, and the offset should be 239.5 / 2 = 119.75, which holds for
    // an even speed.
    window.Advance(0.5 + speed * x * 0.5);
    EXPECT_NEAR(marquee->scrollView()->GetContentOffset().x, (x - 0.5) * 0.5, 0.5);

    // The same text again keeps the marquee (and its animation); another text rebuilds it, stopped.
    marquee->setText(text);
    // The same pointer shows that the label was not rebuilt. A caller may set an unchanged title
    // again without making the scroll start over.
    EXPECT_EQ(marquee->label(), label);
    EXPECT_TRUE(UIHasAnimations(marquee->scrollView()));
    // The rebuild may replace the label and the scroll view, so both are asked for again from here
    // on. Scrolling needs a new call to startAnimation.
    marquee->setText(text + "!");
    EXPECT_NE(marquee->scrollView(), nullptr);
    EXPECT_FALSE(UIHasAnimations(marquee->scrollView()));
    EXPECT_EQ(marquee->scrollView()->GetContentOffset(), (UIPoint {0, 0}));
}

TEST(ShadowedLabels, DefaultsSqueezeAndTheCaptureRectangle)
{
    CLabelWithBlurShadow made(UIRect::Make(0, 0, 100, 20));
    EXPECT_EQ(made.blur, 2.0f);
    EXPECT_EQ(made.blurShadowColor, made.GetStyle().color);
    EXPECT_EQ(made.blurShadowOffset, (UISize {0, -1}));
    // The second argument selects other defaults: no blur and a clear shadow, in place of a blur
    // of 2 in the text's colour.
    CLabelWithBlurShadow fromFile(UIRect::Make(0, 0, 100, 20), true);
    EXPECT_EQ(fromFile.blur, 0.0f);
    EXPECT_EQ(fromFile.blurShadowColor, UIColor::Clear());

    // A text of 50 fits in 100, so both factors stay at 1 and nothing is shifted. The text of 200
    // below is halved in width to fit, while its other factor rises above 1.
    const CShrinkLabel::Squeeze narrow = CShrinkLabel::SqueezeFor(50, 100, 20);
    EXPECT_EQ(narrow.g, 1.0);
    EXPECT_EQ(narrow.v, 1.0);
    EXPECT_EQ(narrow.down, 0.0);
    const CShrinkLabel::Squeeze twice = CShrinkLabel::SqueezeFor(200, 100, 20);
    EXPECT_EQ(twice.g, 0.5);
    EXPECT_NEAR(twice.v, 1.3229, 1e-4);

    // The capture: white text right-aligned 2 points from the right of a 320-point picture at scale 2.
    made.SetText("Orvel");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 480);
    cairo_t* cr = cairo_create(surface);
    const float next = made.capture(2.0f, {320, 480}, 10.0f, cr);
    cairo_destroy(cr);
    // Cairo may still hold drawing back, so the surface is flushed before its pixels are read
    // directly.
    cairo_surface_flush(surface);
    EXPECT_GT(next, 20.0f);
    EXPECT_LT(next, 40.0f);
    const int row = static_cast<int>(480 - 10 - (next - 10) * 0.5f);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The starting values lie outside the picture. If nothing was drawn, rightmost stays at -1 and
    // the check against 310 fails.
    int rightmost = -1, leftmost = 320;
    // Rows are stepped by the stride in bytes, as cairo may pad them. The top byte of an ARGB32
    // pixel is its alpha, so pixels more than about half opaque count as text, whatever their
    // colour.
    for (int y = 0; y < 480; ++y)
        for (int xx = 0; xx < 320; ++xx)
            if (reinterpret_cast<const uint32_t*>(data + y * stride)[xx] >> 24 > 128)
            {
                rightmost = std::max(rightmost, xx);
                leftmost = std::min(leftmost, xx);
            }
    cairo_surface_destroy(surface);
    EXPECT_GT(rightmost, 310) << "right-aligned near the right edge";
    EXPECT_LT(rightmost, 320);
    EXPECT_GT(leftmost, 200) << "a short text stays at the right";
    (void)row;
}

// Pictures of our own in a temporary bundle.
struct PictureBundle
{
    fs::path root = fs::path(testing::TempDir()) / "orvel_mainkit_bundle";
    // The bundle the program had, put back afterwards, so later tests keep theirs.
    std::string previous = GetMainBundle().GetPath();
    PictureBundle(const std::vector<std::string>& names)
    {
        fs::remove_all(root);
        fs::create_directories(root);
        for (size_t i = 0; i < names.size(); ++i)
        {
            // Each picture gets its own width, 4 plus its index, so a test can tell from the pixel
            // width which file was loaded.
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4 + static_cast<int>(i), 4);
            cairo_surface_write_to_png(s, (root / (names[i] + ".png")).c_str());
            cairo_surface_destroy(s);
        }
        SetMainBundlePath(root.string());
    }
    ~PictureBundle()
    {
        SetMainBundlePath(previous);
        fs::remove_all(root);
    }
};

TEST(MainButtons, TheThreeImageButtonShowsThePictureOfItsState)
{
    PictureBundle bundle({"F_PLAY-RepeatNO", "F_PLAY-Repeat", "F_PLAY-Repeat1", "Other"});
    CThreeImageButton repeat;
    repeat.loadImages(RepeatButtonImageNames());
    ASSERT_NE(repeat.imageOfState2(), nullptr);
    EXPECT_EQ(repeat.GetImage(), repeat.imageOfState0());
    repeat.setStateOfButton(2);
    EXPECT_EQ(repeat.GetImage(), repeat.imageOfState2());
    // 6 is 4 + 2, the width of the third name in the bundle's list.
    EXPECT_EQ(repeat.GetImage()->GetPixelWidth(), 6);
    const std::shared_ptr<UIImage> third = repeat.imageOfState2();
    repeat.loadImages({"Other", "F_PLAY-Repeat"});
    EXPECT_EQ(repeat.imageOfState2(), third) << "two names leave the third picture";
    // 7 is the width of "Other", so the first picture was replaced even though the button is
    // showing state 2.
    EXPECT_EQ(repeat.imageOfState0()->GetPixelWidth(), 7);
    repeat.setImageOfState0(nullptr);
    EXPECT_EQ(repeat.GetImage(), third) << "another state's picture does not redraw";
    repeat.setStateOfButton(5);
    EXPECT_EQ(repeat.GetImage(), nullptr) << "no picture outside 0 to 2";
}

TEST(MainButtons, TheRemainRingHoldAndAnimationViews)
{
    // The ring: rate 0.5 strokes the right half from the top down to the bottom.
    UIWindow window(UIRect::Make(0, 0, 40, 40));
    window.MakeKeyAndVisible();
    auto button = std::make_shared<CRemainButton>(UIRect::Make(0, 0, 40, 40));
    button->radius = 20;
    button->width = 4;
    button->color = UIColor::RGBA(1, 0, 0, 1);
    button->SetImage(nullptr);
    window.AddSubview(button);
    // The ring is made at the first call and found again by its tag. If a view of another class
    // has that tag, the result is null, as checked further down, so callers need to test it.
    CRemainView* ring = button->remain();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(button->remain(), ring) << "made once";
    EXPECT_EQ(ring->GetTag(), CRemainButton::kRemainTag);
    ring->setRate(0.5f);
    // The ring alone (the button would draw its box under it).
    const std::shared_ptr<UIView> keep = ring->shared_from_this();
    button->RemoveFromSuperview();
    window.AddSubview(keep);
    const UIWindow::Overlay overlay = window.Compose(1.0f);
    // At scale 1 the overlay is 40 pixels wide with four bytes to a pixel, red first. The points
    // sampled lie 17.5 to 18.6 from the centre at (20, 20), within the ring's band of 4 inside the
    // radius of 20.
    auto red = [&](int x, int y) { return overlay.rgba[(y * 40 + x) * 4 + 0]; };
    EXPECT_GT(red(38, 20), 200) << "right";
    EXPECT_GT(red(21, 2), 200) << "top, just right of the centre line";
    EXPECT_GT(red(21, 38), 200) << "bottom, just right";
    EXPECT_EQ(red(2, 20), 0) << "left: nothing";
    EXPECT_EQ(red(19, 2), 0) << "top, just left of the centre line";

    CRemainButton other(UIRect::Make(0, 0, 10, 10));
    auto wrong = std::make_shared<UIView>();
    wrong->SetTag(CRemainButton::kRemainTag);
    other.AddSubview(wrong);
    EXPECT_EQ(other.remain(), nullptr) << "another kind of view holds the tag";

    // Held and dragged away: held until the touch ends or is cancelled; no action is sent.
    UIWindow holdWindow(UIRect::Make(0, 0, 100, 100));
    holdWindow.MakeKeyAndVisible();
    auto hold = std::make_shared<CHoldButton>(UIRect::Make(0, 0, 50, 50));
    int actions = 0;
    hold->SetTouchUpInsideAction([&] { ++actions; });
    holdWindow.AddSubview(hold);
    holdWindow.SendTouch(1, kUITouchPhaseBegan, {10, 10});
    holdWindow.SendTouch(1, kUITouchPhaseMoved, {90, 90});
    EXPECT_TRUE(hold->isHold());
    // The finger comes back inside the button before it lifts, where an ordinary button would send
    // its action. This one sends none and just ends the hold.
    holdWindow.SendTouch(1, kUITouchPhaseEnded, {10, 10});
    EXPECT_FALSE(hold->isHold());
    EXPECT_EQ(actions, 0);
    holdWindow.SendTouch(1, kUITouchPhaseBegan, {10, 10});
    holdWindow.SendTouch(1, kUITouchPhaseCancelled, {10, 10});
    EXPECT_FALSE(hold->isHold());

    // An animation's end hides the view when asked and tells the delegate.
    struct Stops : CAnimationViewDidStopDelegate
    {
        int animation = 0;
        bool finished = false, hidden = false;
        // The id is compared with the one startAnimation returned, and the last flag tells whether
        // the view was hidden by the end of the animation.
        void canimationViewDidStop(int a, bool f, bool h) override
        {
            animation = a;
            finished = f;
            hidden = h;
        }
    } stops;
    auto fading = std::make_shared<CAnimationButton>(UIRect::Make(0, 0, 10, 10));
    holdWindow.AddSubview(fading);
    fading->setHiddenWhenDidStop(true);
    fading->onDidStop = &stops;
    UITweenSpec spec;
    spec.duration = 0.2;
    spec.step = [&](double t) { fading->SetAlpha(static_cast<float>(1 - t)); };
    const int id = fading->startAnimation(spec);
    // 0.3 s is past the duration of 0.2 s, so the animation has ended by itself and is reported as
    // finished.
    holdWindow.Advance(0.3);
    EXPECT_EQ(stops.animation, id);
    EXPECT_TRUE(stops.finished);
    EXPECT_TRUE(stops.hidden);
    EXPECT_TRUE(fading->IsHidden());
}

TEST(MainButtons, TheOverlayButtonKeepsItsPictureForTheSameOpacity)
{
    auto solid = [](double r, double g, double b) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, r, g, b, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        return UIImage::ImageWithSurface(s);
    };
    CButtonOverlay button;
    button.primaryImage = solid(1, 0, 0);
    button.secondaryImage = solid(0, 1, 0);
    // The overlay is made from the two pictures, so both have to be set first.
    button.createOverlayImage();
    ASSERT_NE(button.overlayImage, nullptr);
    button.setOpacity(0.5f);
    const std::shared_ptr<UIImage> picture = button.GetImage();
    ASSERT_NE(picture, nullptr);
    button.setOpacity(0.5f);
    // Comparing pointers shows that no new picture was drawn, which spares the work when the
    // opacity is set again and again to one value.
    EXPECT_EQ(button.GetImage(), picture) << "the same opacity leaves the picture";
    button.setOpacity(1.0f);
    EXPECT_NE(button.GetImage(), picture);
    cairo_surface_flush(button.GetImage()->GetSurface());
    // Both sources are one plain colour, so the first pixel stands for the whole picture.
    // Exclusion gives a + b - 2ab for each channel: red is 1 + 0 - 0 = 1 and green is 0 + 1 - 0 =
    // 1, so both bytes are 0xFF at full opacity.
    const uint32_t p = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(button.GetImage()->GetSurface()));
    EXPECT_EQ((p >> 16) & 0xFF, 0xFFu) << "red kept";
    EXPECT_EQ((p >> 8) & 0xFF, 0xFFu) << "the exclusion of red over green adds green";
}
} // namespace
