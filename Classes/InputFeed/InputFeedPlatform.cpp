/*
 * Parses, formats and applies the input feed's touch, sensor and push changes. The parser appends
 * each valid change to its line, and applying the line later walks them in order, handing touches
 * to the touch input, sensor samples to the motion and location code or to a stored sensor object,
 * and payloads to the notification inbox. Finger positions and run counts live in one
 * function-local state that lasts from line to line until it is reset, because a touch event needs
 * the finger's previous position and the other fingers still down.
 */
#include "Classes/InputFeed/InputFeedPlatform.h"

#include <charconv>
#include <cmath>
#include <map>

#include "Classes/InputFeed/InputFeed.h"
#include "Classes/Notifications/NotificationInbox.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/TouchInput.h"

namespace
{
// A name's index is the phase number stored in a change and compared with kTouchBegan, kTouchEnded
// and kTouchCancelled, so the order here has to agree with those constants.
const char* const kPhaseNames[] = {"began", "moved", "stationary", "ended", "cancelled"};

struct SensorShape
{
    const char* name;
    int count;
};
// The number count drives both parsing and formatting. A sensor added here also needs a branch in
// FeedSensor, which picks its action by the same name.
const SensorShape kSensors[] = {{"accel", 3},    {"gyro", 3},    {"gravity", 3},  {"user", 3},
                                {"attitude", 4}, {"heading", 2}, {"location", 3}};

// What is remembered of a finger between its touch changes; the entry stays in the map after the
// finger lifts, with down set to false.
struct FeedFinger
{
    float location[2] = {};
    bool down = false;
};

struct PlatformFeedState
{
    std::map<int, FeedFinger> fingers;
    PlatformFeedCounts counts;
};

PlatformFeedState& PlatformFeed()
{
    static PlatformFeedState s_PlatformFeed;
    return s_PlatformFeed;
}

void FeedTouch(const PlatformFeedChange& change)
{
    PlatformFeedState& feed = PlatformFeed();
    FeedFinger& finger = feed.fingers[change.finger];
    PlatformTouch touch;
    touch.identity = change.finger;
    touch.view = 0;
    touch.phase = change.phase;
    // A new touch starts with no movement, even if the same finger number was used elsewhere
    // before. After "touch 1 began 10 20", "touch 1 moved 15 20" reports previous (10, 20) and
    // location (15, 20). The stored location is overwritten just below, so it has to be read
    // first.
    touch.previousLocation[0] = change.phase == kTouchBegan ? change.values[0] : finger.location[0];
    touch.previousLocation[1] = change.phase == kTouchBegan ? change.values[1] : finger.location[1];
    touch.location[0] = finger.location[0] = change.values[0];
    touch.location[1] = finger.location[1] = change.values[1];
    touch.timestamp = GetTimeSinceStartup();
    touch.tapCount = 1;
    if (change.phase == kTouchBegan)
        ++feed.counts.touchesBegan;
    finger.down = change.phase != kTouchEnded && change.phase != kTouchCancelled;
    // The event knows every finger the file holds down, and this one.
    std::vector<intptr_t> all;
    // A finger that ends or is cancelled is no longer down, so it is matched by number to stay in
    // its own last event. With 1 and 2 down, lifting 1 still passes {1, 2}; the next event of 2
    // passes {2}.
    for (const auto& [number, state] : feed.fingers)
        if (state.down || number == change.finger)
            all.push_back(number);
    UpdateTouches(&touch, 1, all.data(), static_cast<int>(all.size()));
}

void FeedSensor(const PlatformFeedChange& change)
{
    PlatformFeedState& feed = PlatformFeed();
    InputFeedSensors& sensors = GetInputFeedSensors();
    const float* v = change.values;
    if (change.name == "accel")
    {
        if (!IsAccelerometerStarted())
            return; // no accelerometer running: the sample is not delivered
        // The sample is turned to the content's orientation before delivery, while the peak below
        // is measured on the file's own numbers: 0 3 4 gives 5.
        const MotionVector3 oriented = OrientVector(GetMotionContentOrientation(), {v[0], v[1], v[2]});
        AddAccelerationEvent(oriented.x, oriented.y, oriented.z, GetTimeSinceStartup());
        ++feed.counts.accelerationSamples;
        feed.counts.peakAcceleration = std::max(feed.counts.peakAcceleration, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    }
    else if (change.name == "gyro")
        sensors.rotationRate = {v[0], v[1], v[2]};
    else if (change.name == "gravity")
    {
        sensors.gravity = {v[0], v[1], v[2]};
        // Gravity, user acceleration and attitude each make device motion readable; a gyro sample
        // alone does not, though its rate is part of that reading.
        sensors.haveDeviceMotion = true;
    }
    else if (change.name == "user")
    {
        sensors.userAcceleration = {v[0], v[1], v[2]};
        sensors.haveDeviceMotion = true;
    }
    else if (change.name == "attitude")
    {
        sensors.attitude = {v[0], v[1], v[2], v[3]};
        sensors.haveDeviceMotion = true;
    }
    else if (change.name == "heading")
        OnHeadingUpdated(v[0], v[1], MotionVector3(), GetTimeSinceStartup());
    else if (change.name == "location")
    {
        LocationReading location;
        location.latitude = v[0];
        location.longitude = v[1];
        location.altitude = v[2];
        OnLocationUpdated(location);
    }
}
} // namespace

bool PlatformFeedChange::operator==(const PlatformFeedChange& other) const
{
    // Numbers are compared exactly, so a change equals its formatted and reparsed self only
    // because FormatInputFeedNumber writes exact text.
    return kind == other.kind && finger == other.finger && phase == other.phase && name == other.name &&
           values[0] == other.values[0] && values[1] == other.values[1] && values[2] == other.values[2] &&
           values[3] == other.values[3] && text == other.text;
}

bool IsPlatformFeedVerb(std::string_view verb) { return verb == "touch" || verb == "sensor" || verb == "push"; }

// Returns an empty string on success, otherwise the reason. The change is built locally and
// appended only at the end, so a rejected one leaves the line as it was. words must hold at least
// the verb.
std::string ParsePlatformFeedChange(const std::vector<std::string_view>& words, std::string_view item, InputFeedLine& line)
{
    PlatformFeedChange change;
    const std::string_view verb = words[0];
    if (verb == "touch")
    {
        int finger = 0;
        // With no finger word, a ready-made error stands in for the parse, so words[1] is not
        // read.
        const auto [end, error] = words.size() > 1 ? std::from_chars(words[1].data(), words[1].data() + words[1].size(), finger)
                                                   : std::from_chars_result {nullptr, std::errc::invalid_argument};
        int phase = -1;
        for (int i = 0; words.size() == 5 && i < 5; ++i)
            if (words[2] == kPhaseNames[i])
                phase = i;
        // The word count is tested first, which guards the indexing after it. Comparing end with
        // the word's end refuses trailing characters, such as "3x".
        if (words.size() != 5 || error != std::errc() || end != words[1].data() + words[1].size() || finger < 1 ||
            finger > kInputFeedMaxFinger || phase < 0 || !ParseInputFeedNumber(words[3], change.values[0]) ||
            !ParseInputFeedNumber(words[4], change.values[1]))
            return FormatString("'touch' takes a finger from 1 to %d, a phase (began, moved, stationary, ended, cancelled) "
                                "and X Y",
                                kInputFeedMaxFinger);
        change.kind = PlatformFeedChange::kTouch;
        change.finger = finger;
        change.phase = phase;
    }
    else if (verb == "sensor")
    {
        if (words.size() < 2)
            return "'sensor' needs a sensor name";
        const SensorShape* shape = nullptr;
        for (const SensorShape& sensor : kSensors)
            if (words[1] == sensor.name)
                shape = &sensor;
        // The name is printed with an explicit length, since a string_view need not end in a null,
        // and is cut to 40 characters.
        if (shape == nullptr)
            return FormatString("unknown sensor '%.*s' (accel, gyro, gravity, user, attitude, heading, location)",
                                static_cast<int>(std::min<size_t>(words[1].size(), 40)), words[1].data());
        // The verb and the sensor name make up the 2: "sensor attitude" with its four numbers has
        // to be six words.
        bool numbers = static_cast<int>(words.size()) == 2 + shape->count;
        for (int i = 0; numbers && i < shape->count; ++i)
            numbers = ParseInputFeedNumber(words[static_cast<size_t>(2 + i)], change.values[i]);
        if (!numbers)
            return FormatString("'sensor %s' takes %d numbers", shape->name, shape->count);
        change.kind = PlatformFeedChange::kSensor;
        change.name = shape->name;
    }
    else
    {
        // The payload is cut from the raw item instead of being joined from words, so spacing
        // inside the JSON is kept; only blanks around it are trimmed.
        const size_t at = item.find("push");
        std::string_view json = item.substr(at + 4);
        while (!json.empty() && (json.front() == ' ' || json.front() == '\t'))
            json.remove_prefix(1);
        while (!json.empty() && (json.back() == ' ' || json.back() == '\t' || json.back() == '\r'))
            json.remove_suffix(1);
        if (json.empty())
            return "'push' needs a JSON payload";
        change.kind = PlatformFeedChange::kPush;
        change.text = std::string(json);
    }
    line.platformChanges.push_back(change);
    return std::string();
}

std::string FormatPlatformFeedChange(const PlatformFeedChange& change)
{
    switch (change.kind)
    {
    case PlatformFeedChange::kTouch:
        // The phase indexes kPhaseNames unchecked, so it has to be 0 to 4, as the parser leaves
        // it.
        return FormatString("touch %d %s ", change.finger, kPhaseNames[change.phase]) + FormatInputFeedNumber(change.values[0]) + " " +
               FormatInputFeedNumber(change.values[1]);
    case PlatformFeedChange::kSensor:
    {
        std::string text = "sensor " + change.name;
        for (const SensorShape& sensor : kSensors)
            if (change.name == sensor.name)
                for (int i = 0; i < sensor.count; ++i)
                    text += " " + FormatInputFeedNumber(change.values[i]);
        return text;
    }
    case PlatformFeedChange::kPush: return "push " + change.text;
    }
    return std::string();
}

void ApplyPlatformFeedChanges(const InputFeedLine& line)
{
    for (const PlatformFeedChange& change : line.platformChanges)
    {
        switch (change.kind)
        {
        case PlatformFeedChange::kTouch: FeedTouch(change); break;
        case PlatformFeedChange::kSensor: FeedSensor(change); break;
        case PlatformFeedChange::kPush:
            // Only payloads the inbox reports as taken are counted.
            if (GetNotificationInbox().OnRemoteNotificationText(change.text))
                ++PlatformFeed().counts.pushes;
            break;
        }
    }
}

// Succeeds even before any gyro line, giving whatever rate is stored.
bool InputFeedSensors::ReadGyroscope(MotionVector3& outRotationRate) const
{
    outRotationRate = rotationRate;
    return true;
}

bool InputFeedSensors::ReadDeviceMotion(MotionQuaternion& outAttitude, MotionVector3& outRotationRate,
                                        MotionVector3& outUserAcceleration, MotionVector3& outGravity) const
{
    // The outputs are left untouched until a gravity, user or attitude sample has arrived.
    if (!haveDeviceMotion)
        return false;
    outAttitude = attitude;
    outRotationRate = rotationRate;
    outUserAcceleration = userAcceleration;
    outGravity = gravity;
    return true;
}

InputFeedSensors& GetInputFeedSensors()
{
    static InputFeedSensors s_Sensors;
    return s_Sensors;
}

// The reference is to the live counts, so values read through it change as the feed runs and after
// a reset.
const PlatformFeedCounts& GetPlatformFeedCounts() { return PlatformFeed().counts; }

// Forgets fingers, counts and sensor samples together. Both objects are assigned over in place, so
// references to them stay valid; no touch is sent for a finger still down.
void ResetPlatformFeed()
{
    PlatformFeed() = PlatformFeedState();
    GetInputFeedSensors() = InputFeedSensors();
}
