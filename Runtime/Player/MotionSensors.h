#pragma once
// Motion sensors, location and heading: the stored values through which the input manager and
// the scripts see how the device moves. Accelerometer samples are collected between frames (the
// samples of the current input frame only, under the input mutex, since a real accelerometer
// delivers them on a thread of its own); gyroscope and device-motion readings are taken once per
// frame (UpdateMotionSensors); location and heading keep their last reading.
//
// Every vector that depends on how the device is held is turned into the content orientation of
// the engine view (1 portrait, 2 upside down, 3 landscape left, 4 landscape right), so that up on
// the screen is up in the values.
//
// The readings come from a MotionSensorProvider. Without one (no device motion) every reading is
// zero and the attitude the identity. The shell's null provider holds what the scripted input
// file last set.
//
// Main thread, except AddAccelerationEvent and the acceleration getters, which lock.

#include <cstdint>

#include "Runtime/Services/MotionOrientationSource.h"
#include "Runtime/Services/MotionSensorProvider.h"

struct MotionVector3
{
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
};

struct MotionQuaternion
{
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    float w = 1.0F;
};

struct AccelerationEvent
{
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    float timeDelta = 0.0F; // seconds since the previous sample, 0 for the first
};


int GetMotionContentOrientation();

// Vectors into the content orientation: 2 (-x, -y, z), 3 (-y, x, z), 4 (y, -x, z), others as
// they are.
MotionVector3 OrientVector(int orientation, MotionVector3 v);
// The attitude times the orientation's correction on the right (none for 1 and other values).
MotionQuaternion OrientAttitude(int orientation, MotionQuaternion attitude);
// fmod(h + 360 + k, 360), k -180 for 2, -270 for 3, -90 for 4, 0 otherwise.
float OrientHeading(int orientation, float heading);

// --- Acceleration ---
// One sample already turned into the content orientation. The first sample of a new input frame
// empties the events first.
void AddAccelerationEvent(float x, float y, float z, double timestamp);
void ResetAccelerationEvents();
int GetAccelerationEventCount();
// The index-th sample of this input frame; a zero event for an index out of range.
AccelerationEvent GetAccelerationEvent(int index);
MotionVector3 GetAcceleration();

// --- Gyroscope and device motion (the provider: Runtime/Services/MotionSensorProvider.h) ---
void StopMotionSensors();
bool IsAccelerometerStarted();
// Once per frame before the player loop.
void UpdateMotionSensors();

struct MotionReadings
{
    MotionVector3 rotationRate;
    MotionVector3 rotationRateUnbiased;
    MotionVector3 gravity;
    MotionVector3 userAcceleration;
    MotionQuaternion attitude;
};
const MotionReadings& GetMotionReadings();

// --- Location and heading ---
enum LocationServiceStatus : int32_t
{
    kLocationStopped = 0,
    kLocationRunning = 2,
    kLocationFailed = 3,
};

struct LocationReading
{
    double timestamp = 0.0; // seconds since 1970
    float latitude = 0.0F;
    float longitude = 0.0F;
    float altitude = 0.0F;
    float horizontalAccuracy = 0.0F;
    float verticalAccuracy = 0.0F;
};

struct HeadingReading
{
    float magneticHeading = 0.0F; // degrees
    float trueHeading = 0.0F;
    MotionVector3 raw;
    double timestamp = 0.0;
};

// The location service's answers.
void OnLocationUpdated(const LocationReading& location);
void OnHeadingUpdated(float magneticHeading, float trueHeading, MotionVector3 raw, double timestamp);
void OnLocationFailed();
int GetLocationStatus();
int GetHeadingStatus();
const LocationReading& GetLastLocation();
const HeadingReading& GetLastHeading();
// Everything above back to its start (the player's shut-down and the tests).
void ResetMotionState();
