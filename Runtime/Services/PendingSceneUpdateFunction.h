#pragma once
// SetPendingSceneUpdateFunction: held and called by orvel_rendering (RenderManager.cpp);
// docs/upcalls.md lists who fills it and when.

// The renderer components' pending scene updates (set by their class set-up; null clears it).
void SetPendingSceneUpdateFunction(void (*function)());
