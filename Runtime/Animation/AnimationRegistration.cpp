/*
 * Forwards both registration calls to the legacy animation module's install and remove functions.
 */
#include "Runtime/Animation/AnimationRegistration.h"

#include "Runtime/Animation/Animation.h"

void RegisterAnimationServices() { InstallLegacyAnimationServices(); }

void UnregisterAnimationServices() { RemoveLegacyAnimationServices(); }
