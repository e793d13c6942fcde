/*
 * Builds the texts that tell the scripts about gestures and events on the main screen. Messages
 * with values go through FormatScriptMessage, the end messages are fixed texts. Nothing is kept
 * between calls, so the caller says through start whether a report is the first of its gesture.
 */
#include "App/Main/ScriptMessages.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Text beyond 255 characters is cut off. The arguments must match the format: a double for %f, an
// int for %d.
std::string FormatScriptMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char text[256];
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Later reports carry no word: Pinch(true, 1.0) gives "Main-view-Pinch:Start1.000000",
// Pinch(false, 1.5) gives "Main-view-Pinch:1.500000".
const char* StartWord(bool start) { return start ? "Start" : ""; }
} // namespace

namespace ScriptMessages
{
std::string TapSingle(double x, double y, double width, double height)
{
    // In a 320 × 480 view a touch at (80, 120) gives "0.250000,0.750000"; width and height must
    // not be zero.
    return FormatScriptMessage("Main-view-Tap-Single:%f,%f", x / width, 1.0 - y / height);
}

std::string TapDouble(double x, double y, double width, double height)
{
    return FormatScriptMessage("Main-view-Tap-Double:%f,%f", x / width, 1.0 - y / height);
}

std::string Pinch(bool start, double scale) { return FormatScriptMessage("Main-view-Pinch:%s%f", StartWord(start), scale); }
std::string PinchEnd() { return "Main-view-Pinch:End"; }

std::string Pan(bool start, double velocityX, double velocityY, int touches)
{
    return FormatScriptMessage("Main-view-Pan:%s%f,%f,%d", StartWord(start), velocityX, velocityY, touches);
}
std::string PanEnd() { return "Main-view-Pan:End"; }

// Unlike the taps, x and y go out as given, not normalised.
std::string Swipe(bool left, double x, double y) { return FormatScriptMessage("Main-view-Swipe-%s:%f,%f", left ? "Left" : "Right", x, y); }

std::string LongPress(bool start, double x, double y, double width, double height)
{
    return FormatScriptMessage("Main-view-Long-Press:%s%f,%f", StartWord(start), x / width, 1.0 - y / height);
}
std::string LongPressEnd() { return "Main-view-Long-Press:End"; }

std::string CameraButton(int value) { return FormatScriptMessage("Main-view-Camera-Button:%d", value); }
std::string DeviceRotated(int degrees) { return FormatScriptMessage("Main-view-Device-Rotated:%d", degrees); }
std::string DoneSettingsView(bool done) { return FormatScriptMessage("DoneSettingsView:%s", done ? "YES" : "NO"); }
} // namespace ScriptMessages
