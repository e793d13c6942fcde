#pragma once
// The particles' registration with the services below them (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone
// right after the class cleanup callbacks:
// - MeshParticleEmitterAccess: the mesh filter reaches a mesh emitter's mesh;
// - PlayerLoopServices::updateLegacyParticleEmitters: the legacy emitters' frame step.

void RegisterParticleServices();
void UnregisterParticleServices();
