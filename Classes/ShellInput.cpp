/*
 * Sets up touches, motion sensors, the on-screen keyboard and game controllers, then drives them
 * every tick. StartShellInput sets the flag without which ShellUpdateInput and StopShellInput
 * return at once. ShellUpdateInput delivers due notifications and processes the devices; the
 * loop's GUI entry calls TakeShellGUIEvents, which sends queued events to the GUI passes and
 * typing to the keyboard. Stopping leaves the totals alone, so the summary can still print them
 * afterwards.
 */
#include "Classes/ShellInput.h"

#include <ctime>

#include "Runtime/Core/FormatString.h"
#include "Classes/Device/SystemInfo.h"
#include "Classes/InputFeed/InputFeedPlatform.h"
#include "Classes/Notifications/NotificationInbox.h"
#include "Classes/OrvelAppController.h"
#include "Classes/ShellGUI.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/WebView/WebViewController.h"
#include "Classes/WindowFeed/WindowFeed.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/Player/GameControllers.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/MotionSensors.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/TouchInput.h"

namespace
{
bool s_ShellInputStarted = false;
int s_GUIEvents = 0;
int s_MaxTouches = 0;

// The GUI's event pass: the events are counted and handed to the GUI's passes in order.
void TakeShellGUIEvents()
{
    // Counted before the dispatch, because scripts can pop events off the queue while they handle
    // them.
    s_GUIEvents += GetInputEventQueue().GetCount();
    DispatchShellGUIEvents();
    // The frame's typing goes to an open on-screen keyboard.
    if (const InputManager* input = GetInputManager())
        FeedKeyboardInput(input->m_InputString, input->GetKeyDown(StringToKey("return")) || input->GetKeyDown(StringToKey("enter")),
                          input->GetKeyDown(StringToKey("escape")), input->GetKeyDown(StringToKey("backspace")) ? 1 : 0);
}
} // namespace

void StartShellInput(bool window)
{
    InputInit();
    // With no getScreenSize entry both stay 0: the touch bounds are then not set here, and the
    // keyboard gets a view of 0 by 0.
    float width = 0.0F;
    float height = 0.0F;
    const PlayerLoopServices& loop = GetPlayerLoopServices();
    if (loop.getScreenSize != nullptr && loop.getScreenSize(&width, &height))
        SetTouchViewBounds(0, 0.0F, 0.0F, width, height); // headless the view's points are pixels
    SetMotionOrientationSource(&OrvelGetContentOrientation);
    // StopShellInput does not release the delegate itself, so a later start may find one and keeps
    // it.
    if (KeyboardDelegate::InstancePtr() == nullptr)
        KeyboardDelegate::Initialize();
    KeyboardDelegate::Instance().SetViewGeometry(width, height, 0.0F);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without player settings the accelerometer frequency falls back to 60.
    StartMotionSensors(&GetInputFeedSensors(), settings != nullptr ? settings->m_AccelerometerFrequency : 60);
    // The window argument is not enough: the window feed must also be running, otherwise no
    // controller reader is installed. The two browser switches below follow the same condition.
    SetUpGameControllers(window && IsWindowFeedRunning() ? &ReadWindowGameControllers : nullptr);
    SetOpenURLUsesBrowser(window && IsWindowFeedRunning());
    WebViewController::SetOpensWebAddressesInBrowser(window && IsWindowFeedRunning());
    PlayerLoopServices& services = GetPlayerLoopServices();
    services.processGUIInputEvents = &TakeShellGUIEvents;
    services.clearInputEventQueue = [] { GetInputEventQueue().Clear(); };
    s_ShellInputStarted = true;
}

void ShellUpdateInput()
{
    if (!s_ShellInputStarted)
        return;
    RunPendingKeyboardUI();
    // Local notifications that came due reach the engine's inbox as the platform would deliver them.
    GetNotificationInbox().DeliverDueLocalNotifications(static_cast<double>(std::time(nullptr)));
    UpdateMotionSensors();
    InputProcess();
    // Keeps the highest count seen after any tick's processing: ticks with 1, 3 and 2 touches
    // leave 3.
    s_MaxTouches = GetTouchCount() > s_MaxTouches ? GetTouchCount() : s_MaxTouches;
}

void StopShellInput()
{
    if (!s_ShellInputStarted)
        return;
    // Cleared before the teardown, so a second stop returns early and updates do nothing until the
    // next start.
    s_ShellInputStarted = false;
    PlayerLoopServices& services = GetPlayerLoopServices();
    if (services.processGUIInputEvents == &TakeShellGUIEvents)
        services.processGUIInputEvents = nullptr;
    // This entry was set from an unnamed lambda, so there is nothing to compare it with and it is
    // cleared unconditionally.
    services.clearInputEventQueue = nullptr;
    InputShutdown();
    StopMotionSensors();
    SetMotionOrientationSource(nullptr);
    ResetGameControllers();
}

void PrintShellInputSummary()
{
    const PlatformFeedCounts& counts = GetPlatformFeedCounts();
    // Taken from what the inbox holds at this moment, not from a running total: 2 remote and 1
    // local print as 3.
    const int notifications = static_cast<int>(GetNotificationInbox().GetRemoteNotifications().size() +
                                                GetNotificationInbox().GetLocalNotifications().size());
    PrintToConsole("Orvel player: input: %d touch%s began (at most %d at once), %d accelerometer sample%s (peak %.2f g), %d GUI "
                   "event%s, %d notification%s\n",
                   counts.touchesBegan, counts.touchesBegan == 1 ? "" : "es", s_MaxTouches, counts.accelerationSamples,
                   PluralSuffix(counts.accelerationSamples), static_cast<double>(counts.peakAcceleration), s_GUIEvents, PluralSuffix(s_GUIEvents),
                   notifications, PluralSuffix(notifications));
}
