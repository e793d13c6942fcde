#pragma once
// TimeManager (class id 5, a global manager in context slot 7): the engine's time.
//
// Three time records are kept: the per-frame game time (advanced once per frame by Update, scaled
// by the time scale and capped at the maximum allowed step), the fixed-step time (advanced in
// equal steps by StepFixedTime, which the player loop calls until it returns false) and the
// active time, a copy of the fixed-step record while a fixed step runs and of the per-frame record
// otherwise. Everything else in the engine reads the active time.
//
// Scale products are computed in single precision and then added to the double times, so that
// equal frames give exactly equal steps; the build must not use fast-math.
//
// Stored form after the global-manager part: "Fixed Timestep", "Maximum Allowed Timestep",
// "m_TimeScale" (floats). A loaded fixed step is kept in [0.0001, 10] and the maximum step at
// least one fixed step (see CheckConsistency).
//
// The clock is GetTimeSinceStartup; tests replace it with SetTimeSinceStartupFunction.
//
// Main thread only.

#include "Runtime/Objects/Scene/GameManager.h"

// --- The engine clock ---
// Seconds of the monotonic clock since the first call (or the value of the function that tests
// put in its place).
double GetTimeSinceStartup();
using TimeSinceStartupFunction = double (*)();
// Replaces the clock (null restores the monotonic clock); returns the function that was in place
// (null for the monotonic clock).
TimeSinceStartupFunction SetTimeSinceStartupFunction(TimeSinceStartupFunction function);

// One time record.
struct TimeHolder
{
    double curFrameTime = 0.0;
    double lastFrameTime = 0.0;
    float deltaTime = 0.0F;
    float smoothDeltaTime = 0.0F;
    float smoothingWeight = 0.0F;
    float invDeltaTime = 0.0F;
};

// 1 / deltaTime when deltaTime > 0.00001, else 1.
float CalcInvDeltaTime(float deltaTime);

class TimeManager : public GlobalGameManager
{
public:
    // RegisterClass registers GlobalGameManager first when needed, then class 5.
    // RegisterClassID, the registration stub: class 5 with its register callback only.
    DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)

    static constexpr float kDefaultFixedTimestep = 0.02F;
    static constexpr float kDefaultMaximumTimestep = 1.0F / 3.0F;
    static constexpr float kMinFixedTimestep = 0.0001F;
    static constexpr float kMaxFixedTimestep = 10.0F;
    static constexpr float kMaxTimeScale = 100.0F;

    // Resets the time (ResetTime) with the defaults above.
    TimeManager(MemoryLabel label, ObjectCreationMode mode);
    // Forgets itself in GetTimeManager's cache.
    ~TimeManager() override;

    DECLARE_OBJECT_SERIALIZE()

    // Runs the consistency check (the loader does not), then derives the fixed record's inverse
    // and smoothed step from the fixed step.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Fixed step into [0.0001, 10] (a non-finite one becomes 0.02), the maximum step at least one
    // fixed step (a non-finite one becomes 1/3), a time scale outside [0, 100] or NaN becomes 1.
    void CheckConsistency() override;

    // --- Per frame (the player loop) ---
    // Advances the frame counters and the per-frame game time by the clock (see the .cpp).
    void Update();
    // One fixed step when the fixed time is at least a step behind the game time (and always the
    // first after a reset): true while steps remain, with the active time being the fixed time;
    // false when none remains, with the active time back to the per-frame time.
    bool StepFixedTime();

    // --- Control ---
    // All times to 0, the frame counters to 0, the clock origins to now; the next Update holds time
    // still and the next StepFixedTime runs a step at time 0.
    void ResetTime();
    // Sets the game time to t (the delta is the change) and moves the clock origin to match.
    void SetTime(double t);
    // Stores a scale in [0, 100]; anything else (NaN too) is reported and the scale is kept.
    void SetTimeScale(float scale);
    float GetTimeScale() const { return m_TimeScale; }
    // The next Update advances by exactly 0.02 x the time scale (after a pause).
    void SetFirstFrameAfterPause() { m_FirstFrameAfterPause = true; }
    // A level was loaded: the level-load origin becomes now, and the next frame is held and then
    // advanced by 0.02 x the time scale.
    void OnLevelLoaded();

    // --- Reading ---
    // The active record: the game time (fixed time inside a fixed step) and its delta.
    const TimeHolder& GetActiveTime() const { return m_ActiveTime; }
    double GetCurTime() const { return m_ActiveTime.curFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.invDeltaTime; }
    // Time since the last level load (active time + level-load offset).
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.curFrameTime + m_LevelLoadOffset; }
    double GetLevelLoadOffset() const { return m_LevelLoadOffset; }
    const TimeHolder& GetDynamicTime() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTime() const { return m_FixedTime; }
    // Clock time since the last reset.
    double GetRealtime() const;
    // Real time between the last two updates, unscaled.
    double GetRealDeltaTime() const { return m_RealDeltaTime; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    bool IsInFixedTimeStep() const { return m_IsInFixedTimeStep; }

    // --- Stored settings ---
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    // Takes effect at once; the same bounds as a loaded value.
    void SetFixedDeltaTime(float fixedStep);
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    // Never less than the fixed step.
    void SetMaximumDeltaTime(float maximumStep);

    // --- Capture ---
    // With a rate above 0 each frame advances the game time by exactly 1 / rate (times the time
    // scale) whatever the clock says, so that a recording or a test sees the same game time at each
    // frame however slowly the frames are drawn; 0 follows the clock. Not stored; a negative rate
    // counts as 0.
    void SetCaptureFramerate(int framesPerSecond) { m_CaptureFramerate = framesPerSecond > 0 ? framesPerSecond : 0; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }

private:
    // The per-frame record's delta, inverse and smoothing after its times changed.
    void UpdateDynamicDelta(float deltaTime);

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset = true;
    bool m_FirstFrameAfterPause = false;
    bool m_FirstFixedFrameAfterReset = true;
    int m_FrameCount = 0;
    int m_RenderFrameCount = 0;
    int m_CaptureFramerate = 0;
    double m_ZeroTime = 0.0;
    double m_RealZeroTime = 0.0;
    double m_LevelLoadOffset = 0.0;
    double m_LastRealTime = 0.0;
    double m_RealDeltaTime = 0.0;
    bool m_IsInFixedTimeStep = false;
    float m_TimeScale = 1.0F;
    float m_MaximumTimestep = kDefaultMaximumTimestep;
};

// The time manager of context slot 7, or null while the slot is empty.
TimeManager* GetTimeManager();
