/*
 * Pairs the animator's two registrations behind one install call and one removal call, which
 * undoes them in reverse order.
 */
#include "Runtime/Animator/AnimatorRegistration.h"

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/TarvokAnimation.h"

void RegisterAnimatorServices()
{
    InstallAnimatorModuleSteps();
    RegisterTarvokAnimation();
}

void UnregisterAnimatorServices()
{
    UnregisterTarvokAnimation();
    RemoveAnimatorModuleSteps();
}
