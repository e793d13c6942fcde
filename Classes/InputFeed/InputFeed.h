#pragma once
// The shell's input feed: key, mouse and joystick changes handed to the input manager at the
// start of each frame, before its axes update. Headless, the changes come from a scripted input
// file (orvel-player --input FILE), one line per frame:
//
//   # a comment line (the first non-blank character is '#'); it is no frame
//                         a blank line: one frame without changes
//   down right | mouse 120 80        changes of one frame, separated by '|', made in order
//
// The changes:
//   down KEY          the key goes down (KEY is a key name: "a", "left ctrl", "mouse 0",
//                     "joystick 2 button 5", ...; names with spaces are written as they are)
//   up KEY            the key goes up
//   tap KEY           down and up within the frame (it counts as held for that frame)
//   mouse X Y         the mouse moves to (X, Y) pixels; the frame's movement is the difference
//                     from the previous position
//   wheel D           scroll-wheel movement of the frame
//   joy J AXIS VALUE  joystick J (1 to 11), axis AXIS (0 to 19) is at VALUE from then on
//   text WORDS        the words (joined by single spaces) are typed during the frame
//   hold N            the line lasts N frames (1 to 100000); its changes are made in the first
//   touch, sensor, push   the device's touches, motion sensors and notifications
//                     (InputFeedPlatform.h)
//   touch-tap, pinch, pan, long-press, rotate, shake, app-background, app-foreground, app-active,
//   app-resign        gestures on the screen's views and the application's state
//                     (InputFeedGestures.h; coordinates in screen points of the main view)
//   message RECEIVER METHOD [ARG]
//                     queues a native message (NativeMessageQueue.h): the script method METHOD of
//                     the active game object RECEIVER (a name or "/"-separated path; in double
//                     quotes when it holds spaces) is called with the text ARG (the rest of the change, words joined by
//                     single spaces; empty when left out) when the player loop delivers it
//
// Keys, mouse position and joystick values stay as the file left them once it ends. A line that
// does not parse (an unknown change, an unknown key name, a bad number) is reported with its line
// number and skipped: it is no frame. The player's window (WindowFeed.h) makes the same changes
// from its SDL2 events through ApplyInputFeedLine.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/InputFeed/InputFeedGestures.h"
#include "Classes/InputFeed/InputFeedPlatform.h"

class InputManager;

struct InputFeedChange
{
    enum Kind : int
    {
        kKeyDown,
        kKeyUp,
        kKeyTap,
        kMousePosition,
        kWheel,
        kJoystick,
        kText,
        kMessage,
    };
    Kind kind = kKeyDown;
    int key = 0;           // key changes
    int joystick = 0;      // kJoystick: 1 to 11
    int axis = 0;          // kJoystick: 0 to 19
    float values[2] = {};  // mouse x, y; wheel; joystick value
    std::string text;      // kText: UTF-8; kMessage: the argument
    std::string receiver;  // kMessage
    std::string method;    // kMessage

    bool operator==(const InputFeedChange& other) const;
};

struct InputFeedLine
{
    int lineNumber = 0; // 1-based, in the file
    int frames = 1;     // how many frames the line lasts
    std::vector<InputFeedChange> changes;
    // Touches, sensors and payloads (InputFeedPlatform.h), made after the changes above.
    std::vector<PlatformFeedChange> platformChanges;
    // Gestures and app-state changes (InputFeedGestures.h), made after the platform changes.
    std::vector<GestureFeedChange> gestureChanges;
};

struct InputFeedScript
{
    std::vector<InputFeedLine> lines;
    int skippedLines = 0;
    int64_t FrameCount() const;
};

inline constexpr int kInputFeedMaxHold = 100000;
inline constexpr int64_t kInputFeedMaxFileBytes = 16 * 1024 * 1024;

// Parses a whole input file's text; each malformed line is reported through the error reporter
// as "Input file '<sourceName>' line <n>: <why>; the line is skipped".
InputFeedScript ParseInputFeed(std::string_view text, std::string_view sourceName);
// The line's text as the parser reads it back to the same changes (blank for no change).
std::string FormatInputFeedLine(const InputFeedLine& line);
// The feed's numbers: a finite decimal that is the whole word, and its shortest exact text.
bool ParseInputFeedNumber(std::string_view text, float& outValue);
std::string FormatInputFeedNumber(float value);
// Makes the line's changes on the manager.
void ApplyInputFeedLine(const InputFeedLine& line, InputManager& input);

// Reads the input file the player is given (a relative path is the working folder's): a regular
// file, or a link to one, of at most kInputFeedMaxFileBytes, opened without blocking, so a FIFO or
// a device at the name is refused at once instead of hanging the player. False, with the reason in
// outError ("'demo.input' does not exist", "'feed' is a FIFO, not a regular file"), otherwise.
bool ReadInputFeedFile(const std::string& path, std::string& outText, std::string& outError);
// The player's feed on the text of the file at path (read by ReadInputFeedFile; path names it in
// messages): parses it, then puts its own frame-start entry in front of the input manager's in the
// player loop (and a shut-down entry that prints what it fed). Each frame of the file prints the
// named axes that are not 0 when one of them changed; after the last, a summary of the axes seen.
void StartInputFeedWithText(const std::string& path, std::string_view text);
// Reads the file and starts the feed on it. False (reported) when the file cannot be read; the
// entries are then left alone.
bool StartInputFeed(const std::string& path);
// Takes the entries out again (the player's shut-down does it through its input entry).
void StopInputFeed();
// One frame of the feed while the player is paused (a modal screen over the stopped engine): the
// frame's gestures reach the view kit's key window as a finger would make them; its keys, mouse,
// touches of the engine and messages are dropped, as a paused engine reads no input. False when
// the feed has no frames left (or none was started).
bool StepInputFeedWhilePaused();
// True while a started feed still has frames to give: a run timed in game seconds lasts until its
// input has played out, so a slow frame rate does not cut the input file short.
bool InputFeedHasFramesLeft();
