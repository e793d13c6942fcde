#pragma once
// The input feed's gesture and app-state lines: each expands, at the frame the line feeds, into
// touches delivered to the key window of the view kit (Platform/UI), so that the screens'
// gesture recognisers and views see them as a finger would make them.
//
// Coordinates are screen points of the main view: (0, 0) its top-left corner, x to the right,
// y down, up to its width and height in points (320 x 480 unless the player's size says
// otherwise); the engine's pixels are these times the screen's scale.
//
//   touch-tap X Y          one finger down and up at (X, Y)
//   pinch X Y SCALE        two fingers 100 points apart across (X, Y) move apart to SCALE times
//                          that (SCALE > 0; below 1 they close), in four steps 0.02 s apart
//   pan X0 Y0 X1 Y1        one finger from (X0, Y0) to (X1, Y1) in four steps 0.02 s apart
//   long-press X Y [SECONDS]
//                          one finger held still at (X, Y) for SECONDS (0.5 to 60, 0.6 when left
//                          out) of the frames that follow: it goes up at the first frame start
//                          on which the window's touch clock has run that long, or before the
//                          next gesture line's touches, or when the feed stops
//   swipe X0 Y0 X1 Y1      two fingers 100 points apart across (X0, Y0), one above the other,
//                          stroke together to (X1, Y1) in steps of at most 16 points (four at
//                          least) 0.02 s apart
//   rotate X Y RADIANS     two fingers 100 points apart across (X, Y) turn about it by RADIANS
//                          (clockwise on the screen positive) in four steps 0.02 s apart
//   shake                  the device is shaken
//   app-background / app-foreground / app-active / app-resign
//                          the application enters the background, comes back to the foreground,
//                          becomes active or resigns being active (the handler the player installs)
//
// A gesture a finger of which would lie outside the screen is reported once (a warning with the
// line number) and ignored; without a key window the gestures do nothing. The gestures' fingers
// are their own (ids above the touch lines' 1 to 64), so they do not move a finger of those lines.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct InputFeedLine;

struct GestureFeedChange
{
    enum Kind : int
    {
        kTap,
        kPinch,
        kPan,
        kLongPress,
        kRotate,
        kShake,
        kAppBackground,
        kAppForeground,
        kAppActive,
        kAppResign,
        kSwipe,
    };
    Kind kind = kTap;
    float values[4] = {};
    bool operator==(const GestureFeedChange& other) const;
};

enum class InputFeedAppState : int
{
    kBackground,
    kForeground,
    kActive,
    kResign,
};

bool IsGestureFeedVerb(std::string_view verb);
// Parses one change whose verb IsGestureFeedVerb into line.gestureChanges; empty when it parsed,
// else the reason.
std::string ParseGestureFeedChange(const std::vector<std::string_view>& words, InputFeedLine& line);
std::string FormatGestureFeedChange(const GestureFeedChange& change);
// Makes the line's gestures on the key window (and the app-state changes through the handler).
void ApplyGestureFeedChanges(const InputFeedLine& line);
// Each frame start: lifts a long press's finger once its time is up.
void AdvanceGestureFeed();
// Lifts a finger still held (the feed stops).
void EndGestureFeed();
bool IsGestureFeedHolding();
// Who hears the app-state lines (the player's application controller); none by default.
void SetInputFeedAppStateHandler(std::function<void(InputFeedAppState)> handler);

// The gestures fed so far (for the run's summary and tests).
struct GestureFeedCounts
{
    int gestures = 0; // delivered
    int outside = 0;  // ignored: outside the screen
};
const GestureFeedCounts& GetGestureFeedCounts();
void ResetGestureFeedCounts();
