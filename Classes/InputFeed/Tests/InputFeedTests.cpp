/*
 * Checks the input feed from text to effect. Lines are parsed into changes and frame counts, then
 * either applied directly to an InputManager or written to a file and played through the player
 * loop's frame-start entry, with the paused step as a third way in. The results are read from the
 * manager, the GUI event queue, the native message queue or a window. The loop services, the
 * manager context and the queues are global, so tests that use them allow for or undo what they
 * find there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "Classes/InputFeed/InputFeed.h"
#include "Classes/NativeMessages/NativeMessageQueue.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Window.h"

namespace
{
TEST(InputFeedParse, LinesBecomeFramesInOrder)
{
    const CapturedReports reports;
    // The text mixes spaced and unspaced '|', outer blanks, a carriage return and a last line
    // without a line break, and all of it has to parse without a report.
    const InputFeedScript script = ParseInputFeed("# warm-up\n"
                                                  "\n"
                                                  "down right | mouse 120 80.5\n"
                                                  "  hold 19  \r\n"
                                                  "up right|down left ctrl|tap joystick 11 button 19\n"
                                                  "joy 3 19 -0.75 | wheel -2 | hold 4\n"
                                                  "   # indented comment\n"
                                                  "down #",
                                                  "demo");
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    EXPECT_EQ(script.skippedLines, 0);
    ASSERT_EQ(script.lines.size(), 6U);
    EXPECT_EQ(script.FrameCount(), 1 + 1 + 19 + 1 + 4 + 1);

    EXPECT_EQ(script.lines[0].lineNumber, 2);
    EXPECT_TRUE(script.lines[0].changes.empty());
    const InputFeedLine& first = script.lines[1];
    EXPECT_EQ(first.lineNumber, 3);
    ASSERT_EQ(first.changes.size(), 2U);
    EXPECT_EQ(first.changes[0].kind, InputFeedChange::kKeyDown);
    EXPECT_EQ(first.changes[0].key, StringToKey("right"));
    EXPECT_EQ(first.changes[1].kind, InputFeedChange::kMousePosition);
    EXPECT_EQ(first.changes[1].values[1], 80.5F);
    EXPECT_EQ(script.lines[2].frames, 19);
    EXPECT_TRUE(script.lines[2].changes.empty());
    const InputFeedLine& keys = script.lines[3];
    ASSERT_EQ(keys.changes.size(), 3U);
    EXPECT_EQ(keys.changes[1].key, StringToKey("left ctrl"));
    // Key names may contain spaces: "joystick 11 button 19" is one key, as "left ctrl" is.
    EXPECT_EQ(keys.changes[2].kind, InputFeedChange::kKeyTap);
    EXPECT_EQ(keys.changes[2].key, 569);
    const InputFeedLine& joy = script.lines[4];
    // Three parts were written but only two are changes; hold sets the line's frame count instead.
    ASSERT_EQ(joy.changes.size(), 2U);
    EXPECT_EQ(joy.changes[0].joystick, 3);
    EXPECT_EQ(joy.changes[0].axis, 19);
    EXPECT_EQ(joy.changes[0].values[0], -0.75F);
    EXPECT_EQ(joy.frames, 4);
    // '#' is a key too when it is not the first character of the line.
    EXPECT_EQ(script.lines[5].changes[0].key, StringToKey("#"));

    // Every line reads back from its own text.
    for (const InputFeedLine& line : script.lines)
    {
        // The blank line and the one with only a hold are included, so a line without changes must
        // still come back as one line with the same number of frames.
        const InputFeedScript again = ParseInputFeed(FormatInputFeedLine(line) + "\n", "again");
        ASSERT_EQ(again.lines.size(), 1U) << FormatInputFeedLine(line);
        EXPECT_EQ(again.lines[0].changes, line.changes);
        EXPECT_EQ(again.lines[0].frames, line.frames);
    }
}

TEST(InputFeedParse, MalformedLinesAreReportedWithTheirNumberAndSkipped)
{
    struct Case
    {
        const char* line;
        const char* why;
    };
    // Most cases sit just past a limit. Key names are case-sensitive, so "Space" is unknown while
    // "space" works; 1e40 is beyond the range of a float; joystick 12 and axis 20 are one too
    // high; "3x" fails for its trailing letter. A quoted receiver must be closed and must not be
    // empty.
    const Case cases[] = {
        {"down lefty", "unknown key name 'lefty'"},
        {"down Space", "unknown key name 'Space'"},
        {"down", "'down' needs a key name"},
        {"press a", "unknown change 'press'"},
        {"down a |", "an empty change"},
        {"| down a", "an empty change"},
        {"mouse 10", "'mouse' takes two numbers"},
        {"mouse 10 ten", "'mouse' takes two numbers"},
        {"mouse 10 inf", "'mouse' takes two numbers"},
        {"mouse 10 nan", "'mouse' takes two numbers"},
        {"wheel 1e40", "'wheel' takes one number"},
        {"joy 0 1 0.5", "'joy' takes a joystick from 1 to 11"},
        {"joy 12 1 0.5", "'joy' takes a joystick from 1 to 11"},
        {"joy 1 20 0.5", "'joy' takes a joystick from 1 to 11"},
        {"joy 1 2", "'joy' takes a joystick from 1 to 11"},
        {"hold 0", "'hold' takes a number of frames from 1 to 100000"},
        {"hold 100001", "'hold' takes"},
        {"hold 2 | hold 3", "'hold' is given twice"},
        {"hold 3x", "'hold' takes"},
        {"text", "'text' needs the text typed"},
        {"message Dancer", "'message' takes a receiver, a method"},
        {"message \"Dancer Humanoid OnTap", "without its closing"},
        {"message \"\" OnTap", "'message' takes a receiver, a method"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const CapturedReports reports;
        // Good lines on both sides show that only the bad one is lost, and that it still counts:
        // the line after it keeps number 3.
        const std::string text = std::string("down a\n") + c.line + "\nup a\n";
        const InputFeedScript script = ParseInputFeed(text, "moves.input");
        EXPECT_EQ(script.skippedLines, 1);
        ASSERT_EQ(script.lines.size(), 2U);
        EXPECT_EQ(script.lines[1].lineNumber, 3);
        const std::string reported = reports.Text();
        EXPECT_NE(reported.find("Input file 'moves.input' line 2: "), std::string::npos) << reported;
        EXPECT_NE(reported.find(c.why), std::string::npos) << reported;
        EXPECT_NE(reported.find("the line is skipped"), std::string::npos) << reported;
    }
}

// Gives each test a fresh InputManager, made before the test and destroyed after it. Apply
// bypasses the file and the player loop: it parses one line and makes its changes at once, so a
// test ends a frame itself by calling ClearFrameState.
class InputFeedApplyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Registration lasts as long as the program, while gtest can run the suite's set-up again,
        // for instance with --gtest_repeat; the flag keeps it to one time.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            GameManager::RegisterClassID();
            InputManager::RegisterClassID();
            Object::InitializeAllClasses();
        }
    }
    void SetUp() override
    {
        m_Input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    }
    void TearDown() override { Object::DestroySingleObject(m_Input); }
    void Apply(const char* text)
    {
        const InputFeedScript script = ParseInputFeed(text, "test");
        // A failed ASSERT leaves only this helper, so the test that called it goes on without the
        // changes.
        ASSERT_EQ(script.lines.size(), 1U);
        ApplyInputFeedLine(script.lines[0], *m_Input);
    }
    InputManager* m_Input = nullptr;
};

TEST_F(InputFeedApplyTest, ChangesReachTheManager)
{
    Apply("down space | tap mouse 1 | mouse 100 50 | wheel 3 | joy 2 1 -0.5 | text hé   ok | text !");
    EXPECT_TRUE(m_Input->GetKey(StringToKey("space")));
    // The typed words, joined by single spaces, in the order of the changes.
    EXPECT_EQ(m_Input->m_InputString, "hé ok!");
    EXPECT_EQ(FormatInputFeedLine(ParseInputFeed("text hé   ok | tap a", "t").lines[0]), "text hé ok | tap a");
    // A tap goes down and up within one frame, and the button reads as held, pressed and released
    // until the frame state is cleared.
    EXPECT_TRUE(m_Input->GetMouseButton(1));
    EXPECT_TRUE(m_Input->GetMouseButtonDown(1));
    EXPECT_TRUE(m_Input->GetMouseButtonUp(1));
    EXPECT_EQ(m_Input->m_MousePosition[0], 100.0F);
    // The pointer starts at (0, 0), so the first position is also the movement. The third element
    // is the wheel.
    EXPECT_EQ(m_Input->m_MouseDelta[0], 100.0F);
    EXPECT_EQ(m_Input->m_MouseDelta[1], 50.0F);
    EXPECT_EQ(m_Input->m_MouseDelta[2], 3.0F);
    EXPECT_EQ(m_Input->GetJoystickPosition(2, 1), -0.5F);
    m_Input->ClearFrameState();

    // Movement is the difference from the last position; a key stays held until it goes up.
    Apply("mouse 90 70 | up space");
    // 90 - 100 is -10 and 70 - 50 is 20.
    EXPECT_EQ(m_Input->m_MouseDelta[0], -10.0F);
    EXPECT_EQ(m_Input->m_MouseDelta[1], 20.0F);
    EXPECT_FALSE(m_Input->GetKey(StringToKey("space")));
    EXPECT_TRUE(m_Input->GetKeyUp(StringToKey("space")));
    // The tap from the previous frame leaves nothing held once that frame was cleared.
    EXPECT_FALSE(m_Input->GetMouseButton(1));
}

TEST_F(InputFeedApplyTest, TheMouseKeysAndTypingQueueTheGUIsEvents)
{
    // A 480-pixel high screen: the GUI's y counts from the top, the feed's from the bottom.
    PlayerLoopServices& loop = GetPlayerLoopServices();
    auto* const savedScreenSize = loop.getScreenSize;
    // The service is a plain function pointer, so the lambda cannot capture anything. The previous
    // one is put back at the end of the test.
    loop.getScreenSize = [](float* width, float* height) {
        *width = 640.0F;
        *height = 480.0F;
        return true;
    };
    InputEventQueue& queue = GetInputEventQueue();
    // The queue is shared by the program; events left by other tests would shift the comparison
    // below.
    queue.Clear();
    Apply("mouse 10 30");
    Apply("down mouse 0 | mouse 25 20 | up mouse 0");
    m_Input->ClearFrameState();
    Apply("down mouse 0");
    m_Input->ClearFrameState();
    // The button is still held from the line before and the pointer is already at (25, 20), so the
    // first two changes must queue nothing.
    Apply("down mouse 0 | mouse 25 20 | down a | up a | text hé");
    // type x y dx dy key character, in order.
    const char* expected[] = {"2 10 450 10 -30 0 0", "0 10 450 0 0 0 0",   "3 25 460 15 10 0 0", "1 25 460 0 0 0 0",
                              "0 25 460 0 0 0 0",    "4 0 0 0 0 97 0",     "5 0 0 0 0 97 0",     "4 0 0 0 0 0 104",
                              "4 0 0 0 0 0 233"};
    for (const char* line : expected)
    {
        InputEvent event;
        ASSERT_TRUE(queue.TakeOldest(event)) << line;
        EXPECT_EQ(FormatString("%d %g %g %g %g %d %d", event.type, event.mousePosition[0], event.mousePosition[1], event.delta[0], event.delta[1],
                               event.keycode, event.character),
                  line);
    }
    // TakeOldest removed each event it returned, so an empty queue proves there was none beyond
    // the expected nine.
    EXPECT_EQ(queue.GetCount(), 0) << "no move without a change of position, no second press while held";
    // A line that also moves a finger (the window's left button) leaves the pointer to the touches.
    Apply("up mouse 0 | mouse 50 50 | touch 1 began 50 430");
    EXPECT_EQ(queue.GetCount(), 0);
    queue.Clear();
    loop.getScreenSize = savedScreenSize;
}

TEST_F(InputFeedApplyTest, ThePlayersFeedRunsBeforeTheAxesAndLeavesWhenItIsDone)
{
    ManagerContext::InitializeClassIDs();
    SetManagerInContext(ManagerContext::kInputManager, m_Input);
    InputManager::InitializeClass();
    RegisterPlayerServices();
    const std::string path = std::string(std::getenv("TEST_TMPDIR")) + "/feed.input";
    const std::string text = "joy 1 0 0.6 | down space\n"
                             "up space | hold 2\n"
                             "down nowhere\n"
                             "joy 1 0 0\n";
    ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), path));
    PlayerLoopServices& loop = GetPlayerLoopServices();
    // The frame-start entry from before the feed. Starting the feed replaces it, and each way of
    // ending must leave exactly this pointer in place.
    void (*const managerEntry)() = loop.inputProcessFrameStart;
    ASSERT_NE(managerEntry, nullptr);
    {
        const CapturedReports reports;
        ASSERT_TRUE(StartInputFeed(path));
        // The whole file is parsed at the start, so a bad line is known before any frame has run.
        EXPECT_TRUE(reports.Contains("line 3: unknown key name 'nowhere'")) << reports.Text();
        EXPECT_NE(loop.inputProcessFrameStart, managerEntry);

        // Frame 1: the line's changes are made before the axes update.
        loop.inputProcessFrameStart();
        EXPECT_TRUE(m_Input->GetKeyDown(StringToKey("space")));
        // The axis ignores the first 0.19 of the stick and stretches the rest to 0 to 1: 0.41 /
        // 0.81 is about 0.506. An axis update that ran before the line's changes would still give
        // 0.
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), (0.6F - 0.19F) / 0.81F);
        m_Input->ClearFrameState();
        // Frames 2 and 3 are one line held: its change is made once.
        loop.inputProcessFrameStart();
        EXPECT_TRUE(m_Input->GetKeyUp(StringToKey("space")));
        m_Input->ClearFrameState();
        loop.inputProcessFrameStart();
        EXPECT_FALSE(m_Input->GetKeyUp(StringToKey("space")));
        m_Input->ClearFrameState();
        // Frame 4, the last line: the summary follows it; later frames change nothing.
        loop.inputProcessFrameStart();
        EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0F);
        EXPECT_TRUE(reports.Contains("gave 4 of its 4 frames from 3 lines (1 skipped)")) << reports.Text();
        // The axis is back at 0 by now, so the summary has kept the value from frame 1.
        EXPECT_TRUE(reports.Contains("Horizontal 0.506")) << reports.Text();
        // A feed that repeated its last line would set this joystick axis back to 0.
        m_Input->SetJoystickPosition(1, 0, 0.9F);
        loop.inputProcessFrameStart();
        EXPECT_EQ(m_Input->GetJoystickPosition(1, 0), 0.9F);
    }

    // The player's shut-down entry stops the feed and puts the manager's entry back.
    ASSERT_NE(GetPlayerEngineServices().inputShutdown, nullptr);
    {
        const CapturedReports quiet;
        // Starting the feed filled this entry; calling it also clears it, so the stop cannot run a
        // second time through it.
        GetPlayerEngineServices().inputShutdown();
    }
    EXPECT_EQ(GetPlayerEngineServices().inputShutdown, nullptr);
    EXPECT_EQ(loop.inputProcessFrameStart, managerEntry);

    // A file that cannot be read is reported and leaves the entries alone; a FIFO or a folder at
    // the name is refused at once (the alarm ends a program that would wait for a FIFO's writer).
    const std::string fifo = path + ".fifo";
    const std::string folder = path + ".folder";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::pair<std::string, const char*> unreadable[] = {
        {path + ".missing", "does not exist"},
        {fifo, "is a FIFO, not a regular file"},
        {folder, "is a folder, not a regular file"},
    };
    // SIGALRM ends the program by default, so a blocking open fails the run after 30 seconds
    // instead of hanging it.
    alarm(30);
    for (const auto& [name, why] : unreadable)
    {
        const CapturedReports reports;
        EXPECT_FALSE(StartInputFeed(name));
        // StartInputFeed puts the reader's reason in brackets behind its own message;
        // ReadInputFeedFile, called below, returns that reason alone.
        EXPECT_TRUE(reports.Contains("could not be read; no input is fed ('" + name + "' " + why + ")")) << reports.Text();
        std::string text;
        std::string error;
        EXPECT_FALSE(ReadInputFeedFile(name, text, error));
        EXPECT_EQ(error, "'" + name + "' " + why);
    }
    // Without this the pending alarm would end whichever test is running when the 30 seconds are
    // over.
    alarm(0);
    // Left in place, the FIFO and the folder would make mkfifo and mkdir fail on the next run in
    // the same directory.
    unlink(fifo.c_str());
    rmdir(folder.c_str());
    EXPECT_EQ(loop.inputProcessFrameStart, managerEntry);
    UnregisterPlayerServices();
    InputManager::CleanupClass();
    EXPECT_EQ(loop.inputProcessFrameStart, nullptr);
    // The fixture destroys the manager right after this, so the context must not keep pointing to
    // it.
    SetManagerInContext(ManagerContext::kInputManager, nullptr);
}
// A message line queues a native message with the rest of the change as its text.
TEST_F(InputFeedApplyTest, MessageLinesQueueNativeMessages)
{
    const CapturedReports reports;
    // Quotes let a receiver's name contain spaces, which would otherwise end it. The words after
    // the method become the text, and the run of spaces in the first line shrinks to one.
    const InputFeedScript script = ParseInputFeed("message Dancer OnTap 1,2   and more | tap a\nmessage Stage/Lamp Off\nmessage \"Dancer Humanoid\" Play Reach\n", "m");
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    ASSERT_EQ(script.lines.size(), 3U);
    EXPECT_EQ(script.lines[2].changes[0].receiver, "Dancer Humanoid");
    EXPECT_EQ(script.lines[2].changes[0].method, "Play");
    const InputFeedChange& tap = script.lines[0].changes[0];
    EXPECT_EQ(tap.kind, InputFeedChange::kMessage);
    EXPECT_EQ(tap.receiver, "Dancer");
    EXPECT_EQ(tap.method, "OnTap");
    EXPECT_EQ(tap.text, "1,2 and more");
    EXPECT_EQ(script.lines[1].changes[0].text, "");
    for (const InputFeedLine& line : script.lines)
        EXPECT_EQ(ParseInputFeed(FormatInputFeedLine(line), "again").lines.at(0).changes, line.changes);
    // With no text there is no trailing space after the method either.
    EXPECT_EQ(FormatInputFeedLine(script.lines[1]), "message Stage/Lamp Off");

    NativeMessageQueue& queue = NativeMessageQueue::Get();
    // Other tests may have left messages in the shared queue, so only the difference is checked.
    const int before = queue.GetQueuedCount();
    InputManager* input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ApplyInputFeedLine(script.lines[0], *input);
    ApplyInputFeedLine(script.lines[1], *input);
    Object::DestroySingleObject(input);
    EXPECT_EQ(queue.GetQueuedCount(), before + 2);
}

TEST_F(InputFeedApplyTest, WhilePausedOnlyTheGesturesOfAFrameReachTheWindow)
{
    UIWindow window(UIRect::Make(0, 0, 320, 480));
    auto root = std::make_shared<UIView>(UIRect::Make(0, 0, 320, 480));
    auto controller = std::make_shared<UIViewController>();
    controller->SetView(root);
    window.SetRootViewController(controller);
    window.MakeKeyAndVisible();
    auto button = std::make_shared<UIButton>(UIRect::Make(0, 0, 100, 100));
    int pressed = 0;
    button->SetTouchUpInsideAction([&] { ++pressed; });
    root->AddSubview(button);
    ManagerContext::InitializeClassIDs();
    SetManagerInContext(ManagerContext::kInputManager, m_Input);
    const std::string path = std::string(std::getenv("TEST_TMPDIR")) + "/paused.input";
    // The two lines make three frames: two for the first, held line and one for the second.
    const std::string text = "down space | touch-tap 50 50 | hold 2\n"
                             "touch-tap 50 50\n";
    ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), path));
    {
        const CapturedReports quiet;
        ASSERT_TRUE(StartInputFeed(path));
        // Each step plays one frame and returns whether there was one to play. Only the line's
        // gestures are made, so the tap presses the button while the space key stays up.
        EXPECT_TRUE(StepInputFeedWhilePaused());
        EXPECT_EQ(pressed, 1) << "the frame's tap reaches the screen";
        EXPECT_FALSE(m_Input->GetKey(StringToKey("space"))) << "a paused engine reads no keys";
        EXPECT_TRUE(StepInputFeedWhilePaused());
        EXPECT_EQ(pressed, 1) << "the line's second frame repeats nothing";
        EXPECT_TRUE(StepInputFeedWhilePaused());
        EXPECT_EQ(pressed, 2);
        EXPECT_FALSE(InputFeedHasFramesLeft());
        // The feed still exists but has run out of frames, which gives the same false as having no
        // feed at all, checked after the stop.
        EXPECT_FALSE(StepInputFeedWhilePaused());
        StopInputFeed();
    }
    EXPECT_FALSE(StepInputFeedWhilePaused()) << "no feed";
}

} // namespace
