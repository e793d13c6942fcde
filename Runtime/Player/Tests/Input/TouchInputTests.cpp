/*
 * Checks how platform touches become engine touches, mouse buttons and GUI events, and how motion
 * sensors and game controllers feed the same input. The fixture works with process-wide state, so
 * SetUp prepares it and TearDown resets it. Event delivers touches as the platform would, at any
 * time between frames; Frame then closes that window and makes the result readable through
 * GetTouch, the input manager and the event queue. A touch holds a slot in a table, its finger ID
 * is that slot's index, and a finished touch gives the slot up only when a later event arrives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/GameControllers.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/MotionSensors.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
// Filled by the console callback, which is a plain function and so needs storage outside the
// fixture. SetUp empties it, so a test sees only its own messages.
std::vector<std::string> s_Errors;
int CaptureConsole(int consoleType, const char* format, va_list args)
{
    char buffer[512];
    // Bounded by the buffer size: a message longer than 511 characters is cut, which is enough for
    // tests that search for a phrase near its start.
    vsnprintf(buffer, sizeof(buffer), format, args);
    if (consoleType != kConsoleTypePlain)
        s_Errors.emplace_back(buffer);
    return 0;
}

// A screen of 640 x 960 pixels under an engine view of 320 x 480 points, an input manager in
// slot 1, the touch table fresh.
class TouchInputTest : public ::testing::Test
{
protected:
    // Does the same registration as the input manager's tests. Either suite may run first, so each
    // looks for the InputManager record and leaves everything alone if it exists.
    static void SetUpTestSuite()
    {
        // The input manager's own tests in this program may have registered the classes first.
        if (Object::ClassIDToClassRecord(InputManager::kClassID) != nullptr)
            return;
        GameManager::RegisterClassID();
        TimeManager::RegisterClassID();
        InputManager::RegisterClassID();
        Object::InitializeAllClasses();
        ManagerContext::InitializeClassIDs();
    }

    // The input manager is in its slot and the screen and view sizes are set before InputInit. The
    // event queue and the captured messages are emptied after it, so tests count only what they
    // cause themselves.
    void SetUp() override
    {
        m_Input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
        m_PreviousScreen = GetPlayerLoopServices().getScreenSize;
        // Together with the view bounds below this gives two pixels per point on both axes, the
        // factor behind the expected positions in these tests.
        GetPlayerLoopServices().getScreenSize = [](float* w, float* h) {
            *w = 640.0F;
            *h = 960.0F;
            return true;
        };
        SetTouchViewBounds(0, 0.0F, 0.0F, 320.0F, 480.0F);
        InputInit();
        GetInputEventQueue().Clear();
        s_Errors.clear();
        SetConsolePrintCallback(&CaptureConsole);
    }

    // Undoes the global state for whichever test runs next. Controllers and motion are reset after
    // every test, even those that never touched them, and the screen size function belongs to the
    // shared player-loop services and must be handed back.
    void TearDown() override
    {
        SetConsolePrintCallback(nullptr);
        InputShutdown();
        ResetGameControllers();
        ResetMotionState();
        GetInputEventQueue().Clear();
        GetPlayerLoopServices().getScreenSize = m_PreviousScreen;
        Object::DestroySingleObject(m_Input);
    }

    static PlatformTouch Make(intptr_t id, int phase, float x, float y, double time = 0.0, int view = 0)
    {
        PlatformTouch touch;
        touch.identity = id;
        touch.view = view;
        touch.phase = phase;
        // Both locations start out equal, so a touch made here has no movement. A test that wants
        // a delta has to set previousLocation itself.
        touch.location[0] = touch.previousLocation[0] = x;
        touch.location[1] = touch.previousLocation[1] = y;
        touch.timestamp = time;
        touch.tapCount = 1;
        return touch;
    }

    // One event of the touches given; every touch given (and the extra live ones) is known.
    void Event(std::vector<PlatformTouch> touches, std::vector<intptr_t> alsoLive = {})
    {
        for (const PlatformTouch& touch : touches)
            if (touch.phase != kTouchEnded && touch.phase != kTouchCancelled)
                alsoLive.push_back(touch.identity);
        for (const PlatformTouch& touch : touches)
            alsoLive.push_back(touch.identity);
        // The second list names the touches the platform still knows, including those with no news
        // in this event. A live touch missing from it is cancelled as stale, so a test with a
        // resting finger must pass that finger through alsoLive.
        UpdateTouches(touches.data(), static_cast<int>(touches.size()), alsoLive.data(), static_cast<int>(alsoLive.size()));
    }

    void Frame()
    {
        // Clears before processing, so the button flags raised by InputProcess are still set when
        // the test reads them after Frame.
        m_Input->ClearFrameState();
        InputProcess();
    }

    static std::vector<InputEvent> TakeEvents()
    {
        std::vector<InputEvent> events;
        InputEvent event;
        // Takes the events out oldest first and leaves the queue empty, so each call returns only
        // what was queued since the last one.
        while (GetInputEventQueue().TakeOldest(event))
            events.push_back(event);
        return events;
    }

    static Touch Only()
    {
        Touch touch;
        // These are non-fatal checks because the fatal ones can only be used in functions
        // returning void. With a wrong count the test goes on with whatever GetTouch left in the
        // touch.
        EXPECT_EQ(GetTouchCount(), 1);
        EXPECT_TRUE(GetTouch(0, touch));
        return touch;
    }

    InputManager* m_Input = nullptr;
    bool (*m_PreviousScreen)(float*, float*) = nullptr;
};

TEST_F(TouchInputTest, ATapBetweenTwoFramesShowsBeganThenEndedThenFreesItsSlot)
{
    // Both events arrive before a frame has run. Showing only the end would hide the tap from a
    // game that looks for the beginning, so the end is held back for the following frame.
    Event({Make(7, kTouchBegan, 100, 120, 1.0)});
    Event({Make(7, kTouchEnded, 100, 120, 1.05)});
    Frame();
    Touch touch = Only();
    EXPECT_EQ(touch.phase, kTouchBegan);
    EXPECT_EQ(touch.fingerId, 0);
    // View points to screen pixels, origin at the bottom left.
    EXPECT_FLOAT_EQ(touch.position[0], 200.0F);
    // The y axis is turned over: (1 - 120 / 480) * 960 = 720. The raw position stays in view
    // points counted from the top.
    EXPECT_FLOAT_EQ(touch.position[1], 720.0F);
    EXPECT_FLOAT_EQ(touch.rawPosition[1], 120.0F);
    EXPECT_TRUE(m_Input->GetMouseButton(0));

    Frame();
    touch = Only();
    EXPECT_EQ(touch.phase, kTouchEnded);
    EXPECT_FLOAT_EQ(touch.positionDelta[0], 0.0F);
    EXPECT_FALSE(m_Input->GetMouseButton(0));
    EXPECT_TRUE(m_Input->GetMouseButtonUp(0));

    Frame();
    // The end was shown for one frame, so the touch is no longer reported although its slot is not
    // free yet.
    EXPECT_EQ(GetTouchCount(), 0);
    // The next event frees the slot: a new finger takes slot 0 again.
    Event({Make(8, kTouchBegan, 10, 10)});
    Frame();
    EXPECT_EQ(Only().fingerId, 0);
}

TEST_F(TouchInputTest, PhasesWithinAndAcrossWindows)
{
    Event({Make(1, kTouchBegan, 50, 50, 0.0)});
    Frame();
    EXPECT_EQ(Only().phase, kTouchBegan);
    // Held still: stationary with zero delta, frame after frame.
    for (int i = 0; i < 3; ++i)
    {
        // No event arrives in these frames; the change from began to stationary comes from the
        // frame step alone.
        Frame();
        const Touch touch = Only();
        EXPECT_EQ(touch.phase, kTouchStationary);
        EXPECT_FLOAT_EQ(touch.positionDelta[1], 0.0F);
    }
    // A stationary event, then a move within the same window: moved, deltas added up.
    PlatformTouch still = Make(1, kTouchStationary, 50, 50, 0.1);
    PlatformTouch moved = Make(1, kTouchMoved, 60, 50, 0.2);
    // Moves 10 points from the old location, which is 20 pixels on this screen. The time delta
    // covers the whole window, from 0.0 to 0.2.
    moved.previousLocation[0] = 50;
    Event({still});
    Event({moved});
    Frame();
    const Touch touch = Only();
    // A move outranks a stationary report from the same window, so the touch is not shown as
    // resting.
    EXPECT_EQ(touch.phase, kTouchMoved);
    EXPECT_FLOAT_EQ(touch.positionDelta[0], 20.0F);
    EXPECT_NEAR(touch.timeDelta, 0.2F, 1e-6F);

    // A touch that began and moved in one window still shows began.
    PlatformTouch second = Make(2, kTouchBegan, 10, 10, 0.3);
    PlatformTouch secondMoved = Make(2, kTouchMoved, 12, 10, 0.31);
    // Finger 1 has no news but is still down, so it is named as live; otherwise this event would
    // cancel it.
    Event({second}, {1});
    Event({secondMoved}, {1});
    Frame();
    Touch out;
    ASSERT_EQ(GetTouchCount(), 2);
    ASSERT_TRUE(GetTouch(1, out));
    EXPECT_EQ(out.phase, kTouchBegan);
    EXPECT_EQ(out.fingerId, 1);
}

TEST_F(TouchInputTest, SeventeenthFingerIsIgnoredUntilASlotFrees)
{
    std::vector<PlatformTouch> fingers;
    // Identities start at 1 while slots start at 0, so finger 4 lands in slot 3. The table has
    // sixteen slots and the last finger finds none.
    for (int i = 1; i <= 17; ++i)
        fingers.push_back(Make(i, kTouchBegan, static_cast<float>(i), 5));
    Event(fingers);
    Frame();
    EXPECT_EQ(GetTouchCount(), 16);
    EXPECT_EQ(CountUnfinishedTouches(), 16);

    std::vector<intptr_t> live;
    // Finger 17 is listed although the table never took it: the list describes what the platform
    // knows, and an unknown identity in it does no harm.
    for (int i = 1; i <= 17; ++i)
        if (i != 4)
            live.push_back(i);
    Event({Make(4, kTouchEnded, 4, 5)}, live);
    // Lets the end of finger 4 be shown before the next event may reuse its slot.
    Frame();
    // The next event frees finger 4's slot (index 3); finger 17 takes it.
    Event({Make(17, kTouchBegan, 17, 5)}, live);
    Frame();
    bool found = false;
    // Looks for the new touch by its phase and not by its index, since by now the other fingers no
    // longer show began. The flag afterwards makes the test fail if no touch matched.
    for (int i = 0; i < GetTouchCount(); ++i)
    {
        Touch touch;
        GetTouch(i, touch);
        if (touch.phase == kTouchBegan)
        {
            found = true;
            EXPECT_EQ(touch.fingerId, 3);
            EXPECT_FLOAT_EQ(touch.rawPosition[0], 17.0F);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(TouchInputTest, ALiveTouchMissingFromTheEventIsCancelledAsStale)
{
    Event({Make(1, kTouchBegan, 5, 5), Make(2, kTouchBegan, 6, 6)});
    Frame();
    // An event that knows only touch 2.
    PlatformTouch moved = Make(2, kTouchMoved, 7, 6);
    const intptr_t all[] = {2};
    UpdateTouches(&moved, 1, all, 1);
    // The error comes during UpdateTouches itself, before any frame. The count is checked fatally
    // because the next line reads the first entry.
    ASSERT_EQ(s_Errors.size(), 1U);
    EXPECT_NE(s_Errors[0].find("Stale touch detected!"), std::string::npos);
    // The stale touch is finished: no mouse button for it, and the next event frees its slot.
    EXPECT_EQ(CountUnfinishedTouches(), 1);
    Frame();
    // Only finger 2 is reported in this frame; the cancelled touch does not appear, and 7 is the
    // new x of the one that moved.
    EXPECT_EQ(Only().rawPosition[0], 7.0F);
}

TEST_F(TouchInputTest, ViewRegistrationIgnoresOrMeasuresInTheEngineView)
{
    SetTouchViewBounds(5, 100.0F, 200.0F, 50.0F, 50.0F);
    // Mode 1 measures a view's touches in the engine view by adding the view's origin: (10, 20) in
    // a view at (100, 200) becomes (110, 220). Mode 0, set for view 6 below, drops its touches.
    SetViewTouchProcessing(5, 1);
    SetTouchViewBounds(6, 0.0F, 0.0F, 10.0F, 10.0F);
    SetViewTouchProcessing(6, 0);
    Event({Make(1, kTouchBegan, 10, 20, 0.0, 5), Make(2, kTouchBegan, 1, 1, 0.0, 6)});
    Frame();
    // Two touches were sent but one is expected, since the one in view 6 was dropped.
    const Touch touch = Only();
    EXPECT_FLOAT_EQ(touch.rawPosition[0], 110.0F);
    EXPECT_FLOAT_EQ(touch.position[0], 220.0F);
    EXPECT_FLOAT_EQ(touch.position[1], (1.0F - 220.0F / 480.0F) * 960.0F);
    // Mode 2 only takes the view out: its touches count from its own bounds.
    SetViewTouchProcessing(6, 2);
    Event({Make(3, kTouchBegan, 5, 5, 0.0, 6)}, {1});
    Frame();
    // Counts the resting finger 1 and the new finger 3, so view 6 now delivers touches.
    EXPECT_EQ(GetTouchCount(), 2);
}

TEST_F(TouchInputTest, MouseEmulationAndItsGUIEvents)
{
    Event({Make(1, kTouchBegan, 100, 240)});
    Frame();
    // Drains the queue, so each later count in this test covers a single step.
    std::vector<InputEvent> events = TakeEvents();
    // Moved from (0, 0) to the touch, then pressed.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].type, InputEvent::kMouseMove);
    EXPECT_EQ(events[1].type, InputEvent::kMouseDown);
    EXPECT_FLOAT_EQ(events[1].mousePosition[0], 200.0F);
    EXPECT_FLOAT_EQ(events[1].mousePosition[1], 480.0F); // top-left origin
    EXPECT_FLOAT_EQ(events[1].pressure, 1.0F);
    EXPECT_FLOAT_EQ(m_Input->m_MousePosition[0], 200.0F);

    PlatformTouch moved = Make(1, kTouchMoved, 110, 240);
    moved.previousLocation[0] = 100;
    Event({moved});
    Frame();
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1U);
    // The same movement is a drag and not a move because the emulated button is held down. Its
    // delta is in screen pixels, 10 points * 2.
    EXPECT_EQ(events[0].type, InputEvent::kMouseDrag);
    EXPECT_FLOAT_EQ(events[0].delta[0], 20.0F);

    Event({Make(1, kTouchEnded, 110, 240)});
    Frame();
    events = TakeEvents();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].type, InputEvent::kMouseUp);
    EXPECT_FLOAT_EQ(events[0].mousePosition[0], 220.0F);
    EXPECT_EQ(events[1].type, InputEvent::kMouseUp);
    // After the release at the last position comes a second one at the largest finite float on
    // both axes, which is no place on the screen.
    EXPECT_FLOAT_EQ(events[1].mousePosition[0], 3.4028235e38F);
    EXPECT_FLOAT_EQ(events[1].mousePosition[1], 3.4028235e38F);
}

TEST_F(TouchInputTest, WithoutMouseSimulationNoButtonsButPositionAndEvents)
{
    // This switch covers only the emulated button keys; the mouse position and the GUI events
    // still follow the touches.
    m_Input->m_MouseFromTouches = false;
    Event({Make(1, kTouchBegan, 10, 10), Make(2, kTouchBegan, 30, 10)});
    Frame();
    EXPECT_FALSE(m_Input->GetMouseButton(0));
    EXPECT_FALSE(m_Input->GetMouseButton(1));
    // With two fingers down the position is their mean: (20 + 60) / 2 = 40 pixels.
    EXPECT_FLOAT_EQ(m_Input->m_MousePosition[0], 40.0F); // the average of 20 and 60
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 3U); // move, press 0, press 1
    EXPECT_EQ(events[2].type, InputEvent::kMouseDown);
    // Each finger presses a button of its own, so the second one sends button 1.
    EXPECT_EQ(events[2].button, 1);
}

TEST(MotionSensorTest, OrientationOfVectorsAttitudeAndHeading)
{
    struct Case
    {
        int orientation;
        MotionVector3 expected;
    };
    // Orientations 1 and 5 leave the vector alone, 2 turns it by half, and 3 and 4 by a quarter in
    // opposite directions. The z part is untouched throughout.
    const Case cases[] = {{1, {1, 0, 0}}, {2, {-1, 0, 0}}, {3, {0, 1, 0}}, {4, {0, -1, 0}}, {5, {1, 0, 0}}};
    for (const Case& c : cases)
    {
        const MotionVector3 v = OrientVector(c.orientation, {1, 0, 0.5F});
        // Exact comparison works because the parts are only swapped or negated, and a negated zero
        // compares equal to zero.
        EXPECT_EQ(v.x, c.expected.x) << c.orientation;
        EXPECT_EQ(v.y, c.expected.y) << c.orientation;
        EXPECT_EQ(v.z, 0.5F);
    }
    // The orientation adds a fixed angle to the heading: 270 degrees for 4, 90 for 3, 180 for 2
    // and nothing for 1.
    EXPECT_FLOAT_EQ(OrientHeading(4, 10.0F), 280.0F);
    EXPECT_FLOAT_EQ(OrientHeading(3, 10.0F), 100.0F);
    EXPECT_FLOAT_EQ(OrientHeading(2, 10.0F), 190.0F);
    EXPECT_FLOAT_EQ(OrientHeading(1, 10.0F), 10.0F);
    // The correction multiplies on the right: identity times c is c.
    const MotionQuaternion q = OrientAttitude(3, MotionQuaternion());
    EXPECT_FLOAT_EQ(q.z, 0.70710677F);
    // A quaternion and its negative describe the same rotation, but the sign is part of the
    // expected result here.
    EXPECT_FLOAT_EQ(q.w, -0.70710677F);
    // A quarter turn about x, corrected for upside down: (x, 0, 0, w) * (0, 0, 1, 0) = (0, -x, w, 0).
    const MotionQuaternion turned = OrientAttitude(2, {0.5F, 0.0F, 0.0F, 0.8660254F});
    EXPECT_FLOAT_EQ(turned.y, -0.5F);
    EXPECT_FLOAT_EQ(turned.z, 0.8660254F);
    EXPECT_FLOAT_EQ(turned.w, 0.0F);
}

TEST_F(TouchInputTest, AccelerationEventsLiveForOneInputFrame)
{
    AddAccelerationEvent(0.1F, 0.2F, -1.0F, 10.0);
    AddAccelerationEvent(0.3F, 0.2F, -1.0F, 10.25);
    EXPECT_EQ(GetAccelerationEventCount(), 2);
    // The first event has no earlier one to measure from, so its delta is 0; the second gives
    // 10.25 - 10.0.
    EXPECT_FLOAT_EQ(GetAccelerationEvent(0).timeDelta, 0.0F);
    EXPECT_FLOAT_EQ(GetAccelerationEvent(1).timeDelta, 0.25F);
    Frame();
    EXPECT_EQ(GetAccelerationEventCount(), 2); // nothing arrived yet this frame
    AddAccelerationEvent(0.5F, 0.0F, -1.0F, 10.5);
    // The frame only marked the old events as used. The first arrival after it removes them, so a
    // frame without new samples can still read the last ones.
    EXPECT_EQ(GetAccelerationEventCount(), 1);
    EXPECT_FLOAT_EQ(GetAcceleration().x, 0.5F);
    // TearDown calls this again, so a second shutdown has to be harmless.
    InputShutdown();
    EXPECT_EQ(GetAccelerationEventCount(), 0);
    EXPECT_FLOAT_EQ(GetAcceleration().x, 0.0F);
}

class FixedMotion : public MotionSensorProvider
{
public:
    bool IsAccelerometerAvailable() const override { return true; }
    bool ReadGyroscope(MotionVector3& out) const override
    {
        // Differs on purpose from the rate that ReadDeviceMotion reports, so a test can tell which
        // of the two sources was used.
        out = {1.0F, 0.0F, 0.0F};
        return true;
    }
    bool ReadDeviceMotion(MotionQuaternion& attitude, MotionVector3& rate, MotionVector3& user, MotionVector3& gravity) const override
    {
        attitude = MotionQuaternion();
        rate = user = {0.0F, 2.0F, 0.0F};
        gravity = {0.0F, -1.0F, 0.0F};
        // The outputs are filled in even when this returns false, so the caller has to go by the
        // return value and not by what it finds in them.
        return deviceMotion;
    }
    bool deviceMotion = true;
};

TEST_F(TouchInputTest, MotionReadingsFollowTheProviderAndOrientation)
{
    UpdateMotionSensors();
    EXPECT_FLOAT_EQ(GetMotionReadings().attitude.w, 1.0F);
    EXPECT_FLOAT_EQ(GetMotionReadings().rotationRate.x, 0.0F);

    FixedMotion motion;
    StartMotionSensors(&motion, 0);
    EXPECT_FALSE(IsAccelerometerStarted()); // a frequency of 0 starts no accelerometer
    // UpdateMotionSensors takes no provider and reads through the pointer given here. That is why
    // changing motion.deviceMotion further down affects the next update.
    StartMotionSensors(&motion, 60);
    EXPECT_TRUE(IsAccelerometerStarted());
    SetMotionOrientationSource([] { return 3; });
    UpdateMotionSensors();
    // Orientation 3 maps (x, y) to (-y, x). The gyroscope's (1, 0) becomes (0, 1), while the
    // device-motion rate (0, 2) would have given y = 0, so the gyroscope is the source. Gravity
    // (0, -1) becomes (1, 0) in the same way.
    EXPECT_FLOAT_EQ(GetMotionReadings().rotationRate.y, 1.0F);
    EXPECT_FLOAT_EQ(GetMotionReadings().gravity.x, 1.0F);
    EXPECT_FLOAT_EQ(GetMotionReadings().attitude.z, 0.70710677F);
    motion.deviceMotion = false;
    UpdateMotionSensors();
    // Without device motion gravity falls back to 0 instead of keeping its last value, while the
    // rotation rate goes on coming from the gyroscope.
    EXPECT_FLOAT_EQ(GetMotionReadings().gravity.x, 0.0F);
    EXPECT_FLOAT_EQ(GetMotionReadings().rotationRate.y, 1.0F);

    OnHeadingUpdated(10.0F, 20.0F, {1, 0, 0}, 5.0);
    EXPECT_EQ(GetHeadingStatus(), kLocationRunning);
    // The orientation source still says 3, so 90 degrees are added to both headings: 10 becomes
    // 100 and 20 becomes 110.
    EXPECT_FLOAT_EQ(GetLastHeading().magneticHeading, 100.0F);
    OnLocationFailed();
    EXPECT_EQ(GetLocationStatus(), kLocationFailed);
    EXPECT_FLOAT_EQ(GetLastHeading().trueHeading, 110.0F); // the last values stay
    SetMotionOrientationSource(nullptr);
}

GameControllerState s_Pads[2];
int s_PadCount = 0;
// Copies no more than maxCount states but returns the number of pads there are. Like the fake pads
// it reads, it stands outside the fixture because it is installed as a plain function pointer.
int Pads(GameControllerState* out, int maxCount)
{
    for (int i = 0; i < s_PadCount && i < maxCount; ++i)
        out[i] = s_Pads[i];
    return s_PadCount;
}

TEST_F(TouchInputTest, ControllersMoveTheirJoystickAndAPausePressIsButtonZeroForOneFrame)
{
    UpdateJoysticks(); // no controller framework: nothing
    s_PadCount = 2;
    s_Pads[0] = GameControllerState();
    s_Pads[0].leftStick[1] = 0.5F;
    s_Pads[0].buttonA = true;
    s_Pads[1] = GameControllerState();
    // A pad that is not extended moves its joystick with the direction pad, as the -1.0 expected
    // on axis 0 of joystick 2 shows.
    s_Pads[1].extended = false;
    s_Pads[1].directionPad[0] = -1.0F;
    s_Pads[1].pausePresses = 1;
    SetUpGameControllers(&Pads);
    Frame();
    // Pad 0 drives joystick 1 and pad 1 joystick 2. The stick's y changes sign on the way, from
    // 0.5 to -0.5.
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 1), -0.5F);
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(2, 0), -1.0F);
    EXPECT_TRUE(m_Input->GetKey(StringToKey("joystick 1 button 14")));
    EXPECT_TRUE(m_Input->GetKey(StringToKey("joystick 2 button 0")));
    EXPECT_FALSE(m_Input->GetKey(StringToKey("joystick 1 button 0")));
    // The provider hands out copies, so nothing resets this count. Left at 1, it would report
    // another press in the next frame.
    s_Pads[1].pausePresses = 0;
    Frame();
    EXPECT_FALSE(m_Input->GetKey(StringToKey("joystick 2 button 0")));
    // The pads outlive the test, so the count goes back to its initial 0.
    s_PadCount = 0;
}
} // namespace
