#pragma once
// The player's window (orvel-player --window): an SDL2 window of the frame's size where a display
// exists. Each frame its events are fed into the input manager through the scripted input feed's
// path (keys, mouse position, buttons, wheel and typed text as the file's changes; the window's
// close sets the quit request), and each presented frame is read back
// from the device and shown in the window. Without a display the player reports "No display:
// running headless" and goes on as without the option.
//
// Main thread only.

#include <vector>

class InputManager;
struct GameControllerState;
struct WindowEvent;

// Opens the window and puts the feed's frame-start entry in front of the input manager's and its
// present entry in front of the device's. False (reported) when no window can be opened.
bool StartWindowFeed(int width, int height);
// Takes the entries out and closes the window.
void StopWindowFeed();
bool IsWindowFeedRunning();

// The window's game controllers (SDL's mapping), for SetUpGameControllers; 0 without a window.
int ReadWindowGameControllers(GameControllerState* out, int maxCount);

// Makes the events' changes on the manager, in order; the left button is also finger 1 of the
// touch table.
void ApplyWindowEvents(const std::vector<WindowEvent>& events, InputManager& input);
