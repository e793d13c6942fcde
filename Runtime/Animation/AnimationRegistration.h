#pragma once
// Legacy animation's registration with the services below it (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone
// right after the class cleanup callbacks:
// - ModuleCallbackTable: legacyAnimationStep and legacyAnimationUnusedStep, the manager's update
//   of its lists once the Animation class init has made it;
// - IAnimationStateNetworkProvider: the exchange of a component's states with a network peer.

void RegisterAnimationServices();
void UnregisterAnimationServices();
