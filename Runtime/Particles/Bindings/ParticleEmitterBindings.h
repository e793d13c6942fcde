#pragma once
// The script side of the legacy particle emitter: the internal calls behind the managed
// ParticleEmitter's emission switch, emission range, particles and Emit
// (Managed/Engine/ParticleEmitter.cs). The shell adds the table with AddInternalCallTable before
// the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetParticleEmitterInternalCalls();
