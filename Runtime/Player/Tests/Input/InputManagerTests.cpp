/*
 * Checks the key-name table and the input manager: axis smoothing, dead zones, key and button
 * state, the stored form of the axes and the quit flag. The fixture creates a real time manager
 * and input manager, puts both into the manager context and replaces the clock by a variable. A
 * test sets key, mouse or joystick state on the manager, lets Frame carry it through one update,
 * and then reads the axes or buttons. Down and up flags, typed text and mouse deltas vanish at the
 * end of a frame, so tests of these read them before Frame or call its two input steps separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
// Kept at namespace scope because the clock is installed as a plain function pointer and cannot
// carry fixture state. SetUp sets it to 50.0 and Frame adds to it.
double s_FakeNow = 0.0;
double FakeClock() { return s_FakeNow; }

// A fresh input manager in slot 1 and a time manager in slot 7 on a fake clock that has passed
// the held and the nominal frame after its reset, so each Frame advances by exactly the seconds
// given.
class InputManagerTest : public ::testing::Test
{
protected:
    // Class registration belongs to the whole program and must happen once. The record of
    // InputManager stands for the entire sequence: when it is found, all of it is skipped.
    // Otherwise the three classes are registered first, and only then are the classes and the
    // context's class IDs initialized.
    static void SetUpTestSuite()
    {
        // The touch tests of this program register the same classes when they run first.
        if (Object::ClassIDToClassRecord(InputManager::kClassID) != nullptr)
            return;
        GameManager::RegisterClassID();
        TimeManager::RegisterClassID();
        InputManager::RegisterClassID();
        Object::InitializeAllClasses();
        ManagerContext::InitializeClassIDs();
    }

    void SetUp() override
    {
        // The fake clock goes in before the time manager is produced, so no reading of the real
        // clock can mix with the fake seconds.
        m_PreviousClock = SetTimeSinceStartupFunction(&FakeClock);
        s_FakeNow = 50.0;
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
        // The clock stands still at 50.0 during both updates. They use up the two special frames
        // after the reset; without them the first Frame of a test would not advance by the seconds
        // it was given.
        m_Time->Update();
        m_Time->Update();
    }

    void TearDown() override
    {
        // The test owns both managers. Destroying the input manager must also empty its context
        // slot, which the expectation below checks, and the previous clock comes back only after
        // both objects are gone.
        Object::DestroySingleObject(m_Input);
        Object::DestroySingleObject(m_Time);
        EXPECT_EQ(GetInputManager(), nullptr);
        SetTimeSinceStartupFunction(m_PreviousClock);
    }

    // One player-loop frame of input: time advances, the axes update, the per-frame state clears.
    void Frame(double seconds)
    {
        // The order matters: the clock moves before the time manager reads it, and the axes are
        // computed from the key state before that state's per-frame part is cleared. Axis values
        // outlast the clearing, so tests can read them after Frame returns.
        s_FakeNow += seconds;
        m_Time->Update();
        m_Input->ProcessFrameStart();
        m_Input->ClearFrameState();
    }

    // An input manager with one joystick axis on joystick 1, axis 0.
    InputAxis& OnlyJoystickAxis(float dead, float sensitivity, bool invert = false)
    {
        InputAxis axis("Stick");
        axis.type = InputAxis::kJoystickAxis;
        axis.joyNum = 1;
        axis.axis = 0;
        axis.dead = dead;
        axis.sensitivity = sensitivity;
        axis.invert = invert;
        // Replaces the whole list, so the default axes cannot contribute to the result. The
        // returned reference points into the manager's vector and holds only until that list is
        // assigned or resized again.
        m_Input->GetAxes() = {axis};
        return m_Input->GetAxes()[0];
    }

    TimeManager* m_Time = nullptr;
    InputManager* m_Input = nullptr;
    TimeSinceStartupFunction m_PreviousClock = nullptr;
};

TEST(KeyNames, TableNamesEveryCodeOnceAndConvertsBothWays)
{
    EXPECT_EQ(GetKeyNameCount(), 478);
    struct Case
    {
        int code;
        const char* name;
    };
    // The joystick codes follow 330 + 20 * j + b, where j is 0 for the names without a joystick
    // number. So "joystick 10 button 19" is 330 + 200 + 19 = 549 and "joystick 11 button 19" is
    // 330 + 220 + 19 = 569.
    const Case cases[] = {
        {8, "backspace"},   {13, "return"},        {27, "escape"},     {32, "space"},      {33, "!"},
        {34, "\""},         {36, "$"},             {38, "&"},          {48, "0"},          {61, "="},
        {64, "@"},          {91, "["},             {92, "\\"},         {96, "`"},          {97, "a"},
        {122, "z"},         {127, "delete"},       {160, "world 0"},   {255, "world 95"},  {256, "[0]"},
        {266, "[.]"},       {270, "[+]"},          {271, "enter"},     {272, "equals"},    {276, "left"},
        {281, "page down"}, {282, "f1"},           {296, "f15"},       {300, "numlock"},   {306, "left ctrl"},
        {313, "alt gr"},    {322, "undo"},         {323, "mouse 0"},   {329, "mouse 6"},
        {330, "joystick button 0"},  {349, "joystick button 19"}, {350, "joystick 1 button 0"},
        {549, "joystick 10 button 19"}, {550, "joystick 11 button 0"}, {569, "joystick 11 button 19"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringToKey(c.name), c.code);
        EXPECT_EQ(KeyToString(c.code), c.name);
    }
    // Every name leads back to its own code.
    int named = 0;
    // The round trip also proves that names are unique: if two codes shared a name, StringToKey
    // could return only one of them and the other would fail here. Codes without a name are gaps
    // and are not counted.
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyToString(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_EQ(StringToKey(name), code) << name;
    }
    EXPECT_EQ(named, 478);
}

TEST(KeyNames, GapsAndUnknownNamesGiveNothing)
{
    // The samples cover both sides of the range and holes inside it: 65 and 90 are the capital
    // letters, which have no names since the keys are "a" to "z", and 570 is the first code after
    // the last joystick button.
    for (int code : {-1, 0, 1, 37, 65, 90, 123, 128, 159, 297, 299, 570, 100000})
        EXPECT_EQ(KeyToString(code), "") << code;
    for (const char* name : {"", "%", "Space", "SPACE", " space", "mouse 7", "joystick 0 button 0",
                             "joystick 12 button 0", "joystick 1 button 20", "world 96", "f16", "keypad 0"})
        EXPECT_EQ(StringToKey(name), 0) << name;
}

TEST_F(InputManagerTest, DefaultAxesAreTheFifteenInOrder)
{
    const std::vector<InputAxis>& axes = m_Input->GetAxes();
    ASSERT_EQ(axes.size(), 15U);
    // The last six names repeat the first six in the same order, so indices 9 to 14 are the second
    // axes of those names. The checks below rely on this: 10 is the second "Vertical" and 14 the
    // second "Jump".
    const char* const names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
                                 "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump"};
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(axes[i].m_Name, names[i]);
    EXPECT_EQ(axes[0].positiveButton, StringToKey("right"));
    EXPECT_EQ(axes[0].altNegativeButton, StringToKey("a"));
    EXPECT_TRUE(axes[1].snap);
    EXPECT_EQ(axes[4].altPositiveButton, StringToKey("mouse 2"));
    EXPECT_EQ(axes[4].negativeButton, 0);
    EXPECT_EQ(axes[8].type, InputAxis::kMouseMovement);
    EXPECT_EQ(axes[8].axis, 2);
    EXPECT_FLOAT_EQ(axes[10].dead, 0.19F);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(axes[14].positiveButton, StringToKey("joystick button 3"));

    // Reset brings them back after the list was changed.
    m_Input->GetAxes().clear();
    // Given some text so that the check after Reset shows the composition string being cleared
    // along with the axes being restored.
    m_Input->m_CompositionString = "ka";
    m_Input->Reset();
    EXPECT_EQ(m_Input->GetAxes().size(), 15U);
    EXPECT_EQ(m_Input->m_CompositionString, "");
}

TEST_F(InputManagerTest, HorizontalReachesOneAfterAThirdOfASecondAndSnapsBack)
{
    const int right = StringToKey("right");
    const int left = StringToKey("left");
    // One call is enough for the whole run: a key stays held over any number of frames until it is
    // set to false.
    m_Input->SetKeyState(right, true);
    // The axis climbs by 3 per second, so a frame of 1/60 s adds 0.05. After 19 frames it stands
    // near 0.95, below the 0.96 tested, and the twentieth brings it to 1. Summing float steps
    // leaves a small error, hence the tolerance there.
    for (int i = 0; i < 19; ++i)
        Frame(1.0 / 60.0);
    EXPECT_LT(m_Input->GetAxis("Horizontal"), 0.96F);
    Frame(1.0 / 60.0);
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 1.0F, 1e-5F);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 1.0F);
    // Half a second would add another 1.5; the cap makes the value exactly 1, so this can be
    // compared without a tolerance.
    Frame(0.5);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 1.0F); // capped

    // Both held: frozen.
    m_Input->SetKeyState(left, true);
    // With both directions held the raw value is 1 - 1 = 0, yet the smoothed value neither falls
    // back by gravity nor snaps.
    Frame(0.1);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 1.0F);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0F);

    // Left alone: snaps to 0 first, then moves negative.
    m_Input->SetKeyState(right, false);
    // The snap takes up this entire frame. Movement to the negative side starts with the next one,
    // where 0.1 s * 3 gives -0.3.
    Frame(0.1);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0F);
    Frame(0.1);
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.3F, 1e-6F);

    // Released: gravity 3 pulls it back to 0 and stops there.
    m_Input->SetKeyState(left, false);
    // Gravity moves the value towards 0 by 0.05 * 3 = 0.15, from -0.3 to -0.15. The next frame
    // could move it by 1.5, which would overshoot to the positive side if it did not stop at 0.
    Frame(0.05);
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.15F, 1e-6F);
    Frame(0.5);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0F);
}

TEST_F(InputManagerTest, JoystickDeadZoneStretchesTheRestAndNeverDividesByZero)
{
    struct Case
    {
        float dead;
        float sensitivity;
        float position;
        float expected;
    };
    // The expected value is (|position| - dead) / (1 - dead) with the sign put back, times the
    // sensitivity, limited to -1 and 1. For dead 0.19 the divisor is 0.81: position 0.2 gives
    // about 0.012, and 0.7 with sensitivity 2 gives 0.63 * 2 = 1.26, cut to 1. A dead zone of 1
    // would make the divisor 0, so those cases have results of their own.
    const Case cases[] = {
        {0.19F, 1.0F, 0.1F, 0.0F},                        // inside the dead zone
        {0.19F, 1.0F, -0.18F, 0.0F},
        {0.19F, 1.0F, 0.2F, (0.2F - 0.19F) / 0.81F},      // just above: just above 0
        {0.19F, 1.0F, -0.6F, -((0.6F - 0.19F) / 0.81F)},
        {0.19F, 1.0F, 1.0F, 1.0F},
        {0.19F, 2.0F, 0.7F, 1.0F},                        // scaled beyond 1
        {0.19F, 2.0F, -0.7F, -1.0F},
        {0.0F, 1.0F, 0.25F, 0.25F},
        {1.0F, 1.0F, 0.5F, 0.0F},                         // a dead zone of 1 or more: 0 ...
        {1.0F, 1.0F, 1.0F, 0.0F},
        {3.0F, 1.0F, -0.9F, 0.0F},
        {1.0F, 1.0F, 1.5F, 1.0F},                         // ... or +-1 beyond 1
        {2.0F, 1.0F, -3.0F, -1.0F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dead " << c.dead << " sensitivity " << c.sensitivity << " at " << c.position);
        OnlyJoystickAxis(c.dead, c.sensitivity);
        m_Input->SetJoystickPosition(1, 0, c.position);
        // The length of the frame does not enter the expected values: a joystick axis takes its
        // position at once instead of climbing to it like a key axis.
        Frame(0.02);
        const float value = m_Input->GetAxis("Stick");
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_FLOAT_EQ(value, c.expected);
        // The raw value is the position as set, without dead zone, sensitivity or limit; in the
        // last case it stays -3.
        EXPECT_EQ(m_Input->GetAxisRaw("Stick"), c.position);
    }
}

TEST_F(InputManagerTest, JoysticksCombineByMagnitudeAndTheDefaultVerticalIsInverted)
{
    // Positions are set per joystick, numbered from 1. Joystick 0 reads as the combination of them
    // all, taking for each axis the position with the largest magnitude and keeping its sign, so
    // axis 1 becomes -0.7 and not 0.5.
    m_Input->SetJoystickPosition(2, 1, -0.7F);
    m_Input->SetJoystickPosition(3, 1, 0.5F);
    m_Input->SetJoystickPosition(4, 0, 0.4F);
    m_Input->SetJoystickPosition(5, 0, -0.4F); // a tie keeps the first joystick
    m_Input->SetJoystickPosition(12, 0, 1.0F);  // out of range: ignored
    m_Input->SetJoystickPosition(1, 20, 1.0F);
    m_Input->SetJoystickPosition(-1, 0, 1.0F);
    Frame(0.02);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 1), -0.7F);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 0), 0.4F);
    // Positions outside the range read as 0 and also stay out of the combination: had the 1.0 for
    // joystick 12 been taken, it would have beaten the 0.4 on axis 0.
    EXPECT_EQ(m_Input->GetJoystickPosition(12, 0), 0.0F);
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 20), 0.0F);
    // The default joystick "Vertical" (dead 0.19, inverted) reports the negated y; the key axis of
    // the same name is 0, so the larger magnitude wins.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Vertical"), (0.7F - 0.19F) / 0.81F);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), (0.4F - 0.19F) / 0.81F);
    EXPECT_EQ(m_Input->GetAxis("No Such Axis"), 0.0F);

    // Holding "left" makes the key axis (-0.06 after one frame) smaller than the joystick one.
    m_Input->SetKeyState(StringToKey("left"), true);
    // The key axis has moved 0.02 * 3 = 0.06 to the left, while the joystick axis gives 0.21 /
    // 0.81, about 0.26, and wins by magnitude.
    Frame(0.02);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), (0.4F - 0.19F) / 0.81F);
    m_Input->SetJoystickPosition(4, 0, 0.0F);
    m_Input->SetJoystickPosition(5, 0, 0.0F);
    Frame(0.02);
    // The key axis kept moving while the joystick hid it, so two frames of 0.06 show once the
    // sticks are centred.
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.12F, 1e-6F);
}

TEST_F(InputManagerTest, KeysDownAndUpLastOneFrame)
{
    const int space = StringToKey("space");
    // Pressed and released within one frame: held and down for that frame.
    m_Input->SetKeyState(space, true);
    // The release does not wipe out the press: the key still counts as held, and both down and up
    // are set until the frame is cleared. Otherwise a tap shorter than a frame would be lost to
    // the game.
    m_Input->SetKeyState(space, false);
    EXPECT_TRUE(m_Input->GetKey(space));
    EXPECT_TRUE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetKeyUp(space));
    // The two input steps of Frame are called one by one here, because the flags have to be read
    // while the frame is still open.
    m_Input->ProcessFrameStart();
    EXPECT_EQ(m_Input->GetAxisRaw("Jump"), 1.0F);
    m_Input->ClearFrameState();
    EXPECT_FALSE(m_Input->GetKey(space));
    EXPECT_FALSE(m_Input->GetKeyDown(space));

    // A held key repeats no down; mouse buttons are keys 323 and up.
    m_Input->SetKeyState(kKeyMouse0 + 1, true);
    m_Input->ClearFrameState();
    // The down flag marks a change from released to held. The key is already held, so setting it
    // again, as a repeating keyboard would, raises nothing.
    m_Input->SetKeyState(kKeyMouse0 + 1, true);
    EXPECT_TRUE(m_Input->GetMouseButton(1));
    EXPECT_FALSE(m_Input->GetMouseButtonDown(1));
    // Mouse buttons end at 6; 323 + 7 = 330 is already "joystick button 0" in the key table.
    EXPECT_FALSE(m_Input->GetMouseButton(7));

    // Codes outside the table change nothing.
    m_Input->SetKeyState(-3, true);
    m_Input->SetKeyState(kKeyCodeCount, true);
    EXPECT_FALSE(m_Input->GetKey(kKeyCodeCount));

    // Mouse movement is scaled by the sensitivity and cleared with the frame.
    m_Input->m_MouseDelta[0] = 10.0F;
    m_Input->m_MouseDelta[2] = -2.0F;
    m_Input->ProcessFrameStart();
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 1.0F);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), -0.2F);
    m_Input->ClearFrameState();
    EXPECT_EQ(m_Input->m_MouseDelta[0], 0.0F);

    // The reset forgets held keys, joystick positions and axis values.
    m_Input->SetJoystickPosition(1, 0, 0.9F);
    // Mouse button 1 is still held from above and "Mouse X" still has its last value, since
    // clearing the frame drops only the delta. That gives this reset something to forget in each
    // of the three checks.
    m_Input->CheckConsistency();
    EXPECT_FALSE(m_Input->GetMouseButton(1));
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 0), 0.0F);
    EXPECT_EQ(m_Input->GetAxis("Mouse X"), 0.0F);
}

// The stored form as a file holds it, so tests can state names the table does not know.
struct StoredAxis
{
    std::string name, descriptive, descriptiveNegative;
    // Buttons are stored under their names and not their codes, so this struct can hold a name
    // that the in-memory axis, which has only codes, cannot express.
    std::string negative, positive, altNegative, altPositive;
    float gravity = 0.0F, dead = 0.0F, sensitivity = 0.0F;
    bool snap = false, invert = false;
    int32_t type = 0, axis = 0, joyNum = 0;
    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // All seven strings go under one label, so only their order tells them apart. The order
        // here must match the one in which the input manager reads its axes.
        for (std::string* text : {&name, &descriptive, &descriptiveNegative, &negative, &positive, &altNegative, &altPositive})
            transfer.Transfer(*text, "text");
        transfer.Transfer(gravity, "gravity");
        transfer.Transfer(dead, "dead");
        transfer.Transfer(sensitivity, "sensitivity");
        transfer.Transfer(snap, "snap");
        transfer.Transfer(invert, "invert");
        // Pads after the two bools, so that the integers that follow start at the position where
        // the reading side expects them.
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(axis, "axis");
        transfer.Transfer(joyNum, "joyNum");
    }
};
struct StoredAxes
{
    // The axis list is the entire stored content of the input manager, which the byte count
    // compared after reading confirms.
    std::vector<StoredAxis> axes;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(axes, "m_Axes");
    }
};

TEST_F(InputManagerTest, StoredAxesKeepButtonsAsNamesAndUnknownNamesReadAsNoKey)
{
    StoredAxes stored;
    StoredAxis axis;
    axis.name = "Spin";
    axis.descriptive = "clockwise";
    axis.positive = "joystick 11 button 19";
    axis.negative = "no such key";
    axis.altPositive = "[+]";
    axis.gravity = 2.0F;
    axis.dead = 0.25F;
    axis.sensitivity = 4.0F;
    axis.invert = true;
    axis.type = 2;
    axis.axis = 7;
    axis.joyNum = 3;
    stored.axes = {axis};
    const dynamic_array<uint8_t> bytes = WriteRecordBytes(stored);
    // The return value is the number of bytes used. Equality with the full size shows that the two
    // layouts agree to the end, with nothing left over or missing.
    EXPECT_EQ(ReadObjectBytes(*m_Input, bytes), bytes.size());

    // Reading replaced the whole list.
    ASSERT_EQ(m_Input->GetAxes().size(), 1U);
    const InputAxis& read = m_Input->GetAxes()[0];
    EXPECT_EQ(read.m_Name, "Spin");
    EXPECT_EQ(read.descriptiveName, "clockwise");
    EXPECT_EQ(read.positiveButton, 569);
    // An unknown name and an empty one both become 0. This loses the original text, which is why
    // writing the axis back yields an empty name below.
    EXPECT_EQ(read.negativeButton, 0);
    EXPECT_EQ(read.altPositiveButton, 270);
    EXPECT_EQ(read.altNegativeButton, 0);
    EXPECT_EQ(read.gravity, 2.0F);
    EXPECT_EQ(read.dead, 0.25F);
    EXPECT_EQ(read.sensitivity, 4.0F);
    EXPECT_TRUE(read.invert);
    EXPECT_FALSE(read.snap);
    EXPECT_EQ(read.type, 2);
    EXPECT_EQ(read.axis, 7);
    EXPECT_EQ(read.joyNum, 3);

    // Written back: the known names as they were, the unknown one as "".
    StoredAxes back;
    ReadRecordBytes(back, WriteObjectBytes(*m_Input));
    ASSERT_EQ(back.axes.size(), 1U);
    EXPECT_EQ(back.axes[0].positive, "joystick 11 button 19");
    EXPECT_EQ(back.axes[0].negative, "");
    EXPECT_EQ(back.axes[0].altPositive, "[+]");
    EXPECT_EQ(back.axes[0].joyNum, 3);

    // The defaults survive their own round trip.
    m_Input->Reset();
    InputManager* copy = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // A fresh manager already has the fifteen defaults. Emptying the list first makes sure that
    // those found afterwards came from the bytes.
    copy->GetAxes().clear();
    ReadObjectBytes(*copy, WriteObjectBytes(*m_Input));
    ASSERT_EQ(copy->GetAxes().size(), 15U);
    for (size_t i = 0; i < 15; ++i)
    {
        const InputAxis& a = copy->GetAxes()[i];
        const InputAxis& b = m_Input->GetAxes()[i];
        EXPECT_EQ(a.m_Name, b.m_Name);
        EXPECT_EQ(a.positiveButton, b.positiveButton);
        EXPECT_EQ(a.altPositiveButton, b.altPositiveButton);
        EXPECT_EQ(a.negativeButton, b.negativeButton);
        EXPECT_EQ(a.altNegativeButton, b.altNegativeButton);
        EXPECT_EQ(a.sensitivity, b.sensitivity);
        EXPECT_EQ(a.invert, b.invert);
        EXPECT_EQ(a.type, b.type);
    }
    // The copy was never put into the context and the fixture does not know it, so the test has to
    // destroy it itself.
    Object::DestroySingleObject(copy);
}

TEST_F(InputManagerTest, ButtonsAreTheKeysOfTheAxesOfThatName)
{
    // "Fire1" is "left ctrl" or "mouse 0" on the keys axis, "joystick button 0" on the other.
    struct Case
    {
        const char* key;
        const char* button;
    };
    // Each key is taken through press, hold and release. "a" is the alternative negative key of
    // "Horizontal", which shows that a button counts as held through an axis's negative keys too.
    for (const Case& c : {Case {"left ctrl", "Fire1"}, Case {"mouse 0", "Fire1"}, Case {"joystick button 0", "Fire1"},
                          Case {"a", "Horizontal"}, Case {"space", "Jump"}})
    {
        SCOPED_TRACE(c.key);
        m_Input->SetKeyState(StringToKey(c.key), true);
        EXPECT_TRUE(m_Input->GetButton(c.button));
        EXPECT_TRUE(m_Input->GetButtonDown(c.button));
        EXPECT_FALSE(m_Input->GetButton("Fire2"));
        Frame(0.02);
        EXPECT_TRUE(m_Input->GetButton(c.button));
        EXPECT_FALSE(m_Input->GetButtonDown(c.button));
        m_Input->SetKeyState(StringToKey(c.key), false);
        // Must be read before the next Frame, which clears the up flag. That Frame also leaves no
        // flag behind for the next case, which matters because three cases in a row use "Fire1".
        EXPECT_TRUE(m_Input->GetButtonUp(c.button));
        EXPECT_FALSE(m_Input->GetButton(c.button));
        Frame(0.02);
    }
    // Mouse movement axes have no buttons; an unknown name has none either.
    EXPECT_FALSE(m_Input->GetButton("Mouse X"));
    EXPECT_FALSE(m_Input->GetButtonDown("Nothing"));
}

TEST_F(InputManagerTest, AnyKeyAndTheTypedTextLastTheirFrame)
{
    EXPECT_FALSE(m_Input->GetAnyKey());
    // This is the last code of the table, 569, so the search for any held key has to cover the
    // whole range to find it.
    m_Input->SetKeyState(StringToKey("joystick 11 button 19"), true);
    m_Input->m_InputString = "ab";
    EXPECT_TRUE(m_Input->GetAnyKey());
    EXPECT_TRUE(m_Input->GetAnyKeyDown());
    Frame(0.02);
    EXPECT_TRUE(m_Input->GetAnyKey());
    EXPECT_FALSE(m_Input->GetAnyKeyDown());
    EXPECT_EQ(m_Input->m_InputString, "");
    // Drops the held key without a release having been reported for it.
    m_Input->ResetInputState();
    EXPECT_FALSE(m_Input->GetAnyKey());
}

TEST_F(InputManagerTest, TheQuitFlagIsTheManagersAndAStandInWithoutOne)
{
    SetInputQuitRequested(true);
    EXPECT_TRUE(m_Input->m_QuitRequested);
    EXPECT_TRUE(GetInputQuitRequested());
    m_Input->m_QuitRequested = false;
    EXPECT_FALSE(GetInputQuitRequested());

    // Takes the manager out of its slot without destroying it. From here the two functions work on
    // a flag of their own, which outlives this test and is therefore set back to false.
    SetManagerInContext(ManagerContext::kInputManager, nullptr);
    SetInputQuitRequested(true);
    EXPECT_TRUE(GetInputQuitRequested());
    SetInputQuitRequested(false);
    EXPECT_FALSE(GetInputQuitRequested());
    // The manager returns to its slot so that TearDown finds the usual state. Its own flag still
    // has the false it was left with.
    SetManagerInContext(ManagerContext::kInputManager, m_Input);
    EXPECT_FALSE(m_Input->m_QuitRequested);
}
} // namespace
