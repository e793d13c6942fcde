/*
 * Pins down the orientation rules, first as plain functions of their arguments and then through
 * the view and controller that apply them. The mask, conversion and OrientView tests carry no
 * state from one to the next. The status-bar test installs an information-list reader that the
 * controller's answers go through and takes it out again at its end, and the view test starts from
 * a reset shell state.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Classes/EngineView/Orientation.h"
#include "Classes/EngineView/OrvelView.h"
#include "Classes/Orvel/ShellState.h"

// The supported-orientation masks: auto-rotation gives the allowed orientations' mask bits, a
// fixed orientation its own bit, anything outside 1-5 portrait only (2).
TEST(Orientation, SupportedOrientationMasks)
{
    struct Case
    {
        int requested;
        int allowedBits;
        int mask;
        bool autorotate;
    };
    // The two bit sets are offset by one: orientation n is bit n - 1 in allowedBits but bit n in
    // mask, so allowed 8 (orientation 4) gives 16 and allowed 15 gives 30. The rows with a fixed
    // request allow all four to show that the allowed bits are then ignored.
    const Case cases[] = {
        {5, 1 | 4, 2 | 8, true},        // portrait and landscape left allowed: 10
        {5, 1 | 2 | 4 | 8, 30, true},
        {5, 0, 0, true},
        {5, 8, 16, true},
        {1, 15, 2, false},
        {2, 15, 4, false},
        {3, 15, 8, false},
        {4, 15, 16, false},
        {0, 15, 2, false},
        {6, 15, 2, false},
        {-3, 15, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "requested " << c.requested << ", allowed " << c.allowedBits);
        EXPECT_EQ(DefaultSupportedInterfaceOrientations(c.requested, c.allowedBits), c.mask);
        EXPECT_EQ(DefaultShouldAutorotate(c.requested), c.autorotate);
    }
    // With 5 requested the allowed bits decide: 1 | 4 admits orientations 1 and 3 but not 4. With
    // 3 requested they play no part: 3 is accepted with nothing allowed and 1 is refused with
    // everything allowed.
    EXPECT_TRUE(DefaultShouldAutorotateToInterfaceOrientation(5, 1 | 4, 3));
    EXPECT_FALSE(DefaultShouldAutorotateToInterfaceOrientation(5, 1 | 4, 4));
    EXPECT_TRUE(DefaultShouldAutorotateToInterfaceOrientation(3, 0, 3));
    EXPECT_FALSE(DefaultShouldAutorotateToInterfaceOrientation(3, 15, 1));
}

TEST(Orientation, ConversionsTreatOutOfRangeAsPortrait)
{
    int bit = 0;
    EXPECT_EQ(ConvertToEngineOrientation(3, &bit), 3);
    EXPECT_EQ(bit, 4);
    EXPECT_EQ(ConvertToEngineOrientation(4, &bit), 4);
    EXPECT_EQ(bit, 8);
    // The bit still holds 8 from the call before, so reading 1 shows that the fallback writes its
    // bit as well.
    EXPECT_EQ(ConvertToEngineOrientation(0, &bit), 1);
    EXPECT_EQ(bit, 1);
    EXPECT_EQ(ConvertToEngineOrientation(9), 1);
    EXPECT_EQ(ConvertToIosOrientation(5), 1);
    EXPECT_EQ(ConvertToIosOrientation(2), 2);
}

// A quarter turn swaps the view's bounds, a half turn keeps them; turning back restores them.
TEST(Orientation, OrientViewSwapsTheBoundsOnAQuarterTurn)
{
    UIView view(UIRect::Make(0, 0, 640, 480));
    OrientView(nullptr, &view, 3);
    EXPECT_EQ(view.GetBounds().size.width, 480.0f);
    EXPECT_EQ(view.GetBounds().size.height, 640.0f);
    // The comparison is exact: a rounded cosine of a quarter turn, tiny but not zero, would fail.
    EXPECT_EQ(view.GetTransform().a, 0.0);
    // From 3 to 4 is a half turn, so the width stays 480: the swap depends on the turn from the
    // old orientation, not on the target alone.
    OrientView(nullptr, &view, 4);
    EXPECT_EQ(view.GetBounds().size.width, 480.0f);
    OrientView(nullptr, &view, 2);
    EXPECT_EQ(view.GetBounds().size.width, 640.0f);
    EXPECT_EQ(view.GetBounds().size.height, 480.0f);
    EXPECT_EQ(view.GetTransform().a, -1.0);
    OrientView(nullptr, &view, 1);
    EXPECT_EQ(view.GetBounds().size.width, 640.0f);
    EXPECT_TRUE(view.GetTransform().IsIdentity());
}

// Without "UIStatusBarHidden" the status bar is hidden; the light style sticks once seen.
TEST(Orientation, StatusBarAnswersFollowTheInformationList)
{
    std::string style;
    bool hasHidden = false;
    bool hidden = false;
    InfoPropertyListReader reader;
    // The readers capture the locals by reference, so changing a local below changes the next
    // answer of the same controller.
    reader.readBool = [&](const char*, bool& value) {
        value = hidden;
        return hasHidden;
    };
    reader.readString = [&](const char*, std::string& value) {
        value = style;
        return !style.empty();
    };
    SetInfoPropertyListReader(reader);
    ViewControllerClass controllerClass {"Test", {}};
    AddStatusBarMethods(controllerClass);
    OrvelViewControllerBase controller(&controllerClass);
    EXPECT_TRUE(controller.PrefersStatusBarHidden());
    hasHidden = true;
    EXPECT_FALSE(controller.PrefersStatusBarHidden());
    EXPECT_EQ(controller.PreferredStatusBarStyle(), 0);
    style = "UIStatusBarStyleBlackOpaque";
    EXPECT_EQ(controller.PreferredStatusBarStyle(), 1);
    style = "UIStatusBarStyleDefault";
    EXPECT_EQ(controller.PreferredStatusBarStyle(), 1);
    // The installed reader refers to this test's locals and must be gone before they are.
    SetInfoPropertyListReader(InfoPropertyListReader());
}

// A layout at an unchanged size asks for no new surface; a changed one does. Before the graphics
// device exists recreateGLESSurface only clears the request.
TEST(EngineView, LayoutAtAnUnchangedSizeRecreatesNothing)
{
    ResetShellState();
    auto view = std::make_shared<OrvelView>(UIRect::Make(0, 0, 320, 240), 1.0f);
    view->LayoutSubviews();
    EXPECT_FALSE(view->recreateViewPending());
    view->SetBounds(UIRect::Make(0, 0, 240, 320));
    view->LayoutSubviews();
    EXPECT_TRUE(view->recreateViewPending());
    view->recreateGLESSurface();
    EXPECT_FALSE(view->recreateViewPending());
    EXPECT_EQ(view->surfaceRecreations(), 0);
    view->willRotateTo(4);
    EXPECT_EQ(view->contentOrientation(), 4);
}
