/*
 * Tests gestures, animations, the alert and the layout loader through their public interfaces. The
 * gesture, animation and alert tests each build a GestureWindow, send it touches by hand and move
 * its clock with Advance, so no test waits in real time. Recognisers write their states into a
 * StateLog, which is compared with the expected sequence. The layout tests put a LayoutErrors in
 * place of the process-wide error reporter for as long as it lives and count its messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/UI/AlertView.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/LayoutFile.h"
#include "Platform/UI/Window.h"

namespace
{
// A shown window of 320 x 480 points whose root view fills it.
struct GestureWindow
{
    UIWindow window {UIRect::Make(0, 0, 320, 480)};
    std::shared_ptr<UIView> root = std::make_shared<UIView>();
    GestureWindow()
    {
        auto controller = std::make_shared<UIViewController>();
        controller->SetView(root);
        window.SetRootViewController(controller);
        window.MakeKeyAndVisible();
    }
    // Both phases come at the same point with no time between them, so neither movement nor
    // holding can spoil the tap.
    void Tap(float x, float y, int finger = 1)
    {
        window.SendTouch(finger, kUITouchPhaseBegan, {x, y});
        window.SendTouch(finger, kUITouchPhaseEnded, {x, y});
    }
};

struct StateLog
{
    std::vector<UIGestureRecognizerState> states;
    // The action keeps a pointer to this log, so the log must stay where it is for as long as the
    // recogniser may fire.
    UIGestureRecognizer::Action Record()
    {
        return [this](UIGestureRecognizer& g) { states.push_back(g.GetState()); };
    }
};

TEST(UIGestureRecognizer, ATapIsRecognisedInItsViewAtTheTouchAndTheDoubleTapHoldsTheSingleBack)
{
    GestureWindow w;
    StateLog singles, doubles;
    UIPoint where;
    auto single = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer& g) {
        singles.states.push_back(g.GetState());
        where = g.LocationInView(w.root.get());
    });
    auto twice = std::make_shared<UITapGestureRecognizer>(doubles.Record());
    twice->SetNumberOfTapsRequired(2);
    // This dependency is what holds the single tap back; the checks on its delay below rest on it.
    single->RequireGestureRecognizerToFail(twice.get());
    w.root->AddGestureRecognizer(single);
    w.root->AddGestureRecognizer(twice);

    w.Tap(160, 240);
    EXPECT_TRUE(singles.states.empty()) << "the single tap waits until the double tap cannot happen";
    // Half a second is enough for the wait for a second tap to run out, while the 0.1 between the
    // two taps further down is not.
    w.window.Advance(0.5);
    ASSERT_EQ(singles.states, std::vector<UIGestureRecognizerState> {UIGestureRecognizerState::kEnded});
    EXPECT_EQ(where, (UIPoint {160, 240}));
    EXPECT_TRUE(doubles.states.empty());

    // The first part left one kEnded in the log, which would hide whether the double tap adds
    // another.
    singles.states.clear();
    w.Tap(100, 100);
    w.window.Advance(0.1);
    // The second tap lies 2 points across and 1 down from the first: a small drift must still
    // count as a double tap.
    w.Tap(102, 101);
    w.window.Advance(0.5);
    EXPECT_EQ(doubles.states, std::vector<UIGestureRecognizerState> {UIGestureRecognizerState::kEnded});
    EXPECT_TRUE(singles.states.empty()) << "a double tap is no single tap";

    // Disabled: nothing; a finger that wanders is no tap.
    twice->SetEnabled(false);
    // Both are off, so neither log may grow, even after the waiting time has passed.
    single->SetEnabled(false);
    w.Tap(10, 10);
    w.window.Advance(0.5);
    EXPECT_TRUE(singles.states.empty());
    single->SetEnabled(true);
    w.window.SendTouch(1, kUITouchPhaseBegan, {10, 10});
    // Thirty points of travel is too far for a tap.
    w.window.SendTouch(1, kUITouchPhaseMoved, {40, 10});
    w.window.SendTouch(1, kUITouchPhaseEnded, {40, 10});
    w.window.Advance(0.5);
    EXPECT_TRUE(singles.states.empty());
    // No Advance follows before the check, so the single tap must fire at the end of the touch
    // itself.
    w.Tap(10, 10);
    EXPECT_EQ(singles.states.size(), 1u) << "with the double tap disabled the single does not wait for it";
}

TEST(UIGestureRecognizer, ContinuousGesturesBeginChangeAndEnd)
{
    GestureWindow w;
    StateLog pans, pinches, presses, turns, shakes;
    auto pan = std::make_shared<UIPanGestureRecognizer>(pans.Record());
    auto pinch = std::make_shared<UIPinchGestureRecognizer>(pinches.Record());
    auto press = std::make_shared<UILongPressGestureRecognizer>(presses.Record());
    auto turn = std::make_shared<UIRotationGestureRecognizer>(turns.Record());
    auto shake = std::make_shared<UIShakeGestureRecognizer>(shakes.Record());
    // All five share one view and see the same touches, so each part below also shows that they
    // can work side by side.
    for (const std::shared_ptr<UIGestureRecognizer>& g : std::vector<std::shared_ptr<UIGestureRecognizer>> {pan, pinch, press, turn, shake})
        w.root->AddGestureRecognizer(g);
    using S = UIGestureRecognizerState;

    w.window.SendTouch(1, kUITouchPhaseBegan, {100, 100});
    w.window.SendTouch(1, kUITouchPhaseMoved, {130, 100});
    w.window.SendTouch(1, kUITouchPhaseMoved, {160, 120});
    // The translation counts from where the finger came down, not from where the pan was
    // recognised: (160 - 100, 120 - 100) = (60, 20).
    EXPECT_EQ(pan->TranslationInView(w.root.get()), (UIPoint {60, 20}));
    w.window.SendTouch(1, kUITouchPhaseEnded, {160, 120});
    EXPECT_EQ(pans.states, (std::vector<S> {S::kBegan, S::kChanged, S::kEnded}));
    EXPECT_TRUE(presses.states.empty()) << "a moving finger is no long press";

    w.window.SendTouch(1, kUITouchPhaseBegan, {110, 240});
    w.window.SendTouch(2, kUITouchPhaseBegan, {210, 240});
    w.window.SendTouch(2, kUITouchPhaseMoved, {310, 240});
    // The fingers start 100 points apart and end 200 apart, so the scale is 200 / 100 = 2.
    EXPECT_FLOAT_EQ(pinch->GetScale(), 2.0f);
    w.window.SendTouch(1, kUITouchPhaseEnded, {110, 240});
    w.window.SendTouch(2, kUITouchPhaseEnded, {310, 240});
    // The single move is spent on kBegan, so no kChanged is expected.
    EXPECT_EQ(pinches.states, (std::vector<S> {S::kBegan, S::kEnded}));

    w.window.SendTouch(1, kUITouchPhaseBegan, {100, 240});
    w.window.SendTouch(2, kUITouchPhaseBegan, {200, 240});
    // Turns the second finger by 30 degrees around the first at a constant distance of 100: cos
    // 30° * 100 = 86.6 across and sin 30° * 100 = 50 down. The expected rotation is therefore pi /
    // 6.
    w.window.SendTouch(2, kUITouchPhaseMoved, {100 + 100 * 0.8660254f, 240 + 50});
    EXPECT_NEAR(turn->GetRotation(), M_PI / 6, 1e-4);
    w.window.SendTouch(1, kUITouchPhaseCancelled, {100, 240});
    w.window.SendTouch(2, kUITouchPhaseCancelled, {186, 290});
    // Only the first and last states are checked, so the number of changes between them is left
    // open.
    EXPECT_EQ(turns.states.front(), S::kBegan);
    EXPECT_EQ(turns.states.back(), S::kCancelled);

    // Cleared so that nothing from the two-finger touches before can count as this press.
    presses.states.clear();
    w.window.SendTouch(1, kUITouchPhaseBegan, {50, 50});
    w.window.Advance(0.3);
    EXPECT_TRUE(presses.states.empty()) << "not yet held long enough";
    // The finger has now been down for 0.3 + 0.3 = 0.6 seconds without moving, which is long
    // enough.
    w.window.Advance(0.3);
    w.window.SendTouch(1, kUITouchPhaseEnded, {50, 50});
    EXPECT_EQ(presses.states, (std::vector<S> {S::kBegan, S::kEnded}));

    w.window.SendShake();
    EXPECT_EQ(shakes.states, (std::vector<S> {S::kEnded}));
    // Each finger above was ended or cancelled, so none may still be tracked, whichever recogniser
    // took it.
    EXPECT_EQ(w.window.GetActiveTouchCount(), 0);
}

TEST(UIGestureRecognizer, ARecogniserTakesTheTouchFromItsViewAndHiddenViewsAreNotHit)
{
    GestureWindow w;
    // Counts the touch calls that reach the view itself, which shows whether a recogniser has
    // taken a touch away.
    struct Counting : UIView
    {
        using UIView::UIView;
        int began = 0, ended = 0, cancelled = 0;
        void TouchesBegan(const UITouchList&, const UIEvent&) override { ++began; }
        void TouchesEnded(const UITouchList&, const UIEvent&) override { ++ended; }
        void TouchesCancelled(const UITouchList&, const UIEvent&) override { ++cancelled; }
    };
    auto front = std::make_shared<Counting>(UIRect::Make(0, 0, 100, 100));
    auto back = std::make_shared<Counting>(UIRect::Make(0, 0, 100, 100));
    w.root->AddSubview(back);
    // Added last, so it lies over back, which has the same frame.
    w.root->AddSubview(front);
    // The pan sits on the parent and has no action, yet it must still be able to take a touch from
    // a subview.
    w.root->AddGestureRecognizer(std::make_shared<UIPanGestureRecognizer>());
    w.Tap(50, 50);
    EXPECT_EQ(front->began, 1);
    EXPECT_EQ(front->ended, 1);
    EXPECT_EQ(back->began, 0) << "the front view is hit first";
    w.window.SendTouch(1, kUITouchPhaseBegan, {50, 50});
    // A move of 40 points lets the pan begin, and the view under the finger must then hear a
    // cancel.
    w.window.SendTouch(1, kUITouchPhaseMoved, {90, 50});
    w.window.SendTouch(1, kUITouchPhaseEnded, {90, 50});
    EXPECT_EQ(front->cancelled, 1) << "the pan took the touch";
    // The one end comes from the tap before: a cancelled touch must not be ended as well.
    EXPECT_EQ(front->ended, 1);
    front->SetHidden(true);
    // Both views cover this point, so only the hiding of front lets back receive the touch.
    w.Tap(50, 50);
    EXPECT_EQ(back->began, 1);
}

TEST(UIAnimation, AViewAnimationMovesTheFrameOnTheWindowsClockAndCompletesOnce)
{
    GestureWindow w;
    auto view = std::make_shared<UIView>(UIRect::Make(0, 0, 10, 10));
    w.root->AddSubview(view);
    int completions = 0;
    bool finishedFlag = false;
    // Both changes are made inside one block, so they share one duration and one completion.
    UIAnimateWithDuration(1.0, [&] { view->SetFrame(UIRect::Make(100, 0, 10, 10)); view->SetAlpha(0.0f); },
                          [&](bool finished) { ++completions; finishedFlag = finished; });
    EXPECT_EQ(view->GetFrame().origin.x, 0.0f) << "the change is not made at once";
    // Half of the one second has passed; on the way from 0 to 100 a symmetric curve stands at 50
    // here.
    w.window.Advance(0.5);
    EXPECT_NEAR(view->GetFrame().origin.x, 50.0f, 0.01f) << "half way (ease in and out is symmetric)";
    EXPECT_EQ(completions, 0);
    // The clock reaches 0.5 + 0.6 = 1.1 seconds, past the end; the values must stop exactly at
    // their targets and not overshoot.
    w.window.Advance(0.6);
    EXPECT_EQ(view->GetFrame().origin.x, 100.0f);
    EXPECT_EQ(view->GetAlpha(), 0.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finishedFlag);

    // Stopped: the completion hears false; a view that goes away ends its tweens.
    UIAnimateWithDuration(1.0, [&] { view->SetCenter({0, 0}); }, [&](bool finished) { ++completions; finishedFlag = finished; });
    // The clock is not advanced before the checks, so the completion must be called from within
    // the stop, raising the count from 1 to 2.
    UIStopAnimations(view.get());
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(finishedFlag);
    UIAnimateWithDuration(1.0, [&] { view->SetCenter({0, 0}); });
    // The view is taken out and the test's own reference dropped while its tween is still running;
    // advancing must cope with that and leave no tween behind.
    view->RemoveFromSuperview();
    view.reset();
    w.window.Advance(2.0);
    EXPECT_EQ(UIRunningTweenCount(), 0);
}

TEST(UIAlertView, AButtonTapTellsTheDelegateItsIndexAndTakesTheAlertAway)
{
    GestureWindow w;
    struct Delegate : UIAlertViewDelegate
    {
        // Starts at -1, which is neither the tag 7 nor a button index, so a call that never came
        // cannot pass for a right one.
        int tag = -1, index = -1;
        void AlertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) override
        {
            tag = alert.GetTag();
            index = buttonIndex;
        }
    } delegate;
    // The cancel button has index 0 and the further titles follow, which makes "OK" index 1.
    auto alert = std::make_shared<UIAlertView>("Camera", "Allow the camera?", &delegate, "Cancel", std::vector<std::string> {"OK"});
    alert->SetTag(7);
    alert->Show();
    ASSERT_TRUE(alert->IsVisible());
    w.window.Compose(1.0f);
    const UIRect ok = alert->ButtonAtIndex(1)->GetFrame();
    w.Tap(ok.MidX(), ok.MidY());
    EXPECT_EQ(delegate.index, 1);
    EXPECT_EQ(delegate.tag, 7);
    EXPECT_FALSE(alert->IsVisible());
    // The titles must still be readable after the alert has gone from the screen.
    EXPECT_EQ(alert->ButtonTitleAtIndex(0), "Cancel");
}

struct LayoutErrors
{
    std::vector<std::string> messages;
    LayoutErrorReporter former;
    LayoutErrors()
    {
        // The reporter holds a pointer to this object, so the destructor must put the former one
        // back before the messages are gone.
        former = SetLayoutErrorReporter([this](const std::string& m) { messages.push_back(m); });
    }
    ~LayoutErrors() { SetLayoutErrorReporter(former); }
};

TEST(LayoutFile, AFileBuildsItsTreeAndABadEntryIsLeftOutWithOneError)
{
    LayoutErrors errors;
    // Two good entries stand before two bad ones: an unknown class, and a frame of two numbers
    // whose own subview is well formed.
    const std::shared_ptr<UIView> view = LoadLayoutText(R"({"view": {"class": "UIView", "frame": [0, 0, 320, 480], "tag": 1,
        "subviews": [
          {"class": "UILabel", "frame": [10, 20, 100, 30], "tag": 2, "text": "Title", "hidden": true},
          {"class": "UIButton", "frame": [0, 0, 50, 44], "tag": 3, "title": "Play"},
          {"class": "NoSuchView", "tag": 4},
          {"class": "UIView", "frame": [0, 0], "tag": 5, "subviews": [{"class": "UIView", "tag": 6}]}
        ]}})",
                                                          "Main.layout");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetFrame(), UIRect::Make(0, 0, 320, 480));
    auto* label = dynamic_cast<UILabel*>(view->ViewWithTag(2));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "Title");
    EXPECT_TRUE(label->IsHidden());
    EXPECT_EQ(label->GetFrame(), UIRect::Make(10, 20, 100, 30));
    ASSERT_NE(dynamic_cast<UIButton*>(view->ViewWithTag(3)), nullptr);
    EXPECT_EQ(view->ViewWithTag(4), nullptr);
    EXPECT_EQ(view->ViewWithTag(5), nullptr) << "a bad frame leaves the view out";
    EXPECT_EQ(view->ViewWithTag(6), nullptr) << "with its subviews";
    // One message for each bad entry, in file order. The view with tag 6 adds none, because its
    // parent is given up before its subviews are read.
    ASSERT_EQ(errors.messages.size(), 2u);
    EXPECT_NE(errors.messages[0].find("NoSuchView"), std::string::npos);
    EXPECT_NE(errors.messages[1].find("frame"), std::string::npos);
}

TEST(LayoutFile, AMissingOrMalformedFileMakesNoViewAndOneError)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "layout-file-test";
    std::filesystem::create_directories(folder);
    // Each case stops at a different step: opening the file, parsing it, finding "view" at the
    // top, and finding the class of the root entry.
    const struct
    {
        const char* name;
        const char* text; // null: no file
    } cases[] = {
        {"missing.layout", nullptr},
        {"cut.layout", R"({"view": {"class": "UIView", "subviews": [)"},
        {"list.layout", R"([{"class": "UIView"}])"},
        {"noclass.layout", R"({"view": {"frame": [0, 0, 1, 1]}})"},
    };
    for (const auto& c : cases)
    {
        const std::filesystem::path path = folder / c.name;
        // A file left by an earlier run would otherwise turn the missing case into a readable one.
        std::filesystem::remove(path);
        if (c.text != nullptr)
            std::ofstream(path) << c.text;
        // A fresh collector for each case makes the expected count 1 every time.
        LayoutErrors errors;
        EXPECT_EQ(LoadLayoutFile(path.string()), nullptr) << c.name;
        ASSERT_EQ(errors.messages.size(), 1u) << c.name;
        // The loader passes the path on as the source name, so the file name must appear even in
        // errors found after reading.
        EXPECT_NE(errors.messages[0].find(c.name), std::string::npos) << errors.messages[0];
    }
}
} // namespace
