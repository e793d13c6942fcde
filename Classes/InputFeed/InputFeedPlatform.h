#pragma once
// The input feed's lines for the device's own inputs: touches, motion sensors and notification
// payloads. Like the other changes of a line they are made in order, at the frame the line feeds:
//
//   touch F PHASE X Y   finger F (1 to 64) on the engine view at (X, Y) points from the top-left
//                       corner; PHASE is began, moved, stationary, ended or cancelled. A finger's
//                       previous location is where the file last put it.
//   sensor accel X Y Z  an accelerometer sample (g, the device's axes; turned to the content
//                       orientation as the device's handler does)
//   sensor gyro X Y Z   the gyroscope's rotation rate from then on (radians per second)
//   sensor gravity X Y Z / sensor user X Y Z / sensor attitude X Y Z W
//                       device motion from then on (gravity, user acceleration, attitude)
//   sensor heading MAGNETIC TRUE    a compass heading in degrees
//   sensor location LATITUDE LONGITUDE ALTITUDE
//   push JSON           a remote notification's payload (a JSON dictionary, no '|' in it)
//
// An unknown sensor, a bad phase or number or a finger out of range makes the line unparsable: it
// is reported with its line number and skipped, as the feed does for its other lines.
//
// The sensors' values live in the feed's sensor provider (GetInputFeedSensors), the device-less
// stand-in for a motion manager that the shell starts the motion sensors with.

#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Player/MotionSensors.h"

struct InputFeedLine;

struct PlatformFeedChange
{
    enum Kind : int
    {
        kTouch,
        kSensor,
        kPush,
    };
    Kind kind = kTouch;
    int finger = 0;      // kTouch: 1 to 64
    int phase = 0;       // kTouch: the touch phase
    std::string name;    // kSensor: accel, gyro, gravity, user, attitude, heading, location
    float values[4] = {};
    std::string text;    // kPush: the JSON text

    bool operator==(const PlatformFeedChange& other) const;
};

inline constexpr int kInputFeedMaxFinger = 64;

// Whether the verb is one of these lines'.
bool IsPlatformFeedVerb(std::string_view verb);
// Parses one change whose verb IsPlatformFeedVerb into line.platformChanges; an empty result
// means it parsed, otherwise the reason it did not. item is the change's whole text.
std::string ParsePlatformFeedChange(const std::vector<std::string_view>& words, std::string_view item, InputFeedLine& line);
// The change's text as the parser reads it back.
std::string FormatPlatformFeedChange(const PlatformFeedChange& change);
// Makes the line's platform changes.
void ApplyPlatformFeedChanges(const InputFeedLine& line);

// The feed's sensor provider: what the file's sensor lines last set (zeros and the identity
// attitude at first); its accelerometer is available.
class InputFeedSensors : public MotionSensorProvider
{
public:
    bool IsAccelerometerAvailable() const override { return true; }
    bool ReadGyroscope(MotionVector3& outRotationRate) const override;
    bool ReadDeviceMotion(MotionQuaternion& outAttitude, MotionVector3& outRotationRate, MotionVector3& outUserAcceleration,
                          MotionVector3& outGravity) const override;

    MotionVector3 rotationRate;
    MotionVector3 gravity;
    MotionVector3 userAcceleration;
    MotionQuaternion attitude;
    bool haveDeviceMotion = false;
};
InputFeedSensors& GetInputFeedSensors();

// What the feed's platform lines have fed so far, for the run's summary.
struct PlatformFeedCounts
{
    int touchesBegan = 0;
    int accelerationSamples = 0;
    float peakAcceleration = 0.0F; // the greatest length of a sample
    int pushes = 0;
};
const PlatformFeedCounts& GetPlatformFeedCounts();
// Forgets the fingers, the sensors' values and the counts.
void ResetPlatformFeed();
