#include "Runtime/Player/Behaviours/TimeManager.h"

#include <time.h>

#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{

// A frame shorter than this advances time by this much (scaled), so that a delta never is 0.
constexpr float kMinimumFrameStep = 0.00001F;
// After a pause or a level load the first frame advances by this much (scaled).
constexpr float kFrameStepAfterPause = 0.02F;

TimeSinceStartupFunction s_ClockFunction = nullptr;

double MonotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double MonotonicSinceFirstCall()
{
    static const double s_Start = MonotonicSeconds();
    return MonotonicSeconds() - s_Start;
}

// One step of the exponential smoothing of the delta: the weight tends to 1, so the first deltas
// after a reset count fully and later ones by 0.2.
void SmoothDelta(TimeHolder& holder)
{
    holder.smoothingWeight = holder.smoothingWeight * 0.8F + 0.2F;
    const float w = 0.2F / holder.smoothingWeight;
    holder.smoothDeltaTime = w * holder.deltaTime + (1.0F - w) * holder.smoothDeltaTime;
}

float BoundFixedTimestep(float step)
{
    if (!std::isfinite(step))
        return TimeManager::kDefaultFixedTimestep;
    if (step < TimeManager::kMinFixedTimestep)
        return TimeManager::kMinFixedTimestep;
    if (step > TimeManager::kMaxFixedTimestep)
        return TimeManager::kMaxFixedTimestep;
    return step;
}

bool IsTimeScaleInRange(float scale) { return scale >= 0.0F && scale <= TimeManager::kMaxTimeScale; }
} // namespace

double GetTimeSinceStartup()
{
    return s_ClockFunction != nullptr ? s_ClockFunction() : MonotonicSinceFirstCall();
}

TimeSinceStartupFunction SetTimeSinceStartupFunction(TimeSinceStartupFunction function)
{
    const TimeSinceStartupFunction previous = s_ClockFunction;
    s_ClockFunction = function;
    return previous;
}

float CalcInvDeltaTime(float deltaTime) { return deltaTime > 0.00001F ? 1.0F / deltaTime : 1.0F; }

namespace
{
// The slot's manager found last. Only a live manager is kept (its destructor forgets itself), so
// an address that another object takes later is never taken for it.
TimeManager* s_CachedTimeManager = nullptr;
} // namespace

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    ResetTime();
}

TimeManager::~TimeManager()
{
    if (s_CachedTimeManager == this)
        s_CachedTimeManager = nullptr;
}

template <class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Nothing here is a reference.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep", kMetaSimpleEditor);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kMetaSimpleEditor);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kMetaSimpleEditor);
}

IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

void TimeManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The player's loader never runs the consistency check, and a fixed step of 0 or NaN read
    // from a damaged file would make every frame run endless fixed steps.
    CheckConsistency();
    m_FixedTime.invDeltaTime = 1.0F / m_FixedTime.deltaTime;
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_FixedTime.deltaTime = BoundFixedTimestep(m_FixedTime.deltaTime);
    if (!std::isfinite(m_MaximumTimestep))
        m_MaximumTimestep = kDefaultMaximumTimestep;
    if (m_MaximumTimestep < m_FixedTime.deltaTime)
        m_MaximumTimestep = m_FixedTime.deltaTime;
    if (!IsTimeScaleInRange(m_TimeScale))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "TimeManager: the stored time scale is out of range (0 to 100); 1 is used.");
        m_TimeScale = 1.0F;
    }
}

void TimeManager::UpdateDynamicDelta(float deltaTime)
{
    m_DynamicTime.deltaTime = deltaTime;
    m_DynamicTime.invDeltaTime = CalcInvDeltaTime(deltaTime);
    SmoothDelta(m_DynamicTime);
}

void TimeManager::SetTime(double t)
{
    m_DynamicTime.lastFrameTime = m_DynamicTime.curFrameTime;
    m_DynamicTime.curFrameTime = t;
    UpdateDynamicDelta(static_cast<float>(t - m_DynamicTime.lastFrameTime));
    m_ActiveTime = m_DynamicTime;
    // Game time continues from t on the clock.
    m_ZeroTime = GetTimeSinceStartup() - m_DynamicTime.curFrameTime;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;

    // Time stands still in the first frame after a reset.
    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }

    const double cur = m_DynamicTime.curFrameTime;

    // The first frame after a pause (or a level load) takes one nominal step, not the time the
    // pause lasted.
    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        SetTime(cur + static_cast<double>(kFrameStepAfterPause * m_TimeScale));
        m_ActiveTime.smoothingWeight = 0.0F;
        m_DynamicTime.smoothingWeight = 0.0F;
        return;
    }

    const double clock = GetTimeSinceStartup();
    const double realTime = clock - m_RealZeroTime;
    m_RealDeltaTime = realTime - m_LastRealTime;
    m_LastRealTime = realTime;

    if (m_CaptureFramerate > 0)
    {
        // A captured frame: one step of the capture rate, the clock's origin following.
        SetTime(cur + static_cast<double>(1.0F / static_cast<float>(m_CaptureFramerate) * m_TimeScale));
        return;
    }

    const double gameTime = clock - m_ZeroTime;
    const double delta = gameTime - cur;
    if (delta > static_cast<double>(m_MaximumTimestep))
    {
        // A stall: advance by the cap and let the rest go.
        SetTime(cur + static_cast<double>(m_MaximumTimestep * m_TimeScale));
    }
    else if (delta < static_cast<double>(kMinimumFrameStep))
    {
        SetTime(cur + static_cast<double>(kMinimumFrameStep * m_TimeScale));
    }
    else if (std::fabs(m_TimeScale - 1.0F) < 0.000001F)
    {
        // Unscaled: follow the clock without moving the origin, so no rounding accumulates.
        m_DynamicTime.lastFrameTime = cur;
        m_DynamicTime.curFrameTime = gameTime;
        UpdateDynamicDelta(static_cast<float>(delta));
        m_ActiveTime = m_DynamicTime;
    }
    else
    {
        SetTime(cur + static_cast<double>(static_cast<float>(delta) * m_TimeScale));
    }
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.curFrameTime + static_cast<double>(m_FixedTime.deltaTime);
    if (next > m_DynamicTime.curFrameTime)
    {
        if (!m_FirstFixedFrameAfterReset)
        {
            m_ActiveTime = m_DynamicTime;
            m_IsInFixedTimeStep = false;
            return false;
        }
        // The first step after a reset runs at fixed time 0, whatever the game time.
        m_FixedTime.lastFrameTime = m_FixedTime.curFrameTime;
    }
    else
    {
        m_FixedTime.lastFrameTime = m_FixedTime.curFrameTime;
        if (!m_FirstFixedFrameAfterReset)
            m_FixedTime.curFrameTime = next;
    }
    m_ActiveTime = m_FixedTime;
    m_IsInFixedTimeStep = true;
    m_FirstFixedFrameAfterReset = false;
    return true;
}

void TimeManager::ResetTime()
{
    m_DynamicTime.curFrameTime = 0.0;
    m_DynamicTime.lastFrameTime = 0.0;
    m_DynamicTime.smoothDeltaTime = 0.0F;
    m_DynamicTime.deltaTime = 0.02F;
    m_DynamicTime.invDeltaTime = 50.0F;
    m_DynamicTime.smoothingWeight = 0.0F;

    m_FixedTime.curFrameTime = 0.0;
    m_FixedTime.lastFrameTime = 0.0;
    m_FixedTime.invDeltaTime = 1.0F / m_FixedTime.deltaTime;

    m_ActiveTime = m_DynamicTime;

    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    const double clock = GetTimeSinceStartup();
    m_ZeroTime = clock;
    m_RealZeroTime = clock;
    m_LevelLoadOffset = 0.0;
    m_LastRealTime = 0.0;
    m_RealDeltaTime = 0.0;
}

void TimeManager::SetTimeScale(float scale)
{
    // Written so that a NaN fails the test too.
    if (IsTimeScaleInRange(scale))
        m_TimeScale = scale;
    else
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Time.timeScale is out of range. Needs to be between 0 and 100.");
}

double TimeManager::GetRealtime() const { return GetTimeSinceStartup() - m_RealZeroTime; }

void TimeManager::OnLevelLoaded()
{
    m_LevelLoadOffset = -m_DynamicTime.curFrameTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
}

void TimeManager::SetFixedDeltaTime(float fixedStep)
{
    m_FixedTime.deltaTime = BoundFixedTimestep(fixedStep);
    m_FixedTime.invDeltaTime = 1.0F / m_FixedTime.deltaTime;
    if (m_MaximumTimestep < m_FixedTime.deltaTime)
        m_MaximumTimestep = m_FixedTime.deltaTime;
}

void TimeManager::SetMaximumDeltaTime(float maximumStep)
{
    m_MaximumTimestep = std::isfinite(maximumStep) ? maximumStep : kDefaultMaximumTimestep;
    if (m_MaximumTimestep < m_FixedTime.deltaTime)
        m_MaximumTimestep = m_FixedTime.deltaTime;
}

void TimeManager::RegisterClass()
{
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(TimeManager),
                              &ProduceObjectOfClass<TimeManager>, false);
}

void TimeManager::RegisterClassID() { RegisterClassCallbacks(kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr); }

TimeManager* GetTimeManager()
{
    // Asked for by every queued delayed call and every pass: the slot is read each time (it may
    // be emptied or refilled), the type test runs only when it holds another object than last.
    GameManager* slot = GetManagerFromContext(ManagerContext::kTimeManager);
    if (slot != nullptr && slot == s_CachedTimeManager)
        return s_CachedTimeManager;
    // By type, not by class id: test programs may hold a stand-in under the same id.
    auto* manager = dynamic_cast<TimeManager*>(slot);
    if (manager != nullptr)
        s_CachedTimeManager = manager;
    return manager;
}
