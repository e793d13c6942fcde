#pragma once
// SetPendingSceneUpdateFunction: held and called by orvel_rendering (RenderManager.cpp);
// docs/upcalls.md lists who fills it and when.

// The renderer components' pending scene updates (set by the meshes' registration,
// MeshRegistration.h; null clears it).
void SetPendingSceneUpdateFunction(void (*function)());
