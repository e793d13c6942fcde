#pragma once
// The particles' registration with the services below them (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone
// right after the class cleanup callbacks:
// - MeshParticleEmitterAccess: the mesh filter reaches a mesh emitter's mesh;
// - PlayerLoopServices::updateLegacyParticleEmitters: the legacy emitters' frame step;
// - PlayerLoopServices::beginParticleSystemUpdate and endParticleSystemUpdate: the particle
//   systems' frame update, started after the scripts' updates and finished after the late ones.

void RegisterParticleServices();
void UnregisterParticleServices();
