/*
 * Collects the systems that the sub-emitter references name and, in each step, lets the birth
 * sub-emitters emit around living particles. Update works from the snapshots in state.subEmitters
 * and needs one accumulator array per birth snapshot, which ParticleSystem::PreUpdate sets up
 * beforehand.
 */
#include "Runtime/Particles/ParticleSubModule.h"

#include <algorithm>

#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleSystem.h"

int SubModule::GetSubEmitters(ParticleSystem* out[kSubEmitterKindCount * kMaxSubEmittersPerKind]) const
{
    const PPtr<ParticleSystem>* refs[] = {&subEmitterBirth,     &subEmitterBirth1, &subEmitterCollision,
                                          &subEmitterCollision1, &subEmitterDeath,  &subEmitterDeath1};
    int count = 0;
    for (const PPtr<ParticleSystem>* ref : refs)
        if (ParticleSystem* system = ref->Get())
            out[count++] = system;
    return count;
}

int SubModule::GetSubEmittersOfKind(int kind, ParticleSystem* out[kMaxSubEmittersPerKind]) const
{
    const PPtr<ParticleSystem>* refs[kSubEmitterKindCount][kMaxSubEmittersPerKind] = {
        {&subEmitterBirth, &subEmitterBirth1}, {&subEmitterCollision, &subEmitterCollision1}, {&subEmitterDeath, &subEmitterDeath1}};
    // Checked before kind is used as an index.
    if (kind < 0 || kind >= kSubEmitterKindCount)
        return 0;
    int count = 0;
    for (const PPtr<ParticleSystem>* ref : refs[kind])
        if (ParticleSystem* system = ref->Get())
            out[count++] = system;
    return count;
}

int SubModule::GetSubEmittersCount(int kind) const
{
    ParticleSystem* systems[kMaxSubEmittersPerKind];
    return GetSubEmittersOfKind(kind, systems);
}

void SubModule::Update(ParticleSystem& parent, ParticleSystemState& state, ParticleBuffer& ps, size_t from, size_t to, float dt) const
{
    const std::vector<SubEmitterSnapshot>& births = state.subEmitters[kSubEmitterBirth];
    const int accumulators = ps.GetNumEmitAccumulators();
    // The index m names both the snapshot and its accumulator array, so the loop ends with the
    // shorter of the two.
    for (size_t m = 0; m < births.size() && static_cast<int>(m) < accumulators; ++m)
    {
        const SubEmitterSnapshot& snapshot = births[m];
        for (size_t k = from; k < to && k < ps.GetCount(); ++k)
        {
            const float age = ps.startLifetime[k] - ps.lifetime[k];
            // The time since the sub-emitter's delay ran out, at the start of this step.
            const float t = std::max(age - dt, 0.0f) - snapshot.startDelay;
            // With a delay of 1, a cycle of 2 and a step of 0.1, a particle aged 1.5 has t = 0.4
            // and emits; from t = 2 on it no longer does.
            if (t < 0.0f || t >= snapshot.cycleLength)
                continue;
            EmissionState emission;
            // The fraction of a particle left over is kept per parent particle; without it low
            // rates would never add up to a whole one.
            emission.carry = ps.emitAccumulator[m][k];
            parent.EmitFromSubEmitter(emission, snapshot, kSubEmitterBirth, static_cast<int>(m), ps, k, t, dt);
            ps.emitAccumulator[m][k] = emission.carry;
        }
    }
}
