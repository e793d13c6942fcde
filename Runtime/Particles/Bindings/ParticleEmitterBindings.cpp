#include "Runtime/Particles/Bindings/ParticleEmitterBindings.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Particles/ParticleEmitter.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
ParticleEmitter& EmitterOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<ParticleEmitter>(self); }

void ParticleEmitter_set_emit(MonoObject* self, MonoBoolean value) { EmitterOrRaise(self).SetEmit(value != 0); }
float ParticleEmitter_get_minEmission(MonoObject* self) { return EmitterOrRaise(self).GetMinEmission(); }
float ParticleEmitter_get_maxEmission(MonoObject* self) { return EmitterOrRaise(self).GetMaxEmission(); }
int ParticleEmitter_get_particleCount(MonoObject* self) { return EmitterOrRaise(self).GetParticleCount(); }

// A new Particle[] of the live particles in the managed form (degrees, float colour): the
// Particle struct of the module that defines the emitter's managed class (the engine module),
// else the scripting manager's.
MonoArray* ParticleEmitter_get_particles(MonoObject* self)
{
    ParticleEmitter& emitter = EmitterOrRaise(self);
    MonoClass* particleClass =
        mono_class_from_name(mono_class_get_image(mono_object_get_class(self)), "OrvelEngine", "Particle");
    ScriptingClass* klass = particleClass != nullptr ? FromMonoClass(particleClass) : GetEngineClass("Particle");
    if (klass == nullptr)
        return nullptr;
    const int count = emitter.GetParticleCount();
    ScriptingArrayPtr array = ScriptingArrayNew(klass, count);
    if (array == nullptr)
        return nullptr;
    if (count > 0)
        emitter.ReadParticles(static_cast<ManagedLegacyParticle*>(ScriptingArrayElementAddress(
                                  array, 0, static_cast<int>(sizeof(ManagedLegacyParticle)))),
                              0, count);
    return reinterpret_cast<MonoArray*>(array);
}

// Emits from where the emitter is now (its cached position refreshed first), up to the cap.
void ParticleEmitter_Emit2(MonoObject* self, int count) { EmitterOrRaise(self).Emit(count); }

#define EMITTER_CALL(name) {"OrvelEngine.ParticleEmitter::" #name, reinterpret_cast<const void*>(&ParticleEmitter_##name)}
const ScriptingInternalCall kParticleEmitterInternalCalls[] = {
    EMITTER_CALL(set_emit),      EMITTER_CALL(get_minEmission),   EMITTER_CALL(get_maxEmission),
    EMITTER_CALL(get_particles), EMITTER_CALL(get_particleCount), EMITTER_CALL(Emit2),
};
#undef EMITTER_CALL
} // namespace

ScriptingInternalCallTable GetParticleEmitterInternalCalls()
{
    return {kParticleEmitterInternalCalls,
            static_cast<int>(sizeof(kParticleEmitterInternalCalls) / sizeof(kParticleEmitterInternalCalls[0]))};
}
