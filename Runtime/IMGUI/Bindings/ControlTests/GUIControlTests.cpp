// The managed GUI's text editor and its controls (text inputs, grids, sliders, scroll bars,
// scroll areas, the laid-out controls) through the runtime: the test script module
// (OrvelGUIControlTests.dll) runs them one event at a time and reports what they returned.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Clipboard.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/IMGUI/Bindings/EventBindings.h"
#include "Runtime/IMGUI/Bindings/FontBindings.h"
#include "Runtime/IMGUI/Bindings/GUIDrawBindings.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Player/Bindings/TimeBindings.h"

namespace
{
int ControlTestScreenWidth() { return 640; }
int ControlTestScreenHeight() { return 480; }
// The device family of the key bindings: this device reports platform 8.
int ControlTestPlatform() { return 8; }

// The input method and the on-screen keyboard, as the tests set them.
std::string s_Composition;
MonoString* ControlTestComposition() { return mono_string_new(mono_domain_get(), s_Composition.c_str()); }
void ControlTestSetCompositionCursor(const float*) {}
struct FakeKeyboard
{
    int opened = 0;
    std::string openedWith;
    std::string text;
    bool done = false;
} s_Keyboard;
struct KeyboardArguments
{
    unsigned kind, autoCorrect, multiLine, secure, alert;
};
void ControlTestOpenKeyboard(MonoObject*, const KeyboardArguments*, MonoString* text, MonoString*)
{
    ++s_Keyboard.opened;
    s_Keyboard.openedWith = text != nullptr ? MonoStringToStdString(text) : std::string();
    s_Keyboard.text = s_Keyboard.openedWith;
    s_Keyboard.done = false;
}
MonoString* ControlTestKeyboardText(MonoObject*) { return mono_string_new(mono_domain_get(), s_Keyboard.text.c_str()); }
MonoBoolean ControlTestKeyboardDone(MonoObject*) { return s_Keyboard.done ? 1 : 0; }
void ControlTestKeyboardDestroy(MonoObject*) {}

constexpr const char* kControlModule = "OrvelGUIControlTests.dll";

// The script world the probes run in: the engine's classes and the script runtime's manager with
// the engine module and the test module, so that the GUI's default skin can be made.
// The probes' passes begin their clip once their event is current (Pass.Set), as a pass does
// with the event it runs for.
void ControlTestBeginClipForEvent()
{
    GUIState& state = GetGUIState();
    if (state.m_CurrentEvent != nullptr)
        state.m_CanvasGUIState.BeginOnGUI(*state.m_CurrentEvent);
}

MonoManager* ControlWorld()
{
    static MonoManager* s_Manager = nullptr;
    static bool s_Done = false;
    if (s_Done)
        return s_Manager;
    s_Done = true;
    for (const ScriptingInternalCallTable& table :
         {GetEventInternalCalls(), GetGUIStateInternalCalls(), GetFontInternalCalls(), GetGUIDrawInternalCalls(), GetMathInternalCalls(), GetTimeInternalCalls()})
        AddInternalCallTable(table.calls, table.count);
    const std::pair<const char*, const void*> calls[] = {
        {"OrvelEngine.Screen::get_width", reinterpret_cast<const void*>(&ControlTestScreenWidth)},
        {"OrvelGUIControlTests.Pass::BeginClipForEvent", reinterpret_cast<const void*>(&ControlTestBeginClipForEvent)},
        {"OrvelEngine.Screen::get_height", reinterpret_cast<const void*>(&ControlTestScreenHeight)},
        {"OrvelEngine.Application::get_platform", reinterpret_cast<const void*>(&ControlTestPlatform)},
        {"OrvelEngine.Input::get_compositionString", reinterpret_cast<const void*>(&ControlTestComposition)},
        {"OrvelEngine.Input::INTERNAL_set_compositionCursorPos", reinterpret_cast<const void*>(&ControlTestSetCompositionCursor)},
        {"OrvelEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", reinterpret_cast<const void*>(&ControlTestOpenKeyboard)},
        {"OrvelEngine.TouchScreenKeyboard::get_text", reinterpret_cast<const void*>(&ControlTestKeyboardText)},
        {"OrvelEngine.TouchScreenKeyboard::get_done", reinterpret_cast<const void*>(&ControlTestKeyboardDone)},
        {"OrvelEngine.TouchScreenKeyboard::Destroy", reinterpret_cast<const void*>(&ControlTestKeyboardDestroy)},
    };
    for (const auto& [name, call] : calls)
        mono_add_internal_call(name, call);
    StartTestWorld({.registerClasses = [] { RegisterScriptWorldClasses(); },
                    .beforeClassInit = &RegisterScriptWorldServices});
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kControlModule});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    if (manager->GetLastReloadResult() == 0)
        s_Manager = manager;
    return s_Manager;
}

// Each argument boxed as the probe's parameter: ints, floats, bools and strings.
struct Arg
{
    enum Kind
    {
        kInt,
        kFloat,
        kBool,
        kString
    } kind;
    int i = 0;
    float f = 0;
    MonoBoolean b = 0;
    std::string s;
    Arg(int value) : kind(kInt), i(value) {}
    Arg(float value) : kind(kFloat), f(value) {}
    Arg(double value) : kind(kFloat), f(static_cast<float>(value)) {}
    Arg(bool value) : kind(kBool), b(value ? 1 : 0) {}
    Arg(const char* value) : kind(kString), s(value) {}
};

// A probe's text in a pass of its own (the controls' ids start again at 1), or outside any pass;
// empty when it threw, which the runtime logs.
std::string Probe(const char* probeClass, const char* method, std::vector<Arg> args = {}, bool insidePass = true)
{
    MonoManager* world = ControlWorld();
    EXPECT_NE(world, nullptr) << "the test module did not load";
    if (world == nullptr)
        return "";
    GUIState& state = GetGUIState();
    state.m_OnGUIDepth = insidePass ? 1 : 0;
    {
        // A pass of its own: a fresh id list whose ids start at 1, and the clip of the screen.
        static ObjectGUIState s_Object;
        static InputEvent s_Event;
        s_Object.ids.clear();
        s_Object.BeginPass();
        state.m_EternalGUIState->nextPermanentControlID = 1;
        state.m_ObjectGUIState = insidePass ? &s_Object : nullptr;
        if (state.m_CurrentEvent == nullptr)
            state.m_CurrentEvent = &s_Event;
        state.m_CanvasGUIState.BeginOnGUI(*state.m_CurrentEvent);
    }
    std::vector<void*> pointers;
    for (Arg& a : args)
    {
        switch (a.kind)
        {
        case Arg::kInt: pointers.push_back(&a.i); break;
        case Arg::kFloat: pointers.push_back(&a.f); break;
        case Arg::kBool: pointers.push_back(&a.b); break;
        case Arg::kString: pointers.push_back(mono_string_new(mono_domain_get(), a.s.c_str())); break;
        }
    }
    ScriptingClass* klass = world->GetMonoClass(probeClass, "OrvelGUIControlTests", kControlModule);
    MonoMethod* found = klass != nullptr ? mono_class_get_method_from_name(ToMonoClass(klass), method, static_cast<int>(pointers.size())) : nullptr;
    EXPECT_NE(found, nullptr) << probeClass << "." << method;
    MonoObject* thrown = nullptr;
    MonoObject* result = found != nullptr ? mono_runtime_invoke(found, nullptr, pointers.data(), &thrown) : nullptr;
    if (thrown != nullptr)
        LogManagedException(thrown);
    state.m_OnGUIDepth = 0;
    state.m_ObjectGUIState = nullptr;
    state.m_CanvasGUIState.EndThroughException();
    return result != nullptr && thrown == nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
}

constexpr int kDown = 0, kUp = 1, kDrag = 3, kRepaint = 7, kScrollWheel = 6;

class GUIControlScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(ControlWorld(), nullptr);
        GetGUIState().m_EternalGUIState->hotControl = 0;
        GetGUIState().m_KeyboardControl = 0;
    }
};

// --- Sliders and scroll bars ---

TEST_F(GUIControlScriptTest, APressOnTheTrackJumpsTheThumbUnderThePointerAndDrags)
{
    // 0..100 over 100 pixels with a 10-pixel thumb: 0.9 pixels a unit; a press at 50 gives
    // (50 - 5) / 0.9 = 50, then the drag follows the pointer from there.
    EXPECT_EQ(Probe("SliderProbe", "Slider", {kDown, 50.0, 0.0, 0.0, 100.0}), "50 used True hot True drag True");
    EXPECT_EQ(Probe("SliderProbe", "Slider", {kDrag, 59.0, 50.0, 0.0, 100.0}), "60 used True hot True drag True");
    EXPECT_EQ(Probe("SliderProbe", "Slider", {kUp, 59.0, 60.0, 0.0, 100.0}), "60 used True hot False drag True");
    // A press on the thumb starts a drag and keeps the value; an empty range ignores presses.
    EXPECT_EQ(Probe("SliderProbe", "Slider", {kDown, 47.0, 50.0, 0.0, 100.0}), "50 used True hot True drag True");
    GetGUIState().m_EternalGUIState->hotControl = 0;
    EXPECT_EQ(Probe("SliderProbe", "Slider", {kDown, 50.0, 5.0, 5.0, 5.0}), "5 used False hot False drag True");
    // Reversed ends: the thumb runs from the right; a press at 50 still gives 50.
    EXPECT_EQ(Probe("SliderProbe", "Slider", {kDown, 50.0, 100.0, 100.0, 0.0}), "50 used True hot True drag True");
    GetGUIState().m_EternalGUIState->hotControl = 0;
    EXPECT_EQ(Probe("SliderProbe", "NullThumb"), "30 hot 0");
}

TEST_F(GUIControlScriptTest, ThumbAreasFollowTheRangeAndANarrowThumbIsHitIn12Pixels)
{
    // 96 pixels for 0..100 with a 4-pixel thumb; a page of 20 adds 20 units to its length.
    EXPECT_EQ(Probe("SliderProbe", "ThumbRects", {50.0, 0.0, 100.0, 0.0}), "48,0,4,20 hit 44,0,12,20");
    EXPECT_EQ(Probe("SliderProbe", "ThumbRects", {50.0, 0.0, 100.0, 20.0}), "48,0,23.1999989,20 hit 48,0,23.1999989,20");
    EXPECT_EQ(Probe("SliderProbe", "ThumbRects", {0.0, 100.0, 0.0, 20.0}), "76.7999954,0,23.1999989,20 hit 76.7999954,0,23.1999989,20");
}

TEST_F(GUIControlScriptTest, AHeldTroughPagesAtOnceThenAfter250ThenEvery30Milliseconds)
{
    // The trough runs from 15 to 185; a press at 180 lies after the thumb at 0: +18 at once,
    // then every repaint that is due steps towards the pointer until the thumb reaches it.
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kDown, 180.0, 0.0, 0, 0.0, 100.0}), "18");
    const struct
    {
        int ms;
        float value;
        const char* result;
    } repaints[] = {{100, 18, "18"}, {249, 18, "18"}, {250, 18, "36"}, {270, 36, "36"}, {280, 36, "54"}, {310, 54, "72"}};
    for (const auto& r : repaints)
        EXPECT_EQ(Probe("SliderProbe", "Bar", {kRepaint, 180.0, r.value, r.ms, 0.0, 100.0}), r.result) << r.ms;
    // Never past 100 - 20.
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kRepaint, 180.0, 72.0, 400, 0.0, 100.0}), "80");
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kUp, 180.0, 80.0, 410, 0.0, 100.0}), "80");
}

TEST_F(GUIControlScriptTest, AnArrowStepsOnceAtOnceAndRepeatsOnlyAfter250Milliseconds)
{
    // The end arrow (185..200) of a bar 0..100: press, repaints and release.
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kDown, 190.0, 40.0, 0, 0.0, 100.0}), "40");
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kRepaint, 190.0, 40.0, 0, 0.0, 100.0}), "50");
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kRepaint, 190.0, 50.0, 200, 0.0, 100.0}), "50");
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kRepaint, 190.0, 50.0, 250, 0.0, 100.0}), "60");
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kUp, 190.0, 60.0, 260, 0.0, 100.0}), "60");
    // The release ended the repeat: a new quick press steps once, at once.
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kDown, 190.0, 60.0, 300, 0.0, 100.0}), "60");
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kUp, 190.0, 60.0, 301, 0.0, 100.0}), "70");
    // Reversed ends: the start arrow raises the value, clamped to [0, 80].
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kDown, 5.0, 75.0, 400, 100.0, 0.0}), "75");
    EXPECT_EQ(Probe("SliderProbe", "Bar", {kUp, 5.0, 75.0, 401, 100.0, 0.0}), "80");
}

// --- Grids ---

TEST_F(GUIControlScriptTest, GridCellsFillRowsAndSnapToWholePixels)
{
    // 5 contents in 2 columns: 3 rows, the last holding one cell in the first column; from
    // x = 10.5 a 20-wide cell becomes x 10 (halves to even) and keeps 20 (30.5 to 30); the next,
    // from 30.5 to 50.5, becomes 30 and 20.
    EXPECT_EQ(Probe("GridProbe", "Cells", {5, 2, 40.0, 0, 0.0}),
              "3 rows: 10,0,20,30 30,0,20,30 10,30,20,30 30,30,20,30 10,60,20,30");
    // Margins of 4 between cells and rows; a fixed width of 40 wins over the share.
    EXPECT_EQ(Probe("GridProbe", "Cells", {2, 2, 40.0, 4, 0.0}), "1 rows: 10,0,18,90 32,0,18,90");
    EXPECT_EQ(Probe("GridProbe", "Cells", {3, 3, 40.0, 0, 40.0}), "1 rows: 10,0,40,90 50,0,40,90 90,0,40,90");
}

TEST_F(GUIControlScriptTest, AReleaseSelectsTheCellNearestToIt)
{
    // 4 cells in 2 columns of 50 x 30: press on cell 0, release on cell 3, then outside the
    // control (below cell 2): the nearest cell, and changed even for the same index.
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kDown, 10.0, 10.0, 4, 2, 0}), "0 changed False hot True");
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kDrag, 300.0, 10.0, 4, 2, 0}), "0 changed False hot True");
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kUp, 70.0, 40.0, 4, 2, 0}), "3 changed True hot False");
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kDown, 10.0, 10.0, 4, 2, 2}), "2 changed False hot True");
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kUp, 20.0, 500.0, 4, 2, 2}), "2 changed True hot False");
    // 5 contents in 2 columns make 3 rows of 20: a release in the third row's first cell.
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kDown, 10.0, 10.0, 5, 2, 0}), "0 changed False hot True");
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kUp, 10.0, 50.0, 5, 2, 0}), "4 changed True hot False");
    // A release without a press on the grid keeps the selection.
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kUp, 70.0, 40.0, 4, 2, 1}), "1 changed False hot False");
    EXPECT_EQ(Probe("GridProbe", "Nearest", {14.0, 5.0}), "0 -1");
    EXPECT_EQ(Probe("GridProbe", "Nearest", {16.0, 5.0}), "1 -1");
    EXPECT_EQ(Probe("GridProbe", "Nearest", {15.0, 5.0}), "0 -1") << "a tie keeps the lower index";
}

TEST_F(GUIControlScriptTest, AGridWithoutColumnsWarnsAndKeepsItsSelection)
{
    CapturedReports reports;
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kDown, 10.0, 10.0, 4, 0, 1}), "1 changed False hot False");
    EXPECT_EQ(Probe("GridProbe", "OnEvent", {kDown, 10.0, 10.0, 0, 2, 1}), "1 changed False hot False") << "no contents";
    EXPECT_TRUE(reports.Contains("at least one column")) << reports.Text();
}

// --- The text editor ---

constexpr int kCaretLeft = 0, kCaretRight = 1, kCaretLineStart = 4, kCaretLineEnd = 5, kCaretWordLeft = 12, kCaretWordRight = 13,
              kCaretNextParagraph = 14, kCaretPreviousParagraph = 15, kCaretNextWordStart = 16, kCaretPreviousWordEnd = 17,
              kExtendWordLeft = 30, kExtendWordRight = 31, kExtendToPreviousParagraph = 34, kExtendToNextParagraph = 35,
              kEraseBackward = 37, kEraseWordBackward = 38, kEraseWordForward = 39, kEraseToLineStart = 40, kSelectEverything = 44;

TEST_F(GUIControlScriptTest, WordAndParagraphMoves)
{
    // text ('|' a newline), operation, cursor, select -> "cursor,select text performed".
    const struct
    {
        const char* text;
        int op, cursor, select;
        const char* result;
    } cases[] = {
        {"abc  def", kCaretWordRight, 0, 0, "3,3 abc  def False"},
        {"abc  def", kCaretWordRight, 3, 3, "8,8 abc  def False"},
        {"abc  def", kCaretWordLeft, 8, 8, "5,5 abc  def False"},
        {" abc", kCaretWordLeft, 1, 1, "1,1  abc False"},
        {" abc", kCaretWordLeft, 4, 4, "1,1  abc False"},
        {"abc  def", kCaretWordLeft, 7, 2, "0,0 abc  def False"},
        {"abc  def", kCaretNextWordStart, 0, 0, "5,5 abc  def False"},
        {"a\tb", kCaretNextWordStart, 1, 1, "2,2 a\tb False"},
        {"abc  def", kCaretPreviousWordEnd, 5, 5, "0,0 abc  def False"},
        {"a|b", kCaretPreviousWordEnd, 2, 2, "1,1 a|b False"},
        {"ab, cd", kCaretNextWordStart, 0, 0, "2,2 ab, cd False"},
        {"abc def", kExtendWordRight, 0, 5, "3,5 abc def False"},
        {"abc def", kExtendWordRight, 3, 5, "5,5 abc def False"},
        {"abc def", kExtendWordLeft, 7, 5, "5,5 abc def False"},
        {"abc def", kExtendWordLeft, 7, 2, "4,2 abc def False"},
        {"ab|cd|ef", kCaretNextParagraph, 0, 0, "2,2 ab|cd|ef False"},
        {"ab|cd|ef", kCaretNextParagraph, 3, 3, "5,5 ab|cd|ef False"},
        {"ab|cd|ef", kCaretNextParagraph, 8, 4, "8,4 ab|cd|ef False"},
        {"ab|cd|ef", kCaretPreviousParagraph, 7, 7, "6,6 ab|cd|ef False"},
        {"ab|cd|ef", kCaretPreviousParagraph, 6, 6, "3,3 ab|cd|ef False"},
        {"ab|cd|ef", kCaretPreviousParagraph, 1, 1, "0,0 ab|cd|ef False"},
        {"ab|cd|ef", kExtendToPreviousParagraph, 1, 4, "0,0 ab|cd|ef False"},
        {"ab|cd|ef", kExtendToPreviousParagraph, 7, 4, "6,4 ab|cd|ef False"},
        {"ab|cd|ef", kExtendToPreviousParagraph, 8, 7, "7,7 ab|cd|ef False"}, // stops at the selection index
        {"ab|cd|ef", kExtendToNextParagraph, 1, 4, "2,4 ab|cd|ef False"},
        {"ab|cd|ef", kExtendToNextParagraph, 0, 1, "1,1 ab|cd|ef False"},
        {"ab|cd|ef", kExtendToNextParagraph, 8, 4, "8,4 ab|cd|ef False"},
        {"ab|cd", kCaretLineStart, 4, 4, "3,3 ab|cd False"},
        {"ab|cd", kCaretLineEnd, 0, 0, "2,2 ab|cd False"},
        {"abc", kCaretLeft, 2, 2, "1,1 abc False"},
        {"abcdef", kCaretLeft, 5, 2, "2,2 abcdef False"},
        {"abcdef", kCaretRight, 5, 2, "5,5 abcdef False"},
        {"abc", kCaretRight, 3, 3, "3,3 abc False"},
        {"abc", kSelectEverything, 1, 1, "0,3 abc False"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Probe("EditorProbe", "Op", {c.text, c.op, c.cursor, c.select}), c.result) << c.text << " op " << c.op << " at " << c.cursor;
}

TEST_F(GUIControlScriptTest, WordBoundaries)
{
    // 0 NextWordEndOf, 1 PreviousWordStartOf, 2 NextWordStartOf, 3 PreviousWordEndOf,
    // 4 and 5 the class run forwards and backwards.
    const struct
    {
        const char* text;
        int which, p;
        const char* result;
    } cases[] = {
        {"it's ok", 0, 0, "4"}, {"it's ok", 1, 7, "5"}, {"abc  def", 2, 0, "5"}, {"a\rb", 2, 1, "1"}, {"a|b", 2, 1, "2"},
        {"abc  def", 3, 5, "0"}, {"ab,cd", 4, 1, "2"},   {"ab,cd", 5, 1, "0"},    {"ab,cd", 4, 2, "3"}, {"abc", 4, 3, "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Probe("EditorProbe", "Boundary", {c.text, c.which, c.p}), c.result) << c.text << " " << c.which << " " << c.p;
    EXPECT_EQ(Probe("EditorProbe", "SelectWord", {"hello", 5}), "5,0 hello True");
    EXPECT_EQ(Probe("EditorProbe", "SelectWord", {"ab, cd", 1}), "2,0 ab, cd True");
    EXPECT_EQ(Probe("EditorProbe", "SelectWord", {"", 0}), "0,0  False");
}

TEST_F(GUIControlScriptTest, ErasingReportsWhetherTheTextChanged)
{
    const struct
    {
        const char* text;
        int op, cursor, select;
        const char* result;
    } cases[] = {
        {"abc", kEraseBackward, 0, 0, "0,0 abc False"},
        {"abc", kEraseBackward, 0, 2, "0,0 c True"},
        {"abc", kEraseBackward, 2, 2, "1,1 ac True"},
        {"abc def", kEraseWordForward, 7, 7, "7,7 abc def False"},
        {"abc def", kEraseWordForward, 0, 0, "0,0 def True"},
        {"abc def", kEraseWordBackward, 7, 7, "4,4 abc  True"},
        {"ab|cd", kEraseToLineStart, 5, 5, "3,3 ab| True"},
        {"ab|cd", kEraseToLineStart, 3, 3, "3,3 ab|cd False"},
        {"abc", 8, 1, 1, "1,1 abc False"},
        {"abc", 46, 1, 1, "1,1 abc False"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Probe("EditorProbe", "Op", {c.text, c.op, c.cursor, c.select}), c.result) << c.text << " op " << c.op;
}

TEST_F(GUIControlScriptTest, ADroppedSelectionMovesUnlessItIsDroppedInsideItself)
{
    const struct
    {
        int cursor, select, drop;
        const char* result;
    } cases[] = {
        {0, 3, 6, "6,6 defabcgh drop -1"}, // behind: what stood at 3..6 now starts at 0
        {6, 4, 1, "1,1 aefbcdgh drop -1"}, // before: the selection shifts ahead of the insert
        {2, 6, 4, "2,6 abcdefgh drop -1"}, // inside: nothing moves, the drag is forgotten
        {2, 6, 2, "2,6 abcdefgh drop -1"},
        {6, 2, 6, "6,2 abcdefgh drop -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Probe("EditorProbe", "Drop", {"abcdefgh", c.cursor, c.select, c.drop}), c.result) << c.drop;
}

TEST_F(GUIControlScriptTest, AParagraphDragSearchesInsideTheText)
{
    // text, drag origin, a character under the pointer -> cursor,select. Without a font every
    // point lies before the first character (index 0); the origins reach the text's ends.
    EXPECT_EQ(Probe("EditorProbe", "ParagraphDrag", {"ab|cd|ef", 1, 0}), "0,0");
    EXPECT_EQ(Probe("EditorProbe", "ParagraphDrag", {"ab|cd|ef", 8, 1}), "0,5");
    EXPECT_EQ(Probe("EditorProbe", "ParagraphDrag", {"ab|cd|ef", 0, 1}), "3,0");
    EXPECT_EQ(Probe("EditorProbe", "ParagraphDrag", {"", 0, 0}), "0,0");
    EXPECT_EQ(Probe("EditorProbe", "ParagraphDrag", {"ab|cd", 4, 2}), "0,2");
}

TEST_F(GUIControlScriptTest, CopyThenPasteRoundTripsThroughTheCopyBuffer)
{
    SetSystemCopyBuffer("before");
    EXPECT_EQ(Probe("EditorProbe", "Copy", {"hello world", 6, 11, false, false}), "6,11 hello world False");
    EXPECT_EQ(GetSystemCopyBuffer(), "world");
    EXPECT_EQ(Probe("EditorProbe", "Paste", {"say ", 4, 4}), "9,9 say world True");
    EXPECT_EQ(Probe("EditorProbe", "Copy", {"hello world", 0, 5, true, false}), "0,0  world True");
    EXPECT_EQ(GetSystemCopyBuffer(), "hello");
    // A password field copies and cuts nothing; an empty buffer pastes nothing.
    EXPECT_EQ(Probe("EditorProbe", "Copy", {"secret", 0, 6, true, true}), "0,6 secret False");
    EXPECT_EQ(GetSystemCopyBuffer(), "hello");
    SetSystemCopyBuffer("");
    EXPECT_EQ(Probe("EditorProbe", "Paste", {"ab", 1, 1}), "1,1 ab False");
}

TEST_F(GUIControlScriptTest, KeysFindTheirBindingWhateverTheCapsLock)
{
    EXPECT_EQ(Probe("EditorProbe", "Key", {"^left", "abc  def", 8, 8}), "True 5,5 abc  def caps kept True");
    EXPECT_EQ(Probe("EditorProbe", "Key", {"^a", "abc", 1, 1}), "True 0,3 abc caps kept True");
    EXPECT_EQ(Probe("EditorProbe", "Key", {"backspace", "abc", 3, 3}), "True 2,2 ab caps kept True");
    EXPECT_EQ(Probe("EditorProbe", "Key", {"^q", "abc", 1, 1}), "False 1,1 abc caps kept True");
}

TEST_F(GUIControlScriptTest, TheScrollKeepsTheCursorInsideThePaddedField)
{
    // A 50 x 20 field with padding 2, scrolled to (9, y) before; without a font the cursor
    // stands at the field's corner. A text that fits in width does not scroll; a longer one
    // scrolls back to the cursor less the left padding, with no floor horizontally; vertically
    // the scroll never goes below 0.
    EXPECT_EQ(Probe("EditorProbe", "Scroll", {"abc", 3, false, 5.0}), "0,0");
    EXPECT_EQ(Probe("EditorProbe", "Scroll", {"abcdefghijklmnopqrst", 20, false, 0.0}), "-2,0");
    EXPECT_EQ(Probe("EditorProbe", "Scroll", {"a|b|c", 5, true, 80.0}), "0,0");
}

TEST_F(GUIControlScriptTest, DrawingWithACompositionLeavesTheTextAndTheStyleAsTheyWere)
{
    for (const char* composition : {"", "xy"})
    {
        s_Composition = composition;
        EXPECT_EQ(Probe("EditorProbe", "Draw", {9.0}), "stored 3,4") << composition;
    }
    s_Composition.clear();
}

TEST_F(GUIControlScriptTest, FocusSelectsASingleLineAndLosingItResetsTheScroll)
{
    EXPECT_EQ(Probe("EditorProbe", "Focus", {false}), "0,5 hello True | 5,5 hello False 0");
    EXPECT_EQ(Probe("EditorProbe", "Focus", {true}), "0,0 hello True | 5,0 hello False 0");
}

// --- Text inputs ---

TEST_F(GUIControlScriptTest, TextInputsCutToTheirLengthAndTypeOnTheKeyboard)
{
    Probe("InputProbe", "Reset");
    EXPECT_EQ(Probe("InputProbe", "Field", {kRepaint, 500.0, "abcdef", 3, false}), "abc second used False focus 0 owner -1 changed False");
    EXPECT_EQ(Probe("InputProbe", "Field", {kRepaint, 500.0, "abcdef", 0, false}), " second used False focus 0 owner -1 changed False");
    // A press on the first input opens the keyboard with its text and takes the focus.
    s_Keyboard = FakeKeyboard();
    EXPECT_EQ(Probe("InputProbe", "Field", {kDown, 10.0, "abc", -1, false}), "abc second used True focus 1 owner 1 changed False");
    EXPECT_EQ(s_Keyboard.opened, 1);
    EXPECT_EQ(s_Keyboard.openedWith, "abc");
    s_Keyboard.text = "abcdefgh";
    EXPECT_EQ(Probe("InputProbe", "Field", {kRepaint, 500.0, "abc", 5, false}), "abcde second used False focus 1 owner 1 changed False");
    s_Keyboard.done = true;
    EXPECT_EQ(Probe("InputProbe", "Field", {kRepaint, 500.0, "abc", -1, false}), "abcdefgh second used False focus 1 owner 1 changed True");
    s_Keyboard.text = "later";
    EXPECT_EQ(Probe("InputProbe", "Field", {kRepaint, 500.0, "abcdefgh", -1, false}), "abcdefgh second used False focus 1 owner 1 changed False");
    // The second input takes the keyboard away from the first.
    EXPECT_EQ(Probe("InputProbe", "Field", {kDown, 10.0, "abc", -1, false}), "abc second used True focus 1 owner 1 changed False");
    EXPECT_EQ(Probe("InputProbe", "Keyboards", {1}), "True False");
    EXPECT_EQ(Probe("InputProbe", "Field", {kDown, 210.0, "abc", -1, false}), "abc second used True focus 2 owner 2 changed False");
    EXPECT_EQ(Probe("InputProbe", "Keyboards", {1}), "False True");
}

TEST_F(GUIControlScriptTest, AMaskedInputShowsMasksOnlyWhereItDrawsAndKeepsItsPassword)
{
    Probe("InputProbe", "Reset");
    s_Keyboard = FakeKeyboard();
    // The masked input takes its id without a rectangle: 1, the plain input 2.
    EXPECT_EQ(Probe("InputProbe", "Field", {kRepaint, 500.0, "secret", -1, true}), "secret second used False focus 0 owner -1 changed False");
    EXPECT_EQ(Probe("InputProbe", "Field", {kDown, 10.0, "secret", -1, true}), "secret second used True focus 1 owner 1 changed False");
    EXPECT_EQ(s_Keyboard.openedWith, "secret") << "the keyboard gets the password, not the mask";
    s_Keyboard.text = "secret2";
    s_Keyboard.done = true;
    EXPECT_EQ(Probe("InputProbe", "Field", {kRepaint, 500.0, "secret", -1, true}), "secret2 second used False focus 1 owner 1 changed True");
}

// --- Scroll areas ---

TEST_F(GUIControlScriptTest, AScrollAreaShowsTheBarsItsContentNeeds)
{
    // 80 x 300 in 100 x 100: only the vertical bar; the clip is 85 wide, the content drawn 40 up;
    // 100 x 300 also needs the horizontal bar, since the vertical one narrows the clip.
    EXPECT_EQ(Probe("AreaProbe", "Area", {kRepaint, 80.0, 300.0, 7.0, 40.0, false}), "0,40 origin 0,-40 visible 0,0,85,100 ids 7");
    EXPECT_EQ(Probe("AreaProbe", "Area", {kRepaint, 100.0, 300.0, 7.0, 40.0, false}), "7,40 origin -7,-40 visible 0,0,85,85 ids 7");
    // An empty horizontal bar style: the offset stays, clamped to the content, no bar drawn.
    EXPECT_EQ(Probe("AreaProbe", "Area", {kRepaint, 150.0, 50.0, 70.0, 40.0, true}), "50,0 origin -50,0 visible 0,0,100,100 ids 7");
    EXPECT_EQ(Probe("AreaProbe", "Area", {8, 80.0, 300.0, 7.0, 40.0, false}), "7,40 origin -7,-40 visible 0,0,100,100 ids 7");
}

TEST_F(GUIControlScriptTest, TheWheelScrollsWithinTheContentOnTheNextOpening)
{
    // Three steps scroll 60; a content smaller than the view does not scroll (and never by a
    // negative range).
    EXPECT_EQ(Probe("AreaProbe", "Wheel", {300.0, 3.0}), "True 1 60");
    EXPECT_EQ(Probe("AreaProbe", "Reopen"), "0,60");
    EXPECT_EQ(Probe("AreaProbe", "Reopen"), "0,0") << "the stored offset is handed out once";
    EXPECT_EQ(Probe("AreaProbe", "Wheel", {300.0, 30.0}), "True 1 200");
    EXPECT_EQ(Probe("AreaProbe", "Reopen"), "0,200");
    EXPECT_EQ(Probe("AreaProbe", "Wheel", {50.0, 3.0}), "True 1 0");
}

TEST_F(GUIControlScriptTest, RevealingMovesAtMostTheStepTowardsTheRectangle)
{
    EXPECT_EQ(Probe("AreaProbe", "Reveal", {5.0, 3}), "True:5 True:10 True:15");
    EXPECT_EQ(Probe("AreaProbe", "Reveal", {1000.0, 2}), "True:160 False:160");
    EXPECT_EQ(Probe("AreaProbe", "Reveal", {0.0, 2}), "True:0 True:0");
}

// --- Laid-out controls ---

TEST_F(GUIControlScriptTest, LaidOutGapsAndInputs)
{
    // A gap of 10 in a column is 10 high and 0 wide, a gap of 7 in a row 7 wide.
    EXPECT_EQ(Probe("LayoutProbe", "Gaps"), "0/0 10/10 | 7/7 0/0");
    // With the focus and a pending composition of two characters the input reserves room for
    // five characters (7 each), and returns its own text; the built-in skin's text input adds its
    // padding of 4 on either side.
    s_Composition = "xy";
    EXPECT_EQ(Probe("LayoutProbe", "ComposedInput", {true}), "43 abc");
    EXPECT_EQ(Probe("LayoutProbe", "ComposedInput", {false}), "29 abc");
    s_Composition.clear();
    EXPECT_EQ(Probe("LayoutProbe", "OutsidePass", {}, false), "ArgumentException: You can only call GUI functions from inside OnGUI.");
}

TEST_F(GUIControlScriptTest, ALaidOutWindowTakesItsHintedWidthAndTheCallersLayoutSurvivesIt)
{
    // Declared at 50 wide, resized by its layout (which runs in the windows' turn, after the
    // declaration) to 200, which the next declaration keeps (its height is the window's own,
    // clamped to what the label needs); the object's tree holds its two labels, none of the
    // window's.
    const std::string first = Probe("LayoutProbe", "LaidOutWindow");
    EXPECT_EQ(first.substr(0, first.find(',', first.find(',', first.find(',') + 1) + 1)), "10,20,50") << first;
    EXPECT_NE(first.find("ran 1 skin items 2"), std::string::npos) << first;
    const std::string text = Probe("LayoutProbe", "LaidOutWindow");
    EXPECT_EQ(text.substr(0, text.find(',', text.find(',', text.find(',') + 1) + 1)), "10,20,200") << text;
    EXPECT_NE(text.find("ran 1 skin items 2"), std::string::npos) << text;
}
} // namespace
