#pragma once
// The internal calls of the managed ParticleSystem: its length, particle count, emission switch,
// emission rate and start speed, the particles read out as 84-byte records, play, stop and emit;
// the trail renderer's two widths; and the player's own: the particles written back, pause, clear, whether it is alive or playing,
// and its clock.
// Every body first waits for the systems' update jobs (ParticleSystem::SyncJobs), so that a
// script sees a settled system.

#include "Runtime/Mono/MonoRuntime.h"

ScriptingInternalCallTable GetParticleSystemInternalCalls();
