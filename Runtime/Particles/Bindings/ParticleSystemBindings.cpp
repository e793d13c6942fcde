/*
 * Connects the managed ParticleSystem and two TrailRenderer setters to native code through one
 * table of names and functions, which the runtime binds. A particle system call turns the managed
 * wrapper into its native system, waits for running update jobs, and only then reads or changes
 * the system. Particle arrays cross the border as ScriptParticle records, copied in one block
 * after the null and length checks. The trail setters resolve their own wrapper and write the
 * field directly.
 */
#include "Runtime/Particles/Bindings/ParticleSystemBindings.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/TrailRenderer.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
ParticleSystem& SyncedSystemOrRaise(MonoObject* self)
{
    // Resolved before the wait, so a call on a destroyed system raises at once and touches no job.
    ParticleSystem& system = ScriptingObjectToObjectOrRaise<ParticleSystem>(self);
    // The wait takes no system as argument, so it is not tied to the one being called. Without it
    // a getter could read values an update job is still writing, and a setter could change them
    // under the job.
    ParticleSystem::SyncJobs();
    return system;
}

float ParticleSystem_get_duration(MonoObject* self) { return SyncedSystemOrRaise(self).GetLengthInSec(); }

int ParticleSystem_get_particleCount(MonoObject* self)
{
    // The native count is unsigned; the managed property is an int.
    return static_cast<int>(SyncedSystemOrRaise(self).GetParticleCount());
}

void ParticleSystem_set_enableEmission(MonoObject* self, uint32_t flag)
{
    // The flag comes in as 32 bits and goes through ScriptingBoolArgument, unlike the one-byte
    // MonoBoolean of Internal_Simulate, which is compared with 0.
    SyncedSystemOrRaise(self).SetEnableEmission(ScriptingBoolArgument(flag));
}

void ParticleSystem_set_emissionRate(MonoObject* self, float rate) { SyncedSystemOrRaise(self).SetEmissionRate(rate); }

void ParticleSystem_set_startSpeed(MonoObject* self, float speed) { SyncedSystemOrRaise(self).SetStartSpeed(speed); }

// Copies the first particles into the array, as many as both hold; the count copied.
int ParticleSystem_GetParticles(MonoObject* self, MonoArray* particles)
{
    ParticleSystem& system = SyncedSystemOrRaise(self);
    // Must come before the length is read, because that read does no check of its own.
    CheckNullPtrOrRaise(particles);
    const int length = ScriptingArrayLengthUnchecked(particles);
    // Ten records and three particles give 3; two records and five particles give 2. Records past
    // the count are left as the script passed them.
    const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(length), system.GetParticleCount()));
    // An empty array has no element 0, so its address is taken only when something is copied.
    if (count > 0)
        system.GetParticles().CopyToScriptParticles(
            static_cast<ScriptParticle*>(ScriptingArrayElementAddress(particles, 0, sizeof(ScriptParticle))),
            static_cast<size_t>(count));
    return count;
}

// Replaces the live particles by the first size records of the array, at most the system's
// maximum. A size beyond the array is refused, as is a negative one.
void ParticleSystem_SetParticles(MonoObject* self, MonoArray* particles, int size)
{
    ParticleSystem& system = SyncedSystemOrRaise(self);
    CheckNullPtrOrRaise(particles);
    const int length = ScriptingArrayLengthUnchecked(particles);
    // Checked before the system is touched, so a refused call leaves the live particles as they
    // were. The raise does not return.
    if (size < 0 || size > length)
        RaiseArgumentException("SetParticles: size %d is outside the array of %d particles", size, length);
    // A negative maximum counts as 0, and size is already known not to be negative, so the
    // conversion to size_t below cannot wrap. With size 2 and a maximum of 1, one record is kept.
    const int count = std::min(size, std::max(0, system.GetInitialModule().maxNumParticles));
    // Unlike the read, this runs for a count of 0 too: replacing the particles by no records has
    // to drop the live ones.
    system.GetParticles().CopyFromScriptParticles(
        count > 0 ? static_cast<const ScriptParticle*>(ScriptingArrayElementAddress(particles, 0, sizeof(ScriptParticle))) : nullptr,
        static_cast<size_t>(count));
}

// Playing, or still holding particles.
MonoBoolean ParticleSystem_Internal_IsAlive(MonoObject* self)
{
    ParticleSystem& system = SyncedSystemOrRaise(self);
    // A paused or stopped system stays alive until its last particle is gone.
    return system.IsPlaying() || system.GetParticleCount() > 0 ? 1 : 0;
}

MonoBoolean ParticleSystem_get_isPlaying(MonoObject* self) { return SyncedSystemOrRaise(self).IsPlaying() ? 1 : 0; }
float ParticleSystem_get_time(MonoObject* self) { return SyncedSystemOrRaise(self).GetTime(); }
void ParticleSystem_Internal_Pause(MonoObject* self) { SyncedSystemOrRaise(self).Pause(); }
void ParticleSystem_Internal_Clear(MonoObject* self) { SyncedSystemOrRaise(self).Clear(); }

void ParticleSystem_Internal_Play(MonoObject* self) { SyncedSystemOrRaise(self).Play(true); }

void ParticleSystem_Internal_Stop(MonoObject* self) { SyncedSystemOrRaise(self).Stop(); }

// The managed bool is one byte. The system ends paused (ParticleSystem::Simulate).
void ParticleSystem_Internal_Simulate(MonoObject* self, float t, MonoBoolean restart)
{
    SyncedSystemOrRaise(self).Simulate(t, restart != 0);
}

// Nothing for a count of 0 or less.
void ParticleSystem_INTERNAL_CALL_Emit(MonoObject* self, int count) { SyncedSystemOrRaise(self).Emit(count); }

// The trail's widths are stored as they come; nothing else is updated.
void TrailRenderer_set_startWidth(MonoObject* self, float width) { ScriptingObjectToObjectOrRaise<TrailRenderer>(self).m_StartWidth = width; }
void TrailRenderer_set_endWidth(MonoObject* self, float width) { ScriptingObjectToObjectOrRaise<TrailRenderer>(self).m_EndWidth = width; }

// The cast drops the signature, so the compiler cannot compare a function with its managed
// declaration. Parameter types, their order and the return type have to be kept in step by hand.
template <class Function> const void* ParticleCall(Function* function) { return reinterpret_cast<const void*>(function); }

// Each name must match the managed class and method exactly, since the binding goes by this string
// alone.
const ScriptingInternalCall kParticleSystemInternalCalls[] = {
    {"OrvelEngine.ParticleSystem::get_duration", ParticleCall(&ParticleSystem_get_duration)},
    {"OrvelEngine.ParticleSystem::get_particleCount", ParticleCall(&ParticleSystem_get_particleCount)},
    {"OrvelEngine.ParticleSystem::set_enableEmission", ParticleCall(&ParticleSystem_set_enableEmission)},
    {"OrvelEngine.ParticleSystem::set_emissionRate", ParticleCall(&ParticleSystem_set_emissionRate)},
    {"OrvelEngine.ParticleSystem::set_startSpeed", ParticleCall(&ParticleSystem_set_startSpeed)},
    {"OrvelEngine.ParticleSystem::GetParticles", ParticleCall(&ParticleSystem_GetParticles)},
    {"OrvelEngine.ParticleSystem::Internal_Play", ParticleCall(&ParticleSystem_Internal_Play)},
    {"OrvelEngine.ParticleSystem::Internal_Stop", ParticleCall(&ParticleSystem_Internal_Stop)},
    {"OrvelEngine.ParticleSystem::INTERNAL_CALL_Emit", ParticleCall(&ParticleSystem_INTERNAL_CALL_Emit)},
    // The player's own, beyond the managed API's list.
    {"OrvelEngine.ParticleSystem::SetParticles", ParticleCall(&ParticleSystem_SetParticles)},
    {"OrvelEngine.ParticleSystem::Internal_IsAlive", ParticleCall(&ParticleSystem_Internal_IsAlive)},
    {"OrvelEngine.ParticleSystem::get_isPlaying", ParticleCall(&ParticleSystem_get_isPlaying)},
    {"OrvelEngine.ParticleSystem::get_time", ParticleCall(&ParticleSystem_get_time)},
    {"OrvelEngine.ParticleSystem::Internal_Pause", ParticleCall(&ParticleSystem_Internal_Pause)},
    {"OrvelEngine.ParticleSystem::Internal_Clear", ParticleCall(&ParticleSystem_Internal_Clear)},
    {"OrvelEngine.ParticleSystem::Internal_Simulate", ParticleCall(&ParticleSystem_Internal_Simulate)},
    {"OrvelEngine.TrailRenderer::set_startWidth", ParticleCall(&TrailRenderer_set_startWidth)},
    {"OrvelEngine.TrailRenderer::set_endWidth", ParticleCall(&TrailRenderer_set_endWidth)},
};
} // namespace

ScriptingInternalCallTable GetParticleSystemInternalCalls()
{
    // The pointer stays valid because the array has static storage, and the count follows its
    // size, so a new row needs no other change.
    return {kParticleSystemInternalCalls,
            static_cast<int>(sizeof(kParticleSystemInternalCalls) / sizeof(kParticleSystemInternalCalls[0]))};
}
