/*
 * Answers the managed time properties by asking the time manager, and gathers the answering
 * functions in a static table that one getter hands out for registration. The functions keep no
 * state: each call fetches the manager again, so it works with whichever manager exists at that
 * moment.
 */
#include "Runtime/Player/Bindings/TimeBindings.h"

#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
// The active record's time is a double; scripts see a float.
float Time_get_time()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetActiveTime().curFrameTime) : 0.0F;
}

float Time_get_deltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetActiveTime().deltaTime : 0.0F;
}

void Time_set_timeScale(float scale)
{
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(scale);
}

float Time_get_realtimeSinceStartup()
{
    const TimeManager* time = GetTimeManager();
    // Narrowing to float costs precision as the clock grows: at 262144 seconds (about three days)
    // neighbouring floats are 1/32 second apart.
    return time != nullptr ? static_cast<float>(time->GetRealtime()) : 0.0F;
}

template <class Function>
const void* TimeEntry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

const ScriptingInternalCall kTimeInternalCalls[] = {
    {"OrvelEngine.Time::get_time", TimeEntry(&Time_get_time)},
    {"OrvelEngine.Time::get_deltaTime", TimeEntry(&Time_get_deltaTime)},
    {"OrvelEngine.Time::set_timeScale", TimeEntry(&Time_set_timeScale)},
    {"OrvelEngine.Time::get_realtimeSinceStartup", TimeEntry(&Time_get_realtimeSinceStartup)},
};
} // namespace

ScriptingInternalCallTable GetTimeInternalCalls()
{
    // The count comes from the array itself, so a new row needs no change here.
    return {kTimeInternalCalls, static_cast<int>(sizeof(kTimeInternalCalls) / sizeof(kTimeInternalCalls[0]))};
}
