#pragma once
// SubModule: the sub-emitters of a particle system: for each of three events, a particle's birth,
// its collision and its death, up to two other particle systems that emit particles where the
// event happened. A birth sub-emitter emits around each living particle for as long as its own
// cycle runs (after its start delay); collision and death sub-emitters emit their bursts and rate
// of a tiny interval once per event.
//
// The parent never touches a sub-emitter from its job: it copies what it needs of each one
// before the job (ParticleSystem::CacheSubEmitters), queues what they must emit, and the queue is
// drained on the main thread after the jobs (ParticleSystem::ProcessSubEmitterQueue). A
// sub-emitter emits nothing of its own.
//
// Stored form (after "enabled"): "subEmitterBirth", "subEmitterBirth1", "subEmitterCollision",
// "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1" (PPtr<ParticleSystem>).

#include <cstddef>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystemModules.h"

class ParticleSystem;

class SubModule : public ParticleSystemModule
{
public:
    SubModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "SubModule"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(subEmitterBirth, "subEmitterBirth");
        transfer.Transfer(subEmitterBirth1, "subEmitterBirth1");
        transfer.Transfer(subEmitterCollision, "subEmitterCollision");
        transfer.Transfer(subEmitterCollision1, "subEmitterCollision1");
        transfer.Transfer(subEmitterDeath, "subEmitterDeath");
        transfer.Transfer(subEmitterDeath1, "subEmitterDeath1");
    }

    // The systems the six references name, in field order without gaps; returns their number.
    int GetSubEmitters(ParticleSystem* out[kSubEmitterKindCount * kMaxSubEmittersPerKind]) const;
    // The systems of one kind, in field order (at most two); returns their number (0 for an
    // unknown kind).
    int GetSubEmittersOfKind(int kind, ParticleSystem* out[kMaxSubEmittersPerKind]) const;
    int GetSubEmittersCount(int kind) const;

    // Birth emission for particles [from, to) over a step of dt (in the parent's job).
    void Update(ParticleSystem& parent, ParticleSystemState& state, ParticleBuffer& particles, size_t from, size_t to, float dt) const;

    PPtr<ParticleSystem> subEmitterBirth;
    PPtr<ParticleSystem> subEmitterBirth1;
    PPtr<ParticleSystem> subEmitterCollision;
    PPtr<ParticleSystem> subEmitterCollision1;
    PPtr<ParticleSystem> subEmitterDeath;
    PPtr<ParticleSystem> subEmitterDeath1;
};
