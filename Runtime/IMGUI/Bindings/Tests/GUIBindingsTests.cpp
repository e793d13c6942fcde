// The managed Event, GUI state, GUIStyle parts, Font and TextGenerator through the runtime: every
// entry of the tables names an internal call of the engine module, and the test script module
// (OrvelGUITests.dll) drives them as an OnGUI script does. Fonts are dynamic fonts over Liberation
// Sans, the face the built-in "Arial.ttf" stands on.
#include "Runtime/IMGUI/Bindings/EventBindings.h"
#include "Runtime/IMGUI/Bindings/FontBindings.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Clipboard.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Fonts/TextGenerator.h"
#include "Runtime/Fonts/Tests/FontTestSupport.h"
#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/State/TestSupport/GUITestPasses.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/GUIStyleBindings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"


namespace
{
// Loads the script module once and keeps it in a static for the later tests. Should a load fail,
// the static stays null and the next call registers the tables and tries again. A test that wraps
// native objects or looks up internal calls itself has to call this first, since Probe would do it
// too late.
ScriptingImagePtr TestModule()
{
    static ScriptingImagePtr s_Image = nullptr;
    if (s_Image == nullptr)
    {
        // The calls are registered before the modules are loaded, so a managed method that reaches
        // into the engine finds its native side the first time it runs.
        for (const ScriptingInternalCallTable& table : {GetEventInternalCalls(), GetGUIStateInternalCalls(), GetFontInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        EXPECT_NE(LoadEngineModuleForTests(), nullptr);
        s_Image = LoadTestModule("OrvelGUITests.dll");
    }
    return s_Image;
}

// A probe method's text (empty when it threw, which the runtime logs).
std::string Probe(const char* probeClass, const char* method, void** arguments = nullptr)
{
    // The result is cast to a string unchecked, so a probe method must return a string. Since a
    // method that threw yields an empty text, a failing script shows up as a mismatch against the
    // non-empty text the test expects.
    ScriptingImagePtr image = TestModule();
    EXPECT_NE(image, nullptr);
    ScriptingObjectPtr result = ScriptingCallMethodByName(GetTestClass(image, "OrvelGUITests", probeClass), method, arguments);
    return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string();
}

TEST(GUIBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetEventInternalCalls());
    ExpectEngineInternalCalls(GetGUIStateInternalCalls());
    ExpectEngineInternalCalls(GetFontInternalCalls());
    // TestModule does not register the style handle table itself, but its names are held to the
    // same check. A table added to the bindings needs its own line here to be covered.
    ExpectEngineInternalCalls(GetGUIStyleHandleInternalCalls());
}

// --- Events ---

TEST(EventScriptTest, CharactersKeepTheirLow16Bits)
{
    // The stored text is the code cut to 16 bits, in hexadecimal without leading zeros: 0x1F600
    // keeps F600, and 0x10000 keeps nothing and reads as 0. The case 0xFFFF is the largest code
    // that survives whole.
    const struct
    {
        int code;
        const char* stored;
    } cases[] = {{0x1F600, "F600"}, {0x41, "41"}, {0xFFFF, "FFFF"}, {0x10000, "0"}};
    for (const auto& c : cases)
    {
        // The runtime takes a value-type argument by its address and a reference-type argument as
        // the object pointer itself. The code is copied out first because the table is const and
        // the argument array holds plain void pointers.
        int code = c.code;
        void* arguments[] = {&code};
        EXPECT_EQ(Probe("EventProbe", "Character", arguments), c.stored) << c.code;
    }
}

TEST(EventScriptTest, UseMarksTheEventUsedAndCommandNamesAreReplacedAndCopied)
{
    // The count is compared with a reading taken just before, as events made by earlier tests may
    // still be alive. The check is a lower bound: at least two more script-owned records must
    // exist once the probe has run.
    const int before = CountScriptOwnedEvents();
    EXPECT_EQ(Probe("EventProbe", "UseAndCommandName"), "12 Copy Paste Paste");
    EXPECT_GE(CountScriptOwnedEvents(), before + 2);
}

TEST(EventScriptTest, PopEventTakesTheOldestQueuedEventAndLeavesTheRecordOnAnEmptyQueue)
{
    // The queue is shared by the whole process, so it is emptied first to make sure the first pop
    // finds nothing.
    GetInputEventQueue().Clear();
    // The text is the pop's result, then button, x, y and type of the record passed in. With
    // nothing queued the result is False and the values 7, 3, 4 and 11 stay as they were. The
    // second pop overwrites them with the queued button 1, position 9, 8 and type 0, a mouse down.
    EXPECT_EQ(Probe("EventProbe", "Pop"), "False 7 3 4 11");
    InputEvent queued;
    queued.type = InputEvent::kMouseDown;
    queued.button = 1;
    queued.mousePosition[0] = 9;
    queued.mousePosition[1] = 8;
    GetInputEventQueue().Push(queued);
    EXPECT_EQ(Probe("EventProbe", "Pop"), "True 1 9 8 0");
    EXPECT_EQ(GetInputEventQueue().GetCount(), 0);
}

TEST(EventScriptTest, AnEventOverANativeRecordIsNeverFreedByIt)
{
    // The registered calls are looked up directly below, so the tables have to be in place before
    // the first lookup.
    TestModule();
    // The engine owns the borrowed record and frees it at the end: had Cleanup freed it too, that
    // second free would abort the program.
    InputEvent* borrowed = new InputEvent();
    InputEvent& native = *borrowed;
    native.type = kGUIEventRepaint;
    MonoClass* klass = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "Event"));
    // mono_object_new allocates the object without running a constructor, so the event has no
    // record of its own when InitPtr hands it the borrowed one.
    MonoObject* event = mono_object_new(mono_domain_get(), klass);
    auto init = reinterpret_cast<void (*)(MonoObject*, void*)>(FindRegisteredInternalCall("OrvelEngine.Event::InitPtr"));
    auto cleanup = reinterpret_cast<void (*)(MonoObject*)>(FindRegisteredInternalCall("OrvelEngine.Event::Cleanup"));
    ASSERT_NE(init, nullptr);
    // Read before InitPtr, so that the comparison at the end covers both calls: borrowing must not
    // raise the number of script-owned records, and cleaning up must not lower it.
    const int owned = CountScriptOwnedEvents();
    init(event, &native);
    EXPECT_EQ(GetScriptEventNative(event), &native);
    void* arguments[] = {event};
    EXPECT_EQ(Probe("EventProbe", "Type", arguments), "7 7");
    // Cleanup has to drop the pointer to the borrowed record without freeing it. The event then
    // reads as having no native record, while the record keeps its type.
    cleanup(event);
    EXPECT_EQ(GetScriptEventNative(event), nullptr);
    EXPECT_EQ(CountScriptOwnedEvents(), owned);
    EXPECT_EQ(native.type, kGUIEventRepaint) << "the borrowed record is untouched";
    delete borrowed;
}

// --- Key combinations ---

// "type modifiers keyCode character" of the parsed event.
std::string ParseKeys(const char* text)
{
    // A null text is passed on as a null managed string, not as an empty one, so the two cases of
    // the table reach the parser as different inputs.
    void* arguments[] = {text != nullptr ? ScriptingStringNew(text) : nullptr};
    return Probe("KeyCombinationProbe", "Parse", arguments);
}

TEST(KeyCombinationTest, PrefixesSetModifiersAndTheRestNamesTheKey)
{
    // Type 4 is a key down. The modifiers add up as bits: # is 1, ^ is 2, & is 4 and % is 8, so
    // "#&%^x" gives 15 in whatever order the prefixes stand. A letter gives its character without
    // a prefix ("a" gives 97) but 0 with one ("^a"), whereas "^[5]" and "#return" keep theirs. Key
    // names match in either case, and the 64 marks arrows, editing keys and function keys.
    const struct
    {
        const char* text;
        const char* event;
    } cases[] = {
        {"^a", "4 2 97 0"},          {"a", "4 0 97 97"},      {"A", "4 0 97 97"},     {"#&%^x", "4 15 120 0"},
        {"%^&#x", "4 15 120 0"},     {"", "4 0 0 0"},         {nullptr, "4 0 0 0"},   {"escape", "4 0 27 0"},
        {"^KEYPAD5", "4 2 261 0"},   {"#return", "4 1 13 10"}, {"^[5]", "4 2 261 53"},
        // One name per row of the key-name table; synonyms give the same event.
        {"[0]", "4 0 256 48"},       {"[9]", "4 0 265 57"},   {"[.]", "4 0 266 46"},  {"[/]", "4 0 267 47"},
        {"[-]", "4 0 269 45"},       {"[+]", "4 0 270 43"},   {"[=]", "4 0 272 61"},  {"[equals]", "4 0 272 61"},
        {"[enter]", "4 0 271 10"},   {"up", "4 64 273 0"},    {"down", "4 64 274 0"}, {"left", "4 64 276 0"},
        {"right", "4 64 275 0"},     {"insert", "4 64 277 0"}, {"home", "4 64 278 0"}, {"end", "4 64 279 0"},
        {"pgdown", "4 64 281 0"},    {"page down", "4 64 281 0"}, {"page up", "4 64 280 0"}, {"pgup", "4 64 280 0"},
        {"backspace", "4 64 8 0"},   {"delete", "4 64 127 0"}, {"tab", "4 0 9 0"},    {"f1", "4 64 282 0"},
        {"F15", "4 64 296 0"},       {"[esc]", "4 0 27 0"},   {"return", "4 0 13 10"}, {"space", "4 0 32 32"},
    };
    // One capture spans the whole table: a name that is known must be parsed without a single
    // report.
    CapturedReports reports;
    for (const auto& c : cases)
        EXPECT_EQ(ParseKeys(c.text), c.event) << (c.text != nullptr ? c.text : "null");
    EXPECT_EQ(reports.Text(), "");
}

TEST(KeyCombinationTest, AnUnknownKeyNameIsReportedAndLeavesTheKeyCodeZero)
{
    // "$" is no prefix; a lone prefix leaves an empty name; a number is no member's name.
    const struct
    {
        const char* text;
        const char* event;
        const char* reported;
    } cases[] = {{"$a", "4 0 0 0", "'$a'"}, {"^", "4 2 0 0", "''"}, {"12", "4 0 0 0", "'12'"}, {"&nosuchkey", "4 4 0 0", "'nosuchkey'"}};
    // The prefixes are taken off before the name is looked up, and the report quotes what is left:
    // "&nosuchkey" keeps modifier 4 and reports 'nosuchkey'. In "$a" nothing is taken off, so the
    // name is quoted whole.
    for (const auto& c : cases)
    {
        // A fresh capture per case, so that the message of an earlier case cannot satisfy the
        // check of a later one.
        CapturedReports reports;
        EXPECT_EQ(ParseKeys(c.text), c.event) << c.text;
        EXPECT_TRUE(reports.Contains(std::string("Unable to find key name that matches ") + c.reported)) << reports.Text();
    }
}

TEST(EventScriptTest, KeyEventsCompareByKeyAndModifiersAndOtherTypesNever)
{
    // Hash, equal ^a/^A, a != ^a, ^a != #^a, two repaints unequal, itself equal, null unequal, mouse
    // positions within the tolerance equal, a pixel apart not, the mouse hash.
    EXPECT_EQ(Probe("KeyCombinationProbe", "Hashes"), "3591 True True False False False True False True False True");
    // The doubled backslash makes the expected text hold a backslash and a zero as two visible
    // characters, which is how a key event without a character prints it. A real zero character
    // would end the C string there.
    EXPECT_EQ(Probe("KeyCombinationProbe", "Texts"),
              "Event:KeyDown   Character:98   Modifiers:0   KeyCode:98|Event:KeyDown   Character:\\0   Modifiers:2   KeyCode:98|True|"
              "Event: ExecuteCommand  \"Copy\"|Layout");
}

TEST(EventScriptTest, ModifierPropertiesChangeOnlyTheirBitAndTheRayIsFixed)
{
    EXPECT_EQ(Probe("KeyCombinationProbe", "Flags"), "16 True 3 46 TrueFalseFalse True 1 1");
}

TEST(EventScriptTest, TheCurrentEventIsTheNativeSidesCurrentRecord)
{
    // This calls the method directly instead of through Probe, because the test needs the returned
    // event object itself to compare its native record with the state's current event.
    MonoObject* master = reinterpret_cast<MonoObject*>(ScriptingCallMethodByName(
        GetTestClass(TestModule(), "OrvelGUITests", "KeyCombinationProbe"), "MakeMasterCurrent", nullptr));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(GetGUIState().m_CurrentEvent, GetScriptEventNative(master));
    MonoObject* set = reinterpret_cast<MonoObject*>(
        ScriptingCallMethodByName(GetTestClass(TestModule(), "OrvelGUITests", "KeyCombinationProbe"), "SetCurrent", nullptr));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(GetGUIState().m_CurrentEvent, GetScriptEventNative(set));
    MonoObject* reset = reinterpret_cast<MonoObject*>(
        ScriptingCallMethodByName(GetTestClass(TestModule(), "OrvelGUITests", "KeyCombinationProbe"), "ResetCurrent", nullptr));
    EXPECT_EQ(reset, master) << "null makes the master event current again";
    EXPECT_EQ(GetGUIState().m_CurrentEvent, GetScriptEventNative(master));
    // The state outlives this test, so the pointer to the master event's record is not left behind
    // for the tests that follow.
    GetGUIState().m_CurrentEvent = nullptr;
}

// The type filters of the GUI state, on the native state.
TEST(GUIStateTest, EventTypesAreFilteredByTheEnabledFlagTheMouseInTheClipAndTheHotControl)
{
    // inClip 0: the mouse lies outside the current container.
    struct Case
    {
        // hot and keyboard are the ids of the controls holding the mouse and the keyboard, with 0
        // for none. control is the id that asks, and expected is the type it gets to see, 11
        // meaning the event is ignored.
        int enabled, inClip, hot, keyboard, type, control, expected;
    };
    // The first row is disabled: mouse and key events turn into 11, while repaint (7), layout (8)
    // and used (12) pass. Enabled, a mouse down outside the clip is ignored, but type 2 passes.
    // With control 5 hot, 5 gets the press even outside the clip and 6 does not. A key down goes
    // to control 6 when it has the keyboard, whoever is hot. The row {0, 1, 5, 0, 3, 5, 11} shows
    // that the enabled flag outranks the hot control.
    const Case cases[] = {
        {0, 1, 0, 0, 0, 1, 11},  {0, 1, 0, 0, 7, 1, 7},   {0, 1, 0, 0, 8, 1, 8},  {0, 1, 0, 0, 12, 1, 12}, {0, 1, 0, 0, 4, 1, 11},
        {1, 1, 0, 0, 0, 1, 0},   {1, 0, 0, 0, 0, 1, 11},  {1, 0, 0, 0, 9, 1, 11}, {1, 0, 0, 0, 10, 1, 11}, {1, 0, 0, 0, 2, 1, 2},
        {1, 0, 5, 0, 0, 5, 0},   {1, 0, 5, 0, 0, 6, 11},  {1, 1, 5, 0, 3, 6, 3},  {0, 1, 5, 0, 3, 5, 11},  {1, 0, 5, 6, 4, 6, 4},
        {1, 0, 5, 0, 4, 6, 11},  {1, 0, 5, 0, 7, 6, 7},
    };
    for (const Case& c : cases)
    {
        // A new state per case, so that no hot control, keyboard control or clip carries over from
        // the row before.
        GUIState state;
        state.m_Enabled = c.enabled;
        state.m_EternalGUIState->hotControl = c.hot;
        state.m_KeyboardControl = c.keyboard;
        InputEvent event;
        event.type = c.type;
        state.m_CanvasGUIState.BeginOnGUI(event);
        // BeginOnGUI alone leaves the mouse inside the base entry. Pushing a small container away
        // from the mouse is what puts it outside.
        if (c.inClip == 0)
            state.m_CanvasGUIState.Push(&event, Rectf(100, 100, 10, 10), Vector2f(), Vector2f(), false);
        EXPECT_EQ(state.GetEventTypeForControl(event, c.control), c.expected)
            << "enabled " << c.enabled << " in clip " << c.inClip << " hot " << c.hot << " type " << c.type << " control " << c.control;
    }
}

// The clip stack: containers are cut to their parent, and local points map back to the screen.
TEST(GUIClipStateTest, ContainersAreCutToTheirParentAndPointsMapThroughTheirOffsets)
{
    GUIClipState clip;
    EXPECT_EQ(clip.Unclip(Vector2f(5, 5)), Vector2f()) << "an empty stack maps everything to the origin";
    EXPECT_EQ(clip.Clip(Vector2f(5, 5)), Vector2f());
    InputEvent event;
    event.type = InputEvent::kMouseDrag;
    event.mousePosition[0] = 25;
    event.mousePosition[1] = 35;
    event.delta[0] = 4;
    clip.BeginOnGUI(event);
    // The container lies at (20, 30), so the mouse at (25, 35) becomes (5, 5). Push rewrites the
    // event itself, which is why it takes a pointer to it.
    clip.Push(&event, Rectf(20, 30, 100, 50), Vector2f(), Vector2f(), false);
    EXPECT_EQ(clip.GetTop()->physicalRect, Rectf(20, 30, 100, 50));
    EXPECT_EQ(clip.GetTop()->scrollOffset, Vector2f(0, 0));
    EXPECT_EQ(clip.Unclip(Vector2f(0, 0)), Vector2f(20, 30));
    EXPECT_EQ(event.mousePosition[0], 5.0f) << "the mouse is local to the container";
    EXPECT_EQ(event.mousePosition[1], 5.0f);
    EXPECT_TRUE(clip.IsMouseInsideClip());

    // The child asks for x from -10 to 40 inside the parent, which is 10 to 60 on the screen. The
    // parent starts at 20, so 10 pixels are cut and 40 remain. The scroll offset of -10 remembers
    // the cut, so local coordinates still count from the child's uncut corner and the visible part
    // starts at local x 10.
    clip.Push(&event, Rectf(-10, 0, 50, 50), Vector2f(), Vector2f(), false);
    EXPECT_EQ(clip.GetTop()->physicalRect, Rectf(20, 30, 40, 50)) << "cut at the parent's left edge";
    EXPECT_EQ(clip.GetTop()->scrollOffset.x, -10.0f);
    EXPECT_EQ(clip.Unclip(Vector2f(10, 0)).x, 20.0f) << "local x 10 still lies at screen x 20";
    EXPECT_EQ(clip.GetVisibleRect(), Rectf(10, 0, 40, 50));
    clip.Pop(&event);

    // The child would begin at screen x 220, past the parent's right edge at 120. Its width is
    // held at 0 rather than going negative, so no mouse position can fall inside it.
    clip.Push(&event, Rectf(200, 0, 50, 50), Vector2f(), Vector2f(), false);
    EXPECT_EQ(clip.GetTop()->physicalRect.width, 0.0f) << "wholly right of the parent";
    EXPECT_FALSE(clip.IsMouseInsideClip());
    clip.Pop(&event);
    // The second pop takes off the first container and leaves just the base entry, which is what
    // EndOnGUI expects to find.
    clip.Pop(&event);
    clip.EndOnGUI(event);
    EXPECT_EQ(event.mousePosition[0], 25.0f) << "the end of the pass puts the screen position back";
    EXPECT_EQ(event.delta[0], 4.0f);
}

TEST(GUIClipStateTest, ScrollDeltasSurviveAndUnbalancedPassesAreReported)
{
    GUIClipState clip;
    InputEvent scroll;
    scroll.type = InputEvent::kScrollWheel;
    scroll.delta[1] = 3;
    clip.BeginOnGUI(scroll);
    clip.Push(&scroll, Rectf(20, 30, 100, 50), Vector2f(0, -7), Vector2f(), false);
    EXPECT_EQ(scroll.delta[1], 3.0f) << "a scroll event keeps its delta";
    {
        CapturedReports reports;
        clip.Pop(&scroll);
        // The first pop removed the container, so this one meets the base entry that BeginOnGUI
        // pushed. It is refused and reported, and the count stays at 1.
        clip.Pop(&scroll);
        EXPECT_TRUE(reports.Contains("Invalid GUIClip stack popping")) << reports.Text();
        EXPECT_EQ(clip.GetCount(), 1);
    }
    // Left on the stack on purpose, so that EndOnGUI finds one entry more than the base.
    clip.Push(&scroll, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
    {
        CapturedReports reports;
        clip.EndOnGUI(scroll);
        EXPECT_TRUE(reports.Contains("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"))
            << reports.Text();
    }
    InputEvent repaint;
    repaint.type = InputEvent::kRepaint;
    // Starting a new pass works after the unbalanced one, because BeginOnGUI sets the stack up
    // afresh.
    clip.BeginOnGUI(repaint);
    // Unwinding after an exception empties the stack, base entry included. EndOnGUI then finds
    // fewer entries than it expects and gives the opposite message.
    clip.EndThroughException();
    {
        CapturedReports reports;
        clip.EndOnGUI(repaint);
        EXPECT_TRUE(reports.Contains("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)"))
            << reports.Text();
    }
    Matrix4x4f flat = Matrix4x4f::identity();
    // A zero z scale makes the determinant zero, so the matrix has no inverse and points could not
    // be mapped back through it.
    flat.Get(2, 2) = 0.0f;
    CapturedReports reports;
    EXPECT_FALSE(clip.SetMatrix(nullptr, flat));
    EXPECT_TRUE(reports.Contains("Ignoring invalid matrix assinged to GUI.matrix")) << reports.Text();
    EXPECT_EQ(clip.GetMatrix().Get(2, 2), 1.0f) << "the identity stays";
}

// Control ids come from the hints in order, so the same controls get the same ids every event.
TEST(GUIStateTest, TheSameHintsGiveTheSameIdsInEveryPass)
{
    GUIState state;
    ObjectGUIState object;
    // The hints just have to differ from each other, and A is used twice to show that a repeated
    // hint still gets two ids.
    constexpr int kA = 11, kB = 22;
    InputEvent event;
    event.type = InputEvent::kLayout;
    // The state reads the event through this pointer, so changing the type of the local event
    // below is enough to change the kind of the next pass.
    state.m_CurrentEvent = &event;
    state.BeginOnGUI(object);
    // The initializers run from left to right, so the ids are asked for in the order A, B, A that
    // the later passes repeat.
    const int a1 = state.GetControlID(kA, 0), b = state.GetControlID(kB, 0), a2 = state.GetControlID(kA, 0);
    state.EndOnGUI();
    EXPECT_NE(a1, a2);
    for (int type : {InputEvent::kMouseDown, InputEvent::kRepaint})
    {
        event.type = type;
        state.BeginOnGUI(object);
        EXPECT_EQ(state.GetControlID(kA, 0), a1);
        EXPECT_EQ(state.GetControlID(kB, 0), b);
        EXPECT_EQ(state.GetControlID(kA, 0), a2);
        state.EndOnGUI();
    }
    // A pass that skips the first A still finds B's id, then the second A's.
    state.BeginOnGUI(object);
    // The search goes on from the last id found. Asking for B steps over the first A, so the next
    // A is looked for behind B and gives a2, not a1.
    EXPECT_EQ(state.GetControlID(kB, 0), b);
    EXPECT_EQ(state.GetControlID(kA, 0), a2);
    state.EndOnGUI();
    event.type = InputEvent::kUsed;
    state.BeginOnGUI(object);
    EXPECT_EQ(state.GetControlID(kA, 0), -1) << "during a used event every id is -1";
    state.EndOnGUI();
    // With the pass ended there is no list of hints to match, so the same hint gets a new id at
    // each call, one higher than the last.
    const int permanent = state.GetControlID(kA, 0);
    EXPECT_EQ(state.GetControlID(kA, 0), permanent + 1) << "outside OnGUI ids are permanent and grow";
}

// --- The GUI state through the scripts ---

TEST(GUIStateScriptTest, TooltipsCopyBufferAndPermanentIDs)
{
    TestModule();
    // Both tooltips live in the shared state, and an earlier test may have set them, so they are
    // cleared before the null reading is checked.
    GetGUIState().m_MouseTooltip.reset();
    GetGUIState().m_KeyboardTooltip.reset();
    auto tooltip = reinterpret_cast<MonoString* (*)()>(FindRegisteredInternalCall("OrvelEngine.GUI::Internal_GetTooltip"));
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip(), nullptr) << "no tooltip reads as null";
    EXPECT_EQ(Probe("StateProbe", "Tooltips"), "tip tip");
    // A string that exists but is empty differs from no string: the getter picks the mouse tooltip
    // because it is there, then returns null because it holds no text.
    GetGUIState().m_MouseTooltip = std::make_unique<std::u16string>();
    EXPECT_EQ(tooltip(), nullptr) << "an empty mouse tooltip does not fall back to the keyboard's";
    EXPECT_EQ(Probe("StateProbe", "PermanentIDs"), "1");
    // The two escaped bytes are one accented letter in UTF-8. They show that the text survives the
    // way from native UTF-8 through the script's UTF-16 and back, beyond plain ASCII.
    EXPECT_EQ(Probe("StateProbe", "CopyBuffer"), "clip \xC3\xA9");
    EXPECT_EQ(GetSystemCopyBuffer(), "clip \xC3\xA9");
    EXPECT_EQ(GetClipboardText(), "clip \xC3\xA9") << "the copy buffer is the core's clipboard";
}

TEST(GUIStateScriptTest, WindowsKeepTheirRectanglesAndASecondModalWindowIsRefused)
{
    // No window with this id has been declared, so its rectangle reads as four zeros instead of
    // raising.
    int id = 5;
    void* arguments[] = {&id};
    EXPECT_EQ(Probe("StateProbe", "WindowRect", arguments), "0 0 0 0");
    CapturedReports reports;
    // Windows are declared inside a GUI pass (their forms take the pass's skin, none here).
    GetGUIState().m_OnGUIDepth = 1;
    EXPECT_EQ(Probe("StateProbe", "Windows"), "10 20 100 50 | 1 2 3 4 | True");
    // The depth is put back by hand, as nothing else ends the pretended pass and later tests would
    // otherwise seem to run inside OnGUI.
    GetGUIState().m_OnGUIDepth = 0;
    EXPECT_TRUE(reports.Contains("You cannot show two modal windows at once")) << reports.Text();
}

TEST(GUIStateScriptTest, WindowFunctionsRunInsideTheirWindow)
{
    // Window functions push clips, and a push onto an empty stack is refused, so the base entry
    // has to be there first.
    GetGUIState().m_CanvasGUIState.BeginOnGUI(CurrentTestEvent());
    CapturedReports reports;
    // The windows' layout pass runs their functions front to back.
    GetGUIState().m_OnGUIDepth = 1;
    // The shared test event is turned into a layout event for the probe and set back to an ignored
    // one afterwards, so that no later test inherits a layout pass.
    GetGUIState().m_CurrentEvent->type = InputEvent::kLayout;
    EXPECT_EQ(Probe("StateProbe", "WindowFunctions"), "7@30,40 8@5,6 9@1,2 | 0");
    GetGUIState().m_CurrentEvent->type = InputEvent::kIgnore;
    GetGUIState().m_OnGUIDepth = 0;
    EXPECT_TRUE(reports.Contains("window 8 fails")) << reports.Text();
    EXPECT_TRUE(reports.Contains("Dragwindow can only be called within a window callback")) << reports.Text();
    // Window 8 fails part way, yet window 9 still runs and just the base entry is left, so the
    // clips of the failed window were unwound as well.
    EXPECT_EQ(GetGUIState().m_CanvasGUIState.GetCount(), 1);
}

TEST(GUIStateScriptTest, AButtonIsClickedByAPressAndAReleaseInsideIt)
{
    // A hot control left by another test would take the press away from the button, so the
    // sequence starts with none.
    GetGUIState().m_EternalGUIState->hotControl = 0;
    const struct
    {
        int type;
        float x;
        const char* result;
    } passes[] = {
        {0, 20, "False True Used"},       // the press makes it hot
        {1, 20, "True False Used"},       // the release inside clicks it
        {0, 200, "False False MouseDown"}, // a press outside leaves it
        {0, 20, "False True Used"},
        {1, 200, "False False Used"},     // a release outside lets it go unclicked
    };
    // The rows are one sequence and cannot be reordered. The text gives clicked, hot and the
    // event's type afterwards. A release can click only if an earlier row made the button hot, and
    // the release at x 200 in the last row depends on the press just before it.
    for (const auto& pass : passes)
    {
        // Press and release come in separate passes, as they do in OnGUI. What links them is the
        // hot control, which lives in the state and outlasts the pass.
        BeginTestObjectPass();
        int type = pass.type;
        float x = pass.x;
        void* arguments[] = {&type, &x};
        EXPECT_EQ(Probe("StateProbe", "ButtonPass", arguments), pass.result) << pass.type << " at " << pass.x;
    }
}

TEST(GUIStateScriptTest, ASingularMatrixIsRefusedAndThePreviousOneStays)
{
    float scale = 1.0f;
    void* arguments[] = {&scale};
    // Under the accepted matrix with its factor of 2 the point reads 5 10, half of 10 20. In the
    // refused case below, the factor is 1 and the point stays at 10 20.
    EXPECT_EQ(Probe("StateProbe", "Matrix", arguments), "2 1 5 10");
    CapturedReports reports;
    // The argument array holds the address of scale, so assigning the variable is enough to change
    // what the second call receives.
    scale = 0.0f;
    EXPECT_EQ(Probe("StateProbe", "Matrix", arguments), "1 1 10 20");
    EXPECT_TRUE(reports.Contains("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on "
                                 "Z-axis?"))
        << reports.Text();
}

TEST(GUIStateScriptTest, TheClipStackOffsetsPointsAndRefusesPoppingItsBase)
{
    GetGUIState().m_CanvasGUIState.BeginOnGUI(CurrentTestEvent());
    CapturedReports reports;
    EXPECT_EQ(Probe("StateProbe", "ClipStack"), "45 30 50 50");
    EXPECT_TRUE(reports.Contains("Invalid GUIClip stack popping")) << reports.Text();
    EXPECT_EQ(GetGUIState().m_CanvasGUIState.GetCount(), 1);

    // This removes even the base entry that Pop refuses to take, and so produces the empty stack
    // the next push needs in order to be refused.
    GetGUIState().m_CanvasGUIState.EndThroughException();
    CapturedReports empty;
    GetGUIState().m_CanvasGUIState.Push(nullptr, Rectf(0, 0, 1, 1), Vector2f(), Vector2f(), false);
    EXPECT_TRUE(empty.Contains("GUIClip pushing empty stack not allowed.")) << empty.Text();
    // The base entry is put back, because the shared clip stack would otherwise stay empty for the
    // tests that follow.
    GetGUIState().m_CanvasGUIState.BeginOnGUI(CurrentTestEvent());
}

TEST(GUIStateScriptTest, FocusingANamedControlAndAnUnknownName)
{
    BeginTestObjectPass();
    EXPECT_EQ(Probe("StateProbe", "Focus"), "field True [] 0");
}

// --- Styles, states and offsets ---

TEST(StyleScriptTest, RectOffsetSumsAddAndRemove)
{
    // The figures fit an offset of left 2, right 3, top 4, bottom 5 and a rectangle 10 10 100 50.
    // The sums are 5 across and 9 down. Adding moves the corner out to 8 6 and grows the size to
    // 105 by 59, and removing moves it in to 12 14 and shrinks the size to 95 by 41.
    EXPECT_EQ(Probe("StyleProbe", "Offsets"), "5 9 | 8 6 105 59 | 12 14 95 41");
}

TEST(StyleScriptTest, StateAndOffsetIndexesOutsideTheStyleRaise)
{
    // The probe has to catch the exceptions and return their text, since one that escaped would
    // come back as an empty string. Eight states and four offsets give the ranges 0 to 7 and 0 to
    // 3 in the messages.
    const std::string text = Probe("StyleProbe", "BadIndexes");
    EXPECT_EQ(text.find("IndexOutOfRangeException"), 0u) << text;
    EXPECT_NE(text.find("outside 0 to 7"), std::string::npos) << text;
    EXPECT_NE(text.find("outside 0 to 3"), std::string::npos) << text;
    EXPECT_NE(text.find(" none none"), std::string::npos) << "indexes 7 and 3 are in range: " << text;
}

TEST(StyleScriptTest, StatesAndOffsetsWriteStraightIntoTheStyle)
{
    TestModule();
    MonoObject* style = ToMonoObject(ScriptingCallMethodByName(GetTestClass(TestModule(), "OrvelGUITests", "StyleProbe"), "Hovered", nullptr));
    ASSERT_NE(style, nullptr);
    GUIStyle* native = GetScriptGUIStyleNative(style);
    ASSERT_NE(native, nullptr);
    // The colour the script gave the hover state is read from the native style itself, and the
    // normal state still has its opaque black, so the write reached that one state and nothing was
    // copied back later.
    EXPECT_EQ(native->m_Hover.m_TextColor, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(native->m_Normal.m_TextColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(native->m_Padding, RectOffset(6, 0, 0, 0));
    EXPECT_EQ(native->m_Margin, RectOffset(1, 1, 2, 2));
    // Now the other direction: a value written natively has to show up when the script reads the
    // padding, where it appears as t:3. A managed copy of the offset would still say 0.
    native->m_Padding.top = 3;
    void* arguments[] = {style};
    EXPECT_EQ(Probe("StyleProbe", "Read", arguments), "0 0 0 1 | 0.25 0.5 0.75 1 | RectOffset (l:6 r:0 t:3 b:0) | 4");
}

TEST(StyleScriptTest, AStretchFlagIsTheLow16BitsOfTheBooleanAndACleanedStyleRaises)
{
    TestModule();
    // The flag is declared as a 32-bit value here, not as a bool, so that the test can set bits
    // above the low 16.
    auto setStretch = reinterpret_cast<void (*)(MonoObject*, uint32_t)>(FindRegisteredInternalCall("OrvelEngine.GUIStyle::set_stretchWidth"));
    ASSERT_NE(setStretch, nullptr);
    MonoObject* style = ToMonoObject(ScriptingCallMethodByName(GetTestClass(TestModule(), "OrvelGUITests", "StyleProbe"), "Hovered", nullptr));
    GUIStyle* native = GetScriptGUIStyleNative(style);
    ASSERT_TRUE(native->m_StretchWidth);
    // The value is not zero, but its low 16 bits are, so it has to count as false. A setter that
    // tested the whole 32 bits would leave the flag on. The value 1 below then turns it on again.
    setStretch(style, 0x10000u);
    EXPECT_FALSE(native->m_StretchWidth);
    setStretch(style, 0x1u);
    EXPECT_TRUE(native->m_StretchWidth);

    EXPECT_EQ(Probe("StyleProbe", "AfterCleanup"), "Gone NullReferenceException:GetRef");
    EXPECT_EQ(Probe("StyleProbe", "OwnState"), "0 0 0 1 1 0 0 1");
}

// --- Fonts and text ---

class FontScriptTest : public FontTest
{
protected:
    // Gives a native font the managed Font object that scripts see, bound to it, so that a probe
    // can take it as an argument.
    MonoObject* Wrap(Font* font)
    {
        ScriptingClass* klass = GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "Font");
        return ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(klass), font));
    }
};

TEST_F(FontScriptTest, ACharacterOfTheBuiltinFaceHasItsGlyphAndAnAbsentOneHasNone)
{
    // This comes before Wrap, which loads the engine module on its own. The call tables have to be
    // registered by then.
    TestModule();
    MonoObject* font = Wrap(MakeLiberationFont(16));
    const struct
    {
        int code;
        int size;
        const char* info;
    } cases[] = {{'A', 16, "65 16 True True True"}, {'g', 24, "103 24 True True True"}, {0x4E2D, 0, "absent"}};
    for (const auto& c : cases)
    {
        int code = c.code, size = c.size;
        void* arguments[] = {font, &code, &size};
        EXPECT_EQ(Probe("FontProbe", "Info", arguments), c.info) << c.code;
    }
    void* arguments[] = {font};
    EXPECT_EQ(Probe("FontProbe", "Names", arguments), "Liberation Sans,DejaVu Sans True");
}

TEST_F(FontScriptTest, TheTextGeneratorLaysOutLinesAndCopiesWhatFits)
{
    TestModule();
    MonoObject* font = Wrap(MakeLiberationFont(16));
    void* arguments[] = {font};
    // "Hi\nyou": six characters (24 vertices, four each, and seven character entries with the one
    // past the end), two lines, the second lower (y grows upwards); a shorter array takes as many
    // as fit; a null font populates nothing.
    EXPECT_EQ(Probe("FontProbe", "Generate", arguments), "True 24 24 3 7 2 3 True True 255 True | False 0");
    // The font's line spacing at size 20 (0.125: its glyphs were never requested) is under half a
    // pixel, and the style's line height is in whole pixels.
    EXPECT_EQ(Probe("FontProbe", "LineHeight", arguments), "0 True 33");
    // Without a font the cursor is at (0, 0) and index 0; with one it walks the characters from
    // the padded corner, and a point maps back to its character (past the end: the length).
    EXPECT_EQ(Probe("FontProbe", "Cursor", arguments), "0/0 0 | 14/22 True True 3 5");
}

// Generate lays the text out again only when the text or the settings changed beyond 8-bit colour
// and nearly-equal vectors; MarkStale and ForceGenerate always lay it out.
TEST_F(FontScriptTest, GenerateLaysOutOnlyWhenTheInputChanged)
{
    TestModule();
    MonoObject* font = Wrap(MakeLiberationFont(16));
    // Each word is one step on the same generator, and layouts is the total after the last one.
    // "same same" stays at 1 because the second call is answered from the first. A slightly
    // different colour or pivot still counts as the same input, while another box, another text or
    // a forced run brings the total to 2.
    const struct
    {
        const char* steps;
        int layouts;
    } cases[] = {{"same same", 1}, {"same color", 1}, {"same pivot", 1}, {"same box", 2},   {"same text", 2},
                 {"same force", 2}, {"same stale same", 2}};
    for (const auto& c : cases)
    {
        MonoString* steps = ScriptingStringNew(c.steps);
        void* arguments[] = {font, steps};
        ScriptingObjectPtr generator =
            ScriptingCallMethodByName(GetTestClass(TestModule(), "OrvelGUITests", "FontProbe"), "GenerateSteps", arguments);
        ASSERT_NE(generator, nullptr) << c.steps;
        // The native pointer is read as the first field behind the object header. The managed
        // generator therefore has to keep that pointer as its first field, or this reads something
        // else.
        const TextGenerator* native = *reinterpret_cast<TextGenerator**>(reinterpret_cast<char*>(generator) + sizeof(MonoObject));
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->populateCount, c.layouts) << c.steps;
    }
}

// The lists are filled from the native side on first use after a layout, and the same list objects
// are refilled later. "Hi\nyou" has six characters with the line break, so 24 vertices at four
// each, and seven character entries with the one past the end. "Hi" then leaves 2 times 4, or 8,
// in the same list.
TEST_F(FontScriptTest, ResultListsAreFetchedOncePerLayoutAndStayTheSameObjects)
{
    TestModule();
    MonoObject* font = Wrap(MakeLiberationFont(16));
    void* arguments[] = {font};
    // Before a layout the extents are zero; "Hi\nyou": 20 vertices, 6 characters, 2 lines; "Hi":
    // 8 vertices in the same list. A generator of capacity 0 grows its lists.
    EXPECT_EQ(Probe("FontProbe", "Lists", arguments), "0,0 24 7 2 True 8 True");
    // Growing an empty list reaches the count; the index check stops at the count, not the buffer.
    EXPECT_EQ(Probe("FontProbe", "Exposed"), "5 5 8 9 -1 True range refused 9 True");
}

TEST_F(FontScriptTest, AFontWithoutDynamicGlyphsDropsSizeStyleAndFittingWithAWarning)
{
    TestModule();
    const char kSizeWarning[] = "Font size and style overrides are only supported for dynamic fonts.";
    const char kFitWarning[] = "Fitting text to its box is only supported for dynamic fonts.";
    // A size or a style other than 0 brings the size warning, and a fit of 2, 3 or 4 the fitting
    // warning. A fit of 1 is accepted silently, and the last row shows that one warning does not
    // hide the other.
    const struct
    {
        int size, style, fit;
        bool sizeWarning, fitWarning;
    } cases[] = {{14, 1, 0, true, false}, {0, 0, 3, false, true}, {0, 0, 2, false, true}, {0, 0, 4, false, true},
                 {0, 0, 1, false, false}, {14, 0, 3, true, true}};
    for (const auto& c : cases)
    {
        CapturedReports reports;
        int size = c.size, style = c.style, fit = c.fit;
        void* arguments[] = {&size, &style, &fit};
        // The probe still reaches its end in each case, so an unsupported setting is dropped with
        // a warning and raises nothing.
        EXPECT_EQ(Probe("FontProbe", "Bitmap", arguments), "done");
        // The comparison with the flag works both ways: the warning must be there when it is
        // expected and must be missing when it is not.
        EXPECT_EQ(reports.Contains(kSizeWarning), c.sizeWarning) << c.size << " " << c.fit << reports.Text();
        EXPECT_EQ(reports.Contains(kFitWarning), c.fitWarning) << c.size << " " << c.fit << reports.Text();
    }
}

TEST_F(FontScriptTest, FontsMadeByScriptsAreStaticAndRefuseNames)
{
    CapturedReports reports;
    // The name list reads as empty after the script tried to set it, so the assignment was refused
    // and not merely reported.
    EXPECT_EQ(Probe("FontProbe", "Made"), "Made False [] 0");
    EXPECT_TRUE(reports.Contains("Font.names can only be set for dynamic fonts.")) << reports.Text();
    EXPECT_EQ(Probe("FontProbe", "Table"), "1 True 7 0.5 0.25 0.125 0.125 False");
}
} // namespace
