#pragma once
// One frame's script work in the player loop's order, for the test programs that drive script
// behaviours frame by hand: the frame-start delayed calls, the fixed steps (FixedUpdate and the
// fixed-rate calls), Update, the per-frame calls, LateUpdate, the per-frame calls again and the
// end-of-frame calls. The caller advances its clock and runs the time manager's Update first.
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

inline void RunScriptFrameSteps(TimeManager& time)
{
    RunDelayedCalls(kRunStartupFrame);
    while (time.StepFixedTime())
    {
        GetFixedBehaviourManager().Update();
        RunDelayedCalls(kRunFixedFrameRate);
    }
    GetBehaviourManager().Update();
    RunDelayedCalls(kRunDynamicFrameRate);
    GetLateBehaviourManager().Update();
    RunDelayedCalls(kRunDynamicFrameRate);
    RunDelayedCalls(kEndOfFrame);
}
