#pragma once
// StartMotionSensors (a MotionSensorProvider): held and called by orvel_player (MotionSensors.cpp
// (UpdateMotionSensors)); docs/upcalls.md lists who fills it and when.

struct MotionQuaternion;
struct MotionVector3;

// What a device reports. Each read answers false when the sensor is missing.
class MotionSensorProvider
{
public:
    virtual ~MotionSensorProvider() = default;
    virtual bool IsAccelerometerAvailable() const = 0;
    // The rotation rate of the gyroscope, radians per second.
    virtual bool ReadGyroscope(MotionVector3& outRotationRate) const = 0;
    // Device motion: attitude, unbiased rotation rate, user acceleration, gravity.
    virtual bool ReadDeviceMotion(MotionQuaternion& outAttitude, MotionVector3& outRotationRate,
                                  MotionVector3& outUserAcceleration, MotionVector3& outGravity) const = 0;
};

// The provider (not owned; null: none) and the accelerometer frequency of the player settings.
// The accelerometer counts as started when the provider has one and the frequency is at least 1.
void StartMotionSensors(MotionSensorProvider* provider, int accelerometerFrequency);
MotionSensorProvider* GetMotionSensorProvider();
