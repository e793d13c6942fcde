// The input file's gesture lines through the real parse, delivered to a key window's recognisers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Objects/Scene/GameManager.h"
#include "Classes/InputFeed/InputFeed.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/InputManager.h"

namespace
{
// One recogniser of each kind sits on the main view and writes a short word to a shared list when
// it fires. Eight lines are parsed, applied one at a time with 0.7 seconds of window time after
// each, and the whole list is compared at the end. A gesture that wakes the wrong recogniser
// therefore fails the test just as a missing one does.
TEST(InputFeedGestures, LinesExpandIntoTouchesThatTheKeyWindowsRecognisersSee)
{
    UIWindow window(UIRect::Make(0, 0, 320, 480));
    auto root = std::make_shared<UIView>();
    auto controller = std::make_shared<UIViewController>();
    controller->SetView(root);
    window.SetRootViewController(controller);
    window.MakeKeyAndVisible();
    std::vector<std::string> seen;
    UIPoint tapAt;
    auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer& g) {
        seen.push_back("tap");
        tapAt = g.LocationInView(root.get());
    });
    auto pinch = std::make_shared<UIPinchGestureRecognizer>([&](UIGestureRecognizer& g) {
        // The handler is called at other states too, so only the final scale is noted. to_string
        // gives "2.000000" for a scale of 2, and the first four characters, "2.00", hide small
        // rounding in the finger positions.
        if (g.GetState() == UIGestureRecognizerState::kEnded)
            seen.push_back("pinch " + std::to_string(static_cast<UIPinchGestureRecognizer&>(g).GetScale()).substr(0, 4));
    });
    auto pan = std::make_shared<UIPanGestureRecognizer>([&](UIGestureRecognizer& g) {
        if (g.GetState() == UIGestureRecognizerState::kEnded)
        {
            const UIPoint t = static_cast<UIPanGestureRecognizer&>(g).TranslationInView(root.get());
            seen.push_back("pan " + std::to_string(int(t.x)) + "," + std::to_string(int(t.y)));
        }
    });
    // Pinch and rotate lines put two fingers down; with a limit of one finger their movement is
    // not to be taken for a pan, which would add entries to the list.
    pan->SetMaximumNumberOfTouches(1);
    auto press = std::make_shared<UILongPressGestureRecognizer>([&](UIGestureRecognizer& g) {
        if (g.GetState() == UIGestureRecognizerState::kBegan)
            seen.push_back("long-press");
    });
    auto turn = std::make_shared<UIRotationGestureRecognizer>([&](UIGestureRecognizer& g) {
        if (g.GetState() == UIGestureRecognizerState::kEnded)
            seen.push_back("rotate " + std::to_string(static_cast<UIRotationGestureRecognizer&>(g).GetRotation()).substr(0, 4));
    });
    auto shake = std::make_shared<UIShakeGestureRecognizer>([&](UIGestureRecognizer&) { seen.push_back("shake"); });
    for (const std::shared_ptr<UIGestureRecognizer>& g : std::vector<std::shared_ptr<UIGestureRecognizer>> {tap, pinch, pan, press, turn, shake})
        root->AddGestureRecognizer(g);
    std::vector<InputFeedAppState> states;
    // The handler holds a reference to the local list, so it has to be taken out again before the
    // test returns.
    SetInputFeedAppStateHandler([&](InputFeedAppState s) { states.push_back(s); });

    // Six lines stay on the 320 by 480 screen, and the sixth also carries two app state changes.
    // The last two are well-formed but leave the screen: x 400 is past the right edge, and a pinch
    // around x 10 has a finger beyond the left one. They count as parsed lines, because the screen
    // is checked only when a line is applied.
    const InputFeedScript script = ParseInputFeed("touch-tap 160 240\n"
                                                  "pinch 160 240 2\n"
                                                  "pan 10 10 110 50\n"
                                                  "long-press 30 30\n"
                                                  "rotate 160 240 0.5\n"
                                                  "shake | app-background | app-active\n"
                                                  "touch-tap 400 10\n"
                                                  "pinch 10 240 1.5\n",
                                                  "gestures.input");
    ASSERT_EQ(script.lines.size(), 8u);
    ASSERT_EQ(script.skippedLines, 0);
    // Formatting a line and parsing the text again must give equal changes; at(0) throws, and so
    // fails the test, if the text no longer parses to a line.
    for (const InputFeedLine& line : script.lines)
        EXPECT_EQ(ParseInputFeed(FormatInputFeedLine(line), "again").lines.at(0).gestureChanges, line.gestureChanges);

    // The counts outlive a single test, so they start from zero here to make the totals below
    // exact.
    ResetGestureFeedCounts();
    CapturedReports reports;
    // The input manager's class, registered here when no earlier test of the program did.
    if (Object::ClassIDToClassRecord(InputManager::kClassID) == nullptr)
    {
        GameManager::RegisterClassID();
        InputManager::RegisterClassID();
        Object::InitializeAllClasses();
    }
    // The manager is a bare pointer that the test owns until DestroySingleObject.
    InputManager* input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ASSERT_NE(input, nullptr);
    for (const InputFeedLine& line : script.lines)
    {
        ApplyInputFeedLine(line, *input);
        // Frames between the lines: the tap's wait for more taps ends, the long press's 0.6 s run.
        window.Advance(0.7);
        // Called after the window's clock has moved, since a held finger is released by the time
        // that has run: 0.7 seconds is past the default hold of 0.6, so the long press is over
        // before the rotate line.
        AdvanceGestureFeed();
    }
    Object::DestroySingleObject(input);
    SetInputFeedAppStateHandler(nullptr);

    // The pan's entry is end minus start, 110 - 10 and 50 - 10. Neither of the off-screen lines
    // adds an entry, so they reach no recogniser.
    EXPECT_EQ(seen, (std::vector<std::string> {"tap", "pinch 2.00", "pan 100,40", "long-press", "rotate 0.50", "shake"}));
    EXPECT_EQ(tapAt, (UIPoint {160, 240})) << "screen points of the main view";
    EXPECT_EQ(states, (std::vector<InputFeedAppState> {InputFeedAppState::kBackground, InputFeedAppState::kActive}));
    // Tap, pinch, pan, long press, rotate and shake make six; the two app state changes and the
    // two off-screen gestures are not among them.
    EXPECT_EQ(GetGestureFeedCounts().gestures, 6);
    EXPECT_EQ(GetGestureFeedCounts().outside, 2) << "the tap off the right edge and the pinch whose finger leaves the left";
    int warnings = 0;
    for (const CapturedReports::ConsoleLine& line : reports.Console())
        if (line.text.find("outside the screen") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 2) << "one warning each";
    EXPECT_EQ(window.GetActiveTouchCount(), 0) << "every finger went up";
}

TEST(InputFeedGestures, MalformedGestureLinesAreSkipped)
{
    CapturedReports reports;
    // One fault per line: a missing Y, a scale of exactly 0, a word where a number belongs, and an
    // argument to a change that takes none.
    const InputFeedScript script = ParseInputFeed("touch-tap 1\npinch 1 2 0\npan 1 2 3 four\nshake now\n", "bad.input");
    EXPECT_EQ(script.skippedLines, 4);
    EXPECT_NE(reports.Text().find("'pinch' takes a SCALE above 0"), std::string::npos);
    const InputFeedScript presses = ParseInputFeed("long-press 1 2 0.2\nlong-press 1 2 61\nlong-press 1 2 3 4\n", "press.input");
    EXPECT_EQ(presses.skippedLines, 3) << "a press too short to be recognised, one that outlasts a minute, one number too many";
}

// A long press holds its finger over the frames that follow: the recogniser begins while it is
// down, and the finger goes up once the window's clock has run the press's seconds, or before
// the next gesture.
TEST(InputFeedGestures, LongPressIsHeldOverTheFramesOfItsDuration)
{
    UIWindow window(UIRect::Make(0, 0, 320, 480));
    auto root = std::make_shared<UIView>();
    auto controller = std::make_shared<UIViewController>();
    controller->SetView(root);
    window.SetRootViewController(controller);
    window.MakeKeyAndVisible();
    std::vector<UIGestureRecognizerState> states;
    // Each call is recorded with its state, so the list's length shows when the recogniser fired
    // and its contents show why.
    auto press = std::make_shared<UILongPressGestureRecognizer>([&](UIGestureRecognizer& g) { states.push_back(g.GetState()); });
    root->AddGestureRecognizer(press);
    const InputFeedScript script = ParseInputFeed("long-press 100 100 1\nlong-press 100 100\ntouch-tap 10 10\n", "press.input");
    ASSERT_EQ(script.lines.size(), 3u);
    // For a long press values[0] and values[1] are the position and values[2] the hold in seconds,
    // filled in by the parser when the line leaves it out.
    EXPECT_EQ(script.lines[1].gestureChanges.at(0).values[2], 0.6f) << "the default hold";
    if (Object::ClassIDToClassRecord(InputManager::kClassID) == nullptr)
    {
        GameManager::RegisterClassID();
        InputManager::RegisterClassID();
        Object::InitializeAllClasses();
    }
    InputManager* input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ASSERT_NE(input, nullptr);
    struct Frame
    {
        double seconds; // the window's clock advanced before the frame start
        int touches;    // fingers down after it
        size_t states;  // the recogniser's calls so far
    };
    ApplyInputFeedLine(script.lines[0], *input);
    EXPECT_EQ(window.GetActiveTouchCount(), 1) << "the finger is down after the line's frame";
    EXPECT_TRUE(states.empty()) << "not yet recognised";
    // The clock reads 0.3, 0.6, 0.9 and 1.1 seconds after these steps. The press is recognised by
    // 0.6, nothing changes at 0.9, and at 1.1 the line's one second has run, so the finger goes up
    // and the second call comes.
    const Frame frames[] = {{0.3, 1, 0}, {0.3, 1, 1}, {0.3, 1, 1}, {0.2, 0, 2}};
    for (const Frame& frame : frames)
    {
        window.Advance(frame.seconds);
        AdvanceGestureFeed();
        EXPECT_EQ(window.GetActiveTouchCount(), frame.touches) << "after " << frame.seconds;
        EXPECT_EQ(states.size(), frame.states) << "after " << frame.seconds;
    }
    // An ASSERT, because the two lines below index the list.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], UIGestureRecognizerState::kBegan);
    EXPECT_EQ(states[1], UIGestureRecognizerState::kEnded);
    // The second press is cut short by the tap line: its finger goes up before the tap's.
    ApplyInputFeedLine(script.lines[1], *input);
    EXPECT_TRUE(IsGestureFeedHolding());
    // The tap puts its own finger down and up within this one call, so no touch is left afterwards
    // even though no clock has moved.
    ApplyInputFeedLine(script.lines[2], *input);
    EXPECT_FALSE(IsGestureFeedHolding());
    EXPECT_EQ(window.GetActiveTouchCount(), 0);
    // One held when the feed stops goes up with it.
    ApplyInputFeedLine(script.lines[0], *input);
    // No feed was started from a file here; stopping must release a finger held by a directly
    // applied line as well.
    StopInputFeed();
    EXPECT_EQ(window.GetActiveTouchCount(), 0);
    EXPECT_FALSE(IsGestureFeedHolding());
    Object::DestroySingleObject(input);
}
// A swipe line: two fingers, one above the other, stroke together; a two-finger pan sees both
// move the whole way within its four steps.
TEST(InputFeedGestures, SwipeStrokesTwoFingersTogether)
{
    UIWindow window(UIRect::Make(0, 0, 320, 480));
    auto root = std::make_shared<UIView>();
    auto controller = std::make_shared<UIViewController>();
    controller->SetView(root);
    window.SetRootViewController(controller);
    window.MakeKeyAndVisible();
    int touches = 0, ended = 0;
    float strokeX = 0.0f;
    auto stroke = std::make_shared<UIPanGestureRecognizer>([&](UIGestureRecognizer& g) {
        if (g.GetState() == UIGestureRecognizerState::kChanged)
        {
            // The greatest number of fingers is kept, as they need not both be counted in each
            // call, while strokeX simply ends up with the last translation reported.
            touches = std::max(touches, g.NumberOfTouches());
            strokeX = static_cast<UIPanGestureRecognizer&>(g).TranslationInView(root.get()).x;
        }
        if (g.GetState() == UIGestureRecognizerState::kEnded)
            ++ended;
    });
    stroke->SetMaximumNumberOfTouches(2);
    root->AddGestureRecognizer(stroke);
    // The first line strokes from x 260 to x 60 at a constant height; the second lacks its last
    // number.
    const InputFeedScript script = ParseInputFeed("swipe 260 240 60 240\nswipe 260 240 60\n", "swipe.input");
    ASSERT_EQ(script.lines.size(), 1u) << "the line short of a number is skipped";
    EXPECT_EQ(script.skippedLines, 1);
    EXPECT_EQ(ParseInputFeed(FormatInputFeedLine(script.lines[0]), "again").lines.at(0).gestureChanges, script.lines[0].gestureChanges);
    if (Object::ClassIDToClassRecord(InputManager::kClassID) == nullptr)
    {
        GameManager::RegisterClassID();
        InputManager::RegisterClassID();
        Object::InitializeAllClasses();
    }
    InputManager* input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ASSERT_NE(input, nullptr);
    ApplyInputFeedLine(script.lines[0], *input);
    // AdvanceGestureFeed is not called: unlike a long press, a swipe must lift its fingers without
    // it.
    window.Advance(0.5);
    Object::DestroySingleObject(input);
    EXPECT_EQ(touches, 2) << "both fingers";
    // The full stroke is 60 - 260 = -200 points. The bound allows up to 60 of them to be missing
    // from the last change, so the test does not depend on where the pan starts to count.
    EXPECT_LT(strokeX, -140.0f) << "they went left together";
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(window.GetActiveTouchCount(), 0) << "both fingers went up";
}
} // namespace
