#pragma once
// ExternalForcesModule: the wind sources (WindSources.h) push the particles. Before each update
// the system takes a record of every source (PrepareWindRecords: position, Z axis, kind, reach
// and the strength pulsed at the current time); every step then adds each record's wind, times
// "multiplier", to the velocities: a directional source alike for all particles, a spherical one
// only when its sphere reaches the system's bounds, pulling towards its centre with a strength
// falling to zero at its radius (1 - (distance / radius)^2).
//
// Stored form (after "enabled"): "multiplier" (float).

#include <cstddef>

#include "Runtime/Particles/ParticleSystemModules.h"

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ExternalForcesModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }

    // Main thread: one record per source of the global list, at the current time.
    static void PrepareWindRecords(ParticleSystemState& state);
    static void FreeWindRecords(ParticleSystemState& state);
    // The step over particles [from, to) (in the system's job).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t from,
                size_t to, float dt) const;

    float multiplier = 1.0f;
};
