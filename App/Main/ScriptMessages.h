#pragma once
// The main screen's messages to the scripts: every text goes through CMainViewController's
// sendMessage, which hands it with the receiver SetReceiver named (object and method, "" before
// any SetReceiver) to the engine's native message queue (OrvelSendMessage); the player loop
// delivers it on its next pass. The builders below make the catalogue's texts byte for byte
// (numbers with "%f" and "%d").

#include <string>

namespace ScriptMessages
{
// "Main-view-Tap-Single:%f,%f" / "Main-view-Tap-Double:%f,%f" with the touch normalised to the
// view: x / width, 1 - y / height (origin at the bottom left).
std::string TapSingle(double x, double y, double width, double height);
std::string TapDouble(double x, double y, double width, double height);
// "Main-view-Pinch:%@%f" ("Start" on the first report) and "Main-view-Pinch:End".
std::string Pinch(bool start, double scale);
std::string PinchEnd();
// "Main-view-Pan:%@%f,%f,%d" and "Main-view-Pan:End".
std::string Pan(bool start, double velocityX, double velocityY, int touches);
std::string PanEnd();
// "Main-view-Swipe-%@:%f,%f" with "Left" or "Right".
std::string Swipe(bool left, double x, double y);
// "Main-view-Long-Press:%@%f,%f" (normalised) and "Main-view-Long-Press:End".
std::string LongPress(bool start, double x, double y, double width, double height);
std::string LongPressEnd();
// "Main-view-Camera-Button:%d", "Main-view-Device-Rotated:%d".
std::string CameraButton(int value);
std::string DeviceRotated(int degrees);
// "DoneSettingsView:%@" with "YES" or "NO".
std::string DoneSettingsView(bool done);

inline constexpr char kEnteredForeground[] = "Main-view-Entered-Foreground:YES";
inline constexpr char kShakeBegan[] = "ToolBarItem:ShakeBegan";
inline constexpr char kShakeEnded[] = "ToolBarItem:ShakeEnded";
inline constexpr char kStartSettingsView[] = "ToolBarItem:StartSettingsView";
inline constexpr char kStartMusic[] = "ToolBarItem:StartMusic";
inline constexpr char kChangeMusic[] = "ToolBarItem:ChangeMusic";
inline constexpr char kIntroductionSetTrigger[] = "Introduction-set-trigger:YES";
inline constexpr char kStartAppearanceDancers[] = "Start-appearance-dancers:YES";
inline constexpr char kConfirmationViewDone[] = "Confirmation-view-Done:YES";
} // namespace ScriptMessages
