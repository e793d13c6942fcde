// The automatic layout of the managed GUI (layout items and hints, rows and columns, the scroll
// container, the layout utility's passes) through the runtime: the test script module
// (OrvelGUILayoutTests.dll) builds trees as the controls do and reports the placed rectangles.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Fonts/Tests/FontTestSupport.h"
#include "Runtime/IMGUI/Bindings/EventBindings.h"
#include "Runtime/IMGUI/Bindings/FontBindings.h"
#include "Runtime/IMGUI/Bindings/GUIDrawBindings.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"
#include "Runtime/IMGUI/State/GUIDrawList.h"
#include "Runtime/IMGUI/Bindings/GUIWindows.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/State/TestSupport/GUITestPasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"


namespace
{
int s_LayoutScreenWidth = 640;
int s_LayoutScreenHeight = 480;
int LayoutTestScreenWidth() { return s_LayoutScreenWidth; }
int LayoutTestScreenHeight() { return s_LayoutScreenHeight; }

// The record image drawing hands to the engine's texture drawing, as the managed side lays it out.
struct LayoutTestTextureDraw
{
    float screen[4];
    void* texture;
    float source[4];
    int borders[4];
    uint8_t color[4];
    void* material;
};
std::vector<LayoutTestTextureDraw> s_LayoutTestTextureDraws;
void RecordLayoutTestTextureDraw(const LayoutTestTextureDraw* arguments) { s_LayoutTestTextureDraws.push_back(*arguments); }

ScriptingImagePtr LayoutTestModule()
{
    static ScriptingImagePtr s_Image = nullptr;
    if (s_Image == nullptr)
    {
        for (const ScriptingInternalCallTable& table : {GetEventInternalCalls(), GetGUIStateInternalCalls(), GetFontInternalCalls(), GetGUIDrawInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        mono_add_internal_call("OrvelEngine.Graphics::DrawTexture", reinterpret_cast<const void*>(&RecordLayoutTestTextureDraw));
        // The screen the root is laid out in.
        mono_add_internal_call("OrvelEngine.Screen::get_width", reinterpret_cast<const void*>(&LayoutTestScreenWidth));
        mono_add_internal_call("OrvelEngine.Screen::get_height", reinterpret_cast<const void*>(&LayoutTestScreenHeight));
        EXPECT_NE(LoadEngineModuleForTests(), nullptr);
        s_Image = LoadTestModule("OrvelGUILayoutTests.dll");
    }
    return s_Image;
}

// A probe's text (empty when it threw, which the runtime logs).
std::string Probe(const char* probeClass, const char* method, void** arguments = nullptr)
{
    ScriptingImagePtr image = LayoutTestModule();
    EXPECT_NE(image, nullptr);
    ScriptingObjectPtr result = ScriptingCallMethodByName(GetTestClass(image, "OrvelGUILayoutTests", probeClass), method, arguments);
    return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string();
}

std::string ProbeInt(const char* probeClass, const char* method, int value)
{
    void* arguments[] = {&value};
    return Probe(probeClass, method, arguments);
}

// A GUI pass is running for the duration (the layout's requests check for one).
struct InsideGUIPass
{
    InsideGUIPass() { GetGUIState().m_OnGUIDepth = 1; }
    ~InsideGUIPass() { GetGUIState().m_OnGUIDepth = 0; }
};

// --- Items and hints ---

TEST(GUILayoutItemTest, HintsApplyInOrderAndAMaximumNeverEndsBelowTheMinimum)
{
    // Sizes as minW/maxW/stretchW minH/maxH/stretchH, from 10..20 with the default style's
    // stretch (width 1, height 0).
    const struct
    {
        int which;
        const char* sizes;
    } cases[] = {
        {0, "50/50/0 10/20/0"},   // MinWidth 100, MaxWidth 50
        {1, "100/100/0 10/20/0"}, // MaxWidth 50, MinWidth 100: the MaxWidth hint's weight 0 stays
        {2, "20/20/0 10/20/0"},   // StretchWidth 3, FixedWidth 20
        {3, "20/20/3 10/20/0"},   // FixedWidth 20, StretchWidth 3
        {4, "10/20/1 10/20/0"},   // Spacing and a reserved kind change nothing on an item
        {5, "10/20/1 25/25/0"},   // MinHeight 30, MaxHeight 25: the later hint wins, no stretch
        {6, "10/20/1 5/5/2"},     // FixedHeight 5, StretchHeight 2
        {7, "10/20/1 10/20/0"},   // no hints
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeInt("ItemProbe", "Hints", c.which), c.sizes) << c.which;
}

TEST(GUILayoutItemTest, AfterTheHintsAMaximumBelowTheMinimumIsRaisedUnlessItIsUnset)
{
    EXPECT_EQ(Probe("ItemProbe", "InvertedRange"), "30/30/2 5/0/0");
}

TEST(GUILayoutItemTest, AHintOfTheWrongValueTypeFailsAfterTheHintsBeforeIt)
{
    EXPECT_EQ(Probe("ItemProbe", "WrongValueType"), "InvalidCastException 10/15/0 10/20/0");
}

TEST(GUILayoutItemTest, AFixedSizeStyleNeverStretchesAndANullStyleIsTheDefault)
{
    EXPECT_EQ(Probe("ItemProbe", "StyleFlags"), "0 1 | 1 0 True");
}

TEST(GUILayoutItemTest, AWrappingItemAsksTheStyleOnlyForTheHeightsNoHintFixed)
{
    // Without a font the style measures in monospace (7 a character, 14 a line) plus its padding
    // (5 across, 7 down): "words" is 40 wide and one line is 21 high.
    EXPECT_EQ(ProbeInt("ItemProbe", "Wrapping", 0), "40/40/1 40/40/0 words");
    EXPECT_EQ(ProbeInt("ItemProbe", "Wrapping", 1), "40/40/1 40/40/0 words");
    EXPECT_EQ(ProbeInt("ItemProbe", "Wrapping", 2), "40/40/1 21/40/0 words") << "the computed minimum, the hinted maximum";
    EXPECT_EQ(ProbeInt("ItemProbe", "Wrapping", 3), "60/60/0 21/21/0 words") << "a fixed width is not asked for";
}

class GUIWrappingItemFontTest : public FontTest
{
};

TEST_F(GUIWrappingItemFontTest, TheHeightIsThatOfTheLinesAtThePlacedWidth)
{
    LayoutTestModule();
    ScriptingClass* klass = GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "Font");
    MonoObject* font = ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(klass), MakeLiberationFont(16)));
    for (const auto& [width, text] : {std::pair{1000.0f, "True True lines 1"}, std::pair{60.0f, "True True lines 4"}})
    {
        float placed = width;
        void* arguments[] = {font, &placed};
        EXPECT_EQ(Probe("WrapProbe", "Height", arguments), text) << width;
    }
}

// --- Rows and columns ---

TEST(GUILayoutContainerTest, ARowSharesItsWidthByFractionThenByWeight)
{
    // Three children of 10..20, spacing 5: min 40, max 70 (the spacings inside); placed at 80
    // there is 70 available (t = 1); at 50, 40 (t = 0); at 110 with weights 1, 0, 1 the spare 30
    // goes 15 a weight. With weight 1 everywhere and width 80 there is nothing spare.
    const struct
    {
        float width;
        int w0, w1, w2;
        const char* placed;
    } cases[] = {
        {80, 0, 0, 0, "40..70 0:20 25:20 50:20"},
        {80, 1, 1, 1, "40..70 0:20 25:20 50:20"},
        {50, 0, 0, 0, "40..70 0:10 15:10 30:10"},
        {65, 0, 0, 0, "40..70 0:15 20:15 40:15"},
        {110, 1, 0, 1, "40..70 0:35 40:20 65:35"},
        {30, 0, 0, 0, "40..70 0:10 15:10 30:10"},
    };
    for (const auto& c : cases)
    {
        float width = c.width;
        int w0 = c.w0, w1 = c.w1, w2 = c.w2;
        void* arguments[] = {&width, &w0, &w1, &w2};
        EXPECT_EQ(Probe("ContainerProbe", "Row", arguments), c.placed) << c.width;
    }
}

TEST(GUILayoutContainerTest, MarginsCollapseBetweenNeighboursAndGoUpFromAContainerWithoutStyle)
{
    // Margins (1, 4) and (6, 3): 6 apart, the outer 1 and 3 become the row's own margin.
    EXPECT_EQ(Probe("ContainerProbe", "CollapsedMargins"), "26 100:10 116:10 margin 1,3");
    // A column without style: its content minimum is the largest child's, its own margin the
    // children's; every child gets x and the width clamped to its range (the stretching one all).
    float width = 25;
    void* arguments[] = {&width};
    EXPECT_EQ(Probe("ContainerProbe", "Column", arguments), "15..30 own 3,2 50:20 50:25 50:25");
}

TEST(GUILayoutContainerTest, SpacersCountWithoutSpacingAndArePlacedWithIt)
{
    EXPECT_EQ(Probe("ContainerProbe", "Spacer"), "18 0:8 12:10");
}

TEST(GUILayoutContainerTest, ContainerHintsEmptyContainersAndRounding)
{
    // An empty container with FixedWidth 50 measures its padding (0); a MaxWidth hint on a row
    // stops its stretching; an open row stretches 2 plus its child's weight.
    EXPECT_EQ(Probe("ContainerProbe", "Hinted"), "0/0 True | 10/40/0 0/0/0 6 | 3");
    // Padding 2, children 0.5, 10, 1 and 10 wide: the running x 2, 2.5, 12.5 and 13.5 is placed
    // rounded half to even, the widths too (0.5 to 0).
    EXPECT_EQ(Probe("ContainerProbe", "Rounding"), "2:0 2:10 12:1 14:10");
}

TEST(GUILayoutContainerTest, AColumnPlacesItsChildrenDownwardsAndARowAcrossItsHeight)
{
    EXPECT_EQ(Probe("ContainerProbe", "Heights"), "31..51 3:10 20:10 | 1:9");
}

TEST(GUILayoutContainerTest, NextItemPastTheEndReportsCursorCountAndEvent)
{
    CapturedReports reports;
    EXPECT_EQ(Probe("ContainerProbe", "Cursor"),
              "0,0,1,1 5,6,7,8 | Getting control 2's position in a group with only 2 controls when doing Repaint");
    ASSERT_EQ(reports.Console().size(), 1u);
    EXPECT_NE(reports.Console()[0].text.find("immediately after beginning a group"), std::string::npos);
}

// --- The scroll container ---

TEST(GUIScrollContainerTest, ContentLargerThanTheAreaIsLaidOutAtItsFullSize)
{
    const struct
    {
        float contentWidth, contentHeight, width, height, minWidthHint;
        const char* state;
    } cases[] = {
        // 500 wide in 200: laid out in 500 behind a horizontal bar (15 + 4 high, added to the
        // offered heights); the area offers a minimum of at most 32 unless a MinWidth hint says
        // otherwise, and its content's maximum.
        {500, 50, 200, 100, 0, "offers 32 32..69 rect 0,0,200,100 client 500x81 bars True False child 0,0,500,50"},
        {500, 50, 200, 100, 150, "offers 150 32..69 rect 0,0,200,100 client 500x81 bars True False child 0,0,500,50"},
        // It fits: no bars, the client is the area.
        {100, 50, 200, 100, 0, "offers 32 32..50 rect 0,0,200,100 client 200x100 bars False False child 0,0,100,50"},
        // Too tall: laid out once more beside the vertical bar (12 + 3), then at its full height.
        {100, 300, 200, 100, 0, "offers 32 32..300 rect 0,0,200,100 client 185x300 bars False False child 0,0,100,300"},
    };
    for (const auto& c : cases)
    {
        float cw = c.contentWidth, ch = c.contentHeight, w = c.width, h = c.height, hint = c.minWidthHint;
        void* arguments[] = {&cw, &ch, &w, &h, &hint};
        EXPECT_EQ(Probe("ScrollProbe", "Place", arguments), c.state) << c.contentWidth << "x" << c.contentHeight;
    }
}

// --- The layout utility ---

TEST(GUILayoutUtilityTest, TheLayoutEventBuildsTheTreeAndLaterEventsFetchThePlacedRectangles)
{
    InsideGUIPass pass;
    // Layout: placeholders. Repaint: a 40 x 20 request over a row of two 30 x 10 ones; the root
    // is as wide as its content wants (60, less than the 640 of the screen) and the stretching
    // row takes all of it. Used: placeholders again.
    EXPECT_EQ(Probe("PassProbe", "Frame"),
              "0,0,1,1 0,0,1,1 0,0,1,1 last 0,0,1,1 row 0,0,1,1\n"
              "0,0,40,20 0,20,30,10 30,20,30,10 last 30,20,30,10 row 0,20,60,10\n"
              "0,0,1,1 0,0,1,1 0,0,1,1 last 0,0,1,1 row 0,0,1,1");
}

TEST(GUILayoutUtilityTest, EveryObjectAndWindowKeepsItsOwnTree)
{
    InsideGUIPass pass;
    EXPECT_EQ(Probe("PassProbe", "SeparateTrees"), "0,0,11,5 1 window 0");
}

TEST(GUILayoutUtilityTest, MismatchedRequestsAndExtraClosesFail)
{
    InsideGUIPass pass;
    EXPECT_EQ(Probe("PassProbe", "Mismatches"),
              "InvalidOperationException: Stack empty.\n"
              "ArgumentException: Getting control 1's position in a group with only 1 controls when doing Repaint\n"
              "ArgumentException: GUILayout: Mismatched LayoutGroup.Repaint\n"
              "ArgumentException: The type of a layout container must be GUILayoutContainer or a class derived from it.");
}

TEST(GUILayoutUtilityTest, AContainerLeftOpenIsTheOneResolved)
{
    InsideGUIPass pass;
    EXPECT_EQ(Probe("PassProbe", "LeftOpen"), "0,0,25,10 0,0,25,10 root item 0,0,0,0");
}

TEST(GUILayoutUtilityTest, RequestsOutsideAGUIPassFail)
{
    EXPECT_EQ(Probe("PassProbe", "OutsidePass"), "ArgumentException: You can only call GUI functions from inside OnGUI.");
}

TEST(GUILayoutUtilityTest, AWindowRootIsClampedToItsRangeAndResizesTheWindow)
{
    InsideGUIPass pass;
    GUIState& state = GetGUIState();
    state.m_WindowState = std::make_unique<GUIWindowState>();
    GUIContent title;
    title.text = u"w";
    GUIDoWindow(3, Rectf(20, 30, 500, 80), nullptr, title, nullptr, nullptr, true, false);
    EXPECT_EQ(ProbeInt("PassProbe", "Roots", 3), "20,30,300,10 window 20,30,300,10 floating 0,0,0,0 spacer False");
    state.m_WindowState.reset();
}
// --- Labels, images, panels, buttons and toggles ---

// One event of the type with the pointer at (x, y) through the control (ControlProbe.Run), in a
// pass of its own: the control's answer, whether the event was used, the hot control and the
// changed flag.
std::string ControlEvent(const char* control, int type, float x, float y = 20)
{
    LayoutTestModule();
    BeginTestObjectPass();
    MonoString* name = mono_string_new(mono_domain_get(), control);
    void* arguments[] = {name, &type, &x, &y};
    return Probe("ControlProbe", "Run", arguments);
}

constexpr int kDown = 0, kUp = 1, kDrag = 3, kKeyDown = 4, kRepaint = 7, kLayout = 8;
constexpr float kInside = 50, kOutside = 300;

class GUIControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGUIState().m_OnGUIDepth = 1;
        GetGUIState().m_EternalGUIState->hotControl = 0;
        GetGUIState().m_KeyboardControl = 0;
        ForgetTestControlIDs();
        GetGUIDrawList().Clear();
        GetGUIState().m_CanvasGUIState.BeginOnGUI(CurrentTestEvent());
    }
    void TearDown() override
    {
        GetGUIState().m_CanvasGUIState.EndThroughException();
        GetGUIState().m_ObjectGUIState = nullptr;
        GetGUIState().m_OnGUIDepth = 0;
    }
};

TEST_F(GUIControlTest, AButtonClicksOnAReleaseOverItAndAReleaseOutsideOnlyLetsGo)
{
    EXPECT_EQ(ControlEvent("Button", kDown, kInside), "False used True hot 1 changed False");
    EXPECT_EQ(ControlEvent("Button", kUp, kOutside), "False used True hot 0 changed False");
    EXPECT_EQ(ControlEvent("Button", kDown, kInside), "False used True hot 1 changed False");
    EXPECT_EQ(ControlEvent("Button", kDrag, kOutside), "False used True hot 1 changed False") << "a drag while hot is used";
    EXPECT_EQ(ControlEvent("Button", kUp, kInside), "True used True hot 0 changed True");
    EXPECT_EQ(ControlEvent("Button", kDown, kOutside), "False used False hot 0 changed False");
}

TEST_F(GUIControlTest, AHoldButtonIsTrueOnEveryRepaintWhileHeldOverIt)
{
    const struct
    {
        int type;
        float x;
        const char* answer;
    } steps[] = {
        {kDown, kInside, "False used True hot 1 changed False"},
        {kRepaint, kInside, "True used False hot 1 changed False"},
        {kRepaint, kInside, "True used False hot 1 changed False"},
        {kDrag, kOutside, "False used False hot 1 changed False"}, // drags are not its business
        {kRepaint, kOutside, "False used False hot 1 changed False"},
        {kUp, kInside, "True used True hot 0 changed False"},
        {kRepaint, kInside, "False used False hot 0 changed False"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(ControlEvent("HoldButton", step.type, step.x), step.answer) << step.type << " at " << step.x;
    // Its repaints drew it with its control id.
    ASSERT_FALSE(GetGUIDrawList().GetRecords().empty());
    EXPECT_EQ(GetGUIDrawList().GetRecords()[0].controlID, 1);
    EXPECT_EQ(GetGUIDrawList().GetRecords()[0].text, "h");
}

TEST_F(GUIControlTest, AToggleFlipsOnAClickAndOnASpaceWithTheKeyboardFocus)
{
    // Given true: false when clicked, true otherwise.
    EXPECT_EQ(ControlEvent("Toggle", kRepaint, kInside), "True used False hot 0 changed False");
    EXPECT_EQ(ControlEvent("Toggle", kDown, kInside), "True used True hot 1 changed False");
    EXPECT_EQ(ControlEvent("Toggle", kUp, kInside), "False used True hot 0 changed True");
    // Given false, with the keyboard focus: a space flips it.
    EXPECT_EQ(ControlEvent("Focus", kKeyDown, kOutside), "True used True hot 0 changed True");
}

TEST_F(GUIControlTest, APanelTakesAControlIdInEveryEventAndALabelSetsTheTooltipOnRepaint)
{
    EXPECT_EQ(ControlEvent("Panel", kLayout, kInside), "2 used False hot 0 changed False");
    EXPECT_TRUE(GetGUIDrawList().GetRecords().empty()) << "panels draw on repaint only";
    EXPECT_EQ(ControlEvent("Panel", kRepaint, kInside), "2 used False hot 0 changed False");
    ASSERT_EQ(GetGUIDrawList().GetRecords().size(), 1u);
    EXPECT_EQ(GetGUIDrawList().GetRecords()[0].text, "p");

    EXPECT_EQ(ControlEvent("Label", kLayout, kInside), "/null used False hot 0 changed False");
    EXPECT_EQ(ControlEvent("Label", kRepaint, kOutside), "/null used False hot 0 changed False");
    EXPECT_EQ(ControlEvent("Label", kRepaint, kInside), "tip/tip used False hot 0 changed False");
}

TEST(GUIImageTest, ScaleModesFitOrCropTheImageIntoTheRectangle)
{
    // Into (10, 20, 100, 100); a 200 x 100 image has the aspect 2.
    const struct
    {
        int mode;
        float aspect;
        const char* rects;
    } cases[] = {
        {0, 2, "True 10,20,100,100 0,0,1,1"},
        {1, 2, "True 10,20,100,100 0.25,0,0.5,1"},
        {1, 0.5f, "True 10,20,100,100 0,0.25,1,0.5"},
        {2, 2, "True 10,45,100,50 0,0,1,1"},
        {2, 0.5f, "True 35,20,50,100 0,0,1,1"},
        {3, 2, "False 7,7,7,7 8,8,8,8"}, // not a mode: nothing written
    };
    for (const auto& c : cases)
    {
        int mode = c.mode;
        float aspect = c.aspect;
        void* arguments[] = {&mode, &aspect};
        EXPECT_EQ(Probe("ControlProbe", "ImageRects", arguments), c.rects) << c.mode << " " << c.aspect;
    }
}

TEST(GUIImageTest, OnlyTheRepaintDrawsImagesAndReportsAMissingOne)
{
    GetGUIState().m_OnGUIDepth = 1;
    s_LayoutTestTextureDraws.clear();
    {
        CapturedReports reports;
        EXPECT_EQ(ProbeInt("ControlProbe", "Images", kLayout), "drawn");
        EXPECT_TRUE(reports.Console().empty()) << "no null check outside the repaint";
        EXPECT_TRUE(s_LayoutTestTextureDraws.empty());
    }
    CapturedReports reports;
    EXPECT_EQ(ProbeInt("ControlProbe", "Images", kRepaint), "drawn");
    EXPECT_TRUE(reports.Contains("null texture passed to GUI.DrawImage")) << reports.Text();
    // The region is drawn without a check, stretched, tinted with the GUI colour.
    ASSERT_EQ(s_LayoutTestTextureDraws.size(), 1u);
    const LayoutTestTextureDraw& draw = s_LayoutTestTextureDraws[0];
    EXPECT_EQ(std::vector<float>(draw.screen, draw.screen + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<float>(draw.source, draw.source + 4), (std::vector<float>{0.5f, 0, 0.5f, 1}));
    EXPECT_EQ(std::vector<int>(draw.color, draw.color + 4), (std::vector<int>{255, 127, 0, 255}));
    EXPECT_EQ(std::vector<int>(draw.borders, draw.borders + 4), (std::vector<int>{0, 0, 0, 0}));
    GetGUIState().m_OnGUIDepth = 0;
}
} // namespace
