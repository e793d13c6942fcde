#pragma once
// The animator's registration with the services below it (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone
// right after the class cleanup callbacks:
// - ModuleCallbackTable: the four animator steps (animatorFixedWrite, animatorFrameWrite,
//   animatorFrameUpdate, animatorFixedUpdate), which run the manager's passes once the Animator
//   class init has made it;
// - IAnimation: the TarvokAnimation holder, through which skinned renderers take their bone
//   matrices from the animator that drives them.

void RegisterAnimatorServices();
void UnregisterAnimatorServices();
