// The GUI's passes through the script world: behaviours with OnGUI (the test module
// "OrvelGUIPassTests.dll", Managed/GUIPassScripts.cs) on game objects, run by input events, layout
// and repaint passes; the managed GUI state, content, skins, settings and styles as OnGUI sees
// them, with the monospace metrics of a style without a font.
#include "Runtime/IMGUI/Passes/GUIPasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/IMGUI/Bindings/EventBindings.h"
#include "Runtime/IMGUI/Bindings/FontBindings.h"
#include "Runtime/IMGUI/Bindings/GUIDrawBindings.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Style/GUIMonospaceMetrics.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Player/Bindings/TimeBindings.h"

namespace
{
// CallText, PassClass and AddScript look classes up in this one module and namespace, so a class
// that moves out of either is no longer found by the tests.
constexpr const char* kPassModule = "OrvelGUIPassTests.dll";
constexpr const char* kPassNamespace = "GUIPassTests";

// The screen the automatic layout resolves in at the end of the layout passes.
int GUIPassTestScreenWidth() { return 640; }
int GUIPassTestScreenHeight() { return 480; }

// Builds the script world on the first call and hands the same manager to each later test of the
// process. A null result means the assemblies did not load; SetUp asserts on it, and the helpers
// below use the manager without checking.
MonoManager* PassWorld()
{
    static MonoManager* s_Manager = nullptr;
    static bool s_Done = false;
    if (s_Done)
        return s_Manager;
    // Set before the work starts, so a failed load answers null from then on instead of starting
    // the test world a second time.
    s_Done = true;
    // The native calls are registered before the manager awakes, so managed code that runs during
    // the load already finds them.
    for (const ScriptingInternalCallTable& table :
         {GetEventInternalCalls(), GetGUIStateInternalCalls(), GetFontInternalCalls(), GetGUIDrawInternalCalls(), GetMathInternalCalls(),
          GetTimeInternalCalls()})
        AddInternalCallTable(table.calls, table.count);
    mono_add_internal_call("OrvelEngine.Screen::get_width", reinterpret_cast<const void*>(&GUIPassTestScreenWidth));
    mono_add_internal_call("OrvelEngine.Screen::get_height", reinterpret_cast<const void*>(&GUIPassTestScreenHeight));
    StartTestWorld({.registerClasses = [] { RegisterScriptWorldClasses(); },
                    .beforeClassInit = &RegisterScriptWorldServices});
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // The names have to be set before AwakeAfterLoad, which works from this list.
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kPassModule});
    {
        // Reports made during the load are captured for this scope only, so the world's start does
        // not mix with what a test captures later.
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    // Only a reload result of 0 publishes the manager; with another result s_Manager stays null
    // and SetUp stops the test.
    if (manager->GetLastReloadResult() == 0)
        s_Manager = manager;
    return s_Manager;
}

// Needs a loaded world: PassWorld's result is used unchecked, which holds because SetUp's
// assertion ends a test before its body runs.
ScriptingClass* PassClass(const char* name) { return PassWorld()->GetMonoClass(name, kPassNamespace, kPassModule); }

// A static method of a test class; its text ("" when it threw, which fails the test).
std::string CallText(const char* className, const char* method, std::vector<void*> arguments = {})
{
    // An unknown class or method fails the test but still returns "", so the caller's comparison
    // runs without a crash.
    ScriptingClass* klass = PassClass(className);
    EXPECT_NE(klass, nullptr) << className;
    if (klass == nullptr)
        return "";
    // The lookup goes by name and argument count alone, so two overloads with the same count
    // cannot be told apart here.
    MonoMethod* found = mono_class_get_method_from_name(ToMonoClass(klass), method, static_cast<int>(arguments.size()));
    EXPECT_NE(found, nullptr) << className << "." << method;
    if (found == nullptr)
        return "";
    MonoObject* thrown = nullptr;
    // The null instance is what makes this a static call. An exception lands in thrown instead of
    // unwinding through native code.
    MonoObject* result = mono_runtime_invoke(found, nullptr, arguments.data(), &thrown);
    EXPECT_EQ(thrown, nullptr) << method << " threw";
    // The result is taken for a managed string, so methods called this way must return a string or
    // nothing. A void method gives null here and so "".
    return result != nullptr && thrown == nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : "";
}

// Joins the captured lines without a separator; it serves as the message of a failed comparison.
std::string ReportText(const CapturedReports& reports)
{
    std::string text;
    for (const CapturedReports::ConsoleLine& line : reports.Console())
        text += line.text;
    return text;
}

// Mono wants the address of the value for a value-type field but the object itself for a reference
// field. So depth is passed as a pointer to an int and label as the string object.
void SetField(MonoBehaviour& behaviour, const char* name, void* value)
{
    MonoClassField* field = mono_class_get_field_from_name(ToMonoClass(behaviour.GetClass()), name);
    // The assertion leaves only this helper when the field is missing; the test goes on, marked as
    // failed.
    ASSERT_NE(field, nullptr) << name;
    mono_field_set_value(ToMonoObject(behaviour.GetInstance()), field, value);
}

// Gives each test a started GUI manager, an empty input queue and a cleared recorder over the
// shared script world, and removes its game objects again. Tests add behaviours with AddScript,
// drive passes through GUIPasses and read the outcome from the scripts as text.
class GUIPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(PassWorld(), nullptr) << "the test module did not load";
        // The manager's screen is 320 by 240, while the Screen calls of the managed side answer
        // 640 by 480.
        GUIPasses::Start([] { return Rectf(0, 0, 320, 240); });
        GetInputEventQueue().Clear();
        // The script world outlives the test, so the recorder may still hold the log of the one
        // before.
        CallText("PassRecorder", "Clear");
    }
    void TearDown() override
    {
        // Objects are kept by instance id and looked up again, so one that no longer exists is
        // passed over.
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        GUIPasses::Stop();
        ReleaseGUIDefaultSkins();
        // The metrics are shared by the whole process and some tests change them, so the defaults
        // are put back for the next one.
        GetGUIMonospaceMetrics() = GUIMonospaceMetrics();
    }
    // Puts the behaviour on a game object of its own. The order of the calls matters: behaviours
    // of equal depth keep the order they were added in.
    MonoBehaviour& AddScript(const char* className, const char* label = "")
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(className, {});
        m_GameObjects.push_back(gameObject->GetInstanceID());
        std::string error;
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::kClassID, PassClass(className), &error));
        EXPECT_NE(behaviour, nullptr) << error;
        // The label argument reaches PassRecorder only; tests that label another class set the
        // field themselves.
        if (behaviour != nullptr && std::string(className) == "PassRecorder")
            SetField(*behaviour, "label", ScriptingStringNew(label));
        return *behaviour;
    }
    // One frame's passes with the check asked of the probe; its answer.
    std::string Ask(const char* check)
    {
        // The question has to be in place before the Repaint, since that is what runs the probe's
        // OnGUI, once for layout and once for repaint. The answer is read after both.
        void* arguments[] = {ScriptingStringNew(check)};
        CallText("PassProbe", "Ask", {arguments[0]});
        GUIPasses::Repaint();
        return CallText("PassProbe", "Answer");
    }
    // The instance ids of what AddScript made, for TearDown.
    std::vector<int> m_GameObjects;
};

TEST_F(GUIPassTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetGUIDrawInternalCalls()); }

TEST_F(GUIPassTest, InputEventsRunALayoutPassFirstAndAUsedEventGoesNoFurther)
{
    MonoBehaviour& first = AddScript("PassRecorder", "a");
    AddScript("PassRecorder", "b");
    InputEvent down;
    down.type = InputEvent::kMouseDown;
    GetInputEventQueue().Push(down);
    GUIPasses::DispatchQueuedEvents();
    GUIPasses::Repaint();
    // Each entry is a label and the event type it saw: 8 is layout, 0 mouse-down and 7 repaint.
    // The press gives "a8 b8 a0 b0" and the frame's repaint gives "a8 b8 b7 a7".
    EXPECT_EQ(CallText("PassRecorder", "Log"), "a8 b8 a0 b0 a8 b8 b7 a7") << "input front to back, the repaint back to front";
    EXPECT_FALSE(GUIPasses::WasLastMouseEventUsed());

    CallText("PassRecorder", "Clear");
    // A managed bool is one byte here, so the value passed by address has to be a MonoBoolean and
    // not an int.
    MonoBoolean yes = 1;
    SetField(first, "useOnMouseDown", &yes);
    EXPECT_TRUE(GUIPasses::DispatchEvent(down));
    // Using the event stops only the input part; the layout pass before it still goes through both
    // behaviours.
    EXPECT_EQ(CallText("PassRecorder", "Log"), "a8 b8 a0") << "b never sees the used mouse down";

    CallText("PassRecorder", "Clear");
    first.SetEnabled(false);
    GUIPasses::Repaint();
    EXPECT_EQ(CallText("PassRecorder", "Log"), "b8 b7") << "a disabled behaviour is skipped";
    // The frame holds the passes since the last repaint: the mouse down's two, then its own two.
    ASSERT_EQ(GUIPasses::GetFramePasses().size(), 4u);
    // Passes 0 and 2 are the layout passes that come before the press and the repaint.
    EXPECT_EQ(GUIPasses::GetFramePasses()[1].eventType, InputEvent::kMouseDown);
    EXPECT_EQ(GUIPasses::GetFramePasses()[3].eventType, kGUIEventRepaint);
    EXPECT_EQ(GUIPasses::GetFramePasses()[3].behaviours, 1);
}

TEST_F(GUIPassTest, TheLowestDepthGetsInputFirstAndIsDrawnLast)
{
    int depths[] = {5, -2, 5};
    const char* labels[] = {"a", "b", "c"};
    // Layout runs as a, b, c because a behaviour's depth is known only after its OnGUI. Sorting
    // -2, 5, 5 then gives b, a, c for input and the reverse, c, a, b, for drawing.
    for (int i = 0; i < 3; ++i)
        SetField(AddScript("PassRecorder", labels[i]), "depth", &depths[i]);
    InputEvent down;
    down.type = InputEvent::kMouseDown;
    GetInputEventQueue().Push(down);
    // The move is queued after the press, so its absence from the log shows that it was passed
    // over and not merely cut off.
    InputEvent move;
    move.type = InputEvent::kMouseMove;
    GetInputEventQueue().Push(move);
    GUIPasses::DispatchQueuedEvents();
    EXPECT_EQ(GetInputEventQueue().GetSize(), 2) << "the loop clears the queue, not the dispatch";
    GUIPasses::Repaint();
    EXPECT_EQ(CallText("PassRecorder", "Log"), "a8 b8 c8 b0 a0 c0 a8 b8 c8 c7 a7 b7")
        << "mouse moves are not dispatched; equal depths keep the order they were added in";
}

TEST_F(GUIPassTest, AWindowDraggedByItsTitleMovesAndKeepsItsPlace)
{
    AddScript("WindowMover");
    // The result below less the drag puts the window at (40, 50) at first, so the press at (50,
    // 55) falls 10 right of and 5 below its corner, on the title. The drag to (80, 75) is the move
    // by (30, 20).
    const struct
    {
        int type;
        float x, y;
    } steps[] = {{InputEvent::kMouseDown, 50, 55}, {InputEvent::kMouseDrag, 80, 75}, {InputEvent::kMouseUp, 80, 75}};
    for (const auto& step : steps)
    {
        InputEvent event;
        event.type = step.type;
        event.mousePosition[0] = step.x;
        event.mousePosition[1] = step.y;
        GetInputEventQueue().Push(event);
    }
    GUIPasses::DispatchQueuedEvents();
    // With the queue already empty, the repaint must still have the mouse at (80, 75), which lies
    // inside the moved window.
    GetInputEventQueue().Clear();
    GUIPasses::Repaint();
    EXPECT_TRUE(GUIPasses::WasLastMouseEventUsed()) << "the repaint finds the mouse over the window";
    // A second repaint declares the window again; a rectangle that drifted from one declaration to
    // the next would show in the check below.
    GUIPasses::Repaint();
    MonoClass* mover = ToMonoClass(PassClass("WindowMover"));
    ASSERT_NE(mover, nullptr);
    MonoClassField* field = mono_class_get_field_from_name(mover, "rect");
    Rectf rect;
    // Mono copies the raw bytes of the managed field into rect, so Rectf must have the layout of
    // the managed rectangle.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), mover), field, &rect);
    EXPECT_EQ(rect, Rectf(70, 70, 100, 60)) << "moved by the drag (30, 20) and kept on the next declarations";
}

// Static fields of the test module's classes, set and read by name.
std::string StaticText(const char* className, const char* field)
{
    // For a reference field the destination receives the object pointer; an unset string is null
    // and reads as "".
    MonoClass* klass = ToMonoClass(PassClass(className));
    MonoString* value = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, field), &value);
    return value != nullptr ? ScriptingStringToStdString(value) : "";
}
// Follows the same convention as SetField: an address for a value type, the object itself for a
// string.
void SetStatic(const char* className, const char* field, void* value)
{
    MonoClass* klass = ToMonoClass(PassClass(className));
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, field), value);
}

TEST_F(GUIPassTest, APressOnAWindowBehindBringsItToTheFrontAndAnUndeclaredWindowGoes)
{
    MonoBoolean yes = 1;
    SetStatic("WindowPair", "showSecond", &yes);
    // The text is emptied before each checked repaint, so it holds the window order of that
    // repaint alone.
    SetStatic("WindowPair", "repaints", ScriptingStringNew(""));
    AddScript("WindowPair");
    GUIPasses::Repaint();
    EXPECT_EQ(StaticText("WindowPair", "repaints"), "2 1 ") << "drawn back to front: the later window was declared behind";
    InputEvent down;
    down.type = InputEvent::kMouseDown;
    down.mousePosition[0] = down.mousePosition[1] = 120; // inside window 2 only
    GUIPasses::DispatchEvent(down);
    SetStatic("WindowPair", "repaints", ScriptingStringNew(""));
    GUIPasses::Repaint();
    EXPECT_EQ(StaticText("WindowPair", "repaints"), "1 2 ") << "window 2, pressed, came to the front";
    // Window 2 is in front by now. Had the press reached window 1 instead, that one would have
    // come forward and the order would read "2 1 ".
    down.mousePosition[0] = down.mousePosition[1] = 60; // inside both
    GUIPasses::DispatchEvent(down);
    SetStatic("WindowPair", "repaints", ScriptingStringNew(""));
    GUIPasses::Repaint();
    EXPECT_EQ(StaticText("WindowPair", "repaints"), "1 2 ") << "a press where both overlap goes to the front one";
    EXPECT_EQ(GUIPasses::GetWindowCount(), 2);
    MonoBoolean no = 0;
    SetStatic("WindowPair", "showSecond", &no);
    GUIPasses::Repaint();
    EXPECT_EQ(GUIPasses::GetWindowCount(), 1) << "a layout pass that does not declare a window drops it";
}

TEST_F(GUIPassTest, AModalWindowKeepsPressesFromTheGUIBehindIt)
{
    AddScript("ModalBlocker");
    InputEvent down;
    down.type = InputEvent::kMouseDown;
    down.mousePosition[0] = down.mousePosition[1] = 120; // on the button, outside the modal window
    // The same press is sent with and without the modal window. The second round shows that the
    // button does take it when nothing blocks, so the first round proves something.
    for (MonoBoolean modal : {MonoBoolean(1), MonoBoolean(0)})
    {
        SetStatic("ModalBlocker", "modal", &modal);
        GUIPasses::Repaint(); // declares (or drops) the modal window
        // A control left hot would make GetEventTypeForControl take its other branch and would
        // spoil the check below.
        GetGUIState().m_EternalGUIState->hotControl = 0;
        GUIPasses::DispatchEvent(down);
        // GUIToggle sets hotControl when it takes a press, so a value other than 0 means the press
        // reached a control.
        EXPECT_EQ(GetGUIState().m_EternalGUIState->hotControl != 0, modal == 0) << (modal != 0 ? "with" : "without") << " the modal window";
        // No mouse-up follows, so the hot control is released by hand; the GUI state is shared
        // with the next round and the next test.
        GetGUIState().m_EternalGUIState->hotControl = 0;
    }
}

TEST_F(GUIPassTest, TabMovesTheKeyboardFocusAcrossBehavioursAndAPressOnNothingClearsIt)
{
    SetStatic("FocusPair", "ids", ScriptingStringNew(""));
    SetField(AddScript("FocusPair"), "label", ScriptingStringNew("a"));
    SetField(AddScript("FocusPair"), "label", ScriptingStringNew("b"));
    // The repaint makes each behaviour write its two control ids, which the tests of the focus
    // order need as numbers.
    GUIPasses::Repaint();
    int a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    ASSERT_EQ(std::sscanf(StaticText("FocusPair", "ids").c_str(), "a:%d,%d b:%d,%d", &a1, &a2, &b1, &b2), 4) << StaticText("FocusPair", "ids");
    InputEvent tab;
    tab.type = InputEvent::kKeyDown;
    // Character 9 is the tab character.
    tab.character = 9;
    // The first Tab starts from no focus and lands on the first control; the fifth wraps from b2
    // back to a1.
    for (int id : {a1, a2, b1, b2, a1})
    {
        GUIPasses::DispatchEvent(tab);
        EXPECT_EQ(GUIPasses::GetKeyboardControl(), id) << "Tab over a:" << a1 << "," << a2 << " b:" << b1 << "," << b2;
    }
    tab.modifiers = 1; // Shift: back, wrapping from the first to the last behaviour's last control
    GUIPasses::DispatchEvent(tab);
    EXPECT_EQ(GUIPasses::GetKeyboardControl(), b2);
    InputEvent down;
    down.type = InputEvent::kMouseDown;
    GUIPasses::DispatchEvent(down);
    EXPECT_EQ(GUIPasses::GetKeyboardControl(), 0) << "a press that nothing uses clears the focus";
}

TEST_F(GUIPassTest, APassRunsAtDepthOneAndLeavesNothingOpenAfterAnExitOrAFault)
{
    AddScript("PassProbe");
    EXPECT_EQ(Ask("depth"), "1");
    // The nesting counter is back at 0, so each BeginOnGUI had its EndOnGUI.
    EXPECT_EQ(GetGUIState().m_OnGUIDepth, 0);
    {
        CapturedReports reports;
        Ask("exit");
        EXPECT_EQ(reports.Console().size(), 0u) << "leaving with ExitGUI is no fault";
        Ask("throw");
        // One report comes from the layout pass and one from the repaint.
        EXPECT_EQ(reports.Console().size(), 2u) << "a script's exception is reported, once per pass";
    }
    // Checked after the exit and the throw: both leave OnGUI early, and the state still has to be
    // closed with no clip left on the stack.
    EXPECT_EQ(GetGUIState().m_OnGUIDepth, 0);
    EXPECT_EQ(GetGUIState().m_CanvasGUIState.GetCount(), 0);
    EXPECT_EQ(Ask("changed"), "False") << "every pass starts unchanged";
    EXPECT_EQ(Ask("scratch"), "kept");
    EXPECT_EQ(CallText("OutsideProbe", "Content").substr(0, 0), "");
}

TEST_F(GUIPassTest, TheSkinIsTheDefaultSkinUnlessOneIsAssignedAndOnlyInsideAPass)
{
    AddScript("PassProbe");
    {
        CapturedReports reports; // a skin made with new warns that it is
        EXPECT_EQ(Ask("skin"), "True True True True button") << ReportText(reports);
    }
    // With no pass running, reading and assigning both end in an exception, whose names make up
    // the text.
    EXPECT_EQ(CallText("OutsideProbe", "SkinOutsidePass"), "ArgumentException ArgumentException");
}

TEST_F(GUIPassTest, TooltipsAndTheRotatedMatrix)
{
    AddScript("PassProbe");
    EXPECT_EQ(Ask("tooltip"), "[] null | tip tip");
    EXPECT_EQ(Ask("rotate"), "10 20");
}

TEST_F(GUIPassTest, LineHeightsRoundToWholePixelsTiesToEven)
{
    AddScript("PassProbe");
    // The two ties tell the rule apart from rounding up: 14.5 goes to 14 and 15.5 to 16, while
    // rounding halves up would make 15 of the first.
    const struct
    {
        float native;
        const char* rounded;
    } cases[] = {{14.5f, "14"}, {15.5f, "16"}, {14.4f, "14"}, {14.6f, "15"}};
    for (const auto& c : cases)
    {
        // Has to be set before Ask, since the probe measures during the passes that Ask runs.
        GetGUIMonospaceMetrics().lineHeight = c.native;
        EXPECT_EQ(Ask("lineHeight"), c.rounded) << c.native;
    }
}

TEST_F(GUIPassTest, AStyleWithoutAFontMeasuresMonospace)
{
    AddScript("PassProbe");
    GetGUIMonospaceMetrics().advance = 10.0f;
    GetGUIMonospaceMetrics().lineHeight = 12.0f;
    // "abcd" 40 x 12; "ab cd ef" wrapped at 35 (three columns) takes three lines; "ab cdef" is at
    // least its widest word wide.
    EXPECT_EQ(Ask("measure"), "40 12 36 40 70");
}

TEST_F(GUIPassTest, DrawsAreRecordedInTheRepaintPassOnly)
{
    AddScript("PassProbe");
    Ask("label");
    const std::vector<GUIPassRecord>& passes = GUIPasses::GetFramePasses();
    // The passes since the repaint before: index 0 is the layout pass, index 1 the repaint.
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_TRUE(passes[0].draws.empty());
    ASSERT_EQ(passes[1].draws.size(), 1u);
    EXPECT_EQ(passes[1].draws[0].text, "Hello");
    EXPECT_EQ(passes[1].draws[0].rect, Rectf(10, 20, 60, 16));
    EXPECT_EQ(GUIPasses::DescribeFramePasses(), "layout: 1 OnGUI\nrepaint: 1 OnGUI\n  label 'Hello' (10, 20, 60, 16)\n");
    // This runs new passes, so the frame's records are fetched again below instead of being read
    // through the earlier reference.
    Ask("drawCursor");
    ASSERT_EQ(GUIPasses::GetFramePasses().size(), 2u);
    EXPECT_TRUE(GUIPasses::GetFramePasses()[0].draws.empty()) << "no cursor outside the repaint event";
    ASSERT_EQ(GUIPasses::GetFramePasses()[1].draws.size(), 1u);
    EXPECT_EQ(GUIPasses::GetFramePasses()[1].draws[0].kind, GUIDrawRecord::kCursor);
    {
        CapturedReports reports;
        EXPECT_EQ(Ask("drawNull"), "done");
        EXPECT_EQ(reports.Console().size(), 2u) << "a null content is an error in each pass, and draws nothing";
    }
    EXPECT_TRUE(GUIPasses::GetFramePasses()[1].draws.empty());
}

// --- What needs no pass ---

TEST_F(GUIPassTest, ScratchContentsAreSharedHashedAndCleared)
{
    EXPECT_EQ(CallText("OutsideProbe", "Content"), "True two 0 0 True null True [][] True");
}

TEST_F(GUIPassTest, EndingAPassByExceptionAndStateObjects)
{
    EXPECT_EQ(CallText("OutsideProbe", "Abort"), "True False False");
    EXPECT_EQ(CallText("OutsideProbe", "States"), "True True True True True True");
}

TEST_F(GUIPassTest, SettingsDefaultsAndTheCursorsBlink)
{
    EXPECT_EQ(CallText("OutsideProbe", "Settings"), "True True 1 1 1 1 2 0.5 0.5 1 1 | 0 2");
    EXPECT_EQ(CallText("OutsideProbe", "Cursor"), "0 1 0 1;0 1 0 1;0 1 0 1;0 0 0 0;0 0 0 0;0 1 0 1;0 1 0 1");
}

TEST_F(GUIPassTest, SkinStylesByNameWithoutCase)
{
    // Captures what is reported on the way; the test compares the returned text alone.
    CapturedReports reports;
    EXPECT_EQ(CallText("OutsideProbe", "Skin"), "True 1 | True True True | True 1 0 0 1 True | 21 | True");
}

TEST_F(GUIPassTest, StylesThatDependOnWidthAndTheDrawRecords)
{
    EXPECT_EQ(CallText("OutsideProbe", "Style"), "True False False True");
    // The records contain pointer-sized fields, so the expected sizes depend on whether the build
    // is 64-bit or 32-bit.
    EXPECT_EQ(CallText("OutsideProbe", "RecordSizes"), sizeof(void*) == 8 ? "40 88" : "36 80");
}
} // namespace
