// Fuzzes the parser of scripted input files: whatever the text, every line it keeps must hold
// only changes the input manager can take (key codes of the table, joysticks 1 to 11 and axes 0
// to 19, finite numbers, a frame count from 1 to the limit), line numbers must rise and stay
// within the text, kept and skipped lines must not outnumber the text's lines, and each kept
// line's own text must parse back to the same changes (the device's touch, sensor and push lines
// among them).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Classes/InputFeed/InputFeed.h"
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Player/InputManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = [] {
        StartRuntimeForFuzzing();
        return true;
    }();
    (void)s_Started;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const InputFeedScript script = ParseInputFeed(text, "fuzz");

    int textLines = 0;
    for (char c : text)
        textLines += c == '\n' ? 1 : 0;
    if (!text.empty() && text.back() != '\n')
        ++textLines;
    FuzzCheck(static_cast<int>(script.lines.size()) + script.skippedLines <= textLines);

    int previousLine = 0;
    for (const InputFeedLine& line : script.lines)
    {
        FuzzCheck(line.lineNumber > previousLine && line.lineNumber <= textLines);
        previousLine = line.lineNumber;
        FuzzCheck(line.frames >= 1 && line.frames <= kInputFeedMaxHold);
        for (const InputFeedChange& change : line.changes)
        {
            switch (change.kind)
            {
            case InputFeedChange::kKeyDown:
            case InputFeedChange::kKeyUp:
            case InputFeedChange::kKeyTap:
                FuzzCheck(change.key > 0 && change.key < kKeyCodeCount && !KeyToString(change.key).empty());
                break;
            case InputFeedChange::kJoystick:
                FuzzCheck(change.joystick >= 1 && change.joystick < InputManager::kJoystickRows);
                FuzzCheck(change.axis >= 0 && change.axis < InputManager::kJoystickAxes);
                break;
            case InputFeedChange::kMousePosition:
            case InputFeedChange::kWheel:
                break;
            case InputFeedChange::kText:
                FuzzCheck(!change.text.empty());
                break;
            case InputFeedChange::kMessage:
                FuzzCheck(!change.receiver.empty() && !change.method.empty());
                break;
            default:
                FuzzCheck(false);
            }
            FuzzCheck(std::isfinite(change.values[0]) && std::isfinite(change.values[1]));
        }
        // The device's lines: fingers in range, a known phase, finite numbers, a payload without
        // the line's separators.
        for (const PlatformFeedChange& change : line.platformChanges)
        {
            if (change.kind == PlatformFeedChange::kTouch)
                FuzzCheck(change.finger >= 1 && change.finger <= kInputFeedMaxFinger && change.phase >= 0 && change.phase <= 4);
            if (change.kind == PlatformFeedChange::kPush)
                FuzzCheck(!change.text.empty() && change.text.find('|') == std::string::npos);
            for (float value : change.values)
                FuzzCheck(std::isfinite(value));
        }
        // The gesture and app-state lines: finite numbers, a pinch's scale above 0.
        for (const GestureFeedChange& change : line.gestureChanges)
        {
            for (float value : change.values)
                FuzzCheck(std::isfinite(value));
            if (change.kind == GestureFeedChange::kPinch)
                FuzzCheck(change.values[2] > 0.0f);
        }
        const InputFeedScript again = ParseInputFeed(FormatInputFeedLine(line) + "\n", "again");
        FuzzCheck(again.lines.size() == 1 && again.skippedLines == 0);
        FuzzCheck(again.lines[0].changes == line.changes && again.lines[0].frames == line.frames);
        FuzzCheck(again.lines[0].platformChanges == line.platformChanges);
        FuzzCheck(again.lines[0].gestureChanges == line.gestureChanges);
    }
    return 0;
}
