/*
 * Plays a text script of input into the player, one script line per frame or per held run of
 * frames. ParseInputFeed turns the text into lines of changes, and StartInputFeedWithText keeps
 * them in s_Feed and puts two hooks into the player's services. From then on FeedFrameStart
 * applies the due line before the regular input processing and reports the resulting axes after
 * it. FeedShutdown prints the summary if it is still due and removes the hooks through
 * StopInputFeed. The hooks that were there before are remembered, called in turn and put back at
 * the end.
 */
#include "Classes/InputFeed/InputFeed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Classes/InputFeed/InputFeedGUIEvents.h"
#include "Classes/NativeMessages/NativeMessageQueue.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/RegularFileReader.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"

// Accepts the text only when the whole of it is one finite number: "1.5" passes, while "1.5x", ""
// and "+1" fail. from_chars also reads "inf" and "nan", which is why isfinite is checked. outValue
// is untouched on failure.
bool ParseInputFeedNumber(std::string_view text, float& outValue)
{
    float value = 0.0F;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    outValue = value;
    return true;
}

// Nine significant digits are enough for a float to be read back as the same value; 0.1F becomes
// "0.100000001". The longest result is well under the 32 bytes of the buffer.
std::string FormatInputFeedNumber(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(value));
    return buffer;
}

namespace
{
// The carriage return counts as blank so that files with CRLF line ends parse the same. The
// newline is absent because ParseInputFeed has already cut the text there.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The words are views into the given text and must not outlive it. Runs of blanks separate words
// without producing empty ones, so callers may read front() of any word.
std::vector<std::string_view> SplitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        // Trailing blanks leave i equal to start, and no word is added for them.
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Both bounds are inclusive. A number too large for int fails in from_chars before the range is
// compared, and outValue is written only on success.
bool ParseInt(std::string_view text, int low, int high, int& outValue)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    outValue = value;
    return true;
}

// One change of a line; an empty result means it parsed, otherwise the reason it did not.
std::string ParseChange(std::string_view item, InputFeedLine& line, bool& sawHold)
{
    // A failure returns before anything is added to line.changes, and the half-filled change is
    // dropped with it. The caller then discards the whole line, so earlier changes on it are lost
    // too.
    const std::vector<std::string_view> words = SplitWords(item);
    if (words.empty())
        return "an empty change between '|'";
    const std::string_view verb = words[0];
    InputFeedChange change;
    if (verb == "down" || verb == "up" || verb == "tap")
    {
        if (words.size() < 2)
            return FormatString("'%.*s' needs a key name", static_cast<int>(verb.size()), verb.data());
        // Key names hold single spaces ("left ctrl"); the words are joined back that way.
        std::string name(words[1]);
        // Joining with one space also evens out wider gaps: "down left   ctrl" looks up "left
        // ctrl".
        for (size_t i = 2; i < words.size(); ++i)
            name.append(" ").append(words[i]);
        change.key = StringToKey(name);
        if (change.key == kKeyNone)
            return FormatString("unknown key name '%s'", name.c_str());
        change.kind = verb == "down" ? InputFeedChange::kKeyDown
                      : verb == "up" ? InputFeedChange::kKeyUp
                                     : InputFeedChange::kKeyTap;
    }
    else if (verb == "mouse")
    {
        if (words.size() != 3 || !ParseInputFeedNumber(words[1], change.values[0]) || !ParseInputFeedNumber(words[2], change.values[1]))
            return "'mouse' takes two numbers, X and Y";
        change.kind = InputFeedChange::kMousePosition;
    }
    else if (verb == "wheel")
    {
        if (words.size() != 2 || !ParseInputFeedNumber(words[1], change.values[0]))
            return "'wheel' takes one number";
        change.kind = InputFeedChange::kWheel;
    }
    else if (verb == "joy")
    {
        // Row 0 is refused, so the smallest joystick a script can name is 1. Both upper limits
        // follow the input manager's table sizes.
        if (words.size() != 4 || !ParseInt(words[1], 1, InputManager::kJoystickRows - 1, change.joystick) ||
            !ParseInt(words[2], 0, InputManager::kJoystickAxes - 1, change.axis) || !ParseInputFeedNumber(words[3], change.values[0]))
            return FormatString("'joy' takes a joystick from 1 to %d, an axis from 0 to %d and a value",
                                InputManager::kJoystickRows - 1, InputManager::kJoystickAxes - 1);
        change.kind = InputFeedChange::kJoystick;
    }
    else if (verb == "text")
    {
        if (words.size() < 2)
            return "'text' needs the text typed";
        // The text is rebuilt from words, so a run of blanks inside it becomes one space. It
        // cannot contain '|', because the line was cut there before this function saw it.
        change.text = std::string(words[1]);
        for (size_t i = 2; i < words.size(); ++i)
            change.text.append(" ").append(words[i]);
        change.kind = InputFeedChange::kText;
    }
    else if (verb == "message")
    {
        // The receiver may be written in double quotes when its name holds spaces.
        std::vector<std::string_view> rest = words;
        rest.erase(rest.begin());
        if (!rest.empty() && rest[0].front() == '"')
        {
            // The verb has no quote in it, so the first quote of the item is the one that opens
            // the receiver. For message "Main Camera" Shake 2 the receiver is Main Camera with its
            // inner spaces kept, and the words after the closing quote are Shake, the method, and
            // 2, the argument.
            const size_t open = item.find('"');
            const size_t close = item.find('"', open + 1);
            if (close == std::string_view::npos)
                return "'message' has a receiver without its closing '\"'";
            change.receiver = std::string(item.substr(open + 1, close - open - 1));
            rest = SplitWords(item.substr(close + 1));
        }
        else if (!rest.empty())
        {
            change.receiver = std::string(rest[0]);
            rest.erase(rest.begin());
        }
        // This also refuses a receiver written as an empty pair of quotes.
        if (change.receiver.empty() || rest.empty())
            return "'message' takes a receiver, a method and an optional argument";
        change.method = std::string(rest[0]);
        for (size_t i = 1; i < rest.size(); ++i)
            change.text.append(i == 1 ? "" : " ").append(rest[i]);
        change.kind = InputFeedChange::kMessage;
    }
    else if (verb == "hold")
    {
        // A hold is not stored as a change. It sets the frame count of the whole line, wherever on
        // the line it stands, so a second one would silently replace the first.
        if (sawHold)
            return "'hold' is given twice";
        if (words.size() != 2 || !ParseInt(words[1], 1, kInputFeedMaxHold, line.frames))
            return FormatString("'hold' takes a number of frames from 1 to %d", kInputFeedMaxHold);
        sawHold = true;
        return std::string();
    }
    else if (IsPlatformFeedVerb(verb))
    {
        return ParsePlatformFeedChange(words, item, line);
    }
    else if (IsGestureFeedVerb(verb))
    {
        return ParseGestureFeedChange(words, line);
    }
    else
    {
        // The verb is cut to 40 characters so that a long run of stray text does not flood the
        // message.
        return FormatString("unknown change '%.*s' (down, up, tap, mouse, wheel, joy, text, message, hold)",
                            static_cast<int>(std::min<size_t>(verb.size(), 40)), verb.data());
    }
    // Reached only by the verbs that filled in change above; hold, platform and gesture verbs have
    // returned by now.
    line.changes.push_back(change);
    return std::string();
}

// --- The player's feed ---
struct AxisSeen
{
    // Also the key for the lookup: values are read by name, so axes sharing a name have one entry.
    std::string name;
    float last = 0.0F;
    float peak = 0.0F; // the value of greatest magnitude
};

// Progress of the running feed. lineIndex equal to the number of lines means the script is used
// up, and frameInLine 0 means the current line has not been applied yet. The two previous pointers
// hold the hooks found at the start, either of which may be null.
struct FeedState
{
    std::string path;
    InputFeedScript script;
    size_t lineIndex = 0;
    int frameInLine = 0;
    int64_t framesFed = 0;
    bool printedAny = false;
    bool summaryPrinted = false;
    std::vector<AxisSeen> axes;
    void (*previousFrameStart)() = nullptr;
    void (*previousShutdown)() = nullptr;
};

// Null while no feed is running; the hooks below must allow for that.
std::unique_ptr<FeedState> s_Feed;

// Prints the axes after a fed frame, but only for the first report or when a value moved by at
// least 0.0005, the smallest step that shows in three decimals. The line lists each axis that is
// not at zero, not just those that changed.
void ReportAxes(FeedState& feed, const InputManager& input, int lineNumber)
{
    // The list is built at the first report from the axes the input manager has then, and it is
    // kept for the rest of the feed.
    if (feed.axes.empty())
    {
        for (const InputAxis& axis : input.GetAxes())
        {
            bool known = false;
            for (const AxisSeen& seen : feed.axes)
                known |= seen.name == axis.m_Name;
            if (!known)
                feed.axes.push_back({axis.m_Name});
        }
    }
    bool changed = !feed.printedAny;
    std::string text;
    for (AxisSeen& seen : feed.axes)
    {
        const float value = input.GetAxis(seen.name);
        changed |= std::fabs(value - seen.last) >= 0.0005F;
        // Updated even when nothing is printed, so the comparison is between consecutive reports
        // and not with the last printed value.
        seen.last = value;
        // Magnitudes are compared but the sign is kept: after 0.4 and then -0.9 the peak is -0.9.
        if (std::fabs(value) > std::fabs(seen.peak))
            seen.peak = value;
        if (std::fabs(value) >= 0.0005F)
            text += FormatString("%s%s %.3f", text.empty() ? "" : ", ", seen.name.c_str(), static_cast<double>(value));
    }
    if (!changed)
        return;
    feed.printedAny = true;
    PrintToConsoleAbout(kConsoleTopicInput, "Input frame %lld (line %d): %s\n", static_cast<long long>(feed.framesFed), lineNumber,
                   text.empty() ? "every axis at 0" : text.c_str());
}

void PrintSummary(FeedState& feed)
{
    // Set here so that the summary appears once, whether the script's last frame or the shutdown
    // comes first.
    feed.summaryPrinted = true;
    std::string peaks;
    for (const AxisSeen& seen : feed.axes)
        peaks += FormatString("%s%s %.3f", peaks.empty() ? "" : ", ", seen.name.c_str(), static_cast<double>(seen.peak));
    PrintToConsoleAbout(kConsoleTopicInput, "Input feed: %s gave %lld of its %lld frames from %d lines (%d skipped); the axes' peaks: %s\n",
                   feed.path.c_str(), static_cast<long long>(feed.framesFed),
                   static_cast<long long>(feed.script.FrameCount()), static_cast<int>(feed.script.lines.size()),
                   feed.script.skippedLines, peaks.empty() ? "none" : peaks.c_str());
}

// Runs in place of the player's own start of the frame. The line must be applied before the
// regular processing, which then takes the new state into account in the same frame, and the axes
// are read after it.
void FeedFrameStart()
{
    FeedState* feed = s_Feed.get();
    InputManager* input = GetInputManager();
    // Zero stands for a frame in which no line was fed; real line numbers start at 1.
    int fedLine = 0;
    AdvanceGestureFeed();
    if (feed != nullptr && input != nullptr && feed->lineIndex < feed->script.lines.size())
    {
        const InputFeedLine& line = feed->script.lines[feed->lineIndex];
        // The changes are applied on the first frame of a line only. With "mouse 10 5 | hold 3"
        // the move happens once, the next two frames add nothing, and the line after it starts on
        // the fourth.
        if (feed->frameInLine == 0)
            ApplyInputFeedLine(line, *input);
        fedLine = line.lineNumber;
        ++feed->framesFed;
        if (++feed->frameInLine >= line.frames)
        {
            ++feed->lineIndex;
            feed->frameInLine = 0;
        }
    }
    // Passes control to the hook that was installed before the feed. Without one, or when the feed
    // is already gone, the input manager is called directly so that the frame's input is still
    // processed.
    if (feed != nullptr && feed->previousFrameStart != nullptr)
        feed->previousFrameStart();
    else if (input != nullptr)
        input->ProcessFrameStart();
    if (feed == nullptr || input == nullptr)
        return;
    if (fedLine != 0)
        ReportAxes(*feed, *input, fedLine);
    // True on the frame that used up the last line. If that frame was consumed by
    // StepInputFeedWhilePaused, the summary is left to FeedShutdown.
    if (fedLine != 0 && feed->lineIndex == feed->script.lines.size() && !feed->summaryPrinted)
        PrintSummary(*feed);
}

void FeedShutdown()
{
    void (*previous)() = nullptr;
    if (s_Feed != nullptr)
    {
        // Copied first because StopInputFeed destroys the state that holds it. The summary needs
        // that state as well, so it is also printed before the stop.
        previous = s_Feed->previousShutdown;
        if (!s_Feed->summaryPrinted)
            PrintSummary(*s_Feed);
    }
    StopInputFeed();
    if (previous != nullptr)
        previous();
}
} // namespace

// Compares each field whatever the kind, and the numbers exactly, without a tolerance.
bool InputFeedChange::operator==(const InputFeedChange& other) const
{
    return kind == other.kind && key == other.key && joystick == other.joystick && axis == other.axis &&
           values[0] == other.values[0] && values[1] == other.values[1] && text == other.text &&
           receiver == other.receiver && method == other.method;
}

// Held frames are counted, so two plain lines of one frame and one with "hold 30" give 32.
int64_t InputFeedScript::FrameCount() const
{
    int64_t frames = 0;
    for (const InputFeedLine& line : lines)
        frames += line.frames;
    return frames;
}

// Never fails as a whole: a bad line is reported, counted in skippedLines and left out together
// with its frames, which moves the following lines forward in time. sourceName is used for the
// messages only.
InputFeedScript ParseInputFeed(std::string_view text, std::string_view sourceName)
{
    InputFeedScript script;
    int lineNumber = 0;
    size_t position = 0;
    while (position < text.size())
    {
        const size_t end = text.find('\n', position);
        const std::string_view rawLine = text.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position);
        position = end == std::string_view::npos ? text.size() : end + 1;
        // Counted before comments are passed over, so the number matches what an editor shows.
        ++lineNumber;
        const std::string_view content = Trim(rawLine);
        // A comment takes no time, while an empty line goes on to become a line without changes
        // and is fed like the others. Removing an empty line therefore shifts the rest of the
        // script.
        if (!content.empty() && content.front() == '#')
            continue;
        InputFeedLine line;
        line.lineNumber = lineNumber;
        std::string why;
        bool sawHold = false;
        // Refused because messages are later handed on as C strings, which would end at the NUL.
        if (content.find('\0') != std::string_view::npos)
            why = "a NUL character";
        size_t start = 0;
        // The comparison includes the end on purpose. In "tap a |" the bar is the last character,
        // start then equals the size, and the empty item after it is reported as an error instead
        // of being ignored.
        while (why.empty() && !content.empty() && start <= content.size())
        {
            const size_t bar = content.find('|', start);
            const std::string_view item = content.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
            why = ParseChange(item, line, sawHold);
            if (bar == std::string_view::npos)
                break;
            start = bar + 1;
        }
        if (!why.empty())
        {
            ++script.skippedLines;
            ORVEL_ERROR("Input file '%.*s' line %d: %s; the line is skipped", static_cast<int>(sourceName.size()),
                        sourceName.data(), lineNumber, why.c_str());
            continue;
        }
        script.lines.push_back(std::move(line));
    }
    return script;
}

// Writes a line in the syntax ParseInputFeed reads. The input changes come first, then platform,
// gesture and hold, so a line that mixed them may come back in another order.
std::string FormatInputFeedLine(const InputFeedLine& line)
{
    std::string text;
    auto add = [&text](const std::string& item) { text += (text.empty() ? "" : " | ") + item; };
    for (const InputFeedChange& change : line.changes)
    {
        switch (change.kind)
        {
        case InputFeedChange::kKeyDown: add("down " + KeyToString(change.key)); break;
        case InputFeedChange::kKeyUp: add("up " + KeyToString(change.key)); break;
        case InputFeedChange::kKeyTap: add("tap " + KeyToString(change.key)); break;
        case InputFeedChange::kMousePosition:
            add("mouse " + FormatInputFeedNumber(change.values[0]) + " " + FormatInputFeedNumber(change.values[1]));
            break;
        case InputFeedChange::kWheel: add("wheel " + FormatInputFeedNumber(change.values[0])); break;
        case InputFeedChange::kJoystick:
            add(FormatString("joy %d %d ", change.joystick, change.axis) + FormatInputFeedNumber(change.values[0]));
            break;
        case InputFeedChange::kText: add("text " + change.text); break;
        case InputFeedChange::kMessage:
            // Quotes are needed only for a space in the name; without them the parser would take
            // the second word as the method.
            add("message " + (change.receiver.find(' ') != std::string::npos ? "\"" + change.receiver + "\"" : change.receiver) + " " +
                change.method + (change.text.empty() ? "" : " " + change.text));
            break;
        }
    }
    for (const PlatformFeedChange& change : line.platformChanges)
        add(FormatPlatformFeedChange(change));
    for (const GestureFeedChange& change : line.gestureChanges)
        add(FormatGestureFeedChange(change));
    if (line.frames != 1)
        add(FormatString("hold %d", line.frames));
    return text;
}

// Applies the line's changes in their written order, then the platform and the gesture changes. It
// does not look at line.frames; the caller must make sure it runs once per line.
void ApplyInputFeedLine(const InputFeedLine& line, InputManager& input)
{
    // A line that moves a finger has its pointer events from the touches' emulated mouse.
    const bool pointerFromTouches = std::any_of(line.platformChanges.begin(), line.platformChanges.end(),
                                                [](const PlatformFeedChange& change) { return change.kind == PlatformFeedChange::kTouch; });
    for (const InputFeedChange& change : line.changes)
    {
        // Called before the switch, while the input manager still holds the state from before this
        // change.
        QueueInputFeedGUIEvents(change, input, pointerFromTouches);
        switch (change.kind)
        {
        case InputFeedChange::kKeyDown: input.SetKeyState(change.key, true); break;
        case InputFeedChange::kKeyUp: input.SetKeyState(change.key, false); break;
        case InputFeedChange::kKeyTap:
            // Press and release both happen before the frame's input is processed, so the key is
            // not left held.
            input.SetKeyState(change.key, true);
            input.SetKeyState(change.key, false);
            break;
        case InputFeedChange::kMousePosition:
            // The delta must be taken before the position is overwritten. It adds up over several
            // moves: from X 0, "mouse 10 0 | mouse 15 0" gives 10 + 5 = 15.
            input.m_MouseDelta[0] += change.values[0] - input.m_MousePosition[0];
            input.m_MouseDelta[1] += change.values[1] - input.m_MousePosition[1];
            input.m_MousePosition[0] = change.values[0];
            input.m_MousePosition[1] = change.values[1];
            break;
        // The third delta component carries the wheel and is added to, so two wheel changes on one
        // line sum up.
        case InputFeedChange::kWheel: input.m_MouseDelta[2] += change.values[0]; break;
        case InputFeedChange::kJoystick: input.SetJoystickPosition(change.joystick, change.axis, change.values[0]); break;
        case InputFeedChange::kText: input.m_InputString += change.text; break;
        case InputFeedChange::kMessage: OrvelSendMessage(change.receiver.c_str(), change.method.c_str(), change.text.c_str()); break;
        }
    }
    ApplyPlatformFeedChanges(line);
    ApplyGestureFeedChanges(line);
}

bool ReadInputFeedFile(const std::string& path, std::string& outText, std::string& outError)
{
    // The path as given: a relative one is the user's, from the working folder (the engine's file
    // calls would take it as the data folder's).
    outError.clear();
    return ReadRegularFile(path, kInputFeedMaxFileBytes, outText, &outError) == RegularFileReadStatus::kRead;
}

void StartInputFeedWithText(const std::string& path, std::string_view text)
{
    // Must come before the hooks are read. With an old feed still installed, FeedFrameStart would
    // be saved as its own predecessor and would call itself without end.
    StopInputFeed();
    auto feed = std::make_unique<FeedState>();
    feed->path = path;
    feed->script = ParseInputFeed(text, path);
    PlayerLoopServices& loop = GetPlayerLoopServices();
    feed->previousFrameStart = loop.inputProcessFrameStart;
    loop.inputProcessFrameStart = &FeedFrameStart;
    PlayerEngineServices& engine = GetPlayerEngineServices();
    feed->previousShutdown = engine.inputShutdown;
    engine.inputShutdown = &FeedShutdown;
    PrintToConsoleAbout(kConsoleTopicInput, "Input feed: %s: %d lines, %lld frames (%d skipped)\n", path.c_str(),
                   static_cast<int>(feed->script.lines.size()), static_cast<long long>(feed->script.FrameCount()),
                   feed->script.skippedLines);
    s_Feed = std::move(feed);
}

bool StartInputFeed(const std::string& path)
{
    // An earlier feed ends even if the new file turns out to be unreadable, so after a false
    // result no feed is running.
    StopInputFeed();
    std::string text;
    std::string error;
    const RegularFileReadStatus status = ReadRegularFile(path, kInputFeedMaxFileBytes, text, &error);
    if (status == RegularFileReadStatus::kTooLarge)
    {
        ORVEL_ERROR("Input file '%s' is larger than %lld bytes; no input is fed", path.c_str(),
                    static_cast<long long>(kInputFeedMaxFileBytes));
        return false;
    }
    if (status != RegularFileReadStatus::kRead)
    {
        ORVEL_ERROR("Input file '%s' could not be read; no input is fed (%s)", path.c_str(), error.c_str());
        return false;
    }
    StartInputFeedWithText(path, text);
    return true;
}

// Uses up one frame of the script without running the input processing. Only the gesture changes
// of a line starting here are applied; its other changes are not made up for later, because
// frameInLine has moved past 0. Returns false when there is no feed or nothing is left of it.
bool StepInputFeedWhilePaused()
{
    FeedState* feed = s_Feed.get();
    if (feed == nullptr || feed->lineIndex >= feed->script.lines.size())
        return false;
    const InputFeedLine& line = feed->script.lines[feed->lineIndex];
    if (feed->frameInLine == 0)
        ApplyGestureFeedChanges(line);
    ++feed->framesFed;
    if (++feed->frameInLine >= line.frames)
    {
        ++feed->lineIndex;
        feed->frameInLine = 0;
    }
    return true;
}

bool InputFeedHasFramesLeft()
{
    return s_Feed != nullptr && s_Feed->lineIndex < s_Feed->script.lines.size();
}

// May be called with no feed running; the gesture feed is ended even then. No summary is printed
// here, so FeedShutdown prints it before calling this.
void StopInputFeed()
{
    EndGestureFeed();
    if (s_Feed == nullptr)
        return;
    PlayerLoopServices& loop = GetPlayerLoopServices();
    // The old hook is put back only while ours is still the installed one. If other code has
    // replaced it since, that replacement stays.
    if (loop.inputProcessFrameStart == &FeedFrameStart)
        loop.inputProcessFrameStart = s_Feed->previousFrameStart;
    PlayerEngineServices& engine = GetPlayerEngineServices();
    if (engine.inputShutdown == &FeedShutdown)
        engine.inputShutdown = s_Feed->previousShutdown;
    s_Feed.reset();
}
