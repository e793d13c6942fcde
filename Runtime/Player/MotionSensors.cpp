/*
 * Collects accelerometer samples and turns gyroscope, device-motion and heading values into the
 * content orientation for the getters to hand out. Samples arrive through AddAccelerationEvent,
 * possibly on another thread, so they live in their own state behind a mutex; the other values are
 * plain statics without a lock. UpdateMotionSensors polls the provider set by StartMotionSensors
 * and replaces the stored readings as a whole, while location and heading are pushed in by their
 * callbacks. ResetMotionState puts the stored values back to their defaults but keeps the
 * orientation source.
 */
#include "Runtime/Player/MotionSensors.h"

#include <cmath>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Player/TouchInput.h"

namespace
{
struct AccelerationState
{
    // Held for every access to the fields below, since samples may be written on one thread while
    // the getters read on another.
    Mutex mutex;
    std::vector<AccelerationEvent> events;
    MotionVector3 last;
    double lastTimestamp = 0.0;
    // Outlives the per-frame reset together with lastTimestamp, so the first sample of a frame
    // still gets its delta from the last one of an earlier frame.
    bool haveSample = false;
    uint32_t filledFrame = 0;
};

AccelerationState& AccelerationStore()
{
    static AccelerationState s_State;
    return s_State;
}

int (*s_OrientationSource)() = nullptr;
MotionSensorProvider* s_Provider = nullptr;
bool s_AccelerometerStarted = false;
MotionReadings s_Readings;
int s_LocationStatus = kLocationStopped;
int s_HeadingStatus = kLocationStopped;
LocationReading s_Location;
HeadingReading s_Heading;

// The caller must hold the mutex. The timing fields stay as they are; only ResetMotionState clears
// them.
void ResetAccelerationStoreLocked(AccelerationState& state)
{
    state.events.clear();
    state.last = MotionVector3();
}

// Hamilton product a * b with w as the scalar part. Swapping the arguments changes the result,
// because quaternion products do not commute.
MotionQuaternion MultiplyQuaternions(const MotionQuaternion& a, const MotionQuaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
} // namespace

void SetMotionOrientationSource(int (*contentOrientation)()) { s_OrientationSource = contentOrientation; }

int GetMotionContentOrientation() { return s_OrientationSource != nullptr ? s_OrientationSource() : 1; }

MotionVector3 OrientVector(int orientation, MotionVector3 v)
{
    switch (orientation)
    {
    case 2: return {-v.x, -v.y, v.z};
    case 3: return {-v.y, v.x, v.z};
    case 4: return {v.y, -v.x, v.z};
    default: return v;
    }
}

MotionQuaternion OrientAttitude(int orientation, MotionQuaternion attitude)
{
    constexpr float kHalfRoot = 0.70710677F;
    switch (orientation)
    {
    case 2: return MultiplyQuaternions(attitude, {0.0F, 0.0F, 1.0F, 0.0F});
    // A quarter turn about z, so the half-angle sine and cosine both have magnitude 0.7071. The
    // identity attitude comes out as (0, 0, 0.7071, -0.7071).
    case 3: return MultiplyQuaternions(attitude, {0.0F, 0.0F, kHalfRoot, -kHalfRoot});
    case 4: return MultiplyQuaternions(attitude, {0.0F, 0.0F, -kHalfRoot, -kHalfRoot});
    default: return attitude;
    }
}

float OrientHeading(int orientation, float heading)
{
    const float k = orientation == 2 ? -180.0F : orientation == 3 ? -270.0F : orientation == 4 ? -90.0F : 0.0F;
    // The added 360 keeps the sum positive for headings from 0 up, as fmod takes the sign of its
    // first argument. Heading 10 in orientation 3 gives 10 + 360 - 270 = 100; heading 350 in
    // orientation 4 gives 620, which wraps to 260.
    return std::fmod(heading + 360.0F + k, 360.0F);
}

void AddAccelerationEvent(float x, float y, float z, double timestamp)
{
    AccelerationState& state = AccelerationStore();
    Mutex::AutoLock lock(state.mutex);
    const uint32_t frame = GetInputFrameCounter();
    if (frame != state.filledFrame)
        ResetAccelerationStoreLocked(state);
    AccelerationEvent event;
    event.x = x;
    event.y = y;
    event.z = z;
    // Subtracted as doubles and narrowed afterwards, so that a large timestamp does not swallow a
    // small step. Samples at 100.00 and 100.02 give about 0.02.
    event.timeDelta = state.haveSample ? static_cast<float>(timestamp - state.lastTimestamp) : 0.0F;
    state.events.push_back(event);
    state.last = {x, y, z};
    state.lastTimestamp = timestamp;
    state.haveSample = true;
    state.filledFrame = frame;
}

void ResetAccelerationEvents()
{
    AccelerationState& state = AccelerationStore();
    Mutex::AutoLock lock(state.mutex);
    ResetAccelerationStoreLocked(state);
}

int GetAccelerationEventCount()
{
    AccelerationState& state = AccelerationStore();
    Mutex::AutoLock lock(state.mutex);
    return static_cast<int>(state.events.size());
}

AccelerationEvent GetAccelerationEvent(int index)
{
    AccelerationState& state = AccelerationStore();
    Mutex::AutoLock lock(state.mutex);
    // Count and fetch lock separately, so the events may have been emptied between the two calls;
    // a stale index then ends here. The result is a copy, because a reference would outlive the
    // lock.
    if (index < 0 || index >= static_cast<int>(state.events.size()))
        return AccelerationEvent();
    return state.events[static_cast<size_t>(index)];
}

MotionVector3 GetAcceleration()
{
    AccelerationState& state = AccelerationStore();
    Mutex::AutoLock lock(state.mutex);
    return state.last;
}

void StartMotionSensors(MotionSensorProvider* provider, int accelerometerFrequency)
{
    // Not owned: the provider must stay alive until StopMotionSensors, as each update calls it. It
    // is kept even when the accelerometer does not start, so gyroscope and device motion are still
    // polled.
    s_Provider = provider;
    s_AccelerometerStarted = provider != nullptr && provider->IsAccelerometerAvailable() && accelerometerFrequency >= 1;
}

void StopMotionSensors()
{
    s_Provider = nullptr;
    s_AccelerometerStarted = false;
}

bool IsAccelerometerStarted() { return s_AccelerometerStarted; }

MotionSensorProvider* GetMotionSensorProvider() { return s_Provider; }

void UpdateMotionSensors()
{
    // Starts from the defaults, so without a provider the next update replaces the previous
    // readings with zeros and the identity.
    MotionReadings readings;
    if (s_Provider != nullptr)
    {
        const int orientation = GetMotionContentOrientation();
        MotionVector3 rate;
        if (!s_Provider->ReadGyroscope(rate))
            rate = MotionVector3();
        MotionQuaternion attitude;
        MotionVector3 unbiased;
        MotionVector3 user;
        MotionVector3 gravity;
        if (!s_Provider->ReadDeviceMotion(attitude, unbiased, user, gravity))
        {
            // All four outputs are reset after a failed read, so that no partly written value gets
            // through.
            attitude = MotionQuaternion();
            unbiased = user = gravity = MotionVector3();
        }
        readings.rotationRate = OrientVector(orientation, rate);
        readings.rotationRateUnbiased = OrientVector(orientation, unbiased);
        readings.userAcceleration = OrientVector(orientation, user);
        readings.gravity = OrientVector(orientation, gravity);
        readings.attitude = OrientAttitude(orientation, attitude);
    }
    s_Readings = readings;
}

const MotionReadings& GetMotionReadings() { return s_Readings; }

void OnLocationUpdated(const LocationReading& location)
{
    s_LocationStatus = kLocationRunning;
    s_Location = location;
}

void OnHeadingUpdated(float magneticHeading, float trueHeading, MotionVector3 raw, double timestamp)
{
    s_HeadingStatus = kLocationRunning;
    // The orientation of this moment is used; a later change leaves the stored heading as it is
    // until the next update.
    const int orientation = GetMotionContentOrientation();
    s_Heading.raw = OrientVector(orientation, raw);
    s_Heading.magneticHeading = OrientHeading(orientation, magneticHeading);
    s_Heading.trueHeading = OrientHeading(orientation, trueHeading);
    s_Heading.timestamp = timestamp;
}

void OnLocationFailed()
{
    s_LocationStatus = kLocationFailed;
    s_HeadingStatus = kLocationFailed;
}

int GetLocationStatus() { return s_LocationStatus; }
int GetHeadingStatus() { return s_HeadingStatus; }
const LocationReading& GetLastLocation() { return s_Location; }
const HeadingReading& GetLastHeading() { return s_Heading; }

void ResetMotionState()
{
    {
        AccelerationState& state = AccelerationStore();
        Mutex::AutoLock lock(state.mutex);
        ResetAccelerationStoreLocked(state);
        // With no earlier sample on record, the next one gets a timeDelta of 0 instead of the span
        // since before the reset.
        state.haveSample = false;
        state.lastTimestamp = 0.0;
        state.filledFrame = 0;
    }
    StopMotionSensors();
    s_Readings = MotionReadings();
    s_LocationStatus = s_HeadingStatus = kLocationStopped;
    s_Location = LocationReading();
    s_Heading = HeadingReading();
}
