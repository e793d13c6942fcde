/*
 * Feeds native input, time, random, sensor and preference state and checks what managed scripts
 * read from it. A typical test writes raw key or mouse state into the InputManager, calls
 * StartFrame to turn it into that frame's values, lets a probe method describe them as one line of
 * text, and ends the frame with EndFrame. The order matters, because taps, key releases and mouse
 * movement are visible for one frame only. The clock, the managers in the context, the preference
 * hooks and the script generator are process-wide, so the fixture or the test that replaces them
 * sets them up and hands them on with care.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Bindings/InputBindings.h"
#include "Runtime/Player/Bindings/PlayerPrefsBindings.h"
#include "Runtime/Player/Bindings/RandomBindings.h"
#include "Runtime/Player/Bindings/TimeBindings.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/MotionSensors.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/TouchInput.h"
#include <map>
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

namespace
{
// The clock is handed over as a plain function, so the time it reports has to live at file level.
// It moves only when a test moves it, which makes every frame length exact.
double s_FakeNow = 0.0;
double FakeClock() { return s_FakeNow; }

// A script's view of the input: the probe class of the test module reads the managed Input class
// after the native side fed the input manager (in slot 1, with a time manager on a fake clock).
class InputScripting : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartTestWorld({.registerClasses = [] {
            GameManager::RegisterClassID();
            TimeManager::RegisterClassID();
            InputManager::RegisterClassID();
        }});
        // The input table is registered by its own function and not added by hand like the others;
        // the first test checks that this worked.
        RegisterInputInternalCalls();
        AddInternalCallTable(GetPlayerPrefsInternalCalls().calls, GetPlayerPrefsInternalCalls().count);
        AddInternalCallTable(GetTimeInternalCalls().calls, GetTimeInternalCalls().count);
        AddInternalCallTable(GetRandomInternalCalls().calls, GetRandomInternalCalls().count);
        ASSERT_NE(LoadEngineModuleForTests(), nullptr);
        s_Image = LoadTestModule("OrvelInputTests.dll");
        ASSERT_NE(s_Image, nullptr);
    }

    // Gives each test new managers on a clock standing at 10 seconds. The clock is replaced before
    // the time manager is produced, so the manager never sees the real time.
    void SetUp() override
    {
        m_PreviousClock = SetTimeSinceStartupFunction(&FakeClock);
        s_FakeNow = 10.0;
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
        // Both updates see the clock at 10 s and together leave the active time at 0.02 s. A
        // following StartFrame(0.25) therefore reads 0.27.
        m_Time->Update();
        m_Time->Update();
    }

    void TearDown() override
    {
        Object::DestroySingleObject(m_Input);
        Object::DestroySingleObject(m_Time);
        // The real clock returns only after both managers are gone, so they run on the fake one
        // for their whole life.
        SetTimeSinceStartupFunction(m_PreviousClock);
        SetInputQuitRequested(false);
    }

    // The frame's start: time advances and the axes update (the probe reads before the frame ends).
    void StartFrame(double seconds)
    {
        // The clock moves first, so that the update measures exactly this many seconds. The axes
        // come last because they grow by the length of the frame: 0.1 s at a sensitivity of 3
        // gives 0.3.
        s_FakeNow += seconds;
        m_Time->Update();
        m_Input->ProcessFrameStart();
    }
    // Closes what StartFrame opened. By the next frame the down and up marks, the mouse movement
    // and the typed text are gone, while held keys, the mouse position and the composition text
    // stay.
    void EndFrame() { m_Input->ClearFrameState(); }

    // Value types go in by address and strings as objects, as Mono's invoke expects. A null result
    // becomes an empty text.
    static std::string Call(const char* method, void** arguments = nullptr)
    {
        ScriptingObjectPtr result =
            ScriptingCallMethodByName(GetTestClass(s_Image, "OrvelInputTests", "InputProbe"), method, arguments);
        return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string();
    }
    // For probe methods with one or two string parameters. The array has two slots in either case;
    // a method with one parameter reads just the first.
    static std::string Call(const char* method, const char* a, const char* b = nullptr)
    {
        void* arguments[2] = {ScriptingStringNew(a), b != nullptr ? ScriptingStringNew(b) : nullptr};
        return Call(method, arguments);
    }
    static std::string CallInt(const char* method, int value)
    {
        void* arguments[1] = {&value};
        return Call(method, arguments);
    }
    // The same as Call, but on the second probe class, which covers time, the random generator and
    // the gyroscope.
    static std::string CallTimeRandom(const char* method, void** arguments = nullptr)
    {
        ScriptingObjectPtr result =
            ScriptingCallMethodByName(GetTestClass(s_Image, "OrvelInputTests", "TimeRandomProbe"), method, arguments);
        return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string();
    }

    static inline ScriptingImagePtr s_Image = nullptr;
    TimeManager* m_Time = nullptr;
    InputManager* m_Input = nullptr;
    // The clock in use before the test, kept so that TearDown can put it back.
    double (*m_PreviousClock)() = nullptr;
};

TEST_F(InputScripting, EveryCallOfTheTableIsAnInternalCallOfTheEngineModule)
{
    const ScriptingInternalCallTable table = GetInputInternalCalls();
    bool added = false;
    // Compares the address of the call array and not its contents, so this holds only if the very
    // same table was registered.
    for (const ScriptingInternalCallTable& registered : GetInternalCallTables())
        added |= registered.calls == table.calls;
    EXPECT_TRUE(added);
    ExpectEngineInternalCalls(table);
}

TEST_F(InputScripting, ThePreferenceTimeAndRandomCallsAreInternalCallsOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetPlayerPrefsInternalCalls());
    ExpectEngineInternalCalls(GetTimeInternalCalls());
    ExpectEngineInternalCalls(GetRandomInternalCalls());
}

// Seeded with t = 1000 the scripts' generator gives w 1151466683 first (value 0.26552525), and
// every value, float range and integer range follows the reference generator of the test script.
TEST_F(InputScripting, TheScriptsGeneratorFollowsTheXorshiftSequenceOfItsSeed)
{
    // GetScriptRandom returns a reference to the generator the scripts use, so the state is saved
    // here and written back at the end.
    const ScriptRandomState saved = GetScriptRandom();
    GetScriptRandom() = SeedScriptRandom(1000);
    // The value comes from the 23 low bits of w: 1151466683 leaves 2227387, and divided by 8388607
    // that is about 0.265525.
    EXPECT_EQ(CallTimeRandom("SequenceFromSeed1000"), "1151466683 0.26552525 ranges ok");
    // Equal bounds leave the generator where it was.
    ScriptRandomState state = SeedScriptRandom(1000);
    EXPECT_EQ(ScriptRandomRangeInt(state, 5, 5), 5);
    EXPECT_EQ(state.w, SeedScriptRandom(1000).w);
    // A state whose next w has the 23 low bits all ones: the value is 1 exactly.
    ScriptRandomState ones = {0, 0, 0, 0x007FFFF0U};
    // With x at zero the next w is w ^ (w >> 19). Here 0x007FFFF0 >> 19 is 0xF, which fills the
    // four low bits and gives 0x007FFFFF, the largest 23-bit number, so the division yields
    // exactly 1. The upper end of the value range is therefore included.
    EXPECT_EQ(ScriptRandomValue(ones), 1.0F);
    EXPECT_EQ(ones.w, 0x007FFFFFU);
    GetScriptRandom() = saved;
}

TEST_F(InputScripting, ScriptsReadTheActiveTimeAndSetTheScaleWithinItsRange)
{
    StartFrame(0.25);
    // After the reset the first frame advances by 0.02, this one by the quarter second the clock
    // moved; the real time counts from the time manager's origin (10 s, now 10.25 s).
    EXPECT_EQ(CallTimeRandom("Clock"), "0.27 0.25 0.25");
    // A scale to set, the scale in force afterwards, and whether the range error is reported.
    struct Case
    {
        float scale;
        float expected;
        bool reported;
    };
    // The rows build on each other: 101 and -0.5 are refused and leave the 2.5 of the first row in
    // force. The bounds 0 and 100 themselves are accepted.
    const Case cases[] = {{2.5F, 2.5F, false}, {101.0F, 2.5F, true}, {-0.5F, 2.5F, true}, {0.0F, 0.0F, false}, {100.0F, 100.0F, false}};
    for (const Case& c : cases)
    {
        // A new capture for each row, so that an error from the row before is not counted again.
        CapturedReports reports;
        float scale = c.scale;
        void* arguments[1] = {&scale};
        CallTimeRandom("SetScale", arguments);
        EXPECT_EQ(m_Time->GetTimeScale(), c.expected) << c.scale;
        EXPECT_EQ(reports.Contains("Time.timeScale is out of range. Needs to be between 0 and 100."), c.reported)
            << c.scale << ": " << reports.Text();
    }
    EndFrame();
}

// A sensor source that offers nothing but an attitude. Its components are exact in binary, so they
// print without rounding, and they all differ, so swapped components would show in the text.
class FixedAttitude : public MotionSensorProvider
{
public:
    bool IsAccelerometerAvailable() const override { return false; }
    bool ReadGyroscope(MotionVector3& /*rate*/) const override { return false; }
    bool ReadDeviceMotion(MotionQuaternion& attitude, MotionVector3& /*rate*/, MotionVector3& /*user*/,
                          MotionVector3& /*gravity*/) const override
    {
        attitude = {0.5F, -0.5F, 0.25F, 0.625F};
        return true;
    }
};

TEST_F(InputScripting, TheGyroscopesAttitudeComesBackByValue)
{
    // Before any sensor has started, the script reads the identity rotation.
    EXPECT_EQ(CallTimeRandom("Gyro"), "0,0,0,1");
    FixedAttitude provider;
    StartMotionSensors(&provider, 60);
    UpdateMotionSensors();
    EXPECT_EQ(CallTimeRandom("Gyro"), "0.5,-0.5,0.25,0.625");
    // The provider is a local of this test, so the sensors stop before it goes out of scope.
    StopMotionSensors();
}

TEST_F(InputScripting, ScriptsSeeTheTouchSnapshotAndTheAccelerometer)
{
    InputInit();
    PlatformTouch touch;
    touch.identity = 1;
    // The previous location equals the current one, so the touch begins without any movement.
    touch.location[0] = touch.previousLocation[0] = 3.0F;
    touch.location[1] = touch.previousLocation[1] = 1.0F;
    // The identities of all touches now on the screen; it has to include the touch passed beside
    // it. The script sees finger 0 and not the platform's identity 1.
    const intptr_t all[] = {1};
    UpdateTouches(&touch, 1, all, 1);
    InputProcess();
    AddAccelerationEvent(0.25F, -0.5F, -1.0F, 1.0);
    // Without a screen the view is measured as itself: one point, one pixel.
    EXPECT_EQ(Call("Touches"),
              "1 [0 Began 3,0] accel 0.25,-0.5,-1 x1 first 0 Began 3 [1: Index out of bounds.] [-1: Index out of bounds.]");
    // After the shutdown both the touch and the acceleration event are gone, so index 0, valid
    // before, now raises the same error as -1.
    InputShutdown();
    EXPECT_EQ(Call("Touches"), "0 accel 0,0,0 x0 [0: Index out of bounds.] [-1: Index out of bounds.]");
}

// The store behind the hooks, at file level because the hooks are lambdas without captures. Each
// setter erases the key from the other map, so a key holds either a text or a number.
std::map<std::string, std::string> s_Texts;
std::map<std::string, int> s_Ints;
TEST_F(InputScripting, ScriptPreferencesFoldTheirKeys)
{
    PlayerPrefsHooks hooks;
    hooks.getInt = [](const char* key, int& out) {
        const auto found = s_Ints.find(key);
        // The comma expression stores the value and then yields true, so a stored 0 still counts
        // as found. On a missing key the output stays untouched.
        return found != s_Ints.end() && (out = found->second, true);
    };
    hooks.setInt = [](const char* key, int value) { return s_Ints[key] = value, s_Texts.erase(key), true; };
    hooks.getString = [](const char* key, std::string& out) {
        const auto found = s_Texts.find(key);
        return found != s_Texts.end() && (out = found->second, true);
    };
    hooks.setString = [](const char* key, const char* value) { return s_Texts[key] = value, s_Ints.erase(key), true; };
    hooks.hasKey = [](const char* key) { return s_Ints.count(key) + s_Texts.count(key) != 0; };
    SetPlayerPrefsHooks(&hooks);
    EXPECT_EQ(Call("Prefs"), "1 True x 7 null key");
    // The second run reads back the 1 that the first one stored and counts on to 2.
    EXPECT_EQ(Call("Prefs"), "2 True x 7 null key");
    // Looks at the key in the form the store received it.
    EXPECT_EQ(s_Ints.count("runs_demo"), 1U);
    SetPlayerPrefsHooks(nullptr);
}

TEST_F(InputScripting, AxesFollowTheHeldKeysOverFrames)
{
    StartFrame(0.1);
    EXPECT_EQ(Call("Axes"), "H 0 raw 0, V 0, Mouse X 0, none 0");
    EndFrame();

    m_Input->SetKeyState(StringToKey("right"), true);
    m_Input->SetKeyState(StringToKey("w"), true);
    // The movement is written straight into the manager, as the platform would: 20 units times 0.1
    // give the 2 expected below.
    m_Input->m_MouseDelta[0] = 20.0F;
    StartFrame(0.1);
    // Sensitivity 3 per second: 0.3 after a tenth of a second; the mouse scaled by 0.1.
    EXPECT_EQ(Call("Axes"), "H 0.3 raw 1, V 0.3, Mouse X 2, none 0");
    EndFrame();

    // Three more frames would carry the axis from 0.3 through 0.6 and 0.9 to 1.2; it stops at 1,
    // and the frame after the loop keeps it there.
    for (int i = 0; i < 3; ++i)
    {
        StartFrame(0.1);
        EndFrame();
    }
    StartFrame(0.1);
    EXPECT_EQ(Call("Axes"), "H 1 raw 1, V 1, Mouse X 0, none 0");
    EndFrame();

    // Releasing: gravity 3 per second brings it back; a reset zeroes it at once.
    m_Input->SetKeyState(StringToKey("right"), false);
    StartFrame(0.1);
    // One frame of gravity takes 0.3 from 1. The raw value drops to 0 at once, and V stays at 1
    // because "w" is still held.
    EXPECT_EQ(Call("Axes"), "H 0.7 raw 0, V 1, Mouse X 0, none 0");
    Call("ResetAxes");
    EXPECT_EQ(Call("Axes"), "H 0 raw 0, V 0, Mouse X 0, none 0");
    // The reset also lets go of the key itself, although no release was ever sent for it.
    EXPECT_FALSE(m_Input->GetKey(StringToKey("w")));
}

TEST_F(InputScripting, KeysAndButtonsByNameAndCode)
{
    // A tap within one frame reads as held and down in that frame.
    m_Input->SetKeyState(StringToKey("space"), true);
    m_Input->SetKeyState(StringToKey("space"), false);
    // Unlike the space key, this one is not released, so it shows held and down but no up mark.
    m_Input->SetKeyState(StringToKey("left ctrl"), true);
    StartFrame(0.02);
    // In each pair the first half asks by key name and the second by key code. The code's name is
    // accepted in any letter case, as the lower-case calls below show.
    EXPECT_EQ(Call("Key", "space", "Space"), "held/held down/down up/up");
    EXPECT_EQ(Call("Key", "left ctrl", "LeftCtrl"), "held/held down/down -/-");
    EXPECT_EQ(Call("Buttons", "Jump"), "held down up");
    EXPECT_EQ(Call("Buttons", "Fire1"), "held down -");
    EXPECT_EQ(Call("Buttons", "Fire2"), "- - -");
    // An unknown button name reads as not pressed and raises nothing, unlike an unknown key name.
    EXPECT_EQ(Call("Buttons", "No Such Button"), "- - -");
    EndFrame();

    StartFrame(0.02);
    // One frame later the tap has left no trace, while the control key is still held but no longer
    // newly down.
    EXPECT_EQ(Call("Key", "space", "space"), "-/- -/- -/-");
    EXPECT_EQ(Call("Key", "left ctrl", "leftctrl"), "held/held -/- -/-");
    EndFrame();
    m_Input->SetKeyState(StringToKey("left ctrl"), false);
    StartFrame(0.02);
    EXPECT_EQ(Call("Buttons", "Fire1"), "- - up");
    EndFrame();
}

TEST_F(InputScripting, WrongKeysRaiseManagedExceptions)
{
    struct Case
    {
        int code;
        std::string expected;
    };
    // 569 is the highest valid code, so pressing it shows that the last entry of the key table can
    // be reached.
    m_Input->SetKeyState(569, true);
    // Covers both edges of the range: 0 is valid though nothing is pressed, 570 is one past the
    // end and -1 lies before the start.
    const Case codes[] = {
        {0, "-"},
        {569, "held"},
        {570, "OrvelException: Invalid KeyCode enum."},
        {-1, "OrvelException: Invalid KeyCode enum."},
    };
    for (const Case& c : codes)
        EXPECT_EQ(CallInt("KeyByCode", c.code), c.expected) << c.code;
    // The name reaches the same key that was pressed as 569 above.
    EXPECT_EQ(Call("KeyByName", "joystick 11 button 19"), "held");
    EXPECT_EQ(Call("KeyByName", "left control"), "ArgumentException: Unknown key name 'left control'");
    EXPECT_EQ(Call("KeyByName", ""), "ArgumentException: Unknown key name ''");
    // A name with a NUL in it is not the key before the NUL.
    m_Input->SetKeyState(StringToKey("a"), true);
    // The length is given explicitly; a string made from a C string would end at the NUL and
    // become plain "a".
    void* withNul[1] = {ScriptingStringFromUTF8Length("a\0b", 3)};
    // Only the start of the message is compared, up to the place where the NUL follows.
    EXPECT_EQ(Call("KeyByName", withNul).rfind("ArgumentException: Unknown key name 'a", 0), 0u);
    // The plain name works, so it was the rest of the name that made the call above fail.
    EXPECT_EQ(Call("KeyByName", "a"), "held");
}

TEST_F(InputScripting, TheEnumerationHoldsTheEngineKeyCodes)
{
    // Pairs of a member name and its expected code. A code of -1 marks a name that must not exist:
    // "UpArrow" is refused while "Up" is 273.
    const std::pair<const char*, int> members[] = {
        {"None", 0},         {"Backspace", 8},     {"A", 'a'},           {"Alpha7", '7'},
        {"Keypad0", 256},    {"KeypadEnter", 271}, {"UpArrow", -1},      {"Up", 273},
        {"F15", 296},        {"LeftCmd", 310},     {"Mouse0", kKeyMouse0}, {"JoystickButton19", 349},
        {"Joystick11Button19", 569},
    };
    for (const auto& [member, code] : members)
    {
        void* arguments[1] = {ScriptingStringNew(member)};
        // Invoked directly and not through Call, because the result is a boxed number and Call
        // would treat it as a string.
        ScriptingObjectPtr result =
            ScriptingCallMethodByName(GetTestClass(s_Image, "OrvelInputTests", "InputProbe"), "MemberValue", arguments);
        if (code < 0)
        {
            // Not a member: the parse throws, so the call gives no result.
            EXPECT_EQ(result, nullptr) << member;
            continue;
        }
        ASSERT_NE(result, nullptr) << member;
        EXPECT_EQ(*static_cast<int*>(mono_object_unbox(static_cast<MonoObject*>(result))), code) << member;
    }
}

TEST_F(InputScripting, MouseTextAndComposition)
{
    m_Input->m_MousePosition[0] = 120.0F;
    m_Input->m_MousePosition[1] = 80.5F;
    // Element 2 of the delta is the wheel; elements 0 and 1 are the movement.
    m_Input->m_MouseDelta[2] = -2.0F;
    m_Input->SetKeyState(kKeyMouse0, true);
    // The accented letter makes sure that text beyond ASCII survives the way into a managed string
    // and back.
    m_Input->m_InputString = "hé";
    m_Input->m_CompositionString = "ka";
    StartFrame(0.02);
    EXPECT_EQ(Call("Mouse"), "120,80.5,0 wheel -2 b0 held/down/- b9 -");
    EXPECT_EQ(Call("Any"), "any anyDown 'hé' 'ka'");
    void* arguments[2] = {nullptr, nullptr};
    float x = 4.0F;
    float y = 9.0F;
    // The two coordinates are separate float parameters, each passed by its own address.
    arguments[0] = &x;
    arguments[1] = &y;
    Call("SetCompositionCursor", arguments);
    EXPECT_EQ(m_Input->m_CompositionCursorPos[0], 4.0F);
    EXPECT_EQ(m_Input->m_CompositionCursorPos[1], 9.0F);
    EndFrame();

    m_Input->SetKeyState(kKeyMouse0, false);
    StartFrame(0.02);
    // The position carries over into the second frame, while the wheel falls back to 0 and the
    // button shows only its release.
    EXPECT_EQ(Call("Mouse"), "120,80.5,0 wheel 0 b0 -/-/up b9 -");
    EXPECT_EQ(Call("Any"), "- - '' 'ka'");
    EndFrame();
}

TEST_F(InputScripting, QuitSetsAndCancelClearsTheFlagThePlayerReads)
{
    PlayerEngineServices services;
    // Connects the player's quit functions to the input manager's flag, so that both sides read
    // and write the same state.
    FillInputQuitServices(services);
    SetPlayerEngineServices(&services);
    EXPECT_FALSE(IsPlayerQuitRequested());
    Call("Quit");
    EXPECT_TRUE(m_Input->m_QuitRequested);
    EXPECT_TRUE(IsPlayerQuitRequested());
    Call("CancelQuit");
    EXPECT_FALSE(m_Input->m_QuitRequested);
    EXPECT_FALSE(IsPlayerQuitRequested());
    // The player's own requests go to the same flag.
    RequestPlayerQuit();
    // The flag is left set here; TearDown clears it for the next test.
    EXPECT_TRUE(m_Input->m_QuitRequested);
    SetPlayerEngineServices(nullptr);
}
} // namespace
