/*
 * Checks that window events end up as input state, using an InputManager placed in the manager
 * context for each test. The first test hands made-up events straight to ApplyWindowEvents and
 * needs no window. The second pushes SDL events into a window opened on a display-less driver and
 * runs the loop's frame-start entry, so that the whole path from SDL's queue to the manager is
 * covered. The last one checks that a failed start leaves the loop as it was.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Classes/WindowFeed/WindowFeed.h"
#include "Platform/Window/Window.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Player/PlayerRegistration.h"

namespace
{
// An input manager in slot 1 (no time manager: button axes do not move, keys are what is read).
class WindowFeedTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The player module's registration fills the input manager's loop entries, as the
        // start-up does right before the class init callbacks.
        StartTestWorld({.registerClasses =
                            [] {
                                GameManager::RegisterClassID();
                                InputManager::RegisterClassID();
                            },
                        .beforeClassInit = &RegisterPlayerServices});
    }

    void SetUp() override
    {
        m_Input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        m_SavedDriver = driver != nullptr ? driver : "";
    }

    void TearDown() override
    {
        // The feed goes before the manager, so that no window entry is left in the loop once the
        // manager is destroyed. Without a running feed the call does nothing.
        StopWindowFeed();
        Object::DestroySingleObject(m_Input);
        // The drivers tried by Start() change the process environment, which later tests share. A
        // variable that was unset or empty before ends up unset.
        if (m_SavedDriver.empty())
            unsetenv("SDL_VIDEODRIVER");
        else
            setenv("SDL_VIDEODRIVER", m_SavedDriver.c_str(), 1);
    }

    // The window on a display-less driver.
    bool Start()
    {
        // The variable has to be set before the start, since SDL reads it when its video part is
        // initialised. A driver that fails leaves no feed behind, so the next can be tried at
        // once.
        for (const char* driver : {"offscreen", "dummy"})
        {
            setenv("SDL_VIDEODRIVER", driver, 1);
            if (StartWindowFeed(64, 48))
                return true;
        }
        return false;
    }

    // One frame as the player loop runs it: the frame-start entry, then the end of frame.
    void FrameStart() { GetPlayerLoopServices().inputProcessFrameStart(); }

    InputManager* m_Input = nullptr;
    std::string m_SavedDriver;
};

void Push(uint32_t type, SDL_Keycode key)
{
    // Only the type and the key code are filled; the rest, such as the scan code and the window
    // id, stays zero. SDL copies the event into its queue, so the local may go out of scope.
    SDL_Event event {};
    event.type = type;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

TEST_F(WindowFeedTest, EventsChangeTheInputInTheirOrder)
{
    std::vector<WindowEvent> events(6);
    events[0].type = WindowEvent::kKeyDown;
    events[0].key = StringToKey("a");
    events[1].type = WindowEvent::kKeyUp; // pressed and released in one frame
    events[1].key = StringToKey("a");
    events[2].type = WindowEvent::kMouseMove;
    events[2].x = 30.0F;
    events[2].y = 40.0F;
    events[3].type = WindowEvent::kMouseDown;
    events[3].button = 2;
    events[3].x = 31.0F;
    events[3].y = 42.0F;
    events[4].type = WindowEvent::kMouseWheel;
    events[4].wheel = 3.0F;
    events[5].type = WindowEvent::kText;
    events[5].text = "ok";
    // The starting point for the movement: from 10, 10 to 30, 40 adds 20 and 30, then the press at
    // 31, 42 adds 1 and 2, which makes the 21 and 32 expected below.
    m_Input->m_MousePosition[0] = 10.0F;
    m_Input->m_MousePosition[1] = 10.0F;
    ApplyWindowEvents(events, *m_Input);
    // A key pressed and released within one frame still reads as held in that frame, so a quick
    // tap is not lost to a script that asks for GetKey alone.
    EXPECT_TRUE(m_Input->GetKey(StringToKey("a")));
    EXPECT_TRUE(m_Input->GetKeyDown(StringToKey("a")));
    EXPECT_TRUE(m_Input->GetKeyUp(StringToKey("a")));
    EXPECT_TRUE(m_Input->GetMouseButtonDown(2));
    EXPECT_EQ(m_Input->m_MousePosition[0], 31.0F);
    EXPECT_EQ(m_Input->m_MousePosition[1], 42.0F);
    // The movement of the frame is the sum of the moves.
    EXPECT_EQ(m_Input->m_MouseDelta[0], 21.0F);
    EXPECT_EQ(m_Input->m_MouseDelta[1], 32.0F);
    EXPECT_EQ(m_Input->m_MouseDelta[2], 3.0F);
    EXPECT_EQ(m_Input->m_InputString, "ok");
    EXPECT_FALSE(m_Input->m_QuitRequested);
}

TEST_F(WindowFeedTest, PushedKeysReachTheInputManagerAndTheCloseQuits)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(IsWindowFeedRunning());
    Push(SDL_KEYDOWN, SDLK_RIGHT);
    Push(SDL_KEYDOWN, SDLK_LCTRL);
    FrameStart();
    EXPECT_TRUE(m_Input->GetKey(StringToKey("right")));
    EXPECT_TRUE(m_Input->GetKeyDown(StringToKey("left ctrl")));
    EXPECT_TRUE(m_Input->GetButton("Fire1"));
    // Ends the first frame by hand, so that the release below falls into a frame of its own and
    // the key no longer reads as held.
    m_Input->ClearFrameState();

    Push(SDL_KEYUP, SDLK_RIGHT);
    FrameStart();
    EXPECT_FALSE(m_Input->GetKey(StringToKey("right")));
    EXPECT_TRUE(m_Input->GetKeyUp(StringToKey("right")));
    EXPECT_TRUE(m_Input->GetKey(StringToKey("left ctrl")));
    EXPECT_FALSE(m_Input->m_QuitRequested);

    SDL_Event quit {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    FrameStart();
    EXPECT_TRUE(m_Input->m_QuitRequested);
    EXPECT_TRUE(GetInputQuitRequested());

    // Stopping puts the entry it replaced back.
    StopWindowFeed();
    EXPECT_FALSE(IsWindowFeedRunning());
    EXPECT_NE(GetPlayerLoopServices().inputProcessFrameStart, nullptr);
}

TEST_F(WindowFeedTest, WithoutADisplayThePlayerStaysHeadless)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    {
        if (std::getenv(name) != nullptr)
            GTEST_SKIP() << name << " is set";
    }
    // SDL has to choose a driver by itself here; with "offscreen" or "dummy" still set a window
    // could open and the start would not fail.
    unsetenv("SDL_VIDEODRIVER");
    // A failed start must leave this very entry in place, not merely some entry that works.
    void (*before)() = GetPlayerLoopServices().inputProcessFrameStart;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(StartWindowFeed(64, 48));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("No display: running headless"), std::string::npos) << printed;
    EXPECT_FALSE(IsWindowFeedRunning());
    EXPECT_EQ(GetPlayerLoopServices().inputProcessFrameStart, before);
}
} // namespace
