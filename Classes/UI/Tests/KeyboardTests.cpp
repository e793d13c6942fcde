/*
 * Tests of the on-screen keyboard, driven through the free functions the engine calls and checked
 * on the one KeyboardDelegate behind them. Each test starts from a new delegate with a view of 320
 * by 480 and a status bar of 20, so the expected frames can be worked out by hand. Open shows a
 * keyboard and runs the pending UI work; FeedKeyboardInput then plays the user's part with text, a
 * return, a cancel or a number of deletions. The delegate is process-wide, so it is destroyed both
 * before and after a test.
 */
#include <gtest/gtest.h>

#include "Classes/UI/Keyboard.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
class KeyboardTest : public ::testing::Test
{
protected:
    // Any delegate left over goes first: Initialize answers false while one exists, which would
    // stop the test at the assertion.
    void SetUp() override
    {
        KeyboardDelegate::DestroyInstance();
        ASSERT_TRUE(KeyboardDelegate::Initialize());
        KeyboardDelegate::Instance().SetViewGeometry(320.0F, 480.0F, 20.0F);
    }
    void TearDown() override { KeyboardDelegate::DestroyInstance(); }

    static KeyboardDelegate& Keyboard() { return KeyboardDelegate::Instance(); }
    // The keyboard is requested and then the pending UI work is run by hand, so the checks after
    // Open see the finished layout.
    static void Open(int type, bool multiline, const char* text = "start")
    {
        ShowKeyboard(type, true, multiline, false, false, text, "name");
        RunPendingKeyboardUI();
    }
};

TEST_F(KeyboardTest, DoneGivesTheTypedTextAndCancelTheInitialOne)
{
    EXPECT_FALSE(IsKeyboardDone());
    Open(0, false);
    EXPECT_TRUE(Keyboard().active());
    EXPECT_FALSE(IsKeyboardDone());
    FeedKeyboardInput(" more", false, false, 0);
    // Two characters are deleted from the end: "start" and " more" make "start more", which leaves
    // "start mo".
    FeedKeyboardInput("", false, false, 2);
    EXPECT_EQ(GetKeyboardText(), "start mo");
    FeedKeyboardInput("é", true, false, 0);
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_FALSE(Keyboard().active());
    EXPECT_EQ(GetKeyboardText(), "start moé");

    Open(0, false);
    FeedKeyboardInput("typed", false, false, 0);
    // A cancel also counts as done, but it drops what was typed: the text is "start" again, not
    // "starttyped".
    FeedKeyboardInput("", false, true, 0);
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_TRUE(Keyboard().canceled());
    EXPECT_EQ(GetKeyboardText(), "start");
}

TEST_F(KeyboardTest, OpeningWhileActiveHidesTheOldOneFirst)
{
    Open(0, false, "one");
    EXPECT_EQ(Keyboard().GetToolbarItemCount(), 3);
    EXPECT_EQ(Keyboard().GetToolbarItem(0), KeyboardDelegate::kItemTextField);
    Keyboard().textInputCancel();
    EXPECT_TRUE(Keyboard().canceled());
    Open(0, false, "two");
    // This replaces "two" while it is still active. Neither done nor canceled may carry over from
    // the keyboards before it, and a null text reads as empty.
    Open(0, true, nullptr);
    EXPECT_FALSE(Keyboard().done());
    EXPECT_FALSE(Keyboard().canceled());
    EXPECT_EQ(GetKeyboardText(), "");
    EXPECT_EQ(Keyboard().GetToolbarItemCount(), 2);
    // Multi-line: the tool bar right above the keyboard (at 288), the text view above it.
    EXPECT_EQ(Keyboard().GetToolbarFrame(), (KeyboardRect {0.0F, 240.0F, 320.0F, 48.0F}));
    EXPECT_EQ(Keyboard().GetTextViewFrame(), (KeyboardRect {0.0F, 140.0F, 320.0F, 100.0F}));
    EXPECT_FALSE(Keyboard().IsTextViewHidden());
    // The area runs from the tool bar's top at 240 to the view's bottom at 480; the text view
    // above it is not counted.
    EXPECT_EQ(Keyboard().queryArea(), (KeyboardRect {0.0F, 240.0F, 320.0F, 240.0F}));
    FeedKeyboardInput("a", true, false, 0);
    EXPECT_FALSE(IsKeyboardDone()) << "return is a new line in a multi-line input";
    EXPECT_EQ(GetKeyboardText(), "a\n");
}

TEST_F(KeyboardTest, HiddenInputOnlyForSingleLineKeyboardsWithAReturnKey)
{
    SetKeyboardHideInput(true);
    Open(4, false); // number pad
    EXPECT_FALSE(Keyboard().IsInputHidden());
    EXPECT_FALSE(Keyboard().IsToolbarHidden());
    EXPECT_EQ(Keyboard().GetReturnKeyType(), 0);
    // Single line: the status bar's height above the tool bar, the field leaves room for the buttons.
    EXPECT_EQ(Keyboard().GetToolbarFrame().y, 288.0F - 48.0F - 20.0F);
    // The field gives up 154 of the 320 points, so it is 166 wide.
    EXPECT_EQ(Keyboard().GetTextFieldFrame().width, 320.0F - 154.0F);
    Open(0, false);
    EXPECT_TRUE(Keyboard().IsInputHidden());
    EXPECT_TRUE(Keyboard().IsToolbarHidden());
    EXPECT_EQ(Keyboard().GetReturnKeyType(), 9);
    EXPECT_EQ(Keyboard().queryArea(), (KeyboardRect {0.0F, 288.0F, 320.0F, 192.0F})) << "the tool bar is hidden";
    // The hide setting is still on from the top of the test, yet a multi-line keyboard keeps its
    // input visible.
    Open(0, true);
    EXPECT_FALSE(Keyboard().IsInputHidden());
}

TEST_F(KeyboardTest, AKeyboardDraggedOffTheScreenIsInactiveButNotDone)
{
    Open(0, false);
    Keyboard().keyboardDidChangeFrame({0.0F, 300.0F, 320.0F, 180.0F});
    EXPECT_TRUE(Keyboard().active());
    EXPECT_EQ(Keyboard().queryArea().y, 300.0F - 48.0F - 20.0F) << "the tool bar above it";
    // A top edge at 480 is the bottom of the view, so nothing of the keyboard is left on screen.
    // That ends active without setting done, and the return fed afterwards must not set it either.
    Keyboard().keyboardDidChangeFrame({0.0F, 480.0F, 320.0F, 180.0F});
    EXPECT_FALSE(Keyboard().active());
    EXPECT_FALSE(Keyboard().done());
    FeedKeyboardInput("ignored", true, false, 0);
    EXPECT_FALSE(Keyboard().done());
}

TEST_F(KeyboardTest, OneDelegatePerProcess)
{
    CapturedReports reports;
    EXPECT_FALSE(KeyboardDelegate::Initialize());
    EXPECT_EQ(KeyboardDelegate::CreateAnother(), nullptr);
    EXPECT_TRUE(reports.Contains("[KeyboardDelegate Initialize] called after creating keyboard")) << reports.Text();
    EXPECT_TRUE(reports.Contains("You can have only one instance of KeyboardDelegate")) << reports.Text();
    KeyboardDelegate::DestroyInstance();
    HideKeyboard(); // nothing to hide
    EXPECT_FALSE(IsKeyboardDone());
    // With the delegate destroyed above, a script keyboard can still be opened with no Initialize
    // call here. Hide marks it done, unlike the keyboard that is dragged away.
    KeyboardOnScreen script("hello", 0, false, false, true, false, "");
    RunPendingKeyboardUI();
    EXPECT_EQ(script.GetText(), "hello");
    KeyboardOnScreen::Hide();
    EXPECT_TRUE(script.IsDone());
}
} // namespace
